// Every source of error numbers keeps to its band of the register, and the
// numbers the log and the callers know stay what they are.
#include <gtest/gtest.h>

#include <cerrno>

#include "core/pictures.h"
#include "ftp/ftp.h"
#include "net/net.h"
#include "platform/dlgpkg.h"
#include "platform/error_bands.h"
#include "platform/error.h"
#include "platform/files_stream.h"
#include "platform/folders.h"
#include "platform/sockets.h"

namespace {

// Ties each error constant to the band it must lie in and to a literal number, then checks that
// the bands do not run into each other. The table drives the first loop, and a second list of
// bands drives the comparison of pairs. Because the numbers are written out, changing a constant
// fails here even if it stays inside its band.
struct Numbered {
    const char* name;
    int code;
    plat::ErrBand band;
    int given;  // the number as logged and compared
};

TEST(ErrorNumbers, EachSourceKeepsToItsBandAndItsNumbers) {
    // Codes need not be unique across sources: with ENOENT at 2, "file not found" is 7000 + 2 =
    // 7002, the same as "store format".
    const Numbered all[] = {
        {"stream open", plat::err_stream_open, plat::band_runtime, 1101},
        {"short read", plat::err_short_read, plat::band_runtime, 1111},
        {"name too long", plat::err_name_too_long, plat::band_runtime, 1135},
        {"system base", plat::err_sys_base, plat::band_system, 7000},
        {"file not found", plat::err_sys_base + ENOENT, plat::band_system, 7002},
        {"store open", plat::err_store_open, plat::band_platform, 7001},
        {"store format", plat::err_store_format, plat::band_platform, 7002},
        {"store io", plat::err_store_io, plat::band_platform, 7003},
        {"store ref", plat::err_store_ref, plat::band_platform, 7004},
        {"file open", plat::err_file_open, plat::band_platform, 7010},
        {"file io", plat::err_file_io, plat::band_platform, 7011},
        {"no control", plat::err_no_control, plat::band_platform, 7020},
        {"path too long", plat::err_path_too_long, plat::band_platform, 7030},
        {"unknown", plat::err_unknown, plat::band_platform, 7099},
        {"bitmap missing", core::err_bitmap_missing, plat::band_pictures, 8101},
        {"sockets first", net::msglay_err_startup, plat::band_sockets, 8930},
        {"sockets last", net::msglay_err_peer, plat::band_sockets, 8939},
        {"no field", plat::err_no_field, plat::band_dialogs, 9002},
        {"socket call first", plat::ws::wsaeintr, plat::band_socket_calls, 10004},
        {"socket refused", plat::ws::wsaeconnrefused, plat::band_socket_calls, 10061},
        {"socket call last", plat::ws::wsano_data, plat::band_socket_calls, 11004},
        {"ftp timeout", ftp::ftplay_err_timeout, plat::band_ftp, 50000},
        {"ftp listing long", ftp::ftplay_err_listing_long, plat::band_ftp, 50007},
    };
    for (const auto& n : all) {
        EXPECT_EQ(n.code, n.given) << n.name;
        EXPECT_TRUE(n.band.holds(n.code)) << n.name;
    }
    // The platform's own numbers lie inside 7000 + errno; every other band
    // stands apart from the rest.
    EXPECT_TRUE(plat::band_system.holds(plat::band_platform.first) && plat::band_system.holds(plat::band_platform.last));
    // band_platform is left out because it lies inside band_system on purpose and would fail the
    // comparison.
    const plat::ErrBand apart[] = {plat::band_refused, plat::band_runtime, plat::band_system, plat::band_pictures,
                                   plat::band_sockets, plat::band_dialogs, plat::band_socket_calls,
                                   plat::band_ftp};
    // The loops go by reference so that comparing addresses skips a band against itself.
    for (const auto& a : apart)
        for (const auto& b : apart)
            if (&a != &b) {
                // Only the ends of b are tested against a, but each pair comes up in both orders,
                // so a band lying wholly inside another is caught too.
                EXPECT_FALSE(a.holds(b.first) || a.holds(b.last)) << a.first << " and " << b.first;
            }
}

}  // namespace
