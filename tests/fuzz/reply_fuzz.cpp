// The reply reader under a fuzzer, over the scripted sockets: the input is
// a conversation, its parts split at each 0xFF byte. The first part is what
// the server sends once connected; each later part starts with the letter
// of what the session does (a command, see issue()), followed by what the
// server sends after it. A data connection is refused, and "Z" has the
// server close. Properties: after every piece the server sends, a command
// that has no answer has its deadline running, and has an answer once that
// runs out; what comes starts that deadline again at most once per line sent
// (a preliminary reply), and a command sends no more lines than its
// sequence has, so no stream of replies keeps a command waiting;
// nothing is answered after a close; the conversation read twice, and read
// in small pieces, gives the same answers and the same lines sent.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/temp_folder.h"
#include "ftp/ftp.h"
#include "platform/files.h"
#include "platform/gui.h"
#include "platform/sockets.h"
#include "tests/fuzz/check.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/net_events.h"
#include "tests/support/net_fake_sockets.h"

namespace {

namespace ws = plat::ws;
using fuzz::check;

struct Step {
    char action = 0;
    std::string bytes;
};

struct Outcome {
    std::vector<std::string> answers;
    std::string sent;
    bool operator==(const Outcome&) const = default;
};

ftp_test::Owner* owner = nullptr;  // takes the answers as the session does
std::string listing_file, upload_file;

void pump() {
    for (int i = 0; i < 3; ++i) plat::process_pending();
}

std::vector<Step> steps_of(std::string_view input) {
    std::vector<Step> steps(1);
    bool action_next = false;
    for (char c : input) {
        if (static_cast<unsigned char>(c) == 0xFF) {
            steps.emplace_back();
            action_next = true;
        } else if (action_next) {
            steps.back().action = c;
            action_next = false;
        } else {
            steps.back().bytes += c;
        }
    }
    return steps;
}

// What the session does: the most lines its sequence sends, 0 for none.
std::size_t issue(ftp::Conn c, char action) {
    switch (action) {
        case 'L': ftp::ftplay_login(c, "u", "p", "a"); return 3;  // USER, PASS, ACCT
        case 'N': ftp::ftplay_noop(c); return 1;
        case 'S': ftp::ftplay_stat(c); return 1;
        case 'M': ftp::ftplay_mkd(c, "/d"); return 1;
        case 'R': ftp::ftplay_renamefile(c, "/a", "/b"); return 2;
        case 'P': ftp::ftplay_pwd(c); return 1;
        case 'D': ftp::ftplay_dele(c, "/a"); return 1;
        case 'C': ftp::ftplay_cwd(c, "/d"); return 1;
        case 'Y': ftp::ftplay_syst(c); return 1;
        case 'Q': ftp::ftplay_logout(c); return 1;
        case 'A': ftp::ftplay_abor(c); return 1;
        case 'I': ftp::ftplay_site(c, "CHMOD 644 /a"); return 1;
        case 'T': ftp::ftplay_list_folder(c, listing_file, "/d", 1); return 3;  // PASV, TYPE, LIST
        case 'U': ftp::ftplay_upload(c, upload_file, "/a/b/f.txt", 1); return 5;  // PASV, TYPE, MKD /a, /a/b, STOR
        default: return 0;  // the server speaks unasked
    }
}

// The deadlines of one step's command: every reply timer seen while it
// waited, and the lines it has sent.
struct Wait {
    bool waits = false;
    std::size_t finals_before = 0;
    std::optional<int> earlier;  // the timer that ran before the command
    std::set<int> deadlines;
    std::size_t lines = 0;       // lines sent, the greeting counted as one
};

std::size_t lines_of(const std::string& sent) {
    return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), '\n'));
}

// While the command has no answer, a deadline runs, and it has started no
// more often than the lines sent and one preliminary reply each allow.
void watch(ftp::Conn c, Wait& w, std::size_t sent_before, const std::string& sent) {
    if (!w.waits || owner->finals > w.finals_before) return;
    auto view = ftp::ftplay_inspect(c);
    if (!view.pending) return;  // the session has gone: nothing is sent, nothing waits
    check(!view.reply_timers.empty(), "a command waits without a deadline");
    if (w.earlier != view.reply_timers.front()) w.deadlines.insert(view.reply_timers.front());
    const std::size_t lines = w.lines + lines_of(sent) - sent_before;
    check(w.deadlines.size() <= 2 * lines, "what came keeps a command waiting");
}

void deliver(net_test::FakeSockets& fake, ws::Socket c, const std::string& bytes, bool in_pieces, Wait& w,
             std::size_t sent_before) {
    std::size_t at = 0, piece = 1;
    while (at < bytes.size()) {
        std::size_t n = in_pieces ? std::min(piece, bytes.size() - at) : bytes.size();
        piece = piece % 7 + 1;
        if (!fake.sock(c).open) return;
        fake.arrive(c, bytes.substr(at, n));
        fake.post(c, ws::fd_read);
        pump();
        if (fake.socks.count(c)) watch(c, w, sent_before, fake.sock(c).sent);
        at += n;
    }
}

// Every data connection the session tries is refused.
void refuse_data(net_test::FakeSockets& fake, ws::Socket c, std::set<ws::Socket>& refused) {
    for (bool again = true; again;) {
        again = false;
        for (auto& [s, k] : fake.socks) {
            if (s == c || !k.open || k.listening || k.connected || refused.count(s) || k.win == plat::no_win) continue;
            refused.insert(s);
            fake.post(s, ws::fd_connect, 10061);
            pump();
            again = true;
            break;
        }
    }
}

// A command still waiting has its deadline; once it runs out, an answer.
void settle(ftp::Conn c, std::size_t finals_before) {
    auto view = ftp::ftplay_inspect(c);
    if (!view.pending || owner->finals > finals_before) return;
    check(!view.reply_timers.empty(), "a command waits without a deadline");
    plat::send(ftp::ftplay_window(), plat::Event::timer(view.reply_timers.front()));
    pump();
    check(owner->finals > finals_before, "a command has no answer once its deadline ran out");
}

Outcome converse(const std::vector<Step>& steps, bool in_pieces) {
    Outcome out;
    owner->answers.clear();
    owner->raw.clear();
    owner->finals = 0;
    {
        net_test::FakeSockets fake;
        ftp::ftplay_setup(nullptr, 60);
        ftp::ftplay_open("127.0.0.1", 21, owner->window(), ftp::ftplay_answer_msg);
        check(fake.socks.size() == 1, "one control connection");
        const ws::Socket c = fake.socks.begin()->first;
        fake.sock(c).peer = ws::SockAddrIn{ws::af_inet, ws::htons(21), ws::inet_addr("127.0.0.1"), {}};
        fake.complete_connect(c);
        fake.post(c, ws::fd_write);  // ready to send
        pump();
        std::set<ws::Socket> refused;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            std::size_t before = owner->finals;
            Wait w;
            w.finals_before = before;
            const auto running = ftp::ftplay_inspect(c).reply_timers;
            if (i > 0 && !running.empty()) w.earlier = running.front();
            w.lines = i == 0 ? 1 : 0;
            const std::size_t sent_before = lines_of(fake.sock(c).sent);
            const std::size_t most = i == 0 ? 0 : issue(c, step.action);
            bool waits = i == 0 || most > 0;
            w.waits = waits;
            watch(c, w, sent_before, fake.sock(c).sent);
            deliver(fake, c, step.bytes, in_pieces, w, sent_before);
            if (step.action == 'Z' && fake.sock(c).open) {
                fake.post(c, ws::fd_close);
                pump();
            }
            refuse_data(fake, c, refused);
            if (waits) settle(c, before);
            // No reply makes a step of the sequence come again.
            if (i > 0) check(lines_of(fake.sock(c).sent) - sent_before <= most, "a command sends more than its lines");
        }
        out.sent = fake.sock(c).sent;
        ftp::ftplay_shutdown();
        net_test::reset_layer();
        pump();
    }
    std::error_code ignored;
    std::filesystem::remove(listing_file, ignored);
    for (const auto& a : owner->answers) out.answers.push_back(a.second);
    bool closed = false;
    for (const auto& a : out.answers) {
        check(!closed, "nothing is answered after a close");
        closed = a == "close";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::app_init();
    owner = new ftp_test::Owner;
    // The layer reaches a file by its path only in the program's own "_temp".
    static const std::string program =
        (std::filesystem::temp_directory_path() / ("reply_fuzz_" + std::to_string(getpid()))).string();
    plat::set_program_folder(program);
    std::filesystem::create_directories(core::temp_folder());
    listing_file = core::temp_folder() + "/files.lst";
    upload_file = core::temp_folder() + "/f.up";
    std::ofstream(upload_file) << "up";
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(program, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<Step> steps = steps_of(fuzz::text_of(data, size));
    const Outcome first = converse(steps, false);
    check(converse(steps, false) == first, "reading twice gives the same");
    check(converse(steps, true) == first, "reading in small pieces gives the same");
    return 0;
}
