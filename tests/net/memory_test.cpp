// The packed frame reader when memory runs out: the claimed length of a
// frame reserves nothing, and a buffer that cannot grow rejects the frame
// with an error event, leaving the socket able to read on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "net/layer_internal.h"
#include "net/net.h"
#include "platform/gui.h"
#include "tests/support/net_events.h"
#include "tests/support/net_fake_sockets.h"

namespace {

// Allocations of this size or more fail while it is not 0.
std::atomic<std::size_t> fail_from{0};

}  // namespace

void* operator new(std::size_t n) {
    std::size_t limit = fail_from.load();
    if (limit != 0 && n >= limit) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace ws = plat::ws;
using net::Socket;
using Strings = std::vector<std::string>;

struct FailLarge {
    explicit FailLarge(std::size_t n) { fail_from = n; }
    ~FailLarge() { fail_from = 0; }
};

class Memory : public ::testing::Test {
protected:
    void SetUp() override { plat::app_init(); }
    void TearDown() override { net_test::reset_layer(); }

    void chunk(Socket s, const std::string& bytes) {
        fake.arrive(s, bytes);
        fake.post(s, ws::fd_read);
        net_test::pump();
    }

    net_test::FakeSockets fake;
    net_test::Recorder rec;
};

TEST_F(Memory, AFrameWhoseBufferCannotGrowIsRejectedAndTheStreamReadsOn) {
    Socket s = net::msglay_open_connect({net::msglay_rcv{net::rcv_mode::packed_bin}}, rec.handler(), 21, "127.0.0.1");
    fake.complete_connect(s);
    ASSERT_TRUE(net_test::pump_until([&] { return !rec.of(s).empty(); }));
    rec.calls.clear();

    constexpr std::size_t piece = 512 * 1024;
    const std::uint32_t claimed = 4 * 1024 * 1024;  // under the cap, far over what may be made
    std::string head = {static_cast<char>(claimed >> 24), static_cast<char>(claimed >> 16),
                        static_cast<char>(claimed >> 8), static_cast<char>(claimed)};
    head += "REYALGSM";
    std::string first = head + std::string(piece - head.size(), 'p');
    std::string second(piece, 'q');
    {
        FailLarge fail(768 * 1024);
        chunk(s, first);   // held in a buffer of what arrived, not of the claim
        EXPECT_TRUE(rec.of(s).empty());
        chunk(s, second);  // the buffer cannot grow to hold it
    }
    EXPECT_EQ(rec.of(s), (Strings{"error readpacked"}));
    EXPECT_FALSE(net::detail::state(s)->payload);
    EXPECT_NO_THROW(net::msglay_set_options(s, {net::msglay_rcv{net::rcv_mode::packed_bin}}));
    chunk(s, net_test::frame("after"));
    EXPECT_EQ(rec.of(s), (Strings{"error readpacked", "bin:after"}));
}

}  // namespace
