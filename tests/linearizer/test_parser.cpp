// Inputs, the tokenizer and the object parser, stream data with wrong or missing lengths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linearizer/pdfile.h"
#include "linearizer/pdinput.h"
#include "base/limits.h"
#include "linearizer/pdscan.h"
#include "pd_test_util.h"

namespace {

struct SToken {
    int m_kind;
    std::string m_text;
};

// Collects kind and text of the tokens in a text held in memory. The limit of 100 ends the loop
// even if the scanner stops making progress.
std::vector<SToken> Tokens(const std::string& text, bool lookahead = true) {
    PDBufferInput input(text.data(), static_cast<std::int64_t>(text.size()));
    PDScan scan(&input, lookahead);
    std::vector<SToken> out;
    for (int i = 0; i < 100; ++i) {
        scan.GetToken();
        // An eEnd token finishes the list only when the input is used up as well. One that comes
        // earlier is kept as a token and scanning goes on.
        if (scan.m_kind == PDScan::eEnd && scan.AtInputEnd())
            break;
        out.push_back({scan.m_kind, std::string(scan.m_text.Data(), static_cast<size_t>(scan.m_text.Length()))});
    }
    return out;
}

struct SCase {
    std::string input;
    std::vector<SToken> tokens;
};

TEST(PDScan, TokenKinds) {
    // With lookahead, "12 0 R" becomes one token whose text is just "12". In "12 0 RG" the third
    // word is not R, so the scanner has to go back and deliver 12, 0 and RG singly.
    const SCase cases[] = {
        {"12 0 R", {{1, "12"}}},
        {"12 0 obj", {{2, "12"}}},
        {"12 0 RG", {{0, "12"}, {0, "0"}, {3, "RG"}}},
        {"12 13", {{0, "12"}, {0, "13"}}},
        {"-5 .5 1.5 +3", {{0, "-5"}, {3, ".5"}, {3, "1.5"}, {0, "+3"}}},
        {"/Name/Other[1]", {{4, "/Name"}, {4, "/Other"}, {5, "["}, {0, "1"}, {6, "]"}}},
        {"(a(b)c) (x\\)y)", {{7, "(a(b)c)"}, {7, "(x\\)y)"}}},
        {"<<>> <41> % comment\n true", {{9, "<<"}, {10, ">>"}, {7, "<41>"}, {3, "true"}}},
        {"(a(b endobj 2 0 obj", {{13, ""}, {2, "2"}}},
        {"' \" \\", {{3, "'"}, {3, "\""}, {11, "\\"}}},
    };
    for (const SCase& c : cases) {
        const std::vector<SToken> got = Tokens(c.input);
        // Must be fatal, since the loop below indexes both lists with the same i.
        ASSERT_EQ(got.size(), c.tokens.size()) << c.input;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].m_kind, c.tokens[i].m_kind) << c.input << " #" << i;
            // For kind 13 the text is left open, so only the kind is compared.
            if (c.tokens[i].m_kind != 13) {
                EXPECT_EQ(got[i].m_text, c.tokens[i].m_text) << c.input << " #" << i;
            }
        }
    }
}

TEST(PDScan, ReferenceSplitAcrossARefillOfTheFileInput) {
    // Each round moves the reference one byte further, so a block border in this range falls
    // before, within and after it in turn. Looking ahead must work when a refill happens between
    // 12 and R.
    for (int pad = 1010; pad < 1030; ++pad) {
        std::string text(static_cast<size_t>(pad), ' ');
        text += "12 0 R ";
        PDFile file;
        // An unopened file reads its memory block through the low-level input.
        ASSERT_FALSE(file.OpenBuffer(text.data(), static_cast<std::int64_t>(text.size())));
        ASSERT_TRUE(file.SeekLow(0));
        PDFileInput input(&file);
        PDScan scan(&input, true);
        scan.GetToken();
        EXPECT_EQ(scan.m_kind, PDScan::eReference) << pad;
    }
}

TEST(PDScan, LongWhiteSpaceRunsAreNotCombinedAndLoseNothing) {
    // The run of spaces is longer than the lookahead limit and a whole input block together, so
    // the scanner has to give up its search for R and still return to the byte after "12".
    const std::string text = "12" + std::string(static_cast<size_t>(kPDLookaheadBytes + PDFileInput::kBlock) + 600, ' ') + "0 RG ";
    PDFile file;
    ASSERT_FALSE(file.OpenBuffer(text.data(), static_cast<std::int64_t>(text.size())));
    ASSERT_TRUE(file.SeekLow(0));
    PDFileInput input(&file);
    PDScan scan(&input, true);
    pdtest::CDiagnostics diag;
    std::vector<std::string> tokens;
    for (scan.GetToken(); scan.m_kind != PDScan::eEnd; scan.GetToken())
        tokens.emplace_back(scan.m_text.Data());
    // 0 and RG must still arrive, each once.
    EXPECT_EQ(tokens, (std::vector<std::string>{"12", "0", "RG"}));
    // No message may appear: the scanner must give up before the input drops its saved position,
    // the case tested next.
    EXPECT_EQ(diag.Text(), "");
}

TEST(PDInput, SavedPositionTooFarBackIsDroppedWithAMessage) {
    const std::string text(5000, 'x');
    PDFile file;
    ASSERT_FALSE(file.OpenBuffer(text.data(), static_cast<std::int64_t>(text.size())));
    ASSERT_TRUE(file.SeekLow(0));
    PDFileInput input(&file);
    input.GetByte();
    // The mark is set at position 1, after one byte, and the 3000 reads below take the input too
    // far to keep it.
    input.SavePosition();
    pdtest::CDiagnostics diag;
    for (int i = 0; i < 3000; ++i)
        input.GetByte();
    // Comparing the whole text also shows that the message comes once, not at each later refill.
    EXPECT_EQ(diag.Text(), "FillBuffer: auto-disable restore mark\n");
    input.RestorePosition(); // nothing to go back to
    // Restoring without a mark leaves the position alone: 1 + 3000 = 3001.
    EXPECT_EQ(input.Tell(), 3001);
}

TEST(PDInput, EmptyMemoryBlockIsAtItsEnd) {
    // A null pointer with length 0 is valid input. The scanner must answer with eEnd and not wait
    // for bytes that never come.
    PDBufferInput input(nullptr, 0);
    EXPECT_TRUE(input.AtEnd());
    EXPECT_FALSE(input.FillBuffer());
    PDScan scan(&input, true);
    scan.GetToken();
    EXPECT_EQ(scan.m_kind, PDScan::eEnd);
}

// Reads one value from the text. The caller owns it and releases it with PDValue::Free, even when
// an error is reported.
PDValue* Parse(const std::string& text, bool* error = nullptr) {
    PDBufferInput input(text.data(), static_cast<std::int64_t>(text.size()));
    PDParser parser(&input);
    PDValue* v = parser.ReadValue();
    if (error != nullptr)
        *error = parser.m_error;
    return v;
}

TEST(PDParser, ValuesAndErrors) {
    bool error = false;
    PDValue* v = Parse("<< /Type /Page /Kids [1 0 R 2 0 R] /N 3000000000 /S (x) >>", &error);
    EXPECT_FALSE(error);
    ASSERT_EQ(v->Type(), PDValue::eDictionary);
    EXPECT_EQ(v->Dict()->GetAt(3)->Number(), 2);
    // 3000000000 is above 2147483647, the largest signed 32-bit integer, so the number is kept as
    // a token instead of an integer that would overflow.
    EXPECT_EQ(v->Dict()->Get("/N")->Type(), PDValue::eToken);
    EXPECT_EQ(v->Dict()->Get("/S")->Type(), PDValue::eString);
    PDValue::Free(v);
    pdtest::CDiagnostics diag;
    // After the pair /A 1 the parser wants a key and meets 2, which the message quotes.
    v = Parse("<< /A 1 2 >>", &error);
    EXPECT_TRUE(error);
    EXPECT_NE(diag.Text().find("error parsing dictionary, key expected (2)\n"), std::string::npos);
    PDValue::Free(v);
}

TEST(PDParser, DeepNestingIsRefused) {
    // Without a limit, a parser that calls itself for each level could run out of stack here.
    // Reading stops with an error after 500 levels, and what was built can still be freed.
    const std::string deep(200000, '[');
    pdtest::CDiagnostics diag;
    bool error = false;
    PDValue* v = Parse(deep, &error);
    EXPECT_TRUE(error);
    EXPECT_NE(diag.Text().find("nesting deeper than 500 levels"), std::string::npos);
    PDValue::Free(v);
    // Dictionaries nest through their values, a separate way into the same danger, so they get
    // their own input of 100000 levels.
    const std::string dicts = [] {
        std::string s;
        for (int i = 0; i < 100000; ++i)
            s += "<</A ";
        return s;
    }();
    v = Parse(dicts, &error);
    EXPECT_TRUE(error);
    PDValue::Free(v);
}

// A file whose object 1 is the stream dictionary given and the data, object 2 the text given.
struct SStreamCase {
    const char* what;
    std::string dict;
    // The line end between the keyword stream and the first data byte.
    std::string afterStream;
    std::string data;
    // What follows the data. It may begin with more data bytes, as in the case of the slightly
    // short /Length.
    std::string tail;
    // The length the parser must arrive at, whatever /Length says.
    long long length;
};

TEST(PDParser, StreamLengths) {
    const std::string d300(300, 'd');
    const std::string d296(296, 'd');
    // A right /Length is kept even if the data itself ends in a line end: 296 + 2 + 2 = 300. A
    // wrong or absent one gives way to a search for the end of the data, which leaves out the line
    // end before endstream. With /Length 296 the four further bytes in the tail bring the result
    // to 300.
    const SStreamCase cases[] = {
        {"correct length, CR LF", "<< /Length 300 >>", "\r\n", d300, "\r\nendstream", 300},
        {"correct length, LF", "<< /Length 300 >>", "\n", d300, "\nendstream", 300},
        {"correct length, CR", "<< /Length 300 >>", "\r", d300, "\rendstream", 300},
        {"/Length 5 over 300 bytes", "<< /Length 5 >>", "\n", d300, "\nendstream", 300},
        {"/Length 2 over 300 bytes", "<< /Length 2 >>", "\n", d300, "\nendstream", 300},
        {"no /Length", "<< >>", "\n", d300, "\r\nendstream", 300},
        {"/Length too long", "<< /Length 900 >>", "\n", d300, "\nendstream\nendobj\n", 300},
        {"/Length a little short", "<< /Length 296 >>", "\n", d296, "dddd\r\nendstream", 300},
        {"data ending in a line end", "<< /Length 300 >>", "\n", d296 + "dd\r\n", "endstream", 300},
        {"huge /Length", "<< /Length 99999999999 >>", "\n", d300, "\nendstream", 300},
        {"no endstream", "<< >>", "\n", d300, "", 300},
    };
    for (const SStreamCase& c : cases) {
        const std::string text = "1 0 obj\n" + c.dict + "\nstream" + c.afterStream + c.data + c.tail + "\nendobj\n";
        PDBufferInput input(text.data(), static_cast<std::int64_t>(text.size()));
        PDParser parser(&input);
        // The return value is the object's number, 1 in each text.
        EXPECT_EQ(parser.ReadObject(false), 1) << c.what;
        PDValue* v = parser.m_value;
        ASSERT_TRUE(v != nullptr && v->HasStream()) << c.what;
        EXPECT_EQ(v->StreamLength(), c.length) << c.what;
        // The dictionary is corrected too: /Length holds the length found, and is added where
        // there was none.
        EXPECT_EQ(v->Dict()->GetAt(0)->Number(), c.length) << c.what;
        // Data must start right after the line end. A leftover CR or LF would show up as the first
        // byte.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(v->StreamData()), 3), "ddd") << c.what;
    }
}

TEST(PDParser, IndirectLengthsResolvedAndLoopsCountAsMissing) {
    // Object 3 takes its length from object 4. Object 5 names itself as its length, and objects 6
    // and 7 name each other, so resolving either would never end without a check.
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /Length 4 0 R >>\nstream\nabcdefgh\nendstream",
        "8",
        "<< /Length 5 0 R >>\nstream\nabcdefghij\nendstream",
        "<< /Length 7 0 R >>\nstream\nabcdefghijk\nendstream",
        "<< /Length 6 0 R >>\nstream\nxyz\nendstream",
    };
    const std::string pdf = pdtest::MakePdf(bodies);
    PDFile file;
    ASSERT_TRUE(file.OpenBuffer(pdf.data(), static_cast<std::int64_t>(pdf.size())));
    std::unique_ptr<PDObj> direct(file.LoadObject(3));
    ASSERT_NE(direct, nullptr);
    // The reference has been replaced by the plain number 8 from object 4.
    EXPECT_EQ(direct->Value()->Dict()->GetAt(0)->Type(), PDValue::eInteger);
    EXPECT_EQ(direct->Value()->StreamLength(), 8);
    pdtest::CDiagnostics diag;
    std::unique_ptr<PDObj> self(file.LoadObject(5));
    ASSERT_NE(self, nullptr);
    // With no usable length, the data is measured up to endstream: ten letters here, eleven in
    // object 6.
    EXPECT_EQ(self->Value()->StreamLength(), 10);
    std::unique_ptr<PDObj> loop(file.LoadObject(6));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->Value()->StreamLength(), 11);
    // The loop is reported, yet the objects still load.
    EXPECT_NE(diag.Text().find("is read while it is being read"), std::string::npos);
}

} // namespace
