// The start-up installs the service behind every hook the program needs: each hook below must
// have left its "not available" default once PDF::InstallServices has run (the test programs
// run it before their first test, tests/common/services.cpp). Calling it again changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "annotations/annotation.h"
#include "annotations/formfield.h"
#include "colour/pdfcolorspace.h"
#include "converter/signer/sighandler.h"
#include "images/codecs/codec.h"
#include "pdf/content/contentextractor.h"
#include "pdf/content/pathtoimage.h"
#include "pdf/creator/creator.h"
#include "pdf/document/annotation.h"
#include "pdf/document/document.h"
#include "pdf/edit/extractor.h"
#include "pdf/objects/filterfactory.h"
#include "pdf/objects/library.h"
#include "pdf/objects/linearize.h"
#include "render/engine/colgen.h"
#include "signature/session/session.h"
#include "startup/startup.h"
#include "text/encodings/cmapfactory.h"
#include "text/fonts/compoundfont.h"
#include "text/fonts/type3.h"
#include "validator/annotservices.h"

namespace {

// A name for the failure message and a question asked only when it is called, so building the list
// does not yet look at any hook.
struct SHook {
    const char* szName;
    std::function<bool()> installed;
};

// A new hook is covered once it has a row here. Most rows compare a getter's result with null or
// ask a Has function. Where the getter returns a table of functions, as for the annotation
// queries, the validator's annotation services and the span generators, one member is tested on
// behalf of the whole table, so that member has to be among those installed.
std::vector<SHook> ProgramHooks() {
    std::vector<SHook> hooks = {
        {"colour management", [] { return PDF::HasColorManagementServices(); }},
        {"installed-font services", [] { return PDF::HasFontServices(); }},
        {"CMap encodings", [] { return PDF::GetCMapEncodingFactory() != nullptr; }},
        {"image colour-space components", [] { return PDF::GetColorSpaceComponentsHook() != nullptr; }},
        {"image filter services", [] { return PDF::GetImageFilterServices() != nullptr; }},
        {"document fonts", [] { return PDF::CDocument::GetFontsFactory() != nullptr; }},
        {"standard fonts", [] { return PDF::CDocument::GetStandardFontFactory() != nullptr; }},
        {"installed fonts of documents", [] { return PDF::CDocument::GetInstalledFontFactory() != nullptr; }},
        {"font Unicode updater", [] { return PDF::CDocument::GetFontUnicodeUpdater() != nullptr; }},
        {"compound fonts", [] { return PDF::GetCompoundFontServices() != nullptr; }},
        {"glyph procedure measurer", [] { return PDF::GetCharProcMeasurer() != nullptr; }},
        {"path raster", [] { return PDF::GetPathRasterFactory() != nullptr; }},
        {"PDF image codec", [] { return PDF::GetCodecCreator(PDF::eCodecKindPDF) != nullptr; }},
        {"linearized writer", [] { return PDF::GetLinearizedWriter() != nullptr; }},
        {"annotation factory", [] { return PDF::CAnnotation::GetFactory() != nullptr; }},
        {"annotation builder", [] { return PDF::CCreator::GetAnnotationBuilder() != nullptr; }},
        {"annotation queries", [] { return PDF::GetAnnotationQueries().m_pfnCreateAppearance != nullptr; }},
        {"validator's annotation services", [] { return PDF::GetAnnotationServices().m_pfnGenerateAppearance != nullptr; }},
        {"form fields", [] { return PDF::CDocument::GetFormFieldServices() != nullptr; }},
        {"form-field classification", [] { return PDF::GetFieldTypeResolver() != nullptr; }},
        {"page content for editing", [] { return PDF::Edit::GetPageContentFactory() != nullptr; }},
        {"renderer span generators", [] { return EREI::GetColGenConstructors().pfnAxial != nullptr; }},
        {"remote signature service", [] { return SIG::HasSessionProvider(SIG::eProviderRemoteService); }},
        {"PKCS#11 provider", [] { return SIG::HasSessionProvider(SIG::eProviderPKCS11); }},
        {"signature session operations", [] { return SIG::GetSessionOperations() != nullptr; }},
        {"profile sessions", [] { return SIG::GetProfileSessionFactory() != nullptr; }},
        {"signature handler", [] { return PDF::HasSignatureHandler(); }},
        {"validation information", [] { return SIG::GetAddValidationInformation() != nullptr; }},
        {"revocation information", [] { return SIG::GetEmbedRevocationInformation() != nullptr; }},
        {"time stamps", [] { return SIG::GetCreateTimeStamp() != nullptr; }},
    };
    // One entry per colour-space family, from 0 up to but not including the count, so a family
    // added to the enumeration ahead of the count is checked without a change here. All of them
    // share one name: two missing families show up as the same text twice, without their numbers.
    for (int i = 0; i < PDF::eColorSpaceFactoryCount; ++i)
        hooks.push_back({"colour-space family", [i] {
                             // The index is captured by value, since the question is asked after
                             // the loop has ended and its variable is gone.
                             return PDF::GetColorSpaceFamilyFactory(static_cast<PDF::EColorSpaceFactory>(i)) != nullptr;
                         }});
    return hooks;
}

// Asks every hook and gathers the names of those not installed, in list order, instead of stopping
// at the first. One run thus shows everything that is missing.
std::vector<std::string> MissingHooks() {
    std::vector<std::string> missing;
    for (const SHook& hook : ProgramHooks())
        if (!hook.installed())
            missing.push_back(hook.szName);
    return missing;
}

TEST(StartUp, EveryHookOfTheProgramIsInstalled) {
    // Comparing with an empty list rather than testing a flag makes a failure print the missing
    // names.
    EXPECT_EQ(MissingHooks(), std::vector<std::string>());
}

// Runs the installation once more in the same process and asks the same questions. It passes on
// whether each hook is set, not on which object stands behind it, and it would catch a second call
// that reset a hook to its default.
TEST(StartUp, InstallingAgainKeepsEveryService) {
    PDF::InstallServices();
    EXPECT_EQ(MissingHooks(), std::vector<std::string>());
}

} // namespace
