// The portable bitmap codec.
#include "images/codecs/codecpbm.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace PDF {

namespace {

// One text for the whole process, shared by all codecs and created on first use. The pointer
// GetComment gives out holds until the next SetComment.
std::string& CommentText() {
    static std::string text = "https://www.corvane.com/vellumar";
    return text;
}

int MagicOf(const char* szToken) {
    int n = 0;
    // Text after the number is ignored, so "P5x" counts as 5, while "P7" and tokens without a
    // number give 0.
    if (std::sscanf(szToken, "P%d", &n) != 1 || n < 1 || n > 6)
        return 0;
    return n;
}

// The depth the rule of halving gives, and whether the maximum is kept unscaled.
int BitsOfMaximum(int64_t nMax) {
    int n = 0;
    // Counts the halvings of nMax + 1: 255 gives 256 and so 8 bits, 15 gives 4. For 100 the result
    // is 6, which the caller replaces because such maxima are scaled.
    for (int64_t v = nMax + 1; v > 1; v /= 2)
        ++n;
    return n;
}

bool IsDirectMaximum(int64_t nMax) {
    // These are the largest values of 1, 2, 4, 8 and 16 bits, where a file value is already a
    // full-range sample. 127 would need 7 bits, which is no depth of the rows, so it is scaled.
    return nMax == 1 || nMax == 3 || nMax == 15 || nMax == 255 || nMax == 65535;
}

} // namespace

CCodecPBM::CCodecPBM(BSE::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}

CCodecPBM::~CCodecPBM() {
    m_image.clear();
    m_pHeld = nullptr;
}

void CCodecPBM::SetComment(const char* szText) { CommentText() = szText != nullptr ? szText : ""; }

const char* CCodecPBM::GetComment() { return CommentText().c_str(); }

bool CCodecPBM::ReadToken() {
    m_szToken[0] = 0;
    BSE::CBufferedInputStream* p = m_pHeld.Get();
    if (p == nullptr)
        return false;
    int c = p->ReadByte();
    for (;;) {
        // All bytes up to 32 count as white space. A comment runs to the first byte below 32, such
        // as the line feed, and the outer loop then goes on, so several comment lines in a row are
        // skipped.
        while (c >= 0 && c <= 32)
            c = p->ReadByte();
        if (c != '#')
            break;
        while (c >= 32)
            c = p->ReadByte();
    }
    if (c < 0)
        return false;
    size_t n = 0;
    while (c > 32) {
        // Longer tokens are cut to 19 characters to fit the buffer, but read to their end so that
        // the rest is not taken for the next token.
        if (n < 19)
            m_szToken[n++] = static_cast<char>(c);
        // The loop also consumes the one byte that ends the token. Raw files depend on this: after
        // the last header number exactly one separator is gone and the stream stands on the first
        // sample byte, even if that byte has the value of a space.
        c = p->ReadByte();
    }
    m_szToken[n] = 0;
    return true;
}

int CCodecPBM::ReadBitDigit() {
    // Takes just one byte after white space and comments, so "0110" gives four digits in four
    // calls. ReadToken would swallow the whole run as one token.
    BSE::CBufferedInputStream* p = m_pHeld.Get();
    int c = p->ReadByte();
    for (;;) {
        while (c >= 0 && c <= 32)
            c = p->ReadByte();
        if (c != '#')
            break;
        while (c >= 32)
            c = p->ReadByte();
    }
    return c == '0' || c == '1' ? c - '0' : -1;
}

bool CCodecPBM::ReadNumber(int64_t* pValue) {
    if (!ReadToken())
        return false;
    const char* s = m_szToken;
    bool bNegative = false;
    if (*s == '+' || *s == '-')
        bNegative = *s++ == '-';
    if (*s < '0' || *s > '9')
        return false;
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
        if (v < (int64_t(1) << 40))
            v = v * 10 + (*s - '0');
    *pValue = bNegative ? -v : v;
    return true;
}

bool CCodecPBM::Probe(BSE::CBufferedInputStream* pStream) {
    // The stream is kept even when the probe fails. DoOpen relies on this call to set it, and
    // DoReadImage later reads the header again from the start of the held stream.
    m_pHeld = pStream;
    if (BSE::IsNull(pStream) || !pStream->Reset())
        return false;
    return ReadToken() && MagicOf(m_szToken) != 0;
}

bool CCodecPBM::DoOpen(BSE::CBufferedInputStream* pStream) {
    if (!Probe(pStream))
        return false;
    m_iImageCount = 1;
    return true;
}

// Nothing to prepare: the header goes out in DoBeginImage, when the format fields are known.
bool CCodecPBM::DoCreate(BSE::IBasicStream<unsigned char>*) { return true; }

bool CCodecPBM::DoClose() {
    // Swapping with an empty vector gives the memory back, where clear() would keep it reserved.
    std::vector<unsigned char>().swap(m_image);
    std::vector<unsigned char>().swap(m_fill);
    m_nStoredRows = 0;
    m_bHaveBuffer = false;
    m_pHeld = nullptr;
    return true;
}

void CCodecPBM::PackRow(const uint32_t* pValues, unsigned char* pRow) const {
    const size_t nSamples = static_cast<size_t>(m_iComponents) * static_cast<size_t>(m_iWidth);
    const int nBits = m_iBitsPerComponent;
    // The largest sample of the depth, and the target of the scaling: 255 for 8 bits.
    const uint32_t nTop = nBits >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << nBits) - 1;
    // The path for less than 8 bits only sets bits, so the row must start as zeros; this also
    // keeps the padding bits 0.
    std::memset(pRow, 0, m_nRowBytes);
    size_t nBit = 0;
    for (size_t i = 0; i < nSamples; ++i) {
        uint32_t v = pValues[i];
        if (m_nScaleMax > 0) {
            if (v > m_nScaleMax)
                v = static_cast<uint32_t>(m_nScaleMax);
            // Scales with rounding to the nearest value. With a maximum of 100, the sample 50
            // becomes (50 * 255 + 50) / 100 = 128. Values above the maximum were cut to it before,
            // so the result never exceeds the top value.
            v = static_cast<uint32_t>((uint64_t(v) * nTop + uint64_t(m_nScaleMax) / 2) / uint64_t(m_nScaleMax));
        } else if (v > nTop) {
            v = nTop;
        }
        if (nBits == 16) {
            pRow[2 * i] = static_cast<unsigned char>(v >> 8);
            pRow[2 * i + 1] = static_cast<unsigned char>(v);
        } else if (nBits == 8) {
            pRow[i] = static_cast<unsigned char>(v);
        } else {
            // Samples are packed from the high bit down: the 2-bit values 3, 0, 1, 2 give the byte
            // 0xC6. The bit position runs on over the whole row.
            for (int b = nBits - 1; b >= 0; --b, ++nBit)
                if ((v >> b) & 1)
                    pRow[nBit / 8] |= static_cast<unsigned char>(0x80 >> (nBit % 8));
        }
    }
}

bool CCodecPBM::DoReadImage(int iIndex) {
    // The image stays decoded until the codec is closed or another image is asked for, so a
    // repeated call costs nothing.
    if (iIndex == m_iCurrentImage && m_bHaveBuffer)
        return true;
    ClearImage();
    std::vector<unsigned char>().swap(m_image);
    std::vector<unsigned char>().swap(m_fill);
    m_bHaveBuffer = false;
    m_nStoredRows = 0;
    m_nScaleMax = 0;
    if (!m_pHeld || !m_pHeld->Reset() || !ReadToken())
        return false;
    const int iMagic = MagicOf(m_szToken);
    if (iMagic == 0)
        return false;
    const bool bBitmap = iMagic == 1 || iMagic == 4;
    const int nComponents = iMagic == 3 || iMagic == 6 ? 3 : 1;
    int64_t nWidth = 0, nHeight = 0, nMax = 1;
    if (!ReadNumber(&nWidth) || !ReadNumber(&nHeight))
        return false;
    if (!bBitmap && !ReadNumber(&nMax))
        return false;
    if (nMax < 1 || nMax > 65535)
        return false;
    int nBits = BitsOfMaximum(nMax);
    // A maximum of 100 gives 8-bit rows and 1000 gives 16-bit rows, both scaled by PackRow. With
    // the direct maxima m_nScaleMax stays 0, which PackRow takes as the sign not to scale.
    if (!IsDirectMaximum(nMax)) {
        m_nScaleMax = nMax;
        nBits = nMax <= 255 ? 8 : 16;
    }
    if (nWidth <= 0 || nHeight <= 0)
        return false;
    const int64_t nRowBytes = (int64_t(nBits) * nComponents * nWidth + 7) / 8;
    // The size check must come before the casts to 32 bits, the product of all samples and the
    // allocation, since the numbers come straight from the file.
    if (!CheckImageSize(nWidth, nHeight, nRowBytes))
        return false;
    m_iWidth = static_cast<int32_t>(nWidth);
    m_iHeight = static_cast<int32_t>(nHeight);
    m_iComponents = nComponents;
    m_iBitsPerComponent = nBits;
    m_iColorType = nComponents == 3 ? eCodecRGB : eCodecGray;
    m_dResolutionX = m_dResolutionY = m_dDefaultResolution;
    m_nRowBytes = static_cast<size_t>(nRowBytes);
    m_nRowStride = 0;

    // The data the stream still holds bound what is stored: plain samples take at least two
    // bytes each (a digit and a separator, the last one may end the file), bitmap digits one
    // each; raw rows beyond the
    // data are all alike and kept once.
    const int64_t nSamples = int64_t(nComponents) * nWidth * nHeight;
    const int64_t nLength = m_pHeld->GetLength();
    const int64_t nLeft = nLength >= 0 ? nLength - m_pHeld->Tell() : -1;
    size_t nRows = static_cast<size_t>(nHeight);
    if (iMagic <= 3) {
        // Four plain grey samples need at least 7 bytes, as in "1 2 3 4". Four bitmap digits need
        // 4.
        if (nLeft >= 0 && nLeft < (iMagic == 1 ? nSamples : 2 * nSamples - 1))
            return false;
    } else if (nLeft >= 0) {
        const int64_t nFileRow = iMagic == 4 ? nRowBytes : int64_t(nComponents) * nWidth * (nBits > 8 ? 2 : 1);
        // One row more than the complete ones is stored, for a row cut by the end of the data.
        // With 25 bytes left and rows of 10 bytes, three rows are kept even if the height says
        // 1000. The file's row size can differ from that in memory: with maximum 15 a sample takes
        // a byte in the file but 4 bits here.
        const int64_t nFull = nLeft / nFileRow + 1;
        if (nFull < nHeight)
            nRows = static_cast<size_t>(nFull);
    }
    try {
        m_image.assign(nRows * m_nRowBytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_nStoredRows = nRows;
    if (iMagic <= 3) {
        if (!ReadPlain(iMagic, nMax)) {
            std::vector<unsigned char>().swap(m_image);
            return false;
        }
    } else {
        ReadRaw(iMagic, nMax, nRows);
    }
    m_bHaveBuffer = true;
    return true;
}

bool CCodecPBM::ReadPlain(int iMagic, int64_t) {
    const size_t nSamples = static_cast<size_t>(m_iComponents) * static_cast<size_t>(m_iWidth);
    std::vector<uint32_t> values(nSamples);
    for (size_t y = 0; y < m_nStoredRows; ++y) {
        for (size_t i = 0; i < nSamples; ++i) {
            int64_t v = 0;
            if (iMagic == 1) {
                // Bitmap digits need no separator; 1 is black in the file, 0 in the rows.
                const int c = ReadBitDigit();
                if (c < 0)
                    return false;
                v = 1 - c;
            } else if (!ReadNumber(&v)) {
                return false;
            }
            // Only the range of the 32-bit value is ensured here; PackRow then cuts to the maximum
            // of the file or of the depth.
            if (v < 0)
                v = 0;
            values[i] = static_cast<uint32_t>(v > 0xFFFFFFFF ? 0xFFFFFFFF : v);
        }
        PackRow(values.data(), m_image.data() + y * m_nRowBytes);
    }
    return true;
}

void CCodecPBM::ReadRaw(int iMagic, int64_t, size_t nRows) {
    BSE::CBufferedInputStream* p = m_pHeld.Get();
    const size_t nSamples = static_cast<size_t>(m_iComponents) * static_cast<size_t>(m_iWidth);
    // For bitmaps this zero row is already the final fill row, since missing 0xFF bytes turn to 0
    // when inverted. The other formats replace it below.
    m_fill.assign(m_nRowBytes, 0);
    if (iMagic == 4) {
        // Rows of bits as they are, inverted to 0 = black; the padding bits stay 0.
        const unsigned nPad = static_cast<unsigned>(m_nRowBytes * 8 - static_cast<size_t>(m_iWidth));
        const unsigned char last = static_cast<unsigned char>(0xFF << nPad);
        for (size_t y = 0; y < nRows; ++y) {
            unsigned char* pRow = m_image.data() + y * m_nRowBytes;
            const size_t n = p->ReadAll(pRow, m_nRowBytes);
            // The missing part of a row is filled before the inversion, so it ends up black like
            // the rows beyond the data.
            std::memset(pRow + n, 0xFF, m_nRowBytes - n);
            for (size_t i = 0; i < m_nRowBytes; ++i)
                pRow[i] = static_cast<unsigned char>(~pRow[i]);
            pRow[m_nRowBytes - 1] &= last;
        }
        // Beyond the data the bytes read as 0xFF: black.
        return;
    }
    if (m_iBitsPerComponent == 8 && m_nScaleMax == 0) {
        for (size_t y = 0; y < nRows; ++y) {
            unsigned char* pRow = m_image.data() + y * m_nRowBytes;
            const size_t n = p->ReadAll(pRow, m_nRowBytes);
            std::memset(pRow + n, 0xFF, m_nRowBytes - n);
        }
        std::memset(m_fill.data(), 0xFF, m_nRowBytes);
        return;
    }
    // The file stores two bytes per sample, high byte first, when its maximum is above 255. For
    // scaled images that maximum is in m_nScaleMax; for direct ones the depth tells.
    const bool bWide = m_nScaleMax > 255 || (m_nScaleMax == 0 && m_iBitsPerComponent > 8);
    std::vector<uint32_t> values(nSamples);
    for (size_t y = 0; y < nRows; ++y) {
        for (size_t i = 0; i < nSamples; ++i) {
            int c = p->ReadByte();
            uint32_t v = c < 0 ? 0xFFu : static_cast<uint32_t>(c);
            if (bWide) {
                c = p->ReadByte();
                v = (v << 8) | (c < 0 ? 0xFFu : static_cast<uint32_t>(c));
            }
            values[i] = v;
        }
        PackRow(values.data(), m_image.data() + y * m_nRowBytes);
    }
    // The fill row goes through the same packing as the real rows, so a missing sample looks the
    // same in a cut row and beyond the stored ones: the largest value of the depth.
    for (size_t i = 0; i < nSamples; ++i)
        values[i] = bWide ? 0xFFFFu : 0xFFu;
    PackRow(values.data(), m_fill.data());
}

bool CCodecPBM::DoReadRow(int iRow, unsigned char* pBuffer) {
    if (!m_bHaveBuffer || iRow < 0 || iRow >= m_iHeight)
        return false;
    const size_t y = static_cast<size_t>(iRow);
    // Plain images have all their rows stored, so the fill row is used for raw images alone.
    if (y < m_nStoredRows)
        std::memcpy(pBuffer, m_image.data() + y * m_nRowBytes, m_nRowBytes);
    else
        std::memcpy(pBuffer, m_fill.data(), m_nRowBytes);
    return true;
}

int CCodecPBM::WrittenMagic() const {
    if (m_iColorType == eCodecGray && m_iBitsPerComponent == 1 && m_iComponents == 1)
        return 4;
    if (m_iColorType == eCodecGray && m_iBitsPerComponent == 8 && m_iComponents == 1)
        return 5;
    if (m_iColorType == eCodecRGB && m_iBitsPerComponent == 8 && m_iComponents == 3)
        return 6;
    return 0;
}

bool CCodecPBM::DoBeginImage() {
    // While writing, m_bHaveBuffer marks an image as begun. A second image is refused, as the file
    // holds just one.
    if (m_iImageCount > 0 || m_bHaveBuffer || !m_pOutput)
        return false;
    const int iMagic = WrittenMagic();
    if (iMagic == 0)
        return false;
    const int64_t nRowBytes = (int64_t(m_iBitsPerComponent) * m_iComponents * m_iWidth + 7) / 8;
    if (!CheckImageSize(m_iWidth, m_iHeight, nRowBytes))
        return false;
    m_nRowStride = 0;
    m_nRowBytes = static_cast<size_t>(nRowBytes);
    char szHeader[160];
    std::snprintf(szHeader, sizeof szHeader, "P%d\n", iMagic);
    BSE::CBufferedOutputStream* pOut = m_pOutput.Get();
    bool bOK = pOut->WriteString(szHeader) && pOut->WriteString("# ") && pOut->WriteString(GetComment()) &&
               pOut->WriteString("\n");
    std::snprintf(szHeader, sizeof szHeader, "%d %d\n", m_iWidth, m_iHeight);
    bOK = bOK && pOut->WriteString(szHeader);
    // Bitmaps have no maximum line; the others, being 8 bits deep, get 255.
    if (iMagic != 4) {
        std::snprintf(szHeader, sizeof szHeader, "%d\n", (1 << m_iBitsPerComponent) - 1);
        bOK = bOK && pOut->WriteString(szHeader);
    }
    if (!bOK)
        return false;
    try {
        m_row.assign(m_nRowBytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vector<unsigned char>().swap(m_image);
    // Taken after the header, so that row y can be found at this position plus y times the row
    // size when it is written again.
    m_nDataStart = pOut->Tell();
    m_nWrittenRows = 0;
    // The height as first held row means that none is held, since no valid row index reaches it.
    m_nFirstHeld = static_cast<size_t>(m_iHeight);
    m_nStoredRows = 0;
    m_bHaveBuffer = true;
    return true;
}

bool CCodecPBM::PutRow(const unsigned char* pData) {
    if (m_iBitsPerComponent != 1)
        return m_pOutput->WriteAll(pData, m_nRowBytes);
    // 0 = black in the rows, 1 = black in the file; the padding bits are written as 0.
    const unsigned nPad = static_cast<unsigned>(m_nRowBytes * 8 - static_cast<size_t>(m_iWidth));
    // The inverted row is built in m_row because the caller's data must stay as they are.
    for (size_t i = 0; i < m_nRowBytes; ++i)
        m_row[i] = static_cast<unsigned char>(~pData[i]);
    m_row[m_nRowBytes - 1] &= static_cast<unsigned char>(0xFF << nPad);
    return m_pOutput->WriteAll(m_row.data(), m_nRowBytes);
}

bool CCodecPBM::DoWriteRow(int iRow, const unsigned char* pData) {
    if (!m_bHaveBuffer || iRow < 0 || iRow >= m_iHeight)
        return false;
    const size_t y = static_cast<size_t>(iRow);
    // This test comes first: once rows are held, the next row in order goes to the buffer too and
    // the count of written rows stands still until DoEndImage.
    if (y >= m_nFirstHeld) {
        std::memcpy(m_image.data() + (y - m_nFirstHeld) * m_nRowBytes, pData, m_nRowBytes);
        return true;
    }
    if (y == m_nWrittenRows) {
        ++m_nWrittenRows;
        return PutRow(pData);
    }
    if (y > m_nWrittenRows) {
        // A row ahead of the next one: the rows from the next one on are held until the end.
        try {
            // With height 10 and rows 0 to 2 written, row 5 makes room for the 7 rows 3 to 9 and
            // goes to place 2. The zeros stand for rows that are never supplied.
            m_image.assign((static_cast<size_t>(m_iHeight) - m_nWrittenRows) * m_nRowBytes, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_nFirstHeld = m_nWrittenRows;
        std::memcpy(m_image.data() + (y - m_nFirstHeld) * m_nRowBytes, pData, m_nRowBytes);
        return true;
    }
    // A row written before is written again in its place.
    BSE::CBufferedOutputStream* pOut = m_pOutput.Get();
    // The end position is restored afterwards, because the next row in order is written wherever
    // the output stands.
    const int64_t nEnd = pOut->Tell();
    return m_nDataStart >= 0 && nEnd >= 0 &&
           pOut->Seek(m_nDataStart + static_cast<int64_t>(y * m_nRowBytes)) && PutRow(pData) && pOut->Seek(nEnd);
}

bool CCodecPBM::DoEndImage() {
    if (!m_bHaveBuffer || !m_pOutput)
        return false;
    // The held rows, or zero bytes for rows never written.
    bool bOK = true;
    std::vector<unsigned char> zeros;
    for (size_t y = m_nWrittenRows; bOK && y < static_cast<size_t>(m_iHeight); ++y) {
        // If any rows are held, they start at the first unwritten one and so cover all that
        // remain. Otherwise the rest is made of zero rows, which PutRow turns to ones, black, for
        // bitmaps.
        if (y >= m_nFirstHeld) {
            bOK = PutRow(m_image.data() + (y - m_nFirstHeld) * m_nRowBytes);
            continue;
        }
        if (zeros.empty())
            zeros.assign(m_nRowBytes, 0);
        bOK = PutRow(zeros.data());
    }
    bOK = bOK && m_pOutput->Flush();
    std::vector<unsigned char>().swap(m_image);
    std::vector<unsigned char>().swap(m_row);
    m_bHaveBuffer = false;
    m_nWrittenRows = 0;
    return bOK;
}

} // namespace PDF
