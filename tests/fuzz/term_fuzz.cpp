// The term parser under a fuzzer: the input as a record's text and as a
// text value. Whatever parses is written again and reads back equal, in
// one stable form; nothing nests past the limit, and no input runs the
// stack out.
#include <algorithm>
#include <string>

#include "platform/term.h"
#include "tests/fuzz/check.h"

namespace {

int depth(const plat::Term& t) {
    if (t.type != plat::Term::Type::compound && t.type != plat::Term::Type::list) return 0;
    int d = 0;
    for (const auto& a : t.args) d = std::max(d, depth(a));
    return d + 1;
}

void round_trip(const plat::Term& t) {
    using fuzz::check;
    check(depth(t) <= plat::Term::max_depth, "no term nests past the limit");
    const std::string written = t.to_text();
    auto back = plat::Term::parse(written);
    check(back == t, "a term written and read back is equal");
    check(back->to_text() == written, "a term read back is written the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using plat::Term;
    const std::string_view text = fuzz::text_of(data, size);
    auto t = Term::parse(text);
    fuzz::check(Term::parse(text) == t, "reading twice gives the same");
    fuzz::check(Term::well_formed(text) == t.has_value(), "the open's check agrees with the parser");
    Term flat = Term::Comp("old", {Term::List({Term::Int(1)}), Term::Text("left over")});
    if (Term::parse_flat(text, flat)) fuzz::check(t == flat, "a flat record reads as the parser reads it");
    if (t) round_trip(*t);
    // Any bytes make a text value, and a record that holds one.
    const Term value = Term::Text(std::string(text));
    round_trip(value);
    round_trip(Term::Comp("cfg", {Term::Text("x"), value, Term::List({Term::Int(static_cast<std::int64_t>(size))})}));
    return 0;
}
