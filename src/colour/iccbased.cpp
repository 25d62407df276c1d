/*
 * Implements a colour space given as an array whose element 1 is a stream holding a colour
 * profile, converting samples through that profile or, when there is none, through an alternate
 * space. The constructor settles the component count, the profile and the alternate, but puts off
 * the costly test of whether a transform can be made. CheckProfileNow makes that test and, on
 * failure, drops the profile and replaces alternate, count and sample format together. The
 * conversion methods therefore call CheckProfile before they look at m_pProfile, then either
 * forward to the alternate or have PrepareTransform fill a slot of m_apTransforms for the base
 * class.
 */
#include "colour/iccbased.h"

#include "base/trace.h"
#include "colour/cie.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "CICCBasedColorSpace";

// A free function because the constructor needs the result for its base class, before any member
// exists. Without a document there is no colour management, so no profile is ever loaded.
DOC::CCMS* CMSOf(IColorSpaceOwner* pDocument) { return pDocument ? pDocument->GetCMS(false) : nullptr; }

// Gives 0 for a family with no pixel format of its own; the constructor then falls back to a
// format by component count.
int FormatOfFamily(int nFamily) {
    switch (nFamily) {
    case DOC::eFamilyDeviceGray:
        return DOC::ePixelGray;
    case DOC::eFamilyDeviceRGB:
        return DOC::ePixelRGB;
    case DOC::eFamilyDeviceCMYK:
        return DOC::ePixelCMYK;
    case DOC::eFamilyLab:
        return DOC::ePixelLab;
    default:
        return 0;
    }
}

// Only counts 1, 3 and 4 name a format. Any other, such as 2, gives 0.
int SampleFormatOfCount(int nN) {
    return nN == 3 ? DOC::ePixelRGB : nN == 4 ? DOC::ePixelCMYK : nN == 1 ? DOC::ePixelGray : 0;
}

} // namespace

CICCBasedColorSpace::CICCBasedColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray)
    : DOC::CColorSpace(CMSOf(pDocument)), PDF::CColorSpace(pDocument, pArray) {
    m_nN = ReadN();
    // The alternate's component count overrides /N for now; the profile, if it loads, has the last
    // word further down.
    if (CColorSpace* pAlternate = ReadAlternate()) {
        m_pAlternate = pAlternate;
        m_nN = pAlternate->GetComponentCount();
    }
    CObjectPtr pStream = pArray && pArray->IsArray() ? (*pArray)[1] : CObjectPtr();
    if (m_pCMS && pStream && pStream->IsStream()) {
        BSE::CObjectPtr<IByteStream> pData = pStream->OnGetDecodedStream();
        if (pData.Get() && pData->IsValid())
            m_pProfile = m_pCMS->CreateProfile(pData.Get());
    }
    // A /N that names another count than the profile's describes the samples as they are laid
    // out, which the profile then cannot convert: the space goes on without it, by /N.
    const int nDeclared = ReadN();
    // For example, /N 4 with a three-channel profile deletes the profile and keeps 4 components;
    // an alternate with 3 components goes too, since it would read the samples with the wrong
    // layout.
    if (m_pProfile && nDeclared > 0 && m_pProfile->GetChannelCount() != nDeclared) {
        BSE_TRACE("D", kComponent, "N = %d is not equal to no. of color components %d in profile.", nDeclared,
                  m_pProfile->GetChannelCount());
        delete m_pProfile;
        m_pProfile = nullptr;
        m_nN = nDeclared;
        if (m_pAlternate && m_pAlternate->GetComponentCount() != m_nN)
            m_pAlternate = nullptr;
    }
    if (m_pProfile) {
        const int nChannels = m_pProfile->GetChannelCount();
        // Reached when /N agrees with the profile or is missing, so the odd count came from the
        // alternate or from the absent /N. With /N 3, an RGB profile and a four-component
        // alternate, m_nN was 4; it becomes 3 and the alternate is dropped.
        if (nChannels != m_nN) {
            BSE_TRACE("D", kComponent, "N = %d is not equal to no. of color components %d in profile.", m_nN,
                      nChannels);
            m_nN = nChannels;
            if (m_pAlternate && m_pAlternate->GetComponentCount() != m_nN)
                m_pAlternate = nullptr;
        }
        switch (m_pProfile->GetColorSpace()) {
        case DOC::eProfileGray:
            m_nSampleFormat = DOC::ePixelGray;
            break;
        case DOC::eProfileRGB:
            m_nSampleFormat = DOC::ePixelRGB;
            break;
        case DOC::eProfileCMYK:
            m_nSampleFormat = DOC::ePixelCMYK;
            break;
        case DOC::eProfileLab:
            m_nSampleFormat = DOC::ePixelLab;
            break;
        default:
            // A profile of another colour space borrows the pixel format of the alternate's
            // family, or stays at 0 without an alternate.
            m_nSampleFormat = m_pAlternate ? FormatOfFamily(m_pAlternate->GetFamily()) : 0;
            break;
        }
        // Whether the profile converts at all is found when the space is first asked for what
        // depends on it (making the transform costs more than all the rest); until then the
        // space stands as it does with a usable profile.
        m_nProfileFormat = m_nSampleFormat;
        m_bProfileUnchecked = true;
        // Without a usable /N the count rests on the profile alone, and it changes if the profile
        // later fails its check.
        m_bCountOfProfile = nDeclared <= 0;
        // The guess by count goes into m_nSampleFormat only. m_nProfileFormat keeps the 0, and
        // that is the format CheckProfileNow tries.
        if (m_nSampleFormat == 0)
            m_nSampleFormat = SampleFormatOfCount(m_nN);
    }
    // Must come last: the choice depends on the final sample format and count.
    if (!m_pAlternate)
        m_pAlternate = StandardAlternate(m_nSampleFormat, m_nN);
}

// The format decides before the count, so a three-component Lab profile gets the Lab space and not
// DeviceRGB. CMYK has no format branch and is found by its count of 4. The result is null without
// a document or for a count such as 2 with no matching format, so callers must cope with null.
CColorSpace* CICCBasedColorSpace::StandardAlternate(int nFormat, int nN) const {
    if (!m_pDocument)
        return nullptr;
    int nKind = -1;
    if (nFormat == DOC::ePixelGray)
        nKind = DOC::eFamilyDeviceGray;
    else if (nFormat == DOC::ePixelRGB)
        nKind = DOC::eFamilyDeviceRGB;
    else if (nFormat == DOC::ePixelLab)
        nKind = DOC::eFamilyLab;
    else if (nN == 1)
        nKind = DOC::eFamilyDeviceGray;
    else if (nN == 3)
        nKind = DOC::eFamilyDeviceRGB;
    else if (nN == 4)
        nKind = DOC::eFamilyDeviceCMYK;
    return nKind >= 0 ? m_pDocument->GetStandardColorSpace(nKind) : nullptr;
}

// Works out the alternate and count the space would have if its profile were unusable, and changes
// no member except through nN. The Alternate entry counts only when /N is missing or out of range:
// with /N 3 and a calibrated RGB alternate the answer is still DeviceRGB.
CColorSpace* CICCBasedColorSpace::AlternateWithoutProfile(int& nN) {
    nN = ReadN();
    CColorSpace* pAlternate = nullptr;
    if (nN == 0)
        if ((pAlternate = ReadAlternate()) != nullptr)
            nN = pAlternate->GetComponentCount();
    return pAlternate ? pAlternate : StandardAlternate(SampleFormatOfCount(nN), nN);
}

// Avoids making the transform when its outcome cannot matter. If the space would have the same
// alternate with and without the profile, that one is returned and the profile stays unchecked;
// otherwise the check runs first, as it may replace m_pAlternate. The comparison is by identity
// and is made once: m_nSameAlternate is negative until then, afterwards 0 or 1.
CColorSpace* CICCBasedColorSpace::GetAlternate() {
    if (m_bProfileUnchecked) {
        if (m_nSameAlternate < 0) {
            int nN = 0;
            m_nSameAlternate = AlternateWithoutProfile(nN) == m_pAlternate ? 1 : 0;
        }
        if (m_nSameAlternate == 0)
            CheckProfileNow();
    }
    return m_pAlternate;
}

void CICCBasedColorSpace::CheckProfileNow() {
    // Cleared before any work, so the check runs once whatever its result.
    m_bProfileUnchecked = false;
    m_bCountOfProfile = false;
    // m_pCMS needs no test here, because a profile exists only if m_pCMS created it.
    DOC::CColorTransform* pTransform =
        m_pCMS->CreateTransform(m_pProfile, m_pCMS->GetRGBProfile(), m_nProfileFormat, DOC::ePixelBGRA,
                                DOC::eIntentRelative, m_pCMS->GetBlackPointCompensation(), true);
    if (pTransform) {
        // The transform is kept, not thrown away: ToRGB asks PrepareTransform for this same BGRA
        // slot and finds it filled.
        delete m_apTransforms[DOC::ePixelBGRA];
        m_apTransforms[DOC::ePixelBGRA] = pTransform;
        return;
    }
    // The space goes on as one without a profile.
    BSE_TRACE("D", kComponent, "Unable to create color transform using profile.");
    delete m_pProfile;
    m_pProfile = nullptr;
    // Sets m_nN through the reference, so the next line derives the sample format from the new
    // count.
    m_pAlternate = AlternateWithoutProfile(m_nN);
    m_nSampleFormat = SampleFormatOfCount(m_nN);
}

// Returns 0 for a missing, negative or too large /N, so 0 means "not declared" to the callers.
int CICCBasedColorSpace::ReadN() const {
    PDF::CObject* pArray = GetObject();
    CObjectPtr pStream = pArray && pArray->IsArray() ? (*pArray)[1] : CObjectPtr();
    CObjectPtr pN = pStream ? pStream["N"] : CObjectPtr();
    const int64_t n = pN ? pN->GetIntegerValue() : 0;
    return n >= 0 && n <= DOC::CColorValue::kMaxComponents ? static_cast<int>(n) : 0;
}

CColorSpace* CICCBasedColorSpace::ReadAlternate() {
    PDF::CObject* pArray = GetObject();
    CObjectPtr pStream = pArray && pArray->IsArray() ? (*pArray)[1] : CObjectPtr();
    CObjectPtr pAlternate = pStream ? pStream["Alternate"] : CObjectPtr();
    // Stops before CreateColorSpace when the entry leads straight back to this array, which would
    // otherwise build the same space again from within itself.
    if (!pAlternate || IsSameColorObject(pAlternate.Get(), pArray))
        return nullptr;
    CColorSpace* pSpace = CreateColorSpace(m_pDocument, pAlternate.Get());
    // An alternate that is this very space (reached through other objects) would forward every
    // call to itself.
    return pSpace == this ? nullptr : pSpace;
}

const char* CICCBasedColorSpace::GetComponentName(int nIndex) {
    CColorSpace* pAlternate = GetAlternate();
    return pAlternate ? pAlternate->GetComponentName(nIndex) : nullptr;
}

DOC::CColorProfile* CICCBasedColorSpace::GetProfile() {
    CheckProfile();
    if (m_pProfile)
        return m_pProfile;
    return m_pAlternate ? m_pAlternate->GetProfile() : nullptr;
}

const double* CICCBasedColorSpace::GetRange() {
    CColorSpace* pAlternate = GetAlternate();
    return pAlternate ? pAlternate->GetRange() : DOC::CColorSpace::GetRange();
}

bool CICCBasedColorSpace::DecodeSample(const unsigned char* pSample, DOC::CColorValue& out) {
    CColorSpace* pAlternate = GetAlternate();
    return pAlternate && pAlternate->DecodeSample(pSample, out);
}

// Fills the slot for nTarget on first use and keeps it for later calls. The caller must have made
// sure that m_pProfile is set. A failed attempt leaves the slot null, so the next call tries
// again.
bool CICCBasedColorSpace::PrepareTransform(int nTarget) {
    // A reference to the slot, so that assigning pTransform below stores it in the cache.
    DOC::CColorTransform*& pTransform = m_apTransforms[nTarget];
    if (pTransform)
        return true;
    if (!m_pCMS)
        return false;
    DOC::CColorProfile* pTarget = nTarget == DOC::ePixelRGB || nTarget == DOC::ePixelBGRA ? m_pCMS->GetRGBProfile()
                                  : nTarget == DOC::ePixelCMYK                            ? m_pCMS->GetCMYKProfile()
                                                                                          : m_pCMS->GetGrayProfile();
    if (!pTarget)
        return false;
    pTransform = m_pCMS->CreateTransform(m_pProfile, pTarget, m_nSampleFormat, nTarget, DOC::eIntentRelative,
                                         m_pCMS->GetBlackPointCompensation(), true);
    if (pTransform)
        return true;
    if (!m_pAlternate)
        return false;
    // Second try, with the alternate's profile as the source but the samples still read in this
    // space's format.
    DOC::CColorProfile* pSource = m_pAlternate->GetProfile();
    if (pSource)
        pTransform = m_pCMS->CreateTransform(pSource, pTarget, m_nSampleFormat, nTarget, DOC::eIntentRelative,
                                             m_pCMS->GetBlackPointCompensation(), true);
    return pTransform != nullptr;
}

bool CICCBasedColorSpace::ToRGB(const double* pComponents, double rgb[3]) {
    CheckProfile();
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ToRGB(pComponents, rgb);
    return PrepareTransform(DOC::ePixelBGRA) && DOC::CColorSpace::ToRGB(pComponents, rgb);
}

bool CICCBasedColorSpace::ToCMYK(const double* pComponents, double cmyk[4]) {
    CheckProfile();
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ToCMYK(pComponents, cmyk);
    return PrepareTransform(DOC::ePixelCMYK) && DOC::CColorSpace::ToCMYK(pComponents, cmyk);
}

bool CICCBasedColorSpace::ToGray(const double* pComponents, double* pGray) {
    CheckProfile();
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ToGray(pComponents, pGray);
    return PrepareTransform(DOC::ePixelGray) && DOC::CColorSpace::ToGray(pComponents, pGray);
}

bool CICCBasedColorSpace::ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                                       int nFormat) {
    CheckProfile();
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ConvertToRGB(pSource, pDestination, nCount, nFormat);
    // This limit holds only with a profile; without one the alternate has already decided which
    // formats it takes.
    if (nFormat != DOC::ePixelRGB && nFormat != DOC::ePixelBGRA)
        return false;
    return PrepareTransform(nFormat) && DOC::CColorSpace::ConvertToRGB(pSource, pDestination, nCount, nFormat);
}

bool CICCBasedColorSpace::ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    CheckProfile();
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ConvertToCMYK(pSource, pDestination, nCount);
    return PrepareTransform(DOC::ePixelCMYK) && DOC::CColorSpace::ConvertToCMYK(pSource, pDestination, nCount);
}

bool CICCBasedColorSpace::ConvertToGray(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    CheckProfile();
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ConvertToGray(pSource, pDestination, nCount);
    return PrepareTransform(DOC::ePixelGray) && DOC::CColorSpace::ConvertToGray(pSource, pDestination, nCount);
}

// Unlike the other conversions this one never forwards to the alternate; the base class handles
// both cases.
bool CICCBasedColorSpace::ConvertToXYZ(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    CheckProfile();
    return DOC::CColorSpace::ConvertToXYZ(pSource, pDestination, nCount);
}

BSE::IBasicStream<unsigned char>* CICCBasedColorSpace::GetProfileData() {
    CheckProfile();
    if (!m_pProfile)
        return nullptr;
    // Returned with no reference counted: the caller takes the first one.
    BSE::CMemoryStream* pStream = new BSE::CMemoryStream(0, 8192);
    // The profile as the file stores it: written out again through the colour management
    // system, its header, size and tags would change.
    PDF::CObject* pArray = GetObject();
    CObjectPtr pStored = pArray && pArray->IsArray() ? (*pArray)[1] : CObjectPtr();
    if (pStored && pStored->IsStream()) {
        BSE::CObjectPtr<IByteStream> pData(pStored->OnGetDecodedStream());
        if (pData.Get() && pData->IsValid())
            pData->Reset(); // a stream the object holds may have been read before
        if (pData.Get() && pData->IsValid() && pStream->CopyFrom(pData.Get()) && pStream->GetLength() > 0) {
            pStream->Reset();
            return pStream;
        }
        // A failed copy may have left some bytes behind; they are cut off so that Write starts on
        // an empty stream.
        pStream->Reset();
        pStream->SetLength(0);
    }
    if (!m_pProfile->Write(pStream)) {
        BSE::CObjectPtr<BSE::CMemoryStream> pDrop(pStream); // frees it
        return nullptr;
    }
    pStream->Reset();
    return pStream;
}

void CICCBasedColorSpace::SetAlternate(CColorSpace* pAlternate) {
    // The check has to come before the assignment: run later, a failing check would replace the
    // alternate set here.
    CheckProfile();
    m_pAlternate = pAlternate;
    PDF::CObject* pArray = GetObject();
    CObjectPtr pStream = pArray && pArray->IsArray() ? (*pArray)[1] : CObjectPtr();
    if (pStream && pAlternate && pAlternate->GetObject())
        pStream->AddEntry("Alternate", CObjectPtr(pAlternate->GetObject()));
}

} // namespace PDF
