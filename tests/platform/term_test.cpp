#include "platform/term.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <stdexcept>

using plat::Term;

namespace {

std::string all_bytes() {
    std::string s;
    for (int c = 0; c < 256; ++c) s += char(c);
    return s;
}

TEST(TermText, PrintsTheReadableForm) {
    struct Case {
        Term term;
        const char* text;
    };
    const Case cases[] = {
        {Term::Int(0), "0"},
        {Term::Int(-3), "-3"},
        {Term::Int(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        {Term::Int(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Term::Text(""), "\"\""},
        {Term::Text("a \"q\" \\ end"), "\"a \\\"q\\\" \\\\ end\""},
        {Term::Text("\n\r\t"), "\"\\n\\r\\t\""},
        {Term::Text(std::string("\0\x1f\x7f", 3)), "\"\\x00\\x1f\\x7f\""},
        {Term::Text("na\xc3\xafve \xff"), "\"na\xc3\xafve \xff\""},  // bytes >= 0x80 as they are
        {Term::Atom("up"), "up"},
        {Term::Atom("aB_9"), "aB_9"},
        {Term::Comp("rct", {Term::Int(1), Term::Int(-2), Term::Int(300), Term::Int(4)}), "rct(1,-2,300,4)"},
        {Term::Comp("cfg", {Term::Text("idc_x"), Term::Text("a\tb")}), "cfg(\"idc_x\",\"a\\tb\")"},
        {Term::Comp("f", {}), "f()"},
        {Term::List({}), "[]"},
        {Term::List({Term::Atom("a"), Term::List({Term::Int(1)}), Term::Comp("g", {Term::List({})})}),
         "[a,[1],g([])]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.term.to_text(), c.text);
        auto back = Term::parse(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(*back, c.term) << c.text;
    }
}

TEST(TermText, EveryByteSurvivesARoundTrip) {
    Term t = Term::Comp("fl", {Term::Text(all_bytes()), Term::List({Term::Text(all_bytes())})});
    auto back = Term::parse(t.to_text());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);
}

Term random_term(std::mt19937_64& rng, int depth) {
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto name = [&] {
        static const std::string first = "abcxyz", rest = "abzAZ09_";
        std::string s(1, first[std::size_t(pick(int(first.size())))]);
        for (int k = pick(6); k > 0; --k) s += rest[std::size_t(pick(int(rest.size())))];
        return s;
    };
    switch (depth > 3 ? pick(3) : pick(5)) {
        case 0: return Term::Int(std::int64_t(rng()));
        case 1: {
            std::string s;
            for (int k = pick(12); k > 0; --k) s += char(rng());
            return Term::Text(s);
        }
        case 2: return Term::Atom(name());
        default: {
            std::vector<Term> args;
            for (int k = pick(4); k > 0; --k) args.push_back(random_term(rng, depth + 1));
            return pick(2) ? Term::Comp(name(), std::move(args)) : Term::List(std::move(args));
        }
    }
}

TEST(TermText, RandomTermsRoundTripExactly) {
    std::mt19937_64 rng(20240611);
    for (int n = 0; n < 3000; ++n) {
        Term t = random_term(rng, 0);
        std::string text = t.to_text();
        auto back = Term::parse(text);
        ASSERT_TRUE(back) << text;
        ASSERT_EQ(*back, t) << text;
        ASSERT_EQ(back->to_text(), text);
    }
}

TEST(TermParse, AcceptsBlanksBetweenTokensAndAround) {
    Term want = Term::Comp("f", {Term::Int(1), Term::List({Term::Atom("a"), Term::Text(" x ")})});
    for (const char* text : {"f(1,[a,\" x \"])", "  f ( 1 , [ a , \" x \" ] )  ", "\tf(\n1,[a,\" x \"])\r\n"}) {
        auto t = Term::parse(text);
        ASSERT_TRUE(t) << text;
        EXPECT_EQ(*t, want) << text;
        EXPECT_TRUE(Term::well_formed(text)) << text;
    }
    // The stored rectangle is read back with blanks after it.
    auto r = Term::parse("rct(10,20,830,620)   ");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->is("rct", 4));
    EXPECT_EQ(r->args[2], Term::Int(830));
    // Hex escapes take either case.
    EXPECT_EQ(Term::parse("\"\\x4A\\x4a\""), Term::Text("JJ"));
    // A quote behind sixteen plain bytes is the text's end, an escaped one a byte of it.
    EXPECT_EQ(Term::parse("\"0123456789abcdef\\\"0123456789abcdef\""), Term::Text("0123456789abcdef\"0123456789abcdef"));
    EXPECT_EQ(Term::parse("[\"0123456789abcdefgh\",\"x\"]"),
              Term::List({Term::Text("0123456789abcdefgh"), Term::Text("x")}));
}

TEST(TermParse, RejectsAnythingElse) {
    const char* bad[] = {
        "",                       // nothing
        "   ",                    //
        "1 2",                    // trailing junk
        "f(1) x",                 //
        "f(1))",                  //
        "\"a\"x",                 //
        "12abc",                  // a number running into a name
        "1.5",                    //
        "+1",                     //
        "-",                      //
        "--1",                    //
        "- 1",                    //
        "9223372036854775808",    // overflow
        "-9223372036854775809",   //
        "99999999999999999999",   //
        "Abc",                    // not a lower-case name
        "_a",                     //
        "'a'",                    //
        "f(1",                    // unclosed
        "f(1,)",                  //
        "f(,1)",                  //
        "[1,]",                   //
        "[",                      //
        "[1 2]",                  //
        "\"abc",                  // unterminated text
        "\"abc\\\"",              //
        "\"\\q\"",                // bad escapes
        "\"\\x4\"",               //
        "\"\\xg0\"",              //
        "\"\\",                   //
        "\"a\tb\"",               // raw control bytes inside a text
        "\"a\nb\"",               //
        // The same behind or among sixteen plain bytes, which are read sixteen at a time.
        "\"0123456789abcdef\\q0123456789abcdef\"",
        "\"0123456789\\qabcdef0123456789\"",
        "\"0123456789abcdef0123\x01" "456789abcdefghijklmn\"",
        "\"0123456789abcdef0123\x7f" "456789abcdefghijklmn\"",
        "\"0123456789abcdef0123456789abcdef",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(Term::parse(text)) << "accepted: " << text;
        // The check the store's open makes agrees with the parse.
        EXPECT_FALSE(Term::well_formed(text)) << "accepted: " << text;
    }
}

// The open's check reads every record of a data file on its own path: it
// agrees with the parser on texts one byte away from a term, every way.
TEST(TermParse, TheOpensCheckAgreesWithTheParserNearTerms) {
    const std::string seeds[] = {
        "fl(\"U\",\"d486/page161.htm\",0,16,23,2026,12,17,4629)",
        "node(\" \",\"S\",open,[leaf(\"U\",\"a\\x41\\\\b\"),node(\" \",\"d\",close,[]),f()])",
        " f ( -12 , [ a , \"\\t\\\"\" ] ) ",
        "[9223372036854775807,-9223372036854775808,0000000000000000000000012,123456789012345678]",
        // Texts that run over sixteen bytes, read sixteen at a time.
        "[leaf(\"N\",\"a rather long name of a page in folder 7.htm\"),\"0123456789abcdef\",\"0123456789abcdefg\"]",
    };
    const char replacements[] = {'(', ')', '[', ']', ',', '"', '\\', ' ', '-', '0', 'a', 'Z', '\n', '\x7f', '\x80'};
    auto agree = [](const std::string& text) {
        ASSERT_EQ(Term::well_formed(text), Term::parse(text).has_value()) << text;
    };
    for (const auto& seed : seeds) {
        agree(seed);
        for (std::size_t i = 0; i < seed.size(); ++i) {
            agree(seed.substr(0, i) + seed.substr(i + 1));  // a byte gone
            agree(seed.substr(0, i));                       // cut short
            for (char c : replacements) {
                std::string changed = seed;
                changed[i] = c;
                agree(changed);
                agree(seed.substr(0, i) + c + seed.substr(i));  // a byte more
            }
        }
    }
    for (const char* text : {"9223372036854775808", "-9223372036854775809", "99999999999999999999", "1a", "-0"})
        agree(text);
}

TEST(TermParse, AFlatCompoundReadIntoOneTermIsWhatParseMakes) {
    struct Case {
        const char* text;
        bool flat;
    };
    // One term for them all, in this order: what an earlier one left in it never shows.
    const Case cases[] = {
        {"fl(\"U\",\"a long path/name of a page.htm\",10,20,30,2026,12,16,4096)", true},
        {"fls(\"p\",1,2,3,2026,1,2,7,4,5,6,2026,3,4)", true},
        {"f(1,\"x\",a)", true},
        {" f ( a , \"\\x41\" , -9223372036854775808 ) ", true},
        {"g()", true},
        {"f(\"x\")", true},
        {"h(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)", true},
        {"f(1,[2])", false},  // not flat: parse reads these
        {"f(g(1))", false},
        {"[1,2]", false},
        {"12", false},
        {"atom", false},
        {"\"text\"", false},
        {"f(1", false},  // no term at all
        {"f(1) x", false},
        {"f(\"u\",2)", true},
        // Read as written or by the general reading, alike.
        {"f(-0,\"\",a_B9,\"\xc3\xa9\")", true},
        {"f(1234567890123456789,-9223372036854775807)", true},
        {"f(\"a\\\"b\",1)", true},
        {"f(1 )", true},
        {"f(12a)", false},
        {"f(1,)", false},
        {"f(,1)", false},
        {"f(\"x\x01\")", false},
        {"f(1)x", false},
    };
    plat::Term into;
    for (const auto& c : cases) {
        const bool read = Term::parse_flat(c.text, into);
        EXPECT_EQ(read, c.flat) << c.text;
        if (read) {
            EXPECT_EQ(into, *Term::parse(c.text)) << c.text;
        }
    }
}

// Lists and compounds `depth` deep around one atom.
std::string nested_text(int depth) {
    std::string s;
    for (int k = 0; k < depth; ++k) s += k % 2 ? "f(" : "[";
    s += "a";
    for (int k = depth - 1; k >= 0; --k) s += k % 2 ? ")" : "]";
    return s;
}

Term nested_term(int depth) {
    Term t = Term::Atom("a");
    for (int k = depth - 1; k >= 0; --k) t = k % 2 ? Term::Comp("f", {std::move(t)}) : Term::List({std::move(t)});
    return t;
}

TEST(TermParse, NestingStopsAtTheBoundBothWays) {
    const int max = Term::max_depth;
    auto deepest = Term::parse(nested_text(max));
    ASSERT_TRUE(deepest);
    EXPECT_EQ(*deepest, nested_term(max));
    EXPECT_EQ(deepest->to_text(), nested_text(max));
    // Deeper text is no term, however deep (a corrupted record must not run the stack out).
    EXPECT_TRUE(Term::well_formed(nested_text(max)));
    for (int depth : {max + 1, 20000, 200000}) {
        EXPECT_FALSE(Term::parse(nested_text(depth))) << depth;
        EXPECT_FALSE(Term::well_formed(nested_text(depth))) << depth;
    }
    EXPECT_FALSE(Term::parse("cfg(\"x\"," + std::string(100000, '[') + std::string(100000, ']') + ")"));
    // And no term is written that would not read back.
    EXPECT_THROW((void)nested_term(max + 1).to_text(), std::invalid_argument);
}

TEST(TermText, RefusesNamesThatWouldNotReadBack) {
    const Term bad[] = {
        Term::Atom(""),
        Term::Atom("Up"),
        Term::Atom("a-b"),
        Term::Comp("1f", {}),
        Term::List({Term::Int(1), Term::Comp("ok", {Term::Atom("no way")})}),
    };
    for (const auto& t : bad) EXPECT_THROW((void)t.to_text(), std::invalid_argument);
}

}  // namespace
