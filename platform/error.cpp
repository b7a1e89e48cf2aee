// The system's reason for an error number, in words.
#include <cstring>

#include "platform/error.h"
#include "platform/files_stream.h"
#include "platform/sockets.h"

namespace plat {

std::string error_reason(int code) {
    // The file operations' numbers: 7000 + the system's error number.
    if (code > err_sys_base && code < err_sys_base + 1000 && code != err_unknown) {
        std::string words = std::strerror(code - err_sys_base);
        return words.rfind("Unknown error", 0) == 0 ? std::string() : words;
    }
    return ws::error_words(code);
}

}  // namespace plat
