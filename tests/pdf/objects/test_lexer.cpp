// The PDF lexer: tokens, values, findings and the positional operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pdf/objects/lexer.h"
#include "reader_test_util.h"

namespace {

using readertest::CCodeRecorder;

// Runs a scanner over a text held in memory. The members are initialised in the order of their
// declaration, and each needs the ones above it: the input reads from the memory stream, and the
// scanner takes the input and the address of the recorder. Keep the scanner last, so that it is
// also destroyed first.
struct CScannerOver {
    // The input gets a window of 16 bytes, so any longer text already crosses a window border. The
    // default code 0 sets no compliance level, and the findings tested below are then not
    // reported.
    explicit CScannerOver(const std::string& text, PDF::TPDFCompliance nCode = 0)
        : m_pMemory(readertest::MemoryOf(text)),
          m_pInput(new BSE::CBufferedInputStream(m_pMemory, false, 16)),
          m_scanner(m_pInput, &m_errors, nCode) {}
    BSE::CObjectPtr<BSE::CMemoryStream> m_pMemory;
    BSE::CObjectPtr<BSE::CBufferedInputStream> m_pInput;
    CCodeRecorder m_errors;
    PDF::CScanner m_scanner;
};

// One row of the token table. The numbers are compared for integer and real tokens only, and the
// text for strings and names only, so the zeros and empty texts of the other rows are fillers. The
// kind is a plain int because operators are given by number.
struct SToken {
    const char* m_szInput;
    bool m_bStrict;
    int m_nKind;
    int64_t m_nInt;
    double m_dReal;
    std::string m_text;
};

TEST(Lexer, FirstTokenOfInput) {
    using namespace PDF;
    // Some rows worked out: an octal escape takes at most three digits, so \0053 is the byte 5 and
    // then the character 3; \777 is 511, of which the low eight bits, 0xFF, stay; the odd last
    // digit of <41 42 5> is filled with 0 and gives 0x50, a P. 12345678901234567890 is above
    // INT64_MAX, so the token turns real and its integer view stops at the limit.
    const SToken cases[] = {
        {"%comment\r\n42", false, eTokInteger, 42, 42, ""},
        {"(a(b)c)", false, eTokString, 0, 0, "a(b)c"},
        {"(a\\)b)", false, eTokString, 0, 0, "a)b"},
        {"(\\0053)", false, eTokString, 0, 0, std::string("\x05" "3")},
        {"(\\777)", false, eTokString, 0, 0, "\xFF"},
        {"(x\\\r\ny)", false, eTokString, 0, 0, "xy"},
        {"(a\r\nb)", false, eTokString, 0, 0, "a\nb"},
        {"(a\r\rb\\q)", false, eTokString, 0, 0, "a\n\nbq"},
        {"(open", false, eTokString, 0, 0, "open"},
        {"<41 42 5>", false, eTokString, 0, 0, "ABP"},
        {"<>", false, eTokString, 0, 0, ""},
        {"<4G>", false, eTokInvalid, 0, 0, ""},
        {"/A#20B", false, eTokName, 0, 0, "A B"},
        {"/A#G", false, eTokName, 0, 0, "AG"},
        {"/A#4G", false, eTokName, 0, 0, "AG"},
        {"/A[", false, eTokName, 0, 0, "A"},
        {"--5", false, eTokInteger, -5, -5, ""},
        {"-+5", false, eTokInteger, 5, 5, ""},
        {"+.5", false, eTokReal, 0, 0.5, ""},
        {"1.2.3", false, eTokReal, 1, 1.2, ""},
        {"1e5", false, eTokInteger, 1, 1, ""},
        {"5abc", false, eTokInteger, 5, 5, ""},
        {".", false, eTokReal, 0, 0, ""},
        {"-.", false, eTokReal, 0, 0, ""},
        {"-0", false, eTokInteger, 0, 0, ""},
        {"922337203685477580", false, eTokInteger, 922337203685477580LL, 922337203685477580.0, ""},
        {"12345678901234567890", false, eTokReal, INT64_MAX, 1.2345678901234567e19, ""},
        {"- ", false, eTokInteger, 0, 0, ""},
        {"- ", true, eTokInvalid, 0, 0, ""},
        {"nullx", false, eTokUnknown, 0, 0, ""},
        {"BD", false, eTokUnknown, 0, 0, ""},
        {"Tjx", false, eTokUnknown, 0, 0, ""},
        {")", false, eTokUnknown, 0, 0, ""},
        {"{", false, eTokUnknown, 0, 0, ""},
        {"null", false, eTokNull, 0, 0, ""},
        {"startxref", false, eTokStartXRef, 0, 0, ""},
        {"<<", false, eTokDictBegin, 0, 0, ""},
        {">>", false, eTokDictEnd, 0, 0, ""},
        {">x", false, eTokInvalid, 0, 0, ""},
        {"B", false, 25, 0, 0, ""},
        {"ID", false, 42, 0, 0, ""},
        {"EI", false, 35, 0, 0, ""},
        {"f", false, 75, 0, 0, ""},
        {"n", false, 85, 0, 0, ""},
        {"y", false, 97, 0, 0, ""},
        {"'", false, 23, 0, 0, ""},
        {"\"", false, 24, 0, 0, ""},
    };
    for (const SToken& c : cases) {
        // Every row gets its own scanner, so no state passes from one row to the next. Strictness
        // comes through a compliance code; the pair of "- " rows shows the difference: the integer
        // 0 without it, an invalid token with it.
        CScannerOver s(c.m_szInput, c.m_bStrict ? kCompliancePDFA2b : 0);
        // Invalid and unknown tokens answer true as well; only the end of the input answers false.
        ASSERT_TRUE(s.m_scanner.NextToken()) << c.m_szInput;
        EXPECT_EQ(s.m_scanner.m_nKind, c.m_nKind) << c.m_szInput;
        // Both views of a number are set whichever kind it has: 42 also reads as 42.0, and 1.2.3
        // stops at its second point, giving 1.2 and the integer 1.
        if (c.m_nKind == eTokInteger || c.m_nKind == eTokReal) {
            EXPECT_EQ(s.m_scanner.m_nIntValue, c.m_nInt) << c.m_szInput;
            EXPECT_DOUBLE_EQ(s.m_scanner.m_dRealValue, c.m_dReal) << c.m_szInput;
        }
        if (c.m_nKind == eTokString || c.m_nKind == eTokName) {
            EXPECT_EQ(std::string(s.m_scanner.GetText(), s.m_scanner.m_nTextLength), c.m_text) << c.m_szInput;
        }
    }
}

TEST(Lexer, EndOfInputAndTokenSequence) {
    CScannerOver empty("");
    EXPECT_FALSE(empty.m_scanner.NextToken());
    EXPECT_EQ(empty.m_scanner.m_nKind, PDF::eTokEnd);

    // After the bad hex digit the scanner still consumes up to the ">", so the 7 is read as a
    // token of its own.
    CScannerOver s("<4G> 7 1e5 [/x]");
    s.m_scanner.NextToken();
    EXPECT_EQ(s.m_scanner.m_nKind, PDF::eTokInvalid);
    s.m_scanner.NextToken();
    EXPECT_EQ(s.m_scanner.m_nIntValue, 7); // the input went on after the ">"
    s.m_scanner.NextToken();
    // The token after this one is "[", which shows that the "e5" was consumed with the 1 and does
    // not come back as an unknown word.
    EXPECT_EQ(s.m_scanner.m_nIntValue, 1);
    s.m_scanner.NextToken();
    EXPECT_EQ(s.m_scanner.m_nKind, PDF::eTokArrayBegin);
    s.m_scanner.NextToken();
    EXPECT_EQ(s.m_scanner.m_nKind, PDF::eTokName);
    s.m_scanner.NextToken();
    EXPECT_EQ(s.m_scanner.m_nKind, PDF::eTokArrayEnd);
    EXPECT_FALSE(s.m_scanner.NextToken());
}

TEST(Lexer, Findings) {
    // A slash and 128 bytes of name, one more than the 127 that the rows below allow.
    const std::string name128 = "/" + std::string(128, 'n');
    // A finding depends on both the input and the compliance code, so the same input comes back
    // under several codes. An overlong name is reported under both codes given for it, but only
    // kCompliancePDFA1b also cuts it to 127 bytes. Overlong strings are reported and keep their
    // full length.
    struct SCase {
        std::string m_input;
        PDF::TPDFCompliance m_nCode;
        uint32_t m_nFinding;
        int m_nCount;
        uint32_t m_nTextLength; // checked when not 0
    } cases[] = {
        {"<41 42 5>", PDF::kCompliancePDFA2b, 0x0341851A, 1, 3},
        {"<41 42 5>", 0, 0x0341851A, 0, 3},
        {name128, PDF::kCompliancePDF17, 0x00418311, 1, 128},
        {name128, PDF::kCompliancePDFA1b, 0x00418311, 1, 127},
        {name128, 0, 0x00418311, 0, 128},
        {"(" + std::string(32768, 'x') + ")", PDF::kCompliancePDFA2b, 0x00418317, 1, 32768},
        {"(" + std::string(32768, 'x') + ")", PDF::kCompliancePDFA1b, 0x00418317, 0, 32768},
        {"(" + std::string(65536, 'x') + ")", PDF::kCompliancePDF14, 0x00418317, 1, 65536},
    };
    for (const SCase& c : cases) {
        // A new recorder for each row, so the count holds the findings of this one token.
        CScannerOver s(c.m_input, c.m_nCode);
        s.m_scanner.NextToken();
        // The input is shortened for the message, since some rows hold more than 32000 bytes.
        EXPECT_EQ(s.m_errors.Count(c.m_nFinding), c.m_nCount) << c.m_input.substr(0, 12) << " " << c.m_nCode;
        EXPECT_EQ(s.m_scanner.m_nTextLength, c.m_nTextLength) << c.m_input.substr(0, 12);
    }
}

TEST(Lexer, WhiteSpaceFlagsInStrictMode) {
    // The flags describe the white space in front of the token just read, so each check follows
    // the NextToken that passed over that gap.
    CScannerOver s("1 0 obj\r\n<<  0", PDF::kCompliancePDFA2b);
    PDF::CScanner& sc = s.m_scanner;
    sc.NextToken();
    sc.NextToken();
    // The second token, "0", has exactly one space before it.
    EXPECT_TRUE(sc.m_bSingleSpace);
    sc.NextToken();
    sc.NextToken(); // "<<" after CR LF
    // CR LF counts as one line end, not as two.
    EXPECT_TRUE(sc.m_bSingleEOL);
    EXPECT_TRUE(sc.m_bEndsWithEOL);
    EXPECT_FALSE(sc.m_bSingleSpace);
    sc.NextToken(); // "0" after two spaces
    EXPECT_FALSE(sc.m_bSingleSpace);
    EXPECT_FALSE(sc.m_bEndsWithEOL);
}

TEST(Lexer, SameTokensWhateverTheWindow) {
    // Numbers, keywords, names and white-space runs that cross the input's window at every
    // place read as they read from one window: the values, the white-space flags and where
    // each token ends.
    const std::string text =
        "  1234567890.0987654321 -0.000001 +17 scn\r\n\r\n   /DevRGBCS   cs\t\t\n 12345678901234567890123 "
        "endstream BDC %a comment\r\nxyzzyplughlong 0.5 1.25 Tf\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n7";
    // All that a caller can see after a token. The position after it is included because a scanner
    // could read the right value and still stop at the wrong byte.
    struct SRead {
        int m_nKind;
        int64_t m_nInt;
        double m_dReal;
        std::string m_text;
        bool m_bSingleSpace, m_bSingleEOL, m_bEndsWithEOL;
        int64_t m_nEnd;
        // The defaulted comparison tests the reals with ==, so a number put together from two
        // windows must give exactly the same double, not just a close one.
        bool operator==(const SRead&) const = default;
    };
    // Reads the whole text with a given window size, using a new stream and scanner each time.
    auto read = [&](std::size_t nWindow) {
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(readertest::MemoryOf(text));
        BSE::CObjectPtr<BSE::CBufferedInputStream> pInput(new BSE::CBufferedInputStream(pMemory, false, nWindow));
        CCodeRecorder errors;
        PDF::CScanner scanner(pInput, &errors, PDF::kCompliancePDFA2b);
        std::vector<SRead> tokens;
        // The text is taken for names only; for the other kinds a length of 0 gives an empty
        // string, so whatever the text buffer holds then does not enter the comparison.
        while (scanner.NextToken())
            tokens.push_back({scanner.m_nKind, scanner.m_nIntValue, scanner.m_dRealValue,
                              std::string(scanner.GetText(), scanner.m_nKind == PDF::eTokName ? scanner.m_nTextLength : 0),
                              scanner.m_bSingleSpace, scanner.m_bSingleEOL, scanner.m_bEndsWithEOL, scanner.Tell()});
        return tokens;
    };
    // 4096 bytes hold the whole text, so this read crosses no border and serves as the reference.
    const std::vector<SRead> whole = read(4096);
    // The comment makes no token, and the number of 23 digits is one token. The checks that follow
    // make sure that the reference itself is right before the other windows are measured against
    // it.
    ASSERT_EQ(whole.size(), 14u);
    EXPECT_EQ(whole[0].m_dReal, 1234567890.0987654321);
    EXPECT_GE(whole[3].m_nKind, PDF::eTokQuote); // an operator
    EXPECT_EQ(whole[4].m_text, "DevRGBCS");
    EXPECT_EQ(whole[9].m_nKind, PDF::eTokUnknown);
    EXPECT_EQ(whole.back().m_nInt, 7);
    EXPECT_TRUE(whole.back().m_bEndsWithEOL);
    // A window of 1 puts a border between any two bytes, and one of 24 is longer than the longest
    // token, the number of 23 digits. The sizes between them move the borders across the text.
    for (std::size_t nWindow = 1; nWindow <= 24; ++nWindow)
        EXPECT_TRUE(read(nWindow) == whole) << "window " << nWindow;
}

TEST(Lexer, PositionalOperations) {
    // The data ends in a false start. From byte 12 "endstre" matches seven bytes of the keyword
    // and then fails, but its last "e", at byte 18, begins the real one. A search that went on
    // after the failed match would miss it.
    const std::string text = "stream\r\nDATAendstrendstream tail %%EOF";
    CScannerOver s(text);
    PDF::CScanner& sc = s.m_scanner;
    sc.NextToken();
    ASSERT_EQ(sc.m_nKind, PDF::eTokStream);
    // "stream" takes 6 bytes and CR LF takes 2, so the data starts at 8.
    EXPECT_EQ(sc.SkipStreamLineEnd(), 8);
    EXPECT_EQ(sc.FindEndStream(), static_cast<int64_t>(text.find("endstream")));
    EXPECT_TRUE(sc.m_bFoundEndStream);
    // The search leaves the input in front of the keyword, so it can be read as the next token.
    sc.NextToken();
    EXPECT_EQ(sc.m_nKind, PDF::eTokEndStream);

    // The backward search runs from the current position towards the start, so the input goes to
    // its end first; the forward search below needs the Rewind for the same reason.
    ASSERT_TRUE(sc.SeekToEnd());
    EXPECT_EQ(sc.FindBackward("%%EOF"), static_cast<int64_t>(text.find("%%EOF")));
    EXPECT_EQ(sc.FindBackward("nothing"), -1);
    ASSERT_TRUE(sc.Rewind());
    EXPECT_EQ(sc.FindForward("tail"), static_cast<int64_t>(text.find("tail")));

    CScannerOver miss("abc endst");
    // Without the keyword the answer is still a position: 9 bytes less the 5 of "endst", which may
    // be a keyword cut off by the end of the input. Only m_bFoundEndStream tells this from a real
    // match.
    EXPECT_EQ(miss.m_scanner.FindEndStream(), 4); // the end less the partial "endst"
    EXPECT_FALSE(miss.m_scanner.m_bFoundEndStream);

    // A search across many buffer windows.
    const std::string big = "x" + std::string(50000, ' ') + "startxref 123";
    // The keyword starts at 50001, more than 3000 windows of 16 bytes from the start.
    CScannerOver far(big);
    ASSERT_TRUE(far.m_scanner.SeekToEnd());
    EXPECT_EQ(far.m_scanner.FindBackward("startxref"), static_cast<int64_t>(big.find("startxref")));
    ASSERT_TRUE(far.m_scanner.Rewind());
    EXPECT_EQ(far.m_scanner.FindForward("startxref"), static_cast<int64_t>(big.find("startxref")));
}

TEST(Lexer, SaveAndRestoreState) {
    CScannerOver s("/Name 12 0 R");
    PDF::CScanner& sc = s.m_scanner;
    sc.NextToken();
    PDF::CScannerState state;
    sc.SaveState(state);
    sc.NextToken();
    sc.NextToken();
    // Restoring brings back the kind and text of the name as well as the position, so the next
    // token is the 12 again and not the R.
    sc.RestoreState(state);
    EXPECT_EQ(sc.m_nKind, PDF::eTokName);
    EXPECT_STREQ(sc.GetText(), "Name");
    sc.NextToken();
    EXPECT_EQ(sc.m_nIntValue, 12);
}

TEST(Lexer, ReadLineConsumesLineEnds) {
    CScannerOver s("first line\r\n\r\nsecond");
    // Room for five characters and the terminator. "first line" is cut to "first" and the rest of
    // that line is dropped. The call also consumes both line ends, blank line included, so the
    // next one starts at "second".
    char line[6];
    ASSERT_TRUE(s.m_scanner.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "first");
    ASSERT_TRUE(s.m_scanner.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "secon");
    EXPECT_FALSE(s.m_scanner.ReadLine(line, sizeof line));
}

} // namespace

namespace {

// nZeros zero bytes (white space) and then the tail, made a block at a time as they are read,
// so that a run of gigabytes costs no memory.
class CZeroRun : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    CZeroRun(int64_t nZeros, std::string tail) : m_nZeros(nZeros), m_tail(std::move(tail)) {}
    bool Reset() override {
        m_nPosition = 0;
        return true;
    }
    // The length counts zeros and tail together; Read uses it as its end, so the two must agree.
    int64_t GetLength() override { return m_nZeros + static_cast<int64_t>(m_tail.size()); }
    int64_t Tell() override { return m_nPosition; }
    std::size_t GetBlockSize() override { return 1 << 20; }
    // Fills as much of the buffer as the data allows, going from the zeros into the tail within
    // one call if needed. At the end it answers fewer bytes than asked, and then 0.
    std::size_t Read(unsigned char* pBuffer, std::size_t n) override {
        std::size_t nDone = 0;
        while (nDone < n && m_nPosition < GetLength()) {
            if (m_nPosition < m_nZeros) {
                // The smaller value is picked in 64 bits, because the zeros left can exceed an
                // int. The result is at most n, so the cast back loses nothing.
                const std::size_t k = static_cast<std::size_t>(std::min<int64_t>(
                    static_cast<int64_t>(n - nDone), m_nZeros - m_nPosition));
                std::memset(pBuffer + nDone, 0, k);
                nDone += k;
                m_nPosition += static_cast<int64_t>(k);
            } else {
                pBuffer[nDone++] = static_cast<unsigned char>(m_tail[static_cast<size_t>(m_nPosition - m_nZeros)]);
                ++m_nPosition;
            }
        }
        return nDone;
    }

protected:
    // Protected, so the object can't live on the stack; it is made with new and freed through its
    // reference count.
    ~CZeroRun() override = default;

private:
    int64_t m_nZeros;
    std::string m_tail;
    int64_t m_nPosition = 0;
};

// A run of white space longer than the largest int (2^31 + 3 bytes, zeros and a line end; the
// analysis of a large zero-filled content stream meets such runs) is one separator before the
// next token, read in strict mode where the run's bytes are looked at: the count of them
// overflowed. The zeros are made as they are read, and the run is skipped a window at a time,
// so that the test takes seconds.
TEST(Lexer, WhiteSpaceRunBeyondTheLargestInt) {
    // The shift is done in 64 bits, as 2^31 does not fit an int. With CR LF the run has 2147483651
    // bytes, 4 more than the largest int.
    const int64_t nZeros = (int64_t{1} << 31) + 1;
    BSE::CObjectPtr<CZeroRun> pZeros(new CZeroRun(nZeros, "\r\n7 8"));
    BSE::CObjectPtr<BSE::CBufferedInputStream> pInput(new BSE::CBufferedInputStream(pZeros, false, 1 << 20));
    CCodeRecorder errors;
    PDF::CScanner scanner(pInput, &errors, 0);
    // Strict mode is set directly, with the compliance code left at 0.
    scanner.m_bStrict = true;
    ASSERT_TRUE(scanner.NextToken());
    EXPECT_EQ(scanner.m_nKind, PDF::eTokInteger);
    EXPECT_EQ(scanner.m_nIntValue, 7);
    EXPECT_FALSE(scanner.m_bSingleSpace);
    EXPECT_FALSE(scanner.m_bSingleEOL);
    // The run is neither a single space nor a single line end, but its last bytes are CR LF.
    EXPECT_TRUE(scanner.m_bEndsWithEOL);
    // The zeros, two bytes of line end and the digit 7.
    EXPECT_EQ(scanner.Tell(), nZeros + 3);
    ASSERT_TRUE(scanner.NextToken());
    EXPECT_EQ(scanner.m_nIntValue, 8);
    // The flags are set anew for each token: the gap before the 8 is one space, and nothing of the
    // long run remains.
    EXPECT_TRUE(scanner.m_bSingleSpace);
    EXPECT_FALSE(scanner.m_bEndsWithEOL);
}

} // namespace
