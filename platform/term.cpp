#include "platform/term.h"

#include <limits>
#include <stdexcept>

namespace plat {

namespace {

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_ident(char c) {
    return is_lower(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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

// Build makes the term; without it the parser only checks the text, and
// allocates nothing.
template <bool Build>
class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    std::optional<Term> whole() {
        blanks();
        auto t = value();
        if (!t) return std::nullopt;
        blanks();
        if (p_ != s_.size()) return std::nullopt;
        return t;
    }

private:
    std::string_view s_;
    std::size_t p_ = 0;
    int depth_ = 0;  // brackets open around p_

    bool at_end() const { return p_ >= s_.size(); }
    char peek() const { return at_end() ? '\0' : s_[p_]; }
    void blanks() {
        while (!at_end() && is_blank(s_[p_])) ++p_;
    }

    std::optional<Term> value() {
        if (at_end()) return std::nullopt;
        char c = peek();
        if (c == '-' || (c >= '0' && c <= '9')) return integer();
        if (c == '"') return text();
        if (c == '[') {
            ++p_;
            auto items = sequence(']');
            if (!items) return std::nullopt;
            return Term::List(std::move(*items));
        }
        if (is_lower(c)) {
            std::size_t start = p_;
            while (!at_end() && is_ident(s_[p_])) ++p_;
            std::string name;
            if constexpr (Build) name = s_.substr(start, p_ - start);
            std::size_t after_name = p_;
            blanks();
            if (peek() != '(') {
                p_ = after_name;
                return Term::Atom(std::move(name));
            }
            ++p_;
            auto args = sequence(')');
            if (!args) return std::nullopt;
            return Term::Comp(std::move(name), std::move(*args));
        }
        return std::nullopt;
    }

    // Comma-separated values up to the closing bracket (already past the opening one).
    // value and sequence call each other: the depth bound keeps a corrupted
    // record from running the stack out.
    std::optional<std::vector<Term>> sequence(char close) {
        if (depth_ >= Term::max_depth) return std::nullopt;
        ++depth_;
        auto items = items_up_to(close);
        --depth_;
        return items;
    }

    std::optional<std::vector<Term>> items_up_to(char close) {
        std::vector<Term> items;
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

    std::optional<Term> integer() {
        bool negative = false;
        if (peek() == '-') {
            negative = true;
            ++p_;
        }
        if (!(peek() >= '0' && peek() <= '9')) return std::nullopt;
        const std::uint64_t limit =
            negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                     : std::uint64_t(std::numeric_limits<std::int64_t>::max());
        std::uint64_t v = 0;
        while (peek() >= '0' && peek() <= '9') {
            unsigned d = unsigned(peek() - '0');
            if (v > (limit - d) / 10) return std::nullopt;
            v = v * 10 + d;
            ++p_;
        }
        // A number runs into nothing but a separator.
        if (is_ident(peek())) return std::nullopt;
        std::int64_t r = negative ? (v == limit ? std::numeric_limits<std::int64_t>::min()
                                                : -std::int64_t(v))
                                  : std::int64_t(v);
        return Term::Int(r);
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::optional<Term> text() {
        ++p_;  // opening quote
        std::string out;
        for (;;) {
            if (at_end()) return std::nullopt;
            auto c = static_cast<unsigned char>(s_[p_++]);
            if (c == '"') return Term::Text(std::move(out));
            if (c < 0x20 || c == 0x7f) return std::nullopt;  // control bytes are always escaped
            if (c != '\\') {
                if constexpr (Build) out += char(c);
                continue;
            }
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
                    int hi = hex_digit(s_[p_]), lo = hex_digit(s_[p_ + 1]);
                    if (hi < 0 || lo < 0) return std::nullopt;
                    ch = char(hi * 16 + lo);
                    p_ += 2;
                    break;
                }
                default: return std::nullopt;
            }
            if constexpr (Build) out += ch;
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

bool Term::well_formed(std::string_view text) { return Parser<false>(text).whole().has_value(); }

}  // namespace plat
