// The PDF lexer.
#include "pdf/objects/lexer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "base/messagecodes.h"
#include "pdf/objects/error.h"
#include "base/limits.h"

namespace PDF {

namespace {

// Turns the bytes of a buffered input stream into PDF tokens. NextToken skips white space and
// comments, then picks a reader by the first byte; the reader leaves the kind and the text or
// number in the scanner's members, where the next token overwrites them. Runs of bytes are read
// through a cursor that holds a local copy of the stream's window, so its position must go back
// before the stream is read directly. The compliance code sets the length limits and the strict
// mode. The positional operations move the same stream, so they also decide where the next token
// starts.
enum ECharClass : unsigned char { eRegular = 0, eWhite = 1, eDelimiter = 2 };

struct SCharTable {
    unsigned char m_class[256];
    SCharTable() {
        std::memset(m_class, eRegular, sizeof m_class);
        // The zero byte counts as white space, so it separates tokens, and a name, number or
        // keyword ends in front of it.
        for (unsigned char c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20})
            m_class[c] = eWhite;
        for (unsigned char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'})
            m_class[c] = eDelimiter;
    }
};

const SCharTable s_chars;

// The end of input arrives as a negative value, which must be tested before the table is indexed.
// Both tests answer false for it, so loops over white or regular bytes stop there by themselves.
inline bool IsWhite(int c) { return c >= 0 && s_chars.m_class[c] == eWhite; }
inline bool IsRegular(int c) { return c >= 0 && s_chars.m_class[c] == eRegular; }
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Answers -1 for anything but a hexadecimal digit, the end of input included.
inline int HexValue(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

struct SKeyword {
    const char* m_szText;
    int m_nKind;
};

// The keywords and the operators in the order of their codes (from 23 on).
const char* const s_operators[] = {
    "'",  "\"", "B",  "B*", "BDC", "BI", "BMC", "BT", "BX", "CS", "Do", "DP", "EI", "EMC", "ET",
    "EX", "F",  "G",  "I",  "ID",  "J",  "K",   "M",  "MP", "Q",  "RG", "S",  "SC", "SCN", "T*",
    "TD", "TJ", "TL", "Tc", "Td",  "Tf", "Tj",  "Tm", "Tr", "Ts", "Tw", "Tz", "W*", "W",   "b",
    "b*", "c",  "cm", "cs", "d",   "d0", "d1",  "f",  "f*", "g",  "gs", "h",  "i",  "j",   "k",
    "l",  "m",  "n",  "q",  "re",  "rg", "ri",  "rl", "s",  "sc", "scn", "sh", "v", "w",   "y"};
// The kinds of the operators are given by counting up from eTokQuote, so a string added without
// its enumerator (or the reverse) would shift the kinds behind it. This checks the count only; the
// order has to be kept by hand.
static_assert(sizeof s_operators / sizeof s_operators[0] == eTokOpy - eTokQuote + 1);

// Sizes the buffer in ReadKeyword and bounds what Find may be given. A longer keyword needs more
// than a new number here, because an entry compares eight packed bytes and one further byte.
constexpr size_t kLongestKeyword = 9; // "endstream", "startxref"

// Keywords are looked up by their first eight bytes packed into an integer (no keyword is longer
// than nine): integer comparisons in place of string comparisons on every operator read, in an
// open-addressed table of a few times as many slots as keywords, so that most finds look at one.
struct SKeywordTable {
    struct SEntry {
        uint64_t m_nPacked = 0;
        size_t m_nLength = 0; // 0: a free slot
        char m_cNinth = 0;
        int m_nKind = 0;
    };
    // Gives 512 slots for the 86 keywords and operators. The table must keep free slots, since a
    // free slot is what ends the search in Add and in Find.
    static constexpr unsigned kSlotBits = 9;
    static constexpr size_t kSlots = size_t{1} << kSlotBits;
    SEntry m_slots[kSlots];
    // The first byte goes into the lowest eight bits, whatever the byte order of the machine: "BT"
    // becomes 0x5442. Shorter texts leave the upper bytes zero.
    static uint64_t Pack(const char* sz, size_t n) {
        uint64_t v = 0;
        for (size_t i = 0; i < n && i < 8; ++i)
            v |= static_cast<uint64_t>(static_cast<unsigned char>(sz[i])) << (8 * i);
        return v;
    }
    // Takes the top kSlotBits bits of the product, so the result is 0 to 511 and needs no mask.
    // The high bits are used because the bytes of the packed text have been mixed into them by the
    // multiplication.
    static size_t Slot(uint64_t v) { return static_cast<size_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)); }
    // A taken slot sends the entry on to the next one, wrapping from the last slot to the first.
    // Duplicates are not detected: a second entry with the same text would lie behind the first,
    // and Find would not reach it.
    void Add(const char* sz, int nKind) {
        const size_t n = std::strlen(sz);
        const uint64_t v = Pack(sz, n);
        size_t i = Slot(v);
        while (m_slots[i].m_nLength != 0)
            i = (i + 1) & (kSlots - 1);
        m_slots[i] = {v, n, n > 8 ? sz[8] : '\0', nKind};
    }
    SKeywordTable() {
        const SKeyword keywords[] = {{"null", eTokNull},           {"false", eTokFalse},
                                     {"true", eTokTrue},           {"stream", eTokStream},
                                     {"endstream", eTokEndStream}, {"R", eTokR},
                                     {"obj", eTokObj},             {"endobj", eTokEndObj},
                                     {"xref", eTokXRef},           {"trailer", eTokTrailer},
                                     {"startxref", eTokStartXRef}};
        for (const SKeyword& k : keywords)
            Add(k.m_szText, k.m_nKind);
        int nKind = eTokQuote;
        for (const char* sz : s_operators)
            Add(sz, nKind++);
    }
    // sz holds n bytes without a zero byte, 0 < n <= kLongestKeyword.
    int Find(const char* sz, size_t n) const {
        const uint64_t v = Pack(sz, n);
        // Follows the same path as Add and may stop at the first free slot because entries are not
        // removed.
        for (size_t i = Slot(v); m_slots[i].m_nLength != 0; i = (i + 1) & (kSlots - 1)) {
            const SEntry& e = m_slots[i];
            // Two nine-byte texts can agree in their packed part, such as "startxref" and
            // "startxreg"; the ninth byte then decides.
            if (e.m_nPacked == v && e.m_nLength == n && (n <= 8 || e.m_cNinth == sz[8]))
                return e.m_nKind;
        }
        return eTokUnknown;
    }
};

// The table is built at the first call and shared by the scanners. The CScanner constructor makes
// that call, so the building does not fall into the reading of a token.
const SKeywordTable& Keywords() {
    static const SKeywordTable s_table;
    return s_table;
}

// The input's window read through a local pointer, so that a run of digits or letters is read
// without going back to the stream for each byte; the stream is asked for more only at the
// window's end. The position goes back into the stream when the cursor ends (not when a refill
// threw: the stream then stands where the refill left it).
class CCursor {
public:
    // From here until Release the stream's own position is out of date, so nothing else may read
    // or move the stream in between.
    explicit CCursor(BSE::CBufferedInputStream* pInput)
        : m_pInput(pInput), m_p(pInput->m_pCur), m_pEnd(pInput->m_pBuffer + pInput->m_nLength) {}
    ~CCursor() { Release(); }
    CCursor(const CCursor&) = delete;
    CCursor& operator=(const CCursor&) = delete;
    int Peek() { return m_p < m_pEnd ? *m_p : Refill(); }
    void Advance() { ++m_p; } // only after Peek answered a byte
    // Skips the white-space bytes of the window from the current one (which Peek answered as
    // white space); the last byte skipped.
    int SkipWhite() {
        // Since the current byte is white, the loop moves at least one byte and p[-1] is a byte of
        // this run. It stops at the window's end even if the run goes on; the caller peeks again,
        // which refills, and calls once more.
        unsigned char* p = m_p;
        while (p < m_pEnd && s_chars.m_class[*p] == eWhite)
            ++p;
        m_p = p;
        return p[-1];
    }
    // Puts the position back into the stream, which is then read directly.
    void Release() {
        // Only the first release writes the position. NextToken releases its cursor and then lets
        // the readers move the stream; without this test the destructor would set the stream back
        // to the start of the token.
        if (!m_bDone)
            m_pInput->m_pCur = m_p;
        m_bDone = true;
    }

private:
    int Refill() {
        // The stream must know that the window is used up before it is asked for a byte.
        // Afterwards both pointers are taken anew, because the refill may have changed the
        // buffer's content and length.
        m_pInput->m_pCur = m_p;
        int c;
        try {
            c = m_pInput->PeekByte();
        } catch (...) {
            // Keeps the destructor, which runs while the exception passes, from writing the old
            // pointer over the position the refill left.
            m_bDone = true;
            throw;
        }
        m_p = m_pInput->m_pCur;
        m_pEnd = m_pInput->m_pBuffer + m_pInput->m_nLength;
        return c;
    }

    BSE::CBufferedInputStream* m_pInput;
    unsigned char* m_p;
    unsigned char* m_pEnd;
    bool m_bDone = false; // released, or a refill threw
};

} // namespace

CScanner::CScanner(BSE::CBufferedInputStream* pInput, BSE::IErrorContext* pErrorContext, TPDFCompliance nCode)
    : m_pInput(pInput), m_pErrorContext(pErrorContext), m_pText(m_aInline) {
    m_aInline[0] = 0;
    Keywords();
    SetCompliance(nCode);
}

CScanner::~CScanner() {
    // The text starts in the inline buffer and moves to the heap only when it outgrows it, so only
    // a heap buffer is freed.
    if (m_pText != m_aInline)
        std::free(m_pText);
}

// Sets the limits for the tokens read from now on. A non-zero code below 0x1600 gets the first
// string limit whatever part it belongs to, so that test has to stay first. UINT64_MAX stands for
// no limit, as no text length can exceed it.
void CScanner::SetCompliance(TPDFCompliance nCode) {
    const CCompliance compliance(nCode);
    m_bStrict = compliance.IsPDFA();
    if (nCode != 0 && nCode < 0x1600)
        m_nMaxStringLength = kMaxPdfA1StringBytes;
    else if (compliance.GetPart() >= 2)
        m_nMaxStringLength = kMaxPdfA2StringBytes;
    else
        m_nMaxStringLength = UINT64_MAX;
    m_nMaxNameLength = nCode != 0 && nCode <= 0x1FFF ? 127 : UINT64_MAX;
}

void CScanner::Report(uint32_t nCode) {
    BSE::ReportError(m_pErrorContext, new CError(nCode));
}

// Text buffer ---------------------------------------------------------------------------------

void CScanner::ClearText() {
    // Keeps the buffer and its capacity, so the room made for one long token serves the later
    // ones.
    m_nTextLength = 0;
    m_bTextCut = false;
}

// Grows while one byte is still free, which leaves room for the zero that FinishText writes. Once
// the text is cut, further bytes are dropped without an error; the readers go on consuming input,
// so the token still ends at its proper place.
void CScanner::AppendText(int c) {
    if (m_nTextLength + 1 >= m_nTextCapacity) {
        if (m_nTextLength >= kMaxTokenTextBytes) {
            m_bTextCut = true;
            return;
        }
        const size_t nNeeded = m_nTextLength + 2;
        // Rounds up to a multiple of 65536. A full buffer of 65536 holds 65535 bytes of text, so
        // nNeeded is 65537 and the new size 131072.
        const size_t nNew = (nNeeded + 65535) / 65536 * 65536;
        char* p = static_cast<char*>(std::malloc(nNew));
        // The old buffer is still in place when this throws, so the destructor finds a valid
        // pointer.
        if (p == nullptr)
            throw BSE::GetOutOfMemoryError();
        std::memcpy(p, m_pText, m_nTextLength);
        if (m_pText != m_aInline)
            std::free(m_pText);
        m_pText = p;
        m_nTextCapacity = nNew;
    }
    m_pText[m_nTextLength++] = static_cast<char>(c);
}

void CScanner::FinishText() {
    // The zero is not counted in the length. A string can hold zero bytes of its own, for example
    // from "\000", so its extent is told by m_nTextLength and not by the terminator.
    m_pText[m_nTextLength] = 0;
}

// Tokens --------------------------------------------------------------------------------------

bool CScanner::NextToken() {
    // The flags describe the white space in front of the token about to be read and are filled in
    // strict mode only.
    m_bSingleSpace = m_bSingleEOL = m_bEndsWithEOL = false;
    CCursor in(m_pInput.Get());
    for (;;) {
        // White space. Its first two bytes are looked at one by one (in strict mode they tell
        // the flags); the rest of a run is skipped a window at a time, so that a run of
        // gigabytes (a zero-filled content stream) costs little and counts nothing.
        int n = 0;
        int nPrevious = -1;
        int c = in.Peek();
        while (IsWhite(c)) {
            if (n >= 2) {
                const int nLast = in.SkipWhite();
                if (m_bStrict) {
                    // A run of three or more bytes is neither a single space nor a single line
                    // end; only its last byte still matters. The counter stays at 2, so each
                    // further window comes through here again.
                    m_bSingleSpace = m_bSingleEOL = false;
                    m_bEndsWithEOL = nLast == '\r' || nLast == '\n';
                }
                c = in.Peek();
                continue;
            }
            if (m_bStrict) {
                const bool bEOL = c == '\r' || c == '\n';
                if (n == 0) {
                    m_bSingleSpace = c == ' ';
                    m_bSingleEOL = bEOL;
                } else {
                    // Of the two-byte runs only CR LF counts as a single line end. LF LF clears
                    // this flag, but m_bEndsWithEOL is still set.
                    m_bSingleEOL = m_bSingleEOL && c == '\n' && nPrevious == '\r';
                    m_bSingleSpace = false;
                }
                m_bEndsWithEOL = bEOL;
                nPrevious = c;
            }
            ++n;
            in.Advance();
            c = in.Peek();
        }
        if (c < 0) {
            m_nKind = eTokEnd;
            return false;
        }
        if (c != '%')
            break;
        // A comment, its line end included.
        in.Advance();
        // The line end is consumed as part of the comment and sets no flag. The outer loop then
        // starts over, since white space or another comment may follow.
        for (c = in.Peek(); c >= 0 && c != '\r' && c != '\n'; c = in.Peek())
            in.Advance();
        if (c == '\r') {
            in.Advance();
            if (in.Peek() == '\n')
                in.Advance();
        } else if (c == '\n') {
            in.Advance();
        }
    }
    // The code below and the readers use the stream directly, so the position must be back in it
    // before Tell and Peek.
    in.Release();
    if (m_bRecordPosition)
        m_nTokenStart = Tell();
    // Stays the answer for a lone ">", for "<" at the end of input and for a sign without a number
    // in strict mode. An invalid token still returns true; only the end of input returns false.
    m_nKind = eTokInvalid;
    const int c = Peek();
    switch (c) {
    case '(':
        Advance();
        ReadLiteralString();
        break;
    case '<':
        Advance();
        // The second byte is only peeked at: unless it is another "<", it belongs to the
        // hexadecimal string and must be left for ReadHexString.
        if (Peek() == '<') {
            Advance();
            m_nKind = eTokDictBegin;
        } else if (Peek() >= 0) {
            ReadHexString();
        }
        break;
    case '>':
        Advance();
        if (Peek() == '>') {
            Advance();
            m_nKind = eTokDictEnd;
        }
        break;
    case '[':
        Advance();
        m_nKind = eTokArrayBegin;
        break;
    case ']':
        Advance();
        m_nKind = eTokArrayEnd;
        break;
    case '/':
        Advance();
        ReadName();
        break;
    case '+': case '-': case '.':
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        ReadNumber(c);
        break;
    default:
        // Takes regular bytes and also the stray delimiters ")", "{" and "}". ReadKeyword consumes
        // at least one byte, so the scanner cannot get stuck on them.
        ReadKeyword();
        break;
    }
    return true;
}

// Starts behind the opening parenthesis and keeps balanced inner ones as text: "(a(b)c)" gives
// "a(b)c". The end of input closes the string as well, and what was read so far is the token.
void CScanner::ReadLiteralString() {
    ClearText();
    int nDepth = 1;
    for (;;) {
        int c = Peek();
        if (c < 0)
            break;
        Advance();
        if (c == '(') {
            ++nDepth;
            AppendText(c);
        } else if (c == ')') {
            if (--nDepth == 0)
                break;
            AppendText(c);
        } else if (c == '\\') {
            c = Peek();
            if (c < 0)
                break;
            Advance();
            switch (c) {
            case 'n': AppendText('\n'); break;
            case 'r': AppendText('\r'); break;
            case 't': AppendText('\t'); break;
            case 'b': AppendText('\b'); break;
            case 'f': AppendText('\f'); break;
            // A backslash before a line end joins the lines: neither goes into the text, and CR LF
            // counts as one line end.
            case '\r':
                if (Peek() == '\n')
                    Advance();
                break;
            case '\n':
                break;
            default:
                if (c >= '0' && c <= '7') {
                    // Reads one to three octal digits and keeps the low eight bits: "\53" is 43, a
                    // plus sign, and "\501" is 321, which is cut to 65, the letter A.
                    int v = c - '0';
                    for (int i = 1; i < 3; ++i) {
                        const int d = Peek();
                        if (d < '0' || d > '7')
                            break;
                        Advance();
                        v = v * 8 + (d - '0');
                    }
                    AppendText(v & 0xFF);
                } else {
                    // The backslash is dropped and the byte kept. This also serves "\(", "\)" and
                    // "\\", which therefore do not touch the nesting depth.
                    AppendText(c);
                }
                break;
            }
        } else if (c == '\r') {
            // An unescaped line end becomes one LF, whether it was written as CR, LF or CR LF.
            if (Peek() == '\n')
                Advance();
            AppendText('\n');
        } else {
            AppendText(c);
        }
    }
    FinishText();
    m_nKind = eTokString;
    // The token is complete before the report. A string over the compliance limit is reported but
    // not shortened to it.
    if (m_bTextCut || m_nTextLength > m_nMaxStringLength)
        Report(MSG::kStringLengthExceedsTheLimitDefined);
}

void CScanner::ReadHexString() {
    ClearText();
    int nHigh = -1;
    bool bInvalid = false;
    for (;;) {
        const int c = Peek();
        if (c < 0)
            break;
        if (c == '>') {
            Advance();
            break;
        }
        Advance();
        if (IsWhite(c))
            continue;
        const int v = HexValue(c);
        if (v < 0) {
            bInvalid = true;
            // Consumes the rest up to and including ">", so that the remains of a bad string are
            // not read as further tokens.
            for (int d = Peek(); d >= 0; d = Peek()) {
                Advance();
                if (d == '>')
                    break;
            }
            break;
        }
        if (nHigh < 0) {
            nHigh = v;
        } else {
            AppendText(nHigh << 4 | v);
            nHigh = -1;
        }
    }
    if (bInvalid) {
        FinishText();
        m_nKind = eTokInvalid;
        return;
    }
    if (nHigh >= 0) {
        // A last digit without a partner is taken as the high half of a byte: "<415>" gives the
        // bytes 0x41 and 0x50.
        AppendText(nHigh << 4);
        if (m_bStrict)
            Report(MSG::kHexadecimalStringContainsAnOddNumber);
    }
    FinishText();
    m_nKind = eTokString;
    if (m_bTextCut || m_nTextLength > m_nMaxStringLength)
        Report(MSG::kStringLengthExceedsTheLimitDefined);
}

// Starts behind the slash and ends before the first white-space or delimiter byte, so "/" followed
// by a space is an empty name. "#" with two hexadecimal digits is one byte: "/A#20B" gives "A B".
// If a regular byte that is no digit comes too early, the "#" and a digit already read are dropped
// and that byte is kept: "/A#xB" gives "AxB".
void CScanner::ReadName() {
    ClearText();
    for (;;) {
        int c = Peek();
        if (c < 0 || !IsRegular(c))
            break;
        Advance();
        if (c != '#') {
            AppendText(c);
            continue;
        }
        c = Peek();
        if (c < 0) {
            AppendText(0);
            break;
        }
        const int h = HexValue(c);
        if (h < 0) {
            if (!IsRegular(c))
                break;
            Advance();
            AppendText(c);
            continue;
        }
        Advance();
        c = Peek();
        if (c < 0) {
            AppendText(h << 4);
            break;
        }
        const int l = HexValue(c);
        if (l < 0) {
            if (!IsRegular(c))
                break;
            Advance();
            AppendText(c);
            continue;
        }
        Advance();
        AppendText(h << 4 | l);
    }
    m_nKind = eTokName;
    if (m_bTextCut || m_nTextLength > m_nMaxNameLength) {
        Report(MSG::kNameIsLongerThan127Bytes);
        // Only strict mode shortens the name. This has to come before FinishText, which puts the
        // zero at the final length.
        if (m_bStrict && m_nTextLength > m_nMaxNameLength)
            m_nTextLength = static_cast<uint32_t>(m_nMaxNameLength);
    }
    FinishText();
}

void CScanner::ReadNumber(int c) {
    CCursor in(m_pInput.Get());
    m_bNumberCut = false;
    bool bNegative = false;
    bool bSign = false;
    // Accepts several signs, of which the last counts: "--5" is -5 and "-+5" is 5. Outside strict
    // mode the result is set to integer 0 here already, for the case that no number follows.
    while (c == '+' || c == '-') {
        bNegative = c == '-';
        bSign = true;
        in.Advance();
        if (!m_bStrict) {
            m_nKind = eTokInteger;
            m_nIntValue = 0;
            m_dRealValue = 0;
        }
        c = in.Peek();
    }
    if (bSign && !IsDigit(c) && c != '.')
        return; // integer 0 (non-strict) or invalid (strict); what follows is the next token
    // The largest value that is still multiplied by 10.
    constexpr uint64_t kAccumulateBelow = 0x0CCCCCCCCCCCCCCCull;
    uint64_t nValue = 0;
    int64_t nExponent = 0;
    bool bPoint = false;
    bool bStopped = false;
    for (;; c = in.Peek()) {
        if (IsDigit(c)) {
            in.Advance();
            // The bound is 922337203685477580, so the largest result of this step is
            // 9223372036854775799, which fits a signed 64-bit integer. Later digits only raise the
            // exponent, or are ignored behind the point. "12345678901234567890" keeps 19 digits
            // and gets exponent 1.
            if (!bStopped && nValue < kAccumulateBelow) {
                nValue = nValue * 10 + static_cast<uint64_t>(c - '0');
                if (bPoint)
                    --nExponent;
            } else {
                bStopped = true;
                if (!bPoint)
                    ++nExponent;
            }
        } else if (c == '.' && !bPoint) {
            // Only the first point is part of the number. In "1.2.3" the second one ends it, and
            // ".3" is then dropped as trailing regular bytes, which sets m_bNumberCut.
            in.Advance();
            bPoint = true;
        } else {
            break;
        }
    }
    // Regular bytes after the number are dropped: "1e5" is the integer 1.
    for (c = in.Peek(); IsRegular(c); c = in.Peek()) {
        in.Advance();
        m_bNumberCut = true;
    }
    // A number with too many digits becomes a real even without a point. "12.50" arrives here as
    // 1250 with exponent -2 and is divided by 100 to 12.5.
    if (bPoint || bStopped) {
        double d = static_cast<double>(nValue);
        // Powers of ten up to 10^22 are exact doubles: dividing or multiplying by one rounds once.
        static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        constexpr int64_t kExactLimit = 22;
        // Up to 2^53 the digits are an exact double as well, so the division works on two exact
        // operands. Other values go through pow and may be rounded more than once.
        if (nExponent < 0 && nExponent >= -kExactLimit && nValue <= (uint64_t{1} << 53))
            d /= kExactPowers[-nExponent];
        else if (nExponent > 0 && nExponent <= kExactLimit && nValue <= (uint64_t{1} << 53))
            d *= kExactPowers[nExponent];
        else if (nExponent != 0)
            d *= std::pow(10.0, static_cast<double>(nExponent));
        if (bNegative)
            d = -d;
        m_nKind = eTokReal;
        m_dRealValue = d;
        // Converting a double outside the range of int64_t is undefined, so such values, infinity
        // included, are clamped first. Others are cut toward zero: 3.7 gives 3 and -3.7 gives -3.
        if (!(d == d))
            m_nIntValue = 0;
        else if (d >= 9.2233720368547758e18)
            m_nIntValue = INT64_MAX;
        else if (d <= -9.2233720368547758e18)
            m_nIntValue = INT64_MIN;
        else
            m_nIntValue = static_cast<int64_t>(d);
        return;
    }
    m_nKind = eTokInteger;
    // Without early stop the value is below 9223372036854775807 + 1.
    m_nIntValue = bNegative ? -static_cast<int64_t>(nValue) : static_cast<int64_t>(nValue);
    // Sets the real value too, so a caller that accepts either kind can read it without looking at
    // the kind.
    m_dRealValue = static_cast<double>(m_nIntValue);
}

// Needs at least one byte left, which NextToken has made sure of. The whole run of regular bytes
// is consumed even when it is too long to be a keyword.
void CScanner::ReadKeyword() {
    CCursor in(m_pInput.Get());
    char aRun[kLongestKeyword + 1];
    size_t n = 0;
    bool bLong = false;
    int c = in.Peek();
    in.Advance(); // the first byte, whatever its class
    aRun[n++] = static_cast<char>(c);
    // A zero byte among the kept ones is noted as they are kept (no keyword holds one).
    bool bZero = c == 0;
    for (c = in.Peek(); IsRegular(c); c = in.Peek()) {
        in.Advance();
        if (n < kLongestKeyword) {
            aRun[n++] = static_cast<char>(c);
            bZero = bZero || c == 0;
        } else {
            // Without this mark "endstreamx" would be cut to its first nine bytes and found as
            // "endstream".
            bLong = true;
        }
    }
    aRun[n] = 0;
    m_nKind = bLong || bZero ? eTokUnknown : Keywords().Find(aRun, n);
}

// Positional operations -----------------------------------------------------------------------

int64_t CScanner::SkipStreamLineEnd() {
    // Called where the data of a stream is about to begin; answers the position of its first byte.
    // LF and CR LF are valid separators. A lone CR, or spaces with an optional line end behind
    // them, are skipped but not valid, and any other byte is left as data.
    m_bStreamSeparatorValid = false;
    int c = Peek();
    bool bValid = false;
    if (c == '\r') {
        Advance();
        if (Peek() == '\n') {
            Advance();
            bValid = true;
        }
    } else if (c == '\n') {
        Advance();
        bValid = true;
    } else if (c == ' ') {
        while (Peek() == ' ')
            Advance();
        c = Peek();
        if (c == '\r') {
            Advance();
            if (Peek() == '\n')
                Advance();
        } else if (c == '\n') {
            Advance();
        }
    }
    // Outside strict mode the flag stays false whatever was found, so it tells something only in
    // strict mode.
    if (m_bStrict)
        m_bStreamSeparatorValid = bValid;
    return Tell();
}

bool CScanner::IsRegularByte(int c) { return IsRegular(c); }

// Answers where the keyword starts and leaves the stream there. Without a keyword it answers the
// end of the input, with m_bFoundEndStream false; -1 means that a position could not be told or
// set.
int64_t CScanner::FindEndStream() {
    static const char kText[] = "endstream";
    constexpr int kLen = sizeof kText - 1;
    // Lives outside the window loop, so a keyword split between two windows is still matched.
    int nMatched = 0;
    m_bFoundEndStream = false;
    for (;;) {
        BSE::CBufferedInputStream& in = *m_pInput;
        if (in.m_pCur >= in.m_pBuffer + in.m_nLength && !in.Refill())
            break;
        const unsigned char* p = in.m_pCur;
        const unsigned char* pEnd = in.m_pBuffer + in.m_nLength;
        while (p < pEnd) {
            if (nMatched == 0) {
                const void* q = std::memchr(p, 'e', static_cast<size_t>(pEnd - p));
                if (q == nullptr) {
                    p = pEnd;
                    break;
                }
                p = static_cast<const unsigned char*>(q) + 1;
                nMatched = 1;
                continue;
            }
            const unsigned char b = *p++;
            if (b == static_cast<unsigned char>(kText[nMatched])) {
                if (++nMatched == kLen) {
                    // Tell depends on the stream's own pointer, which must first stand right
                    // behind the match. The start may lie in the window before, hence the seek.
                    in.m_pCur = const_cast<unsigned char*>(p);
                    const int64_t nPos = Tell() - kLen;
                    if (!Seek(nPos)) {
                        m_nLastPositionError = MSG::kFilesPositionCouldntBeSet;
                        return -1;
                    }
                    m_bFoundEndStream = true;
                    return nPos;
                }
            } else if (nMatched == 7 && b == 'n') {
                // In "endstrendstream" the eighth byte is an "n" where "a" was expected; with the
                // "e" before it, it forms the first two letters of the keyword.
                nMatched = 2; // the "e" of "endstre" starts the match again
            } else {
                nMatched = b == 'e' ? 1 : 0;
            }
        }
        in.m_pCur = const_cast<unsigned char*>(p);
    }
    const int64_t nEnd = Tell();
    if (nEnd < 0) {
        m_nLastPositionError = MSG::kFilesPositionCouldntBeSet;
        return -1;
    }
    // A keyword cut off by the end of input is not counted as data: if the input ends in "ends",
    // the answer lies four bytes before the end.
    return nEnd - nMatched;
}

// Skips one byte at most, so of a CR LF the LF remains.
int64_t CScanner::SkipSingleWhiteSpace() {
    const int c = Peek();
    if (c == '\r' || c == '\n' || c == ' ')
        Advance();
    return Tell();
}

// Stops in front of the white space. Delimiters do not stop it, unlike the end of a name or
// keyword.
int64_t CScanner::SkipToWhiteSpace() {
    for (int c = Peek(); c >= 0 && !IsWhite(c); c = Peek())
        Advance();
    return Tell();
}

void CScanner::SaveState(CScannerState& state) const {
    state.m_nKind = m_nKind;
    state.m_nIntValue = m_nIntValue;
    // This is the position behind the token, where reading continues after RestoreState. The text
    // has to be copied because the next string or name reuses the buffer.
    state.m_nPosition = Tell();
    if (m_nKind == eTokString || m_nKind == eTokName) {
        state.m_text.assign(m_pText, m_pText + m_nTextLength);
        state.m_nTextLength = m_nTextLength;
    } else {
        state.m_text.clear();
        state.m_nTextLength = 0;
    }
}

void CScanner::RestoreState(const CScannerState& state) {
    m_nKind = state.m_nKind;
    m_nIntValue = state.m_nIntValue;
    if (state.m_nKind == eTokString || state.m_nKind == eTokName) {
        ClearText();
        for (char c : state.m_text)
            AppendText(static_cast<unsigned char>(c));
        FinishText();
    }
    Seek(state.m_nPosition);
}

bool CScanner::Rewind() {
    const bool bOk = m_pInput->Seek(0);
    // Clears an earlier error on success, as SeekToEnd does; FindEndStream writes the error only
    // when it fails.
    m_nLastPositionError = bOk ? 0 : MSG::kFilesPositionCouldntBeSet;
    return bOk;
}

bool CScanner::SeekToEnd() {
    const bool bOk = m_pInput->Seek(-1);
    m_nLastPositionError = bOk ? 0 : MSG::kFilesPositionCouldntBeSet;
    return bOk;
}

int64_t CScanner::Length() {
    return m_pInput->GetLength();
}

// Finds the last occurrence that starts at or before the current position and leaves the stream on
// it. When there is none, the stream returns to where it was.
int64_t CScanner::FindBackward(const char* szText) {
    if (szText == nullptr || *szText == 0)
        return -1;
    const int64_t nLen = static_cast<int64_t>(std::strlen(szText));
    const int64_t nTotal = Length();
    int64_t nPos = Tell();
    if (nTotal < 0 || nPos < 0)
        return -1;
    // Candidate starts lie at or before the current position and leave room for the text.
    int64_t nLast = std::min(nPos, nTotal - nLen);
    constexpr int64_t kBlock = 8192;
    std::vector<unsigned char> buffer(static_cast<size_t>(kBlock + nLen));
    while (nLast >= 0) {
        // One block covers up to 8192 start positions and reads nLen - 1 bytes more, so that a
        // match at the last of them is complete. With nLast 10000 the starts 1809 to 10000 are
        // tried, and the next block ends at 1808.
        const int64_t nStart = std::max<int64_t>(0, nLast - kBlock + 1);
        const int64_t nCount = nLast - nStart + nLen;
        if (!Seek(nStart))
            return -1;
        if (m_pInput->ReadAll(buffer.data(), static_cast<size_t>(nCount)) != static_cast<size_t>(nCount))
            return -1;
        for (int64_t s = nLast - nStart; s >= 0; --s) {
            if (buffer[static_cast<size_t>(s)] == static_cast<unsigned char>(szText[0]) &&
                std::memcmp(&buffer[static_cast<size_t>(s)], szText, static_cast<size_t>(nLen)) == 0) {
                const int64_t nFound = nStart + s;
                return Seek(nFound) ? nFound : -1;
            }
        }
        nLast = nStart - 1;
    }
    Seek(nPos);
    return -1;
}

// Searches from the current position on and leaves the stream on the match. Unlike FindBackward it
// does not return to the old position when nothing is found.
int64_t CScanner::FindForward(const char* szText) {
    if (szText == nullptr || *szText == 0)
        return -1;
    const size_t nLen = std::strlen(szText);
    int64_t nPos = Tell();
    if (nPos < 0)
        return -1;
    constexpr size_t kBlock = 8192;
    std::vector<unsigned char> buffer(kBlock + nLen);
    size_t nKept = 0; // bytes carried over from the previous block
    for (;;) {
        const size_t nRead = m_pInput->ReadAll(buffer.data() + nKept, kBlock);
        const size_t nHave = nKept + nRead;
        if (nHave >= nLen) {
            const void* p = memmem(buffer.data(), nHave, szText, nLen);
            if (p != nullptr) {
                const int64_t nFound = nPos + (static_cast<const unsigned char*>(p) - buffer.data());
                return Seek(nFound) ? nFound : -1;
            }
        }
        if (nRead == 0)
            return -1;
        // Carries over one byte less than the text, enough to complete a match split between two
        // blocks but too short to hold a whole one. For "startxref" the first full block keeps 8
        // bytes and nPos grows by 8184, so it remains the position of buffer[0].
        const size_t nCarry = std::min(nHave, nLen - 1);
        std::memmove(buffer.data(), buffer.data() + nHave - nCarry, nCarry);
        nPos += static_cast<int64_t>(nHave - nCarry);
        nKept = nCarry;
    }
}

// Reads a line without its line end; false only when the input is already at its end. Bytes that
// do not fit are consumed and dropped, and a null buffer just skips the line.
bool CScanner::ReadLine(char* pBuffer, size_t nSize) {
    int c = Peek();
    if (c < 0) {
        if (pBuffer != nullptr && nSize > 0)
            pBuffer[0] = 0;
        return false;
    }
    size_t n = 0;
    while (c >= 0 && c != '\r' && c != '\n') {
        Advance();
        if (pBuffer != nullptr && n + 1 < nSize)
            pBuffer[n++] = static_cast<char>(c);
        c = Peek();
    }
    // Takes all line-end bytes in a row, so empty lines behind this one are skipped with it.
    while (c == '\r' || c == '\n') {
        Advance();
        c = Peek();
    }
    if (pBuffer != nullptr && nSize > 0)
        pBuffer[n] = 0;
    return true;
}

} // namespace PDF
