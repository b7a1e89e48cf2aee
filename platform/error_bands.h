// The register of error numbers: each source of numbered run-time errors
// raises numbers of its own band. A number once given stays: it is written
// to the log, and callers and tests compare it.
#pragma once

namespace plat {

struct ErrBand {
    int first, last;
    constexpr bool holds(int code) const { return code >= first && code <= last; }
};

inline constexpr ErrBand band_refused{0, 0};        // a connection refused at once: ftp/errors.cpp
inline constexpr ErrBand band_runtime{1100, 1199};  // the file run-time: platform/files_stream.h
// 7000 + the system's error number: files_stream.h's err_sys_base.
inline constexpr ErrBand band_system{7000, 7999};
// The platform's own (error.h's ErrNo and folders.h's err_path_too_long) were
// given inside band_system before this register and stay as they are:
// 7001-7004, 7010, 7011, 7020, 7030 and 7099 are also 7000 + errno, so the
// code alone does not tell a store error from a system one.
inline constexpr ErrBand band_platform{7001, 7099};
inline constexpr ErrBand band_pictures{8100, 8199};  // core/pictures.h
inline constexpr ErrBand band_sockets{8930, 8939};   // the message layer: net/net.h
inline constexpr ErrBand band_dialogs{9000, 9099};   // the dialog package: platform/dlgpkg.h
// The classic socket error numbers, which the message layer logs as the
// socket calls give them: platform/sockets.h's Error.
inline constexpr ErrBand band_socket_calls{10004, 11004};
inline constexpr ErrBand band_ftp{50000, 50099};     // the FTP layer's events and answers: ftp/ftp.h

}  // namespace plat
