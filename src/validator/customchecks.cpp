// The custom checks a profile asks for: loading the profile, the tri-state rule, and the checks
// of the file, the pages, the stream filters and the image resolutions.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/messagecodes.h"
#include "base/text.h"
#include "colour/colorspace.h"
#include "images/object/image.h"
#include "pdf/content/graphicsstate.h"
#include "pdf/document/document.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/utilities.h"
#include "text/fonts/font.h"
#include "validator/contentchecks.h"

namespace PDF {

namespace {

// Versions 0.x and 1.0 to 1.6 are written with two parts, the rest with three, the last being the
// extension level. So 1.4 gives "1.4", 1.7 with level 3 gives "1.7.3" and 2.0 with level 0 gives
// "2.0.0".
std::string VersionText(int nMajor, int nMinor, int nLevel) {
    char sz[48];
    if (nMajor == 0 || (nMajor == 1 && nMinor >= 0 && nMinor <= 6))
        std::snprintf(sz, sizeof sz, "%d.%d", nMajor, nMinor);
    else
        std::snprintf(sz, sizeof sz, "%d.%d.%d", nMajor, nMinor, nLevel);
    return sz;
}

// The first part that differs decides: {1, 7, 3} against {1, 7, 0} gives 1, but against {2, 0, 0}
// it gives -1, since the major part is compared before the level.
int CompareVersions(const int (&a)[3], const int (&b)[3]) {
    for (int i = 0; i < 3; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

// The font's name without a subset tag, in UTF-16.
std::u16string ProfileFontName(CFont* pFont) {
    // A null font or a null name ends up as an empty string, so callers can match and report
    // without a test of their own.
    const char* sz = pFont != nullptr ? pFont->GetBaseFontName() : nullptr;
    std::string name = sz != nullptr ? sz : "";
    // A tag is taken to be six characters and a plus sign, so "ABCDEF+Arial" becomes "Arial". The
    // size test asks for at least one character after the plus, so the cut cannot leave an empty
    // name.
    if (name.size() > 7 && name[6] == '+')
        name = name.substr(7);
    return LocalTextToUtf16(name.c_str());
}

// Rounds to whole millimetres at 72 points to the inch: 595 points are 209.9 mm and give 210.
int Millimetres(double dPoints) { return static_cast<int>(std::floor(25.4 * dPoints / 72 + 0.5)); }

} // namespace

bool CValidator::SetCustomChecks(IByteStream* pStream) {
    // The old profile goes first, so after a failed load no profile is active and the custom
    // checks return early. Passing a null stream is thus the way to switch them off, and it counts
    // as success.
    m_pProfile = nullptr;
    if (pStream == nullptr)
        return true;
    if (!pStream->IsValid()) {
        BSE::CError* p = new BSE::CError(MSG::kErrorLoadingProfileConfigurationFile);
        p->Add("msg", "Invalid stream.");
        BSE::ReportError(this, p);
        return false;
    }
    // The profile is loaded into a local pointer and becomes a member only after Load succeeds, so
    // the checks cannot see a half-read one.
    BSE::CObjectPtr<CValProfile> pProfile(new CValProfile());
    std::u16string failure;
    if (!pProfile->Load(pStream, failure)) {
        BSE::CError* p = new BSE::CError(MSG::kErrorLoadingProfileConfigurationFile);
        p->Add("msg", reinterpret_cast<const unsigned short*>(failure.c_str()));
        BSE::ReportError(this, p);
        return false;
    }
    m_pProfile = pProfile;
    return true;
}

// Setting 1 demands the fact and 2 forbids it; other values, such as 0, demand nothing. The "neg"
// text is empty or "not ", which lets one message serve both directions: setting 2 with a true
// fact reports "must not".
void CValidator::CheckTriState(int nSetting, bool bFact, uint32_t nCode) {
    if ((nSetting == 1 && !bFact) || (nSetting == 2 && bFact))
        Issue(nCode, 0x80000000, "neg", nSetting == 1 ? "" : "not ");
}

void CValidator::CheckCustomFile(CFileImpl* pFile) {
    if (!m_pProfile || pFile == nullptr)
        return;
    CStaticContextDescription desc(&m_pContextDesc, "file");
    CValProfile& profile = *m_pProfile;
    IByteStream* pInput = pFile->GetInputStream();
    const int64_t nLength = pInput != nullptr ? pInput->GetLength() : -1;
    if (pInput != nullptr) {
        // The limits count units of 1048576 bytes and 0 switches one off. Widening comes before
        // the multiplication because 2048 * 1048576 no longer fits a 32-bit int. A file exactly at
        // a limit passes, and a file above both raises both issues.
        if (profile.m_nFileSize1 != 0 && nLength > int64_t(profile.m_nFileSize1) * 1048576)
            Issue(MSG::kFileSizeExceedsTheFirstLimit, 0x80000000);
        if (profile.m_nFileSize2 != 0 && nLength > int64_t(profile.m_nFileSize2) * 1048576)
            Issue(MSG::kFileSizeExceedsTheCriticalLimit, 0x80000000);
    }
    CObjectPtr pLevel = m_pDocument->GetCatalog()["Extensions"]["ADBE"]["ExtensionLevel"];
    // A missing or non-integer level counts as 0, so plain 1.7 compares as older than 1.7 with
    // level 3.
    const int nLevel = !pLevel.IsNull() && pLevel->IsInteger() ? static_cast<int>(pLevel->GetIntegerValue()) : 0;
    const CVersion v = pFile->GetVersion();
    const int version[3] = {v.m_nMajor, v.m_nMinor, nLevel};
    // The issue is created first and reported last, so that the limit can be added to it in
    // between.
    auto report = [&](uint32_t nCode, const char* szLimitName, const int (&limit)[3]) {
        BSE::CError* p = NewIssue(nCode, 0x80000000, "v", VersionText(version[0], version[1], version[2]).c_str());
        p->Add(szLimitName, VersionText(limit[0], limit[1], limit[2]).c_str());
        BSE::ReportError(this, p);
    };
    // A limit with major part 0 is not set. Both limits are inclusive: a version equal to the
    // maximum or the minimum passes.
    if (profile.m_maxVersion[0] != 0 && CompareVersions(version, profile.m_maxVersion) > 0)
        report(MSG::kFilesVersionIsButMustBeOrOlder, "max", profile.m_maxVersion);
    if (profile.m_minVersion[0] != 0 && CompareVersions(version, profile.m_minVersion) < 0)
        report(MSG::kFilesVersionIsButMustBeOrNewer, "min", profile.m_minVersion);
    CheckTriState(profile.m_nLinearization, !pFile->GetLinearizationDictionary().IsNull(), MSG::kFileMustBeLinearized);
}

void CValidator::CheckCustomFilters(CObject* pStream) {
    if (!m_pProfile || !m_pProfile->m_NonFilters.HasEntries() || pStream == nullptr || !pStream->IsStream())
        return;
    CObjectPtr pFilter = CObjectPtr(pStream)["Filter"];
    // Matching is done on UTF-16 text, the form the profile's lists take, while the issue shows
    // the name as it stands in the file.
    auto check = [&](const CObjectPtr& p) {
        const char* szName = NameOf(p);
        if (szName == nullptr)
            return;
        const std::u16string name = LocalTextToUtf16(szName);
        if (m_pProfile->m_NonFilters.Match(reinterpret_cast<const unsigned short*>(name.c_str())))
            Issue(MSG::kFilterIsNotAllowed, 0x80000000, "filter", szName);
    };
    // Filter is either one name or an array of names applied in turn. Array entries are tested one
    // by one, so a stream can raise several issues.
    if (!pFilter.IsNull() && pFilter->IsArray())
        for (int i = 0, n = pFilter->GetSize(); i < n; ++i)
            check(pFilter[i]);
    else
        check(pFilter);
}

void CValidator::CheckCustomPage(const CObjectPtr& pPage) {
    if (!m_pProfile)
        return;
    CValProfile& profile = *m_pProfile;
    // The m_b flags used here describe the content of the current page, so they must be settled
    // before this method is called.
    CheckTriState(profile.m_nEmptyPage, m_bBlankPage, MSG::kPageNoAgeNoUstBe);
    if (profile.m_bProhibitColor && m_bColored)
        Issue(MSG::kPageNoAgeNoUstNotContainColored, 0x80000000);
    if (profile.m_bProhibitTransparency && m_bTransparency)
        Issue(MSG::kPageNoAgeNoUstNotContainTransparent, 0x80000000);
    // A page without a scanned image is exempt from the text demand, whichever way it is set.
    if (m_bScannedImage)
        CheckTriState(profile.m_nOCRText, m_bUnicodeText, MSG::kScannedImageMustBeWordSearchable);
    // MediaBox may come from a parent node and may name its corners in either order, hence the
    // absolute values. Sorting the sides makes orientation irrelevant: 842 by 595 and 595 by 842
    // both become short 595, long 842.
    const BSE::CRect box = ReadRect(GetInheritedEntry(pPage.Get(), "MediaBox").Get());
    const double w = std::fabs(box.x2 - box.x1), h = std::fabs(box.y2 - box.y1);
    SPageSize size{std::min(w, h), std::max(w, h)};
    auto report = [&](uint32_t nCode) {
        BSE::CError* p = NewIssue(nCode, 0x80000000);
        p->Add("width", Millimetres(size.m_dShort));
        p->Add("height", Millimetres(size.m_dLong));
        BSE::ReportError(this, p);
    };
    // An empty list accepts any size; otherwise one matching reference is enough.
    if (!profile.m_PageSizes.empty()) {
        bool bMatch = false;
        for (const SPageSize& reference : profile.m_PageSizes)
            bMatch = bMatch || ComparePageSize(size, reference, profile.m_dSizeTolerance) == 0;
        if (!bMatch)
            report(MSG::kPageSizeXMmOfPageNoAgeNoS);
    }
    // The maximum applies when both of its sides are set.
    if (profile.m_MaxPageSize.m_dShort != 0 && profile.m_MaxPageSize.m_dLong != 0 &&
        ComparePageSize(size, profile.m_MaxPageSize, profile.m_dSizeTolerance) > 0)
        report(MSG::kPageSizeXMmOfPageNoAgeNoXceeds);
    // The entry is read from the page itself, so resources inherited from a parent node do not
    // count here.
    CheckTriState(profile.m_nRequirePageResources, !pPage["Resources"].IsNull(), MSG::kPageNoAgeNoUstHave);
}

void CValidator::CheckCustomFont(const CObjectPtr& pFont, CFont* pObject) {
    if (!m_pProfile || pObject == nullptr)
        return;
    CValProfile& profile = *m_pProfile;
    const std::u16string name = ProfileFontName(pObject);
    const unsigned short* szName = reinterpret_cast<const unsigned short*>(name.c_str());
    auto report = [&](uint32_t nCode, const char* szNeg) {
        BSE::CError* p = NewIssue(nCode, 0x80000000);
        p->Add("font", szName);
        if (szNeg != nullptr)
            p->Add("neg", szNeg);
        BSE::ReportError(this, p);
    };
    // The empty-list test matters: without it, a profile with no approved fonts would refuse each
    // font.
    if (profile.m_Fonts.HasEntries() && !profile.m_Fonts.Match(szName))
        report(MSG::kFontIsNotOnTheApproved, nullptr);
    if (profile.m_NonFonts.HasEntries() && profile.m_NonFonts.Match(szName))
        report(MSG::kFontIsNotOnTheApproved, nullptr);
    // A Type 3 font counts as having no font program, which also keeps it out of the subsetting
    // test below.
    const bool bProgram = !pObject->IsType3() && pObject->GetFontProgram() != nullptr;
    if (!IsStandardFontName(szName)) {
        if (profile.m_nNonStdEmbedded == 1 && !bProgram)
            report(MSG::kFontMustBeEmbedded_83510302, "");
        else if (profile.m_nNonStdEmbedded == 2 && bProgram)
            report(MSG::kFontMustBeEmbedded_83510302, "not ");
    }
    if (bProgram && profile.m_nSubsetting != 0) {
        // The raw name is needed here because ProfileFontName has already cut off the tag. The
        // descriptor's FontName steps in when BaseFont gives no name.
        const char* szBase = NameOf(pFont["BaseFont"]);
        CObjectPtr pDescriptor = pFont["FontDescriptor"];
        if (szBase == nullptr && !pDescriptor.IsNull())
            szBase = NameOf(pDescriptor["FontName"]);
        const bool bSubset = szBase != nullptr && std::strlen(szBase) >= 7 && szBase[6] == '+';
        if (profile.m_nSubsetting == 1 && !bSubset)
            report(MSG::kFontMustBeSubsetted, "");
        else if (profile.m_nSubsetting == 2 && bSubset)
            report(MSG::kFontMustBeSubsetted, "not ");
    }
}

// Setting 1 demands a font program and 2 forbids one. Unused fonts and fonts on the exception list
// are passed over.
void CValidator::CheckCustomEmbedding(CFont* pFont, bool bUsed, bool bProgram) {
    if (!m_pProfile || pFont == nullptr || !bUsed || m_pProfile->m_nEmbedding == 0)
        return;
    const std::u16string name = ProfileFontName(pFont);
    const unsigned short* szName = reinterpret_cast<const unsigned short*>(name.c_str());
    if (m_pProfile->m_EmbeddingExcFonts.Match(szName))
        return;
    const int n = m_pProfile->m_nEmbedding;
    if ((n == 1 && !bProgram) || (n == 2 && bProgram)) {
        BSE::CError* p = NewIssue(MSG::kFontMustBeEmbedded_83510302, 0x80000000);
        p->Add("font", szName);
        p->Add("neg", n == 1 ? "" : "not ");
        BSE::ReportError(this, p);
    }
}

// Needs no profile, unlike its neighbours. Values of nHival outside 0 to 255 are left alone here.
void CValidator::CheckLookupSize(const CObjectPtr& pLookup, int nComponents, int64_t nHival) {
    if (pLookup.IsNull() || nComponents <= 0 || nHival < 0 || nHival > 255)
        return;
    // The table holds one byte per component for each index from 0 to nHival: three components and
    // nHival 255 need 3 * 256 = 768 bytes.
    const int64_t nNeeded = int64_t(nComponents) * (nHival + 1);
    int64_t nHave = 0;
    if (pLookup->IsString())
        nHave = pLookup->GetStringValue().GetLength();
    else if (pLookup->IsStream()) {
        BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pLookup.Get()));
        unsigned char buffer[4096];
        // Reading stops once enough bytes are counted, so a huge stream is not decoded to its end.
        // When the data is too short the loop runs to its end, which makes the reported count
        // exact.
        for (size_t n; pData && nHave < nNeeded && (n = pData->Read(buffer, sizeof buffer)) > 0;)
            nHave += static_cast<int64_t>(n);
    } else
        return;
    if (nHave < nNeeded) {
        BSE::CError* p = NewIssue(MSG::kArrayHasButMustHaveElements, 0x2, "name", "lookup table");
        p->Add("n1", static_cast<int>(nHave));
        p->Add("n2", static_cast<int>(nNeeded));
        BSE::ReportError(this, p);
    }
}

void CValidator::CheckCustomLayers(const CObjectPtr& pProperties) {
    if (!m_pProfile)
        return;
    // Missing properties do not end the check: both facts become false, and a profile that demands
    // layers still gets its issue.
    CObjectPtr pGroups = pProperties.IsNull() ? CObjectPtr() : pProperties["OCGs"];
    const bool bLayers = !pGroups.IsNull() && pGroups->IsArray() && pGroups->GetSize() > 0;
    CObjectPtr pOrder = pProperties.IsNull() ? CObjectPtr() : pProperties["D"]["Order"];
    // Layers count as hidden when groups exist but the default configuration has no filled Order
    // array to list them.
    const bool bHidden = bLayers && (pOrder.IsNull() || !pOrder->IsArray() || pOrder->GetSize() == 0);
    CheckTriState(m_pProfile->m_nLayers, bLayers, MSG::kDocumentMustContainLayers);
    CheckTriState(m_pProfile->m_nHiddenLayers, bHidden, MSG::kDocumentMustContainHiddenLayers);
}

// Returns true on each path; findings are passed on as issues and not through the result.
bool CValidator::CheckImageResolution(const CObjectPtr& pImage, bool bScanned) {
    if (!m_pProfile || pImage.IsNull() || !pImage->IsDictionary())
        return true;
    const CValProfile& profile = *m_pProfile;
    const bool bScanLimits = bScanned && (profile.m_dScanMinDPI > 0 || profile.m_dScanMaxDPI > 0);
    if (bScanLimits || profile.m_dImageMinDPI > 0 || profile.m_dImageMaxDPI > 0) {
        // W and H are the short keys that inline images may use.
        CObjectPtr pW = pImage["Width"].IsNull() ? pImage["W"] : pImage["Width"];
        CObjectPtr pH = pImage["Height"].IsNull() ? pImage["H"] : pImage["Height"];
        const double dWidth = IsNumber(pW) ? pW->GetRealValue() : 0, dHeight = IsNumber(pH) ? pH->GetRealValue() : 0;
        const double* m = m_pGraphicsState != nullptr ? m_pGraphicsState->m_aCTM : nullptr;
        // An image fills the unit square, so the lengths of the matrix's two axis vectors are its
        // printed size in points, and dividing by 72 gives inches. 1000 pixels across 240 points
        // are 1000 / 3.33 = 300 dpi. Using hypot keeps this right for rotated images.
        const double dX = m != nullptr ? std::hypot(m[0], m[1]) / 72 : 0, dY = m != nullptr ? std::hypot(m[2], m[3]) / 72 : 0;
        if (dX > 0 && dY > 0 && dWidth > 0 && dHeight > 0) {
            const double x = dWidth / dX, y = dHeight / dY;
            // The weaker axis is held against the minimum and the stronger one against the
            // maximum. Rounding comes before the comparison, so 299.6 dpi meets a minimum of 300.
            const int nLow = static_cast<int>(std::floor(std::min(x, y) + 0.5));
            // The cap keeps the value within int when an image is scaled to almost nothing.
            const int nHigh = static_cast<int>(std::floor(std::min(std::max(x, y), 1e9) + 0.5));
            auto report = [&](uint32_t nCode, int nDpi, const char* szName, double dLimit) {
                BSE::CError* p = NewIssue(nCode, 0x80000000);
                p->Add("dpi", nDpi);
                p->Add(szName, dLimit);
                BSE::ReportError(this, p);
            };
            // Scanned images are held to the general limits as well, so one image can break both
            // minimums and raise two issues.
            if (bScanned && profile.m_dScanMinDPI > 0 && nLow < profile.m_dScanMinDPI)
                report(MSG::kScannedImagesResolutionIsDPIButMustDPIOrMore, nLow, "min", profile.m_dScanMinDPI);
            if (profile.m_dImageMinDPI > 0 && nLow < profile.m_dImageMinDPI)
                report(MSG::kImagesResolutionIsDPIButMustDPIOrMore, nLow, "min", profile.m_dImageMinDPI);
            if (bScanned && profile.m_dScanMaxDPI > 0 && nHigh > profile.m_dScanMaxDPI)
                report(MSG::kScannedImagesResolutionIsDPIButMustDPIOrLess, nHigh, "max", profile.m_dScanMaxDPI);
            if (profile.m_dImageMaxDPI > 0 && nHigh > profile.m_dImageMaxDPI)
                report(MSG::kImagesResolutionIsDPIButMustDPIOrLess, nHigh, "max", profile.m_dImageMaxDPI);
        }
    }
    if (bScanned) {
        CImage image(pImage);
        CColorSpace* pSpace = image.GetColorSpace();
        // An image without a colour space counts as not coloured.
        CheckTriState(profile.m_nScanColor, pSpace != nullptr && !pSpace->IsGray(), MSG::kScannedImageMustIncludeColor);
    }
    return true;
}

} // namespace PDF
