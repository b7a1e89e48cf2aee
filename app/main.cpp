#include "core/core.h"

int main() {
    core::main_goal();
    return 0;
}
