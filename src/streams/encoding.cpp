/*
 * Converts text between the locale's encoding, UTF-8, UTF-16 and UTF-32, and guesses the encoding
 * of a byte sample. CreateCharsetReader chains two readers: a decode reader turns source bytes
 * into wide characters, and the encode reader pulls these in chunks, makes UTF-16 units of them
 * and has AppendEncodedText write the wanted bytes. Input that cannot be decoded becomes U+FFFD
 * instead of stopping the conversion. The readers keep unread input or output between calls, so a
 * reset has to clear that state together with the inner stream's position.
 */
#include "streams/encoding.h"

#include <climits>
#include <cstring>

#include "base/string.h"
#include "base/text.h"

namespace BSE {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;
// Has to hold at least the longest character of an encoding: the decode readers can only complete
// a cut sequence while the buffer has room for more bytes.
constexpr std::size_t kDecodeBufferSize = 8192;
// Characters taken from the inner reader per round of an encode reader.
constexpr std::size_t kEncodeChunk = 1024;
// The most bytes DetectEncoding looks at, whatever limit it is given.
constexpr std::size_t kMaxDetectionBytes = 1 << 20;

bool IsSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsHighSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A scalar value, or U+FFFD for anything else.
std::uint32_t Sanitize(std::uint32_t c) {
    // Surrogates are no characters by themselves, so 0xD800 gives U+FFFD just as 0x110000 does.
    return (c > 0x10FFFF || IsSurrogate(c)) ? kReplacement : c;
}

// Appends the UTF-16 units of a code point.
void AppendUnits(std::vector<unsigned short>& units, std::uint32_t c) {
    c = Sanitize(c);
    if (c >= 0x10000) {
        // U+1F600 leaves 0xF600 here; its upper ten bits, 0x3D, give the unit 0xD83D and its lower
        // ten, 0x200, give 0xDE00.
        c -= 0x10000;
        units.push_back(static_cast<unsigned short>(0xD800 + (c >> 10)));
        units.push_back(static_cast<unsigned short>(0xDC00 + (c & 0x3FF)));
    } else {
        units.push_back(static_cast<unsigned short>(c));
    }
}

void PutValue(std::vector<unsigned char>& out, std::uint32_t value, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i) {
        // 0x1234 in two bytes is shifted by 8, then 0 for big-endian (12 34), and by 0, then 8 for
        // little-endian (34 12).
        int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
        out.push_back(static_cast<unsigned char>(value >> shift));
    }
}

// The code point at units[i] (a pair combined) and the units it takes; an
// unpaired surrogate gives U+FFFD.
std::uint32_t CodePointAt(const unsigned short* units, std::size_t n, std::size_t i,
                          std::size_t& taken) {
    std::uint32_t u = units[i];
    taken = 1;
    // The bound on i + 1 makes a high surrogate at the very end of the text count as unpaired. The
    // caller guarantees that i is below n, and advances by taken, which is 2 only for a complete
    // pair.
    if (IsHighSurrogate(u) && i + 1 < n && IsLowSurrogate(units[i + 1])) {
        taken = 2;
        return 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
    }
    return IsSurrogate(u) ? kReplacement : u;
}

// A run of units without zero units and without unpaired surrogates, as UTF-8.
void AppendUtf8Run(std::vector<unsigned char>& out, const unsigned short* units, std::size_t n) {
    if (n == 0)
        return;
    std::size_t start = out.size();
    // Three bytes per unit are enough: a single unit needs at most three, and a pair needs four
    // for its two units. The surplus is cut off after the conversion.
    out.resize(start + 3 * n);
    std::size_t written =
        Utf16ToUtf8(units, n, reinterpret_cast<char*>(out.data() + start), 3 * n);
    out.resize(start + written);
}

void AppendUtf8(std::vector<unsigned char>& out, const unsigned short* text, std::size_t n) {
    // Runs of well-formed units go through the converter; zero units and unpaired
    // surrogates are written here.
    static const unsigned short kReplacementUnit[1] = {0xFFFD};
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < n) {
        std::size_t taken;
        std::uint32_t c = CodePointAt(text, n, i, taken);
        // The second test looks at the unit itself because a genuine U+FFFD in the text gives the
        // same code point as an unpaired surrogate, yet is well formed and may stay in the run.
        bool bad = text[i] == 0 || (c == kReplacement && IsSurrogate(text[i]));
        if (!bad) {
            i += taken;
            continue;
        }
        // The run before the bad unit has to be written first to keep the order of the text; the
        // next run then starts behind that unit.
        AppendUtf8Run(out, text + runStart, i - runStart);
        if (text[i] == 0)
            out.push_back(0);
        else
            AppendUtf8Run(out, kReplacementUnit, 1);
        i += taken;
        runStart = i;
    }
    AppendUtf8Run(out, text + runStart, n - runStart);
}

// One character (1 or 2 units) in the locale's encoding, '?' when it has none.
void AppendLocalChar(std::vector<unsigned char>& out, const unsigned short* units, std::size_t n) {
    // Utf16ToLocal is given no length, so the copy ends with a zero unit.
    unsigned short text[3] = {units[0], n > 1 ? units[1] : static_cast<unsigned short>(0), 0};
    char buffer[MB_LEN_MAX * 2 + 1];
    std::size_t written = Utf16ToLocal(buffer, sizeof buffer, text);
    if (written == 0) {
        out.push_back('?');
        return;
    }
    // The count includes the terminating zero, which does not belong in the output.
    out.insert(out.end(), buffer, buffer + written - 1);
}

void AppendLocal(std::vector<unsigned char>& out, const unsigned short* text, std::size_t n) {
    // Runs without zero units are converted at once; when the locale cannot take a
    // run, its characters are converted one by one.
    std::size_t i = 0;
    CBasicString<unsigned short> run;
    while (i < n) {
        // A zero unit would end the text for Utf16ToLocal, so it is written directly and never
        // becomes part of a run.
        if (text[i] == 0) {
            out.push_back(0);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && text[end] != 0 && end - i < 4096)
            ++end;
        // Reached when the limit of 4096 units cut the run. A high surrogate in the last place is
        // left to the next run, where its partner follows; the test for more than one unit
        // guarantees that the loop still advances.
        if (end < n && text[end] != 0 && IsHighSurrogate(text[end - 1]) && end - i > 1)
            --end; // keep a pair together
        run.Assign(text + i, end - i);
        // The first call, without a buffer, only asks for the size including the terminating zero;
        // 0 means that the run cannot be converted as a whole.
        std::size_t size = Utf16ToLocal(nullptr, 0, run.GetData());
        bool done = false;
        if (size > 0) {
            std::size_t start = out.size();
            out.resize(start + size);
            std::size_t written =
                Utf16ToLocal(reinterpret_cast<char*>(out.data() + start), size, run.GetData());
            if (written > 0) {
                out.resize(start + written - 1);
                done = true;
            } else {
                // Removes the space reserved for the failed conversion, so that the
                // character-by-character pass appends directly after the earlier output.
                out.resize(start);
            }
        }
        if (!done) {
            // Only characters the locale lacks turn into '?', not the whole run. The run's end is
            // passed as the limit, so no pair is read across it.
            for (std::size_t k = i; k < end;) {
                std::size_t taken;
                CodePointAt(text, end, k, taken);
                AppendLocalChar(out, text + k, taken);
                k += taken;
            }
        }
        i = end;
    }
}

} // namespace

// Brings codes that mean the same bytes to one form, so that they can be compared with ==. UTF-16
// and UTF-32 without a byte order become little-endian; other kinds lose their byte order, as it
// has no effect on them.
int NormalizeEncodingCode(int code) {
    int kind = GetEncodingKind(code);
    if (kind == eEncodingUtf16 || kind == eEncodingUtf32) {
        int order = GetEncodingByteOrder(code);
        return MakeEncodingCode(kind, order == eByteOrderBigEndian ? eByteOrderBigEndian
                                                                   : eByteOrderLittleEndian);
    }
    return kind;
}

// Tries the most certain evidence first: byte-order marks, then the places of zero bytes, then
// well-formed UTF-8. Answers 0 when nothing fits. The flag complete tells whether the sample is
// the whole text, which decides how a broken sequence at its end is judged.
int DetectEncoding(const unsigned char* data, std::size_t n, bool complete) {
    if (data == nullptr || n == 0)
        return 0;

    // Byte-order marks; the UTF-32 little-endian mark before the UTF-16 one it starts with.
    if (n >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        return eEncodingUtf8;
    if (n >= 4 && data[0] == 0xFF && data[1] == 0xFE && data[2] == 0 && data[3] == 0)
        return MakeEncodingCode(eEncodingUtf32, eByteOrderLittleEndian);
    if (n >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0xFE && data[3] == 0xFF)
        return MakeEncodingCode(eEncodingUtf32, eByteOrderBigEndian);
    if (n >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        return MakeEncodingCode(eEncodingUtf16, eByteOrderLittleEndian);
    if (n >= 2 && data[0] == 0xFE && data[1] == 0xFF)
        return MakeEncodingCode(eEncodingUtf16, eByteOrderBigEndian);

    // The pattern of zero bytes. UTF-32 keeps the two high bytes of every
    // character zero; UTF-16 of mostly Latin text has its zeros in the high byte.
    std::size_t groups = n / 4;
    if (groups > 0) {
        std::size_t zeros[4] = {0, 0, 0, 0};
        for (std::size_t i = 0; i < groups * 4; ++i)
            if (data[i] == 0)
                ++zeros[i & 3];
        // "AB" in big-endian UTF-32 is 00 00 00 41 00 00 00 42: two groups with zeros[0] and
        // zeros[1] both 2 and zeros[3] 0. The last condition keeps data of nothing but zeros from
        // passing as text.
        if (zeros[0] == groups && zeros[1] == groups && zeros[3] < groups)
            return MakeEncodingCode(eEncodingUtf32, eByteOrderBigEndian);
        if (zeros[3] == groups && zeros[2] == groups && zeros[0] < groups)
            return MakeEncodingCode(eEncodingUtf32, eByteOrderLittleEndian);
    }
    // "Hi" in little-endian UTF-16 is 48 00 69 00, which gives two odd zeros and no even ones. An
    // odd last byte is not counted.
    std::size_t evenZeros = 0, oddZeros = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        evenZeros += data[i] == 0;
        oddZeros += data[i + 1] == 0;
    }
    if (evenZeros > oddZeros)
        return MakeEncodingCode(eEncodingUtf16, eByteOrderBigEndian);
    if (oddZeros > evenZeros)
        return MakeEncodingCode(eEncodingUtf16, eByteOrderLittleEndian);
    // Zeros spread evenly over both places fit neither byte order, and UTF-8 is not assumed for
    // data containing zeros.
    if (std::memchr(data, 0, n) != nullptr)
        return 0;

    // Well-formed UTF-8; a sequence cut by the end of a partial sample is accepted.
    const char* p = reinterpret_cast<const char*>(data);
    const char* end = p + n;
    while (p < end) {
        int c;
        const char* next = Utf8DecodeChar(c, p, end);
        if (c < 0) {
            // A UTF-8 sequence has at most four bytes, so a cut one leaves at most three. A
            // failure earlier in the sample, or in a complete text, rules UTF-8 out.
            if (!complete && end - p < 4)
                break;
            return 0;
        }
        p = next;
    }
    return eEncodingUtf8;
}

// Samples the stream from its current position and then puts it back, so that the text can still
// be read from the same place. A stream that cannot tell its position is reset to its start
// instead.
int DetectEncoding(IBasicStream<unsigned char>* stream, std::size_t limit) {
    if (IsNull(stream) || !stream->IsValid() || limit == 0)
        return 0;
    if (limit > kMaxDetectionBytes)
        limit = kMaxDetectionBytes;
    std::vector<unsigned char> sample(limit);
    std::int64_t position = stream->Tell();
    std::size_t n = stream->ReadAll(sample.data(), limit);
    if (position >= 0)
        stream->Seek(position);
    else
        stream->Reset();
    // Fewer bytes than asked for mean that the sample reaches the stream's end. A text of exactly
    // limit bytes counts as cut, which only makes the UTF-8 check more lenient.
    return DetectEncoding(sample.data(), n, n < limit);
}

const char* GetEncodingName(int code) {
    // Indexed by the kind counted from UTF-8 and by the byte order, so the rows and columns have
    // to follow the order of those constants.
    static const char* const kNames[3][3] = {
        {"UTF-8", "UTF-8 (LE)", "UTF-8 (BE)"},
        {"UTF-16", "UTF-16 (LE)", "UTF-16 (BE)"},
        {"UTF-32", "UTF-32 (LE)", "UTF-32 (BE)"},
    };
    int kind = GetEncodingKind(code);
    if (kind < eEncodingUtf8 || kind > eEncodingUtf32)
        return "unknown encoding";
    int order = GetEncodingByteOrder(code);
    if (order > eByteOrderBigEndian)
        order = eByteOrderNone;
    return kNames[kind - eEncodingUtf8][order];
}

// Appends to out and leaves its earlier content alone. No byte-order mark is written, and an
// unknown kind adds nothing. A pair split over two calls would be seen as two unpaired surrogates,
// so callers pass both halves together.
void AppendEncodedText(std::vector<unsigned char>& out, const unsigned short* text,
                       std::size_t n, int encoding) {
    if (text == nullptr || n == 0)
        return;
    int code = NormalizeEncodingCode(encoding);
    int kind = GetEncodingKind(code);
    bool bigEndian = GetEncodingByteOrder(code) == eByteOrderBigEndian;
    switch (kind) {
    case eEncodingLocal:
        AppendLocal(out, text, n);
        break;
    case eEncodingUtf8:
        AppendUtf8(out, text, n);
        break;
    case eEncodingUtf16:
        out.reserve(out.size() + 2 * n);
        for (std::size_t i = 0; i < n;) {
            std::size_t taken;
            std::uint32_t c = CodePointAt(text, n, i, taken);
            // A valid pair is copied unit by unit; otherwise c is used rather than the unit, since
            // it already has U+FFFD in place of an unpaired surrogate.
            if (taken == 2) {
                PutValue(out, text[i], 2, bigEndian);
                PutValue(out, text[i + 1], 2, bigEndian);
            } else {
                PutValue(out, c, 2, bigEndian);
            }
            i += taken;
        }
        break;
    case eEncodingUtf32:
        out.reserve(out.size() + 4 * n);
        for (std::size_t i = 0; i < n;) {
            std::size_t taken;
            PutValue(out, CodePointAt(text, n, i, taken), 4, bigEndian);
            i += taken;
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------
// Decode readers

CCharsetDecodeReader<unsigned char>::CCharsetDecodeReader(IBasicStream<unsigned char>* source,
                                                          IErrorContext* errorContext)
    : CBasicFilter<wchar_t, unsigned char>(source, errorContext) {}

bool CCharsetDecodeReader<unsigned char>::IsReReadable() {
    return m_pInner && m_pInner->IsReReadable();
}

// The source is reset first: if that fails, the buffered bytes stay untouched. OnReset then lets
// the derived reader drop what it had read ahead, which would otherwise be delivered before the
// text's start.
bool CCharsetDecodeReader<unsigned char>::Reset() {
    if (!m_pInner || !m_pInner->Reset())
        return false;
    m_nPosition = 0;
    OnReset();
    return true;
}

bool CCharsetDecodeReader<unsigned char>::Skip(std::int64_t n) {
    return IBasicStream<wchar_t>::Skip(n);
}

// Characters take differing numbers of bytes, so a character position cannot be turned into a
// source offset. The reader starts over and skips forward, which requires a source that can be
// reset and costs time in proportion to the position.
bool CCharsetDecodeReader<unsigned char>::Seek(std::int64_t position) {
    if (position < 0 || !Reset())
        return false;
    return position == 0 || Skip(position);
}

CUnicodeDecodeReader::CUnicodeDecodeReader(IBasicStream<unsigned char>* source, int encoding,
                                           IErrorContext* errorContext)
    : CCharsetDecodeReader<unsigned char>(source, errorContext), m_buffer(kDecodeBufferSize) {
    // The byte order comes from the code alone; the source is not searched for a byte-order mark,
    // and UTF-16 or UTF-32 without an order is read as little-endian.
    int code = NormalizeEncodingCode(encoding);
    m_nKind = GetEncodingKind(code);
    m_bBigEndian = GetEncodingByteOrder(code) == eByteOrderBigEndian;
}

void CUnicodeDecodeReader::OnReset() {
    m_nStart = m_nEnd = 0;
    m_bSourceEnded = false;
}

// Moves the unread bytes to the front and reads until wanted bytes are there or the source ends,
// as one read may bring fewer. The count wanted must not exceed the buffer's size: with the buffer
// full, a read of zero bytes would be taken for the source's end.
bool CUnicodeDecodeReader::Fill(std::size_t wanted) {
    if (m_nStart > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_nStart, m_nEnd - m_nStart);
        m_nEnd -= m_nStart;
        m_nStart = 0;
    }
    while (m_nEnd < wanted && !m_bSourceEnded) {
        std::size_t got =
            m_pInner ? m_pInner->Read(m_buffer.data() + m_nEnd, m_buffer.size() - m_nEnd) : 0;
        if (got == 0)
            m_bSourceEnded = true;
        m_nEnd += got;
    }
    return m_nEnd > 0;
}

std::size_t CUnicodeDecodeReader::Read(wchar_t* out, std::size_t n) {
    if (out == nullptr)
        return 0;
    std::size_t count = 0;
    while (count < n) {
        // Room for the longest character (4 bytes) unless the source has ended.
        if (m_nEnd - m_nStart < 4 && !m_bSourceEnded)
            Fill(4);
        std::size_t avail = m_nEnd - m_nStart;
        if (avail == 0)
            break;
        const unsigned char* p = m_buffer.data() + m_nStart;
        std::uint32_t c = kReplacement;
        // The default covers a character cut by the source's end: one leftover byte of UTF-16, or
        // up to three of UTF-32, are consumed together and give a single U+FFFD.
        std::size_t taken = avail;
        if (m_nKind == eEncodingUtf8 && p[0] < 0x80) {
            taken = 1;
            c = p[0];
        } else if (m_nKind == eEncodingUtf8) {
            int cp;
            const char* begin = reinterpret_cast<const char*>(p);
            const char* next = Utf8DecodeChar(cp, begin, begin + avail);
            taken = static_cast<std::size_t>(next - begin);
            // Guarantees progress; without it a decoder that consumed nothing would leave the loop
            // delivering U+FFFD for the same byte until the output is full.
            if (taken == 0)
                taken = 1;
            c = cp < 0 ? kReplacement : Sanitize(static_cast<std::uint32_t>(cp));
        } else if (m_nKind == eEncodingUtf16) {
            if (avail >= 2) {
                auto unit = [&](std::size_t at) -> std::uint32_t {
                    return m_bBigEndian ? (std::uint32_t(p[at]) << 8) | p[at + 1]
                                        : (std::uint32_t(p[at + 1]) << 8) | p[at];
                };
                std::uint32_t u = unit(0);
                taken = 2;
                // A high surrogate without its partner consumes only its own two bytes, so the
                // unit after it is still decoded by itself.
                if (IsHighSurrogate(u) && avail >= 4 && IsLowSurrogate(unit(2))) {
                    c = 0x10000 + ((u - 0xD800) << 10) + (unit(2) - 0xDC00);
                    taken = 4;
                } else {
                    c = IsSurrogate(u) ? kReplacement : u;
                }
            }
        } else if (m_nKind == eEncodingUtf32) {
            if (avail >= 4) {
                std::uint32_t v = m_bBigEndian
                                      ? (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                                            (std::uint32_t(p[2]) << 8) | p[3]
                                      : (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) |
                                            (std::uint32_t(p[1]) << 8) | p[0];
                taken = 4;
                c = Sanitize(v);
            }
        } else {
            // No decoder for this kind: nothing to deliver.
            break;
        }
        m_nStart += taken;
        out[count++] = static_cast<wchar_t>(c);
    }
    return count;
}

CLocalDecodeReader::CLocalDecodeReader(IBasicStream<unsigned char>* source,
                                       IErrorContext* errorContext)
    : CCharsetDecodeReader<unsigned char>(source, errorContext), m_buffer(kDecodeBufferSize) {}

void CLocalDecodeReader::OnReset() {
    m_nStart = m_nEnd = 0;
    m_bSourceEnded = false;
    // The conversion state belongs to the old place in the source; kept, it could change the
    // meaning of the first bytes read after the reset.
    m_state = std::mbstate_t{};
}

// True only when new bytes arrived. Read relies on this: after an incomplete sequence, true means
// that another attempt is worthwhile, while false, at the source's end or with a full buffer,
// means that the sequence cannot be completed.
bool CLocalDecodeReader::Fill() {
    if (m_nStart > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_nStart, m_nEnd - m_nStart);
        m_nEnd -= m_nStart;
        m_nStart = 0;
    }
    if (m_bSourceEnded || m_nEnd == m_buffer.size())
        return false;
    std::size_t got =
        m_pInner ? m_pInner->Read(m_buffer.data() + m_nEnd, m_buffer.size() - m_nEnd) : 0;
    if (got == 0)
        m_bSourceEnded = true;
    m_nEnd += got;
    return got > 0;
}

std::size_t CLocalDecodeReader::Read(wchar_t* out, std::size_t n) {
    if (out == nullptr)
        return 0;
    std::size_t count = 0;
    while (count < n) {
        if (m_nStart == m_nEnd && !Fill())
            break;
        wchar_t wc = 0;
        // Works on a copy because mbrtowc takes the bytes of an incomplete sequence into the
        // state. Those bytes stay in the buffer and are converted again from the first one after a
        // refill, which needs the state from before the attempt.
        std::mbstate_t state = m_state;
        const char* p = reinterpret_cast<const char*>(m_buffer.data() + m_nStart);
        std::size_t avail = m_nEnd - m_nStart;
        std::size_t r = std::mbrtowc(&wc, p, avail, &state);
        if (r == static_cast<std::size_t>(-2)) {
            // An incomplete sequence: more bytes, or U+FFFD for a cut last one.
            if (Fill())
                continue;
            m_nStart = m_nEnd;
            m_state = std::mbstate_t{};
            out[count++] = static_cast<wchar_t>(kReplacement);
            continue;
        }
        if (r == static_cast<std::size_t>(-1)) {
            // Steps over a single byte, so that decoding can pick up again at the next one. The
            // state is unspecified after an encoding error and therefore starts afresh.
            m_nStart += 1;
            m_state = std::mbstate_t{};
            out[count++] = static_cast<wchar_t>(kReplacement);
            continue;
        }
        m_state = state;
        // mbrtowc answers 0 for a decoded null character, not the number of bytes used; without
        // the 1 the loop would stay on that byte.
        m_nStart += r == 0 ? 1 : r;
        out[count++] = static_cast<wchar_t>(Sanitize(static_cast<std::uint32_t>(wc)));
    }
    return count;
}

// Gives a new reader for the kind, or null for a null source or a kind without a decoder, so
// callers have to check the result.
CCharsetDecodeReader<unsigned char>* CreateDecodeReader(IBasicStream<unsigned char>* source,
                                                        int encoding,
                                                        IErrorContext* errorContext) {
    if (IsNull(source))
        return nullptr;
    switch (GetEncodingKind(encoding)) {
    case eEncodingLocal:
        return new CLocalDecodeReader(source, errorContext);
    case eEncodingUtf8:
    case eEncodingUtf16:
    case eEncodingUtf32:
        return new CUnicodeDecodeReader(source, encoding, errorContext);
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------
// Encode readers

CCharsetEncodeReader::CCharsetEncodeReader(IBasicStream<wchar_t>* inner, int encoding,
                                           IErrorContext* errorContext)
    : CBasicFilter<unsigned char, wchar_t>(inner, errorContext),
      m_nEncoding(NormalizeEncodingCode(encoding)) {}

// The kind has to be one that AppendEncodedText can write. With another, Read would drain the
// inner reader without gaining a single byte.
bool CCharsetEncodeReader::IsValid() const {
    int kind = GetEncodingKind(m_nEncoding);
    return kind >= eEncodingLocal && kind <= eEncodingUtf32 &&
           CBasicFilter<unsigned char, wchar_t>::IsValid();
}

bool CCharsetEncodeReader::IsReReadable() { return m_pInner && m_pInner->IsReReadable(); }

bool CCharsetEncodeReader::Reset() {
    if (!m_pInner || !m_pInner->Reset())
        return false;
    m_pending.clear();
    m_nPendingStart = 0;
    m_bInnerEnded = false;
    m_nPosition = 0;
    return true;
}

bool CCharsetEncodeReader::Skip(std::int64_t n) { return IBasicStream<unsigned char>::Skip(n); }

bool CCharsetEncodeReader::Seek(std::int64_t position) {
    if (position < 0 || !Reset())
        return false;
    return position == 0 || Skip(position);
}

// Replaces the pending bytes with the next encoded chunk, so it may only be called once they are
// used up. After the inner reader's end it keeps answering false until a reset.
bool CCharsetEncodeReader::Produce() {
    m_pending.clear();
    m_nPendingStart = 0;
    if (m_bInnerEnded || !m_pInner)
        return false;
    wchar_t chars[kEncodeChunk];
    std::size_t got = m_pInner->Read(chars, kEncodeChunk);
    if (got == 0) {
        m_bInnerEnded = true;
        return false;
    }
    std::vector<unsigned short> units;
    units.reserve(got + 16);
    // Both halves of a pair are appended in the same round, so a chunk boundary cannot separate
    // them before the encoding.
    for (std::size_t i = 0; i < got; ++i)
        AppendUnits(units, static_cast<std::uint32_t>(chars[i]));
    AppendEncodedText(m_pending, units.data(), units.size(), m_nEncoding);
    return true;
}

std::size_t CCharsetEncodeReader::Read(unsigned char* buffer, std::size_t n) {
    if (buffer == nullptr || !IsValid())
        return 0;
    std::size_t count = 0;
    while (count < n) {
        if (m_nPendingStart == m_pending.size() && !Produce())
            break;
        // With 6 bytes pending and 10 wanted, all 6 are copied, the next chunk is produced and 4
        // are taken from it; the rest waits for the next call.
        std::size_t take = m_pending.size() - m_nPendingStart;
        if (take > n - count)
            take = n - count;
        std::memcpy(buffer + count, m_pending.data() + m_nPendingStart, take);
        m_nPendingStart += take;
        count += take;
    }
    m_nPosition += static_cast<std::int64_t>(count);
    return count;
}

// Gives a reader that delivers the stream's text in the wanted encoding. A source encoding that is
// not given is detected from the first 1024 bytes, then taken from fallback; null is returned when
// none of these names one.
IBasicStream<unsigned char>* CreateCharsetReader(IBasicStream<unsigned char>* stream, int wanted,
                                                 int source, int fallback,
                                                 IErrorContext* errorContext) {
    if (IsNull(stream) || !stream->IsValid())
        return nullptr;
    int wantedKind = GetEncodingKind(wanted);
    if (wantedKind == eEncodingNone)
        return nullptr;
    if (GetEncodingKind(source) == eEncodingNone) {
        source = DetectEncoding(stream, 1024);
        if (GetEncodingKind(source) == eEncodingNone)
            source = fallback;
    }
    if (GetEncodingKind(source) == eEncodingNone)
        return nullptr;
    // With equal encodings the caller gets its own stream back, not a new object. Comparing
    // normalised codes makes UTF-16 without a byte order equal to little-endian UTF-16.
    if (NormalizeEncodingCode(source) == NormalizeEncodingCode(wanted))
        return stream;
    if (wantedKind > eEncodingUtf32)
        return nullptr;
    // Wide characters are the common form between the two encodings, so each decoder works with
    // each encoder and no direct conversion per pair is needed.
    CObjectPtr<CCharsetDecodeReader<unsigned char>> decoder(
        CreateDecodeReader(stream, source, errorContext));
    if (!decoder)
        return nullptr;
    return new CCharsetEncodeReader(decoder, wanted, errorContext);
}

} // namespace BSE
