// The reply reader under a fuzzer, over the scripted sockets: the input is
// a conversation, its parts split at each 0xFF byte. The first part is what
// the server sends once connected; each later part starts with the letter
// of what the session does (a command, see issue()), followed by what the
// server sends after it. A data connection is refused, and "Z" has the
// server close. Properties: a command that waits has its deadline, and
// has an answer once that runs out; nothing is answered after a close; the
// conversation read twice, and read in small pieces, gives the same
// answers and the same lines sent.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "ftp/ftp.h"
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

// What the session does; false when it sends nothing.
bool issue(ftp::Conn c, char action) {
    switch (action) {
        case 'L': ftp::ftplay_login(c, "u", "p", "a"); return true;
        case 'N': ftp::ftplay_noop(c); return true;
        case 'S': ftp::ftplay_stat(c); return true;
        case 'M': ftp::ftplay_mkd(c, "/d"); return true;
        case 'R': ftp::ftplay_renamefile(c, "/a", "/b"); return true;
        case 'P': ftp::ftplay_pwd(c); return true;
        case 'D': ftp::ftplay_dele(c, "/a"); return true;
        case 'C': ftp::ftplay_cwd(c, "/d"); return true;
        case 'Y': ftp::ftplay_syst(c); return true;
        case 'Q': ftp::ftplay_logout(c); return true;
        case 'T': ftp::ftplay_list_folder(c, listing_file, "/d", 1); return true;
        case 'U': ftp::ftplay_upload(c, upload_file, "/a/b/f.txt", 1); return true;  // MKD /a, /a/b first
        default: return false;  // the server speaks unasked
    }
}

void deliver(net_test::FakeSockets& fake, ws::Socket c, const std::string& bytes, bool in_pieces) {
    std::size_t at = 0, piece = 1;
    while (at < bytes.size()) {
        std::size_t n = in_pieces ? std::min(piece, bytes.size() - at) : bytes.size();
        piece = piece % 7 + 1;
        if (!fake.sock(c).open) return;
        fake.arrive(c, bytes.substr(at, n));
        fake.post(c, ws::fd_read);
        pump();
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
            bool waits = i == 0 || issue(c, step.action);
            deliver(fake, c, step.bytes, in_pieces);
            if (step.action == 'Z' && fake.sock(c).open) {
                fake.post(c, ws::fd_close);
                pump();
            }
            refuse_data(fake, c, refused);
            if (waits) settle(c, before);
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
    const auto temp = std::filesystem::temp_directory_path() / ("reply_fuzz_" + std::to_string(getpid()));
    listing_file = temp.string() + ".lst";
    upload_file = temp.string() + ".up";
    std::ofstream(upload_file) << "up";
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove(upload_file, ignored);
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
