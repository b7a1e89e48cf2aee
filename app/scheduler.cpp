// The main window's one-minute timer: the log box limit, the log file limit
// and the scheduler, in this order on every tick.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/clauses_internal.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/work.h"
#include "core/log.h"
#include "platform/dialogs.h"
#include "settings/records.h"

namespace app {

using namespace core;

using plat::Answer;
using plat::Event;

namespace {

std::optional<long long> limit(const char* enabled_key, const char* limit_key) {
    if (cfgi_get("_options_", enabled_key) != 1) return std::nullopt;
    auto text = cfg_get("_options_", limit_key);
    if (!text) return std::nullopt;
    return settings::decimal_read(*text, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max());
}

void log_box_limit() {
    auto l = limit(core::key::log_clear_logbox, core::key::log_logbox);
    if (!l) return;
    Win list = plat::child_by_id(plat::child_by_id(global_facts().main, id_log_box), 1);
    if (!list || plat::list_count(list) < *l) return;
    plat::list_clear(list);
    log_at(LogLevel::info, "Logbox cleared");
}

void log_file_limit() {
    auto l = limit(core::key::log_clear_logfile, core::key::log_logfile);
    if (!l) return;
    auto& log = global_facts().log;
    log.flush();
    std::string path = log_file_path();
    auto info = plat::file_info(path);
    if (!info || static_cast<long long>(info->size / 1000) < *l) return;
    log.close();
    if (log.open_append(path)) log.truncate();
    log_at(LogLevel::info, "Logfile cleared");
}

struct Task {
    std::string site;
    std::int64_t action;
};

// An active task with its times of day, in minutes after midnight.
struct ActiveTask {
    Task task;
    std::vector<int> times;
};

struct SchedulerFacts {
    std::optional<std::int64_t> last_minute;  // the minute the scheduler last looked at
    std::optional<Task> delayed;              // fell due while a dialog was open
    std::int64_t delayed_minute = 0;
    int wait_timer = 0;
    std::set<std::pair<std::string, std::string>> refused_times;  // site and text, logged once
};

SchedulerFacts& facts() { return module_facts<SchedulerFacts>(); }

// Minutes missed between two ticks (a late or a lost tick) are looked at
// too, a few at most; a task of an older minute is logged as missed.
constexpr std::int64_t missed_minutes_max = 5;
constexpr std::int64_t minutes_per_day = 1440;
constexpr int wait_period_ms = 250;

// Minutes since 1970-01-01 00:00 of the local calendar.
std::int64_t minute_number(const plat::LocalTime& t) {
    std::int64_t y = t.month <= 2 ? t.year - 1 : t.year;
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t mp = (t.month + 9) % 12;
    std::int64_t doy = (153 * mp + 2) / 5 + t.day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    std::int64_t days = era * 146097 + doe - 719468;
    return days * minutes_per_day + t.hour * 60 + t.minute;
}

// Every active task with an action, in the order the search takes them.
std::vector<ActiveTask> active_tasks() {
    static const std::string suffix = "_config";
    std::vector<ActiveTask> out;
    for (const auto& chain : data().chain_names()) {
        if (!ends_with(chain, suffix)) continue;
        for (const auto& r : data().walk(chain)) {
            const auto& t = r.term;
            if (!t.is("cfgi", 2) || !t.args[0].is_text() || !t.args[1].is_int() || t.args[1].i != 1) continue;
            const std::string& key = t.args[0].s;
            int n = 1;
            while (n <= 3 && key != core::key::task_key(n)) ++n;
            if (n > 3) continue;
            auto action = cfgi_get(chain, core::key::task_key(n, core::key::task_action));
            if (!action) continue;
            ActiveTask a{Task{chain.substr(0, chain.size() - suffix.size()), *action}, {}};
            for (const auto& time : cfg_all(chain, core::key::task_key(n, core::key::task_time))) {
                if (auto tt = settings::task_time_read(time)) {
                    a.times.push_back(tt->hour * 60 + tt->minute);
                } else if (facts().refused_times.emplace(a.task.site, time).second) {
                    // Looked at every minute: said once.
                    log_at(LogLevel::error,
                           a.task.site + ": scheduler time \"" + time + "\" refused: it is no time of day");
                }
            }
            if (!a.times.empty()) out.push_back(std::move(a));
        }
    }
    return out;
}

std::optional<Task> task_due(std::int64_t minute) {
    const int of_day = static_cast<int>(minute % minutes_per_day);
    for (auto& a : active_tasks())
        if (std::find(a.times.begin(), a.times.end(), of_day) != a.times.end()) return std::move(a.task);
    return std::nullopt;
}

std::string clock_text(int of_day) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", of_day / 60 % 24, of_day % 60);
    return text;
}

void missed_log(const std::string& site, int of_day) {
    log_at(LogLevel::error, site + ": scheduler task of " + clock_text(of_day) + " missed");
}

// The minutes from..to pass without their tasks: each is logged, once
// even when the gap is longer than a day.
void minutes_skip(std::int64_t from, std::int64_t to) {
    if (from > to) return;
    for (const auto& a : active_tasks())
        for (int t : a.times)
            if ((t - from % minutes_per_day + minutes_per_day) % minutes_per_day <= to - from) missed_log(a.task.site, t);
}

std::optional<int> scheduler_action_command(std::int64_t action) {
    switch (action) {
        case 0: return cmd_update;
        case 1: return cmd_synchronize;
        case 2: return cmd_synchronize_update;
        default: return std::nullopt;
    }
}

// Steps of a task that is due: the site is selected as the user would, and
// the task runs only on its own site (a kept connection to another site
// leaves that one selected).
Answer task_start(Win w, const Task& task) {
    log_at(LogLevel::info, task.site + ": scheduler task activated");
    UnattendedRun unattended;
    int line = site_list_index(task.site);
    if (line < 0) return Answer::declined();
    plat::list_select(global_facts().site_list, line);
    plat::send(w, Event::control(id_site_list, global_facts().site_list, plat::Note::selchanged));
    if (selected_site() != task.site) {
        log_at(LogLevel::info, task.site + ": scheduler task not started, another site stays selected");
        return Answer::declined();
    }
    auto command = scheduler_action_command(task.action);
    if (!command) {
        log_at(LogLevel::error, task.site + ": scheduler task action " + std::to_string(task.action) +
                                    " refused: it is none of Update, Synchronize or both");
        return Answer::declined();
    }
    plat::send(w, Event::menu(*command));
    return Answer::done();
}

// Waits for the dialogs that hold a task back to close, then starts it;
// work begun meanwhile drops it, as it drops the minutes that pass.
Answer scheduler_wait_eh(Win, const Event& e) {
    if (e.kind != plat::Ev::timer) return Answer::declined();
    if (plat::modal_dialog_open()) return Answer::done();
    auto& f = facts();
    Win main = global_facts().main;
    if (Win waiter = plat::child_by_id(main, id_scheduler_wait)) plat::timer_kill(waiter, f.wait_timer);
    auto task = std::move(f.delayed);
    f.delayed.reset();
    if (!task) return Answer::done();
    if (!global_facts().flag.empty() || work_in_progress()) {
        missed_log(task->site, static_cast<int>(f.delayed_minute % minutes_per_day));
        return Answer::done();
    }
    task_start(main, *task);
    return Answer::done();
}

void task_delay(Win w, const Task& task, std::int64_t minute) {
    auto& f = facts();
    if (f.delayed) return missed_log(task.site, static_cast<int>(minute % minutes_per_day));
    log_at(LogLevel::info, task.site + ": scheduler task delayed until the open dialog is closed");
    f.delayed = task;
    f.delayed_minute = minute;
    Win waiter = plat::child_by_id(w, id_scheduler_wait);
    if (!waiter) waiter = plat::create_child(w, id_scheduler_wait, plat::Rect{}, "", plat::st_invisible, scheduler_wait_eh);
    f.wait_timer = plat::timer_start(waiter, wait_period_ms);
}

// Nothing starts while work runs, and the tasks of the minutes that pass
// meanwhile are logged as missed. Otherwise every minute since the last one
// looked at is looked at once; a task due while a dialog that holds site
// state is open waits for it to close.
Answer scheduler(Win w) {
    auto& f = facts();
    std::int64_t now = minute_number(plat::now_local());
    std::int64_t first = now;  // also after the clock was set back
    if (f.last_minute && *f.last_minute < now) first = *f.last_minute + 1;
    else if (f.last_minute == now) return Answer::declined();
    f.last_minute = now;
    if (!global_facts().flag.empty() || work_in_progress()) {
        minutes_skip(first, now);
        return Answer::declined();
    }
    if (first < now - missed_minutes_max + 1) {
        minutes_skip(first, now - missed_minutes_max);
        first = now - missed_minutes_max + 1;
    }
    for (std::int64_t m = first; m <= now; ++m) {
        auto task = task_due(m);
        if (!task) continue;
        if (plat::modal_dialog_open()) {
            task_delay(w, *task, m);
            minutes_skip(m + 1, now);
            return Answer::declined();
        }
        // The minutes after it are looked at by the next tick.
        f.last_minute = m;
        return task_start(w, *task);
    }
    return Answer::declined();
}

}  // namespace

Answer main_timer_clauses(Win w, const Event&) {
    if (!global_facts().data) return Answer::declined();
    log_box_limit();
    log_file_limit();
    return scheduler(w);
}

// The minute the program starts in is looked at too: a task of that minute
// runs at the first tick.
void scheduler_start() { facts().last_minute = minute_number(plat::now_local()) - 1; }

}  // namespace app
