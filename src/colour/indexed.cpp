/*
 * Turns a defining array into a table of base-space samples and converts colours by looking up
 * their entry and handing it to the base space. The constructor settles the base first, then the
 * highest index, then the table size that follows from both, and last copies the lookup bytes.
 * Single colour values go through IndexOfValue and DecodeEntry, rows of pixels through
 * IndexOfByte. Without a base the conversions return false.
 */
#include "colour/indexed.h"

#include <cstring>

#include "base/trace.h"
#include "colour/cie.h"
#include "pdf/objects/string.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "PDF Color";
constexpr int kMaxHival = 255;

DOC::CCMS* CMSOf(IColorSpaceOwner* pDocument) { return pDocument ? pDocument->GetCMS(false) : nullptr; }

} // namespace

// The steps build on one another: the entry size comes from the base and the table size from entry
// size and highest index, so the lookup data can only be read last.
CIndexedColorSpace::CIndexedColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray)
    : DOC::CColorSpace(CMSOf(pDocument)), PDF::CColorSpace(pDocument, pArray) {
    const bool bArray = pArray && pArray->IsArray();
    CObjectPtr pBase = bArray ? (*pArray)[1] : CObjectPtr();
    // An array that names itself as its base would otherwise ask for the same space again while it
    // is still being built.
    if (pBase && !IsSameColorObject(pBase.Get(), pArray)) {
        CColorSpace* pSpace = CreateColorSpace(pDocument, pBase.Get());
        const int n = pSpace ? pSpace->GetComponentCount() : 0;
        // A base that is this space again, or of a count no colour value holds, is no base.
        if (pSpace != this && n >= 0 && n <= DOC::CColorValue::kMaxComponents)
            m_pBase = pSpace;
    }
    CObjectPtr pHival = bArray ? (*pArray)[2] : CObjectPtr();
    const int64_t nHival = pHival ? pHival->GetIntegerValue() : 0;
    // Clamped while still 64 bits wide, so the narrowing cannot change the value: 300 becomes 255
    // and -5 becomes 0.
    m_nHival = nHival < 0 ? 0 : nHival > kMaxHival ? kMaxHival : static_cast<int>(nHival);
    m_nEntrySize = m_pBase ? m_pBase->GetComponentCount() : 0;
    m_nLookupLength = static_cast<size_t>(m_nEntrySize) * static_cast<size_t>(m_nHival + 1);
    // Zero-filled at full size first, so a short lookup leaves zeros, not unset bytes. An RGB base
    // with hival 3 needs 3 * 4 = 12 bytes; a string of 10 leaves the last two at 0.
    m_table.assign(m_nLookupLength, 0);

    CObjectPtr pLookup = bArray ? (*pArray)[3] : CObjectPtr();
    if (pLookup && pLookup->IsString()) {
        const CString& s = pLookup->GetStringValue();
        const size_t n = s.GetLength() > 0 ? static_cast<size_t>(s.GetLength()) : 0;
        if (n && m_nLookupLength)
            std::memcpy(m_table.data(), s.GetData(), n < m_nLookupLength ? n : m_nLookupLength);
    } else if (pLookup && pLookup->IsStream()) {
        BSE::CObjectPtr<IByteStream> pData = pLookup->OnGetDecodedStream();
        if (pData.Get() && pData->IsValid()) {
            if (m_nLookupLength)
                pData->ReadAll(m_table.data(), m_nLookupLength);
        } else {
            // A stream that cannot be decoded gives a ramp: entry i has the byte i in each
            // component, so entry 2 over an RGB base is 2, 2, 2.
            for (int i = 0; i <= m_nHival; ++i)
                std::memset(m_table.data() + static_cast<size_t>(i) * m_nEntrySize, i & 0xFF, m_nEntrySize);
            BSE_TRACE("E", kComponent, "Invalid lookup table");
        }
    } else {
        // Only the reported length becomes 0. The zero-filled table stays, so lookups still find
        // an entry for each index.
        m_nLookupLength = 0;
        BSE_TRACE("E", kComponent, "Missing lookup table");
    }
    // The one component is an index, not a fraction, hence a range of 0..255.
    const double range[2] = {0, 255};
    SetRange(range, 2);
}

// The pointer lasts until SetBaseColorSpace resizes the table. The length can be 0 with a pointer
// that is not null, when the array had no usable lookup entry.
const unsigned char* CIndexedColorSpace::GetLookupBytes(size_t& nLength) {
    nLength = m_nLookupLength;
    return m_table.empty() ? nullptr : m_table.data();
}

bool CIndexedColorSpace::DecodeSample(const unsigned char* pSample, DOC::CColorValue& out) {
    out.m_aComponents[0] = pSample[0];
    out.m_nCount = 1;
    return true;
}

// With hival 3, 1.4 gives 1, 1.5 gives 2 and 7 gives 3; NaN fails the first comparison and gives
// 0.
int CIndexedColorSpace::IndexOfValue(const double* pComponents) const {
    const double v = pComponents[0] + 0.5;
    // Compared as doubles first, so that NaN and huge values cannot overflow the conversion.
    if (!(v >= 0))
        return 0;
    if (v >= m_nHival)
        return m_nHival;
    return static_cast<int>(v);
}

// The index must already lie in 0..hival, which IndexOfValue sees to. The entry is stored in the
// base's sample layout, so the base decodes it itself.
bool CIndexedColorSpace::DecodeEntry(int nIndex, DOC::CColorValue& value) {
    if (!m_pBase)
        return false;
    return m_pBase->DecodeSample(m_table.data() + static_cast<size_t>(nIndex) * m_nEntrySize, value);
}

// Steps by three bytes, so it may be asked only when the base is DeviceRGB, as IsGray and
// IsColored do.
bool CIndexedColorSpace::EntryIsGray(int nIndex) const {
    const unsigned char* p = m_table.data() + static_cast<size_t>(nIndex) * 3;
    return p[0] == p[1] && p[1] == p[2];
}

bool CIndexedColorSpace::IsGray() {
    if (!m_pBase)
        return false;
    if (std::strcmp(m_pBase->GetName(), "DeviceRGB") == 0) {
        for (int i = 0; i <= m_nHival; ++i)
            if (!EntryIsGray(i))
                return false;
        return true;
    }
    return m_pBase->IsGray();
}

bool CIndexedColorSpace::IsColored() {
    if (!m_pBase)
        return false;
    if (std::strcmp(m_pBase->GetName(), "DeviceRGB") == 0) {
        for (int i = 0; i <= m_nHival; ++i)
            if (!EntryIsGray(i))
                return true;
        return false;
    }
    return m_nHival == 1 ? false : m_pBase->IsColored();
}

// The destination needs nCount times the entry size in bytes. An entry size of 0 writes nothing.
void CIndexedColorSpace::Expand(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) const {
    const size_t n = static_cast<size_t>(m_nEntrySize);
    if (n == 0)
        return;
    for (size_t k = 0; k < nCount; ++k, pDestination += n)
        std::memcpy(pDestination, m_table.data() + IndexOfByte(pSource[k]) * n, n);
}

bool CIndexedColorSpace::ToBaseSamples(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    if (!m_pBase)
        return false;
    Expand(pSource, pDestination, nCount);
    return true;
}

bool CIndexedColorSpace::ToRGB(const double* pComponents, double rgb[3]) {
    DOC::CColorValue value;
    return DecodeEntry(IndexOfValue(pComponents), value) && m_pBase->ToRGB(value.m_aComponents, rgb);
}

bool CIndexedColorSpace::ToCMYK(const double* pComponents, double cmyk[4]) {
    DOC::CColorValue value;
    return DecodeEntry(IndexOfValue(pComponents), value) && m_pBase->ToCMYK(value.m_aComponents, cmyk);
}

bool CIndexedColorSpace::ToGray(const double* pComponents, double* pGray) {
    DOC::CColorValue value;
    return DecodeEntry(IndexOfValue(pComponents), value) && m_pBase->ToGray(value.m_aComponents, pGray);
}

bool CIndexedColorSpace::ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                                      int nFormat) {
    if (!m_pBase)
        return false;
    // The scratch buffer is a member, kept between calls and reassigned only when the size
    // differs, so two conversions on one object must not overlap.
    const size_t nSize = BSE::MultiplyOrThrow(nCount, static_cast<size_t>(m_nEntrySize));
    if (m_scratch.size() != nSize)
        m_scratch.assign(nSize, 0);
    Expand(pSource, m_scratch.data(), nCount);
    return m_pBase->ConvertToRGB(m_scratch.data(), pDestination, nCount, nFormat);
}

bool CIndexedColorSpace::ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    if (!m_pBase)
        return false;
    const size_t n = static_cast<size_t>(m_nEntrySize);
    // Passes the table bytes straight to the base, one pixel per call, without the scratch buffer.
    // When the base fails, the pixels before that one are already written.
    for (size_t k = 0; k < nCount; ++k)
        if (!m_pBase->ConvertToCMYK(m_table.data() + IndexOfByte(pSource[k]) * n, pDestination + 4 * k, 1))
            return false;
    return true;
}

bool CIndexedColorSpace::ConvertToGray(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    if (!m_pBase)
        return false;
    const size_t n = static_cast<size_t>(m_nEntrySize);
    for (size_t k = 0; k < nCount; ++k)
        if (!m_pBase->ConvertToGray(m_table.data() + IndexOfByte(pSource[k]) * n, pDestination + k, 1))
            return false;
    return true;
}

void CIndexedColorSpace::SetBaseColorSpace(CColorSpace* pBase) {
    const int n = pBase ? pBase->GetComponentCount() : 0;
    if (n < 0 || n > DOC::CColorValue::kMaxComponents)
        return;
    m_pBase = pBase;
    // The bytes stay; a base of another component count gets a table long enough for its
    // entries, so that no entry reads past the end.
    if (n != m_nEntrySize) {
        // The old bytes are read with the new stride. Going from RGB to CMYK with hival 3, the
        // table grows from 12 to 16 bytes, entry 1 starts at byte 4 instead of 3, and the reported
        // length stays 12.
        m_nEntrySize = n;
        const size_t nSize = static_cast<size_t>(n) * static_cast<size_t>(m_nHival + 1);
        m_table.resize(nSize, 0);
        if (m_nLookupLength > nSize)
            m_nLookupLength = nSize;
    }
    // The new base is in force even where the array cannot record it, as with a null base or one
    // without a defining object.
    PDF::CObject* pArray = GetObject();
    if (pArray && pArray->IsArray() && pBase && pBase->GetObject())
        pArray->SetAt(1, CObjectPtr(pBase->GetObject()));
}

} // namespace PDF
