// Reading: the operand scanner, the DICT parser, INDEXes and whole font sets.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/trace.h"
#include "fonts/cff/cff.h"
#include "fonts/cff/charstring.h"
#include "fonts/cff/tables.h"
#include "streams/bufferedstream.h"
#include "base/limits.h"

namespace CFF {

namespace {

// The integer view of a real: value + 0.5 truncated toward zero, saturated to 32 bits.
std::int32_t IntegerView(double value) {
    if (std::isnan(value))
        return 0;
    const double v = std::trunc(value + 0.5);
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

std::int32_t Saturate(std::int64_t v) {
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

} // namespace

// ---------------------------------------------------------------------------
// CCharStringParser

CCharStringParser::CCharStringParser(CDictionary* target_) : target(target_) {
    std::memset(stack, 0, sizeof stack);
}

void CCharStringParser::Need(int n, int needed) {
    if (n < needed) {
        BSE_TRACE("E", kTraceComponent, "Stack underflow");
        throw static_cast<int>(eStackUnderflow);
    }
}

int CCharStringParser::NextByte() {
    if (pos >= len) {
        BSE_TRACE("E", kTraceComponent, "Parser error");
        throw static_cast<int>(eEndOfData);
    }
    return data[pos++];
}

void CCharStringParser::Push(std::int32_t ival, double value) {
    if (count >= kMaxOperands) {
        len = 1;
        pos = 1;
        data[0] = 14; // endchar
        count = 0;
        BSE_TRACE("E", kTraceComponent, "Stack overflow");
        throw static_cast<int>(eStackOverflow);
    }
    stack[count].ival = ival;
    stack[count].value = value;
    ++count;
}

// A DICT real in nibbles. The value is the correctly rounded double of the decimal
// mantissa x 10^power the nibbles give.
void CCharStringParser::ReadReal() {
    std::uint64_t mantissa = 0;
    int power = 0;
    int exponent = 0;
    bool afterPoint = false, inExponent = false, negativeExponent = false, negative = false;
    for (bool end = false; !end;) {
        const int b = NextByte();
        for (int nibble : {b >> 4, b & 0x0f}) {
            if (nibble <= 9) {
                if (inExponent) {
                    if (exponent < 100000)
                        exponent = exponent * 10 + nibble;
                } else if (mantissa <= 922337203685477580ull) {
                    mantissa = mantissa * 10 + static_cast<unsigned>(nibble);
                    if (afterPoint)
                        --power;
                } else if (!afterPoint) {
                    ++power;
                }
            } else if (nibble == 0xa) {
                afterPoint = true;
            } else if (nibble == 0xb || nibble == 0xc) {
                inExponent = true;
                negativeExponent = nibble == 0xc;
            } else if (nibble == 0xe) {
                negative = true;
            } else if (nibble == 0xf) {
                end = true;
                break;
            }
        }
    }
    power += negativeExponent ? -exponent : exponent;
    double value = 0;
    std::int32_t ival = 0;
    if (power == 0) {
        value = static_cast<double>(mantissa);
        if (negative)
            value = -value;
        ival = mantissa > 2147483648ull ? (negative ? INT32_MIN : INT32_MAX)
                                        : Saturate(negative ? -static_cast<std::int64_t>(mantissa)
                                                            : static_cast<std::int64_t>(mantissa));
    } else {
        if (mantissa != 0) {
            char text[48];
            const int n =
                std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(mantissa), power);
            const auto result = std::from_chars(text, text + n, value);
            if (result.ec == std::errc::result_out_of_range)
                value = power > 0 ? DBL_MAX : 0.0;
        }
        if (negative)
            value = -value;
        ival = IntegerView(value);
    }
    Push(ival, value);
}

std::int32_t CCharStringParser::Parse(CData* block, bool dictMode) {
    unsigned char* const savedData = data;
    const std::uint64_t savedLen = len, savedPos = pos;
    data = block->data;
    len = block->data != nullptr ? block->len : 0;
    pos = 0;
    while (pos < len && !halt) {
        const int b = data[pos++];
        if (b <= 21 || (!dictMode && b <= 31 && b != 28)) {
            const int escape = b == 12 ? NextByte() : 0;
            const int used = DoOperator(b, escape, count, stack);
            if (used < 0 || used > count) {
                count = 0;
                BSE_TRACE("E", kTraceComponent, "Stack underflow");
                throw static_cast<int>(eStackUnderflow);
            }
            count -= used;
        } else if (b == 28) {
            const int hi = NextByte();
            const int lo = NextByte();
            const auto v = static_cast<std::int16_t>((hi << 8) | lo);
            Push(v, v);
        } else if (b == 29 && dictMode) {
            std::uint32_t v = 0;
            for (int i = 0; i < 4; ++i)
                v = (v << 8) | static_cast<std::uint32_t>(NextByte());
            const auto iv = static_cast<std::int32_t>(v);
            Push(iv, iv);
        } else if (b == 30 && dictMode) {
            ReadReal();
        } else if (b >= 32 && b <= 246) {
            Push(b - 139, b - 139);
        } else if (b >= 247 && b <= 250) {
            const int v = (b - 247) * 256 + NextByte() + 108;
            Push(v, v);
        } else if (b >= 251 && b <= 254) {
            const int v = -(b - 251) * 256 - NextByte() - 108;
            Push(v, v);
        } else if (b == 255) {
            std::uint32_t v = 0;
            for (int i = 0; i < 4; ++i)
                v = (v << 8) | static_cast<std::uint32_t>(NextByte());
            const auto n = static_cast<std::int32_t>(v);
            Push(n >> 16, n / 65536.0);
        } else {
            BSE_TRACE("I", kTraceComponent, "Operand not supported: %8d", b);
            throw static_cast<int>(eBadOperand);
        }
    }
    block->len = len;
    const std::int32_t left = count;
    data = savedData;
    len = savedLen;
    pos = savedPos;
    return left;
}

// ---------------------------------------------------------------------------
// CDictParser

void CDictParser::ReadBlueArray(const char* name, int bound, int n, const SOperand* s, double* values,
                                std::int32_t* pCount) {
    if (n == 0)
        return;
    int k = n;
    if (k > bound) {
        repaired = true;
        k = bound;
        BSE_TRACE("I", kTraceComponent, "%s: Array overflow.", name);
    }
    double sum = 0;
    for (int i = 0; i < k; ++i)
        values[i] = sum += s[i].value;
    if (k % 2 != 0) {
        repaired = true;
        --k;
        BSE_TRACE("I", kTraceComponent,
                  std::strcmp(name, "BlueValues") == 0 ? "Odd number of BlueValues."
                                                       : "Odd number of OtherBlues.");
    }
    *pCount = k;
}

void CDictParser::ReadDeltaArray(const char* name, int bound, int n, const SOperand* s, double* values,
                                 std::int32_t* pCount) {
    int k = n;
    if (k > bound) {
        repaired = true;
        k = bound;
        BSE_TRACE("I", kTraceComponent, "%s: Array overflow.", name);
    } else if (k == 0) {
        repaired = true;
        BSE_TRACE("I", kTraceComponent, "%s: Empty array.", name);
    }
    double sum = 0;
    for (int i = 0; i < k; ++i)
        values[i] = sum += s[i].value;
    *pCount = k;
}

void CDictParser::ReadIntArray(const char* name, int bound, int n, const SOperand* s, std::int32_t* values,
                               std::int32_t* pCount, bool delta) {
    int k = n;
    if (k > bound) {
        repaired = true;
        k = bound;
        BSE_TRACE("I", kTraceComponent, "%s: Array overflow.", name);
    } else if (k == 0) {
        repaired = true;
        BSE_TRACE("I", kTraceComponent, "%s: Empty array.", name);
    }
    std::int64_t sum = 0;
    for (int i = 0; i < k; ++i) {
        sum = delta ? Saturate(sum + s[i].ival) : s[i].ival;
        values[i] = static_cast<std::int32_t>(sum);
    }
    *pCount = k;
}

int CDictParser::DoOperator(int b, int escape, int n, SOperand* s) {
    CDictionary& d = *target;
    auto sid = [&](std::uint16_t& field) {
        Need(n, 1);
        field = static_cast<std::uint16_t>(s[n - 1].ival);
        return 1;
    };
    auto integer = [&](std::int32_t& field) {
        Need(n, 1);
        field = s[n - 1].ival;
        return 1;
    };
    auto real = [&](double& field) {
        Need(n, 1);
        field = s[n - 1].value;
        return 1;
    };
    auto flag = [&](bool& field) {
        Need(n, 1);
        field = s[n - 1].ival != 0;
        return 1;
    };
    auto offset = [&](std::int64_t& field) {
        Need(n, 1);
        field = s[n - 1].ival;
        return 1;
    };
    if (b != 12) {
        switch (b) {
        case 0:
            return sid(d.version);
        case 1:
            return sid(d.Notice);
        case 2:
            return sid(d.FullName);
        case 3:
            return sid(d.FamilyName);
        case 4:
            return sid(d.Weight);
        case 5:
            Need(n, 4);
            for (int i = 0; i < 4; ++i)
                d.FontBBox[i] = s[n - 4 + i].value;
            return 4;
        case 6:
            ReadBlueArray("BlueValues", 14, n, s, d.BlueValues, &d.nBlueValues);
            return n;
        case 7:
            ReadBlueArray("OtherBlues", 10, n, s, d.OtherBlues, &d.nOtherBlues);
            return n;
        case 8:
            ReadBlueArray("FamilyBlues", 14, n, s, d.FamilyBlues, &d.nFamilyBlues);
            return n;
        case 9:
            ReadBlueArray("FamilyOtherBlues", 10, n, s, d.FamilyOtherBlues, &d.nFamilyOtherBlues);
            return n;
        case 10:
            return real(d.StdHW);
        case 11:
            return real(d.StdVW);
        case 13:
            return integer(d.UniqueID);
        case 14:
            ReadIntArray("XUID", 16, n, s, d.XUID, &d.nXUID, false);
            return n;
        case 15:
            return offset(d.charsetOffset);
        case 16:
            return offset(d.encodingOffset);
        case 17:
            return offset(d.charStringsOffset);
        case 18:
            Need(n, 2);
            d.privateSize = s[n - 2].ival;
            d.privateOffset = s[n - 1].ival;
            return 2;
        case 19:
            return offset(d.subrsOffset);
        case 20:
            return real(d.defaultWidthX);
        case 21:
            return real(d.nominalWidthX);
        default:
            return n; // not reached: every byte up to 21 is an operator above
        }
    }
    switch (escape) {
    case 0:
        return sid(d.Copyright);
    case 1:
        return flag(d.isFixedPitch);
    case 2:
        return real(d.ItalicAngle);
    case 3:
        return real(d.UnderlinePosition);
    case 4:
        return real(d.UnderlineThickness);
    case 5:
        return integer(d.PaintType);
    case 6:
        return integer(d.CharstringType);
    case 7:
        Need(n, 6);
        for (int i = 0; i < 6; ++i)
            d.FontMatrix[i] = s[n - 6 + i].value;
        d.bFontMatrix = true;
        return 6;
    case 8:
        return real(d.StrokeWidth);
    case 9:
        return real(d.BlueScale);
    case 10:
        return integer(d.BlueShift);
    case 11:
        return integer(d.BlueFuzz);
    case 12:
        ReadDeltaArray("StemSnapH", 12, n, s, d.StemSnapH, &d.nStemSnapH);
        return n;
    case 13:
        ReadDeltaArray("StemSnapV", 12, n, s, d.StemSnapV, &d.nStemSnapV);
        return n;
    case 14:
        return flag(d.ForceBold);
    case 15:
        Need(n, 1);
        BSE_TRACE("D", kTraceComponent,
                  "Ignore deprecated private DICT operator ForceBoldThreshhold (12 15).");
        return 1;
    case 16:
        Need(n, 1);
        BSE_TRACE("D", kTraceComponent, "Ignore deprecated private DICT operator lenIV (12 16).");
        return 1;
    case 17:
        return integer(d.LanguageGroup);
    case 18:
        return real(d.ExpansionFactor);
    case 19:
        return integer(d.initialRandomSeed);
    case 20:
        return integer(d.SyntheticBase);
    case 21:
        return sid(d.PostScript);
    case 22:
        return sid(d.BaseFontName);
    case 23:
        ReadIntArray("BaseFontBlend", 48, n, s, d.BaseFontBlend, &d.nBaseFontBlend, true);
        return n;
    case 30:
        Need(n, 3);
        d.Registry = static_cast<std::uint16_t>(s[n - 3].ival);
        d.Ordering = static_cast<std::uint16_t>(s[n - 2].ival);
        d.Supplement = s[n - 1].ival;
        return 3;
    case 31:
        return real(d.CIDFontVersion);
    case 32:
        return integer(d.CIDFontRevision);
    case 33:
        return integer(d.CIDFontType);
    case 34:
        return integer(d.CIDCount);
    case 35:
        return integer(d.UIDBase);
    case 36:
        return offset(d.fdArrayOffset);
    case 37:
        return offset(d.fdSelectOffset);
    case 38:
        return sid(d.FontName);
    default:
        BSE_TRACE("I", kTraceComponent, "Dictionary operator not supported: 12 %8d", escape);
        return n;
    }
}

// ---------------------------------------------------------------------------
// CIndex::Read

bool CIndex::Read(BSE::CBufferedInputStream* stream, bool bDeferred) {
    const int n = BSE::IsNull(stream) ? -1 : stream->ReadUInt16();
    if (n < 0) {
        BSE_TRACE("E", kTraceComponent, "Invalid INDEX count %8d.", -1);
        return false;
    }
    SetCount(n);
    if (n == 0)
        return true;
    int offSize = stream->ReadByte();
    if (offSize < 0)
        offSize = 0xff;
    if (offSize < 1 || offSize > 4) {
        BSE_TRACE("E", kTraceComponent, "Invalid offset size %8d.", offSize);
        return false;
    }
    std::vector<std::uint32_t> offsets(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        std::uint32_t v = 0;
        for (int k = 0; k < offSize; ++k) {
            int c = stream->ReadByte();
            if (c < 0)
                c = 0xff;
            v = (v << 8) | static_cast<std::uint32_t>(c);
        }
        offsets[static_cast<std::size_t>(i)] = v;
        if (i > 0 && v < offsets[static_cast<std::size_t>(i) - 1]) {
            BSE_TRACE("E", kTraceComponent, "Invalid offset at index %d.", i);
            return false;
        }
    }
    const std::int64_t base = stream->Tell() - 1;
    if (bDeferred) {
        const std::int64_t end = base + offsets[static_cast<std::size_t>(n)];
        const std::int64_t length = stream->GetLength();
        if (length >= 0 && end > length) {
            BSE_TRACE("E", kTraceComponent, "INDEX data end at %lld, after the data (%lld bytes).",
                      static_cast<long long>(end), static_cast<long long>(length));
            return false;
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            const std::uint32_t size = offsets[i + 1] - offsets[i];
            if (size > static_cast<std::uint32_t>(kMaxBlockSize)) {
                BSE_TRACE("E", kTraceComponent, "Invalid DICT size %8d", static_cast<int>(size));
                return false;
            }
        }
        Defer(stream, base, std::move(offsets));
        stream->Seek(end);
        return true;
    }
    for (int i = 0; i < n; ++i) {
        const std::uint32_t from = offsets[static_cast<std::size_t>(i)];
        const std::uint32_t to = offsets[static_cast<std::size_t>(i) + 1];
        if (!Entry(i).ReadAt(stream, base + from, to - from))
            return false;
    }
    stream->Seek(base + offsets[static_cast<std::size_t>(n)]);
    return true;
}

// ---------------------------------------------------------------------------
// CCFF::Read

namespace {

std::int64_t IndexBytes(const CIndex& index) {
    return index.GetDataLength();
}

// Reads one font set into a CCFF; every failure is traced where it is found.
class CReader {
public:
    CReader(CCFF& cff, BSE::CBufferedInputStream* stream, bool bDeferGlyphs)
        : m_cff(cff), m_pStream(stream), m_nBudget(BSE::GetLimit(BSE::ELimit::DecoderMemory)),
          m_bDeferGlyphs(bDeferGlyphs) {}

    bool Read(bool check);

private:
    bool Fail(const char* severity, const char* message) {
        BSE_TRACE(severity, kTraceComponent, "%s", message);
        return false;
    }
    // Counts bytes taken into the model against the memory budget.
    bool Take(std::int64_t bytes);
    bool ReadIndexAt(CIndex& index, std::int64_t offset, bool bDeferred = false);
    bool ParseDict(CData& block, CDictionary& dict);
    bool ReadFont(CDictionary& font, bool check);
    bool ReadCharset(CDictionary& font, int n);
    bool ReadEncoding(CDictionary& font, int n);
    void ReadFDSelect(CDictionary& font, int n);
    // Private DICT and Subrs; fd is the Font DICT index or -1 for the font itself.
    bool ReadPrivate(CDictionary& dict, int fd);
    void CheckStrings(CDictionary& font);
    bool CheckGlyphs(CDictionary& font);

    CCFF& m_cff;
    BSE::CBufferedInputStream* m_pStream;
    std::int64_t m_nBudget;
    std::int64_t m_nTaken = 0;
    bool m_bDeferGlyphs;
};

bool CReader::Take(std::int64_t bytes) {
    m_nTaken += bytes;
    if (m_nTaken > m_nBudget) {
        BSE_TRACE("E", kTraceComponent, "Font data exceed the memory limit (%lld bytes).",
                  static_cast<long long>(m_nBudget));
        return false;
    }
    return true;
}

bool CReader::ReadIndexAt(CIndex& index, std::int64_t offset, bool bDeferred) {
    if (offset < 0 || !m_pStream->Seek(offset) || !index.Read(m_pStream, bDeferred)) {
        index.SetCount(0);
        return false;
    }
    return true;
}

bool CReader::ParseDict(CData& block, CDictionary& dict) {
    CDictParser parser(&dict);
    parser.Parse(&block, true);
    m_cff.repaired |= parser.repaired;
    return true;
}

bool CReader::ReadCharset(CDictionary& font, int n) {
    font.charset.assign(static_cast<std::size_t>(n), 0);
    const std::int64_t offset = font.charsetOffset;
    if (offset >= 0 && offset <= 2) {
        static const std::uint16_t* const tables[] = {kISOAdobeCharset, kExpertCharset, kExpertSubsetCharset};
        static const int sizes[] = {kISOAdobeCharsetSize, kExpertCharsetSize, kExpertSubsetCharsetSize};
        const int k = std::min(n, sizes[offset]);
        std::copy(tables[offset], tables[offset] + k, font.charset.begin());
        return true;
    }
    if (!m_pStream->Seek(offset))
        return Fail("E", "Invalid charset offset.");
    const int format = m_pStream->ReadByte();
    if (format == 0) {
        for (int g = 1; g < n; ++g)
            font.charset[static_cast<std::size_t>(g)] = static_cast<std::uint16_t>(m_pStream->ReadUInt16());
        return true;
    }
    if (format == 1 || format == 2) {
        for (int g = 1; g < n;) {
            auto first = static_cast<std::uint16_t>(m_pStream->ReadUInt16());
            const int nLeft =
                format == 1 ? (m_pStream->ReadByte() & 0xff) : (m_pStream->ReadUInt16() & 0xffff);
            for (int k = 0; k <= nLeft && g < n; ++k, ++g)
                font.charset[static_cast<std::size_t>(g)] = static_cast<std::uint16_t>(first + k);
        }
        return true;
    }
    BSE_TRACE("E", kTraceComponent, "Charset format not supported: %8d", format);
    return false;
}

bool CReader::ReadEncoding(CDictionary& font, int n) {
    std::memset(font.encoding, 0, sizeof font.encoding);
    if (font.encodingOffset == 0) {
        std::memcpy(font.encoding, kStandardEncoding, sizeof font.encoding);
        return true;
    }
    if (font.encodingOffset == 1) {
        std::memcpy(font.encoding, kExpertEncoding, sizeof font.encoding);
        return true;
    }
    if (!m_pStream->Seek(font.encodingOffset))
        return Fail("E", "Invalid Encoding offset.");
    const int format = m_pStream->ReadByte();
    if (format < 0 || (format & 0x7f) > 1) {
        BSE_TRACE("E", kTraceComponent, "Encoding format not supported: %8d", format);
        return false;
    }
    auto sidOf = [&](int glyph) { return font.charset[static_cast<std::size_t>(glyph)]; };
    if ((format & 0x7f) == 0) {
        const int nCodes = m_pStream->ReadByte() & 0xff;
        for (int j = 1; j <= nCodes; ++j) {
            const int code = m_pStream->ReadByte() & 0xff;
            if (j < n)
                font.encoding[code] = sidOf(j);
        }
    } else {
        const int nRanges = m_pStream->ReadByte() & 0xff;
        int glyph = 1;
        for (int r = 0; r < nRanges; ++r) {
            const int first = m_pStream->ReadByte() & 0xff;
            const int nLeft = m_pStream->ReadByte() & 0xff;
            for (int code = first; code <= first + nLeft; ++code, ++glyph)
                if (glyph < n && code < 256)
                    font.encoding[code] = sidOf(glyph);
        }
    }
    if (format & 0x80) {
        const int nSups = m_pStream->ReadByte() & 0xff;
        for (int k = 0; k < nSups; ++k) {
            const int code = m_pStream->ReadByte() & 0xff;
            font.encoding[code] = static_cast<std::uint16_t>(m_pStream->ReadUInt16());
        }
    }
    return true;
}

void CReader::ReadFDSelect(CDictionary& font, int n) {
    // Entries that the data do not set (an unknown format, short ranges) stay 0.
    font.fdSelect.assign(static_cast<std::size_t>(n), 0);
    if (!m_pStream->Seek(font.fdSelectOffset)) {
        BSE_TRACE("I", kTraceComponent, "Unknown FDSelect format %8d.", -1);
        return;
    }
    const int format = m_pStream->ReadByte();
    if (format == 0) {
        for (int g = 0; g < n; ++g)
            font.fdSelect[static_cast<std::size_t>(g)] = static_cast<std::uint8_t>(m_pStream->ReadByte());
    } else if (format == 3) {
        const int nRanges = m_pStream->ReadUInt16();
        int first = m_pStream->ReadUInt16();
        int done = 0; // ranges are taken in ascending order only
        for (int r = 0; r < nRanges && first >= 0; ++r) {
            const int fd = m_pStream->ReadByte();
            const int next = m_pStream->ReadUInt16();
            if (fd < 0 || next < 0)
                break;
            for (int g = std::max(first, done); g < next && g < n; ++g)
                font.fdSelect[static_cast<std::size_t>(g)] = static_cast<std::uint8_t>(fd);
            done = std::max(done, next);
            first = next;
        }
    } else {
        BSE_TRACE("I", kTraceComponent, "Unknown FDSelect format %8d.", format);
    }
}

bool CReader::ReadPrivate(CDictionary& dict, int fd) {
    if (dict.privateSize != 0) {
        CData block;
        if (dict.privateSize < 0 || !Take(dict.privateSize) ||
            !block.ReadAt(m_pStream, dict.privateOffset, static_cast<std::size_t>(dict.privateSize))) {
            if (fd < 0)
                return Fail("E", "Invalid Private DICT");
            BSE_TRACE("I", kTraceComponent, "Invalid Private DICT in Font %d.", fd);
            return false;
        }
        ParseDict(block, dict);
    }
    if (dict.subrsOffset != 0) {
        if (!ReadIndexAt(dict.subrs, dict.privateOffset + dict.subrsOffset, m_bDeferGlyphs) ||
            !Take(IndexBytes(dict.subrs))) {
            if (fd < 0)
                return Fail("E", "Invalid Subrs Index");
            BSE_TRACE("E", kTraceComponent, "Invalid Subrs Index in Font %d", fd);
            return false;
        }
    }
    return true;
}

void CReader::CheckStrings(CDictionary& font) {
    auto undefined = [&](std::uint16_t sid) { return sid != 0 && m_cff.GetString(sid) == nullptr; };
    for (std::uint16_t* sid : {&font.Copyright, &font.FamilyName, &font.FullName, &font.Notice, &font.version,
                               &font.Weight, &font.PostScript}) {
        if (undefined(*sid)) {
            *sid = 0;
            m_cff.repaired = true;
        }
    }
    if (font.IsCIDFont()) {
        if (undefined(font.Registry)) {
            font.Registry = m_cff.GetSID("Adobe");
            m_cff.repaired = true;
        }
        if (undefined(font.Ordering)) {
            font.Ordering = m_cff.GetSID("Identity");
            m_cff.repaired = true;
        }
        if (undefined(font.FontName)) {
            font.FontName = 0;
            m_cff.repaired = true;
        }
    }
    if (undefined(font.BaseFontName)) {
        font.BaseFontName = 0;
        m_cff.repaired = true;
    }
}

bool CReader::ReadFont(CDictionary& font, bool check) {
    if (font.charStringsOffset == 0)
        return Fail("E", "No charstrings.");
    if (!ReadIndexAt(font.charStrings, font.charStringsOffset, m_bDeferGlyphs))
        return Fail("E", "Invalid CharStrings Index");
    if (!Take(IndexBytes(font.charStrings)))
        return false;
    const int n = font.charStrings.count;
    if (!ReadCharset(font, n))
        return false;
    if (!font.IsCIDFont()) {
        if (!ReadEncoding(font, n) || !ReadPrivate(font, -1))
            return false;
    } else {
        ReadFDSelect(font, n);
        CIndex fdIndex;
        if (!ReadIndexAt(fdIndex, font.fdArrayOffset))
            return Fail("I", "Invalid Font DICT INDEX.");
        if (fdIndex.count == 0)
            return Fail("E", "Empty Font DICT INDEX: every glyph would select a missing Font DICT.");
        if (fdIndex.count > kMaxFontDicts) {
            BSE_TRACE("E", kTraceComponent, "Too many Font DICTs: %d (at most %d).", fdIndex.count,
                      kMaxFontDicts);
            return false;
        }
        font.fdArray.clear();
        for (int k = 0; k < fdIndex.count; ++k) {
            font.fdArray.push_back(std::make_unique<CDictionary>(&m_cff));
            ParseDict(fdIndex[k], *font.fdArray.back());
        }
        for (int k = 0; k < fdIndex.count; ++k)
            if (!ReadPrivate(*font.fdArray[static_cast<std::size_t>(k)], k))
                return false;
        const int fdCount = font.GetFDCount();
        for (int g = 0; g < n; ++g) {
            std::uint8_t& entry = font.fdSelect[static_cast<std::size_t>(g)];
            if (entry >= fdCount) {
                BSE_TRACE("E", kTraceComponent, "Invalid FDSelect entry %d (max %d).", g, fdCount);
                entry = 0;
            }
        }
    }
    if (check)
        CheckStrings(font);
    return true;
}

bool CReader::CheckGlyphs(CDictionary& font) {
    CType2Parser parser(&font);
    std::int64_t total = 0;
    for (int g = 0; g < font.charStrings.count; ++g) {
        parser.Parse(g);
        if (parser.error != 0) {
            BSE_TRACE("E", kTraceComponent, "Invalid charstring of glyph %d (error %d).", g, parser.error);
            return false;
        }
        total += parser.operators;
        if (total > kMaxCheckOperators)
            return Fail("E", "The glyphs run too many operators.");
    }
    return true;
}

bool CReader::Read(bool check) {
    BSE::CBufferedInputStream* s = m_pStream;
    s->m_bBigEndian = true;
    m_cff.major = static_cast<std::uint8_t>(s->ReadByte());
    m_cff.minor = static_cast<std::uint8_t>(s->ReadByte());
    const int hdrSize = s->ReadByte();
    const int offSize = s->ReadByte();
    if (hdrSize < 4 || hdrSize > 8 || offSize < 1 || offSize > 4)
        return Fail("E", "Invalid CFF header.");
    m_cff.hdrSize = static_cast<std::uint8_t>(hdrSize);
    m_cff.offSize = static_cast<std::uint8_t>(offSize);
    if (!s->Seek(hdrSize) || !m_cff.names.Read(s))
        return Fail("E", "Invalid Names Index");
    if (m_cff.names.count == 0)
        return Fail("E", "Empty Names Index");
    const char* first = reinterpret_cast<const char*>(m_cff.names[0].data);
    BSE_TRACE("I", kTraceComponent, "Reading CFF font \"%s\"...", first != nullptr ? first : "(null)");
    if (!m_cff.topDicts.Read(s))
        return Fail("E", "Invalid TopDict Index");
    if (!m_cff.strings.Read(s))
        return Fail("E", "Invalid Strings Index");
    if (!m_cff.globalSubrs.Read(s, m_bDeferGlyphs))
        return Fail("E", "Invalid Global Subrs Index");
    if (!Take(IndexBytes(m_cff.names) + IndexBytes(m_cff.topDicts) + IndexBytes(m_cff.strings) +
              IndexBytes(m_cff.globalSubrs)))
        return false;
    if (m_cff.topDicts.count < m_cff.names.count)
        return Fail("E", "TopDict Count < NameIndex Count");
    if (m_cff.names.count > kMaxFonts || m_cff.topDicts.count > kMaxFonts) {
        BSE_TRACE("E", kTraceComponent, "Too many fonts: %d names, %d Top DICTs (at most %d).",
                  m_cff.names.count, m_cff.topDicts.count, kMaxFonts);
        return false;
    }
    if (m_cff.topDicts.count > m_cff.names.count) {
        // Top DICTs without a name belong to no font.
        m_cff.topDicts.SetCount(m_cff.names.count);
        m_cff.repaired = true;
    }
    for (int i = 0; i < m_cff.names.count; ++i) {
        m_cff.fonts[i] = new CDictionary(&m_cff);
        ParseDict(m_cff.topDicts[i], *m_cff.fonts[i]);
        if (!ReadFont(*m_cff.fonts[i], check))
            return false;
    }
    if (check) {
        if (m_cff.fonts[0] == nullptr)
            return Fail("E", "Invalid FontSet");
        if (!m_bDeferGlyphs && !CheckGlyphs(*m_cff.fonts[0]))
            return false;
    }
    return true;
}

} // namespace

bool CCFF::Read(BSE::CBufferedInputStream* stream, bool check, bool bDeferGlyphs) {
    Clear();
    if (BSE::IsNull(stream) || !stream->Reset())
        return false;
    try {
        CReader reader(*this, stream, bDeferGlyphs);
        return reader.Read(check);
    } catch (int) {
        return false;
    }
}

} // namespace CFF
