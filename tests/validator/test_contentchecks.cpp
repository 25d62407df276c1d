// The content, colour-space, graphics-state, image, pattern, shading and output-intent checks
// on small documents: the distinctions that decide a verdict, as tables of cases.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <memory>
#include <string>
#include <vector>

#include "../common/hexbytes.h"
#include "base/messagecodes.h"
#include "check_util.h"
#include "validator/sharedchecks.h"

namespace {

using checkutil::Check;
using checkutil::IccData;
using checkutil::Intent;
using checkutil::SDoc;
using checkutil::SResult;
using checkutil::Stream;

constexpr PDF::TPDFCompliance k1b = PDF::kCompliancePDFA1b;
constexpr PDF::TPDFCompliance k2b = PDF::kCompliancePDFA2b;

struct SCase {
    const char* m_szName;
    SDoc m_doc;
    PDF::TPDFCompliance m_nLevel;
    std::vector<uint32_t> m_present; // codes that must be found
    std::vector<uint32_t> m_absent;  // codes that must not
    const char* m_szText = nullptr;  // a text the first present finding must hold
};

// A document with an output intent of the built-in profile (1 RGB, 2 CMYK) as object 7.
SDoc WithIntent(int nKind, uint32_t nVersion = 0, const char* szClass = nullptr) {
    SDoc d;
    d.m_intent = Intent(7);
    d.m_extra.push_back(Stream(nKind == 2 ? "/N 4" : "/N 3", IccData(nKind, nVersion, szClass)));
    return d;
}

SDoc Content(SDoc d, const std::string& resources, const std::string& content) {
    d.m_pageResources = resources;
    d.m_content = content;
    return d;
}

void RunCases(const std::vector<SCase>& cases) {
    for (const SCase& c : cases) {
        const SResult r = Check(c.m_doc.Build(), c.m_nLevel);
        ASSERT_TRUE(r.m_bOpened) << c.m_szName;
        for (uint32_t n : c.m_present)
            EXPECT_TRUE(r.Has(n)) << c.m_szName << ": 0x" << std::hex << n << " missing\n" << r.Codes();
        for (uint32_t n : c.m_absent)
            EXPECT_FALSE(r.Has(n)) << c.m_szName << ": 0x" << std::hex << n << " found\n" << r.Codes();
        if (c.m_szText != nullptr && !c.m_present.empty() && r.Has(c.m_present[0])) {
            EXPECT_NE(r.Find(c.m_present[0])->m_text.find(c.m_szText), std::string::npos)
                << c.m_szName << ": " << r.Find(c.m_present[0])->m_text;
        }
    }
}

const std::string kFill = "0 0 10 10 re f\n";

TEST(ContentChecks, DeviceColourAgainstTheOutputIntent) {
    const std::string kCalRGB = "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]";
    SDoc inherited = Content(SDoc(), "", "1 0 0 rg " + kFill);
    inherited.m_pagesExtra = " /Resources << /ColorSpace << /DefaultRGB " + kCalRGB + " >> >>";
    SDoc thumbnail = Content(SDoc(), "<< >>", "0 0 m n");
    thumbnail.m_pageExtra = " /Thumb 6 0 R";
    thumbnail.m_extra.push_back(Stream("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", "abc"));
    SDoc abbreviation = Content(WithIntent(1), "<< /XObject << /Im0 8 0 R >> >>", "/Im0 Do");
    abbreviation.m_extra.push_back(
        Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /RGB /BitsPerComponent 8", "abc"));
    RunCases({
        {"RGB intent, DeviceRGB", Content(WithIntent(1), "<< >>", "1 0 0 rg " + kFill), k2b, {}, {0x03418614}},
        {"RGB intent, DeviceGray", Content(WithIntent(1), "<< >>", "0.5 g " + kFill), k2b, {}, {0x03418614}},
        {"RGB intent, DeviceCMYK", Content(WithIntent(1), "<< >>", "0 0 0 1 k " + kFill), k2b, {0x03418614}, {},
         "DeviceCMYK"},
        {"CMYK intent, DeviceRGB", Content(WithIntent(2), "<< >>", "1 0 0 RG 0 0 m 5 5 l S"), k1b, {0x03418614}, {},
         "DeviceRGB"},
        {"no intent, DeviceRGB stroked", Content(SDoc(), "<< >>", "1 0 0 RG 0 0 m 5 5 l S"), k1b, {0x03418614}, {}},
        {"no intent, colour set but nothing painted", Content(SDoc(), "<< >>", "0 0 m 5 5 l n"), k1b, {},
         {0x03418614}},
        {"no intent, rg selects DeviceRGB", Content(SDoc(), "<< >>", "1 0 0 rg 0 0 m 5 5 l n"), k1b, {0x03418614},
         {}},
        {"DefaultRGB replaces DeviceRGB",
         Content(SDoc(), "<< /ColorSpace << /DefaultRGB " + kCalRGB + " >> >>", "1 0 0 rg " + kFill), k1b, {},
         {0x03418614, 0x00418622}},
        {"inherited DefaultRGB in PDF/A-2", inherited, k2b, {0x00418622}, {0x03418614}},
        {"inherited DefaultRGB in PDF/A-1", inherited, k1b, {}, {0x00418622, 0x03418614}},
        {"DeviceRGB thumbnail without intent", thumbnail, k1b, {}, {0x03418614}},
        {"abbreviation outside an inline image", abbreviation, k2b, {0x0041862E}, {}, "RGB"},
    });
}

TEST(ContentChecks, DeviceColourIsReportedOncePerRun) {
    SDoc d = Content(SDoc(), "<< >>", "1 0 0 rg " + kFill + "0 1 0 rg " + kFill);
    d.m_nPages = 3;
    const SResult r = Check(d.Build(), k1b);
    ASSERT_TRUE(r.Has(0x03418614)) << r.Codes();
    EXPECT_EQ(r.Find(0x03418614)->m_nCount, 1);
    EXPECT_EQ(r.Find(0x03418614)->m_nPage, 1);
}

TEST(ContentChecks, DeviceColourIsReportedAgainInASecondRun) {
    const std::string path =
        pdftest::WriteFile(Content(SDoc(), "<< >>", "1 0 0 rg " + kFill).Build(), "second-run");
    PDF::InstallContentServices();
    checkutil::CQuietHandler handler;
    {
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, &handler));
        PDF::CDocument document(&handler);
        PDF::CValidator v(&document);
        ASSERT_TRUE(v.Open(pInput.Get(), PDF::CTextString(), k1b));
        for (int nRun = 0; nRun < 2; ++nRun) {
            v.Validate();
            bool bFound = false;
            const PDF::CErrorRecorder& rec = v.GetRecorder();
            for (int i = 0; i < rec.GetRecordCount(); ++i)
                bFound = bFound || rec.GetRecord(i)->m_nCode == 0x03418614;
            EXPECT_TRUE(bFound) << "run " << nRun;
            EXPECT_FALSE(v.m_bConforming) << "run " << nRun;
        }
        document.Close();
    }
    std::remove(path.c_str());
}

TEST(ContentChecks, ExplicitResourcesInPDFA2) {
    SDoc d = Content(SDoc(), "", "/GS0 gs 0 0 m n");
    d.m_pagesExtra = " /Resources << /ExtGState << /GS0 << /LW 2 >> >> >>";
    SDoc own = d;
    own.m_pageResources = "<< /ExtGState << /GS0 << /LW 2 >> >> >>";
    own.m_pagesExtra.clear();
    RunCases({
        {"inherited, PDF/A-2", d, k2b, {0x00418622}, {}},
        {"inherited, PDF/A-1", d, k1b, {}, {0x00418622}},
        {"own, PDF/A-2", own, k2b, {}, {0x00418622}},
    });
}

TEST(ContentChecks, OverprintModeOneWithIccCmyk) {
    auto doc = [](const std::string& gs) {
        SDoc d;
        d.m_extra.push_back(Stream("/N 4", IccData(2)));
        d.m_pageResources = "<< /ColorSpace << /C0 [/ICCBased 6 0 R] >> /ExtGState << /G0 << " + gs + " >> >> >>";
        d.m_content = "/G0 gs /C0 cs 0 0 0 1 sc " + kFill;
        return d;
    };
    RunCases({
        {"op and OPM 1, PDF/A-2", doc("/op true /OPM 1"), k2b, {0x00418611}, {}},
        {"op and OPM 1, PDF/A-1", doc("/op true /OPM 1"), k1b, {}, {0x00418611}},
        {"op and OPM 0", doc("/op true /OPM 0"), k2b, {}, {0x00418611}},
        {"OPM 1 without op", doc("/OP true /OPM 1"), k2b, {}, {0x00418611}},
    });
}

TEST(ContentChecks, SeparationColorantsCompareByValue) {
    const std::string kFunction = "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]";
    const std::string kCode = "{ dup dup dup }";
    std::string hex;
    for (unsigned char ch : kCode) {
        static const char* const kDigits = "0123456789ABCDEF";
        hex += kDigits[ch >> 4];
        hex += kDigits[ch & 15];
    }
    auto doc = [&](const std::string& second) {
        SDoc d = WithIntent(2);
        d.m_extra.push_back(Stream(kFunction, kCode));  // 8
        d.m_extra.push_back(second);                    // 9
        d.m_pageResources = "<< /ColorSpace << /S0 [/Separation /Spot /DeviceCMYK 8 0 R] "
                            "/S1 [/Separation /Spot /DeviceCMYK 9 0 R] >> >>";
        d.m_content = "/S0 cs 1 sc " + kFill + "/S1 cs 0.5 sc " + kFill;
        return d;
    };
    RunCases({
        {"same function, other encoding", doc(Stream(kFunction + " /Filter /ASCIIHexDecode", hex + ">")), k2b, {},
         {0x00418612}},
        {"other function", doc(Stream(kFunction, "{ pop 0 0 0 1 }")), k2b, {0x00418612}, {}, "Spot"},
        {"other function, PDF/A-1", doc(Stream(kFunction, "{ pop 0 0 0 1 }")), k1b, {}, {0x00418612}},
        {"tint transform of two inputs",
         doc(Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ pop dup dup dup }")), k2b,
         {0x8041031B}, {}},
    });
}

TEST(ContentChecks, AlternateLoopsAreInvalid) {
    const std::string kTint = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
    const std::vector<std::pair<const char*, std::vector<std::string>>> loops = {
        {"Separation naming itself", {"[/Separation /Spot 8 0 R " + kTint + "]"}},
        {"two Separations naming each other",
         {"[/Separation /Spot 9 0 R " + kTint + "]", "[/Separation /Other 8 0 R " + kTint + "]"}},
        {"DeviceN naming itself", {"[/DeviceN [/Spot] 8 0 R " + kTint + "]"}},
    };
    for (const auto& loop : loops) {
        SDoc d = WithIntent(2);
        d.m_extra.insert(d.m_extra.end(), loop.second.begin(), loop.second.end());
        d.m_pageResources = "<< /ColorSpace << /S0 8 0 R >> >>";
        d.m_content = "/S0 cs 1 sc " + kFill;
        const SResult r = Check(d.Build(), k2b);
        EXPECT_TRUE(r.Has(0x83410617)) << loop.first << "\n" << r.Codes();
        EXPECT_LT(r.m_dSeconds, 2.0) << loop.first;
    }
    // A profile whose Alternate is an Indexed space of the profile's own space: its Alternate is
    // reported once, where the chain began (the check recursed until the stack ran out).
    for (const char* szBase : {"8 0 R", "[/ICCBased 9 0 R]"}) {
        SDoc d = WithIntent(2);
        d.m_extra.insert(d.m_extra.end(), {"[/ICCBased 9 0 R]", Stream("/N 3 /Alternate 10 0 R", IccData(1)),
                                           std::string("[/Indexed ") + szBase + " 1 <FF000000FF00>]"});
        d.m_pageResources = "<< /ColorSpace << /S0 8 0 R >> >>";
        d.m_content = "/S0 cs 1 0 0 sc " + kFill;
        const SResult r = Check(d.Build(), k2b);
        EXPECT_TRUE(r.Has(0x80410609)) << szBase << "\n" << r.Codes();
    }
}

// All and None are drawn in CMYK, but their tint transform is judged against the alternate the
// array names (a one-output function for DeviceGray is right, a four-output one is not).
TEST(ContentChecks, AllAndNoneTintTransformsMatchTheirNamedAlternate) {
    const std::string kGray = "<< /FunctionType 2 /Domain [0 1] /Range [0 1] /C0 [1] /C1 [0] /N 1 >>";
    const std::string kCmyk = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>";
    auto doc = [&](const char* szColorant, const char* szAlternate, const std::string& tint) {
        SDoc d = WithIntent(2);
        d.m_pageResources = std::string("<< /ColorSpace << /S0 [/Separation /") + szColorant + " /" + szAlternate +
                            " " + tint + "] >> >>";
        d.m_content = "/S0 cs 1 sc " + kFill;
        return d;
    };
    RunCases({
        {"All over DeviceGray", doc("All", "DeviceGray", kGray), k2b, {}, {0x8041031B}},
        {"None over DeviceGray", doc("None", "DeviceGray", kGray), k2b, {}, {0x8041031B}},
        {"All over DeviceCMYK", doc("All", "DeviceCMYK", kCmyk), k2b, {}, {0x8041031B}},
        {"All over DeviceGray, four outputs", doc("All", "DeviceGray", kCmyk), k2b, {0x8041031B}, {}},
        {"Spot over DeviceGray, four outputs", doc("Spot", "DeviceGray", kCmyk), k2b, {0x8041031B}, {}},
    });
}

TEST(ContentChecks, DeviceNColorants) {
    auto doc = [](const std::string& names, const std::string& attributes) {
        SDoc d = WithIntent(2);
        d.m_pageResources = "<< /ColorSpace << /N0 [/DeviceN " + names +
                            " /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >> " +
                            attributes + "] >> >>";
        d.m_content = "/N0 cs 1 sc " + kFill;
        return d;
    };
    std::string nine = "[";
    for (int i = 0; i < 9; ++i)
        nine += " /Cyan";
    nine += "]";
    RunCases({
        {"NChannel without Cyan in Components",
         doc("[/Cyan]", "<< /Subtype /NChannel /Process << /ColorSpace /DeviceCMYK /Components [/Magenta] >> >>"),
         k2b, {0x80410604}, {}, "Cyan"},
        {"DeviceN with None", doc("[/None]", "<< >>"), k2b, {}, {0x00418608}},
        {"DeviceN with All", doc("[/All]", "<< >>"), k2b, {0x00418608}, {}, "All"},
        {"nine colorants in PDF/A-1", doc(nine, "<< >>"), k1b, {0x8041031C}, {}},
        {"nine colorants in PDF/A-2", doc(nine, "<< >>"), k2b, {}, {0x8041031C}},
    });
}

TEST(ContentChecks, ExtendedGraphicsState) {
    auto doc = [](const std::string& gs) {
        return Content(WithIntent(1), "<< /ExtGState << /G0 << " + gs + " >> >> >>", "/G0 gs 0 0 m n");
    };
    RunCases({
        {"CA 0.5 in PDF/A-1", doc("/CA 0.5"), k1b, {0x00418607}, {}, "0.5"},
        {"CA within 1e-6 of 1", doc("/CA 0.9999995"), k1b, {}, {0x00418607}},
        {"CA 0.5 in PDF/A-2", doc("/CA 0.5"), k2b, {}, {0x00418607}},
        {"first blend mode counts in PDF/A-1", doc("/BM [/Multiply /Normal]"), k1b, {0x00418607}, {}, "Multiply"},
        {"Normal first in PDF/A-1", doc("/BM [/Normal /Multiply]"), k1b, {}, {0x00418607}},
        {"Multiply in PDF/A-2", doc("/BM /Multiply"), k2b, {}, {0x80410607}},
        {"unknown blend mode in PDF/A-2", doc("/BM [/Foo]"), k2b, {0x80410607}, {}, "Foo"},
        {"TR2 Default", doc("/TR2 /Default"), k2b, {}, {0x00418608}},
        {"TR2 function", doc("/TR2 << /FunctionType 2 /Domain [0 1] /N 1 >>"), k2b, {0x00418608}, {}, "TR2"},
        {"TR", doc("/TR /Identity"), k1b, {0x00418608}, {}, "TR"},
        {"halftone type 6 in PDF/A-2", doc("/HT << /HalftoneType 6 >>"), k2b, {0x00418607}, {}, "6"},
        {"halftone type 5 in PDF/A-2", doc("/HT << /HalftoneType 5 >>"), k2b, {}, {0x00418607}},
        // A halftone's TransferFunction where a type 5 halftone's non-primary component needs it,
        // and nowhere else.
        {"type 1 halftone with TransferFunction",
         doc("/HT << /HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction /Round /TransferFunction /Identity >>"),
         k2b, {0x00418608}, {}, "TransferFunction"},
        {"type 5, spot colour with TransferFunction, Cyan without",
         doc("/HT << /HalftoneType 5 /Default << /HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction /Round >> "
             "/Cyan << /HalftoneType 1 /Frequency 60 /Angle 15 /SpotFunction /Round >> "
             "/Gold << /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round /TransferFunction /Identity >> >>"),
         k2b, {}, {0x00418608, 0x00418604}},
        {"type 5, primary colour with TransferFunction",
         doc("/HT << /HalftoneType 5 /Default << /HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction /Round >> "
             "/Black << /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round /TransferFunction /Identity >> >>"),
         k2b, {0x00418608}, {}, "TransferFunction"},
        {"type 5, spot colour without TransferFunction",
         doc("/HT << /HalftoneType 5 /Default << /HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction /Round >> "
             "/Gold << /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round >> >>"),
         k2b, {0x00418604}, {}, "TransferFunction"},
        {"soft mask in PDF/A-1", doc("/SMask << /S /Alpha /G 8 0 R >>"), k1b, {0x00418607}, {}, "SMask"},
        {"rendering intent", doc("/RI /Foo"), k2b, {0x80410607}, {}, "RenderingIntent"},
    });
}

TEST(ContentChecks, SoftMasksAndGroups) {
    auto mask = [](const std::string& group) {
        SDoc d = WithIntent(1);
        d.m_extra.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group " + group, "0 0 m n"));
        d.m_pageResources = "<< /ExtGState << /G0 << /SMask << /S /Luminosity /G 8 0 R >> >> >> >>";
        d.m_content = "/G0 gs 0 0 m n";
        return d;
    };
    SDoc group1 = WithIntent(1);
    group1.m_pageExtra = " /Group << /S /Transparency /CS /DeviceRGB >>";
    SDoc lab = WithIntent(1);
    lab.m_pageExtra = " /Group << /S /Transparency /CS [/Lab << /WhitePoint [0.95 1 1.09] >>] >>";
    SDoc iccGroup = WithIntent(1);
    iccGroup.m_extra.push_back(Stream("/N 3 /Alternate /DeviceRGB", IccData(1)));
    iccGroup.m_pageExtra = " /Group << /S /Transparency /CS [/ICCBased 8 0 R] >>";
    SDoc needsSpace = Content(SDoc(), "<< /ExtGState << /G0 << /ca 0.5 >> >> >>", "/G0 gs 0 0 m n");
    RunCases({
        {"luminosity group without CS", mask("<< /S /Transparency >>"), k2b, {0x80410604}, {}, "CS"},
        {"luminosity group with CS", mask("<< /S /Transparency /CS /DeviceRGB >>"), k2b, {}, {0x80410604}},
        {"transparency group in PDF/A-1", group1, k1b, {0x00418609}, {}},
        {"Lab blending space", lab, k2b, {0x0041861D}, {}},
        {"ICC blending space with an RGB alternate", iccGroup, k2b, {}, {0x0041861D}},
        {"transparency without intent or blending space", needsSpace, k2b, {0x0041861C}, {}},
    });
}

TEST(ContentChecks, IccProfilesByPartAndClass) {
    SDoc cmykAsRGB;
    cmykAsRGB.m_extra.push_back(Stream("/N 3", IccData(2)));
    cmykAsRGB.m_pageResources = "<< /ColorSpace << /C0 [/ICCBased 6 0 R] >> >>";
    cmykAsRGB.m_content = "/C0 cs 0 0 0 sc " + kFill;
    SDoc scnrSpace;
    scnrSpace.m_extra.push_back(Stream("/N 3", IccData(1, 0, "scnr")));
    scnrSpace.m_pageResources = "<< /ColorSpace << /C0 [/ICCBased 6 0 R] >> >>";
    scnrSpace.m_content = "/C0 cs 0 0 0 sc " + kFill;
    RunCases({
        {"version 4 output intent in PDF/A-1", WithIntent(1, 0x04200000), k1b, {0x03418518}, {}},
        {"version 4 output intent in PDF/A-2", WithIntent(1, 0x04200000), k2b, {}, {0x03418518}},
        {"version 2 output intent in PDF/A-1", WithIntent(1), k1b, {}, {0x03418518, 0x83410517}},
        {"input class output intent in PDF/A-2", WithIntent(1, 0, "scnr"), k2b, {0x83410528}, {}, "scnr"},
        {"input class output intent in PDF/A-1", WithIntent(1, 0, "scnr"), k1b, {}, {0x83410528}},
        {"input class ICCBased space in PDF/A-2", scnrSpace, k2b, {}, {0x83410528}},
        {"colour-space class output intent in PDF/A-2", WithIntent(1, 0, "spac"), k2b, {0x83410528}, {}, "spac"},
        {"CMYK profile with N 3", cmykAsRGB, k2b, {0x80410607}, {}},
    });
}

// A profile that opens but gives no transform (an RGB display profile without tags) is
// unusable wherever it stands, also beside and after usable profiles whose result the check
// remembers; usable copies of one profile stay usable.
TEST(ContentChecks, RepeatedProfilesKeepTheirOwnResult) {
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    ASSERT_NE(h, nullptr);
    cmsSetDeviceClass(h, cmsSigDisplayClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigXYZData);
    cmsUInt32Number nBytes = 0;
    ASSERT_TRUE(cmsSaveProfileToMem(h, nullptr, &nBytes));
    std::string tagless(nBytes, '\0');
    ASSERT_TRUE(cmsSaveProfileToMem(h, tagless.data(), &nBytes));
    cmsCloseProfile(h);
    // Colour spaces C0.. on objects 6.. in the order given, each used by the content.
    auto spaces = [](const std::vector<std::string>& profiles) {
        SDoc d;
        std::string resources, content;
        for (size_t i = 0; i < profiles.size(); ++i) {
            d.m_extra.push_back(Stream("/N 3", profiles[i]));
            resources += "/C" + std::to_string(i) + " [/ICCBased " + std::to_string(6 + i) + " 0 R] ";
            content += "/C" + std::to_string(i) + " cs 0 0 0 sc " + kFill + " ";
        }
        d.m_pageResources = "<< /ColorSpace << " + resources + ">> >>";
        d.m_content = content;
        return d;
    };
    const std::string good = IccData(1);
    RunCases({
        {"usable copies", spaces({good, good}), k2b, {}, {0x83410517}},
        {"unusable after usable copies", spaces({good, good, tagless}), k2b, {0x83410517}, {}},
        {"usable copies again", spaces({good, good}), k2b, {}, {0x83410517}},
        {"unusable copies before a usable one", spaces({tagless, tagless, good}), k2b, {0x83410517}, {}},
    });
}

TEST(ContentChecks, OutputIntents) {
    SDoc twoProfiles = WithIntent(1);
    twoProfiles.m_extra.push_back(Stream("/N 3", IccData(1)));
    SDoc noProfile;
    noProfile.m_intent = "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (CGATS TR 001) >>";
    SDoc custom;
    custom.m_intent = "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (Custom) >>";
    twoProfiles.m_intents = "[6 0 R << /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) "
                            "/DestOutputProfile 8 0 R >>]";
    const std::string two = twoProfiles.Build();
    const SResult r2 = Check(two, k2b);
    EXPECT_TRUE(r2.Has(0x00418620)) << r2.Codes();
    EXPECT_TRUE(r2.Has(0x83410519)) << r2.Codes();
    RunCases({
        {"registered condition without profile", noProfile, k2b, {0x83410517}, {0x80410604}},
        {"Custom without Info and profile", custom, k2b, {0x80410604}, {}},
    });
}

// The copy and the output's analysis lean on what the analysis learnt of an image's data: they
// are marked as decoding cleanly only when read to their end with nothing reported (data
// damaged past the samples are not), and a record of such data lets another run skip their
// decoding only for the same encoded bytes under the same decoding entries, so that damaged data
// or a changed size are still found.
class CRecordingValidator : public PDF::CValidator {
public:
    explicit CRecordingValidator(PDF::CDocument* pDocument) : PDF::CValidator(pDocument) {
        SetDecodedImages(s_pRecord);
    }
    static inline std::shared_ptr<PDF::CDecodedImageRecord> s_pRecord;
};

TEST(ContentChecks, ImageDataReadToTheirEndOnce) {
    const std::string flate = testbytes::FlateSamplesWithZerosPastThem();
    std::string wrongCheck = flate;
    wrongCheck.back() = static_cast<char>(wrongCheck.back() ^ 0x01);
    auto image = [](const std::string& size, const std::string& data) {
        SDoc d = WithIntent(1);
        d.m_extra.push_back(Stream("/Type /XObject /Subtype /Image " + size +
                                       " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
                                   data));
        d.m_pageResources = "<< /XObject << /Im0 8 0 R >> >>";
        d.m_content = "q 10 0 0 10 0 0 cm /Im0 Do Q";
        return d.Build();
    };
    const std::string k4x4 = "/Width 4 /Height 4";
    const struct {
        const char* m_szName;
        std::string m_data;
        bool m_bClean;
    } marks[] = {
        {"sound", flate, true},
        {"a wrong check value past the samples", wrongCheck, false},
        {"cut before the check value", flate.substr(0, flate.size() - 4), false},
    };
    for (const auto& c : marks) {
        SCOPED_TRACE(c.m_szName);
        const SResult r = Check(image(k4x4, c.m_data), k2b, true);
        ASSERT_TRUE(r.m_bValidated);
        EXPECT_EQ((r.m_flags.GetOr0(8) & PDF::kObjectDecodesCleanly) != 0, c.m_bClean);
    }
    CRecordingValidator::s_pRecord = std::make_shared<PDF::CDecodedImageRecord>();
    const SResult first = Check<CRecordingValidator>(image(k4x4, flate), k2b, true);
    EXPECT_FALSE(first.Has(0x80410218)) << first.Codes();
    const struct {
        const char* m_szName;
        std::string m_bytes;
        bool m_bShort; // the samples' computed length is not read
    } again[] = {
        {"the same data", image(k4x4, flate), false},
        {"the same dictionary, its data cut", image(k4x4, flate.substr(0, 20)), true},
        {"the same data, a larger size", image("/Width 4 /Height 100", flate), true},
    };
    for (const auto& c : again) {
        SCOPED_TRACE(c.m_szName);
        const SResult r = Check<CRecordingValidator>(c.m_bytes, k2b, true);
        ASSERT_TRUE(r.m_bValidated);
        EXPECT_EQ(r.Has(0x80410218), c.m_bShort) << r.Codes();
        EXPECT_EQ((r.m_flags.GetOr0(8) & 0x100) != 0, c.m_bShort);
    }
    CRecordingValidator::s_pRecord.reset();
}

// The samples of a JPEG 2000 image that a conversion to a level without JPEG 2000 data writes
// anew are kept for that copy by the analysis that decoded them: whole, exactly as the data
// decode, taken once; not for data whose decoding reports anything (the copy reports it
// again), not for data with an opacity channel in them, not past the bound, and not unless
// asked.
TEST(ContentChecks, JPXSamplesKeptForTheCopy) {
    // An 8 x 8 RGB codestream, lossless: red 32 x, green 32 y, blue 16 (x + y).
    static const char kHex[] =
        "ff4fff51002f000000000008000000080000000000000000000000080000000800000000000000000003070101070101070101"
        "ff52000c00000001010104040001ff5c00074040484850ff640025000143726561746564206279204f70656e4a50454720766572"
        "73696f6e20322e352e30ff90000a0000000000650001ff93df8080120f33dc29f8f053d7e95cff115ae477cfb42c0641948cb4"
        "0736ee6718d3df80680641948cb40736ee6718d3ff7fc0f901c1f384002218b7037fb42fc1f38383e706221a1300cfe3c3ea0387"
        "d406221a1500cfe3ffd9";
    const std::string codestream = testbytes::Hex(kHex);
    std::vector<unsigned char> samples;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int v : {32 * x, 32 * y, 16 * (x + y)})
                samples.push_back(static_cast<unsigned char>(v & 0xFF));
    auto image = [](const std::string& extra, const std::string& data) {
        SDoc d = WithIntent(1);
        d.m_extra.push_back(Stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
                                   "/BitsPerComponent 8 /Filter /JPXDecode" +
                                       extra,
                                   data));
        d.m_pageResources = "<< /XObject << /Im0 8 0 R >> >>";
        d.m_content = "q 10 0 0 10 0 0 cm /Im0 Do Q";
        return d.Build();
    };
    const struct {
        const char* m_szName;
        std::string m_bytes;
        bool m_bKeep;       // asked for
        int64_t m_nTaken;   // bytes of the record taken before the run, 0 for none
        bool m_bKept;
    } cases[] = {
        {"sound data", image("", codestream), true, 0, true},
        {"not asked", image("", codestream), false, 0, false},
        {"data cut", image("", codestream.substr(0, 120)), true, 0, false},
        {"an opacity channel in the data", image(" /SMaskInData 1", codestream), true, 0, false},
        {"the bound reached", image("", codestream), true, PDF::CDecodedImageRecord::kMaxKeptSampleBytes - 100, false},
        {"the bound not reached", image("", codestream), true, PDF::CDecodedImageRecord::kMaxKeptSampleBytes - 192,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        CRecordingValidator::s_pRecord = std::make_shared<PDF::CDecodedImageRecord>();
        CRecordingValidator::s_pRecord->KeepJPXSamples(c.m_bKeep);
        if (c.m_nTaken > 0)
            CRecordingValidator::s_pRecord->Keep(1000, std::vector<unsigned char>(static_cast<size_t>(c.m_nTaken)));
        const SResult r = Check<CRecordingValidator>(c.m_bytes, k1b, true);
        ASSERT_TRUE(r.m_bValidated);
        std::vector<unsigned char> kept;
        EXPECT_EQ(CRecordingValidator::s_pRecord->Take(8, kept), c.m_bKept);
        if (c.m_bKept) {
            EXPECT_EQ(kept, samples);
            EXPECT_FALSE(CRecordingValidator::s_pRecord->Take(8, kept));
        }
    }
    // Nothing is kept after the conversion stops keeping.
    CRecordingValidator::s_pRecord = std::make_shared<PDF::CDecodedImageRecord>();
    CRecordingValidator::s_pRecord->KeepJPXSamples(true);
    CRecordingValidator::s_pRecord->Keep(8, samples);
    CRecordingValidator::s_pRecord->KeepJPXSamples(false);
    std::vector<unsigned char> kept;
    EXPECT_FALSE(CRecordingValidator::s_pRecord->Take(8, kept));
    CRecordingValidator::s_pRecord.reset();
}

TEST(ContentChecks, ImagesByPart) {
    auto image = [](const std::string& dict, const std::string& data) {
        SDoc d = WithIntent(1);
        d.m_extra.push_back(Stream("/Type /XObject /Subtype /Image " + dict, data));
        d.m_pageResources = "<< /XObject << /Im0 8 0 R >> >>";
        d.m_content = "q 10 0 0 10 0 0 cm /Im0 Do Q";
        return d;
    };
    const std::string k16 = "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16";
    RunCases({
        {"16 bits in PDF/A-1", image(k16, std::string(6, '\0')), k1b, {0x80410607}, {}, "1, 2, 4 or 8"},
        {"16 bits in PDF/A-2", image(k16, std::string(6, '\0')), k2b, {}, {0x80410607}},
        {"12 bits", image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 12", std::string(2, '\0')),
         k2b, {0x80410607}, {}, "1, 2, 4, 8 or 16"},
        {"interpolation", image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Interpolate true",
                                std::string(1, '\0')),
         k2b, {0x00418607}, {}, "Interpolate"},
        {"short data", image("/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8", "abc"), k2b,
         {0x80410218}, {}},
        {"image mask with a colour space",
         image("/Width 1 /Height 1 /ImageMask true /ColorSpace /DeviceGray", std::string(1, '\0')), k2b, {0x0041860C},
         {}},
        {"image mask with Decode", image("/Width 8 /Height 1 /ImageMask true /BitsPerComponent 1 /Decode [1 0]",
                                         std::string(1, '\0')),
         k2b, {}, {0x0041860C}},
        {"abbreviated key", image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /W 1",
                                  std::string(1, '\0')),
         k2b, {0x0041862E}, {}, "W"},
        {"soft mask in PDF/A-1",
         image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 8 0 R", std::string(1, '\0')),
         k1b, {0x00418607}, {}, "an image"},
    });
}

TEST(ContentChecks, HugeImageHeaderOverFewBytesAnswersAtOnce) {
    SDoc d = WithIntent(1);
    d.m_extra.push_back(Stream("/Type /XObject /Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceRGB "
                               "/BitsPerComponent 8",
                               "0123456789"));
    d.m_pageResources = "<< /XObject << /Im0 8 0 R >> >>";
    d.m_content = "/Im0 Do";
    const SResult r = Check(d.Build(), k2b);
    EXPECT_TRUE(r.Has(0x80410218)) << r.Codes();
    EXPECT_LT(r.m_dSeconds, 2.0);
}

TEST(ContentChecks, HostileColourDataStaysBounded) {
    const std::vector<std::pair<const char*, std::string>> spaces = {
        {"Indexed with a giant hival", "[/Indexed /DeviceRGB 2000000000 <00>]"},
        {"Indexed over Indexed", "[/Indexed [/Indexed /DeviceRGB 1 <000000FFFFFF>] 1 <0001>]"},
        {"sampled tint transform of a giant size",
         "[/Separation /Spot /DeviceCMYK << /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] "
         "/Size [2000000000] /BitsPerSample 32 >>]"},
        {"DeviceN of many colorants", "[/DeviceN [" + std::string(4000, ' ') + "/A /B] /DeviceCMYK "
                                      "<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>]"},
        {"ICCBased over a short stream", "[/ICCBased 8 0 R]"},
    };
    for (const auto& space : spaces) {
        SDoc d = WithIntent(2);
        d.m_extra.push_back(Stream("/N 4", "acsp"));
        d.m_pageResources = "<< /ColorSpace << /C0 " + space.second + " >> >>";
        d.m_content = "/C0 cs 1 sc " + kFill;
        const SResult r = Check(d.Build(), k2b);
        EXPECT_TRUE(r.m_bValidated) << space.first;
        EXPECT_FALSE(r.m_bConforming) << space.first << "\n" << r.Codes();
        EXPECT_LT(r.m_dSeconds, 2.0) << space.first;
    }
}

TEST(ContentChecks, ImageDataIsReadOncePerImage) {
    SDoc d = WithIntent(1);
    d.m_extra.push_back(Stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray "
                               "/BitsPerComponent 8",
                               "abc"));
    d.m_pageResources = "<< /XObject << /Im0 8 0 R >> >>";
    d.m_content = "/Im0 Do /Im0 Do";
    d.m_nPages = 10;
    const SResult r = Check(d.Build(), k2b);
    ASSERT_TRUE(r.Has(0x80410218)) << r.Codes();
    EXPECT_EQ(r.Find(0x80410218)->m_nCount, 1);
    ASSERT_GT(r.m_flags.size(), 8u);
    EXPECT_TRUE(r.m_flags[8] & 0x8000);
    EXPECT_TRUE(r.m_flags[8] & 0x1000);
}

TEST(ContentChecks, ContentOperators) {
    std::string q28, q29;
    for (int i = 0; i < 28; ++i)
        q28 += "q ";
    q29 = q28 + "q ";
    std::string q30 = q29 + "q ";
    SDoc q30doc = Content(WithIntent(1), "<< >>", q30 + "0 0 m n");
    RunCases({
        {"28 nested q", Content(WithIntent(1), "<< >>", q28 + "0 0 m n"), k1b, {}, {0x8041031D}},
        {"29 nested q", Content(WithIntent(1), "<< >>", q29 + "0 0 m n"), k1b, {0x8041031D}, {}},
        {"inline image with I true",
         Content(WithIntent(1), "<< >>", "BI /W 1 /H 1 /CS /G /BPC 8 /I true ID \x01 EI"), k2b, {0x00418607}, {},
         "Interpolate"},
        {"inline image with RGB abbreviation", Content(WithIntent(1), "<< >>", "BI /W 1 /H 1 /CS /RGB /BPC 8 ID abc EI"),
         k2b, {}, {0x0041862E, 0x83410617}},
        {"unknown XObject", Content(WithIntent(1), "<< >>", "/X0 Do"), k2b, {0x8041050F}, {}, "X0"},
        {"ri with an unknown intent", Content(WithIntent(1), "<< >>", "/Foo ri"), k2b, {0x80410607}, {}, "Foo"},
        // No operator the format does not define, not even in a compatibility section.
        {"unknown operator", Content(WithIntent(1), "<< >>", "0 0 m foo n"), k2b, {0x80410502}, {}},
        {"unknown operator in BX/EX, PDF/A-2", Content(WithIntent(1), "<< >>", "BX 1 2 foo EX " + kFill), k2b,
         {0x80410502}, {}},
        {"unknown operator in BX/EX, PDF/A-1", Content(WithIntent(1), "<< >>", "BX foo EX " + kFill), k1b,
         {0x80410502}, {}},
        {"BX/EX around known operators", Content(WithIntent(1), "<< >>", "BX " + kFill + "EX"), k2b, {},
         {0x80410502}},
    });
    const SResult r = Check(q30doc.Build(), k1b);
    ASSERT_TRUE(r.Has(0x8041031D));
    EXPECT_EQ(r.Find(0x8041031D)->m_nCount, 1);
}

// ASCIIHex data without their end marker are read to their end: the missing marker is a
// warning, and the data decide (here the output intent's profile, whole or cut short).
TEST(ContentChecks, AsciiHexWithoutEndMarkerIsJudgedByItsData) {
    auto hexOf = [](const std::string& data) {
        static const char kDigits[] = "0123456789ABCDEF";
        std::string hex;
        for (unsigned char c : data) {
            hex += kDigits[c >> 4];
            hex += kDigits[c & 15];
        }
        return hex;
    };
    const std::string profile = IccData(1);
    // A conforming PDF/A-1b file but for the profile's data.
    struct SFile {
        std::string m_hex;
        std::string Build() const {
            return pdftest::BuildPdf(
                {"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [6 0 R] >>",
                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 5 0 R >>",
                 pdftest::MetadataStream(pdftest::XmpPacket("1", "B")), Stream("", "0 0 1 rg " + kFill), Intent(7),
                 Stream("/N 3 /Filter /ASCIIHexDecode", m_hex)});
        }
    };
    auto doc = [](const std::string& hex) { return SFile{hex}; };
    // The codes found, without the missing marker's.
    auto codes = [](const SResult& r) {
        std::vector<uint32_t> out;
        for (const checkutil::SFinding& f : r.m_findings)
            if (f.m_nCode != 0x80300003)
                out.push_back(f.m_nCode);
        return out;
    };
    const SResult marked = Check(doc(hexOf(profile) + ">").Build(), k1b);
    EXPECT_FALSE(marked.Has(0x80300003));
    const SResult unmarked = Check(doc(hexOf(profile)).Build(), k1b);
    EXPECT_TRUE(unmarked.Has(0x80300003)) << unmarked.Codes();
    EXPECT_EQ(codes(unmarked), codes(marked)) << unmarked.Codes() << "\n" << marked.Codes();
    EXPECT_TRUE(marked.m_bConforming) << marked.Codes();
    EXPECT_TRUE(unmarked.m_bConforming) << unmarked.Codes();
    // Data cut short: the profile they hold is judged and rejected.
    const SResult cut = Check(doc(hexOf(profile.substr(0, 200))).Build(), k1b);
    EXPECT_TRUE(cut.Has(0x80300003));
    EXPECT_FALSE(cut.m_bConforming) << cut.Codes();
}

TEST(ContentChecks, FormsPatternsAndShadings) {
    auto form = [](const std::string& extra, const std::string& content, const std::string& pageResources) {
        SDoc d = WithIntent(1);
        d.m_extra.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]" + extra, content));
        d.m_pageResources = pageResources;
        d.m_content = "/F0 Do";
        return d;
    };
    const std::string kF0 = "<< /XObject << /F0 8 0 R >> /ExtGState << /G0 << /LW 1 >> >> >>";
    auto shading = [](const std::string& dict) {
        SDoc d = WithIntent(1);
        d.m_pageResources = "<< /Shading << /Sh0 << " + dict + " >> >> >>";
        d.m_content = "/Sh0 sh";
        return d;
    };
    SDoc uncoloured = WithIntent(2);
    uncoloured.m_extra.push_back(Stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                                        "/Resources << >>",
                                        "1 0 0 rg 0 0 1 1 re f"));
    uncoloured.m_pageResources = "<< /Pattern << /P0 8 0 R >> /ColorSpace << /PC [/Pattern /DeviceCMYK] >> >>";
    uncoloured.m_content = "/PC cs 0 0 0 1 /P0 scn " + kFill;
    SDoc coloured = uncoloured;
    coloured.m_extra[1] = Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                                 "/Resources << >>",
                                 "1 0 0 rg 0 0 1 1 re f");
    coloured.m_content = "/Pattern cs /P0 scn " + kFill;
    SDoc type3 = uncoloured;
    type3.m_extra[1] = "<< /PatternType 3 >>";
    type3.m_content = "/Pattern cs /P0 scn " + kFill;
    const std::string kAxial = "/ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 1 1] ";
    RunCases({
        {"form with PS", form(" /PS 7 0 R", "0 0 m n", kF0), k2b, {0x00418608}, {}, "PS"},
        {"form with Subtype2 PS", form(" /Subtype2 /PS", "0 0 m n", kF0), k2b, {0x00418608}, {}, "Subtype2 with PS"},
        {"form without resources, PDF/A-2", form("", "/G0 gs 0 0 m n", kF0), k2b, {0x00418622}, {}},
        {"form without resources, PDF/A-1", form("", "/G0 gs 0 0 m n", kF0), k1b, {}, {0x00418622}},
        {"form device colour", form(" /Resources << >>", "0 0 0 1 k 0 0 1 1 re f", kF0), k2b, {0x03418614}, {}},
        {"uncoloured pattern paints in DeviceRGB", uncoloured, k2b, {}, {0x03418614}},
        {"coloured pattern paints in DeviceRGB", coloured, k2b, {0x03418614}, {}},
        {"pattern type 3", type3, k2b, {0x80410607}, {}, "1 or 2"},
        {"axial shading, 3 outputs in CMYK",
         shading(kAxial + "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>"), k2b,
         {0x8041031B}, {}},
        {"axial shading, 4 outputs in CMYK",
         shading(kAxial + "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>"), k2b, {},
         {0x8041031B}},
        {"shading type 8", shading("/ShadingType 8 /ColorSpace /DeviceRGB"), k2b, {0x80410607}, {},
         "in the range of 1 to 7"},
        {"stitching function with a long Bounds",
         shading(kAxial + "/Function << /FunctionType 3 /Domain [0 1] /Bounds [0.2 0.4 0.6] /Encode [0 1 0 1 0 1] "
                          "/Functions [<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >> "
                          "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >> "
                          "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>] >>"),
         k2b, {0x8041031A}, {}, "Bounds"},
    });
}

// The check of a function that the copy makes (IsAcceptedFunction) is the analysis's own: for
// the function of an axial shading in DeviceCMYK (one input, four outputs) it accepts what the
// analysis accepts, function by function.
TEST(ContentChecks, SharedFunctionCheckAgreesWithTheAnalysis) {
    const std::string kCmyk = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>";
    const std::string kOne = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    const struct {
        const char* szName;
        std::string function; // object 8
        bool bAccepted;
    } cases[] = {
        {"exponential of four outputs", kCmyk, true},
        {"exponential of three outputs", "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>", false},
        {"a number", "5", false},
        {"an empty dictionary", "<< >>", false},
        {"without N", "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] >>", false},
        {"without FunctionType", "<< /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>", false},
        {"of type 7", "<< /FunctionType 7 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>", false},
        {"stitching", "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [" + kCmyk + " " +
                          kCmyk + "] >>",
         true},
        {"stitching without Bounds",
         "<< /FunctionType 3 /Domain [0 1] /Encode [0 1 0 1] /Functions [" + kCmyk + " " + kCmyk + "] >>", false},
        {"stitching of a function without Domain",
         "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [<< /FunctionType 2 /C0 [0 0 0 0] "
         "/C1 [1 1 1 1] /N 1 >>] >>",
         false},
        // (Met again inside itself, it is checked once, as the analysis checks it; checked again,
        // it recursed without end: a crash.)
        {"stitching among its own functions",
         "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [" + kCmyk + " 8 0 R] >>", true},
        {"array of four", "[" + kOne + " " + kOne + " " + kOne + " " + kOne + "]", true},
        {"array with a number", "[" + kOne + " " + kOne + " " + kOne + " 5]", false},
        {"calculator", Stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", "{ dup dup dup }"), true},
        {"calculator without Range", Stream("/FunctionType 4 /Domain [0 1]", "{ dup dup dup }"), false},
    };
    const std::vector<uint32_t> kFunctionFindings = {MSG::kFunctionIsInvalid, MSG::kKeyIsRequiredButMissing_80410604,
                                                     MSG::kValueOfTheKeyMustNot, MSG::kValueOfTheKeyIsButMustBe_80410607,
                                                     MSG::kValueOfTheKeyMustBeOfType_80410603};
    for (const auto& c : cases) {
        SDoc d = WithIntent(1);
        d.m_extra.push_back(c.function);
        d.m_pageResources = "<< /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 1 1] "
                            "/Function 8 0 R >> >> >>";
        d.m_content = "/Sh0 sh";
        const std::string bytes = d.Build();
        const SResult r = Check(bytes, k2b);
        ASSERT_TRUE(r.m_bOpened) << c.szName;
        bool bAnalysisAccepts = true;
        for (uint32_t n : kFunctionFindings)
            bAnalysisAccepts = bAnalysisAccepts && !r.Has(n);
        EXPECT_EQ(bAnalysisAccepts, c.bAccepted) << c.szName << "\n" << r.Codes();
        checkutil::CQuietHandler handler;
        PDF::CDocument document(&handler);
        PDF::CValidator validator(&document);
        BSE::CObjectPtr<BSE::CMemoryStream> pStream(
            new BSE::CMemoryStream(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(validator.Open(pStream.Get(), PDF::CTextString(), k2b)) << c.szName;
        EXPECT_EQ(PDF::IsAcceptedFunction(document.GetFile()->GetObject(8, 0).Get(), 1, 4), c.bAccepted) << c.szName;
        document.Close();
    }
}

} // namespace

namespace {

// PDF 2.0 inline images give the length of their data in L.
TEST(ContentChecks, InlineImageLengthInPdf20) {
    constexpr PDF::TPDFCompliance k20 = PDF::kCompliancePDF20;
    auto image = [](const std::string& entries) {
        return Content(SDoc(), "<< >>", "BI /W 3 /H 1 /CS /G /BPC 8 " + entries + " ID abc EI");
    };
    RunCases({
        {"L equals the data", image("/L 3"), k20, {}, {0x80410604, 0x80410603, 0x80410607}},
        {"L missing", image(""), k20, {0x80410604}, {0x80410603, 0x80410607}, "L"},
        {"L not an integer", image("/L (3)"), k20, {0x80410603}, {0x80410604, 0x80410607}, "integer"},
        {"L differs", image("/L 2"), k20, {0x80410607}, {0x80410604, 0x80410603}, "L"},
        {"L filtered", Content(SDoc(), "<< >>", "BI /W 3 /H 1 /CS /G /BPC 8 /F /AHx /L 7 ID 616263> EI"), k20, {},
         {0x80410604, 0x80410603, 0x80410607}},
        {"no L before PDF 2.0", image(""), k2b, {}, {0x80410604}},
    });
}

// A content stream that cannot be read to its end is reported, and the analysis goes on: the
// next page's unembedded font is found, and the run ends with its summary.
TEST(ContentChecks, UnreadableContentDoesNotEndTheRun) {
    const std::string pdf = pdftest::BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << >> >>",
        Stream("", "0 0 m 10 10 l S notanoperator 20 20 l S"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
        Stream("", "BT /F1 12 Tf 10 10 Td (A) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    });
    const SResult r = Check(pdf, k2b);
    ASSERT_TRUE(r.m_bValidated) << r.Codes();
    const checkutil::SFinding* pInvalid = r.Find(MSG::kContentStreamContainsAnInvalidOperator_80410502);
    ASSERT_NE(pInvalid, nullptr) << r.Codes();
    EXPECT_EQ(pInvalid->m_nPage, 1);
    const checkutil::SFinding* pFont = r.Find(MSG::kFontMustBeEmbedded_00418704);
    ASSERT_NE(pFont, nullptr) << r.Codes();
    EXPECT_EQ(pFont->m_nPage, 2);
    EXPECT_FALSE(r.m_bConforming);
}

} // namespace
