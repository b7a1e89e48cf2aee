/*
 * Turns a list owner-drawn by handing it to list_owner_draw_attach.
 */
#include "platform/owner_rows.h"

#include "platform/owner_rows_internal.h"

namespace plat {

void list_set_owner_draw(Win list) { list_owner_draw_attach(list); }

}  // namespace plat
