/*
 * Converts between the UTF-16 text of XML attributes and the strings, numbers and matrices that
 * the OCR XML code works with. ParseReals takes its words from a CWordReader, which hands out
 * pointers into the caller's text, so that text must outlive the reader. Integers out of range are
 * clamped, while a word that is not a finite real ends its list and leaves the values stored
 * before it.
 */
#include "ocr/ocrxmlutil.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "xmp/xmlnode.h"

namespace TIFF::ocrxml {

std::string TraceText(const unsigned short* sz) {
    if (sz == nullptr)
        return std::string();
    constexpr size_t kMax = 200;
    size_t n = 0;
    while (sz[n] != 0 && n < kMax)
        ++n;
    // A cut between the halves of a surrogate pair would leave a lone high surrogate, so that unit
    // is dropped too. The unit at n is still nonzero then, and the dots are added below.
    if (n > 0 && sz[n] != 0 && sz[n - 1] >= 0xD800 && sz[n - 1] <= 0xDBFF)
        --n;
    U16 s(sz, n);
    BSE::CBasicString<char> u(s.GetData());
    std::string out(u.GetData(), u.GetLength());
    if (sz[n] != 0)
        out += "...";
    return out;
}

bool GetAttr(XML::CElement* pElement, const char* szName, U16& sValue) {
    U16 name(szName);
    return pElement->GetAttributeNS(nullptr, name.GetData(), sValue);
}

void SetAttr(XML::CElement* pElement, const char* szName, const unsigned short* szValue) {
    U16 name(szName);
    // A null value still writes the attribute, as an empty one.
    pElement->SetAttribute(name.GetData(), szValue != nullptr ? szValue : Lit(u""));
}

void SetAttr(XML::CElement* pElement, const char* szName, const char* szValue) {
    U16 value(szValue);
    SetAttr(pElement, szName, value.GetData());
}

bool CWordReader::Next(const unsigned short*& pWord, size_t& nLength) {
    if (m_p == nullptr)
        return false;
    while (IsBlankUnit(*m_p))
        ++m_p;
    if (*m_p == 0)
        return false;
    pWord = m_p;
    while (*m_p != 0 && !IsBlankUnit(*m_p))
        ++m_p;
    nLength = static_cast<size_t>(m_p - pWord);
    return true;
}

int ParseReals(const unsigned short* sz, double* pValues, int nMax, int* pnWords) {
    CWordReader words(sz);
    const unsigned short* pWord = nullptr;
    size_t nLength = 0;
    int nRead = 0;
    int nWords = 0;
    while (words.Next(pWord, nLength)) {
        ++nWords;
        // With nMax 4 and a text of six words, the fifth word makes *pnWords 5 while 4 is
        // returned.
        if (nRead >= nMax) {
            // One word beyond the values is enough to tell that there are more.
            break;
        }
        char buffer[64];
        size_t n = 0;
        for (; n < nLength && n + 1 < sizeof(buffer); ++n) {
            if (pWord[n] > 0x7F)
                break;
            buffer[n] = static_cast<char>(pWord[n]);
        }
        const char* pBegin = buffer;
        // std::from_chars does not accept a leading plus sign, so it is skipped here.
        if (n > 0 && buffer[0] == '+')
            ++pBegin;
        double d = 0;
        auto res = std::from_chars(pBegin, buffer + n, d);
        // The number need not fill its word: "12pt" reads as 12, but "pt" ends the list.
        if (res.ec != std::errc() || res.ptr == pBegin || !std::isfinite(d)) {
            break;
        }
        pValues[nRead++] = d;
    }
    if (pnWords != nullptr)
        *pnWords = nWords;
    return nRead;
}

bool ParseInt32(const unsigned short* sz, int32_t& nValue) {
    if (sz == nullptr)
        return false;
    while (IsBlankUnit(*sz))
        ++sz;
    bool bNegative = false;
    if (*sz == '-' || *sz == '+') {
        bNegative = *sz == '-';
        ++sz;
    }
    if (*sz < '0' || *sz > '9')
        return false;
    int64_t v = 0;
    for (; *sz >= '0' && *sz <= '9'; ++sz) {
        // Growth stops once v reaches 2^40, far beyond 32 bits, so v cannot overflow however many
        // digits follow, and the clamps below still see a value out of range.
        if (v < (int64_t(1) << 40))
            v = v * 10 + (*sz - '0');
    }
    if (bNegative)
        v = -v;
    if (v > std::numeric_limits<int32_t>::max())
        v = std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        v = std::numeric_limits<int32_t>::min();
    nValue = static_cast<int32_t>(v);
    return true;
}

// For 90 degrees and h = 1000, the pixel (100, 300) goes to (1000 - 300, 100) = (700, 100).
BSE::CTransformMatrix ReadingFrame(int iRotation, double w, double h) {
    switch (iRotation) {
    case 90:
        return BSE::CTransformMatrix(0, 1, -1, 0, h, 0);
    case 180:
        return BSE::CTransformMatrix(-1, 0, 0, -1, w, h);
    case 270:
        return BSE::CTransformMatrix(0, -1, 1, 0, 0, w);
    default:
        return BSE::CTransformMatrix();
    }
}

int32_t TruncToInt32(double d) {
    if (std::isnan(d))
        return 0;
    // The limits are tested before the cast because converting an out-of-range double to an
    // integer is undefined in C++.
    if (d >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

} // namespace TIFF::ocrxml
