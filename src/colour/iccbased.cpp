#include "colour/iccbased.h"

#include "base/trace.h"
#include "colour/cie.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "CICCBasedColorSpace";

DOC::CCMS* CMSOf(IColorSpaceOwner* pDocument) { return pDocument ? pDocument->GetCMS(false) : nullptr; }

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

} // namespace

CICCBasedColorSpace::CICCBasedColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray)
    : DOC::CColorSpace(CMSOf(pDocument)), PDF::CColorSpace(pDocument, pArray) {
    m_nN = ReadN();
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
            m_nSampleFormat = m_pAlternate ? FormatOfFamily(m_pAlternate->GetFamily()) : 0;
            break;
        }
        DOC::CColorTransform* pTransform =
            m_pCMS->CreateTransform(m_pProfile, m_pCMS->GetRGBProfile(), m_nSampleFormat, DOC::ePixelBGRA,
                                    DOC::eIntentRelative, m_pCMS->GetBlackPointCompensation(), true);
        if (pTransform) {
            delete m_apTransforms[DOC::ePixelBGRA];
            m_apTransforms[DOC::ePixelBGRA] = pTransform;
        } else {
            BSE_TRACE("D", kComponent, "Unable to create color transform using profile.");
            delete m_pProfile;
            m_pProfile = nullptr;
            m_nSampleFormat = 0;
            m_pAlternate = nullptr;
            m_nN = ReadN();
            if (m_nN == 0)
                if (CColorSpace* pAlternate = ReadAlternate()) {
                    m_pAlternate = pAlternate;
                    m_nN = pAlternate->GetComponentCount();
                }
        }
        if (m_nSampleFormat == 0)
            m_nSampleFormat = m_nN == 3 ? DOC::ePixelRGB : m_nN == 4 ? DOC::ePixelCMYK : m_nN == 1 ? DOC::ePixelGray : 0;
    }
    if (!m_pAlternate && pDocument) {
        int nKind = -1;
        if (m_nSampleFormat == DOC::ePixelGray)
            nKind = DOC::eFamilyDeviceGray;
        else if (m_nSampleFormat == DOC::ePixelRGB)
            nKind = DOC::eFamilyDeviceRGB;
        else if (m_nSampleFormat == DOC::ePixelLab)
            nKind = DOC::eFamilyLab;
        else if (m_nN == 1)
            nKind = DOC::eFamilyDeviceGray;
        else if (m_nN == 3)
            nKind = DOC::eFamilyDeviceRGB;
        else if (m_nN == 4)
            nKind = DOC::eFamilyDeviceCMYK;
        if (nKind >= 0)
            m_pAlternate = pDocument->GetStandardColorSpace(nKind);
    }
}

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
    if (!pAlternate || IsSameColorObject(pAlternate.Get(), pArray))
        return nullptr;
    CColorSpace* pSpace = CreateColorSpace(m_pDocument, pAlternate.Get());
    // An alternate that is this very space (reached through other objects) would forward every
    // call to itself.
    return pSpace == this ? nullptr : pSpace;
}

const char* CICCBasedColorSpace::GetComponentName(int nIndex) {
    return m_pAlternate ? m_pAlternate->GetComponentName(nIndex) : nullptr;
}

DOC::CColorProfile* CICCBasedColorSpace::GetProfile() {
    if (m_pProfile)
        return m_pProfile;
    return m_pAlternate ? m_pAlternate->GetProfile() : nullptr;
}

const double* CICCBasedColorSpace::GetRange() {
    return m_pAlternate ? m_pAlternate->GetRange() : DOC::CColorSpace::GetRange();
}

bool CICCBasedColorSpace::DecodeSample(const unsigned char* pSample, DOC::CColorValue& out) {
    return m_pAlternate && m_pAlternate->DecodeSample(pSample, out);
}

bool CICCBasedColorSpace::PrepareTransform(int nTarget) {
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
    DOC::CColorProfile* pSource = m_pAlternate->GetProfile();
    if (pSource)
        pTransform = m_pCMS->CreateTransform(pSource, pTarget, m_nSampleFormat, nTarget, DOC::eIntentRelative,
                                             m_pCMS->GetBlackPointCompensation(), true);
    return pTransform != nullptr;
}

bool CICCBasedColorSpace::ToRGB(const double* pComponents, double rgb[3]) {
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ToRGB(pComponents, rgb);
    return PrepareTransform(DOC::ePixelBGRA) && DOC::CColorSpace::ToRGB(pComponents, rgb);
}

bool CICCBasedColorSpace::ToCMYK(const double* pComponents, double cmyk[4]) {
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ToCMYK(pComponents, cmyk);
    return PrepareTransform(DOC::ePixelCMYK) && DOC::CColorSpace::ToCMYK(pComponents, cmyk);
}

bool CICCBasedColorSpace::ToGray(const double* pComponents, double* pGray) {
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ToGray(pComponents, pGray);
    return PrepareTransform(DOC::ePixelGray) && DOC::CColorSpace::ToGray(pComponents, pGray);
}

bool CICCBasedColorSpace::ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                                       int nFormat) {
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ConvertToRGB(pSource, pDestination, nCount, nFormat);
    if (nFormat != DOC::ePixelRGB && nFormat != DOC::ePixelBGRA)
        return false;
    return PrepareTransform(nFormat) && DOC::CColorSpace::ConvertToRGB(pSource, pDestination, nCount, nFormat);
}

bool CICCBasedColorSpace::ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ConvertToCMYK(pSource, pDestination, nCount);
    return PrepareTransform(DOC::ePixelCMYK) && DOC::CColorSpace::ConvertToCMYK(pSource, pDestination, nCount);
}

bool CICCBasedColorSpace::ConvertToGray(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ConvertToGray(pSource, pDestination, nCount);
    return PrepareTransform(DOC::ePixelGray) && DOC::CColorSpace::ConvertToGray(pSource, pDestination, nCount);
}

BSE::IBasicStream<unsigned char>* CICCBasedColorSpace::GetProfileData() {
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
    m_pAlternate = pAlternate;
    PDF::CObject* pArray = GetObject();
    CObjectPtr pStream = pArray && pArray->IsArray() ? (*pArray)[1] : CObjectPtr();
    if (pStream && pAlternate && pAlternate->GetObject())
        pStream->AddEntry("Alternate", CObjectPtr(pAlternate->GetObject()));
}

} // namespace PDF
