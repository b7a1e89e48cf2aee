/*
 * Runs main_goal and answers 0 once it has returned.
 */
#include "app/app.h"

int main() {
    app::main_goal();
    return 0;
}
