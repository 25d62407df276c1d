/*
 * Splits texts at delimiters and joins tokens again, for 8-bit and 16-bit characters. Two helpers
 * drain a tokenizer into a vector, and tables compare that vector with the expected tokens under
 * different settings for quotes, direction and empty tokens. The last test feeds the
 * concatenator's output to a tokenizer with the same separator, quote and direction and expects
 * the original list back.
 */
#include "base/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const unsigned short* U(const char16_t* s) {
    return reinterpret_cast<const unsigned short*>(s);
}

// A new tokenizer already stands on its first token, so HasToken starts the loop and GetNextToken
// only advances; calling GetNextToken first would lose a token. The tokenizer is used up
// afterwards, and asking again must still give false.
std::vector<std::string> Tokens(BSE::CStringTokenizer<char>& t) {
    std::vector<std::string> out;
    for (bool more = t.HasToken(); more; more = t.GetNextToken()) {
        EXPECT_EQ(t.GetTokenLength(), std::string(t.GetToken()).size());
        out.emplace_back(t.GetToken());
    }
    EXPECT_FALSE(t.HasToken());
    EXPECT_FALSE(t.GetNextToken());
    return out;
}

// Builds each string from the reported length and not from a terminator, so a wrong length shows
// up in the comparison.
std::vector<std::u16string> Tokens16(BSE::CStringTokenizer<unsigned short>& t) {
    std::vector<std::u16string> out;
    for (bool more = t.HasToken(); more; more = t.GetNextToken())
        out.emplace_back(reinterpret_cast<const char16_t*>(t.GetToken()), t.GetTokenLength());
    EXPECT_FALSE(t.GetNextToken());
    return out;
}

TEST(StringTokenizer, EightBitCases) {
    // Each delimiter separates two tokens, so "a--b-" gives four with an empty one in the middle
    // and at the end, and "-" gives two empty ones. An empty or null text gives none at all.
    const struct {
        const char* text;
        const char* delimiters;
        // Delimiters between quotes are plain text, even when the quotes start inside a token:
        // a"b,c"d becomes ab,cd. A doubled quote stands for one, and an unclosed quote runs to the
        // end of the text.
        char quote;
        bool reverse;
        // Returns the token as written, with the outer quotes and the doubled ones inside still in
        // place.
        bool keepQuotes;
        // Drops only tokens with nothing between the delimiters; a quoted empty token, as in "",x,
        // is kept.
        bool skipEmpty;
        std::vector<std::string> expected;
    } cases[] = {
        {"a-b-c", "-", 0, false, false, false, {"a", "b", "c"}},
        {"Adobe-Japan1-6", "-", 0, false, false, false, {"Adobe", "Japan1", "6"}},
        {"", "-", 0, false, false, false, {}},
        {nullptr, "-", 0, false, false, false, {}},
        {"abc", "-", 0, false, false, false, {"abc"}},
        {"a--b-", "-", 0, false, false, false, {"a", "", "b", ""}},
        {"-", "-", 0, false, false, false, {"", ""}},
        {"a--b-", "-", 0, false, false, true, {"a", "b"}},
        {"a b,c;;d", " ,;", 0, false, false, false, {"a", "b", "c", "", "d"}},
        {"a b,c;;d", " ,;", 0, false, false, true, {"a", "b", "c", "d"}},
        {"a,b,c", ",", 0, true, false, false, {"c", "b", "a"}},
        {"a,,b", ",", 0, true, false, true, {"b", "a"}},
        {"x,\"y,z\",w", ",", '"', false, false, false, {"x", "y,z", "w"}},
        {"\"say \"\"hi\"\"\",2", ",", '"', false, false, false, {"say \"hi\"", "2"}},
        {"\"say \"\"hi\"\"\",2", ",", '"', false, true, false, {"\"say \"\"hi\"\"\"", "2"}},
        {"a\"b,c\"d,e", ",", '"', false, false, false, {"ab,cd", "e"}},
        {"\"\",x", ",", '"', false, false, true, {"", "x"}},
        {"\"open,end", ",", '"', false, false, false, {"open,end"}},
        {"'a b' c", " ", '\'', true, false, false, {"c", "a b"}},
        {"no delimiters at all", nullptr, 0, false, false, false, {"no delimiters at all"}},
    };
    for (const auto& c : cases) {
        BSE::CStringTokenizer<char> t(c.text, c.delimiters, c.quote, c.reverse, c.keepQuotes, c.skipEmpty);
        // Streaming a null char pointer is undefined, hence the substitute for the null row.
        EXPECT_EQ(Tokens(t), c.expected) << (c.text ? c.text : "(null)");
    }
}

TEST(StringTokenizer, PositionedOnTheFirstToken) {
    BSE::CStringTokenizer<char> t("first-second", "-");
    ASSERT_TRUE(t.HasToken());
    EXPECT_STREQ(t.GetToken(), "first");
    EXPECT_TRUE(t.GetNextToken());
    EXPECT_STREQ(t.GetString().GetData(), "second");
    EXPECT_FALSE(t.GetNextToken());
    // Past the end the token is an empty string, neither null nor the last token again.
    EXPECT_STREQ(t.GetToken(), "");

    BSE::CStringTokenizer<char> none("", ",");
    EXPECT_FALSE(none.HasToken());
    EXPECT_STREQ(none.GetToken(), "");
}

TEST(StringTokenizer, Utf16Cases) {
    const struct {
        const char16_t* text;
        char16_t separator;
        bool skipEmpty;
        std::vector<std::u16string> expected;
    } cases[] = {
        {u"a,b,c", u',', false, {u"a", u"b", u"c"}},
        {u"a,,b,", u',', false, {u"a", u"", u"b", u""}},
        {u",", u',', false, {u"", u""}},
        {u"a,,b,", u',', true, {u"a", u"b"}},
        {u",,,", u',', true, {}},
        {u"", u',', false, {}},
        {u"\u00e9t\u00e9;hiver", u';', false, {u"\u00e9t\u00e9", u"hiver"}},
    };
    for (const auto& c : cases) {
        // This constructor takes one separator unit instead of a delimiter set, and its third
        // argument is skipEmpty, not a quote character.
        BSE::CStringTokenizer<unsigned short> t(U(c.text), c.separator, c.skipEmpty);
        EXPECT_EQ(Tokens16(t), c.expected);
    }
    BSE::CStringTokenizer<unsigned short> null(nullptr, ',');
    EXPECT_FALSE(null.HasToken());
}

TEST(StringTokenizer, LongTextsAreSplitInLinearTime) {
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "tok,";
    // The comma at the end leaves one empty token after 200,000 others. Splitting runs in reverse
    // over 800,000 bytes, where rescanning from the start for each token would read about 80
    // billion.
    BSE::CStringTokenizer<char> t(text.c_str(), ",", '"', true);
    size_t n = Tokens(t).size();
    EXPECT_EQ(n, 200001u);
}

TEST(Concatenator, JoinsTokens) {
    BSE::CConcatenator<char> plain(',');
    EXPECT_STREQ(plain.GetString().GetData(), "");
    plain.AddToken("a");
    plain.AddToken("");
    plain.AddToken("b");
    // A null token counts and joins like an empty one, which gives the comma at the end and a
    // count of 4.
    plain.AddToken(nullptr);
    EXPECT_STREQ(plain.GetString().GetData(), "a,,b,");
    EXPECT_EQ(plain.GetCount(), 4u);

    // Each new token goes in front: "1", then "2 1", then "3 2 1".
    BSE::CConcatenator<char> reverse(' ', 0, true);
    reverse.AddToken("1");
    reverse.AddToken("2");
    reverse.AddToken("3");
    EXPECT_STREQ(reverse.GetString().GetData(), "3 2 1");

    // A skipped token must not leave a separator behind either, so the result is "x" and not
    // ";x;".
    BSE::CConcatenator<char> skip(';', 0, false, false, true);
    skip.AddToken("");
    skip.AddToken("x");
    skip.AddToken("");
    EXPECT_STREQ(skip.GetString().GetData(), "x");

    // Here every token is quoted, needed or not, and a quote inside a token is doubled.
    BSE::CConcatenator<char> always(',', '\'', false, true);
    always.AddToken("a");
    always.AddToken("it's");
    EXPECT_STREQ(always.GetString().GetData(), "'a','it''s'");

    BSE::CConcatenator<unsigned short> wide(u'|');
    EXPECT_EQ(wide.GetString().GetLength(), 0u);
    wide.AddToken(U(u"\u00e9"));
    wide.AddToken(U(u"b"));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide.GetString().GetData())), u"\u00e9|b");
}

TEST(Concatenator, QuotedJoinSplitsBackIntoTheSameTokens) {
    // Holds the tokens that plain joining would spoil: with a separator, empty, or with quotes
    // around or inside them.
    const std::vector<std::string> tokens = {"plain", "with,comma", "", "\"quoted\"", "a\"b", ",", "end"};
    for (bool reverse : {false, true}) {
        BSE::CConcatenator<char> joiner(',', '"', reverse);
        for (const auto& token : tokens)
            joiner.AddToken(token.c_str());
        // Both sides need the same direction: the joiner puts "end" first in reverse, and the
        // splitter then reads from the back, which restores the list order.
        BSE::CStringTokenizer<char> splitter(joiner.GetString().GetData(), ",", '"', reverse);
        EXPECT_EQ(Tokens(splitter), tokens) << joiner.GetString().GetData();
    }
}

} // namespace
