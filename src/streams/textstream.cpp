/*
 * Converts between text and encoded bytes over a byte stream, with one class for output and one
 * for input. Output calls end in PutText for UTF-16 or PutBytes for bytes, which turn line feeds
 * into the chosen line end and collect encoded bytes in m_buffer until FlushIfFull passes them on.
 * Printf formats conversion by conversion, while WriteFormat formats the whole text first. Input
 * reads some bytes ahead to find a byte order mark, then decodes code points and hands them out as
 * UTF-16 units. Buffered output reaches the byte stream only at 8192 bytes, on Flush or on
 * destruction.
 */
#include "streams/textstream.h"

#include <climits>
#include <cstring>

#include "base/format.h"
#include "base/text.h"
#include "base/trace.h"

namespace BSE {

namespace {

// The buffer is written to the byte stream when it holds this much.
constexpr std::size_t kFlushSize = 8192;
// UTF-16 text is encoded in runs of at most this many units.
constexpr std::size_t kTextChunk = 4096;
// Widths and precisions of Printf conversions are cut to this.
constexpr int kMaxFieldWidth = 4096;
// WriteFormatV's formatting buffer: first and largest size in units.
constexpr std::size_t kFormatStart = 1024;
constexpr std::size_t kFormatMax = 1 << 22;
// The most bytes the text reader reads ahead.
constexpr std::size_t kMaxReadAhead = 1 << 20;

// A stream that first delivers the bytes read ahead from its source, then the rest
// of the source. It cannot go back.
class CReadAheadStream : public CObject, public IBasicStream<unsigned char> {
public:
    // The head is read from the source right here, so the source's own position is already past it
    // when the constructor returns.
    CReadAheadStream(IBasicStream<unsigned char>* source, std::size_t limit) : m_pSource(source) {
        // At least 4 bytes, so that the longest mark looked for, 3 bytes, fits even with a limit
        // of 0.
        if (limit < 4)
            limit = 4;
        if (limit > kMaxReadAhead)
            limit = kMaxReadAhead;
        if (m_pSource && m_pSource->IsValid()) {
            m_head.resize(limit);
            // Cut to the bytes really read; a short source gives a short head. The vector keeps
            // this size afterwards, so the pointer from GetHead stays valid as long as the object.
            m_head.resize(m_pSource->ReadAll(m_head.data(), limit));
        }
    }

    bool IsValid() const override { return m_pSource && m_pSource->IsValid(); }
    bool Reset() override { return false; }
    std::size_t GetBlockSize() override { return kDefaultBlockSize; }
    // One call never mixes head and source: with 10 bytes of head left and n = 100 it answers 10,
    // and the next call goes to the source. Callers must accept short reads.
    std::size_t Read(unsigned char* buffer, std::size_t n) override {
        if (buffer == nullptr || n == 0)
            return 0;
        if (m_nHeadPos < m_head.size()) {
            std::size_t take = m_head.size() - m_nHeadPos;
            if (take > n)
                take = n;
            std::memcpy(buffer, m_head.data() + m_nHeadPos, take);
            m_nHeadPos += take;
            return take;
        }
        return m_pSource ? m_pSource->Read(buffer, n) : 0;
    }

    const unsigned char* GetHead() const { return m_head.data(); }
    std::size_t GetHeadLength() const { return m_head.size(); }
    // Sets the position counted from the start of the head, not from the current one, and stops at
    // its end.
    void SkipHead(std::size_t n) { m_nHeadPos = n < m_head.size() ? n : m_head.size(); }

protected:
    ~CReadAheadStream() override = default;

private:
    CObjectPtr<IBasicStream<unsigned char>> m_pSource;
    std::vector<unsigned char> m_head;
    std::size_t m_nHeadPos = 0;
};

} // namespace

// ---------------------------------------------------------------------------------
// CTextOutputStream

CTextOutputStream::CTextOutputStream(IBasicStream<unsigned char>* stream, int encoding,
                                     bool byteOrderMark, int lineEnd)
    : m_pStream(stream), m_nEncoding(encoding), m_nLineEnd(lineEnd) {
    switch (encoding) {
    case 1:
    case 5:
        m_nOutputCode = eEncodingLocal;
        break;
    case 2:
        m_nOutputCode = eEncodingUtf8;
        break;
    case 3:
        m_nOutputCode = MakeEncodingCode(eEncodingUtf16, eByteOrderLittleEndian);
        break;
    default:
        // An unsupported encoding is traced and treated as 3, little-endian UTF-16, so m_nEncoding
        // and m_nOutputCode agree.
        BSE_TRACE("E", "Text Output Stream", "Encoding not supported.");
        m_nEncoding = 3;
        m_nOutputCode = MakeEncodingCode(eEncodingUtf16, eByteOrderLittleEndian);
        break;
    }
    // The range test relies on CRLF being the lowest and CR the highest of the line end values.
    if (m_nLineEnd < eLineEndCRLF || m_nLineEnd > eLineEndCR)
        m_nLineEnd = eLineEndLF;
    // Room for the overshoot: the buffer may hold 8191 bytes when a run of 4096 units arrives,
    // which makes 12287 bytes if each unit gives one byte.
    m_buffer.reserve(kFlushSize + kFlushSize / 2);
    // The mark only enters the buffer here, so it precedes all text and goes out with the first
    // flush. The local encoding has none.
    if (byteOrderMark) {
        static const unsigned char kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
        static const unsigned char kUtf16Mark[] = {0xFF, 0xFE};
        if (m_nOutputCode == eEncodingUtf8)
            m_buffer.insert(m_buffer.end(), kUtf8Mark, kUtf8Mark + 3);
        else if (m_nOutputCode != eEncodingLocal)
            m_buffer.insert(m_buffer.end(), kUtf16Mark, kUtf16Mark + 2);
    }
}

// Without this, up to 8191 buffered bytes would be lost. A failure cannot be reported from here,
// so callers who need the result call Flush first.
CTextOutputStream::~CTextOutputStream() { Flush(); }

bool CTextOutputStream::IsValid() const { return m_pStream && m_pStream->IsValid(); }

std::int64_t CTextOutputStream::Tell() {
    if (!m_pStream)
        return -1;
    std::int64_t position = m_pStream->Tell();
    // Counts the bytes still buffered, so the answer is the place where the next byte will land:
    // 100 in the stream and 20 buffered give 120.
    return position < 0 ? -1 : position + static_cast<std::int64_t>(m_buffer.size());
}

// Hands the buffered bytes to the byte stream. The buffer is emptied even when that fails, so the
// bytes are not tried again and a broken stream cannot make the buffer grow without end.
bool CTextOutputStream::Flush() {
    if (m_buffer.empty())
        return true;
    bool ok = IsValid() && m_pStream->WriteAll(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    return ok;
}

bool CTextOutputStream::FlushIfFull() { return m_buffer.size() < kFlushSize || Flush(); }

// Takes raw bytes: no encoding and no change of line feeds. They share the buffer with the text,
// which keeps the order of mixed calls. An answer of 0 with valid arguments can also mean that the
// flush failed.
std::size_t CTextOutputStream::Write(const unsigned char* data, std::size_t n) {
    if (!IsValid() || data == nullptr)
        return 0;
    m_buffer.insert(m_buffer.end(), data, data + n);
    return FlushIfFull() ? n : 0;
}

// The line end is encoded like other text: CRLF in little-endian UTF-16 becomes the bytes 0D 00 0A
// 00.
bool CTextOutputStream::PutNewLine() {
    static const unsigned short kCrLf[] = {'\r', '\n'};
    static const unsigned short kLf[] = {'\n'};
    static const unsigned short kCr[] = {'\r'};
    switch (m_nLineEnd) {
    case eLineEndCRLF:
        AppendEncodedText(m_buffer, kCrLf, 2, m_nOutputCode);
        break;
    case eLineEndCR:
        AppendEncodedText(m_buffer, kCr, 1, m_nOutputCode);
        break;
    default:
        AppendEncodedText(m_buffer, kLf, 1, m_nOutputCode);
        break;
    }
    return FlushIfFull();
}

// Splits the text at line feeds and into runs of at most 4096 units, so the buffer is checked for
// flushing after each run and does not grow with the length of the text.
bool CTextOutputStream::PutText(const unsigned short* text, std::size_t n) {
    bool ok = true;
    std::size_t i = 0;
    while (i < n) {
        if (text[i] == '\n') {
            // The call stands before "&& ok" so that it runs even after an earlier failure; the
            // other way round, the rest of the text would be skipped.
            ok = PutNewLine() && ok;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && text[end] != '\n' && end - i < kTextChunk)
            ++end;
        // Keep a surrogate pair in one run.
        if (end < n && text[end] != '\n' && end - i > 1 && text[end - 1] >= 0xD800 &&
            text[end - 1] <= 0xDBFF)
            --end;
        // If place 4095 of a long run holds a high surrogate, this run has 4095 units and the pair
        // starts the next one. Encoded in two calls, the halves would not be seen as one
        // character.
        AppendEncodedText(m_buffer, text + i, end - i, m_nOutputCode);
        ok = FlushIfFull() && ok;
        i = end;
    }
    return ok;
}

bool CTextOutputStream::PutBytes(const char* text, std::size_t n) {
    bool ok = true;
    // For these encodings the bytes are copied as they are, so the caller must pass text already
    // in the output encoding. Only line feeds are replaced.
    if (m_nOutputCode == eEncodingLocal || m_nOutputCode == eEncodingUtf8) {
        std::size_t i = 0;
        while (i < n) {
            const void* lf = std::memchr(text + i, '\n', n - i);
            std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text) : n;
            m_buffer.insert(m_buffer.end(), reinterpret_cast<const unsigned char*>(text + i),
                            reinterpret_cast<const unsigned char*>(text + end));
            ok = FlushIfFull() && ok;
            if (end < n)
                ok = PutNewLine() && ok;
            // Steps over the line feed. For "a\nb" the pieces are 0 to 1 and 2 to 3; after the
            // last piece i is n + 1, which ends the loop as well.
            i = end + 1;
        }
        return ok;
    }
    // UTF-16: each byte is one unit.
    unsigned short units[kTextChunk];
    for (std::size_t i = 0; i < n;) {
        std::size_t k = 0;
        while (i < n && k < kTextChunk)
            units[k++] = static_cast<unsigned char>(text[i++]);
        // The units are at most 0xFF, so a cut between two chunks cannot split a surrogate pair.
        ok = PutText(units, k) && ok;
    }
    return ok;
}

// Writes in pieces of up to 64: a count of 150 gives 64, 64 and 22.
bool CTextOutputStream::PutPadding(std::size_t count, char fill) {
    char blanks[64];
    std::memset(blanks, fill, sizeof blanks);
    bool ok = true;
    while (count > 0) {
        std::size_t k = count < sizeof blanks ? count : sizeof blanks;
        ok = PutBytes(blanks, k) && ok;
        count -= k;
    }
    return ok;
}

bool CTextOutputStream::WriteText(const unsigned short* text, std::size_t length) {
    if (!IsValid())
        return false;
    // Null text counts as empty and succeeds; only an invalid stream or a failed write gives
    // false.
    if (text == nullptr)
        return true;
    if (length == kZeroTerminated)
        length = StrLenU16(text);
    return PutText(text, length);
}

bool CTextOutputStream::WriteText(const char* text, std::size_t length) {
    if (!IsValid())
        return false;
    if (text == nullptr)
        return true;
    // The length is measured only for this special value; any other length is taken as given, and
    // zeros inside the text are written too.
    if (length == kZeroTerminated)
        length = std::strlen(text);
    return PutBytes(text, length);
}

bool CTextOutputStream::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = PrintfV(format, args);
    va_end(args);
    return ok;
}

bool CTextOutputStream::Printf(CTextOutputStream* stream, const char* format, ...) {
    if (IsNull(stream))
        return false;
    va_list args;
    va_start(args, format);
    bool ok = stream->PrintfV(format, args);
    va_end(args);
    return ok;
}

namespace {

// One parsed conversion of a Printf format.
struct SConversion {
    char flags[8] = {};
    int nFlags = 0;
    int width = -1;
    int precision = -1;
    char length[3] = {};
    char conversion = 0;
    bool HasFlag(char f) const { return std::memchr(flags, f, nFlags) != nullptr; }
};

// The UTF-16 format of one conversion with the given length modifier, for VSPrintfU16.
void BuildSpec(unsigned short* spec, const SConversion& c, const char* length) {
    int k = 0;
    spec[k++] = '%';
    for (int i = 0; i < c.nFlags; ++i)
        spec[k++] = static_cast<unsigned char>(c.flags[i]);
    char digits[16];
    if (c.width >= 0) {
        for (const char* d = FormatInteger(c.width, digits, sizeof digits); *d; ++d)
            spec[k++] = static_cast<unsigned char>(*d);
    }
    if (c.precision >= 0) {
        spec[k++] = '.';
        for (const char* d = FormatInteger(c.precision, digits, sizeof digits); *d; ++d)
            spec[k++] = static_cast<unsigned char>(*d);
    }
    for (const char* l = length; *l; ++l)
        spec[k++] = static_cast<unsigned char>(*l);
    spec[k++] = static_cast<unsigned char>(c.conversion);
    spec[k] = 0;
}

int ClampField(int value) { return value > kMaxFieldWidth ? kMaxFieldWidth : value; }

} // namespace

// Walks the format once: literal marks the start of plain text not yet written, and p runs ahead
// to the next percent sign. Each conversion takes its arguments from args in order (width,
// precision, value), so reading one with the wrong type would shift all later ones. Writing goes
// on after a failed flush and the answer is then false, but a conversion that cannot be done ends
// the output at once, with the text before it already written.
bool CTextOutputStream::PrintfV(const char* format, va_list args) {
    if (!IsValid() || format == nullptr)
        return false;
    bool ok = true;
    const char* literal = format;
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            ++p;
            continue;
        }
        ok = PutBytes(literal, static_cast<std::size_t>(p - literal)) && ok;
        ++p;
        if (*p == '%') {
            ok = PutBytes("%", 1) && ok;
            literal = ++p;
            continue;
        }
        SConversion c;
        // At most 7 flags are kept.
        while (*p && std::strchr("-+ #0", *p) && c.nFlags < 7)
            c.flags[c.nFlags++] = *p++;
        if (*p == '*') {
            int w = va_arg(args, int);
            if (w < 0) {
                if (!c.HasFlag('-') && c.nFlags < 7)
                    c.flags[c.nFlags++] = '-';
                // A negative width from an argument means left-aligned, as in standard printf.
                // INT_MIN has no positive counterpart in int, so it gets the largest width
                // directly.
                w = w == INT_MIN ? kMaxFieldWidth : -w;
            }
            c.width = ClampField(w);
            ++p;
        } else if (*p >= '0' && *p <= '9') {
            int w = 0;
            while (*p >= '0' && *p <= '9') {
                // Stops adding digits once 4096 is reached, so a long number cannot overflow,
                // while p still passes all its digits: 99999 grows to 9999 and is then cut to
                // 4096.
                if (w < kMaxFieldWidth)
                    w = w * 10 + (*p - '0');
                ++p;
            }
            c.width = ClampField(w);
        }
        if (*p == '.') {
            ++p;
            int prec = 0;
            if (*p == '*') {
                prec = va_arg(args, int);
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') {
                    if (prec < kMaxFieldWidth)
                        prec = prec * 10 + (*p - '0');
                    ++p;
                }
            }
            // A negative precision counts as not given; a point without digits gives 0.
            c.precision = prec < 0 ? -1 : ClampField(prec);
        }
        int nLength = 0;
        while (*p && std::strchr("hlqjztL", *p) && nLength < 2)
            c.length[nLength++] = *p++;
        c.conversion = *p;
        // With a percent sign at the very end the conversion is 0 and p stays on the terminator;
        // the switch below then ends the output.
        if (*p)
            ++p;
        literal = p;

        bool longLong = nLength == 2 || c.length[0] == 'j' || c.length[0] == 'q' ||
                        c.length[0] == 'z' || c.length[0] == 't' ||
                        (c.length[0] == 'l');
        // Used by f, F, c, s and S, which pad by themselves; the other conversions pass their
        // width on in the spec.
        std::size_t width = c.width > 0 ? static_cast<std::size_t>(c.width) : 0;
        bool left = c.HasFlag('-');
        switch (c.conversion) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
        case 'p': {
            unsigned short spec[48];
            // Sized for the largest field: with width and precision cut to 4096, a converted
            // number fits in these 8256 units.
            unsigned short out[2 * kMaxFieldWidth + 64];
            int written = -1;
            switch (c.conversion) {
            case 'd':
            case 'i': {
                long long v = longLong ? va_arg(args, long long) : va_arg(args, int);
                // The value is cut to the short type before it is widened again, as the spec no
                // longer has the h: 70000 with "%hd" prints 4464.
                if (c.length[0] == 'h' && nLength == 1)
                    v = static_cast<short>(v);
                else if (c.length[0] == 'h')
                    v = static_cast<signed char>(v);
                // The value is held as long long whatever the modifier was, so the spec must say
                // "ll" to match the argument passed.
                BuildSpec(spec, c, "ll");
                written = SPrintfU16(out, sizeof out / sizeof out[0], spec, v);
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                unsigned long long v =
                    longLong ? va_arg(args, unsigned long long) : va_arg(args, unsigned int);
                if (c.length[0] == 'h' && nLength == 1)
                    v = static_cast<unsigned short>(v);
                else if (c.length[0] == 'h')
                    v = static_cast<unsigned char>(v);
                BuildSpec(spec, c, "ll");
                written = SPrintfU16(out, sizeof out / sizeof out[0], spec, v);
                break;
            }
            case 'p': {
                void* v = va_arg(args, void*);
                BuildSpec(spec, c, "");
                written = SPrintfU16(out, sizeof out / sizeof out[0], spec, v);
                break;
            }
            default: {
                if (c.length[0] == 'L') {
                    long double v = va_arg(args, long double);
                    BuildSpec(spec, c, "L");
                    written = SPrintfU16(out, sizeof out / sizeof out[0], spec, v);
                } else {
                    double v = va_arg(args, double);
                    BuildSpec(spec, c, "");
                    written = SPrintfU16(out, sizeof out / sizeof out[0], spec, v);
                }
                break;
            }
            }
            if (written < 0)
                return false;
            ok = PutText(out, StrLenU16(out)) && ok;
            break;
        }
        case 'f':
        case 'F': {
            double v = c.length[0] == 'L' ? static_cast<double>(va_arg(args, long double))
                                          : va_arg(args, double);
            char text[400];
            if (c.precision >= 0)
                FormatReal(text, sizeof text, 14, c.precision, v);
            else
                FormatReal(text, sizeof text, v);
            std::size_t n = std::strlen(text);
            const char* digits = text;
            if (!left && width > n) {
                // Zeros go between sign and digits: the text "-3.5" with width 8 becomes
                // "-00003.5". Left alignment wins over the zero flag.
                if (c.HasFlag('0')) {
                    if (*digits == '-') {
                        ok = PutBytes("-", 1) && ok;
                        ++digits;
                    }
                    ok = PutPadding(width - n, '0') && ok;
                } else {
                    ok = PutPadding(width - n, ' ') && ok;
                }
            }
            ok = PutBytes(digits, std::strlen(digits)) && ok;
            if (left && width > n)
                ok = PutPadding(width - n, ' ') && ok;
            break;
        }
        case 'c': {
            char ch = static_cast<char>(va_arg(args, int));
            if (!left && width > 1)
                ok = PutPadding(width - 1, ' ') && ok;
            // Goes through PutBytes, so a line feed given as a character becomes the stream's line
            // end.
            ok = PutBytes(&ch, 1) && ok;
            if (left && width > 1)
                ok = PutPadding(width - 1, ' ') && ok;
            break;
        }
        case 's': {
            const char* s = va_arg(args, const char*);
            std::size_t n = 0;
            if (s != nullptr) {
                if (c.precision >= 0) {
                    // The search stops after precision bytes, so a string without terminator can
                    // be printed with "%.*s" when it has at least that many. A null pointer is
                    // written as an empty string, with its padding. Width and precision count
                    // bytes, not characters.
                    const void* z = std::memchr(s, 0, static_cast<std::size_t>(c.precision));
                    n = z ? static_cast<std::size_t>(static_cast<const char*>(z) - s)
                          : static_cast<std::size_t>(c.precision);
                } else {
                    n = std::strlen(s);
                }
            }
            if (!left && width > n)
                ok = PutPadding(width - n, ' ') && ok;
            if (n)
                ok = PutBytes(s, n) && ok;
            if (left && width > n)
                ok = PutPadding(width - n, ' ') && ok;
            break;
        }
        case 'S': {
            // The UTF-16 counterpart of s: the argument points to 16-bit units, and width and
            // precision count units, so a surrogate pair counts as two.
            const unsigned short* s = va_arg(args, const unsigned short*);
            std::size_t n = 0;
            if (s != nullptr) {
                std::size_t limit = c.precision >= 0 ? static_cast<std::size_t>(c.precision)
                                                     : static_cast<std::size_t>(-1);
                while (n < limit && s[n])
                    ++n;
            }
            if (!left && width > n)
                ok = PutPadding(width - n, ' ') && ok;
            if (n)
                ok = PutText(s, n) && ok;
            if (left && width > n)
                ok = PutPadding(width - n, ' ') && ok;
            break;
        }
        default:
            // An unknown conversion: its argument type is unknown, so the output ends.
            return false;
        }
    }
    // The plain text after the last conversion, or the whole format when it has none.
    ok = PutBytes(literal, static_cast<std::size_t>(p - literal)) && ok;
    return ok;
}

bool CTextOutputStream::WriteFormat(const unsigned short* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = WriteFormatV(format, args);
    va_end(args);
    return ok;
}

bool CTextOutputStream::WriteFormatV(CTextOutputStream* stream, const unsigned short* format,
                                     va_list args) {
    if (IsNull(stream))
        return false;
    return stream->WriteFormatV(format, args);
}

// Formats the whole text into a buffer, which is enlarged until the text fits, and then writes it
// in one go. Line feeds from the format and from arguments are both turned into the line end by
// PutText.
bool CTextOutputStream::WriteFormatV(const unsigned short* format, va_list args) {
    if (!IsValid() || format == nullptr)
        return false;
    std::vector<unsigned short> buffer(kFormatStart);
    for (;;) {
        va_list copy;
        // Each attempt reads the arguments from the start, so each needs its own copy.
        va_copy(copy, args);
        int written = VSPrintfU16(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (written < 0)
            return false;
        // The answer is the buffer size when the text did not fit.
        if (static_cast<std::size_t>(written) < buffer.size() || buffer.size() >= kFormatMax)
            return PutText(buffer.data(), StrLenU16(buffer.data()));
        // Six steps lead from 1024 exactly to the largest size: 1024 * 4^6 = 4194304 = 1 << 22.
        buffer.resize(buffer.size() * 4);
    }
}

// ---------------------------------------------------------------------------------
// CTextInputStream

CTextInputStream::CTextInputStream(IBasicStream<unsigned char>* stream, int encoding, int, int,
                                   std::size_t limit) {
    if (IsNull(stream))
        return;
    auto* ahead = new CReadAheadStream(stream, limit);
    // The member holds the new object from here on, so the raw pointer stays usable below.
    m_pStream = ahead;
    const unsigned char* head = ahead->GetHead();
    std::size_t n = ahead->GetHeadLength();
    // A mark found in the bytes decides the encoding and overrides the argument. It is skipped
    // before the decoder is made, so it never shows up as text. The length tests come first
    // because the head may be shorter than a mark, or empty.
    if (n >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
        m_nEncoding = eEncodingUtf8;
        ahead->SkipHead(3);
    } else if (n >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
        m_nEncoding = MakeEncodingCode(eEncodingUtf16, eByteOrderLittleEndian);
        ahead->SkipHead(2);
    } else if (n >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
        m_nEncoding = MakeEncodingCode(eEncodingUtf16, eByteOrderBigEndian);
        ahead->SkipHead(2);
    } else {
        int kind = GetEncodingKind(encoding);
        // Without a mark the caller's encoding counts, if its kind is in the known range;
        // otherwise the text is read as UTF-8.
        m_nEncoding = kind >= eEncodingLocal && kind <= eEncodingUtf32 ? encoding : eEncodingUtf8;
    }
    m_pDecoder = CreateDecodeReader(ahead, m_nEncoding);
}

bool CTextInputStream::IsValid() const { return m_pStream && m_pStream->IsValid(); }

// Refills m_chars and may be called only when all its characters are used up, as it starts again
// at 0. Reading nothing sets m_bEnded, after which the decoder is not asked again.
bool CTextInputStream::FillChars() {
    if (m_bEnded || !m_pDecoder)
        return false;
    m_nCharPos = 0;
    m_nCharEnd = m_pDecoder->Read(m_chars, sizeof m_chars / sizeof m_chars[0]);
    if (m_nCharEnd == 0)
        m_bEnded = true;
    return m_nCharEnd > 0;
}

// Answers one UTF-16 unit, or -1 at the end. A code point above 0xFFFF is given in two calls, its
// low half waiting in m_nPendingUnit.
int CTextInputStream::ReadChar() {
    if (m_nPendingUnit >= 0) {
        int unit = m_nPendingUnit;
        m_nPendingUnit = -1;
        return unit;
    }
    if (m_nCharPos == m_nCharEnd && !FillChars())
        return -1;
    auto c = static_cast<std::uint32_t>(m_chars[m_nCharPos++]);
    if (c >= 0x10000) {
        // For U+1F600 the rest is 0xF600: the high half is 0xD800 + 0x3D = 0xD83D, the low half
        // 0xDC00 + 0x200 = 0xDE00.
        c -= 0x10000;
        m_nPendingUnit = static_cast<int>(0xDC00 + (c & 0x3FF));
        return static_cast<int>(0xD800 + (c >> 10));
    }
    return static_cast<int>(c);
}

// Answers what the next ReadChar will give without moving on: the waiting low half first, else the
// high half or the unit itself. It may refill the buffer, which loses nothing since that happens
// only when it is used up.
int CTextInputStream::PeekChar() {
    if (m_nPendingUnit >= 0)
        return m_nPendingUnit;
    if (m_nCharPos == m_nCharEnd && !FillChars())
        return -1;
    auto c = static_cast<std::uint32_t>(m_chars[m_nCharPos]);
    return c >= 0x10000 ? static_cast<int>(0xD800 + ((c - 0x10000) >> 10)) : static_cast<int>(c);
}

// Reads up to LF, CR or CR LF and leaves the line end out of the result. Null means that the input
// had ended before the call; a last line without line end is still delivered. The text lies in
// m_line, which the next call clears.
const unsigned short* CTextInputStream::ReadLine(std::size_t* length) {
    m_line.Clear();
    m_bLineCut = false;
    if (length)
        *length = 0;
    int c = ReadChar();
    if (c < 0)
        return nullptr;
    unsigned short chunk[256];
    std::size_t k = 0;
    for (; c >= 0; c = ReadChar()) {
        if (c == '\n')
            break;
        if (c == '\r') {
            // Only an LF directly after the CR belongs to the same line end; any other unit stays
            // for the next line.
            if (PeekChar() == '\n')
                ReadChar();
            break;
        }
        // Units beyond the limit are read and dropped, so the next call starts at the next line
        // and not in the middle of this one. The k units in chunk count too, as they are not yet
        // in m_line.
        if (m_line.GetLength() + k >= kMaxLineLength) {
            m_bLineCut = true;
            continue;
        }
        chunk[k++] = static_cast<unsigned short>(c);
        if (k == sizeof chunk / sizeof chunk[0]) {
            m_line.Append(chunk, k);
            k = 0;
        }
    }
    // Adds the units left since the last full chunk of 256.
    m_line.Append(chunk, k);
    if (length)
        *length = m_line.GetLength();
    return m_line.GetData();
}

// Appends the rest of the input to text, keeping what is already there, with line ends unchanged.
// True means that the end was reached within maxLength units.
bool CTextInputStream::ReadAll(CBasicString<unsigned short>& text, std::size_t maxLength) {
    if (!IsValid())
        return false;
    std::size_t read = 0;
    unsigned short chunk[1024];
    for (;;) {
        std::size_t k = 0;
        int c = 0;
        // When the chunk is full, ReadChar is not called again, so c keeps the last unit and is
        // negative only at the end of the input.
        while (k < sizeof chunk / sizeof chunk[0] && (c = ReadChar()) >= 0)
            chunk[k++] = static_cast<unsigned short>(c);
        // read never exceeds maxLength, so the subtraction cannot wrap. With a limit of 1500 and a
        // longer text, the first round adds 1024 units and the second only 476 before it answers
        // false; the other units of that chunk are consumed and dropped. A text of exactly
        // maxLength units still gives true.
        if (read + k > maxLength) {
            text.Append(chunk, maxLength - read);
            return false;
        }
        text.Append(chunk, k);
        read += k;
        if (c < 0)
            return true;
    }
}

} // namespace BSE
