/*
 * Cuts a buffered PostScript byte stream into tokens, one per GetToken call. GetToken skips white
 * space and comments, picks a scan routine from the first byte of the token, and that routine
 * consumes the rest by peeking one byte and then taking it. The results are left in members that
 * the next call overwrites: the kind, the name text, the string bytes with their length, and the
 * integer and real values. An executable name is looked up in a hash index over the operator list,
 * so that its kind becomes the operator's code. Malformed tokens are reported as eTokError, and
 * scanning can continue with the next call.
 */
#include "fonts/postscript/scanner.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace PS {

namespace {

// The operator list, sorted in byte order; the code of a name is 14 plus its
// position. "ucahcestatus" is spelled so on purpose: the list has always held it.
const char* const kOperators[] = {
    "FontDirectory",
    "GlobalFontDirectory",
    "ISOLatin1Encoding",
    "StandardEncoding",
    "UserObjects",
    "abs",
    "add",
    "aload",
    "anchorsearch",
    "and",
    "arc",
    "arcn",
    "arct",
    "arcto",
    "array",
    "ashow",
    "astore",
    "atan",
    "awidthshow",
    "begin",
    "bind",
    "bitshift",
    "bytesavailable",
    "cachestatus",
    "ceiling",
    "charpath",
    "clear",
    "cleardictstack",
    "cleartomark",
    "clip",
    "clippath",
    "cliprestore",
    "clipsave",
    "closefile",
    "closepath",
    "colorimage",
    "composefont",
    "concat",
    "concatmatrix",
    "copy",
    "copypage",
    "cos",
    "count",
    "countdictstack",
    "countexecstack",
    "counttomark",
    "cshow",
    "currentblackgeneration",
    "currentcacheparams",
    "currentcmykcolor",
    "currentcolor",
    "currentcolorrendering",
    "currentcolorscreen",
    "currentcolorspace",
    "currentcolortransfer",
    "currentdash",
    "currentdevparams",
    "currentdict",
    "currentfile",
    "currentflat",
    "currentfont",
    "currentglobal",
    "currentgray",
    "currentgstate",
    "currenthalftone",
    "currenthsbcolor",
    "currentlinecap",
    "currentlinejoin",
    "currentlinewidth",
    "currentmatrix",
    "currentmiterlimit",
    "currentobjectformat",
    "currentoverprint",
    "currentpacking",
    "currentpagedevice",
    "currentpoint",
    "currentrgbcolor",
    "currentscreen",
    "currentsmoothness",
    "currentstrokeadjust",
    "currentsystemparams",
    "currenttransfer",
    "currentundercolorremoval",
    "curveto",
    "cvi",
    "cvlit",
    "cvn",
    "cvr",
    "cvrs",
    "cvs",
    "cvx",
    "def",
    "defaultmatrix",
    "definefont",
    "defineresource",
    "defineuserobject",
    "deletefile",
    "dict",
    "dictstack",
    "div",
    "dtransform",
    "dup",
    "echo",
    "end",
    "eoclip",
    "eofill",
    "eq",
    "erasepage",
    "errordict",
    "exch",
    "exec",
    "execform",
    "execstack",
    "execuserobject",
    "executeonly",
    "executive",
    "exit",
    "exp",
    "false",
    "file",
    "filenameforall",
    "fileposition",
    "fill",
    "filter",
    "findcolorrendering",
    "findencoding",
    "findfont",
    "findresource",
    "flattenpath",
    "floor",
    "flush",
    "flushfile",
    "for",
    "forall",
    "gcheck",
    "ge",
    "get",
    "getinterval",
    "globaldict",
    "glyphshow",
    "grestore",
    "grestoreall",
    "gsave",
    "gstate",
    "gt",
    "identmatrix",
    "idiv",
    "idtransform",
    "if",
    "ifelse",
    "image",
    "imagemask",
    "index",
    "ineofill",
    "ineoufill",
    "infill",
    "initclip",
    "initgraphics",
    "initmatrix",
    "instroke",
    "inufill",
    "inustroke",
    "invertmatrix",
    "itransform",
    "known",
    "kshow",
    "languagelevel",
    "le",
    "length",
    "lineto",
    "ln",
    "load",
    "log",
    "loop",
    "lt",
    "makefont",
    "makepattern",
    "mark",
    "matrix",
    "maxlength",
    "mod",
    "moveto",
    "mul",
    "ne",
    "neg",
    "newpath",
    "noaccess",
    "not",
    "null",
    "nulldevice",
    "or",
    "packedarray",
    "pathbbox",
    "pathforall",
    "pop",
    "print",
    "printobject",
    "product",
    "prompt",
    "pstack",
    "put",
    "putinterval",
    "quit",
    "rand",
    "rcheck",
    "rcurveto",
    "read",
    "readhexstring",
    "readline",
    "readonly",
    "readstring",
    "realtime",
    "rectclip",
    "rectfill",
    "rectstroke",
    "renamefile",
    "repeat",
    "resetfile",
    "resourceforall",
    "resourcestatus",
    "restore",
    "reversepath",
    "revision",
    "rlineto",
    "rmoveto",
    "roll",
    "rootfont",
    "rotate",
    "round",
    "rrand",
    "run",
    "save",
    "scale",
    "scalefont",
    "search",
    "selectfont",
    "serialnumber",
    "setblackgeneration",
    "setbox",
    "setcachedevice",
    "setcachedevice2",
    "setcachelimit",
    "setcacheparams",
    "setcharwidth",
    "setcmykcolor",
    "setcolor",
    "setcolorrendering",
    "setcolorscreen",
    "setcolorspace",
    "setcolortransfer",
    "setdash",
    "setdevparams",
    "setfileposition",
    "setflat",
    "setfont",
    "setglobal",
    "setgray",
    "setgstate",
    "sethalftone",
    "sethsbcolor",
    "setlinecap",
    "setlinejoin",
    "setlinewidth",
    "setmatrix",
    "setmiterlimit",
    "setobjectformat",
    "setoverprint",
    "setpacking",
    "setpagedevice",
    "setpattern",
    "setrgbcolor",
    "setscreen",
    "setsmoothness",
    "setstrokeadjust",
    "setsystemparams",
    "settransfer",
    "setucacheparams",
    "setundercolorremoval",
    "setvmreclaim",
    "shfill",
    "show",
    "showpage",
    "sin",
    "sqrt",
    "srand",
    "stack",
    "start",
    "startjob",
    "status",
    "statusdict",
    "stop",
    "stopped",
    "store",
    "string",
    "stringwidth",
    "stroke",
    "strokepath",
    "sub",
    "systemdict",
    "token",
    "transform",
    "translate",
    "true",
    "truncate",
    "type",
    "uappend",
    "ucache",
    "ucahcestatus",
    "ueofill",
    "ufill",
    "undef",
    "undefinefont",
    "undefineresource",
    "undefineuserobject",
    "upath",
    "userdict",
    "usertime",
    "ustroke",
    "ustrokepath",
    "version",
    "vmreclaim",
    "vmstatus",
    "wcheck",
    "where",
    "widthshow",
    "write",
    "writehexstring",
    "writeobject",
    "writestring",
    "xcheck",
    "xor",
    "xshow",
    "yshow",
};

// A code is computed from the position in the list, so inserting, removing or moving an entry
// changes the code of every operator behind it. The assertion catches a changed count but not a
// changed order.
constexpr int kOperatorCount = static_cast<int>(sizeof kOperators / sizeof kOperators[0]);
static_assert(kOperatorCount == 333);

// eRegular has to stay 0: the class table is zero-filled and then marks just the white-space and
// delimiter bytes, so every other byte, including those from 128 up, counts as regular.
enum ECharClass : unsigned char { eRegular = 0, eWhite = 1, eDelimiter = 2 };

// Lookup table with one class per byte value, built at compile time so that the tests in the
// scanning loops cost one array access.
struct CCharClasses {
    unsigned char m_aClass[256];
    constexpr CCharClasses() : m_aClass() {
        for (unsigned char c : {0, 9, 10, 12, 13, 32})
            m_aClass[c] = eWhite;
        for (unsigned char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'})
            m_aClass[c] = eDelimiter;
    }
};
constexpr CCharClasses kClasses;

// Takes the result of Peek directly. A negative value, which stands for the end of the input, is
// neither regular nor white, so loops built on these tests stop there and the table is not indexed
// below zero.
inline bool IsRegular(int b) {
    return b >= 0 && kClasses.m_aClass[b] == eRegular;
}
inline bool IsWhite(int b) {
    return b >= 0 && kClasses.m_aClass[b] == eWhite;
}
// Value 0 to 15 of a hexadecimal digit in either case, or -1 for anything else, the negative
// end-of-input value included.
inline int HexValue(int b) {
    if (b >= '0' && b <= '9')
        return b - '0';
    if (b >= 'A' && b <= 'F')
        return b - 'A' + 10;
    if (b >= 'a' && b <= 'f')
        return b - 'a' + 10;
    return -1;
}

// Significant digits kept for a real; further digits only move the exponent.
constexpr int kMaxRealDigits = 40;
// Bound of a written exponent and of the decimal scale of a real.
constexpr int kMaxExponent = 400;

// Collects the text of one name token: up to 127 bytes are stored.
class CNameText {
public:
    // Writes into the caller's buffer, which must hold kNameBufferSize bytes. The buffer has no
    // terminator until Finish is called.
    explicit CNameText(char* buffer) : m_pBuffer(buffer) {}
    // Bytes past the limit are dropped, not refused, so the callers still consume the whole token
    // and the next one starts at the right place. The last byte of the buffer is left for Finish.
    void Add(int b) {
        if (m_nLength < CScanner::kNameBufferSize - 1)
            m_pBuffer[m_nLength++] = static_cast<char>(b);
    }
    void Finish() { m_pBuffer[m_nLength] = 0; }

private:
    char* m_pBuffer;
    std::size_t m_nLength = 0;
};

} // namespace

namespace {

// The operator names by hash (FNV-1a, open addressing): a lookup compares one name in the
// common case instead of searching the sorted table.
class COperatorIndex {
public:
    // Enters each operator at its hash slot or, when that is taken, at the next free one, wrapping
    // at the end. The slots hold list positions, with -1 for free, so the names themselves are not
    // copied.
    COperatorIndex() {
        m_slots.fill(-1);
        for (int i = 0; i < kOperatorCount; ++i) {
            std::size_t slot = Hash(kOperators[i]) & kMask;
            while (m_slots[slot] >= 0)
                slot = (slot + 1) & kMask;
            m_slots[slot] = static_cast<short>(i);
        }
    }
    int Find(const char* name) const {
        // Follows the same probe sequence as the constructor, so a free slot proves that the name
        // is absent. The loop ends because the table always has free slots: 333 entries in 1024.
        for (std::size_t slot = Hash(name) & kMask;; slot = (slot + 1) & kMask) {
            const int i = m_slots[slot];
            if (i < 0)
                return -1;
            if (std::strcmp(name, kOperators[i]) == 0)
                return i;
        }
    }

private:
    // Must be a power of two, since kMask replaces the modulo when a slot is computed and when a
    // probe wraps.
    static constexpr std::size_t kSlots = 1024; // above three times the operators: short probes
    static constexpr std::size_t kMask = kSlots - 1;
    static_assert(kSlots > 2 * kOperatorCount);
    static std::size_t Hash(const char* name) {
        std::uint32_t h = 2166136261u;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
            h = (h ^ *p) * 16777619u;
        // The mask keeps just the low 10 bits, so higher bits are folded into them first.
        return h ^ (h >> 15);
    }
    std::array<short, kSlots> m_slots;
};

} // namespace

// Gives the operator's code, or eTokName for null and for names not in the list. The comparison is
// exact and case-sensitive: "abs", at position 5, gives eTokFirstOperator + 5, while "Abs" gives
// eTokName.
int CScanner::LookupOperator(const char* name) {
    if (!name)
        return eTokName;
    // Built on the first lookup and then shared by all scanners. It is not changed afterwards, and
    // the language makes the initialization of a local static thread-safe.
    static const COperatorIndex index;
    const int i = index.Find(name);
    return i >= 0 ? eTokFirstOperator + i : eTokName;
}

// The inverse of LookupOperator. Codes outside the operator range, such as those of strings or
// numbers, give null, so a caller has to test the result before using it as text.
const char* CScanner::GetOperatorName(int code) {
    if (code < eTokFirstOperator || code >= eTokFirstOperator + kOperatorCount)
        return nullptr;
    return kOperators[code - eTokFirstOperator];
}

int CScanner::GetOperatorCount() {
    return kOperatorCount;
}

CScanner::CScanner(BSE::IBasicStream<unsigned char>* input) {
    // Only the terminator: zeroing the whole buffer for every program read costs more than
    // reading a small program.
    m_aString[0] = 0;
    // For a null input no buffered stream is created. GetToken tests m_pInput before reading and
    // reports the end of the input when there is none.
    if (!BSE::IsNull(input))
        m_pInput = new BSE::CBufferedInputStream(input, false, kInputBufferSize);
}

CScanner::~CScanner() = default;

// Gives punctuation tokens a text in the same buffer that names use. Null is stored as an empty
// text.
void CScanner::SetNameText(const char* text) {
    // Cut to the buffer like a formatted copy, without the formatting.
    const std::size_t n = text != nullptr ? strnlen(text, kNameBufferSize - 1) : 0;
    // The guard also keeps a null text away from memcpy, which must not receive a null pointer
    // even for zero bytes.
    if (n > 0)
        std::memcpy(m_szName, text, n);
    m_szName[n] = 0;
}

// Consumes one line end at most, with CR LF counting as one. At any other byte it takes nothing.
void CScanner::SkipLineEnd() {
    const int b = Peek();
    if (b == '\r') {
        Take();
        if (Peek() == '\n')
            Take();
    } else if (b == '\n') {
        Take();
    }
}

// Returns false at the end of the input and true for every token, malformed ones included, so a
// caller has to look at m_iKind to notice an error. String tokens do not touch m_szName, which
// then still holds the text of an earlier token.
bool CScanner::GetToken() {
    // The values are cleared for each token. StoreStringByte appends at m_iStringLength and relies
    // on this reset, and a plain real such as 12.5 leaves m_iInteger at the 0 set here.
    m_iInteger = 0;
    m_dReal = 0.0;
    m_iStringLength = 0;
    for (;;) {
        m_iKind = eTokError;
        if (!m_pInput || m_pInput->IsEndOfData()) {
            m_iKind = eTokEOF;
            return false;
        }
        const int b = Peek();
        if (b < 0) {
            m_iKind = eTokEOF;
            return false;
        }
        if (IsWhite(b)) {
            while (IsWhite(Peek()))
                Take();
            continue;
        }
        if (b == '%') {
            // Stops in front of the line end, or at the end of the input when the comment is on an
            // unfinished last line. The loop then starts over, as a comment yields no token.
            for (int c = Peek(); c >= 0 && c != '\r' && c != '\n'; c = Peek())
                Take();
            SkipLineEnd();
            continue;
        }
        switch (b) {
        case '(':
            Take();
            ScanLiteralString();
            break;
        // Three forms share this first byte, and the second one decides: "<<" opens a dictionary,
        // "<~" a base-85 string. Otherwise the second byte is only peeked at, so ScanHexString
        // still finds it as the first digit or as the closing ">" of an empty string.
        case '<':
            Take();
            if (Peek() == '<') {
                Take();
                m_iKind = eTokDictBegin;
                SetNameText("<<");
            } else if (Peek() == '~') {
                Take();
                ScanBase85String();
            } else {
                ScanHexString();
            }
            break;
        case '>':
            Take();
            if (Peek() == '>') {
                Take();
                m_iKind = eTokDictEnd;
                SetNameText(">>");
            } else {
                m_iKind = eTokError;
                SetNameText(">");
            }
            break;
        case '[':
            Take();
            m_iKind = eTokArrayBegin;
            SetNameText("[");
            break;
        case ']':
            Take();
            m_iKind = eTokArrayEnd;
            SetNameText("]");
            break;
        case '{':
            Take();
            m_iKind = eTokProcBegin;
            SetNameText("{");
            break;
        case '}':
            Take();
            m_iKind = eTokProcEnd;
            SetNameText("}");
            break;
        case '/':
            Take();
            ScanLiteralName();
            break;
        case '+':
        case '-':
        case '.':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            ScanNumber();
            break;
        // Regular bytes that cannot start a number arrive here, and so does a ")" without an
        // opening parenthesis, which has no case of its own.
        default:
            ScanExecutableName();
            break;
        }
        return true;
    }
}

void CScanner::ScanExecutableName() {
    CNameText text(m_szName);
    // The first byte is taken without a test. For a stray ")", which is not regular, the loop
    // below would consume nothing, and the scanner would return the same position again and again.
    text.Add(Take());
    while (IsRegular(Peek()))
        text.Add(Take());
    text.Finish();
    m_iKind = LookupOperator(m_szName);
}

// Reads the name behind the slash and decodes "#" followed by two hexadecimal digits into one
// byte: "/A#42" becomes "AB". Decoded bytes are not classified again, so "#20" puts a space into
// the name. A slash with no regular byte behind it gives an empty literal name.
void CScanner::ScanLiteralName() {
    CNameText text(m_szName);
    bool bad = false;
    while (IsRegular(Peek())) {
        const int b = Take();
        if (b != '#') {
            text.Add(b);
            continue;
        }
        const int hi = HexValue(Peek());
        // The offending byte has only been peeked at, so the loop reads it as an ordinary part of
        // the name. "/A#4G" therefore keeps the full text "A#4G", but its kind is eTokError.
        if (hi < 0) {
            bad = true;
            text.Add(b);
            continue;
        }
        const int highDigit = Take();
        const int lo = HexValue(Peek());
        if (lo < 0) {
            bad = true;
            text.Add(b);
            text.Add(highDigit);
            continue;
        }
        Take();
        text.Add(hi * 16 + lo);
    }
    text.Finish();
    m_iKind = bad ? eTokError : eTokLiteralName;
}

// Decides in one pass whether a token is an integer, a radix number, a real or just a name that
// starts like a number. Since the bytes cannot be read again, the text and the state of each
// numeric form are gathered side by side, and the choice is made at the end.
void CScanner::ScanNumber() {
    CNameText text(m_szName);
    bool negative = false;
    if (Peek() == '+' || Peek() == '-') {
        negative = Peek() == '-';
        text.Add(Take());
    }

    bool isName = false;
    bool isReal = false;
    int digits = 0; // digits of the mantissa (integer part and fraction)

    // Decimal integer part, as a saturated magnitude.
    std::uint64_t magnitude = 0;
    bool magnitudeOverflow = false;

    // Radix number.
    bool radixSeen = false;
    std::uint32_t radix = 10;
    std::uint32_t radixValue = 0;
    int radixDigits = 0;

    // Real: significant digits and their decimal scale; the state at the first
    // point lets a second point restart the fraction from the integer part.
    char sig[kMaxRealDigits];
    int nSig = 0;
    int scale = 0;
    int nSigAtPoint = 0;
    int scaleAtPoint = 0;

    // Exponent.
    bool inExponent = false;
    bool exponentSignAllowed = false;
    bool exponentNegative = false;
    int exponent = 0;
    int exponentDigits = 0;

    while (IsRegular(Peek())) {
        const int b = Take();
        text.Add(b);
        // Once the token has turned out to be a name, the remaining bytes are still collected, so
        // "12abc" is one name and not a number followed by a name.
        if (isName)
            continue;
        if (inExponent) {
            // A sign is accepted just behind the "E". In "1e5-3" it comes after a digit and makes
            // the token a name.
            if (exponentSignAllowed && (b == '+' || b == '-')) {
                exponentNegative = b == '-';
                exponentSignAllowed = false;
            } else if (b >= '0' && b <= '9') {
                exponentSignAllowed = false;
                // Growth stops once the value has reached the bound, so it stays below 4000
                // however many digits are written, and the sum with the scale cannot overflow.
                if (exponent < kMaxExponent)
                    exponent = exponent * 10 + (b - '0');
                ++exponentDigits;
            } else {
                isName = true;
            }
            continue;
        }
        // Letters count as digits only after a radix above 10. This test has to come before the
        // one for an exponent: in "16#1E2" the "E" is a digit and the value is 482.
        int d = -1;
        if (b >= '0' && b <= '9')
            d = b - '0';
        else if (radix > 10)
            d = HexValue(b);
        if (d >= 0) {
            ++digits;
            if (radixSeen) {
                // Unsigned arithmetic wraps modulo 2^32, so that 32-bit patterns can be written:
                // "16#FFFFFFFF" ends up as -1.
                radixValue = radixValue * radix + static_cast<std::uint32_t>(d);
                ++radixDigits;
                continue;
            }
            if (!isReal) {
                // Testing before the multiplication keeps the magnitude far below the 64-bit
                // limit. Past 2^40 the number is already outside the integer range, and just the
                // flag matters.
                if (magnitude > (std::uint64_t(1) << 40))
                    magnitudeOverflow = true;
                else
                    magnitude = magnitude * 10 + static_cast<unsigned>(d);
            }
            // Leading zeros take no room among the significant digits, but behind the point they
            // still shift the scale: "0.05" gives the digit 5 with scale -2.
            if (nSig == 0 && d == 0) {
                if (isReal)
                    --scale;
            } else if (nSig < kMaxRealDigits) {
                sig[nSig++] = static_cast<char>('0' + d);
                if (isReal)
                    --scale;
            } else if (!isReal) {
                if (scale < kMaxExponent)
                    ++scale;
            }
            if (scale < -kMaxExponent)
                scale = -kMaxExponent;
            continue;
        }
        if (b == '.') {
            if (radixSeen) {
                isName = true;
            } else if (!isReal) {
                isReal = true;
                nSigAtPoint = nSig;
                scaleAtPoint = scale;
            } else {
                // A second point discards the fraction read so far: "1.2.3" goes back to the digit
                // 1 with scale 0, then reads the 3, and gives 1.3.
                nSig = nSigAtPoint;
                scale = scaleAtPoint;
            }
            continue;
        }
        if (b == '#') {
            // The radix has to be a plain integer written before the "#". A second "#", a point or
            // an exponent in front of it, or no digit at all makes the token a name.
            if (radixSeen || isReal || digits == 0 || magnitudeOverflow)
                isName = true;
            else {
                radixSeen = true;
                radix = static_cast<std::uint32_t>(magnitude);
                radixValue = 0;
            }
            continue;
        }
        if ((b == 'E' || b == 'e') && !radixSeen && digits > 0) {
            isReal = true;
            inExponent = true;
            exponentSignAllowed = true;
            continue;
        }
        isName = true;
    }
    text.Finish();

    // Catches tokens that break off before they are complete, such as "-", ".", "1e" and "16#".
    // They become names.
    if (digits == 0 || (inExponent && exponentDigits == 0) || (radixSeen && radixDigits == 0))
        isName = true;
    if (isName) {
        // No operator lookup is needed here, because no name in the list starts with a digit, a
        // sign or a point.
        m_iKind = eTokName;
        return;
    }
    if (radixSeen) {
        m_iKind = eTokInteger;
        m_iInteger = static_cast<std::int32_t>(radixValue);
        if (negative)
            m_iInteger = static_cast<std::int32_t>(0u - radixValue);
        // Integers also fill the real value, so code that accepts either kind of number can read
        // m_dReal alone.
        m_dReal = m_iInteger;
        return;
    }
    // The negative range reaches one further: "-2147483648" is still an integer, while
    // "2147483648" becomes a real.
    const std::uint64_t limit = negative ? std::uint64_t(1) << 31 : (std::uint64_t(1) << 31) - 1;
    if (!isReal && !magnitudeOverflow && magnitude <= limit) {
        m_iKind = eTokInteger;
        // Negated in 64 bits, because 2147483648 has no positive counterpart in 32 bits.
        m_iInteger = negative ? static_cast<std::int32_t>(0 - static_cast<std::int64_t>(magnitude))
                              : static_cast<std::int32_t>(magnitude);
        m_dReal = m_iInteger;
        return;
    }
    // A real, or a decimal integer beyond the 32-bit range.
    double value = 0.0;
    if (nSig > 0) {
        // Combines the position of the point with the written exponent: "1.5e3" has the digits 15,
        // scale -1 and exponent 3, so the text to convert is "15e2", which is 1500.
        int e = scale + (exponentNegative ? -exponent : exponent);
        char buffer[kMaxRealDigits + 16];
        std::memcpy(buffer, sig, static_cast<std::size_t>(nSig));
        const int n =
            nSig + std::snprintf(buffer + nSig, sizeof buffer - static_cast<std::size_t>(nSig), "e%d", e);
        // Unlike strtod, from_chars does not depend on the locale. It leaves the value unchanged
        // when the result is out of range. The sign of e then tells the two cases apart, because
        // at most 40 digits with no positive exponent cannot be too large for a double.
        const auto result = std::from_chars(buffer, buffer + n, value);
        // Out of range: too small is 0, too large is infinite.
        if (result.ec == std::errc::result_out_of_range)
            value = e > 0 ? HUGE_VAL : 0.0;
    }
    m_iKind = eTokReal;
    m_dReal = negative ? -value : value;
    // A decimal integer too large for 32 bits is reported as a real, but its integer value is set
    // to the nearest limit instead of staying 0.
    if (!isReal)
        m_iInteger = negative ? INT32_MIN : INT32_MAX;
}

// Bytes beyond the buffer are dropped while the caller reads on to the end of the string, so an
// overlong string is cut but does not disturb the tokens after it. One byte is kept for the
// terminator.
void CScanner::StoreStringByte(int byte) {
    if (m_iStringLength < static_cast<int>(kStringBufferSize) - 1)
        m_aString[m_iStringLength++] = static_cast<unsigned char>(byte);
}

// Starts behind the opening parenthesis. Balanced inner parentheses belong to the string, so
// "(a(b)c)" gives "a(b)c", while escaped ones are stored without being counted. A string cut off
// by the end of the input is still returned as a string with what was read.
void CScanner::ScanLiteralString() {
    std::int64_t depth = 1;
    for (;;) {
        const int b = Take();
        if (b < 0)
            break;
        if (b == '(') {
            ++depth;
            StoreStringByte(b);
        } else if (b == ')') {
            if (--depth == 0)
                break;
            StoreStringByte(b);
        } else if (b == '\\') {
            const int e = Take();
            if (e < 0)
                break;
            switch (e) {
            case 'n':
                StoreStringByte('\n');
                break;
            case 'r':
                StoreStringByte('\r');
                break;
            case 't':
                StoreStringByte('\t');
                break;
            case 'b':
                StoreStringByte('\b');
                break;
            case 'f':
                StoreStringByte('\f');
                break;
            // A backslash before a line end joins the lines: nothing is stored, and CR LF is
            // dropped as a pair.
            case '\r':
                if (Peek() == '\n')
                    Take();
                break;
            case '\n':
                break;
            default:
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    // Takes up to two more octal digits, so "\101" is byte 65 and "\1012" is that
                    // byte followed by "2". Three digits can reach 511, hence the mask to eight
                    // bits.
                    for (int i = 0; i < 2 && Peek() >= '0' && Peek() <= '7'; ++i)
                        value = value * 8 + (Take() - '0');
                    StoreStringByte(value & 0xFF);
                } else {
                    // For any other byte the backslash is dropped and the byte kept, which also
                    // covers escaped parentheses and the backslash itself.
                    StoreStringByte(e);
                }
                break;
            }
        } else if (b == '\r') {
            // An unescaped line end is stored as a single LF, whichever form the input uses.
            if (Peek() == '\n')
                Take();
            StoreStringByte('\n');
        } else {
            StoreStringByte(b);
        }
    }
    m_aString[m_iStringLength] = 0;
    m_iKind = eTokString;
}

// Pairs digits into bytes, with high holding the first digit of a pair or -1 between pairs. White
// space may stand anywhere, even inside a pair.
void CScanner::ScanHexString() {
    int high = -1;
    for (;;) {
        const int b = Take();
        if (b < 0 || b == '>')
            break;
        if (b == ' ' || b == '\t' || b == '\n' || b == '\f' || b == '\r')
            continue;
        const int d = HexValue(b);
        if (d < 0) {
            // Reads on to the closing ">" so that the next token does not start inside the bad
            // string, then discards the bytes stored so far.
            for (int c = Take(); c >= 0 && c != '>'; c = Take()) {
            }
            m_iStringLength = 0;
            m_aString[0] = 0;
            m_iKind = eTokError;
            return;
        }
        if (high < 0) {
            high = d;
        } else {
            StoreStringByte(high * 16 + d);
            high = -1;
        }
    }
    if (high >= 0)
        StoreStringByte(high * 16);
    m_aString[m_iStringLength] = 0;
    m_iKind = eTokString;
}

// Decodes base-85 text behind "<~": five digits from "!" (0) to "u" (84) make four bytes, high
// byte first. Errors in the value of a group only set bad, so reading continues to the end marker
// before the string is rejected.
void CScanner::ScanBase85String() {
    bool bad = false;
    std::uint64_t group = 0;
    int count = 0;
    const auto fail = [this]() {
        m_iStringLength = 0;
        m_aString[0] = 0;
        m_iKind = eTokError;
    };
    for (;;) {
        const int b = Take();
        if (b < 0 || b == '~') {
            if (b == '~' && Peek() == '>')
                Take();
            break;
        }
        if (b <= 32)
            continue;
        if (b == 'z') {
            // The short form for four zero bytes is allowed only between groups; within one it
            // makes the string bad.
            if (count != 0)
                bad = true;
            else
                for (int i = 0; i < 4; ++i)
                    StoreStringByte(0);
            continue;
        }
        if (b < '!' || b > 'u') {
            fail();
            return;
        }
        group = group * 85 + static_cast<unsigned>(b - '!');
        if (++count == 5) {
            // Five digits can reach 85^5 - 1 = 4437053124, more than 32 bits hold. The group is
            // therefore summed in 64 bits and tested before it is split.
            if (group > 0xFFFFFFFFu)
                bad = true;
            else
                for (int shift = 24; shift >= 0; shift -= 8)
                    StoreStringByte(static_cast<int>((group >> shift) & 0xFF));
            group = 0;
            count = 0;
        }
    }
    // One leftover digit does not carry enough for a whole byte, so it is an error, whereas n
    // digits from two to four give n - 1 bytes.
    if (count == 1) {
        fail();
        return;
    }
    if (count > 1) {
        // Padding with the highest digit makes up for the digits left out, so that the bytes kept
        // come out right. For "5l" the digits 20 and 75 are padded to 1090685999, whose top byte
        // is 65, the letter "A".
        for (int i = count; i < 5; ++i)
            group = group * 85 + 84;
        if (group > 0xFFFFFFFFu)
            bad = true;
        else
            for (int i = 0, shift = 24; i < count - 1; ++i, shift -= 8)
                StoreStringByte(static_cast<int>((group >> shift) & 0xFF));
    }
    if (bad) {
        fail();
        return;
    }
    m_aString[m_iStringLength] = 0;
    m_iKind = eTokString;
}

} // namespace PS
