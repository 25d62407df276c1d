// ICCBased: /N against the profile, the alternate and its fallbacks, conversions and the
// profile data.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <memory>
#include <string>
#include <vector>

#include "../base/trace_capture.h"
#include "colour/iccbased.h"
#include "colourspace_test_util.h"
#include "streams/memorystream.h"

using PDF::CObjectPtr;
using pdfa_test::CColorTestDocument;

namespace {

std::string ProfileBytes(DOC::ClcmsProfile* pProfile) {
    std::unique_ptr<DOC::ClcmsProfile> p(pProfile);
    BSE::CObjectPtr<BSE::CMemoryStream> s = new BSE::CMemoryStream(0, 8192);
    EXPECT_TRUE(p->Write(s.Get()));
    s->Reset();
    std::vector<unsigned char> data;
    s->ReadToBuffer(data);
    return std::string(data.begin(), data.end());
}

CObjectPtr Icc(const std::string& entries, const std::string& data) {
    CObjectPtr a = pdfa_test::ParseObject("[/ICCBased]");
    a->Add(pdfa_test::MakeStream("<< " + entries + " >>", data));
    return a;
}

TEST(ICCBased, NAgainstProfile) {
    const std::string rgb = ProfileBytes(DOC::Clcms::CreateBuiltInRGBProfile());
    const std::string gray = ProfileBytes(DOC::Clcms::CreateBuiltInGrayProfile());
    struct SCase {
        const std::string* data;
        const char* entries;
        int n, format, alternateFamily;
        bool trace;
        bool own; // the profile is used; otherwise /N gives the count and the profile is dropped
    } cases[] = {
        {&rgb, "/N 3", 3, 2, 1, false, true},
        {&rgb, "/N 4", 4, 0, 2, true, false},
        {&gray, "/N 4 /Alternate /DeviceCMYK", 4, 0, 2, true, false},
        {&rgb, "/N 1 /Alternate /DeviceGray", 1, 0, 0, true, false},
        {&rgb, "/N 1 /Alternate /DeviceRGB", 1, 0, 0, true, false},
        {&rgb, "/N 3 /Alternate /DeviceRGB", 3, 2, 1, false, true},
        {&rgb, "/Alternate /DeviceGray", 3, 2, 1, true, true},
        {&rgb, "", 3, 2, 1, true, true},
    };
    for (const auto& c : cases) {
        CColorTestDocument doc;
        pdfa_test::CTraceCapture trace;
        auto* p = dynamic_cast<PDF::CICCBasedColorSpace*>(doc.Make(Icc(c.entries, *c.data)));
        ASSERT_NE(p, nullptr) << c.entries;
        EXPECT_EQ(p->GetComponentCount(), c.n) << c.entries;
        EXPECT_EQ(p->GetSampleFormat(), c.format) << c.entries;
        ASSERT_NE(p->GetAlternate(), nullptr);
        EXPECT_EQ(p->GetAlternate()->GetFamily(), c.alternateFamily) << c.entries;
        EXPECT_EQ(trace.HasPrefix("CICCBasedColorSpace", "N = "), c.trace) << c.entries;
        EXPECT_NE(p->GetProfile(), nullptr);
        EXPECT_EQ(p->GetFamily(), 6);
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> data = p->GetProfileData();
        if (!c.own) {
            EXPECT_EQ(data.Get(), nullptr) << c.entries;
            EXPECT_EQ(p->GetProfile(), p->GetAlternate()->GetProfile()) << c.entries;
            continue;
        }
        ASSERT_TRUE(data.Get());
        EXPECT_GT(data->GetLength(), 128);
    }
    CColorTestDocument doc;
    pdfa_test::CTraceCapture trace;
    doc.Make(Icc("/N 4", rgb));
    EXPECT_TRUE(trace.Has("D", "CICCBasedColorSpace", "N = 4 is not equal to no. of color components 3 in profile."));
}

// The profile data are the bytes the file stores: written out again through the colour management
// system the header would change (its creator field reads "lcms" then).
TEST(ICCBased, ProfileDataIsTheStoredProfile) {
    std::string rgb = ProfileBytes(DOC::Clcms::CreateBuiltInRGBProfile());
    ASSERT_GT(rgb.size(), 128u);
    rgb.replace(80, 4, "test");
    CColorTestDocument doc;
    auto* p = dynamic_cast<PDF::CICCBasedColorSpace*>(doc.Make(Icc("/N 3", rgb)));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->GetProfile(), nullptr);
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> data = p->GetProfileData();
    ASSERT_TRUE(data.Get());
    std::vector<unsigned char> bytes;
    data->ReadToBuffer(bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), rgb);
}

TEST(ICCBased, WithoutProfile) {
    struct SCase {
        const char* entries;
        int n, alternateFamily; // -1: none
    } cases[] = {
        {"/N 4", 4, 2},
        {"/N 1", 1, 0},
        {"/Alternate /DeviceRGB", 3, 1},
        {"", 0, -1},
        {"/N 1000000", 0, -1}, // a hostile count counts as none
        {"/N -3", 0, -1},
    };
    for (const auto& c : cases) {
        CColorTestDocument doc;
        auto* p = doc.Make(Icc(c.entries, "not a profile"));
        ASSERT_NE(p, nullptr) << c.entries;
        EXPECT_EQ(p->GetComponentCount(), c.n) << c.entries;
        if (c.alternateFamily < 0) {
            EXPECT_EQ(p->GetAlternate(), nullptr);
            double rgb[3], v[4] = {};
            EXPECT_FALSE(p->ToRGB(v, rgb));
            EXPECT_EQ(p->GetProfile(), nullptr);
            continue;
        }
        ASSERT_NE(p->GetAlternate(), nullptr) << c.entries;
        EXPECT_EQ(p->GetAlternate()->GetFamily(), c.alternateFamily);
        EXPECT_EQ(p->GetProfile(), p->GetAlternate()->GetProfile());
        EXPECT_EQ(dynamic_cast<PDF::CICCBasedColorSpace*>(p)->GetProfileData(), nullptr);
        // conversions forward to the alternate
        double a[3], b[3], v[4] = {0.1, 0.2, 0.3, 0.4};
        ASSERT_TRUE(p->ToRGB(v, a));
        ASSERT_TRUE(p->GetAlternate()->ToRGB(v, b));
        EXPECT_EQ(a[0], b[0]);
        EXPECT_EQ(a[2], b[2]);
    }
}

TEST(ICCBased, ConvertsThroughProfile) {
    CColorTestDocument doc;
    auto* p = doc.Make(Icc("/N 3", ProfileBytes(DOC::Clcms::CreateBuiltInRGBProfile())));
    const double red[3] = {1, 0, 0};
    double rgb[3], cmyk[4], gray;
    ASSERT_TRUE(p->ToRGB(red, rgb));
    EXPECT_NEAR(rgb[0], 1, 0.02);
    EXPECT_NEAR(rgb[1], 0, 0.02);
    ASSERT_TRUE(p->ToCMYK(red, cmyk));
    EXPECT_GT(cmyk[1], 0.5);
    ASSERT_TRUE(p->ToGray(red, &gray));
    EXPECT_GT(gray, 0.1);
    EXPECT_LT(gray, 0.9);
}

TEST(ICCBased, AlternateThatIsItself) {
    CColorTestDocument doc;
    CObjectPtr a = Icc("/N 3", "junk");
    a[1]->AddEntry("Alternate", a);
    auto* p = doc.Make(a);
    a[1]->DeleteEntry("Alternate");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->GetAlternate(), nullptr);
    EXPECT_EQ(p->GetAlternate()->GetFamily(), 1); // the device space for N 3
}

// A CMS that counts the transforms asked of it.
class CCountingCms : public DOC::Clcms {
public:
    CCountingCms() : Clcms(nullptr, nullptr) {}
    DOC::CColorTransform* CreateTransform(DOC::CColorProfile* pSource, DOC::CColorProfile* pDestination,
                                          int nSourceFormat, int nDestinationFormat, int nIntent, bool bBPC,
                                          bool bOptimize) override {
        ++m_nTransforms;
        return Clcms::CreateTransform(pSource, pDestination, nSourceFormat, nDestinationFormat, nIntent, bBPC,
                                      bOptimize);
    }
    int m_nTransforms = 0;
};

// An RGB display profile that opens but converts nothing: it has no colorants, no curves and no
// tables.
std::string ProfileWithoutTables() {
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetDeviceClass(h, cmsSigDisplayClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigXYZData);
    cmsMLU* pText = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(pText, "en", "US", "no tables");
    cmsWriteTag(h, cmsSigProfileDescriptionTag, pText);
    cmsMLUfree(pText);
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(h, nullptr, &n);
    std::string data(n, '\0');
    cmsSaveProfileToMem(h, data.data(), &n);
    cmsCloseProfile(h);
    return data;
}

// A space that is only made, set and given its initial colour needs no transform of its profile:
// the count /N gives, its alternate and the range are the same whether or not the profile can be
// used. The first colour converted makes the one transform, which then serves every conversion
// into RGB.
TEST(ICCBased, ProfileIsTriedWhenAColourIsConverted) {
    const std::string gray = ProfileBytes(DOC::Clcms::CreateBuiltInGrayProfile());
    const std::string rgb = ProfileBytes(DOC::Clcms::CreateBuiltInRGBProfile());
    const struct {
        const std::string* data;
        const char* entries;
        int n, alternateFamily;
    } cases[] = {
        {&gray, "/N 1 /Alternate /DeviceGray", 1, 0},
        {&gray, "/N 1", 1, 0},
        {&rgb, "/N 3 /Alternate /DeviceRGB", 3, 1},
    };
    for (const auto& c : cases) {
        auto* pCms = new CCountingCms();
        CColorTestDocument doc(pCms);
        PDF::CColorSpace* p = doc.Make(Icc(c.entries, *c.data));
        ASSERT_NE(p, nullptr) << c.entries;
        EXPECT_EQ(p->GetFamily(), DOC::eFamilyICCBased);
        EXPECT_EQ(p->GetComponentCount(), c.n) << c.entries;
        EXPECT_EQ(p->IsGray(), c.n == 1);
        ASSERT_NE(p->GetAlternate(), nullptr) << c.entries;
        EXPECT_EQ(p->GetAlternate()->GetFamily(), c.alternateFamily) << c.entries;
        const double* pRange = p->GetRange();
        ASSERT_NE(pRange, nullptr);
        EXPECT_EQ(pRange[0], 0);
        EXPECT_EQ(pRange[1], 1);
        EXPECT_EQ(pCms->m_nTransforms, 0) << c.entries;
        const double black[3] = {0, 0, 0}, white[3] = {1, 1, 1};
        double out[3];
        ASSERT_TRUE(p->ToRGB(black, out)) << c.entries;
        EXPECT_NEAR(out[0], 0, 0.01);
        ASSERT_TRUE(p->ToRGB(white, out)) << c.entries;
        EXPECT_NEAR(out[2], 1, 0.01);
        EXPECT_EQ(pCms->m_nTransforms, 1) << c.entries;
        EXPECT_NE(p->GetProfile(), p->GetAlternate()->GetProfile()) << c.entries;
    }
}

// A profile that opens but of which no transform can be made leaves the space to /N and the
// device space of its count, else to the alternate, once that is asked for: what depends on it
// answers as the space without the profile.
TEST(ICCBased, ProfileOfNoTransform) {
    const std::string unusable = ProfileWithoutTables();
    const struct {
        const char* entries;
        int n, alternateFamily;
    } cases[] = {
        {"/N 3", 3, 1},
        {"/N 3 /Alternate /DeviceRGB", 3, 1},
        // The alternate's count, not the profile's.
        {"/Alternate /DeviceGray", 1, 0},
        {"/Alternate /DeviceCMYK", 4, 2},
        // /N with its device space, not the alternate.
        {"/N 3 /Alternate [/CalRGB << /WhitePoint [0.9505 1 1.089] >>]", 3, 1},
    };
    for (const auto& c : cases) {
        // The count first, else the alternate first: the same answers.
        for (bool bCountFirst : {true, false}) {
            CColorTestDocument doc;
            PDF::CColorSpace* p = doc.Make(Icc(c.entries, unusable));
            ASSERT_NE(p, nullptr) << c.entries;
            int n = bCountFirst ? p->GetComponentCount() : 0;
            ASSERT_NE(p->GetAlternate(), nullptr) << c.entries;
            EXPECT_EQ(p->GetAlternate()->GetFamily(), c.alternateFamily) << c.entries;
            if (!bCountFirst)
                n = p->GetComponentCount();
            EXPECT_EQ(n, c.n) << c.entries;
            EXPECT_EQ(p->GetProfile(), p->GetAlternate()->GetProfile()) << c.entries;
            EXPECT_EQ(dynamic_cast<PDF::CICCBasedColorSpace*>(p)->GetProfileData(), nullptr) << c.entries;
            // Colours convert as the alternate's.
            const double v[4] = {0.2, 0.4, 0.6, 0.1};
            double a[3], b[3];
            ASSERT_TRUE(p->ToRGB(v, a)) << c.entries;
            ASSERT_TRUE(p->GetAlternate()->ToRGB(v, b));
            EXPECT_EQ(a[0], b[0]);
            EXPECT_EQ(a[1], b[1]);
        }
    }
}

} // namespace
