// The PostScript interpreter core: objects from literals, the stack and
// dictionary operators, the reader hook, the font-dictionary rules and the
// bounds against hostile input.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../../base/trace_capture.h"
#include "base/object.h"
#include "fonts/postscript/parser.h"
#include "pdf/objects/object.h"
#include "pdf/objects/string.h"
#include "streams/memorystream.h"

namespace {

using namespace PS;

// A compact text of an object graph: 1 2.5 (s) /N true [a b] <</K v>> null.
std::string Describe(PDF::CObject* o, int depth = 0) {
    if (!o)
        return "null";
    if (depth > 200)
        return "...";
    char buffer[64];
    if (o->IsBoolean())
        return o->GetBooleanValue() ? "true" : "false";
    if (o->IsInteger()) {
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(o->GetIntegerValue()));
        return buffer;
    }
    if (o->IsReal()) {
        std::snprintf(buffer, sizeof buffer, "%g", o->GetRealValue());
        return buffer;
    }
    if (o->IsString()) {
        const PDF::CString& s = o->GetStringValue();
        return "(" + std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength()) + ")";
    }
    if (o->IsName())
        return std::string("/") + o->GetName();
    if (o->IsArray()) {
        std::string text = "[";
        for (int i = 0; i < o->GetSize(); ++i)
            text += (i ? " " : "") + Describe((*o)[i], depth + 1);
        return text + "]";
    }
    if (o->IsDictionary()) {
        std::string text = "<<";
        bool first = true;
        for (int pos = o->GetBegin(); pos < o->GetEnd(); pos = o->GetNext(pos)) {
            text += std::string(first ? "" : " ") + "/" + o->GetKey(pos) + " " +
                    Describe(o->GetValue(pos), depth + 1);
            first = false;
        }
        return text + ">>";
    }
    return "?";
}

// A reader that records every call of the hook. "snap" records the operand
// stack, "grab" keeps the current dictionary; other names are handled unless
// they are in the refused set.
class CTestParser : public CParser {
public:
    explicit CTestParser(const std::string& text)
        : CParser(
              BSE::CObjectPtr<BSE::CMemoryStream>(new BSE::CMemoryStream(text.data(), text.size())).Get()) {}

    bool OnOperator(int kind, const char* text) override {
        m_calls.emplace_back(kind, text);
        if (m_refused.count(text))
            return false;
        if (std::string(text) == "snap") {
            std::string stack;
            for (int i = 0; i < m_nOperandCount; ++i)
                stack += (i ? " " : "") + Describe(m_aOperands[i]);
            m_snaps.push_back(stack);
        } else if (std::string(text) == "grab") {
            m_grabbed.push_back(m_pCurrentDict);
        }
        return true;
    }

    std::vector<std::pair<int, std::string>> m_calls;
    std::vector<std::string> m_snaps;
    std::vector<PDF::CObjectPtr> m_grabbed;
    std::set<std::string> m_refused;
};

TEST(ParserTest, LiteralsBecomeObjects) {
    CTestParser parser(
        "1 -2.5 (s) <41> /N true false null [1 [2 /x]] {3 4} << /A 1 /B (x) /C [5] >> ] } >> foo\n"
        "snap\n");
    EXPECT_TRUE(parser.Parse());
    ASSERT_EQ(parser.m_snaps.size(), 1u);
    // Stray closing tokens become names of their text.
    EXPECT_EQ(parser.m_snaps[0], "1 -2.5 (s) (A) /N true false null [1 [2 /x]] [3 4] "
                                 "<</A 1 /B (x) /C [5]>> /] /} />>");
    // foo went to the hook as an executable name.
    ASSERT_GE(parser.m_calls.size(), 1u);
    EXPECT_EQ(parser.m_calls[0], std::make_pair(static_cast<int>(eTokName), std::string("foo")));
    EXPECT_EQ(parser.GetOperandCount(), 0);
    EXPECT_EQ(parser.GetDictCount(), 0);
}

TEST(ParserTest, CompositesEndAtNullOrEnd) {
    struct Case {
        const char* text;
        const char* stack;
    } cases[] = {
        // The array ends at null; its remaining tokens are read at the top level.
        {"[1 null 2] snap\n", "[1] 2 /]"},
        {"<< /A 1 /B null /C 2 >> snap\n", "<</A 1>> /C 2 />>"},
        // A dictionary ends at the first token that is no literal name.
        {"<< /A 1 2 /B 3 >> snap\n", "<</A 1>> 2 /B 3 />>"},
        {"<< >> [ ] { } snap\n", "<<>> [] []"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CTestParser parser(c.text);
        EXPECT_TRUE(parser.Parse());
        ASSERT_EQ(parser.m_snaps.size(), 1u);
        EXPECT_EQ(parser.m_snaps[0], c.stack);
    }
    // The end of the input inside an array ends the run with what was read.
    CTestParser parser("[1 2");
    EXPECT_TRUE(parser.Parse());
    EXPECT_TRUE(parser.m_calls.empty());
}

// A reader that runs no procedure drops the bodies that hold code, nested composites and all,
// and goes on after their end; procedures of data keep their values. Without the setting
// every body is built.
TEST(ParserTest, ProceduresOfCodeAreReadEmptyWhenAsked) {
    const char* text =
        "{string currentfile exch readstring pop} {0 0 1000 900} {{1 2} {3 true false}} "
        "[{1 {dup [2 <</A {x}>>] } if} {}] {1 2 add} 7 snap\n";
    struct Case {
        bool dropCode;
        const char* stack;
    } cases[] = {
        {true, "[] [0 0 1000 900] [[1 2] [3 true false]] [[] []] [] 7"},
        {false, "[/string /currentfile /exch /readstring /pop] [0 0 1000 900] [[1 2] [3 true false]] "
                "[[1 [/dup [2 <</A [/x]>>]] /if] []] [1 2 /add] 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropCode ? "dropping code" : "building every body");
        CTestParser parser(text);
        parser.m_bDropCode = c.dropCode;
        EXPECT_TRUE(parser.Parse());
        ASSERT_EQ(parser.m_snaps.size(), 1u);
        EXPECT_EQ(parser.m_snaps[0], c.stack);
    }
}

TEST(ParserTest, Operators) {
    struct Case {
        const char* text;
        const char* stack;
    } cases[] = {
        {"1 2 exch snap", "2 1"},
        {"exch snap", "null null"},
        {"1 dup snap", "1 1"},
        {"1 2 pop snap", "1"},
        {"pop pop snap", ""},
        {"mark 1 snap", "null 1"},
        {"3 array snap", "[null null null]"},
        {"-1 array snap", "[]"},
        {"array snap", "[]"},
        {"5 dict snap", "<<>>"},
        {"userdict snap", "<<>>"},
        {"currentdict snap", "null"},
        {"<< /A 1 >> /A get snap", "1"},
        {"<< /A 1 >> /B get snap", "null"},
        {"[1] /A get snap", "null"},
        {"<< >> dup /A 5 put snap", "<</A 5>>"},
        {"<< >> dup (A) 5 put snap", "<<>>"},
        {"[1 2 3] dup 1 /x put snap", "[1 /x 3]"},
        {"[1 2 3] dup 3 /x put snap", "[1 2 3]"},
        {"[1 2 3] dup -1 /x put snap", "[1 2 3]"},
        {"<< /A 1 >> /A known snap", "true"},
        {"<< /A 1 >> /B known snap", "false"},
        {"5 /A known snap", "false"},
        {"(abc) cvn snap", "/abc"},
        {"<FEFF0041> cvn snap", "/A"},
        {"<EFBBBF41> cvn snap", "/A"},
        {"cvn snap", "/"},
        {"1 2 3 4 5 for snap", "1"},
        {"1 2 3 if snap", "1"},
        {"1 2 3 4 ifelse snap", "1"},
        {"1 2 bind cvx exec executeonly noaccess readonly currentfile snap", "1 2"},
        {"1 2 3 2 index snap", "1 2 3 1"},
        {"1 2 3 0 index snap", "1 2 3 3"},
        {"1 2 3 3 index snap", "1 2 3 null"},
        {"1 2 3 -1 index snap", "1 2 3 null"},
        // where searches the dictionary stack, not the current dictionary.
        {"<< /A 1 >> begin << /B 2 >> begin /A where snap", "<</A 1>> true"},
        {"<< /A 1 >> begin << /B 2 >> begin /B where snap", "false"},
        // systemdict skips to def and defines the two operands below it.
        {"<< >> begin /K (v) systemdict /x 5 def currentdict snap", "<</K (v)>>"},
        {"<< >> begin /K (v) systemdict /x 5 |- currentdict snap", "<</K (v)>>"},
        // begin and end move dictionaries between the operand stack and the current one.
        {"<< /A 1 >> begin currentdict end currentdict snap", "<</A 1>> null"},
        {"<< >> begin /A 1 def /B [2] def currentdict snap", "<</A 1 /B [2]>>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CTestParser parser(std::string(c.text) + "\n");
        EXPECT_TRUE(parser.Parse());
        ASSERT_EQ(parser.m_snaps.size(), 1u);
        EXPECT_EQ(parser.m_snaps[0], c.stack);
    }
}

TEST(ParserTest, IndexTwoIsCarriedOutOncePerParse) {
    CTestParser parser("1 2 3 2 index snap 2 index snap 1 index snap\n");
    EXPECT_TRUE(parser.Parse());
    ASSERT_EQ(parser.m_snaps.size(), 3u);
    EXPECT_EQ(parser.m_snaps[0], "1 2 3 1");
    EXPECT_EQ(parser.m_snaps[1], "1 2 3 1");
    EXPECT_EQ(parser.m_snaps[2], "1 2 3 1 3");
    // A new Parse may carry it out again.
    parser.m_snaps.clear();
    EXPECT_TRUE(parser.Parse());
    EXPECT_EQ(parser.m_snaps[0], "1 2 3 1");
}

TEST(ParserTest, CvnCutsLongTexts) {
    const std::string text(200, 'n');
    CTestParser parser("(" + text + ") cvn snap\n");
    EXPECT_TRUE(parser.Parse());
    ASSERT_EQ(parser.m_snaps.size(), 1u);
    EXPECT_EQ(parser.m_snaps[0], "/" + text.substr(0, 127));
}

TEST(ParserTest, StackBounds) {
    std::string text;
    for (int i = 1; i <= 51; ++i)
        text += std::to_string(i) + " ";
    CTestParser parser(text + "snap\n");
    EXPECT_TRUE(parser.Parse());
    ASSERT_EQ(parser.m_snaps.size(), 1u);
    std::string expected;
    for (int i = 1; i <= 50; ++i)
        expected += (i > 1 ? " " : "") + std::to_string(i);
    EXPECT_EQ(parser.m_snaps[0], expected);

    // 21 nested begin: the dictionary stack keeps 20, end pops them one by one.
    std::string program;
    for (int i = 0; i < 22; ++i)
        program += "<< /L " + std::to_string(i) + " >> begin ";
    for (int i = 0; i < 22; ++i)
        program += "grab end ";
    CTestParser nested(program + "grab\n");
    EXPECT_TRUE(nested.Parse());
    ASSERT_EQ(nested.m_grabbed.size(), 23u);
    EXPECT_EQ(Describe(nested.m_grabbed[0]), "<</L 21>>");
    // The dictionaries current at the 21st and 22nd begin (L 19, L 20) were
    // dropped: the stack was full.
    EXPECT_EQ(Describe(nested.m_grabbed[1]), "<</L 18>>");
    EXPECT_EQ(Describe(nested.m_grabbed[19]), "<</L 0>>");
    EXPECT_EQ(Describe(nested.m_grabbed[20]), "null");
    EXPECT_EQ(Describe(nested.m_grabbed[21]), "null");
    EXPECT_EQ(Describe(nested.m_grabbed[22]), "null");
}

TEST(ParserTest, DefinitionsAndTheirTraces) {
    {
        pdfa_test::CTraceCapture trace;
        CTestParser parser("<< >> begin /A 1 def grab\n");
        EXPECT_TRUE(parser.Parse());
        ASSERT_EQ(parser.m_grabbed.size(), 1u);
        EXPECT_EQ(Describe(parser.m_grabbed[0]), "<</A 1>>");
        EXPECT_FALSE(trace.HasPrefix("PS Parser", "edef"));
    }
    {
        pdfa_test::CTraceCapture trace;
        CTestParser parser("/A 1 def snap\n");
        EXPECT_TRUE(parser.Parse());
        EXPECT_TRUE(trace.Has("E", "PS Parser", "edef: m_pCurrentDict == NULL"));
        EXPECT_FALSE(trace.Has("E", "PS Parser", "edef: szKey == NULL"));
        EXPECT_EQ(parser.m_snaps[0], "");
    }
    {
        pdfa_test::CTraceCapture trace;
        CTestParser parser("(A) 1 def snap\n");
        EXPECT_TRUE(parser.Parse());
        EXPECT_TRUE(trace.Has("E", "PS Parser", "edef: szKey == NULL"));
        EXPECT_TRUE(trace.Has("E", "PS Parser", "edef: m_pCurrentDict == NULL"));
    }
    {
        pdfa_test::CTraceCapture trace;
        CTestParser parser("<< >> begin 1 def grab\n");
        EXPECT_TRUE(parser.Parse());
        EXPECT_TRUE(trace.Has("E", "PS Parser", "edef: szKey == NULL"));
        EXPECT_FALSE(trace.Has("E", "PS Parser", "edef: m_pCurrentDict == NULL"));
        EXPECT_EQ(Describe(parser.m_grabbed[0]), "<<>>");
    }
}

TEST(ParserTest, TheHookAndTheResults) {
    {
        // Empty input: the hook sees the end once; refused, the run still succeeds.
        pdfa_test::CTraceCapture trace;
        CTestParser parser("");
        parser.m_refused.insert("");
        EXPECT_TRUE(parser.Parse());
        ASSERT_EQ(parser.m_calls.size(), 1u);
        EXPECT_EQ(parser.m_calls[0].first, eTokEOF);
        EXPECT_TRUE(trace.Has("E", "PS Parser", "Unimplemented PS operator "));
    }
    {
        // A refused executable name fails the run.
        pdfa_test::CTraceCapture trace;
        CTestParser parser("1 2 foo 3 snap\n");
        parser.m_refused.insert("foo");
        EXPECT_FALSE(parser.Parse());
        EXPECT_TRUE(trace.Has("E", "PS Parser", "Unimplemented PS operator foo"));
        EXPECT_TRUE(parser.m_snaps.empty());
        EXPECT_EQ(parser.GetOperandCount(), 0);
    }
    {
        // A refused operator stops the run, which still succeeds.
        pdfa_test::CTraceCapture trace;
        CTestParser parser("1 2 add 3 snap\n");
        parser.m_refused.insert("add");
        EXPECT_TRUE(parser.Parse());
        EXPECT_TRUE(trace.Has("E", "PS Parser", "Unimplemented PS operator add"));
        EXPECT_TRUE(parser.m_snaps.empty());
        ASSERT_EQ(parser.m_calls.size(), 1u);
        EXPECT_EQ(parser.m_calls[0].first, CScanner::LookupOperator("add"));
    }
    {
        // closefile ends the run.
        CTestParser parser("1 closefile snap\n");
        EXPECT_TRUE(parser.Parse());
        EXPECT_TRUE(parser.m_calls.empty());
    }
    {
        // The last token, touching the end of the input, is read but not carried out.
        CTestParser last("1 x");
        EXPECT_TRUE(last.Parse());
        EXPECT_TRUE(last.m_calls.empty());
        CTestParser withLineEnd("1 x\n");
        EXPECT_TRUE(withLineEnd.Parse());
        ASSERT_EQ(withLineEnd.m_calls.size(), 1u);
        EXPECT_EQ(withLineEnd.m_calls[0].second, "x");
    }
    {
        // A parser without input: the hook sees the end once.
        class CNoInput : public CParser {
        public:
            CNoInput() : CParser(nullptr) {}
            bool OnOperator(int kind, const char*) override {
                m_kinds.push_back(kind);
                return true;
            }
            std::vector<int> m_kinds;
        } parser;
        EXPECT_TRUE(parser.Parse());
        EXPECT_EQ(parser.m_kinds, std::vector<int>{eTokEOF});
    }
}

TEST(ParserTest, FontAndPrivateDictionaries) {
    const char* program = "10 dict begin\n"
                          "/FontName /Test def\n"
                          "currentdict /Private 5 dict dup begin\n"
                          "/BlueValues [1 2] def\n"
                          "2 index /CharStrings 3 dict dup begin\n"
                          "/a (x) def\n"
                          "end put end snap\n"
                          "<< >> begin /FontName /Other def /BlueValues [9] def end\n";
    CTestParser parser(program);
    EXPECT_TRUE(parser.Parse());
    ASSERT_TRUE(parser.m_pFontDict);
    ASSERT_TRUE(parser.m_pPrivateDict);
    EXPECT_EQ(Describe(parser.m_pPrivateDict), "<</BlueValues [1 2]>>");
    EXPECT_EQ(Describe(parser.m_pFontDict),
              "<</FontName /Test /Private <</BlueValues [1 2]>> /CharStrings <</a (x)>>>>");
    // Both stay after the run and after a second run.
    const PDF::CObject* font = parser.m_pFontDict.Get();
    EXPECT_TRUE(parser.Parse());
    EXPECT_EQ(parser.m_pFontDict.Get(), font);

    // When the stack top is not the font dictionary, the stack is cut back to it.
    CTestParser cut("10 dict begin /FontName /F def currentdict /Private 5 dict dup begin "
                    "/BlueValues [] def 7 /CharStrings snap\n");
    EXPECT_TRUE(cut.Parse());
    ASSERT_EQ(cut.m_snaps.size(), 1u);
    const std::string font2 = "<</FontName /F /Private <</BlueValues []>>>>";
    EXPECT_EQ(cut.m_snaps[0], font2 + " " + font2 + " /CharStrings");

    // Without the font dictionary on the stack, the stack is emptied first.
    CTestParser empty("10 dict begin /FontName /F def end 5 dict begin /BlueValues [] def 7 8 "
                      "/CharStrings snap\n");
    EXPECT_TRUE(empty.Parse());
    ASSERT_EQ(empty.m_snaps.size(), 1u);
    EXPECT_EQ(empty.m_snaps[0], font2 + " /CharStrings");
}

TEST(ParserTest, SharedDict) {
    CTestParser parser("<< /A 1 >> begin << /B 2 >> begin /shareddict 1 2 x currentfile grab snap\n");
    EXPECT_TRUE(parser.Parse());
    ASSERT_EQ(parser.m_snaps.size(), 1u);
    EXPECT_EQ(parser.m_snaps[0], "<</B 2>>");
    ASSERT_EQ(parser.m_grabbed.size(), 1u);
    EXPECT_EQ(Describe(parser.m_grabbed[0]), "<</A 1>>");
    // The tokens skipped did not reach the hook.
    for (const auto& call : parser.m_calls)
        EXPECT_NE(call.second, "x");
}

TEST(ParserTest, CyclesAreNotStored) {
    struct Case {
        const char* text;
        const char* stack;
    } cases[] = {
        {"<< >> begin /me currentdict def /n 1 def currentdict snap", "<</n 1>>"},
        {"[0] dup dup 0 exch put snap", "[0]"},
        {"<< >> dup dup /self exch put snap", "<<>>"},
        {"<< >> begin /a 1 dict def currentdict /a get /up currentdict put currentdict snap", "<</a <<>>>>"},
        // Shared parts are fine.
        {"<< >> begin /x [1] def /y currentdict /x get def currentdict snap", "<</x [1] /y [1]>>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CTestParser parser(std::string(c.text) + "\n");
        EXPECT_TRUE(parser.Parse());
        ASSERT_EQ(parser.m_snaps.size(), 1u);
        EXPECT_EQ(parser.m_snaps[0], c.stack);
    }
}

TEST(ParserTest, NestingIsBounded) {
    const int deep = 200;
    const std::string text = std::string(deep, '[') + "1" + std::string(deep, ']') + " 7 snap\n";
    CTestParser parser(text);
    EXPECT_TRUE(parser.Parse());
    ASSERT_EQ(parser.m_snaps.size(), 1u);
    // The nesting stops at the bound with an empty array; the closing brackets
    // are consumed with it and 7 follows as the next operand.
    const std::string expected = std::string(CParser::kMaxNestingDepth, '[') + "[]" +
                                 std::string(CParser::kMaxNestingDepth, ']') + " 7";
    EXPECT_EQ(parser.m_snaps[0], expected);

    std::string program;
    for (int i = 0; i < deep; ++i)
        program += "<< /a ";
    program += "1";
    for (int i = 0; i < deep; ++i)
        program += " >>";
    CTestParser dictParser(program + " 8 snap\n");
    EXPECT_TRUE(dictParser.Parse());
    ASSERT_EQ(dictParser.m_snaps.size(), 1u);
    EXPECT_EQ(dictParser.m_snaps[0].substr(dictParser.m_snaps[0].size() - 2), " 8");
}

TEST(ParserTest, ElementsAreBounded) {
    std::string text = "[";
    text.reserve(2 * CParser::kMaxElements + 100);
    for (std::int64_t i = 0; i < CParser::kMaxElements + 10; ++i)
        text += "1 ";
    text += "] count\n";
    class CCount : public CParser {
    public:
        using CParser::CParser;
        bool OnOperator(int, const char*) override {
            PDF::CObjectPtr top = Pop();
            m_size = top ? top->GetSize() : -1;
            return true;
        }
        int m_size = 0;
    };
    BSE::CObjectPtr<BSE::CMemoryStream> stream(new BSE::CMemoryStream(text.data(), text.size()));
    CCount parser(stream.Get());
    EXPECT_TRUE(parser.Parse());
    EXPECT_EQ(parser.m_size, CParser::kMaxElements);

    const std::string big = "2000000000 array count\n";
    BSE::CObjectPtr<BSE::CMemoryStream> bigStream(new BSE::CMemoryStream(big.data(), big.size()));
    CCount bigParser(bigStream.Get());
    EXPECT_TRUE(bigParser.Parse());
    EXPECT_EQ(bigParser.m_size, CParser::kMaxElements);
}

TEST(ParserTest, HostileInputEnds) {
    std::vector<std::string> inputs = {
        std::string(100000, '['),
        std::string(100000, '{'),
        std::string(50000, '<') + "<",
        std::string(100000, '}'),
        "<< " + std::string(100000, '/') + " >>",
        "[ " + std::string(100000, '(') + " ]",
    };
    std::string loop;
    for (int i = 0; i < 10000; ++i)
        loop += "dup dup def begin end currentdict exch put get 2 index known where cvn ";
    inputs.push_back(loop);
    std::mt19937 random(42);
    const char alphabet[] = "[]{}<>()/ 0123456789.#-+abc~%\n\\";
    for (int n = 0; n < 50; ++n) {
        std::string text;
        for (int i = 0; i < 2000; ++i)
            text += alphabet[random() % (sizeof alphabet - 1)];
        inputs.push_back(text);
    }
    for (const auto& input : inputs) {
        CTestParser parser(input);
        parser.Parse();
        EXPECT_EQ(parser.GetOperandCount(), 0);
        EXPECT_EQ(parser.GetDictCount(), 0);
    }
}

} // namespace
