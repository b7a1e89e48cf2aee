// The time conversions under a fuzzer. The input is a text of integers
// (any other bytes separate them; one past the int range stands at its
// end): hour, minute, second, year, month, day of a time, the minutes to
// shift it by, then a second time. Any numbers may be checked as a time
// (a file record's fields), a time of the calendar shifted is a normal time
// and shifts back to itself, and the measured differences stay within
// what two clocks can differ.
#include <algorithm>
#include <climits>
#include <string_view>
#include <vector>

#include "tests/fuzz/check.h"
#include "transfer/calendar_internal.h"
#include "transfer/timediff_internal.h"

namespace {

std::vector<int> numbers(std::string_view text) {
    std::vector<int> out;
    std::size_t i = 0;
    while (i < text.size()) {
        bool negative = text[i] == '-';
        std::size_t at = i + (negative ? 1 : 0);
        if (at >= text.size() || text[at] < '0' || text[at] > '9') {
            ++i;
            continue;
        }
        long long v = 0;
        for (i = at; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            v = std::min<long long>(v * 10 + (text[i] - '0'), 1LL << 40);
        v = negative ? -v : v;
        out.push_back(static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)));
    }
    return out;
}

transfer::FileTime time_at(const std::vector<int>& n, std::size_t from) {
    auto at = [&](std::size_t k, int otherwise) { return from + k < n.size() ? n[from + k] : otherwise; };
    return transfer::FileTime{at(0, 0), at(1, 0), at(2, 0), at(3, 2000), at(4, 1), at(5, 1)};
}

// Hours, minutes, month and day as the calendar has them, whatever the year.
bool normal(const transfer::FileTime& t) {
    return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.month >= 1 && t.month <= 12 &&
           t.day >= 1 && t.day <= transfer::calendar::days_in_month(t.year, t.month);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz::check;
    using namespace transfer;
    const std::vector<int> n = numbers(fuzz::text_of(data, size));
    const FileTime t = time_at(n, 0);
    const int shift = n.size() > 6 ? n[6] : 0;
    const FileTime u = time_at(n, 7);
    const bool t_valid = file_time_valid(t), u_valid = file_time_valid(u);
    if (t_valid) {
        check(normal(t), "a valid time is a normal time");
        const FileTime s = remote_time_shift(t, shift);
        check(normal(s), "a shifted time is a normal time");
        check(s.second == t.second, "a shift keeps the seconds");
        check(time_later(s, t) == (shift > 0) && time_later(t, s) == (shift < 0),
              "a shift forward is later, back earlier");
        if (s.year >= 1 && s.year <= 9999) check(file_time_valid(s), "a shifted time within the years is valid");
        if (shift != INT_MIN) check(remote_time_shift(s, -shift) == t, "a time shifted back is the time it was");
    }
    if (t_valid && u_valid) {
        const int d = probe_difference(t, u);
        check(d >= -26 * 60 && d <= 26 * 60, "a measured difference lies within what two zones differ");
        check(d == -probe_difference(u, t), "the difference turns its sign with its sides");
    }
    const int l = ((t.hour % 24 + 24) % 24) * 60 + (t.minute % 60 + 60) % 60;
    const int r = ((u.hour % 24 + 24) % 24) * 60 + (u.minute % 60 + 60) % 60;
    const int w = time_diff_wrap(l, r);
    check(w >= -720 && w <= 720, "a time of day difference wraps into half a day");
    check((l - r - w) % 1440 == 0, "the wrapped difference is the difference modulo a day");
    return 0;
}
