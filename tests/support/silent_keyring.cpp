/*
 * Gives the test program a private session bus on which the secret service's name is taken but
 * calls to it get no reply. A Python child starts the bus, claims the name and then only waits on
 * its input, without handling messages. The parent reads the bus address from the child's output
 * and puts it in the environment, so it must run before anything connects to the session bus.
 */
#include "tests/support/silent_keyring.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace testing_support {

namespace {

// Prints the bus address once the name is owned; ends, with its bus, when
// its input closes: at the test program's end, however that comes.
const char* const owner_program = R"(
import os, subprocess, sys, tempfile
import dbus
folder = tempfile.mkdtemp(prefix="bl-silent-bus-")
conf = os.path.join(folder, "bus.conf")
with open(conf, "w") as f:
    f.write('<busconfig><type>session</type><listen>unix:dir=%s</listen><policy context="default">'
            '<allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>'
            '</policy></busconfig>' % folder)
bus = subprocess.Popen(["dbus-daemon", "--config-file=" + conf, "--nofork", "--print-address=1"],
                       stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
try:
    address = bus.stdout.readline().strip()
    conn = dbus.bus.BusConnection(address)
    if conn.request_name("org.freedesktop.secrets", dbus.bus.NAME_FLAG_DO_NOT_QUEUE) == 1:
        print(address, flush=True)
        sys.stdin.read()
finally:
    bus.kill()
    bus.wait()
    for n in os.listdir(folder):
        os.unlink(os.path.join(folder, n))
    os.rmdir(folder)
)";

bool start() {
    int in[2], out[2];
    // Close-on-exec keeps the child from inheriting in[1]; with a copy of its own, it would never
    // see its input end. The duplicates on 0 and 1 don't carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    const char* argv[] = {"/usr/bin/python3", "-c", owner_program, nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    // in[1] stays open for the program's life: the owner ends when it closes.
    if (rc != 0) return false;
    std::string address;
    pollfd p{out[0], POLLIN, 0};
    // Read byte by byte up to the newline, waiting at most 20 seconds for each. If the child ends
    // early, c is not a newline and a partial address is refused.
    char c = 0;
    while (::poll(&p, 1, 20000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') address += c;
    ::close(out[0]);
    if (address.empty() || c != '\n') return false;
    return ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1) == 0;
}

}  // namespace

bool silent_secret_service() {
    // Started once, on the first call; later calls get the same result, a failure included.
    static const bool started = start();
    return started;
}

}  // namespace testing_support
