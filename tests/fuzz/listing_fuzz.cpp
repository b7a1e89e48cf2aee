// The listing reader under a fuzzer: the input is LIST output, read as of
// a few days of the year (New Year's Eve and morning, a leap day, the
// middle of the year). A read name is a plain name; each entry's time is a
// time of the calendar, at most two days ahead; reading twice gives the
// same, and so do CR LF line ends for LF; a size is one a file can have.
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/check.h"
#include "transfer/calendar_internal.h"
#include "transfer/listing.h"
#include "transfer/timediff_internal.h"

namespace {

std::string with_crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

long minutes(long y, int mo, long d, long h, long mi) { return transfer::calendar::minutes_of(y, mo, d, h, mi); }

void entry_holds(const transfer::RemoteEntry& e, const plat::LocalTime& now) {
    using fuzz::check;
    check(!e.name.empty() && e.name != "." && e.name != "..", "a read name is never empty, \".\" or \"..\"");
    check(e.name.find_first_of(std::string_view("/\0\r\n", 4)) == std::string::npos,
          "a read name holds no \"/\", NUL, CR or LF");
    check(transfer::remote_name_valid(e.name), "a read name is a valid plain name");
    check(!e.perms.empty() && (e.kind == transfer::entry_folder) == (e.perms[0] == 'd'),
          "a folder is what its permissions call one");
    check(e.perms[0] != 'l' || e.name.find(" -> ") == std::string::npos, "a link's target is not its name");
    const transfer::FileTime t{int(e.hour), int(e.minute), e.second, int(e.year), e.month, int(e.day)};
    check(transfer::file_time_valid(t), "a listed time is a time of the calendar");
    check(e.size <= static_cast<std::uint64_t>(INT64_MAX), "a listed size is one a file can have");
    check(minutes(e.year, e.month, e.day, e.hour, e.minute) <=
              minutes(now.year, now.month, now.day, now.hour, now.minute) + 2 * 24 * 60 ||
              e.hour + e.minute == 0,
          "a listed time of day is at most two days ahead");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz::check;
    static const plat::LocalTime days[] = {
        {2026, 12, 31, 23, 30, 0}, {2027, 1, 1, 0, 10, 0}, {2024, 2, 29, 12, 0, 0}, {2026, 7, 4, 10, 0, 0}};
    const std::string_view text = fuzz::text_of(data, size);
    const std::string crlf = with_crlf(text);
    for (const auto& now : days) {
        auto got = transfer::parse_list(text, now, "/fuzz");
        check(transfer::parse_list(text, now, "/fuzz") == got, "reading twice gives the same");
        check(transfer::parse_list(crlf, now, "/fuzz") == got, "CR LF line ends read as LF ones");
        if (!got) continue;
        for (const auto& e : *got) entry_holds(e, now);
    }
    return 0;
}
