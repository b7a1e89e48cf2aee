// Terms: the values the store keeps and the program passes around
// (cfg("key","value"), fl(...), node(...), texts, integers, lists).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// What a reader of a term's text is told, in the order of the text: the
// items of a compound or list come between it and its close. Each answers
// whether it takes what it was told; one that refuses ends the reading.
class TermEvents {
public:
    virtual ~TermEvents() = default;
    virtual bool integer(std::int64_t v) = 0;
    virtual bool text(std::string&& s) = 0;
    virtual bool atom(std::string_view name) = 0;
    virtual bool compound(std::string_view functor) = 0;
    virtual bool list() = 0;
    virtual bool close() = 0;
};

struct Term {
    enum class Type { integer, text, atom, compound, list };
    Type type = Type::integer;
    std::int64_t i = 0;
    std::string s;           // text value, atom name or functor name
    std::vector<Term> args;  // compound arguments or list elements

    static Term Int(std::int64_t v) { Term t; t.type = Type::integer; t.i = v; return t; }
    static Term Text(std::string v) { Term t; t.type = Type::text; t.s = std::move(v); return t; }
    static Term Atom(std::string v) { Term t; t.type = Type::atom; t.s = std::move(v); return t; }
    static Term Comp(std::string f, std::vector<Term> a) {
        Term t; t.type = Type::compound; t.s = std::move(f); t.args = std::move(a); return t;
    }
    static Term List(std::vector<Term> a) { Term t; t.type = Type::list; t.args = std::move(a); return t; }

    bool is(std::string_view functor, std::size_t arity) const {
        return type == Type::compound && s == functor && args.size() == arity;
    }
    bool is_int() const { return type == Type::integer; }
    bool is_text() const { return type == Type::text; }
    bool operator==(const Term&) const = default;

    // Compounds and lists nest at most this deep (a folder tree takes two
    // levels a folder); deeper text does not parse and is not written.
    static constexpr int max_depth = 500;
    // The bytes a text's written form holds as they are: all but controls,
    // quote and backslash, which are escaped.
    static constexpr bool plain_in_text(unsigned char c) { return c >= 0x20 && c != 0x7f && c != '"' && c != '\\'; }
    // The first byte from `p` up to `e` that is not plain_in_text, or `e`:
    // sixteen bytes a step where the processor has them.
    static const char* plain_end(const char* p, const char* e);

    // Readable text form: 12, -3, "a \"q\"", atom, f(1,"x",[a,b]). Atom and
    // functor names must be [a-z][A-Za-z0-9_]*, and nesting at most max_depth,
    // else std::invalid_argument.
    std::string to_text() const;
    // Parses one term; blanks around it are allowed, anything else fails.
    static std::optional<Term> parse(std::string_view text);
    // The text parses, checked without making the term.
    static bool well_formed(std::string_view text);
    // How many texts so far well_formed checked the general way, not being
    // in the written form: what the tests of the data file's open count.
    static std::uint64_t checked_in_full();
    // Reads the text as parse does, telling events what it reads instead of
    // making the term: false when it does not parse or events refused.
    static bool read(std::string_view text, TermEvents& events);
    // Parses a compound whose arguments are integers, texts and atoms into
    // `into`, reusing what it holds: many such records read one after
    // another make almost nothing new. False for any other text, and then
    // `into` holds anything.
    static bool parse_flat(std::string_view text, Term& into);
};

}  // namespace plat
