// The answer callback of every session: the progress rows and the speed,
// and the end of the session and of the running run when the connection
// is lost.
#include <cmath>
#include <limits>

#include "core/globals.h"
#include "core/ids.h"
#include "core/statusline.h"
#include "platform/files.h"
#include "settings/site_fields.h"
#include "transfer/runs_internal.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {

// The rows take 32-bit counts: larger ones are scaled down together.
void scaled(void (*set)(std::uint32_t, std::uint32_t), std::uint64_t done, std::uint64_t total) {
    while (total > std::numeric_limits<std::uint32_t>::max()) {
        done >>= 1;
        total >>= 1;
    }
    if (done > std::numeric_limits<std::uint32_t>::max()) done = std::numeric_limits<std::uint32_t>::max();
    set(static_cast<std::uint32_t>(done), static_cast<std::uint32_t>(total));
}

void speed_show(std::uint64_t done, std::uint64_t start) {
    std::uint64_t now = plat::tick_count();
    // Within the first tick there is no speed to show yet.
    if (now <= start) return core::speed_moved(std::nullopt);
    double speed = static_cast<double>(done) * 1000.0 / static_cast<double>(now - start);
    core::speed_moved(std::llround(speed));
}

// The file transfer on its way, and the tick since which it has moved nothing.
struct Moving {
    FtpSession* session = nullptr;
    std::uint64_t still_since = 0;
};
Moving& moving() { return core::module_facts<Moving>(); }

void progress(const ftp::ans::progress& p) {
    auto& g = core::global_facts();
    std::uint64_t count = p.count > 0 ? static_cast<std::uint64_t>(p.count) : 0;
    if (count > 0) moving().still_since = plat::tick_count();
    if (auto f = g.file_progress.first()) {
        f->done += count;
        scaled(core::progress_file_set, f->done, f->size);
        g.file_progress.set(*f);
        speed_show(f->done, f->mark);
    }
    if (auto w = g.whole_progress.first()) {
        w->done += count;
        scaled(core::progress_whole_set, w->done, w->all);
        g.whole_progress.set(*w);
    }
}

}  // namespace

void file_moving_begin(FtpSession& s) { moving() = Moving{&s, plat::tick_count()}; }

void file_moving_end() { moving() = Moving{}; }

SessionPtr file_standing_still() {
    constexpr std::uint64_t still_ms = 2000;
    Moving m = moving();
    if (!m.session || plat::tick_count() - m.still_since < still_ms) return nullptr;
    moving() = Moving{};
    return session_owner(m.session);
}

void ftp_session_callback(const ftp::ftp_answer& a, FtpSession& s) {
    if (std::holds_alternative<ftp::ans::ok>(a)) {
        core::progress_file_set(0, 1);
        return;
    }
    if (auto* p = std::get_if<ftp::ans::progress>(&a)) {
        // A listing's bytes are no part of the files that move.
        if (p->local_file != s.listing().listing_file()) progress(*p);
        return;
    }
    if (!std::holds_alternative<ftp::ans::close>(a)) return;
    core::status_text_set("");
    auto& g = core::global_facts();
    if (!g.ftp_session.remove_first([&](const core::FtpSessionFact& f) { return f.session == &s; })) return;
    update_disconnect_override(settings::site_id::end_disconnect);
    core::flags_remove(core::flag_key::start);
    s.close_connection();
    core::menu_states_refresh();
}

}  // namespace transfer
