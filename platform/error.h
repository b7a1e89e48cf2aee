// Numbered run-time errors: the program's hard errors carry a number and
// unwind to the nearest trap.
#pragma once

#include <stdexcept>
#include <string>

namespace plat {

struct RunError : std::runtime_error {
    int code;
    RunError(int c, const std::string& what) : std::runtime_error(what), code(c) {}
};

// Error numbers raised by the platform layer.
enum ErrNo : int {
    err_store_open = 7001,     // data file missing or unreadable
    err_store_format = 7002,   // not one of our stores
    err_store_io = 7003,       // read or write failed
    err_store_ref = 7004,      // no record at that reference
    err_file_open = 7010,
    err_file_io = 7011,
    err_no_control = 7020,     // no control with that id in the dialog
    err_unknown = 7099,        // a foreign exception reached a trap
};

// The system's reason, in words, for the number of a failed file or socket
// operation (7000 + the system's error number, the socket and host look-up
// numbers); empty for any other number.
std::string error_reason(int code);

}  // namespace plat
