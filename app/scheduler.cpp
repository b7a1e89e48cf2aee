// The main window's one-minute timer: the log box limit, the log file limit
// and the scheduler, in this order on every tick.
#include <limits>

#include "app/clauses.h"
#include "app/app.h"
#include "core/base64.h"
#include "core/checkbox.h"
#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/log.h"
#include "core/members.h"
#include "core/pictures.h"
#include "core/statusline.h"
#include "core/temp_folder.h"
#include "platform/dialogs.h"
#include "settings/records.h"

namespace app {

using namespace core;

using plat::Answer;
using plat::Event;

namespace {

struct SchedulerFacts {
    std::optional<plat::LocalTime> last_minute;  // the minute the scheduler last looked at
};

SchedulerFacts& facts() { return module_facts<SchedulerFacts>(); }

std::optional<long long> limit(const char* enabled_key, const char* limit_key) {
    if (cfgi_get("_options_", enabled_key) != 1) return std::nullopt;
    auto text = cfg_get("_options_", limit_key);
    if (!text) return std::nullopt;
    return settings::decimal_read(*text, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max());
}

void log_box_limit() {
    auto l = limit("idc_log_clear_logbox", "idc_log_logbox");
    if (!l) return;
    Win list = plat::child_by_id(plat::child_by_id(global_facts().main, id_log_box), 1);
    if (!list || plat::list_count(list) < *l) return;
    plat::list_clear(list);
    log_message("`08Logbox cleared");
}

void log_file_limit() {
    auto l = limit("idc_log_clear_logfile", "idc_log_logfile");
    if (!l) return;
    auto& log = global_facts().log;
    log.flush();
    std::string path = log_file_path();
    auto info = plat::file_info(path);
    if (!info || static_cast<long long>(info->size / 1000) < *l) return;
    log.close();
    if (log.open_append(path)) log.truncate();
    log_message("`08Logfile cleared");
}

bool time_matches(const std::string& time, int hour, int minute) {
    return settings::task_time_read(time) == settings::TaskTime{hour, minute};
}

struct Task {
    std::string site;
    std::int64_t action;
};

std::optional<Task> task_due(int hour, int minute) {
    static const std::string active = "idc_advanced_scheduler";
    static const std::string suffix = "_config";
    for (const auto& chain : data().chain_names()) {
        if (!ends_with(chain, suffix)) continue;
        for (const auto& r : data().walk(chain)) {
            const auto& t = r.term;
            if (!t.is("cfgi", 2) || !t.args[0].is_text() || !t.args[1].is_int() || t.args[1].i != 1) continue;
            const std::string& key = t.args[0].s;
            if (key != active + "1" && key != active + "2" && key != active + "3") continue;
            std::string number = key.substr(active.size());
            bool at_time = false;
            for (const auto& time : cfg_all(chain, active + number + "_time"))
                if (time_matches(time, hour, minute)) at_time = true;
            auto action = cfgi_get(chain, active + number + "_action");
            if (at_time && action) return Task{chain.substr(0, chain.size() - suffix.size()), *action};
        }
    }
    return std::nullopt;
}

std::optional<int> scheduler_action_command(std::int64_t action) {
    switch (action) {
        case 0: return cmd_update;
        case 1: return cmd_synchronize;
        case 2: return cmd_synchronize_update;
        default: return std::nullopt;
    }
}

// Nothing starts while work runs or a dialog of the program is open, and
// each minute is looked at once however the ticks fall.
Answer scheduler(Win w) {
    if (!global_facts().flag.empty() || work_in_progress() || plat::modal_dialog_open()) return Answer::declined();
    plat::LocalTime now = plat::now_local();
    now.second = 0;
    auto& f = facts();
    if (f.last_minute == now) return Answer::declined();
    f.last_minute = now;

    auto task = task_due(now.hour, now.minute);
    if (!task) return Answer::declined();
    log_message("`08" + task->site + ": scheduler task activated");
    int line = site_list_index(task->site);
    if (line < 0) return Answer::declined();
    plat::list_select(global_facts().site_list, line);
    plat::send(w, Event::control(id_site_list, global_facts().site_list, plat::Note::selchanged));
    auto command = scheduler_action_command(task->action);
    if (!command) return Answer::declined();
    plat::send(w, Event::menu(*command));
    return Answer::done();
}

}  // namespace

Answer main_timer_clauses(Win w, const Event&) {
    if (!global_facts().data) return Answer::declined();
    log_box_limit();
    log_file_limit();
    return scheduler(w);
}

}  // namespace app
