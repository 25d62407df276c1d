/*
 * Gives the PDF library a table of three functions through which it reaches the colour layer: one
 * makes a colour-management engine, one writes a given ICC profile and one writes a built-in
 * profile.
 */
#include "colour/services.h"

#include <memory>

#include "colour/cms.h"
#include "colour/lcms.h"
#include "pdf/objects/library.h"

namespace DOC {

namespace {

CCMS* CreateCmsService(const char* szName, const char* szRGBProfile, const char* szCMYKProfile,
                       bool bBlackPointCompensation) {
    CCMS* pCms = CreateCms(szName, szRGBProfile, szCMYKProfile);
    pCms->SetBlackPointCompensation(bBlackPointCompensation);
    return pCms;
}

int WriteProfileService(PDF::IByteStream* pProfile, PDF::IByteStream* pOut) {
    ClcmsProfile profile(pProfile);
    // Keeps two failures apart: -1 means the input is no valid profile and nothing was written, 0
    // that writing failed.
    if (!profile.IsValid())
        return -1;
    return profile.Write(pOut) ? 1 : 0;
}

bool WriteBuiltInProfileService(PDF::SColorManagementServices::EBuiltInProfile eKind, PDF::IByteStream* pOut) {
    // Stays empty for a kind outside the switch, which the final test turns into false.
    std::unique_ptr<ClcmsProfile> pProfile;
    switch (eKind) {
    case PDF::SColorManagementServices::eRGB:
        pProfile.reset(Clcms::CreateBuiltInRGBProfile());
        break;
    case PDF::SColorManagementServices::eCMYK:
        pProfile.reset(Clcms::CreateBuiltInCMYKProfile());
        break;
    case PDF::SColorManagementServices::eGray:
        pProfile.reset(Clcms::CreateBuiltInGrayProfile());
        break;
    }
    return pProfile && pProfile->Write(pOut);
}

} // namespace

void InstallColorManagement() {
    // Static because only its address is handed over, so the table must outlive this call.
    static const PDF::SColorManagementServices s_services = {&CreateCmsService, &WriteProfileService,
                                                             &WriteBuiltInProfileService};
    PDF::SetColorManagementServices(&s_services);
}

} // namespace DOC
