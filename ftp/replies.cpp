// Reply assembly on a control connection and the dispatch of each complete
// reply by its code.
#include "core/log.h"
#include "core/numbers.h"
#include "ftp/layer_internal.h"

namespace ftp::detail {

namespace {

// More than this without a line end, or in one multi-line reply, is no
// server we can talk to.
constexpr std::size_t reply_cap = 64 * 1024;

// The code of a reply line: three digits, the first 1 to 5, then "-", a
// blank or the line's end. A line of another code is no reply: taken as one
// it ended a wait, or counted as the late reply of a command that had ended.
std::optional<int> reply_code(const std::string& line) {
    if (line.size() < 4 || (line[3] != '-' && line[3] != ' ' && line[3] != '\n')) return std::nullopt;
    auto code = core::digits_read(std::string_view(line).substr(0, 3), 100u, 599u);
    if (code.digits && !code.value)
        core::log_at(core::LogLevel::error, "Reply refused: its code is none of 100 to 599: " + line.substr(0, 3));
    if (!code.value) return std::nullopt;
    return static_cast<int>(*code.value);
}

// One line, its LF included and a CR before that LF removed.
void handle_line(Conn c, std::string line) {
    if (line.size() >= 2 && line[line.size() - 2] == '\r') line.erase(line.size() - 2, 1);
    ftplay_debug(core::log_level_prefix(core::LogLevel::received) + line);
    Session* s = session(c);
    if (!s) return;
    ReplyBuffer& rb = s->reply;
    std::optional<int> code;
    if (rb.multi_code) {
        // Only the same code followed by a blank ends a multi-line reply.
        if (line.size() < 4 || line.compare(0, 3, *rb.multi_code) != 0 || line[3] != ' ') return;
        rb.multi_code.reset();
        rb.multi_bytes = 0;
        if (line[0] == '1') return;  // acted on at its first line
        code = reply_code(line);  // the first line's, read when it began
    } else {
        code = reply_code(line);
        if (!code) return;
        if (line[3] == '-') {
            rb.multi_code = line.substr(0, 3);
            rb.multi_bytes = 0;
            // A preliminary reply acts at its first line: a relay may hold
            // the rest of it until the transfer's data have passed.
            if (line[0] == '1') ftplay_reply_dispatch(c, *code, line);
            return;
        }
    }
    if (code) ftplay_reply_dispatch(c, *code, line);
}

void too_long(Conn c) {
    if (Session* s = session(c)) {
        ftplay_report_error(c, s->owner, ftplay_err_reply_long);
        ftplay_report(c, ans::close{});
    }
    drop_session(c);
}

}  // namespace

void ftplay_control_bytes(Conn c, const net::Binary& bytes) {
    if (Session* s = session(c)) {
        for (std::uint8_t b : bytes)
            if (b != 0) s->reply.partial.push_back(static_cast<char>(b));
    } else {
        return;
    }
    // Lines are taken out of the buffer one at a time, so a chunk handled
    // inside a dispatch (a send pumps events) follows the lines before it.
    for (;;) {
        Session* s = session(c);
        if (!s) return;  // the session went
        ReplyBuffer& rb = s->reply;
        std::size_t lf = rb.partial.find('\n');
        if (lf == std::string::npos) break;
        std::string line = rb.partial.substr(0, lf + 1);
        rb.partial.erase(0, lf + 1);
        if (rb.multi_code) rb.multi_bytes += line.size();
        if (rb.multi_bytes > reply_cap) {
            too_long(c);
            return;
        }
        handle_line(c, std::move(line));
    }
    Session* s = session(c);
    if (!s) return;
    ReplyBuffer& rb = s->reply;
    if (rb.partial.size() > reply_cap || rb.multi_bytes + rb.partial.size() > reply_cap) too_long(c);
}

namespace {

void dispatch_by_code(Conn c, int code, const std::string& text) {
    auto report = [c](const ftp_answer& a) { ftplay_report(c, a); };
    auto error_rep = [&](int cd) { report(ans::error_rep{static_cast<std::uint32_t>(cd), text}); };
    auto fallback = [&] { report(ans::error_rep{static_cast<std::uint32_t>(code), "VOVuzevi >> Unrecognized code\n"}); };
    auto by_pending = [&]() -> bool {
        Session* s = session(c);
        if (!s) return false;
        // A copy: the rules replace the pending command as they go on.
        ftp_command pending = s->pending;
        return ftplay_pending_reply(c, pending, code);
    };
    switch (code) {
        case 110:
        case 120:
            return;
        case 150: {
            Session* s = session(c);
            if (s && s->pending.kind == cmd::stor && s->pending.second == "*stou" && !s->unique_file)
                s->unique_file = text;
            if (!by_pending()) fallback();
            return;
        }
        case 227:
            ftplay_pasv_record(c, text);
            if (!by_pending()) fallback();
            return;
        case 200: {
            // A server that answers MKD with 200 made the folder.
            Session* s = session(c);
            if (s && s->pending.kind == cmd::mkd) {
                ftplay_path_reply(c, 257, text);
                return;
            }
            if (!by_pending()) fallback();
            return;
        }
        case 125:
        case 220:
        case 226:
        case 331:
        case 332:
        case 350:
            if (!by_pending()) fallback();
            return;
        case 250:
            if (!by_pending()) ftplay_path_reply(c, 550, text);
            return;
        case 202:
        case 500:
        case 501:
        case 502:
        case 503:
        case 504:
        case 530:
        case 532:
            error_rep(code);
            return;
        case 211:
        case 212:
        case 213:
        case 214:
        case 215:
            report(ans::ok_str{text});
            return;
        case 221:
        case 225:
        case 230:
            report(ans::ok{});
            return;
        case 257:
        case 550:
        case 553:
            ftplay_path_reply(c, code, text);
            return;
        case 521:
            ftplay_path_reply(c, 550, text);
            return;
        case 425:
            if (!ftplay_take_port(100)) {
                fallback();
                return;
            }
            error_rep(425);
            return;
        case 426: {
            Session* s = session(c);
            bool aborting = s && s->pending.kind == cmd::abor;
            ftplay_close_data(c);
            // The transfer broke: the server's own words say why.
            if (!aborting) error_rep(426);
            return;
        }
        case 450:
        case 451:
        case 452:
        case 551:
        case 552:
            ftplay_close_data(c);
            error_rep(code);
            return;
        case 421:
            // The server closes the control connection: the session ends
            // here, and nothing it sends after this is a reply.
            error_rep(421);
            report(ans::close{});
            drop_session(c);
            return;
        default:
            fallback();
    }
}

}  // namespace

void ftplay_reply_dispatch(Conn c, int code, const std::string& text) {
    Session* s = session(c);
    if (!s) return;
    bool final_reply = code >= 200;
    // A 421 ends the session whoever it was meant for.
    if (s->owed_replies > 0 && code != 421) {
        if (final_reply) --s->owed_replies;
        s->late_taken = true;
        core::log_at(core::LogLevel::info,
                     "Late reply of a command that has ended, ignored: " + text.substr(0, text.find('\n')));
        return;
    }
    // A reply that comes when no line awaits one answers none of them: no
    // step of a sequence goes on from it.
    if (!s->reply_due) s->line_verb.clear();
    if (!final_reply) preliminary_progress(c);
    if (final_reply) {
        s->reply_due = false;
        std::optional<ftp_answer> held = std::move(s->held_answer);
        s->held_answer.reset();
        // The data connection broke first; a refusal of the server says more.
        if (held && code < 400) {
            ftplay_close_data(c);
            ftplay_give_answer(c, *held);
            return;
        }
    }
    std::optional<unsigned> walk_step;
    if (s->mkd_dir) walk_step = s->mkd_dir->step;
    dispatch_by_code(c, code, text);
    // A reply the walk did not take ends the walk: no later reply restarts it.
    if (Session* now = session(c); walk_step && now && now->mkd_dir && now->mkd_dir->step == *walk_step)
        now->mkd_dir.reset();
}

}  // namespace ftp::detail
