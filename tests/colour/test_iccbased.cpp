// ICCBased: /N against the profile, the alternate and its fallbacks, conversions and the
// profile data.
#include <gtest/gtest.h>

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

} // namespace
