#include "platform/term.h"

#include <array>
#include <atomic>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace plat {

namespace {

constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ident(char c) {
    return is_lower(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The magnitude of the digits [from, to) of a number of that sign; none
// when the number does not fit 64 bits.
std::optional<std::uint64_t> magnitude(const char* from, const char* to, bool negative) {
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    std::uint64_t v = 0;
    for (const char* d = from; d != to; ++d) {
        unsigned n = unsigned(*d - '0');
        if (v > (limit - n) / 10) return std::nullopt;
        v = v * 10 + n;
    }
    return v;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_name(std::string_view s) {
    if (s.empty() || !is_lower(s[0])) return false;
    for (char c : s)
        if (!is_ident(c)) return false;
    return true;
}

void put_text(std::string& out, const std::string& s) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void put(std::string& out, const Term& t, int depth = 0) {
    switch (t.type) {
        case Term::Type::integer: out += std::to_string(t.i); return;
        case Term::Type::text: put_text(out, t.s); return;
        case Term::Type::atom:
        case Term::Type::compound:
            // A name that would not read back is a caller's mistake, not something to store.
            if (!is_name(t.s)) throw std::invalid_argument("term name cannot be written: " + t.s);
            out += t.s;
            if (t.type == Term::Type::atom) return;
            out += '(';
            break;
        case Term::Type::list: out += '['; break;
    }
    // A term nested too deep would not read back either.
    if (++depth > Term::max_depth) throw std::invalid_argument("term nested deeper than " + std::to_string(Term::max_depth));
    for (std::size_t k = 0; k < t.args.size(); ++k) {
        if (k) out += ',';
        put(out, t.args[k], depth);
    }
    out += t.type == Term::Type::list ? ']' : ')';
}

// Build makes the term; without it the parser only checks the text, tells
// the events (if any) what it reads, and makes no term.
// What the checking parser makes of a value or a list of values: nothing.
struct Nothing {};

template <bool Build>
class Parser {
public:
    using Value = std::conditional_t<Build, Term, Nothing>;
    using Items = std::conditional_t<Build, std::vector<Term>, Nothing>;

    explicit Parser(std::string_view s, TermEvents* events = nullptr) : s_(s), ev_(events) {}

    std::optional<Value> whole() {
        blanks();
        auto t = value();
        if (!t) return std::nullopt;
        blanks();
        if (p_ != s_.size()) return std::nullopt;
        return t;
    }

private:
    std::string_view s_;
    TermEvents* ev_;
    std::size_t p_ = 0;
    int depth_ = 0;  // brackets open around p_

    // The events refused what was read: the reading fails.
    template <class Tell>
    bool told(Tell tell) {
        if constexpr (Build) return true;
        return !ev_ || tell(*ev_);
    }

    bool at_end() const { return p_ >= s_.size(); }
    char peek() const { return at_end() ? '\0' : s_[p_]; }
    void blanks() {
        while (!at_end() && is_blank(s_[p_])) ++p_;
    }

    std::optional<Value> value() {
        if (at_end()) return std::nullopt;
        char c = peek();
        if (c == '-' || (c >= '0' && c <= '9')) return integer();
        if (c == '"') return text();
        if (c == '[') {
            ++p_;
            if (!told([](TermEvents& e) { return e.list(); })) return std::nullopt;
            auto items = sequence(']');
            if (!items || !told([](TermEvents& e) { return e.close(); })) return std::nullopt;
            if constexpr (Build) return Term::List(std::move(*items));
            else return Nothing{};
        }
        if (is_lower(c)) {
            std::size_t start = p_;
            while (!at_end() && is_ident(s_[p_])) ++p_;
            std::string name;
            if constexpr (Build) name = s_.substr(start, p_ - start);
            std::size_t after_name = p_;
            blanks();
            const std::string_view seen = s_.substr(start, after_name - start);
            if (peek() != '(') {
                p_ = after_name;
                if (!told([seen](TermEvents& e) { return e.atom(seen); })) return std::nullopt;
                if constexpr (Build) return Term::Atom(std::move(name));
                else return Nothing{};
            }
            ++p_;
            if (!told([seen](TermEvents& e) { return e.compound(seen); })) return std::nullopt;
            auto args = sequence(')');
            if (!args || !told([](TermEvents& e) { return e.close(); })) return std::nullopt;
            if constexpr (Build) return Term::Comp(std::move(name), std::move(*args));
            else return Nothing{};
        }
        return std::nullopt;
    }

    // Comma-separated values up to the closing bracket (already past the opening one).
    // value and sequence call each other: the depth bound keeps a corrupted
    // record from running the stack out.
    std::optional<Items> sequence(char close) {
        if (depth_ >= Term::max_depth) return std::nullopt;
        ++depth_;
        auto items = items_up_to(close);
        --depth_;
        return items;
    }

    std::optional<Items> items_up_to(char close) {
        Items items;
        blanks();
        if (peek() == close) {
            ++p_;
            return items;
        }
        for (;;) {
            blanks();
            auto t = value();
            if (!t) return std::nullopt;
            if constexpr (Build) items.push_back(std::move(*t));
            blanks();
            char c = peek();
            if (at_end()) return std::nullopt;
            ++p_;
            if (c == close) return items;
            if (c != ',') return std::nullopt;
        }
    }

    std::optional<Value> integer() {
        bool negative = false;
        if (peek() == '-') {
            negative = true;
            ++p_;
        }
        if (!(peek() >= '0' && peek() <= '9')) return std::nullopt;
        const std::size_t digits = p_;
        while (peek() >= '0' && peek() <= '9') ++p_;
        const auto v = magnitude(s_.data() + digits, s_.data() + p_, negative);
        if (!v) return std::nullopt;
        // A number runs into nothing but a separator.
        if (is_ident(peek())) return std::nullopt;
        std::int64_t r = negative ? (*v == std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         ? std::numeric_limits<std::int64_t>::min()
                                         : -std::int64_t(*v))
                                  : std::int64_t(*v);
        if (!told([r](TermEvents& e) { return e.integer(r); })) return std::nullopt;
        if constexpr (Build) return Term::Int(r);
        else return Nothing{};
    }

    std::optional<Value> text() {
        ++p_;  // opening quote
        std::string out;
        for (;;) {
            // The plain bytes up to the next quote, escape or control byte, taken at once.
            const std::size_t run = p_;
            p_ = std::size_t(Term::plain_end(s_.data() + p_, s_.data() + s_.size()) - s_.data());
            if (Build || ev_) out.append(s_.data() + run, p_ - run);
            if (at_end()) return std::nullopt;
            auto c = static_cast<unsigned char>(s_[p_++]);
            if (c == '"') {
                if (!told([&out](TermEvents& e) { return e.text(std::move(out)); })) return std::nullopt;
                if constexpr (Build) return Term::Text(std::move(out));
                else return Nothing{};
            }
            if (c < 0x20 || c == 0x7f) return std::nullopt;  // control bytes are always escaped
            // An escape.
            if (at_end()) return std::nullopt;
            char e = s_[p_++];
            char ch;
            switch (e) {
                case '\\': ch = '\\'; break;
                case '"': ch = '"'; break;
                case 'n': ch = '\n'; break;
                case 'r': ch = '\r'; break;
                case 't': ch = '\t'; break;
                case 'x': {
                    if (p_ + 2 > s_.size()) return std::nullopt;
                    int hi = hex_value(s_[p_]), lo = hex_value(s_[p_ + 1]);
                    if (hi < 0 || lo < 0) return std::nullopt;
                    ch = char(hi * 16 + lo);
                    p_ += 2;
                    break;
                }
                default: return std::nullopt;
            }
            if (Build || ev_) out += ch;
        }
    }
};

}  // namespace

std::string Term::to_text() const {
    std::string out;
    put(out, *this);
    return out;
}

std::optional<Term> Term::parse(std::string_view text) { return Parser<true>(text).whole(); }

namespace {

// The checking parser's answer without its calls: the open checks every
// record of the data file with it, and a big site's are megabytes. One pass
// over the bytes, the open brackets' closers on a stack of their own.
constexpr std::array<bool, 256> byte_table(bool (*in)(unsigned char)) {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[std::size_t(c)] = in(static_cast<unsigned char>(c));
    return t;
}
constexpr std::array<bool, 256> plain_ = byte_table([](unsigned char c) { return Term::plain_in_text(c); });
constexpr std::array<bool, 256> blank_ = byte_table([](unsigned char c) { return is_blank(char(c)); });
constexpr std::array<bool, 256> ident_ = byte_table([](unsigned char c) { return is_ident(char(c)); });

}  // namespace

const char* Term::plain_end(const char* p, const char* e) {
#ifdef __SSE2__
    // A byte under 0x20 is the smaller of itself and 0x1f.
    const __m128i low = _mm_set1_epi8(0x1f), del = _mm_set1_epi8(0x7f), quote = _mm_set1_epi8('"'),
                  backslash = _mm_set1_epi8('\\');
    while (e - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i odd = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, low), v), _mm_cmpeq_epi8(v, del)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        if (const int mask = _mm_movemask_epi8(odd)) return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p != e && plain_[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

namespace {

// One loop over the bytes, its position in registers: after a value comes
// a closer or a comma, and after a comma or an opening bracket a value.
class Checker {
public:
    explicit Checker(std::string_view s) : p_(s.data()), e_(s.data() + s.size()) {}

    bool whole() {
        const char* p = p_;
        const char* const e = e_;
        char closers[Term::max_depth];
        int depth = 0;
        auto blanks = [&] {
            while (p != e && blank_[static_cast<unsigned char>(*p)]) ++p;
        };
        // An opening bracket read: its items follow, or at once its closer.
        // False when it nests too deep; `empty` when it closed at once.
        auto open = [&](char closer, bool& empty) {
            if (depth >= Term::max_depth) return false;
            closers[depth++] = closer;
            blanks();
            empty = p != e && *p == closer;
            if (empty) {
                ++p;
                --depth;
            }
            return true;
        };
        blanks();
        for (;;) {
            // A value.
            if (p == e) return false;
            const char c = *p;
            if (c == '"') {
                ++p;
                if (!text(p, e)) return false;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                const bool negative = c == '-';
                if (negative) ++p;
                if (p == e || !(*p >= '0' && *p <= '9')) return false;
                const char* digits = p;
                while (p != e && *p >= '0' && *p <= '9') ++p;
                // Eighteen digits always fit; a longer number is checked digit by digit.
                if (p - digits > 18 && !magnitude(digits, p, negative)) return false;
                if (p != e && ident_[static_cast<unsigned char>(*p)]) return false;
            } else if (c == '[' || is_lower(c)) {
                char closer = ']';
                if (c == '[') {
                    ++p;
                } else {
                    while (p != e && ident_[static_cast<unsigned char>(*p)]) ++p;
                    const char* q = p;
                    while (q != e && blank_[static_cast<unsigned char>(*q)]) ++q;
                    closer = q != e && *q == '(' ? ')' : 0;
                    if (closer) p = q + 1;
                }
                if (closer) {  // an atom is a whole value; a bracket opens
                    bool empty = false;
                    if (!open(closer, empty)) return false;
                    if (!empty) continue;  // its first item is the next value
                }
            } else {
                return false;
            }
            // Closers and commas up to the next value, or the end.
            for (;;) {
                blanks();
                if (depth == 0) return p == e;
                if (p == e) return false;
                if (*p == closers[depth - 1]) {
                    ++p;
                    --depth;
                    continue;
                }
                if (*p != ',') return false;
                ++p;
                blanks();
                break;
            }
        }
    }

private:
    const char* p_;
    const char* e_;

    // A text's bytes after its opening quote, up to and past its closing one.
    static bool text(const char*& p, const char* e) {
        for (;;) {
            p = Term::plain_end(p, e);
            if (p == e) return false;
            const char c = *p++;
            if (c == '"') return true;
            if (c != '\\' || p == e) return false;  // control bytes are always escaped
            const char esc = *p++;
            if (esc == 'x') {
                if (e - p < 2 || hex_value(p[0]) < 0 || hex_value(p[1]) < 0) return false;
                p += 2;
            } else if (esc != '\\' && esc != '"' && esc != 'n' && esc != 'r' && esc != 't') {
                return false;
            }
        }
    }
};

}  // namespace

namespace {

// The events of a flat compound, put into a term kept between readings.
class FlatInto : public TermEvents {
public:
    explicit FlatInto(Term& t) : t_(t) {}
    bool done() const { return closed_; }

    bool integer(std::int64_t v) override {
        Term* a = slot();
        if (!a) return false;
        a->type = Term::Type::integer;
        a->i = v;
        a->s.clear();
        return true;
    }
    bool text(std::string&& s) override {
        Term* a = slot();
        if (!a) return false;
        a->type = Term::Type::text;
        a->i = 0;
        a->s = std::move(s);
        return true;
    }
    bool atom(std::string_view name) override {
        Term* a = slot();
        if (!a) return false;
        a->type = Term::Type::atom;
        a->i = 0;
        a->s.assign(name);
        return true;
    }
    bool compound(std::string_view functor) override {
        if (open_ || closed_) return false;
        open_ = true;
        t_.type = Term::Type::compound;
        t_.i = 0;
        t_.s.assign(functor);
        return true;
    }
    bool list() override { return false; }
    bool close() override {
        if (!open_) return false;
        open_ = false;
        closed_ = true;
        t_.args.resize(n_);
        return true;
    }

private:
    // The next argument, made only when the term never had so many.
    Term* slot() {
        if (!open_) return nullptr;
        if (n_ == t_.args.size()) t_.args.emplace_back();
        Term* a = &t_.args[n_++];
        a->args.clear();
        return a;
    }
    Term& t_;
    std::size_t n_ = 0;
    bool open_ = false, closed_ = false;
};

}  // namespace

namespace {

// A flat compound in the form the program writes it: no blanks, no
// escapes, numbers of at most eighteen digits. A big site's file records
// are all in it: read straight into the kept term, its texts into the
// strings it holds. False for any other text, which the general reading
// then takes, alike.
bool written_flat(std::string_view text, Term& into) {
    const char* p = text.data();
    const char* const e = p + text.size();
    const char* const name = p;
    if (p == e || !is_lower(*p)) return false;
    while (p != e && ident_[static_cast<unsigned char>(*p)]) ++p;
    if (p == e || *p != '(' || p + 1 == e || p[1] == ')') return false;
    const std::string_view functor(name, std::size_t(p - name));
    ++p;
    std::size_t n = 0;
    for (;;) {
        if (p == e) return false;
        if (n == into.args.size()) into.args.emplace_back();
        Term* const a = &into.args[n];
        a->args.clear();
        ++n;
        const char c = *p;
        if (c == '"') {
            const char* const from = ++p;
            p = Term::plain_end(p, e);
            if (p == e || *p != '"') return false;
            a->type = Term::Type::text;
            a->i = 0;
            a->s.assign(from, std::size_t(p - from));
            ++p;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const bool negative = c == '-';
            if (negative) ++p;
            const char* const digits = p;
            std::uint64_t v = 0;
            while (p != e && *p >= '0' && *p <= '9') v = v * 10 + unsigned(*p++ - '0');
            if (p == digits || p - digits > 18) return false;
            a->type = Term::Type::integer;
            a->i = negative ? -std::int64_t(v) : std::int64_t(v);
            a->s.clear();
        } else if (is_lower(c)) {
            const char* const from = p;
            while (p != e && ident_[static_cast<unsigned char>(*p)]) ++p;
            a->type = Term::Type::atom;
            a->i = 0;
            a->s.assign(from, std::size_t(p - from));
        } else {
            return false;
        }
        // A value runs into nothing but a comma, or the closer at the very end.
        if (p == e) return false;
        if (*p == ',') {
            ++p;
            continue;
        }
        if (*p != ')' || p + 1 != e) return false;
        break;
    }
    into.type = Term::Type::compound;
    into.i = 0;
    into.s.assign(functor);
    into.args.resize(n);
    return true;
}

// Any term in the form the program writes it: no blanks, no escapes,
// numbers of at most eighteen digits, nested as deep as a term may be. Every
// record the program wrote is checked in this one loop; false for any other
// text, which the general check then takes.
bool written_whole(std::string_view text) {
    const char* p = text.data();
    const char* const e = p + text.size();
    char closers[Term::max_depth];
    int depth = 0;
    for (;;) {
        // A value.
        if (p == e) return false;
        const char c = *p;
        if (c == '"') {
            p = Term::plain_end(p + 1, e);
            if (p == e || *p != '"') return false;
            ++p;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            if (c == '-') ++p;
            const char* const digits = p;
            while (p != e && *p >= '0' && *p <= '9') ++p;
            if (p == digits || p - digits > 18) return false;
        } else if (c == '[' || is_lower(c)) {
            bool opens = c == '[';
            if (opens) {
                ++p;
            } else {
                while (p != e && ident_[static_cast<unsigned char>(*p)]) ++p;
                opens = p != e && *p == '(';  // else an atom
                if (opens) ++p;
            }
            if (opens) {
                if (depth >= Term::max_depth) return false;
                const char closer = c == '[' ? ']' : ')';
                if (p == e || *p != closer) {
                    closers[depth++] = closer;
                    continue;  // its first item is the next value
                }
                if (closer == ')') return false;  // the program writes no f()
                ++p;
            }
        } else {
            return false;
        }
        // Closers up to a comma and the next value, or the end.
        for (;;) {
            if (depth == 0) return p == e;
            if (p == e) return false;
            if (*p == ',') {
                ++p;
                break;
            }
            if (*p != closers[depth - 1]) return false;
            ++p;
            --depth;
        }
    }
}

// Texts well_formed checked the general way; a store's check may run in a
// thread of its own.
std::atomic<std::uint64_t> in_full{0};

}  // namespace

bool Term::parse_flat(std::string_view text, Term& into) {
    if (written_flat(text, into)) return true;
    FlatInto flat(into);
    return read(text, flat) && flat.done();
}

bool Term::well_formed(std::string_view text) {
    if (written_whole(text)) return true;
    in_full.fetch_add(1, std::memory_order_relaxed);
    return Checker(text).whole();
}

std::uint64_t Term::checked_in_full() { return in_full.load(std::memory_order_relaxed); }

bool Term::read(std::string_view text, TermEvents& events) { return Parser<false>(text, &events).whole().has_value(); }

}  // namespace plat
