// The Windows bitmap codec.
#include "images/codecs/codecbmp.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/trace.h"
#include "colour/cms.h"
#include "colour/services.h"
#include "pdf/objects/library.h"

namespace PDF {

namespace {

// Reads and writes Windows bitmaps, keeping the whole image in m_image between the file and the
// row calls. On reading, DoReadImage parses header and colour table, DecodeRows or DecodeRLE fills
// the buffer, and DoReadRow copies from it. On writing, DoBeginImage chooses the file depth and
// writes the header at once, DoWriteRow collects rows in the caller's order, and DoEndImage
// converts them and writes them bottom row first. m_bHaveBuffer tells the row methods that the
// buffer is ready, and m_bBottomUp tells DoReadRow which way it runs.
uint32_t Read32(BSE::CBufferedInputStream* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const int c = p->ReadByte();
        v |= static_cast<uint32_t>(c < 0 ? 0xFF : c) << (8 * i);
    }
    return v;
}

// A byte past the end counts as 0xFF, as in Read32, so a cut header raises no error here; a
// missing width, for instance, reads as -1 and DoReadImage refuses it. The separate declarators
// fix the order of the two reads, which a single expression would not.
uint32_t Read16(BSE::CBufferedInputStream* p) {
    const int a = p->ReadByte(), b = p->ReadByte();
    return static_cast<uint32_t>(a < 0 ? 0xFF : a) | (static_cast<uint32_t>(b < 0 ? 0xFF : b) << 8);
}

// Converts pixels per metre to pixels per inch: 2835 gives about 72. The signed cast sends values
// with the top bit set to the default, together with 0 and anything under 12.
double Resolution(uint32_t nPerMetre, double dDefault) {
    const double d = static_cast<int32_t>(nPerMetre) * 0.0254;
    return d < 12.0 ? dDefault : d;
}

// A component of a bit-field pixel widened to 8 bits by repeating its bits (a field of more
// than 8 bits keeps its top 8); a mask of 0 gives 0.
unsigned char Field(uint32_t v, int nShift, uint32_t nMask) {
    if (nMask == 0)
        return 0;
    int n = 0;
    for (uint32_t m = nMask; m != 0; m >>= 1)
        ++n;
    // The mask must already be shifted down to bit 0, as DoReadImage does. For 5 bits, 21 (10101)
    // is repeated to the ten bits 1010110101 and cut to 173, while 31 becomes exactly 255.
    const uint32_t f = (v >> nShift) & nMask;
    if (n >= 8)
        return static_cast<unsigned char>(f >> (n - 8));
    uint32_t r = 0;
    int nBits = 0;
    while (nBits < 8) {
        r = (r << n) | f;
        nBits += n;
    }
    return static_cast<unsigned char>(r >> (nBits - 8));
}

void Put16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

// Width and height are 64-bit so that negating the lowest 32-bit height and multiplying by the
// depth cannot overflow. fileRow is the padded row length in the file, unlike m_nRowBytes, the
// length of a decoded row.
struct CCodecBMP::SHeader {
    uint32_t headerSize = 0, compression = 0, used = 0;
    int64_t width = 0, height = 0;
    int bitCount = 0;
    uint32_t masks[4] = {};
    int shifts[4] = {};
    size_t fileRow = 0;
};

// Without the flag, DoBeginImage leaves out the 14-byte file header and starts with the info
// header.
CCodecBMP::CCodecBMP(BSE::IErrorContext* pErrorContext, bool bFileHeader)
    : CCodec(pErrorContext), m_bFileHeader(bFileHeader) {}

CCodecBMP::~CCodecBMP() = default;

bool CCodecBMP::Probe(BSE::CBufferedInputStream* pStream) {
    if (BSE::IsNull(pStream))
        return false;
    return pStream->ReadByte() == 'B' && pStream->ReadByte() == 'M';
}

bool CCodecBMP::DoOpen(BSE::CBufferedInputStream* pStream) {
    pStream->m_bBigEndian = false;
    if (pStream->ReadByte() != 'B' || pStream->ReadByte() != 'M')
        return false;
    Read32(pStream); // file size
    Read32(pStream); // reserved
    // Kept for DoReadImage, which uses it to find pixel data lying behind a gap.
    m_nOffBits = Read32(pStream);
    m_iImageCount = 1;
    m_bBottomUp = true;
    return true;
}

// Nothing can be written yet: the header depends on the format fields, which are known in
// DoBeginImage.
bool CCodecBMP::DoCreate(BSE::IBasicStream<unsigned char>*) { return true; }

bool CCodecBMP::DoClose() {
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<unsigned char>().swap(m_image);
    m_bHaveBuffer = false;
    m_bBottomUp = true;
    return true;
}

bool CCodecBMP::DoReadImage(int iIndex) {
    // Reading the current image again keeps the decoded buffer and the format fields.
    if (iIndex == m_iCurrentImage && m_bHaveBuffer)
        return true;
    ClearImage();
    std::vector<unsigned char>().swap(m_image);
    m_bHaveBuffer = false;
    BSE::CBufferedInputStream* p = m_pInput.Get();
    // Seeks to the info header behind the 14-byte file header, since an earlier read may have left
    // the stream anywhere.
    if (p == nullptr || !p->Seek(14))
        return false;

    SHeader h;
    h.headerSize = Read32(p);
    h.width = static_cast<int32_t>(Read32(p));
    h.height = static_cast<int32_t>(Read32(p));
    Read16(p); // layers
    h.bitCount = static_cast<int>(Read16(p));
    h.compression = Read32(p);
    Read32(p); // image size
    const uint32_t nResX = Read32(p), nResY = Read32(p);
    h.used = Read32(p);
    Read32(p); // colours important
    // nPosition follows the file offset reached so far, to be compared with m_nOffBits before the
    // pixels are read; each read or skip of header or table data below must be added to it.
    int64_t nPosition = 14 + 40;
    // Larger headers hold four masks after the first 40 bytes, and the rest is skipped: a 108-byte
    // header skips 52 and ends at 122. A 40-byte header with compression 3 is followed by three
    // masks without alpha, ending at 66.
    if (h.headerSize != 40) {
        for (uint32_t& m : h.masks)
            m = Read32(p);
        nPosition = 14 + 56;
        if (h.headerSize > 56) {
            nPosition = 14 + int64_t(h.headerSize);
            if (!p->Skip(int64_t(h.headerSize) - 56))
                return false;
        }
    } else if (h.compression == 3) {
        for (int i = 0; i < 3; ++i)
            h.masks[i] = Read32(p);
        nPosition += 12;
    }
    m_dResolutionX = Resolution(nResX, m_dDefaultResolution);
    m_dResolutionY = Resolution(nResY, m_dDefaultResolution);
    // A negative height means that the file starts with the top row; the sign is kept in
    // m_bBottomUp and the height made positive.
    m_bBottomUp = h.height > 0;
    if (h.height < 0)
        h.height = -h.height;
    if (h.compression >= 4)
        return false;
    const bool bFields = h.compression == 3 && (h.bitCount == 16 || h.bitCount == 32);
    for (int i = 0; i < 4; ++i) {
        // Masks that do not describe the pixels stay unshifted; masks[3] is still used below to
        // decide on alpha.
        if (!bFields) {
            h.shifts[i] = 0;
            continue;
        }
        // Moves each mask down to bit 0 for Field: 0xF800 becomes 31 with shift 11. The test for 0
        // keeps an absent mask from looping forever.
        while (h.masks[i] != 0 && (h.masks[i] & 1) == 0) {
            h.masks[i] >>= 1;
            ++h.shifts[i];
        }
    }
    // Run-length data only of their own depth: anything else would not fit the rows.
    if ((h.compression == 1 && h.bitCount != 8) || (h.compression == 2 && h.bitCount != 4))
        return false;

    int nEntries = 0;
    if (h.bitCount >= 1 && h.bitCount <= 8) {
        m_iColorType = eCodecPalette;
        m_iComponents = 1;
        m_iBitsPerComponent = h.bitCount;
        // More colours than the depth can index are never used; none given (or a negative
        // count) means the full table.
        const int64_t nFull = int64_t(1) << h.bitCount;
        const int64_t nUsed = static_cast<int32_t>(h.used);
        // At 4 bits, a count of 5 gives 5 entries, while 0 or 20 gives 16.
        nEntries = static_cast<int>(nUsed <= 0 || nUsed > nFull ? nFull : nUsed);
    } else if (h.bitCount == 16 || h.bitCount == 24 || h.bitCount == 32) {
        m_iColorType = eCodecRGB;
        m_iComponents = 3;
        m_iBitsPerComponent = 8;
        const uint32_t nAlpha = h.masks[3];
        // Alpha needs a mask from a larger header; with a 40-byte header masks[3] is 0 and the
        // fourth byte of a pixel is dropped.
        if (h.bitCount == 32 && nAlpha != 0 && (h.compression == 0 || bFields)) {
            m_iColorType = eCodecRGBAlpha;
            m_iComponents = 4;
            m_bPremultiplied = true;
        }
        // The colour table of a direct-colour file is read past.
        const int64_t nUsed = static_cast<int32_t>(h.used);
        if (nUsed > 0) {
            if (!p->Skip(4 * nUsed))
                return false;
            nPosition += 4 * nUsed;
        }
    } else {
        return false;
    }
    if (h.width <= 0 || h.height <= 0)
        return false;
    const int64_t nRowBytes = (int64_t(m_iBitsPerComponent) * m_iComponents * h.width + 7) / 8;
    // Must come before the buffer is allocated, as width and height are straight from the file.
    if (!CheckImageSize(h.width, h.height, nRowBytes))
        return false;
    m_iWidth = static_cast<int32_t>(h.width);
    m_iHeight = static_cast<int32_t>(h.height);
    m_nRowBytes = static_cast<size_t>(nRowBytes);
    m_nRowStride = 0;
    // File rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 16 bytes, although
    // m_nRowBytes is 15.
    h.fileRow = static_cast<size_t>((h.width * h.bitCount + 31) / 32 * 4);
    if (nEntries > 0) {
        m_pPalette = new unsigned char[static_cast<size_t>(nEntries) * 3];
        for (int i = 0; i < nEntries; ++i) {
            // File entries are blue, green, red and a spare byte; the palette is kept as red,
            // green, blue.
            const int b = p->ReadByte(), g = p->ReadByte(), r = p->ReadByte();
            p->ReadByte();
            m_pPalette[3 * i] = static_cast<unsigned char>(r < 0 ? 0xFF : r);
            m_pPalette[3 * i + 1] = static_cast<unsigned char>(g < 0 ? 0xFF : g);
            m_pPalette[3 * i + 2] = static_cast<unsigned char>(b < 0 ? 0xFF : b);
        }
        m_iPaletteSize = nEntries;
        nPosition += 4 * int64_t(nEntries);
    }
    // Pixel data that begin after a gap start at the file header's offset.
    if (m_nOffBits > nPosition && !p->Skip(m_nOffBits - nPosition))
        return false;
    try {
        // The zeros matter: both decoders accept data that end early and leave the remaining
        // pixels untouched.
        m_image.assign(m_nRowBytes * static_cast<size_t>(m_iHeight), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const bool bOK = h.compression == 1 || h.compression == 2 ? DecodeRLE(h) : DecodeRows(h);
    m_bHaveBuffer = bOK;
    return bOK;
}

bool CCodecBMP::DecodeRows(const SHeader& h) {
    BSE::CBufferedInputStream* p = m_pInput.Get();
    std::vector<unsigned char> row(h.fileRow);
    const size_t w = static_cast<size_t>(m_iWidth);
    const bool bFields = h.compression == 3 && (h.bitCount == 16 || h.bitCount == 32);
    for (size_t y = 0; y < static_cast<size_t>(m_iHeight); ++y) {
        const size_t n = p->ReadAll(row.data(), row.size());
        if (n == 0)
            break; // the rows missing at the end stay 0
        std::memset(row.data() + n, 0, row.size() - n);
        // The first file row goes to the last buffer row whichever way the file runs; DoReadRow
        // makes up for it in top-down files.
        unsigned char* out = m_image.data() + (static_cast<size_t>(m_iHeight) - 1 - y) * m_nRowBytes;
        const unsigned char* in = row.data();
        if (h.bitCount <= 8) {
            std::memcpy(out, in, m_nRowBytes);
        } else if (h.bitCount == 16) {
            for (size_t x = 0; x < w; ++x, out += 3) {
                const uint32_t v = in[2 * x] | (uint32_t(in[2 * x + 1]) << 8);
                if (bFields) {
                    for (int c = 0; c < 3; ++c)
                        out[c] = Field(v, h.shifts[c], h.masks[c]);
                } else {
                    // Without masks a 16-bit pixel has 5 bits a colour, red highest: 0x7C00 gives
                    // 255, 0, 0.
                    out[0] = Field(v, 10, 31);
                    out[1] = Field(v, 5, 31);
                    out[2] = Field(v, 0, 31);
                }
            }
        } else if (h.bitCount == 24) {
            for (size_t x = 0; x < w; ++x, out += 3, in += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        } else {
            // 3 or 4 as set in DoReadImage; it is both the step in the output and the number of
            // masks applied.
            const size_t nc = static_cast<size_t>(m_iComponents);
            for (size_t x = 0; x < w; ++x, out += nc, in += 4) {
                if (bFields) {
                    const uint32_t v = in[0] | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
                    for (size_t c = 0; c < nc; ++c)
                        out[c] = Field(v, h.shifts[c], h.masks[c]);
                } else {
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                    if (nc == 4)
                        out[3] = in[3];
                }
            }
        }
    }
    return true;
}

// Fills the buffer from run-length data, r counting file rows from the bottom. Data that break off
// or leave the image end the decoding with true, and pixels not reached stay index 0.
bool CCodecBMP::DecodeRLE(const SHeader& h) {
    BSE::CBufferedInputStream* p = m_pInput.Get();
    const bool b4 = h.compression == 2;
    const int64_t w = m_iWidth, hgt = m_iHeight;
    int64_t r = 0, x = 0;
    // Stores one index at the position and moves on; pixels past the right edge are dropped
    // (writers pad their runs to the row's file size).
    auto put = [&](int v) {
        if (x >= w || r >= hgt) {
            ++x;
            return;
        }
        unsigned char* row = m_image.data() + static_cast<size_t>(hgt - 1 - r) * m_nRowBytes;
        if (b4) {
            // Two pixels share a byte, the even one in the high half; the other half is kept.
            // Pixel 5 is the low half of byte 2.
            unsigned char& b = row[x / 2];
            b = static_cast<unsigned char>((x & 1) == 0 ? (b & 0x0F) | (v << 4) : (b & 0xF0) | (v & 0x0F));
        } else {
            row[x] = static_cast<unsigned char>(v);
        }
        ++x;
    };
    for (;;) {
        const int n = p->ReadByte();
        if (n < 0)
            return true;
        if (n > 0) {
            const int c = p->ReadByte();
            if (c < 0 || r >= hgt)
                return true;
            // In 4-bit data a run alternates between the two halves of its byte: 5 times 0x12
            // gives 1, 2, 1, 2, 1.
            for (int i = 0; i < n; ++i)
                put(b4 ? ((i & 1) == 0 ? c >> 4 : c & 0x0F) : c);
            continue;
        }
        // After a count of 0 the next byte is a command: 0 ends the row, 1 the image, 2 moves the
        // position, and 3 or more is the number of literal pixels that follow.
        const int e = p->ReadByte();
        if (e < 0 || e == 1)
            return true;
        if (e == 0) {
            // r may pass the last row here; the checks before the next run stop the decoding, and
            // put tests it again.
            ++r;
            x = 0;
        } else if (e == 2) {
            const int dx = p->ReadByte(), dy = p->ReadByte();
            if (dx < 0 || dy < 0)
                return true;
            x += dx;
            r += dy;
            if (r >= hgt)
                return true;
        } else {
            if (r >= hgt)
                return true;
            // Literal data are padded to an even number of bytes: 5 pixels of 4 bits take 3 bytes,
            // so one more is read below. Missing it would shift the commands that follow.
            const int nBytes = b4 ? (e + 1) / 2 : e;
            int c = 0;
            for (int i = 0; i < e; ++i) {
                if (b4) {
                    // A new byte is fetched for even pixels; the odd one uses the low half of the
                    // same byte.
                    if ((i & 1) == 0 && (c = p->ReadByte()) < 0)
                        return true;
                    put((i & 1) == 0 ? c >> 4 : c & 0x0F);
                } else {
                    if ((c = p->ReadByte()) < 0)
                        return true;
                    put(c);
                }
            }
            if ((nBytes & 1) != 0)
                p->ReadByte();
        }
    }
}

bool CCodecBMP::DoReadRow(int iRow, unsigned char* pBuffer) {
    if (!m_bHaveBuffer || iRow < 0 || iRow >= m_iHeight)
        return false;
    // Buffer rows run top to bottom for a bottom-up file. For a top-down file they are reversed,
    // so with a height of 3 row 0 comes from buffer row 2.
    const size_t r = static_cast<size_t>(m_bBottomUp ? iRow : m_iHeight - 1 - iRow);
    const unsigned char* src = m_image.data() + r * m_nRowBytes;
    if (m_iBitsPerComponent == 16 && m_iComponents == 1) {
        for (size_t i = 0; i + 1 < m_nRowBytes; i += 2) {
            pBuffer[i] = src[i + 1];
            pBuffer[i + 1] = src[i];
        }
    } else {
        std::memcpy(pBuffer, src, m_nRowBytes);
    }
    return true;
}

bool CCodecBMP::IsRadiograph() {
    if (m_iBitsPerComponent != 8)
        return false;
    if (m_iColorType == eCodecGray && m_iComponents == 1)
        return MatchesReferenceHistogram();
    if (m_iColorType != eCodecRGB || m_iComponents != 3)
        return false;
    std::vector<unsigned char> row(m_nRowBytes);
    for (int y = 0; y < m_iHeight; ++y) {
        if (!ReadRow(y, row.data()))
            return false;
        // An RGB image passes as grey when the three components of each pixel differ pairwise by
        // at most 3: 100, 102, 99 passes, 104, 100, 100 ends the test.
        for (size_t i = 0; i + 2 < row.size(); i += 3)
            if (std::abs(row[i] - row[i + 1]) > 3 || std::abs(row[i] - row[i + 2]) > 3 ||
                std::abs(row[i + 1] - row[i + 2]) > 3)
                return false;
    }
    return MatchesReferenceHistogram();
}

// Writing ------------------------------------------------------------------------------------

bool CCodecBMP::DoBeginImage() {
    // One image a file: EndImage raises the count, and a second BeginImage is refused.
    if (m_bHaveBuffer || m_iImageCount > 0 || !m_pOutput)
        return false;
    const int bits = m_iBitsPerComponent, type = m_iColorType;
    int nBitCount = 0, nEntries = 0;
    uint32_t nHeader = 40, nCompression = 0, nUsed = 0;
    // Depths 1, 4 and 8 must be caught first, as the next branch covers 2 to 7. Their table is
    // full, so nUsed stays 0.
    if (type == eCodecGray && m_iComponents == 1 && (bits == 1 || bits == 4 || bits == 8)) {
        nBitCount = bits;
        nEntries = 1 << bits;
    } else if (type == eCodecGray && m_iComponents == 1 && bits >= 2 && bits <= 7) {
        // Depths that BMP files do not have: the samples as indices of 4 or 8 bits into a
        // grey ramp of 2^bits entries, so values and greys stay.
        nBitCount = bits == 2 ? 4 : 8;
        nEntries = 1 << bits;
        nUsed = static_cast<uint32_t>(nEntries);
    } else if (type == eCodecGray && m_iComponents == 1 && bits == 16) {
        // 16-bit grey keeps the high byte of each sample, as 16-bit RGB does.
        nBitCount = 8;
        nEntries = 256;
    } else if (type == eCodecRGB && m_iComponents == 3 && (bits == 8 || bits == 16)) {
        nBitCount = 24;
    } else if ((type == eCodecGrayAlpha && m_iComponents == 2 && bits == 8) ||
               (type == eCodecRGBAlpha && m_iComponents == 4 && bits == 8)) {
        nBitCount = 32;
        // The longer header has room for the alpha mask.
        nHeader = 108;
        nCompression = 3;
    } else if (type == eCodecCMYK && m_iComponents == 4 && bits == 8) {
        // CMYK is written as RGB through the colour management's CMYK-to-RGB transform.
        BSE_TRACE("I", "BMP Module", "Convert CMYK to RGB, choose another color space or set the transform option.");
        if (!m_pCMS) {
            m_pCMS.reset(CLibrary::GetInstance()->CreateColorManagement(nullptr, true));
        }
        // DoEndImage uses the transform without a test, so a missing one has to be refused here.
        if (!m_pCMS || !m_pCMS->IsValid() || m_pCMS->GetCMYKToRGBTransform() == nullptr)
            return false;
        nBitCount = 32;
        nHeader = 108;
        nCompression = 3;
    } else if (type == eCodecPalette && m_iComponents == 1 && bits >= 1 && bits <= 8) {
        // 2 bits as 4, 3, 5, 6 and 7 bits as 8, the indices unchanged.
        nBitCount = bits == 2 ? 4 : bits == 1 || bits == 4 ? bits : 8;
        const int nFull = 1 << nBitCount;
        // Entries beyond the file depth are dropped; a shorter palette is written at its own size
        // and nUsed gives the count.
        nEntries = m_iPaletteSize < nFull ? m_iPaletteSize : nFull;
        nUsed = m_iPaletteSize < nFull ? static_cast<uint32_t>(m_iPaletteSize) : 0;
    } else {
        return false;
    }
    const int64_t nRowBytes = (int64_t(bits) * m_iComponents * m_iWidth + 7) / 8;
    if (!CheckImageSize(m_iWidth, m_iHeight, nRowBytes))
        return false;
    m_nRowBytes = static_cast<size_t>(nRowBytes);
    // m_nRowBytes is the caller's row and m_nRowStride the file's: 5 pixels of 16-bit RGB come as
    // 30 bytes and are written as 16.
    m_nRowStride = static_cast<size_t>((int64_t(m_iWidth) * nBitCount + 31) / 32 * 4);
    const uint64_t nImageSize = uint64_t(m_nRowStride) * static_cast<uint64_t>(m_iHeight);
    const uint64_t nOffset = (m_bFileHeader ? 14 : 0) + nHeader + 4 * uint64_t(nEntries);
    // The header stores file size and pixel offset in 32 bits, so a larger file is refused before
    // anything is written.
    if (nOffset + nImageSize > 0xFFFFFFFFu)
        return false;
    try {
        m_image.assign(m_nRowBytes * static_cast<size_t>(m_iHeight), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_bHaveBuffer = true;
    m_bBottomUp = true;

    std::vector<unsigned char> head;
    head.reserve(122 + 4 * static_cast<size_t>(nEntries));
    unsigned char b[4];
    auto add16 = [&](uint32_t v) {
        Put16(b, v);
        head.insert(head.end(), b, b + 2);
    };
    auto add32 = [&](uint32_t v) {
        Put32(b, v);
        head.insert(head.end(), b, b + 4);
    };
    if (m_bFileHeader) {
        head.push_back('B');
        head.push_back('M');
        add32(static_cast<uint32_t>(14 + nHeader + 4 * uint64_t(nEntries) + nImageSize));
        add32(0);
        add32(static_cast<uint32_t>(14 + nHeader + 4 * uint64_t(nEntries)));
    }
    add32(nHeader);
    add32(static_cast<uint32_t>(m_iWidth));
    // A positive height announces bottom-up rows, which is the order DoEndImage writes.
    add32(static_cast<uint32_t>(m_iHeight));
    add16(1);
    add16(static_cast<uint32_t>(nBitCount));
    add32(nCompression);
    add32(static_cast<uint32_t>(nImageSize));
    // Pixels per inch to pixels per metre, rounded: 96 gives 3780. An unset resolution is written
    // as 0, which Resolution turns into the default on reading.
    add32(static_cast<uint32_t>(m_dResolutionX > 0 ? m_dResolutionX * 39.37007874015748 + 0.5 : 0));
    add32(static_cast<uint32_t>(m_dResolutionY > 0 ? m_dResolutionY * 39.37007874015748 + 0.5 : 0));
    add32(nUsed);
    add32(0);
    if (nHeader == 108) {
        // Red, green, blue and alpha masks, matching the byte order blue, green, red, alpha in
        // DoEndImage. The 40 bytes before, 16 of masks, 4 and 48 zeros make up the 108.
        add32(0x00FF0000u);
        add32(0x0000FF00u);
        add32(0x000000FFu);
        add32(0xFF000000u);
        add32(0x42475273u);
        head.insert(head.end(), 48, 0);
    }
    for (int i = 0; i < nEntries; ++i) {
        if (type == eCodecPalette) {
            head.push_back(m_pPalette[3 * i + 2]);
            head.push_back(m_pPalette[3 * i + 1]);
            head.push_back(m_pPalette[3 * i]);
        } else {
            // An even ramp from black to white: with 8 entries, index 3 becomes 109. Grey tables
            // have at least 2 entries, so the divisor is not 0.
            head.insert(head.end(), 3, static_cast<unsigned char>(i * 255 / (nEntries - 1)));
        }
        head.push_back(0);
    }
    return m_pOutput->WriteAll(head.data(), head.size());
}

bool CCodecBMP::DoWriteRow(int iRow, const unsigned char* pData) {
    if (!m_bHaveBuffer || iRow < 0 || iRow >= m_iHeight)
        return false;
    unsigned char* out = m_image.data() + static_cast<size_t>(iRow) * m_nRowBytes;
    // 16-bit RGB keeps the first byte of each sample, so DoEndImage handles both RGB depths alike.
    // 16-bit grey is stored whole and reduced there.
    if (m_iBitsPerComponent == 16 && m_iComponents == 3) {
        for (size_t i = 0; i < 3 * static_cast<size_t>(m_iWidth); ++i)
            out[i] = pData[2 * i];
    } else {
        std::memcpy(out, pData, m_nRowBytes);
    }
    return true;
}

bool CCodecBMP::DoEndImage() {
    if (!m_bHaveBuffer || !m_pOutput)
        return false;
    std::vector<unsigned char> row;
    try {
        // The row padding is written from this zeroed buffer.
        row.assign(m_nRowStride, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t w = static_cast<size_t>(m_iWidth);
    bool bOK = true;
    for (int y = m_iHeight - 1; bOK && y >= 0; --y) {
        const unsigned char* in = m_image.data() + static_cast<size_t>(y) * m_nRowBytes;
        unsigned char* out = row.data();
        switch (m_iColorType) {
        case eCodecGrayAlpha:
            for (size_t x = 0; x < w; ++x, in += 2, out += 4) {
                out[0] = out[1] = out[2] = in[0];
                out[3] = in[1];
            }
            break;
        case eCodecRGB:
            for (size_t x = 0; x < w; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
            break;
        case eCodecRGBAlpha:
            for (size_t x = 0; x < w; ++x, in += 4, out += 4) {
                const unsigned a = in[3];
                for (int c = 0; c < 3; ++c)
                    out[2 - c] = static_cast<unsigned char>(m_bPremultiplied ? in[c] : in[c] * a / 255);
                out[3] = static_cast<unsigned char>(a);
            }
            break;
        case eCodecCMYK:
            // Blue, green, red and an alpha byte that stays 255.
            std::memset(out, 0xFF, row.size());
            // A failed transform stops the loop, and EndImage then returns false.
            bOK = m_pCMS->GetCMYKToRGBTransform()->Transform(in, out, w);
            break;
        default:
            if (m_iBitsPerComponent == 16) {
                for (size_t x = 0; x < w; ++x)
                    out[x] = in[2 * x];
            } else if (m_iBitsPerComponent != 1 && m_iBitsPerComponent != 2 && m_iBitsPerComponent != 4 &&
                       m_iBitsPerComponent != 8) {
                // One byte for each packed sample.
                const int b = m_iBitsPerComponent;
                // Samples may cross a byte boundary: at 3 bits, sample 2 takes the last two bits
                // of byte 0 and the first of byte 1.
                for (size_t x = 0; x < w; ++x) {
                    unsigned v = 0;
                    for (int k = 0; k < b; ++k) {
                        const size_t bit = x * static_cast<size_t>(b) + static_cast<size_t>(k);
                        v = v << 1 | ((in[bit / 8] >> (7 - bit % 8)) & 1u);
                    }
                    out[x] = static_cast<unsigned char>(v);
                }
            } else if (m_iBitsPerComponent == 2) {
                // Each byte of four samples becomes two bytes of two: 0x1B gives 0x01 and 0x23.
                for (size_t i = 0; i < (w + 3) / 4; ++i) {
                    const unsigned v = in[i];
                    out[2 * i] = static_cast<unsigned char>(((v >> 6) & 3) << 4 | ((v >> 4) & 3));
                    out[2 * i + 1] = static_cast<unsigned char>(((v >> 2) & 3) << 4 | (v & 3));
                }
            } else {
                // Rows of 1, 4 or 8 bits already have the file's layout and just gain padding.
                std::memcpy(out, in, m_nRowBytes);
            }
        }
        bOK = bOK && m_pOutput->WriteAll(row.data(), row.size());
    }
    bOK = bOK && m_pOutput->Flush();
    // The buffer is released after a failed write too, so further rows are refused.
    std::vector<unsigned char>().swap(m_image);
    m_bHaveBuffer = false;
    return bOK;
}

} // namespace PDF
