// The graphics-state record and the glyph-procedure parser.
#include <gtest/gtest.h>

#include <cstring>

#include "docmodel/charproctypeparser.h"
#include "docmodel_test_util.h"
#include "pdf/objects/array.h"
#include "pdf/objects/values.h"

namespace {

struct SDocument {
    SDocument() : m_opened(dmtest::PagePdf("", "/ColorSpace << /P [/Pattern /DeviceCMYK] >>")) {
        PDF::InstallContentServices();
    }
    PDF::CDocument* Get() { return m_opened.m_pDocument.get(); }
    dmtest::SOpened m_opened;
};

PDF::CObjectPtr NameArray(std::initializer_list<const char*> names) {
    PDF::CObjectPtr p(new PDF::CArrayObject());
    for (const char* sz : names)
        p->Add(PDF::CObjectPtr(new PDF::CNameObject(sz)));
    return p;
}

TEST(State, BlendModesAndIntents) {
    SDocument doc;
    PDFDOC::SGraphicsState s(doc.Get());
    EXPECT_TRUE(s.SetBlendMode(NameArray({"Foo", "Multiply"})));
    EXPECT_EQ(s.m_rendering.m_nBlendMode, 1);
    EXPECT_FALSE(s.SetBlendMode(NameArray({"Foo"})));
    EXPECT_EQ(s.m_rendering.m_nBlendMode, 0);
    EXPECT_TRUE(s.SetBlendMode("Compatible"));
    EXPECT_EQ(s.m_rendering.m_nBlendMode, 0);
    EXPECT_TRUE(s.SetRenderingIntent("Saturation"));
    EXPECT_FALSE(s.SetRenderingIntent("Bogus"));
    EXPECT_EQ(s.m_rendering.m_nRenderingIntent, 1);
    s.m_nSetMask = 0;
    EXPECT_TRUE(s.SetOverprintMode(1));
    s.m_nSetMask = 0;
    EXPECT_FALSE(s.SetOverprintMode(2));
    EXPECT_EQ(s.m_rendering.m_nOverprintMode, 1);
    EXPECT_EQ(s.GetSetMask(), static_cast<uint32_t>(PDFDOC::eBitOverprintMode)) << "still counts as set";
}

TEST(State, ColoursAndPatterns) {
    SDocument doc;
    PDFDOC::SGraphicsState s(doc.Get());
    EXPECT_EQ(s.m_fill.m_color.m_nCount, 1);
    PDF::CResources resources(doc.Get()->GetPage(1).GetResourcesDict());
    PDF::CColorSpace* pPattern = resources.GetColorSpace(doc.Get(), "P");
    ASSERT_NE(pPattern, nullptr);
    s.SetFillColorSpace(pPattern);
    EXPECT_EQ(s.m_fill.m_color.m_nCount, 4);
    EXPECT_EQ(s.m_fill.m_color.m_aComponents[3], 1.0) << "CMYK starts black";
    s.SetFillColorSpace(doc.Get()->GetStandardColorSpace(9));
    EXPECT_EQ(s.m_fill.m_color.m_nCount, 0) << "a Pattern space without an underlying space";
    PDFDOC::SGraphicsState bare;
    EXPECT_EQ(bare.SetFillPattern(nullptr), nullptr) << "no fill colour space: nothing changes";
    EXPECT_EQ(bare.m_fill.m_dAlpha, 1.0);
    EXPECT_EQ(bare.m_line.m_dMiterLimit, 10.0);
}

TEST(State, CopiesAndMasks) {
    SDocument doc;
    PDFDOC::SGraphicsState s(doc.Get());
    s.m_nSetMask = PDFDOC::eBitLineWidth;
    s.GetStrokePaint();
    s.GetLineStyle();
    EXPECT_EQ(s.GetDependencyMask(), static_cast<uint32_t>(PDFDOC::eStrokePaintBits | (PDFDOC::eLineStyleBits &
                                                                                         ~PDFDOC::eBitLineWidth)));
    PDFDOC::SGraphicsState copy(s);
    EXPECT_EQ(copy.GetDependencyMask(), 0u);
    EXPECT_EQ(copy.GetSetMask(), static_cast<uint32_t>(PDFDOC::eBitLineWidth));
    PDFDOC::SGraphicsState other(doc.Get());
    other.SetLineWidth(4);
    EXPECT_EQ(other.Compare(s, PDFDOC::eAllBits), static_cast<uint32_t>(PDFDOC::eBitLineWidth));
    copy.m_nSetMask = 0;
    copy.ApplySet(other);
    EXPECT_EQ(copy.m_line.m_dLineWidth, 4);
    double* p = copy.SetDashPattern(2, 1.5);
    p[0] = 3;
    p[1] = 0.5;
    EXPECT_EQ(copy.SetDashPattern(-1, 2), nullptr);
    EXPECT_EQ(copy.m_line.m_aDashes.size(), 2u);
    EXPECT_EQ(copy.m_line.m_dDashPhase, 2);
}

struct SGlyph {
    const char* m_szProc;
    uint32_t m_nOptions;
    bool m_bResult;
    bool m_bColoured;
    double m_dWidth;
    double m_aBox[4];
};

class GlyphTypes : public ::testing::TestWithParam<SGlyph> {};

TEST_P(GlyphTypes, Analyze) {
    const SGlyph& g = GetParam();
    SDocument doc;
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(g.m_szProc, std::strlen(g.m_szProc)));
    PDFDOC::CCharProcTypeParser parser(doc.Get(), pStream);
    bool bColoured = false;
    double dWidth = -1;
    double box[4] = {1, 2, 3, 4};
    EXPECT_EQ(parser.Analyze(bColoured, dWidth, box, g.m_nOptions), g.m_bResult) << g.m_szProc;
    EXPECT_EQ(bColoured, g.m_bColoured) << g.m_szProc;
    EXPECT_EQ(dWidth, g.m_dWidth) << g.m_szProc;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(box[i], g.m_aBox[i]) << g.m_szProc << " box " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Procedures, GlyphTypes,
    ::testing::Values(SGlyph{"1000 0 d0 1 0 0 rg 0 0 m 1 1 l f", 0, true, true, 1000, {1, 2, 3, 4}},
                      SGlyph{"1000 0 d0 1 0 0 rg 0 0 m 1 1 l f", 0x4, true, true, 1000, {1, 2, 3, 4}},
                      SGlyph{"1000 0 d0 0 0 m 1 1 l f", 0, true, true, 1000, {1, 2, 3, 4}},
                      SGlyph{"1000 0 d0 0 0 m 1 1 l f", 0x4, true, false, 1000, {1, 2, 3, 4}},
                      SGlyph{"500 0 100 200 -10 -20 d1 0 0 m 1 1 l f", 0, true, false, 500, {-10, -20, 100, 200}},
                      SGlyph{"0 0 m 1 1 l f", 0, false, false, -1, {1, 2, 3, 4}},
                      SGlyph{"0 d0", 0, false, false, -1, {1, 2, 3, 4}},
                      SGlyph{"700 0 d0 BI /W 1 /H 1 /BPC 8 /CS /G ID x EI", 0x4, true, false, 700, {1, 2, 3, 4}},
                      SGlyph{"700 0 d0 /X Do", 0x4, true, true, 700, {1, 2, 3, 4}}));

TEST(GlyphTypes, MissingOperandsAreReported) {
    SDocument doc;
    const char kProc[] = "0 d0";
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(kProc, sizeof kProc - 1));
    PDFDOC::CCharProcTypeParser parser(doc.Get(), pStream);
    bool b = false;
    double w = 0, box[4] = {};
    EXPECT_FALSE(parser.Analyze(b, w, box, 0));
    EXPECT_EQ(doc.m_opened.m_recorder.Count(0x80410503), 1);
}

} // namespace
