/*
 * Reads the start of a JPEG 2000 stream, either boxed or a bare codestream, up to the end of the
 * SIZ segment. Read walks the top-level boxes, loads the header box into memory for ReadHeaderBox
 * and hands over to ReadCodestreamHeader at the codestream box. The input is only read forwards,
 * so the codestream bytes consumed on the way are kept in m_codestreamStart, and the input is left
 * just behind them. Fatal errors go through Fail and end the reading, while tolerable ones are
 * added to m_problems and reading goes on.
 */
#include "streams/jp2boxes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/limits.h"

namespace BSE {

namespace {

// More top-level boxes before the codestream than this are refused.
constexpr int kMaxBoxes = 100000;

std::uint32_t Get16(const unsigned char* p) {
    return std::uint32_t(p[0]) << 8 | p[1];
}

std::uint32_t Get32(const unsigned char* p) {
    // The casts come before the shifts because a byte promoted to int and shifted by 24 could
    // reach the sign bit.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint64_t Get64(const unsigned char* p) {
    return std::uint64_t(Get32(p)) << 32 | Get32(p + 4);
}

// Reads exactly n bytes; false when the data end first.
bool ReadExactly(IBasicStream<unsigned char>* in, unsigned char* buffer, std::size_t n) {
    return in->ReadAll(buffer, n) == n;
}

// Skips n bytes by reading them (works on every stream); false when the data end first.
bool SkipBytes(IBasicStream<unsigned char>* in, std::uint64_t n) {
    unsigned char scratch[4096];
    while (n > 0) {
        // The minimum is taken in 64 bits, so a huge n is not shortened where size_t is narrower.
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof scratch));
        const std::size_t got = in->Read(scratch, part);
        // Read may deliver less than asked for, so the loop counts what really came and takes only
        // 0 as the end of the data.
        if (got == 0)
            return false;
        n -= got;
    }
    return true;
}

// A box header inside a buffer: answers the header size, 0 when broken.
// length gets the content length.
std::size_t BoxHeader(const unsigned char* p, std::size_t size, std::uint32_t& type, std::uint64_t& length) {
    if (size < 8)
        return 0;
    const std::uint32_t l = Get32(p);
    type = Get32(p + 4);
    // A length of 0 means that the box runs to the end of the buffer that holds it.
    if (l == 0) {
        length = size - 8;
        return 8;
    }
    if (l == 1) {
        if (size < 16)
            return 0;
        const std::uint64_t xl = Get64(p + 8);
        // The subtractions cannot wrap, as both values were found to be at least 16. Comparing the
        // contents this way also avoids adding to a length taken from the data.
        if (xl < 16 || xl - 16 > size - 16)
            return 0;
        length = xl - 16;
        return 16;
    }
    // Lengths 2 to 7 are refused, since the length counts the 8 header bytes too. With 20 bytes
    // left, l = 20 just fits and gives 12 bytes of content, while l = 21 is broken.
    if (l < 8 || l - 8 > size - 8)
        return 0;
    length = l - 8;
    return 8;
}

// Pixels per inch of a 'resc' / 'resd' box body; 0 when it is invalid.
void Resolution(const unsigned char* p, double& x, double& y) {
    const unsigned vn = Get16(p), vd = Get16(p + 2), hn = Get16(p + 4), hd = Get16(p + 6);
    // The exponents are signed bytes: 0xFE stands for -2, a factor of 0.01.
    const int ve = static_cast<signed char>(p[8]);
    const int he = static_cast<signed char>(p[9]);
    // Leaves x and y as the caller had them, and keeps the divisions below away from zero.
    if (vn == 0 || vd == 0 || hn == 0 || hd == 0)
        return;
    // Grid points per metre to pixels per inch.
    y = double(vn) / vd * std::pow(10.0, ve) * 0.0254;
    // An inch is 0.0254 metres: 11811 / 1 with exponent 0 gives 11811 * 0.0254, about 300 pixels
    // per inch.
    x = double(hn) / hd * std::pow(10.0, he) * 0.0254;
}

} // namespace

// Counts the multiples of the subsampling step inside the image area, as the difference of two
// quotients rounded up. With uX0 = 1, uX1 = 10 and a step of 2 this is 5 - 1 = 4 columns (at 2, 4,
// 6 and 8). The sums are made in 64 bits, because uX1 + dx may exceed 32 bits.
std::int64_t SJ2KSize::ComponentSamples(std::size_t c) const {
    if (c >= components.size())
        return 0;
    const std::int64_t dx = components[c].iDx, dy = components[c].iDy;
    const std::int64_t w = (std::int64_t(uX1) + dx - 1) / dx - (std::int64_t(uX0) + dx - 1) / dx;
    const std::int64_t h = (std::int64_t(uY1) + dy - 1) / dy - (std::int64_t(uY0) + dy - 1) / dy;
    return w * h;
}

// Answers false so that callers can record the message and leave in one return statement.
bool CJP2Reader::Fail(const char* text) {
    m_error = text;
    return false;
}

bool CJP2Reader::Read(IBasicStream<unsigned char>* input) {
    if (input == nullptr || !input->IsValid())
        return Fail("no data");
    unsigned char head[16];
    if (!ReadExactly(input, head, 4))
        return Fail("the data end before the JPEG 2000 signature");
    // Four bytes tell the two forms apart: a bare codestream begins with the SOC marker followed
    // directly by the SIZ marker.
    if (head[0] == 0xFF && head[1] == 0x4F && head[2] == 0xFF && head[3] == 0x51) {
        m_bBoxes = false;
        m_codestreamStart.assign(head, head + 4);
        return ReadCodestreamHeader(input, -1);
    }
    static const unsigned char kSignature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    // The first four bytes are in head already, so 8 more complete the 12 that are compared.
    if (!ReadExactly(input, head + 4, 8) || std::memcmp(head, kSignature, 12) != 0)
        return Fail("no JPEG 2000 signature");
    m_bBoxes = true;
    const std::int64_t bufferLimit = GetLimit(ELimit::BufferSize);
    for (int count = 0; count < kMaxBoxes; ++count) {
        if (!ReadExactly(input, head, 8))
            return Fail("no codestream box");
        const std::uint32_t l = Get32(head);
        const std::uint32_t type = Get32(head + 4);
        std::int64_t length = -1; // content length, -1 to the end of the data
        if (l == 1) {
            if (!ReadExactly(input, head + 8, 8))
                return Fail("the data end inside a box header");
            const std::uint64_t xl = Get64(head + 8);
            // The upper bound keeps the signed length from turning negative, which would be
            // confused with the -1 for "to the end of the data".
            if (xl < 16 || xl > std::uint64_t(INT64_MAX))
                return Fail("invalid box length");
            length = static_cast<std::int64_t>(xl - 16);
        } else if (l != 0) {
            if (l < 8)
                return Fail("invalid box length");
            length = l - 8;
        }
        // Tested before the check for an open length, because the codestream box is the one box
        // here that may run to the end of the data.
        if (type == JP2BoxType("jp2c"))
            return ReadCodestreamHeader(input, length);
        if (length < 0)
            return Fail("no codestream box");
        if (type == JP2BoxType("jp2h")) {
            // The length comes from the data, so it is held against the limit before that much
            // memory is allocated.
            if (length > bufferLimit)
                return Fail("the header box is too large");
            std::vector<unsigned char> body(static_cast<std::size_t>(length));
            if (!ReadExactly(input, body.data(), body.size()))
                return Fail("the data end inside the header box");
            // Only the first header box is interpreted; a later one is read just to get past it.
            if (!m_bHasHeaderBox && !ReadHeaderBox(body.data(), body.size()))
                return false;
            m_bHasHeaderBox = true;
        } else if (!SkipBytes(input, static_cast<std::uint64_t>(length))) {
            return Fail("no codestream box");
        }
    }
    return Fail("too many boxes");
}

// Goes through the boxes inside the header box and passes over types it does not know. A broken
// box header ends the loop but still answers true, so what was read before it stays in use; a
// malformed body of a known box is fatal.
bool CJP2Reader::ReadHeaderBox(const unsigned char* data, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
        std::uint32_t type = 0;
        std::uint64_t length = 0;
        const std::size_t header = BoxHeader(data + at, size - at, type, length);
        if (header == 0) {
            m_problems.push_back("broken box in the header box");
            break;
        }
        const unsigned char* p = data + at + header;
        // BoxHeader has made sure that the content lies within the buffer, so the cast loses
        // nothing.
        const std::size_t n = static_cast<std::size_t>(length);
        at += header + n;
        if (type == JP2BoxType("ihdr")) {
            if (n < 14)
                return Fail("invalid image header box");
            m_bHasImageHeader = true;
            m_uHeight = Get32(p);
            m_uWidth = Get32(p + 4);
            m_uComponents = Get16(p + 8);
            m_uBitsPerComponent = p[10];
        } else if (type == JP2BoxType("bpcc")) {
            m_bitsPerComponent.assign(p, p + n);
        } else if (type == JP2BoxType("colr")) {
            if (n < 3)
                return Fail("invalid colour specification box");
            SJP2ColourSpec spec;
            spec.iMethod = p[0];
            spec.iPrecedence = static_cast<signed char>(p[1]);
            spec.iApprox = p[2];
            if (spec.iMethod == 1) {
                if (n < 7)
                    return Fail("invalid colour specification box");
                spec.uEnumCS = Get32(p + 3);
                // The seven parameters of four bytes follow the 7 fixed bytes, so 35 bytes are
                // needed; with fewer, the colour specification is kept without them.
                if (spec.uEnumCS == 14 && n >= 7 + 28) {
                    spec.bHasLabParams = true;
                    for (int i = 0; i < 7; ++i)
                        spec.uLab[i] = Get32(p + 7 + 4 * i);
                }
            } else if (spec.iMethod == 2 || spec.iMethod == 3) {
                spec.uProfileLength = static_cast<std::uint32_t>(n - 3);
                spec.profile.assign(p + 3, p + n);
                // Bytes 16 to 19 of an ICC profile hold the signature of its colour space.
                if (n >= 3 + 20)
                    spec.uProfileSpace = Get32(p + 3 + 16);
            }
            m_colourSpecs.push_back(spec);
        } else if (type == JP2BoxType("pclr")) {
            if (n < 3)
                return Fail("invalid palette box");
            SJP2Palette pal;
            pal.iEntries = static_cast<int>(Get16(p));
            pal.iColumns = p[2];
            if (pal.iEntries < 1 || pal.iEntries > 1024 || pal.iColumns < 1 || n < 3u + pal.iColumns)
                return Fail("invalid palette box");
            pal.depths.assign(p + 3, p + 3 + pal.iColumns);
            // Bytes per palette entry. The low 7 bits of a depth byte are the depth less one,
            // rounded up to whole bytes: 7 (8 bits) gives 15 / 8 = 1, and 8 (9 bits) gives 2.
            std::size_t row = 0;
            for (unsigned char d : pal.depths)
                row += ((d & 0x7F) + 8) / 8;
            // This check covers all the reads through v below, which test no bounds themselves.
            if (n < 3 + pal.iColumns + row * static_cast<std::size_t>(pal.iEntries))
                return Fail("invalid palette box");
            const unsigned char* v = p + 3 + pal.iColumns;
            pal.values.reserve(static_cast<std::size_t>(pal.iEntries) * pal.iColumns);
            for (int e = 0; e < pal.iEntries; ++e)
                for (int c = 0; c < pal.iColumns; ++c) {
                    const int bytes = ((pal.depths[c] & 0x7F) + 8) / 8;
                    std::uint32_t value = 0;
                    for (int b = 0; b < bytes; ++b)
                        value = value << 8 | *v++;
                    // The values lie entry by entry: column c of entry e is at e * iColumns + c.
                    pal.values.push_back(value);
                }
            m_palette = std::move(pal);
            m_bHasPalette = true;
        } else if (type == JP2BoxType("cmap")) {
            for (std::size_t i = 0; i + 4 <= n; i += 4)
                m_mappings.push_back({Get16(p + i), p[i + 2], p[i + 3]});
        } else if (type == JP2BoxType("cdef")) {
            if (n < 2)
                return Fail("invalid channel definition box");
            const std::size_t count = Get16(p);
            if (n < 2 + 6 * count)
                return Fail("invalid channel definition box");
            m_bHasChannelDefs = true;
            for (std::size_t i = 0; i < count; ++i) {
                const unsigned char* e = p + 2 + 6 * i;
                m_channelDefs.push_back({Get16(e), Get16(e + 2), Get16(e + 4)});
            }
        } else if (type == JP2BoxType("res ")) {
            // The result is not used: a broken resolution box is noted in m_problems and does not
            // stop the reading.
            ReadResolution(p, n);
        }
    }
    return true;
}

bool CJP2Reader::ReadResolution(const unsigned char* data, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
        std::uint32_t type = 0;
        std::uint64_t length = 0;
        const std::size_t header = BoxHeader(data + at, size - at, type, length);
        if (header == 0) {
            m_problems.push_back("broken resolution box");
            return false;
        }
        const unsigned char* p = data + at + header;
        // Resolution reads bytes 0 to 9 without a check of its own.
        if (length >= 10) {
            if (type == JP2BoxType("resc"))
                Resolution(p, m_dCaptureX, m_dCaptureY);
            else if (type == JP2BoxType("resd"))
                Resolution(p, m_dDisplayX, m_dDisplayY);
        }
        at += header + static_cast<std::size_t>(length);
    }
    return true;
}

bool CJP2Reader::ReadCodestreamHeader(IBasicStream<unsigned char>* input, std::int64_t length) {
    m_nCodestreamLength = length;
    unsigned char head[6];
    // From here on both callers' cases are alike: the SOC and SIZ markers are consumed and stored.
    std::size_t have = m_codestreamStart.size(); // a bare codestream has its first 4 bytes
    if (have < 4) {
        if (!ReadExactly(input, head, 4))
            return Fail("the data end before the codestream");
        m_codestreamStart.assign(head, head + 4);
        if (!(head[0] == 0xFF && head[1] == 0x4F && head[2] == 0xFF && head[3] == 0x51))
            return Fail("the codestream does not start with SOC and SIZ");
    }
    if (!ReadExactly(input, head, 2))
        return Fail("the data end inside the SIZ segment");
    const std::size_t lsiz = Get16(head);
    // The segment length counts its own two bytes: 38 fixed bytes and 3 for each component, so 41
    // is the least, with one component.
    if (lsiz < 41)
        return Fail("invalid SIZ segment");
    std::vector<unsigned char> siz(lsiz);
    siz[0] = head[0];
    siz[1] = head[1];
    if (!ReadExactly(input, siz.data() + 2, lsiz - 2))
        return Fail("the data end inside the SIZ segment");
    // With three components lsiz is 47, and m_codestreamStart then holds 4 + 47 = 51 bytes.
    m_codestreamStart.insert(m_codestreamStart.end(), siz.begin(), siz.end());
    const unsigned char* p = siz.data() + 2;
    SJ2KSize& s = m_size;
    s.uCapabilities = Get16(p);
    s.uX1 = Get32(p + 2);
    s.uY1 = Get32(p + 6);
    s.uX0 = Get32(p + 10);
    s.uY0 = Get32(p + 14);
    s.uTileWidth = Get32(p + 18);
    s.uTileHeight = Get32(p + 22);
    s.uTileX0 = Get32(p + 26);
    s.uTileY0 = Get32(p + 30);
    const std::size_t count = Get16(p + 34);
    if (count < 1 || count > 16384 || lsiz != 38 + 3 * count)
        return Fail("invalid component count in the SIZ segment");
    // The image area must not be empty, and the first tile must start at or before the image
    // origin and reach past it. The sums are made in 64 bits so that a large tile size cannot wrap
    // and fail the test.
    if (s.uX1 <= s.uX0 || s.uY1 <= s.uY0 || s.uTileWidth == 0 || s.uTileHeight == 0 || s.uTileX0 > s.uX0 ||
        s.uTileY0 > s.uY0 || std::uint64_t(s.uTileX0) + s.uTileWidth <= s.uX0 ||
        std::uint64_t(s.uTileY0) + s.uTileHeight <= s.uY0)
        return Fail("invalid image or tile size in the SIZ segment");
    for (std::size_t c = 0; c < count; ++c) {
        const unsigned char* e = p + 36 + 3 * c;
        SJ2KComponent comp;
        comp.iPrecision = (e[0] & 0x7F) + 1;
        comp.bSigned = (e[0] & 0x80) != 0;
        comp.iDx = e[1];
        comp.iDy = e[2];
        // ComponentSamples divides by these steps, so a zero must not get into the component list.
        if (comp.iDx == 0 || comp.iDy == 0)
            return Fail("invalid component subsampling in the SIZ segment");
        s.components.push_back(comp);
    }
    // A disagreement is only noted. The image header box was read earlier, as it comes before the
    // codestream, so both sets of values are known here.
    if (m_bHasImageHeader &&
        (std::int64_t(m_uWidth) != s.Width() || std::int64_t(m_uHeight) != s.Height() || m_uComponents != count))
        m_problems.push_back("the image header box disagrees with the codestream");
    return true;
}

} // namespace BSE
