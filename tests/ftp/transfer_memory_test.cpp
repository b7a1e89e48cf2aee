// What a big transfer asks of the heap, against a real server on loopback:
// its blocks go through buffers kept from one block to the next, never one
// made per block. Every allocation of 64 KiB or more is counted while a
// transfer runs.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>

#include "tests/support/ftp_fixture.h"
#include "tests/support/net_fake_sockets.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> big_allocations{0};
constexpr std::size_t big = 64 * 1024;

}  // namespace

void* operator new(std::size_t n) {
    if (n >= big && counting.load(std::memory_order_relaxed)) big_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace ftp_test {
namespace {

constexpr std::size_t file_size = 16u << 20;  // 64 of the upload's 256 KiB blocks
// Against the 64 blocks: an upload needs at most the message layer's four
// spare buffers. A download reads into a buffer of the message layer's and
// copies into one of its own, each kept and grown by powers of two up to the
// biggest read, which the system's receive buffer bounds (8 MiB: eight
// steps from 64 KiB).
constexpr std::size_t upload_buffers = 4;
constexpr std::size_t download_buffers = 16;

// The real sockets, but the system is never asked to send from a file:
// the layer reads the file itself.
class NoFileSends : public net_test::WatchedSockets {
public:
    int send_file(Socket s, const plat::BinFile& file, std::uint64_t offset, int len) override {
        return Api::send_file(s, file, offset, len);
    }
};

class BigTransfers : public FtpTest {
protected:
    void SetUp() override {
        FtpTest::SetUp();
        root_ = path("root");
        std::filesystem::create_directory(root_);
        std::string why = server_.start("pyftpdlib", root_, dir());
        ASSERT_TRUE(why.empty()) << why;
        conn_ = open(server_.port);
        ASSERT_NE(conn_, 0u);
        ASSERT_EQ(answer_of([&] { ftp::ftplay_login(conn_, server_.user, server_.password, ""); }), "ok");
        bytes_ = pattern(file_size, 11);
        write_file(path("big.bin"), bytes_);
    }
    // The answer of op, and the big allocations made until it came.
    std::pair<std::string, std::size_t> counted(const std::function<void()>& op) {
        big_allocations = 0;
        counting = true;
        std::string a = answer_of(op);
        counting = false;
        return {a, big_allocations.load()};
    }

    std::string root_, bytes_;
    AnyServer server_;
    ftp::Conn conn_ = 0;
};

TEST_F(BigTransfers, ABigUploadAndDownloadMakeNoBufferPerBlock) {
    for (bool from_file : {true, false}) {
        SCOPED_TRACE(from_file ? "sent from the file by the system" : "read by the layer");
        std::optional<NoFileSends> read_here;
        if (!from_file) read_here.emplace();
        const std::string remote = from_file ? "/up1.bin" : "/up2.bin";
        auto [up, up_allocations] = counted([&] { ftp::ftplay_upload(conn_, path("big.bin"), remote, 1); });
        EXPECT_EQ(up, "ok");
        EXPECT_LE(up_allocations, upload_buffers);
        EXPECT_TRUE(read_file(root_ + remote) == bytes_) << "uploaded copy differs";

        const std::string back = path("back" + remote.substr(3));
        auto [down, down_allocations] = counted([&] { ftp::ftplay_download(conn_, back, remote, 0, 1); });
        EXPECT_EQ(down, "ok");
        EXPECT_LE(down_allocations, download_buffers);
        EXPECT_TRUE(read_file(back) == bytes_) << "downloaded copy differs";
    }
}

}  // namespace
}  // namespace ftp_test
