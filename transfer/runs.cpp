// The update and synchronize runs: snapshot, time difference, walk, queue,
// and the end of the connection by the site's end-of-run setting.
#include "transfer/runs_internal.h"

#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/statusline.h"
#include "platform/files.h"
#include "platform/scope_guard.h"
#include "platform/window.h"
#include "settings/site_fields.h"
#include "transfer/queue_internal.h"
#include "transfer/timediff_internal.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {

namespace site_id = settings::site_id;

struct RunKind {
    bool update;
    const char* finished;  // the log line
    const char* question;  // the end-of-run question
};
constexpr RunKind update_kind{true, "Updating finished", "Updating finished. Break current connection?"};
constexpr RunKind synchronize_kind{false, "Synchronizing finished", "Synchronizing finished. Break current connection?"};

void disconnect() {
    run_config_clear();
    plat::Win main = core::global_facts().main;
    if (plat::alive(main)) plat::send(main, plat::Event::menu(core::cmd_disconnect));
}

// The site's answer stays in its settings: every item of the key gets it.
void end_choice_store(const std::string& chain, int value, bool all) {
    auto& store = core::data();
    for (const auto& r : store.walk(chain)) {
        if (!core::is_cfgi(r.term, core::key::connection_update_disconnect)) continue;
        store.replace(r.ref, core::cfgi(core::key::connection_update_disconnect, value));
        if (!all) break;
    }
    store.flush();
}

// A run that never connected did nothing: the connect said why, and no
// "finished" line follows it.
void end_of_run(const RunKind& kind, bool connected) {
    auto& g = core::global_facts();
    g.whole_progress.clear();
    core::progress_whole_set(0, 1);
    core::speed_clear();
    if (!connected) return;
    core::log_at(core::LogLevel::info, kind.finished);
    RunConfig& config = run_config();
    if (config.option_is(core::key::connection_update_disconnect, site_id::end_disconnect)) return disconnect();
    if (config.option_is(core::key::connection_update_disconnect, site_id::end_ask)) {
        if (auto answer = core::dlg_ask(kind.question, "Break", "Keep alive", 28)) {
            bool brk = answer->button == 1;
            int v = answer->dont_ask ? (brk ? site_id::end_disconnect : site_id::end_keep) : site_id::end_ask;
            if (auto chain = config.config_value("chainc")) end_choice_store(*chain, v, !brk);
            if (brk) return disconnect();
        }
    }
    run_config_clear();
}

ProbeSession probe_of(const SessionPtr& s) {
    ProbeSession p;
    p.upload = [s](const std::string& local, const std::string& remote) {
        s->upload_file(local, remote);
        return s->last_ok();
    };
    p.listed_time = [s](const std::string& dir, const std::string& name) -> std::optional<FileTime> {
        auto found = s->remote_dirfile_info({"*.*"}, dir, entry_file, name);
        if (found.empty()) return std::nullopt;
        const RemoteEntry& e = found.front().entry;
        return FileTime{int(e.hour), int(e.minute), e.second, int(e.year), e.month, int(e.day)};
    };
    p.remove = [s](const std::string& remote) { s->delete_remotefile(remote); };
    return p;
}

// A local folder that is gone or cannot be read would look empty: an
// update would delete every remote file, a synchronize fetch the whole site
// into a folder made anew. Nothing is connected or sent for it.
bool local_folder_readable() {
    auto site = ftp_session_site();
    if (!site) return true;
    auto dir = core::cfg_get(*site + "_config", core::key::general_localdir);
    if (!dir || plat::list_dir(*dir)) return true;
    core::log_at(core::LogLevel::error, "The local folder does not exist or cannot be read: " + *dir);
    return false;
}

void run(const RunKind& kind, std::optional<int> end_override) {
    if (kind.update && !core::has_flag(core::flag_key::start, "update")) return;
    if (!local_folder_readable()) return;
    // Nothing of this run outlives it, however it ends.
    run_config_clear();
    plat::ScopeGuard clean([] {
        run_config_clear();
        core::global_facts().whole_progress.clear();
        core::speed_clear();
    });
    RunConfig& config = run_config();

    // The snapshot.
    auto taken = session_taken();
    SessionPtr session = taken ? taken->session : nullptr;
    const std::string site = taken ? taken->site : std::string();
    if (session) {
        session->remote_dirfiles_resetinternalcache();
        config.take(site);
        if (end_override && !config.int_replace(core::key::connection_update_disconnect, *end_override))
            config.add_int(core::key::connection_update_disconnect, *end_override);
    }

    // The walk.
    auto local_dir = config.config_value(core::key::general_localdir);
    auto remote_dir = config.config_value(core::key::ftp_remotedir);
    auto confirm =
        kind.update ? config.config_int(core::key::manage_confirm_replace_byolder) : std::optional<std::int64_t>(1);
    // Opened once: a link put in its place later sends nothing of this run elsewhere.
    if (local_dir)
        if (auto held = plat::DirHandle::open(*local_dir))
            run_facts().site_folder = std::make_shared<const plat::DirHandle>(std::move(*held));
    if (session && local_dir && remote_dir && confirm) {
        ProbeSession probe = probe_of(session);
        time_diff_detect(static_cast<int>(*confirm), config, site, &probe);
        core::global_facts().whole_progress.set(core::WholeProgress{0, 0});
        if (kind.update) update_walk(*local_dir, *remote_dir);
        else synchronize_walk(*local_dir, *remote_dir);
    }

    to_do_run();
    end_of_run(kind, session != nullptr);
    clean.run();
}

}  // namespace

std::optional<SiteSession> session_taken() {
    FtpSession* raw = nullptr;
    std::string site;
    if (!ftp_session_get(raw, site)) return std::nullopt;
    SessionPtr s = session_owner(raw);
    if (!s) return std::nullopt;
    return SiteSession{std::move(s), site};
}

std::optional<SiteSession> session_current() {
    auto f = core::global_facts().ftp_session.first();
    if (!f) return std::nullopt;
    SessionPtr s = session_owner(f->session);
    if (!s) return std::nullopt;
    return SiteSession{std::move(s), f->site};
}

void run_config_clear() {
    run_config().clear();
    run_facts_clear();
}

void update_run() { run(update_kind, std::nullopt); }

void synchronize_run() { run(synchronize_kind, std::nullopt); }

void synchronize_run_keeping_connection() { run(synchronize_kind, site_id::end_keep); }

void transfer_stop() {
    core::status_text_set("");
    run_facts().stopped = true;
    run_facts().to_do.push_front(todo::stop{});
    if (SessionPtr s = file_standing_still()) s->give_up();
}

void update_disconnect_override(int value) {
    core::status_text_set("");
    if (!run_config().int_replace(core::key::connection_update_disconnect, value)) return;
    transfer_stop();
}

}  // namespace transfer
