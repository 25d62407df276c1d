// The EPS image writer.
#include "images/codecs/codeceps.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace PDF {

namespace {

// Rows are collected in memory and turned into a complete PostScript program when the image ends.
// DoBeginImage sizes the buffer, DoWriteRow fills it in whatever order rows arrive, and DoEndImage
// writes header, image dictionary and hexadecimal data, then empties it. A buffer that is not
// empty therefore marks an image in progress, and DoClose relies on that. The creator text is
// shared by all instances in the process and is read when an image ends.
std::string& CreatorText() {
    static std::string text = "https://www.corvane.com/vellumar";
    return text;
}

} // namespace

CCodecEPS::CCodecEPS(BSE::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}

CCodecEPS::~CCodecEPS() {
    DoClose();
}

void CCodecEPS::SetCreator(const char* szText) { CreatorText() = szText != nullptr ? szText : ""; }

const char* CCodecEPS::GetCreator() { return CreatorText().c_str(); }

bool CCodecEPS::DoClose() {
    // An image begun but never written out is lost: that close fails.
    const bool bOK = m_image.empty();
    std::vector<unsigned char>().swap(m_image);
    return bOK;
}

bool CCodecEPS::DoBeginImage() {
    if (m_iImageCount > 0 || m_iBitsPerComponent <= 0 || m_iComponents <= 0)
        return false;
    // Each row is rounded up to whole bytes, as the image operator expects: 10 pixels of 1-bit
    // grey take (10 + 7) / 8 = 2 bytes.
    m_nRowBytes = m_nRowStride = (static_cast<size_t>(m_iWidth) * static_cast<size_t>(m_iBitsPerComponent) *
                                      static_cast<size_t>(m_iComponents) + 7) / 8;
    if (!CheckImageSize(m_iWidth, m_iHeight, static_cast<int64_t>(m_nRowBytes)))
        return false;
    // Rows never written stay 0, which is black in grey and RGB but no ink in CMYK.
    m_image.assign(m_nRowStride * static_cast<size_t>(m_iHeight), 0);
    return true;
}

bool CCodecEPS::DoWriteRow(int iRow, const unsigned char* pData) {
    if (m_image.empty() || iRow < 0 || static_cast<size_t>(iRow + 1) * m_nRowBytes > m_image.size())
        return false;
    std::memcpy(m_image.data() + static_cast<size_t>(iRow) * m_nRowBytes, pData, m_nRowBytes);
    return true;
}

bool CCodecEPS::DoReadRow(int iRow, unsigned char* pBuffer) {
    if (m_image.empty() || static_cast<size_t>(iRow + 1) * m_nRowBytes > m_image.size())
        return false;
    std::memcpy(pBuffer, m_image.data() + static_cast<size_t>(iRow) * m_nRowBytes, m_nRowBytes);
    return true;
}

bool CCodecEPS::DoEndImage() {
    if (m_image.empty() || !m_pOutput)
        return false;
    const char* szSpace = m_iColorType == eCodecGray   ? "DeviceGray"
                          : m_iColorType == eCodecRGB  ? "DeviceRGB"
                          : m_iColorType == eCodecCMYK ? "DeviceCMYK"
                                                       : nullptr;
    // The buffer is kept on this path, so the following DoClose fails too.
    if (szSpace == nullptr)
        return false;
    // A resolution of 0 (or less) is the default resolution.
    const double dResX = m_dResolutionX > 0 ? m_dResolutionX : m_dDefaultResolution;
    const double dResY = m_dResolutionY > 0 ? m_dResolutionY : m_dDefaultResolution;
    // Pixels become points of 1/72 inch, rounded to the nearest: 101 pixels at 96 dpi are 75.75
    // points, giving 76.
    const int w = static_cast<int>(m_iWidth * 72.0 / dResX + 0.5);
    const int h = static_cast<int>(m_iHeight * 72.0 / dResY + 0.5);
    BSE::CBufferedOutputStream* pOut = m_pOutput.Get();
    std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: ";
    head += GetCreator();
    head += "\n";
    char szLine[160];
    std::snprintf(szLine, sizeof szLine, "%%%%BoundingBox: 0 0 %d %d\n", w, h);
    head += szLine;
    std::snprintf(szLine, sizeof szLine, "/%s setcolorspace\n%d %d scale\n", szSpace, w, h);
    head += szLine;
    // The negative height in the matrix puts row 0 at the top, since PostScript's y axis points
    // up. The 76 fixed characters and six ints of at most 11 characters fit in szLine.
    std::snprintf(szLine, sizeof szLine,
                  "<<\n/ImageType 1\n/Width %d\n/Height %d\n/BitsPerComponent %d\n/ImageMatrix [%d 0 0 %d 0 %d]\n",
                  m_iWidth, m_iHeight, m_iBitsPerComponent, m_iWidth, -m_iHeight, m_iHeight);
    head += szLine;
    head += "/Decode [";
    for (int i = 0; i < m_iComponents; ++i)
        head += " 0 1";
    head += "]\n/DataSource currentfile /ASCIIHexDecode filter\n>>\nimage\n";
    bool bOK = pOut->WriteString(head.c_str());
    static const char kDigits[] = "0123456789ABCDEF";
    // Room for 40 bytes as 80 digits and the newline. After the loop at most 78 digits are
    // pending, so the closing '>' that ends the hexadecimal data fits as well.
    unsigned char line[81];
    size_t nLine = 0;
    for (size_t i = 0; i < m_image.size() && bOK; ++i) {
        line[nLine++] = static_cast<unsigned char>(kDigits[m_image[i] >> 4]);
        line[nLine++] = static_cast<unsigned char>(kDigits[m_image[i] & 15]);
        if ((i + 1) % 40 == 0) {
            line[nLine++] = '\n';
            bOK = pOut->WriteAll(line, nLine);
            nLine = 0;
        }
    }
    line[nLine++] = '>';
    bOK = bOK && pOut->WriteAll(line, nLine) && pOut->Flush();
    std::vector<unsigned char>().swap(m_image);
    return bOK;
}

} // namespace PDF
