#include "core/work.h"

#include "core/globals.h"
#include "core/ids.h"

namespace core {

namespace {

struct WorkFacts {
    int depth = 0;       // markers held, nested
    std::string site;    // the site selected when the outermost was taken
    bool close_pending = false;
};
WorkFacts& facts() { return module_facts<WorkFacts>(); }

std::string selected_site_text() {
    Win list = global_facts().site_list;
    int i = plat::list_selected(list);
    return i < 0 ? std::string() : plat::list_item(list, i);
}

}  // namespace

WorkMarker::WorkMarker() {
    auto& f = facts();
    if (f.depth++ == 0) f.site = selected_site_text();
}

WorkMarker::~WorkMarker() {
    auto& f = facts();
    if (--f.depth > 0 || !f.close_pending) return;
    f.close_pending = false;
    try {
        Win main = global_facts().main;
        if (plat::alive(main)) plat::request_close(main);
    } catch (...) {
    }
}

bool work_in_progress() {
    return facts().depth > 0 || has_flag("start") || has_flag("connect") || has_flag("dialup");
}

std::string work_site() {
    if (auto s = global_facts().ftp_session.first()) return s->site;
    return facts().site;
}

bool close_must_wait(Win main) {
    auto& f = facts();
    if (f.depth == 0) return false;
    if (f.close_pending) return true;
    f.close_pending = true;
    plat::send(main, plat::Event::menu(cmd_stop));
    return true;
}

}  // namespace core
