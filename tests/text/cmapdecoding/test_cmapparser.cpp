// The CMap program parser: the entries of each section, the skipped tokens, the range
// and list errors it reports and goes on after, and the type errors it raises.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles.h"
#include "text/cmapdecoding/cmapparser.h"

namespace {

using namespace cmapdecodingtest;
using DOC::CCmapEntry;
using DOC::CCmapParser;

// An entry as text: "kind low-high value|destination".
std::string Describe(const CCmapEntry& e) {
    // The kind appears as its number: 1 for code space, 2 for CIDs, 3 for notdef and 4 for Unicode
    // text. Char and range sections share a kind, so a single code shows as a range with equal
    // ends.
    std::string s = std::to_string(e.m_nKind);
    if (!e.IsValid())
        return s;
    const auto hex = [](const unsigned char* p, std::size_t n) {
        std::string out;
        // Two digits and the terminating zero fit, since a byte never needs more than FF.
        char b[4];
        for (std::size_t i = 0; i < n; ++i) {
            std::snprintf(b, sizeof b, "%02X", p[i]);
            out += b;
        }
        return out;
    };
    s += " " + hex(e.m_pLow, e.m_nLowLength) + "-" + hex(e.m_pHigh, e.m_nHighLength);
    // Only these two kinds print a number and only the Unicode kind prints destination bytes; a
    // code space entry ends after its range.
    if (e.m_nKind == CCmapEntry::eCidRange || e.m_nKind == CCmapEntry::eNotdef)
        s += " " + std::to_string(e.m_nValue);
    if (e.m_nKind == CCmapEntry::eUnicode)
        s += " " + hex(e.m_pDestination, e.m_nDestinationLength);
    return s;
}

std::vector<std::string> Parse(const std::string& program, CRecordingContext* context = nullptr) {
    // Nothing here keeps the stream beyond this statement, so the parser has to hold it for the
    // GetNext calls that follow.
    CObjectPtr<CCmapParser> parser(new CCmapParser(Stream(program).Get(), context));
    std::vector<std::string> out;
    // Each entry becomes text before the next GetNext, so the result does not depend on how long
    // the entry's byte pointers stay valid.
    for (CCmapEntry e = parser->GetNext(); e.IsValid(); e = parser->GetNext())
        out.push_back(Describe(e));
    // The end stays the end.
    EXPECT_FALSE(parser->GetNext().IsValid());
    EXPECT_FALSE(parser->GetNext().IsValid());
    return out;
}

using Lines = std::vector<std::string>;

TEST(CmapParser, SectionsGiveOneEntryPerLine) {
    // A range with a single destination stays one entry, <0041> to <0043> with 0061, while a list
    // gives one entry for each code. A literal string counts by its bytes: (AB) is 4142.
    const struct {
        const char* m_szProgram;
        Lines m_expected;
    } cases[] = {
        {"2 begincodespacerange <00> <FF> <8140> <9FFC> endcodespacerange", {"1 00-FF", "1 8140-9FFC"}},
        {"1 begincidrange <0020> <007E> 1 endcidrange", {"2 0020-007E 1"}},
        {"2 begincidchar <41> 34 <8140> 633 endcidchar", {"2 41-41 34", "2 8140-8140 633"}},
        {"1 beginnotdefrange <00> <1F> 1 endnotdefrange", {"3 00-1F 1"}},
        {"1 beginbfrange <0041> <0043> <0061> endbfrange", {"4 0041-0043 0061"}},
        {"1 beginbfchar <01> (AB) endbfchar", {"4 01-01 4142"}},
        {"1 beginbfrange <01> <03> [<0041> <0042> <D83DDE00>] endbfrange",
         {"4 01-01 0041", "4 02-02 0042", "4 03-03 D83DDE00"}},
        // The values of the header names are skipped unread; CIDSystemInfo gives nothing.
        {"/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> def "
         "/CMapName /X def /CMapVersion 1.0 def /WMode 0 def",
         {}},
        // usecmap is ignored.
        {"/Adobe-Japan1-6 usecmap 1 begincidchar <21> 5 endcidchar", {"2 21-21 5"}},
        // After endcmap everything is ignored.
        {"1 begincidchar <21> 5 endcidchar endcmap 1 begincidchar <22> 6 endcidchar (x) [ 1", {"2 21-21 5"}},
        // Section ends as names in the sections that allow them.
        {"1 begincidrange <00> <01> 3 /endcidrange 1 begincidchar <05> 9 endcidchar",
         {"2 00-01 3", "2 05-05 9"}},
    };
    for (const auto& c : cases) {
        // Caught inside the loop, so a program that raises an error fails by name and the
        // remaining cases still run.
        try {
            EXPECT_EQ(Parse(Program(c.m_szProgram)), c.m_expected) << c.m_szProgram;
        } catch (const BSE::CError& e) {
            ADD_FAILURE() << c.m_szProgram << ": " << Text(e.GetText("type"));
        }
    }
}

TEST(CmapParser, EndOfInputInsideALineEndsQuietly) {
    CRecordingContext context;
    // These programs go in without the Program wrapper, so the input really stops after the last
    // token shown. A line without all its parts gives no entry, but the list element that was
    // complete is still delivered.
    EXPECT_EQ(Parse("1 begincidrange <00> <01>", &context), Lines{});
    EXPECT_EQ(Parse("1 begincidrange <00>", &context), Lines{});
    EXPECT_EQ(Parse("1 beginbfrange <01> <03> [<0041>", &context), Lines{"4 01-01 0041"});
    EXPECT_EQ(Parse("1 beginbfchar <01>", &context), Lines{});
    // One context serves all four runs, so this single check covers each of them.
    EXPECT_TRUE(context.m_reported.empty());
}

TEST(CmapParser, RangeErrorsAreReportedAndTheLineIsSkipped) {
    // The codes seen here: 0x80310011 for ends of different length, with the length in bytes as
    // property; 0x80310012 for a low end above the high end; 0x80310013 for a list with too few or
    // too many texts. A null property means that only the code is compared.
    const struct {
        const char* m_szProgram;
        uint32_t m_nCode;
        const char* m_szProperty;
        const char* m_szValue;
        Lines m_expected;
    } cases[] = {
        {"2 begincidrange <0020> <20> 1 <30> <31> 7 endcidrange", 0x80310011u, "lo", "2", {"2 30-31 7"}},
        {"1 begincidrange <0020> <0010> 1 endcidrange", 0x80310012u, nullptr, nullptr, {}},
        {"1 begincodespacerange <80> <7F> endcodespacerange", 0x80310012u, nullptr, nullptr, {}},
        {"1 beginnotdefrange <00> <0001> 1 endnotdefrange", 0x80310011u, "hi", "2", {}},
        {"1 beginbfrange <02> <01> <0041> endbfrange", 0x80310012u, nullptr, nullptr, {}},
        // A list after a failed check is skipped to its bracket; the section goes on.
        {"2 beginbfrange <02> <0001> [<0041> <0042>] <05> <05> <0043> endbfrange",
         0x80310011u,
         "lo",
         "1",
         {"4 05-05 0043"}},
        {"1 beginbfrange <01> <03> [<0041> <0042>] <10> <10> <0050> endbfrange",
         0x80310013u,
         "cmp",
         "few",
         {"4 01-01 0041", "4 02-02 0042", "4 10-10 0050"}},
        {"1 beginbfrange <01> <03> [] endbfrange", 0x80310013u, "cmp", "few", {}},
        {"1 beginbfrange <01> <01> [<0041> <0042>] endbfrange", 0x80310013u, "cmp", "many", {"4 01-01 0041"}},
    };
    for (const auto& c : cases) {
        // A fresh context for each case, since the count below must be that of this program alone.
        CRecordingContext context;
        EXPECT_EQ(Parse(Program(c.m_szProgram), &context), c.m_expected) << c.m_szProgram;
        // An ASSERT, because the next lines read element 0. It ends the whole test, so later cases
        // are not run after a failure here.
        ASSERT_EQ(context.m_reported.size(), 1u) << c.m_szProgram;
        EXPECT_EQ(context.m_reported[0].m_nCode, c.m_nCode) << c.m_szProgram;
        if (c.m_szProperty != nullptr) {
            EXPECT_EQ(context.m_reported[0].Get(c.m_szProperty), c.m_szValue) << c.m_szProgram;
        }
    }
}

TEST(CmapParser, WithoutContextErrorsAreDropped) {
    // Parse passes a null context by default. The faulty line is still skipped, and no exception
    // takes the place of the report.
    EXPECT_EQ(Parse(Program("1 begincidrange <0020> <20> 1 endcidrange")), Lines{});
}

TEST(CmapParser, ListIncrementsOnlyTheLastByte) {
    // The last byte goes from FF to 00 without a carry: the codes are 01FE, 01FF and then 0100,
    // not 0200.
    EXPECT_EQ(Parse(Program("1 beginbfrange <01FE> <0201> [<0041> <0042> <0043>] endbfrange")),
              (Lines{"4 01FE-01FE 0041", "4 01FF-01FF 0042", "4 0100-0100 0043"}));
}

TEST(CmapParser, WrongTokensRaiseTheTypeError) {
    // m_szType is the token found, m_szExpected the kind the parser wanted, and m_before holds the
    // entries delivered before the error.
    const struct {
        const char* m_szProgram;
        const char* m_szType;
        const char* m_szExpected;
        Lines m_before;
    } cases[] = {
        {"2 beginbfchar <01> <0041> <02> /A endbfchar", "name", "string", {"4 01-01 0041"}},
        // A begin keyword in an unfinished section is taken as the start of a line.
        {"1 begincidchar <01> 1 1 beginbfchar <02> <0041> endbfchar", "integer", "string", {"2 01-01 1"}},
        {"1 begincidrange <01> <02> 1 begincidchar <02> 3 endcidchar", "operator", "string", {"2 01-02 1"}},
        {"1 begincidrange <00> <01> (x) endcidrange", "string", "integer", {}},
        {"1 begincidchar <00> 1.5 endcidchar", "real", "integer", {}},
        // In a bfrange section only the operator ends it.
        {"1 beginbfrange <01> <01> <0041> /endbfrange", "name", "string", {"4 01-01 0041"}},
        {"1 beginbfrange <01> <02> [<0041> 7] endbfrange", "integer", "string", {"4 01-01 0041"}},
        {"1 beginbfchar <01> [ endbfchar", "left square bracket", "string", {}},
    };
    for (const auto& c : cases) {
        // Parse is not used here: its list would be lost with the exception, and the entries seen
        // before the error are part of the check.
        CObjectPtr<CCmapParser> parser(new CCmapParser(Stream(Program(c.m_szProgram)).Get(), nullptr));
        Lines seen;
        bool raised = false;
        try {
            for (CCmapEntry e = parser->GetNext(); e.IsValid(); e = parser->GetNext())
                seen.push_back(Describe(e));
        } catch (const BSE::CError& error) {
            raised = true;
            // All cases share one code; only the texts "type" and "expected" tell them apart.
            EXPECT_EQ(error.GetCode(), 0x80310010u);
            EXPECT_EQ(Text(error.GetText("type")), c.m_szType) << c.m_szProgram;
            EXPECT_EQ(Text(error.GetText("expected")), c.m_szExpected) << c.m_szProgram;
        }
        // Without the flag, a program that ends normally would skip the checks in the handler
        // unnoticed.
        EXPECT_TRUE(raised) << c.m_szProgram;
        EXPECT_EQ(seen, c.m_before) << c.m_szProgram;
    }
}

TEST(CmapParser, StatesFollowTheSections) {
    CObjectPtr<CCmapParser> parser(new CCmapParser(
        Stream("1 beginbfrange <01> <02> [<0041> <0042>] endbfrange endcmap").Get(), nullptr));
    // Creating the parser does not enter a section; the state changes only with GetNext.
    EXPECT_EQ(parser->GetState(), CCmapParser::eOutside);
    parser->GetNext();
    EXPECT_EQ(parser->GetState(), CCmapParser::eListLater);
    parser->GetNext();
    // The state is the same after the last text of the list as after the first: the closing
    // bracket is left to the next call.
    EXPECT_EQ(parser->GetState(), CCmapParser::eListLater);
    // This one call passes the bracket, endbfrange and endcmap, and finds no entry on the way.
    EXPECT_FALSE(parser->GetNext().IsValid());
    EXPECT_EQ(parser->GetState(), CCmapParser::eAfterEnd);
}

TEST(CmapParser, CannotRestart) {
    CObjectPtr<CCmapParser> parser(new CCmapParser(Stream("").Get(), nullptr));
    EXPECT_FALSE(parser->GetNext().IsValid());
    // Reset throws a plain int and not a BSE::CError, so a handler for CError would not catch it.
    // FAIL covers the case that it returns.
    try {
        parser->Reset();
        FAIL() << "Reset returned";
    } catch (int value) {
        EXPECT_EQ(value, 1);
    }
}

TEST(CmapParser, KindNames) {
    // Numbers outside the named kinds have an answer too: 200 counts as an operator and -1 as
    // "other".
    EXPECT_STREQ(CCmapParser::GetKindName(3), "string");
    EXPECT_STREQ(CCmapParser::GetKindName(13), "end of file");
    EXPECT_STREQ(CCmapParser::GetKindName(200), "operator");
    EXPECT_STREQ(CCmapParser::GetKindName(-1), "other");
}

} // namespace
