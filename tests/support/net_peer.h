// An outside peer for the message-layer tests: a small Python program on a
// loopback socket, driven line by line through its standard input.
#pragma once

#include <cstdint>
#include <string>

namespace net_test {

class NetPeer {
public:
    NetPeer();
    ~NetPeer();
    NetPeer(const NetPeer&) = delete;
    NetPeer& operator=(const NetPeer&) = delete;

    bool running() const { return pid_ > 0; }

    // Listens on 127.0.0.1 at a port the system picks; gives the port.
    std::uint16_t listen();
    void accept();
    void connect(std::uint16_t port);
    // Sends the bytes; returns once the system has taken them all.
    void send(const std::string& bytes);
    // Reads exactly n bytes (fewer when the connection ends first).
    std::string recv(std::size_t n);
    // Reads until the layer side closes.
    std::string recv_all();
    void close();
    void reset();  // closes with a reset instead of an orderly close

    // One command line; gives the reply line. The event loop keeps running
    // while the peer works.
    std::string command(const std::string& line);

private:
    int pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string pending_;
};

}  // namespace net_test
