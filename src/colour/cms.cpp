/*
 * Picks a colour-management implementation by name and keeps the state the implementations share:
 * four default profiles and the transforms made from them. An implementation's constructor fills
 * the profiles through its own Create operations, and the getters then build each transform when
 * it is first asked for. Transforms are lent out as plain pointers, so they are freed only when
 * the whole CMS is destroyed.
 */
#include "colour/cms.h"

#include <cstring>

#include "base/text.h"
#include "colour/defaultcms.h"
#include "colour/lcms.h"

namespace DOC {

// XYZ has three channels of two bytes each, hence 6. The placeholder format 7 gives 0, so it has
// to be resolved to a real format before sizes are computed from it.
size_t GetPixelSize(int format) {
    switch (format) {
    case ePixelGray0:
    case ePixelGray:
        return 1;
    case ePixelRGB:
    case ePixelLab:
        return 3;
    case ePixelBGRA:
    case ePixelCMYK:
        return 4;
    case ePixelXYZ:
        return 6;
    default:
        return 0;
    }
}

CColorProfile::~CColorProfile() = default;

bool CColorProfile::Write(IColorByteStream*) { return false; }

bool CColorProfile::Save(const char*) { return false; }

CColorTransform::~CColorTransform() = default;

CCMS::~CCMS() {
    DeleteCachedTransforms();
    delete m_pGrayProfile;
    delete m_pRGBProfile;
    delete m_pCMYKProfile;
    delete m_pXYZProfile;
}

// Relies on virtual functions that CCMS leaves pure, so it must run from a derived constructor and
// not from that of CCMS. Call it once per object: the pointers are overwritten without deleting
// what they held.
void CCMS::CreateDefaultProfiles() {
    m_pGrayProfile = CreateGrayProfile();
    m_pRGBProfile = CreateRGBProfile();
    m_pCMYKProfile = CreateCMYKProfile();
    m_pXYZProfile = CreateXYZProfile();
}

void CCMS::DeleteCachedTransforms() {
    for (auto& set : m_apCached)
        for (CColorTransform*& p : set) {
            delete p;
            p = nullptr;
        }
}

void CCMS::SetBlackPointCompensation(bool bOn) {
    // Nothing is deleted here: callers may still hold a transform of the old setting.
    m_bBlackPointCompensation = bOn;
}

CColorTransform* CCMS::GetCached(int nIndex) {
    // A reference to the slot, so the assignment at the end fills the cache. With compensation on,
    // BGRA to CMYK uses slot [1][2].
    CColorTransform*& cached = m_apCached[m_bBlackPointCompensation ? 1 : 0][nIndex];
    if (cached)
        return cached;
    CColorProfile* pSource;
    CColorProfile* pDestination;
    int nSource, nDestination;
    switch (nIndex) {
    case eRGBToCMYK:
        pSource = m_pRGBProfile, pDestination = m_pCMYKProfile;
        nSource = ePixelRGB, nDestination = ePixelCMYK;
        break;
    case eCMYKToPackedRGB:
        pSource = m_pCMYKProfile, pDestination = m_pRGBProfile;
        nSource = ePixelCMYK, nDestination = ePixelRGB;
        break;
    case eBGRAToCMYK:
        pSource = m_pRGBProfile, pDestination = m_pCMYKProfile;
        nSource = ePixelBGRA, nDestination = ePixelCMYK;
        break;
    // Stands for eCMYKToRGB, the one remaining index.
    default:
        pSource = m_pCMYKProfile, pDestination = m_pRGBProfile;
        nSource = ePixelCMYK, nDestination = ePixelBGRA;
        break;
    }
    cached = CreateTransform(pSource, pDestination, nSource, nDestination, eIntentRelative,
                             m_bBlackPointCompensation, true);
    return cached;
}

CColorTransform* CCMS::GetRGBToCMYKTransform() { return GetCached(eRGBToCMYK); }
CColorTransform* CCMS::GetCMYKToPackedRGBTransform() { return GetCached(eCMYKToPackedRGB); }
CColorTransform* CCMS::GetBGRAToCMYKTransform() { return GetCached(eBGRAToCMYK); }
CColorTransform* CCMS::GetCMYKToRGBTransform() { return GetCached(eCMYKToRGB); }

CCMS* CreateCms(const char* szName, const char* szRGBProfilePath, const char* szCMYKProfilePath) {
    if (szName && *szName) {
        char lowered[40];
        // Cutting at 39 characters is harmless, since the copy is only compared with short
        // keywords. strncpy adds no terminator when the name fills the space, so the next line
        // sets it.
        std::strncpy(lowered, szName, sizeof lowered - 1);
        lowered[sizeof lowered - 1] = '\0';
        BSE::StrLowerLatin1(lowered);
        if (std::strcmp(lowered, "msicm") == 0)
            std::strcpy(lowered, "lcms");
        if (std::strcmp(lowered, "lcms") == 0) {
            CCMS* pCms = new Clcms(szRGBProfilePath, szCMYKProfilePath);
            if (pCms->IsValid())
                return pCms;
            delete pCms;
        }
        // Uses the name as given, because a path may be longer than the copy or depend on case. A
        // readable table file called "none" or "neugebauer" wins over the keyword, as this test
        // comes first.
        double table[kNeugebauerTableSize];
        if (ReadNeugebauerTable(szName, table))
            return new CDefaultCMS(table);
        if (std::strcmp(lowered, "neugebauer") == 0)
            return new CDefaultCMS(GetBuiltInNeugebauerPrimaries());
        if (std::strcmp(lowered, "none") == 0)
            return new CDefaultCMS(nullptr);
    }
    CCMS* pCms = new Clcms(szRGBProfilePath, szCMYKProfilePath);
    if (pCms->IsValid())
        return pCms;
    delete pCms;
    return new CDefaultCMS(nullptr);
}

} // namespace DOC
