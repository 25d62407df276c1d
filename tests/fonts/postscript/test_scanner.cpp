// The PostScript tokenizer: token kinds, values, strings, names, operators,
// bounds and hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"
#include "fonts/postscript/scanner.h"
#include "streams/memorystream.h"

namespace {

// Feeds short PostScript texts to the scanner and checks what it leaves in its public fields after
// each call. The scanner overwrites the same fields and buffers for every token, so Scan copies
// them into a Token per call and the tests inspect that list, which ends with the end-of-input
// entry. Kinds reduces the list to its kind values for comparing whole sequences. Most tests are
// tables of text and expected result. Those that need the scanner itself, for repeated calls at
// the end, a rewind or a token bound, take one from MakeScanner.
struct Token {
    int kind;
    int integer;
    double real;
    std::string bytes; // string tokens
    std::string name;  // the name buffer
};

// The size is passed explicitly, so a NUL byte in the text reaches the scanner instead of ending
// the input. The local stream pointer is gone once this returns, so the tests depend on the
// scanner keeping the stream alive for itself.
std::unique_ptr<PS::CScanner> MakeScanner(const std::string& text) {
    BSE::CObjectPtr<BSE::CMemoryStream> stream = new BSE::CMemoryStream(text.data(), text.size());
    return std::make_unique<PS::CScanner>(stream.Get());
}

// Every token up to and including the end of input (at most `limit`).
std::vector<Token> Scan(const std::string& text, std::size_t limit = 100000) {
    auto scanner = MakeScanner(text);
    std::vector<Token> tokens;
    // The limit turns a scanner that never reports the end into a failing comparison instead of an
    // endless loop.
    for (std::size_t i = 0; i < limit; ++i) {
        const bool more = scanner->GetToken();
        // The return value is false exactly at the end of input. An error token still returns
        // true, so scanning goes on behind it and tests can check where the scanner resumes.
        EXPECT_EQ(more, scanner->m_iKind != PS::eTokEOF);
        // String bytes are taken by length because they may contain NUL, as in the octal and
        // base-85 cases. The name is read as a NUL-terminated string.
        Token t{scanner->m_iKind, scanner->m_iInteger, scanner->m_dReal,
                std::string(reinterpret_cast<const char*>(scanner->m_aString),
                            static_cast<std::size_t>(scanner->m_iStringLength)),
                scanner->m_szName};
        if (scanner->m_iKind == PS::eTokString) {
            // A terminator follows the counted bytes, so the buffer needs one byte more than the
            // longest string: at the cut length of 65,535 it sits at index 65,535.
            EXPECT_EQ(scanner->m_aString[scanner->m_iStringLength], 0);
        }
        // Stored before the end check, so the list includes the end token. One real token gives a
        // size of 2, and the last real token is at size() - 2.
        tokens.push_back(t);
        if (!more)
            break;
    }
    return tokens;
}

std::vector<int> Kinds(const std::vector<Token>& tokens) {
    std::vector<int> kinds;
    for (const auto& t : tokens)
        kinds.push_back(t.kind);
    return kinds;
}

using namespace PS;

TEST(ScannerTest, EmptyInputAndNullStreamStayAtEnd) {
    auto scanner = MakeScanner("");
    // Reaching the end is repeatable: further calls must keep returning false with the same kind.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(scanner->GetToken());
        EXPECT_EQ(scanner->m_iKind, eTokEOF);
    }
    PS::CScanner none(nullptr);
    EXPECT_FALSE(none.GetToken());
    EXPECT_EQ(none.m_iKind, eTokEOF);
    EXPECT_STREQ(none.m_szName, "");

    // Only white space and comments.
    EXPECT_EQ(Kinds(Scan(" \t\r\n\f%comment\r\n% another")), std::vector<int>{eTokEOF});
}

// Delimiter tokens leave their own text in the name buffer, while a string leaves the earlier name
// there, so "a(b)" still shows "a". A lone ">" is an error that costs only itself, and an
// unmatched ")" starts a name. "//c" is two literal names, the first one empty. Control bytes and
// bytes from 0x80 up are ordinary name characters.
TEST(ScannerTest, TokenKindsOfDelimitersAndNames) {
    struct Case {
        const char* text;
        std::vector<int> kinds;
        const char* lastName; // name buffer of the last token before the end
    } cases[] = {
        {"abc", {eTokName, eTokEOF}, "abc"},
        {"[", {eTokArrayBegin, eTokEOF}, "["},
        {"[ ] { } << >>",
         {eTokArrayBegin, eTokArrayEnd, eTokProcBegin, eTokProcEnd, eTokDictBegin, eTokDictEnd, eTokEOF},
         ">>"},
        {"> x", {eTokError, eTokName, eTokEOF}, "x"},
        {">", {eTokError, eTokEOF}, ">"},
        {"a%comment\rb%c\r\nc", {eTokName, eTokName, eTokName, eTokEOF}, "c"},
        {"/a/b//c", {eTokLiteralName, eTokLiteralName, eTokLiteralName, eTokLiteralName, eTokEOF}, "c"},
        {")x", {eTokName, eTokEOF}, ")x"},
        {"a(b)", {eTokName, eTokString, eTokEOF}, "a"},
        {"\x80\xff", {eTokName, eTokEOF}, "\x80\xff"},
        {"\x01q\x1f", {eTokName, eTokEOF}, "\x01q\x1f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto tokens = Scan(c.text);
        EXPECT_EQ(Kinds(tokens), c.kinds);
        // Must stop the test here, since size() - 2 would wrap around for a shorter list.
        ASSERT_GE(tokens.size(), 2u);
        EXPECT_EQ(tokens[tokens.size() - 2].name, c.lastName);
    }
    // A NUL byte is white space.
    const auto tokens = Scan(std::string("x\0y", 3));
    EXPECT_EQ(Kinds(tokens), (std::vector<int>{eTokName, eTokName, eTokEOF}));
}

// The integer field depends on the form. Radix numbers use all 32 bits, so 16#FFFFFFFF is -1 and
// the real field follows it as -1.0. A decimal beyond the range becomes a real whose integer field
// is clamped to the nearest limit: 2147483648 gives INT32_MAX. Reals written with a point or
// exponent leave the integer at 0, and text that fails as a number leaves both fields at 0.
TEST(ScannerTest, Numbers) {
    struct Case {
        const char* text;
        int kind;
        int integer;
        double real;
    } cases[] = {
        {"-17", eTokInteger, -17, -17.0},
        {"+5", eTokInteger, 5, 5.0},
        {"0", eTokInteger, 0, 0.0},
        {"3.25", eTokReal, 0, 3.25},
        {".5", eTokReal, 0, 0.5},
        {"-.5", eTokReal, 0, -0.5},
        {"1.", eTokReal, 0, 1.0},
        {"0.001", eTokReal, 0, 0.001},
        {"1.5e2", eTokReal, 0, 150.0},
        {"1.5E+2", eTokReal, 0, 150.0},
        {"25e-2", eTokReal, 0, 0.25},
        {"-1E3", eTokReal, 0, -1000.0},
        {"16#FF", eTokInteger, 255, 255.0},
        {"16#ff", eTokInteger, 255, 255.0},
        {"8#777", eTokInteger, 511, 511.0},
        {"2#1010", eTokInteger, 10, 10.0},
        {"16#FFFFFFFF", eTokInteger, -1, -1.0},
        {"2147483647", eTokInteger, 2147483647, 2147483647.0},
        {"-2147483648", eTokInteger, INT32_MIN, -2147483648.0},
        // Beyond the 32-bit range a decimal integer becomes a real.
        {"2147483648", eTokReal, INT32_MAX, 2147483648.0},
        {"-99999999999", eTokReal, INT32_MIN, -99999999999.0},
        {"123456789012345678901234567890", eTokReal, INT32_MAX, 1.2345678901234568e29},
        {"0.000000000000000000000000000001", eTokReal, 0, 1e-30},
        {"1e999", eTokReal, 0, HUGE_VAL},
        {"1e-999", eTokReal, 0, 0.0},
        // Not numbers: executable names without operator lookup.
        {"12ab", eTokName, 0, 0.0},
        {"1.2x", eTokName, 0, 0.0},
        {"-", eTokName, 0, 0.0},
        {"+", eTokName, 0, 0.0},
        {".", eTokName, 0, 0.0},
        {"1e", eTokName, 0, 0.0},
        {"1e+", eTokName, 0, 0.0},
        {"16#", eTokName, 0, 0.0},
        {"16#1.5", eTokName, 0, 0.0},
        {"1-2", eTokName, 0, 0.0},
        {".e5", eTokName, 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto tokens = Scan(c.text);
        ASSERT_EQ(tokens.size(), 2u);
        EXPECT_EQ(tokens[0].kind, c.kind);
        EXPECT_EQ(tokens[0].integer, c.integer);
        // Allows a few units in the last place for rounding in the conversion; the infinity
        // expected for 1e999 still compares equal to itself.
        EXPECT_DOUBLE_EQ(tokens[0].real, c.real);
        EXPECT_EQ(tokens[0].name, c.text); // number tokens keep their text too
        EXPECT_EQ(tokens[1].kind, eTokEOF);
    }
    // A sign followed by white space is the one-byte name; a delimiter ends a number.
    auto tokens = Scan("- 5");
    EXPECT_EQ(Kinds(tokens), (std::vector<int>{eTokName, eTokInteger, eTokEOF}));
    EXPECT_EQ(tokens[0].name, "-");
    tokens = Scan("12[3.5]");
    EXPECT_EQ(Kinds(tokens),
              (std::vector<int>{eTokInteger, eTokArrayBegin, eTokReal, eTokArrayEnd, eTokEOF}));
    EXPECT_EQ(tokens[0].integer, 12);
    EXPECT_DOUBLE_EQ(tokens[2].real, 3.5);
    // A second point restarts the fraction from the integer part.
    tokens = Scan("1.5.25");
    EXPECT_EQ(tokens[0].kind, eTokReal);
    // The integer part 1 is kept, the .5 is dropped and .25 is applied, giving 1.25 rather than an
    // error or a second token.
    EXPECT_DOUBLE_EQ(tokens[0].real, 1.25);
}

// Balanced parentheses belong to the string. An octal escape takes at most three digits, so \1012
// is "A" followed by "2", and only the low eight bits count: \477 is 319, which leaves 63 or 0x3f.
// CR, LF and CRLF each become one LF, but vanish after a backslash. Input that ends inside a
// string still yields a string token, and a trailing lone backslash is dropped.
TEST(ScannerTest, LiteralStrings) {
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"(a(b)c)", "a(b)c"},
        {"(a\\)b)", "a)b"},
        {"(\\101\\1012)", "AA2"},
        {"(\\0\\7\\477)", std::string("\0\7\x3f", 3)},
        {"(x\r\ny)", "x\ny"},
        {"(x\ry)", "x\ny"},
        {"(x\ny)", "x\ny"},
        {"(a\\\r\nb\\\nc\\\rd)", "abcd"},
        {"(\\n\\r\\t\\b\\f\\\\\\(\\))", "\n\r\t\b\f\\()"},
        {"(\\q)", "q"},
        {"()", ""},
        {"(unterminated", "unterminated"},
        {"(a\\", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto tokens = Scan(c.text);
        ASSERT_EQ(tokens.size(), 2u);
        EXPECT_EQ(tokens[0].kind, eTokString);
        EXPECT_EQ(tokens[0].bytes, c.bytes);
    }
    // A string leaves the name buffer alone; a name leaves the string length at 0.
    auto tokens = Scan("/Key (value) name");
    ASSERT_EQ(tokens.size(), 4u);
    // Index 1 is the string token, so this is the name left over from /Key.
    EXPECT_EQ(tokens[1].name, "Key");
    EXPECT_EQ(tokens[1].bytes, "value");
    EXPECT_EQ(tokens[2].bytes, "");
    EXPECT_EQ(tokens[2].name, "name");
}

// A missing last digit counts as 0, so "<4>" is 0x40 and "<414" is 0x41 0x40. White space may
// split a digit pair, but a NUL is an error here even though it separates tokens elsewhere. After
// a bad character the rest up to ">" is skipped, which is why "x" comes next.
TEST(ScannerTest, HexadecimalStrings) {
    struct Case {
        std::string text;
        std::vector<int> kinds;
        std::string bytes; // of the first token
    } cases[] = {
        {"<48 65 6c6C6f>", {eTokString, eTokEOF}, "Hello"},
        {"<4>", {eTokString, eTokEOF}, "\x40"},
        {"<>", {eTokString, eTokEOF}, ""},
        {"<\t4\r\n1\f>", {eTokString, eTokEOF}, "A"},
        {"<4G> x", {eTokError, eTokName, eTokEOF}, ""},
        {std::string("<4\0 1> x", 8), {eTokError, eTokName, eTokEOF}, ""},
        {"<414", {eTokString, eTokEOF}, "A\x40"},
        {"<4G", {eTokError, eTokEOF}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto tokens = Scan(c.text);
        EXPECT_EQ(Kinds(tokens), c.kinds);
        // An error token must report length 0 even when valid digits came before the bad one.
        EXPECT_EQ(tokens[0].bytes, c.bytes);
    }
}

// Five digits give four bytes and a final group of n digits gives n - 1, so "DZ" yields the single
// "o" of "Hello". "s8W-!" is the largest 32-bit value and the next digit up overflows; four "u"
// digits overflow as a partial group too. Most errors skip past "~>", but a byte outside the
// alphabet does not: the remainder is scanned as ordinary tokens, hence a name, an error for ">"
// and then "x".
TEST(ScannerTest, Base85Strings) {
    struct Case {
        std::string text;
        std::vector<int> kinds;
        std::string bytes;
    } cases[] = {
        {"<~87cURDZ~>", {eTokString, eTokEOF}, "Hello"},
        {"<~87cUR DZ~> x", {eTokString, eTokName, eTokEOF}, "Hello"},
        {"<~z~>", {eTokString, eTokEOF}, std::string(4, '\0')},
        {"<~zz~>", {eTokString, eTokEOF}, std::string(8, '\0')},
        {"<~s8W-!~>", {eTokString, eTokEOF}, "\xff\xff\xff\xff"},
        {"<~~>", {eTokString, eTokEOF}, ""},
        {"<~87cUR", {eTokString, eTokEOF}, "Hell"},
        // A group above 32 bits, a z inside a group, a single final digit, a bad byte.
        {"<~s8W-\"~> x", {eTokError, eTokName, eTokEOF}, ""},
        {"<~8z~> x", {eTokError, eTokName, eTokEOF}, ""},
        {"<~87cURD~> x", {eTokError, eTokName, eTokEOF}, ""},
        {"<~87v~> x", {eTokError, eTokName, eTokError, eTokName, eTokEOF}, ""},
        {"<~uuuu~>", {eTokError, eTokEOF}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto tokens = Scan(c.text);
        EXPECT_EQ(Kinds(tokens), c.kinds);
        EXPECT_EQ(tokens[0].bytes, c.bytes);
    }
}

// "#" with two hexadecimal digits stands for one byte, so /A#42 is "AB". A malformed escape makes
// the token an error and keeps the text as written. Digits after the slash stay a name.
TEST(ScannerTest, LiteralNames) {
    struct Case {
        const char* text;
        int kind;
        const char* name;
    } cases[] = {
        {"/A#42", eTokLiteralName, "AB"}, {"/#41#62", eTokLiteralName, "Ab"}, {"/A#4G", eTokError, "A#4G"},
        {"/A#", eTokError, "A#"},         {"/def", eTokLiteralName, "def"},   {"/", eTokLiteralName, ""},
        {"/12", eTokLiteralName, "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto tokens = Scan(c.text);
        ASSERT_EQ(tokens.size(), 2u);
        EXPECT_EQ(tokens[0].kind, c.kind);
        EXPECT_EQ(tokens[0].name, c.name);
    }
}

// An executable name found in the operator table gets its operator code as the token kind;
// otherwise the kind is eTokName, which LookupOperator returns as well. Matching is case-sensitive
// and covers the whole name, so "Def" and "defx" are plain names.
TEST(ScannerTest, OperatorCodes) {
    struct Case {
        const char* name;
        int code;
    } cases[] = {
        {"FontDirectory", 14},
        {"array", eOpArray},
        {"begin", eOpBegin},
        {"bind", eOpBind},
        {"closefile", eOpCloseFile},
        {"currentdict", eOpCurrentDict},
        {"currentfile", eOpCurrentFile},
        {"cvn", eOpCvn},
        {"cvx", eOpCvx},
        {"def", eOpDef},
        {"dict", eOpDict},
        {"dup", eOpDup},
        {"end", eOpEnd},
        {"exch", eOpExch},
        {"exec", eOpExec},
        {"executeonly", eOpExecuteOnly},
        {"false", eOpFalse},
        {"for", eOpFor},
        {"get", eOpGet},
        {"if", eOpIf},
        {"ifelse", eOpIfElse},
        {"index", eOpIndex},
        {"known", eOpKnown},
        {"mark", eOpMark},
        {"noaccess", eOpNoAccess},
        {"null", eOpNull},
        {"pop", eOpPop},
        {"put", eOpPut},
        {"readonly", eOpReadOnly},
        {"systemdict", eOpSystemDict},
        {"true", eOpTrue},
        {"userdict", eOpUserDict},
        {"where", eOpWhere},
        {"yshow", 346},
        {"ucahcestatus", 321},
        {"ucachestatus", eTokName},
        {"Def", eTokName},
        {"defx", eTokName},
        {"begincidrange", eTokName},
        {"endcmap", eTokName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tokens = Scan(c.name);
        ASSERT_EQ(tokens.size(), 2u);
        EXPECT_EQ(tokens[0].kind, c.code);
        EXPECT_EQ(tokens[0].name, c.name);
        EXPECT_EQ(PS::CScanner::LookupOperator(c.name), c.code);
    }
    // The list is sorted in byte order and every name finds its own code.
    ASSERT_EQ(PS::CScanner::GetOperatorCount(), 333);
    // Codes run without gaps from 14 to 346, which makes the 333 entries counted above.
    for (int code = 14; code <= 346; ++code) {
        const char* name = PS::CScanner::GetOperatorName(code);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(PS::CScanner::LookupOperator(name), code) << name;
        if (code > 14) {
            // Strictly less, so duplicates fail as well as misplaced names.
            EXPECT_LT(std::strcmp(PS::CScanner::GetOperatorName(code - 1), name), 0);
        }
    }
    EXPECT_EQ(PS::CScanner::GetOperatorName(13), nullptr);
    EXPECT_EQ(PS::CScanner::GetOperatorName(347), nullptr);
    EXPECT_STREQ(PS::CScanner::GetOperatorName(eOpDef), "def");
    // A literal name is never an operator.
    EXPECT_EQ(Scan("/def")[0].kind, eTokLiteralName);
}

// Names keep 127 characters and strings 65,535 bytes. The excess is consumed rather than left to
// form another token, as the correct following token shows.
TEST(ScannerTest, OverlongNamesAndStringsAreCut) {
    const std::string longName(200, 'n');
    auto tokens = Scan(longName + " next");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].kind, eTokName);
    EXPECT_EQ(tokens[0].name, longName.substr(0, 127));
    EXPECT_EQ(tokens[1].name, "next");

    tokens = Scan("/" + longName);
    EXPECT_EQ(tokens[0].kind, eTokLiteralName);
    EXPECT_EQ(tokens[0].name, longName.substr(0, 127));

    tokens = Scan("-" + std::string(300, '1'));
    EXPECT_EQ(tokens[0].kind, eTokReal);
    EXPECT_EQ(tokens[0].name.size(), 127u);
    // The value comes from all 300 digits, about -1.1e299. Computed from the 127 characters kept
    // in the name it would be only about -1.1e125.
    EXPECT_LT(tokens[0].real, -1e298);

    // 70,000 bytes of string keep 65,535; the token after it is read normally.
    const std::string body(70000, 'x');
    // The hexadecimal text decodes to 70,000 bytes. Each "z" stands for four zero bytes, and
    // 65,535 is not a multiple of four, so there the cut falls inside a group.
    for (const std::string& text : {"(" + body + ") after", "<" + std::string(140000, 'a') + "> after",
                                    "<~" + std::string(87500, 'z') + "~> after"}) {
        tokens = Scan(text);
        ASSERT_EQ(tokens.size(), 3u);
        EXPECT_EQ(tokens[0].kind, eTokString);
        EXPECT_EQ(tokens[0].bytes.size(), 65535u);
        EXPECT_EQ(tokens[1].name, "after");
    }
}

TEST(ScannerTest, TokensAcrossBufferWindows) {
    // Tokens that straddle the 8,192-byte windows of the buffered stream.
    std::string text;
    int count = 0;
    // Entries grow from 21 characters as the counter gains digits, and the text is long enough to
    // cross four window borders.
    while (text.size() < 40000) {
        text += "/Name" + std::to_string(count) + " (s" + std::to_string(count) + ") " +
                std::to_string(count) + " <" + "4142" + "> ";
        ++count;
    }
    const auto tokens = Scan(text);
    // Four tokens per round plus the end token. It has to hold before the loop below indexes the
    // list.
    ASSERT_EQ(tokens.size(), static_cast<std::size_t>(count) * 4 + 1);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(tokens[i * 4].name, "Name" + std::to_string(i));
        EXPECT_EQ(tokens[i * 4 + 1].bytes, "s" + std::to_string(i));
        EXPECT_EQ(tokens[i * 4 + 2].integer, i);
        EXPECT_EQ(tokens[i * 4 + 3].bytes, "AB");
    }
}

TEST(ScannerTest, RewindStartsAgain) {
    auto scanner = MakeScanner("/A 1");
    while (scanner->GetToken()) {
    }
    ASSERT_TRUE(scanner->m_pInput->IsEndOfData());
    // Only the stream is reset. The scanner must not remember having seen the end, so its next
    // call reads from the start again.
    ASSERT_TRUE(scanner->m_pInput->Reset());
    ASSERT_TRUE(scanner->GetToken());
    EXPECT_EQ(scanner->m_iKind, eTokLiteralName);
    EXPECT_STREQ(scanner->m_szName, "A");
}

TEST(ScannerTest, HostileInputEnds) {
    // Deep nesting and long runs of unusual bytes scan in linear time and end.
    const std::vector<std::string> inputs = {
        std::string(100000, '('), std::string(100000, '['),        std::string(100000, '<'),
        std::string(100000, '>'), "<~" + std::string(100000, '~'), std::string(100000, '%'),
        std::string(100000, '#'), std::string(100000, '/'),        std::string(50000, '\\'),
    };
    for (const auto& input : inputs) {
        auto scanner = MakeScanner(input);
        std::size_t n = 0;
        // Allows roughly one token per input byte, so a scanner that returns tokens without
        // consuming anything fails here instead of looping forever. The kinds are left unchecked;
        // only reaching the end matters.
        while (scanner->GetToken())
            ASSERT_LT(++n, input.size() + 2);
        EXPECT_EQ(scanner->m_iKind, eTokEOF);
    }
}

} // namespace
