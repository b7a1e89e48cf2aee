// The sockets' records and the epoll set that watches them: which events a
// socket is watched for, and the rules by which its readiness is posted to
// its window as the classic asynchronous select posts it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/sockets.h"

class QSocketNotifier;

namespace plat::ws {

enum class Kind { fresh, listening, connecting, connected, failed };

struct Rec {
    int fd = -1;
    Kind kind = Kind::fresh;
    Win win = no_win;
    std::uint32_t msg = 0;
    long mask = 0;
    bool read_pending = false;    // FD_READ reported, waiting for a recv
    bool accept_pending = false;  // FD_ACCEPT reported, waiting for an accept
    bool write_armed = false;     // connected or would-blocked since the last FD_WRITE
    bool write_fresh = false;     // connected or accepted, no FD_WRITE told yet: room is certain
    bool fin_seen = false;        // the peer's close is in, behind bytes still to be read
    bool peer_closed = false;     // FD_CLOSE reported (once)
    bool reset = false;           // the peer reset the connection
    bool connect_due = false;     // FD_CONNECT not yet reported
    int connect_error = 0;
    std::optional<int> sndbuf, rcvbuf;  // as set, since Linux reports them doubled
    std::uint32_t watched = 0;          // the events the epoll set holds for it (0: not in the set)
};

// One epoll set, watched by one Qt socket notifier: a socket's events join
// and leave the set without waking the loop. Each event posts the window
// message and stays off until the call that re-arms it (recv for read,
// accept for accept, a would-block send for write).
class WatchSet {
public:
    // `answered` runs each time bytes came in on a connection.
    explicit WatchSet(std::function<void()> answered);
    ~WatchSet();

    Rec* find(Socket s);
    Rec& add(Socket s, Rec r);
    // Out of the set and the records; the descriptor is closed.
    void remove(Socket s);

    // Brings the set in line with what the record now wants.
    void update(Socket s, Rec& r);
    // A connect ended, with its error or 0.
    void connect_done(Socket s, Rec& r, int error);
    // The socket was selected for events anew: what is due already is told.
    void selected(Socket s, Rec& r);
    // A recv took bytes: the peer's close behind them may be due.
    void read_taken(Socket s, const Rec& r);
    // A reset learnt by a send or a recv.
    void learn_reset(Socket s, Rec& r);
    // A listener gave a connection: watched for the next before the loop sleeps.
    void accepted_from(Socket listener);
    // The loop is about to sleep: the set drops what it no longer needs.
    void before_sleep();

    // The epoll descriptor; -1 before the first watch.
    int fd() const { return epoll_fd_; }

private:
    struct Wants {
        bool read = false, write = false;
    };
    static Wants wants(const Rec& r);
    static std::uint32_t events_of(Wants w);
    void post(Socket s, const Rec& r, long event, int error);
    void post_connect(Socket s, Rec& r);
    void post_fresh_write(Socket s, Rec& r);
    void post_waiting_accept(Socket s, Rec& r);
    void post_due_closes();
    void watch(Socket s, Rec& r, std::uint32_t events);
    bool start_epoll();
    void on_ready();
    void on_read(Socket s, bool bytes_wait);
    void on_write(Socket s);
    void watch_due_listeners();
    void switch_off_unwanted();

    std::function<void()> answered_;
    std::unordered_map<Socket, Rec> recs_;
    std::vector<Socket> close_due_;      // read to the peer's close in this round
    std::vector<Socket> listeners_due_;  // accepted from: watched again before the loop sleeps
    bool idle_due_ = false;              // an event no longer wanted waits to leave the epoll set
    int epoll_fd_ = -1;
    std::unique_ptr<QSocketNotifier> epoll_notifier_;
};

}  // namespace plat::ws
