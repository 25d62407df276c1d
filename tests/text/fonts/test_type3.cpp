// Type 3 font objects without the content layer: the font matrix and glyph scale, the glyph
// procedures by name, and no box while no measurer is installed.
#include <gtest/gtest.h>

#include "../../pdf/document/document_test_util.h"
#include "pdf/objects/dictionary.h"
#include "text/fonts/font.h"
#include "text/fonts/type3.h"

namespace {

using doctest::SOpened;
using readertest::MakePdf;

std::string Type3FontPdf(const std::string& matrixEntry) {
    return MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                    "<< /Type /Font /Subtype /Type3 " + matrixEntry +
                        " /FontBBox [0 0 10 10] /CharProcs << /a 4 0 R >> /Encoding << /Differences [65 /a] >> "
                        "/FirstChar 65 /LastChar 65 /Widths [500] >>",
                    "<< /Length 12 >>\nstream\n0 0 10 10 re\nendstream"});
}

PDF::CFont* Type3Of(SOpened& opened) {
    PDF::CObjectPtr p = opened->GetFile()->GetObject(3, 0);
    return opened->GetFont(p);
}

struct SMatrixCase {
    const char* m_szEntry;
    double m_aMatrix[6];
    double m_dScale;
};

class Type3Matrix : public ::testing::TestWithParam<SMatrixCase> {};

TEST_P(Type3Matrix, MatrixAndScale) {
    const SMatrixCase& c = GetParam();
    PDF::InstallFontObjects();
    SOpened opened(Type3FontPdf(c.m_szEntry));
    ASSERT_TRUE(opened.m_bOpened);
    PDF::CFont* pFont = Type3Of(opened);
    ASSERT_NE(pFont, nullptr);
    ASSERT_TRUE(pFont->IsType3());
    double m[6];
    pFont->GetFontMatrix(m);
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(m[i], c.m_aMatrix[i]) << c.m_szEntry << " element " << i;
    EXPECT_DOUBLE_EQ(pFont->GetGlyphScale(), c.m_dScale) << c.m_szEntry;
}

INSTANTIATE_TEST_SUITE_P(
    FontMatrix, Type3Matrix,
    ::testing::Values(SMatrixCase{"/FontMatrix [0.01 0 0 0.01 0 0]", {0.01, 0, 0, 0.01, 0, 0}, 0.01},
                      SMatrixCase{"/FontMatrix [0.002 0.001 0 0.003 5 6]", {0.002, 0.001, 0, 0.003, 5, 6}, 0.002},
                      SMatrixCase{"/FontMatrix [0.001 0 0 0.001 0]", {1, 0, 0, 1, 0, 0}, 1},
                      SMatrixCase{"/FontMatrix [0.001 0 0 0.001 0 0 0]", {1, 0, 0, 1, 0, 0}, 1},
                      SMatrixCase{"/FontMatrix [0.001 0 0 /x 0 0]", {1, 0, 0, 1, 0, 0}, 1},
                      SMatrixCase{"/FontMatrix 5", {1, 0, 0, 1, 0, 0}, 1},
                      SMatrixCase{"", {1, 0, 0, 1, 0, 0}, 1},
                      // A zero scale would make every width vanish.
                      SMatrixCase{"/FontMatrix [0 0.001 -0.001 0 0 0]", {0, 0.001, -0.001, 0, 0, 0}, 0.001}));

TEST(Type3Font, GlyphProceduresByName) {
    PDF::InstallFontObjects();
    SOpened opened(Type3FontPdf("/FontMatrix [0.001 0 0 0.001 0 0]"));
    PDF::CFont* pFont = Type3Of(opened);
    ASSERT_NE(pFont, nullptr);
    BSE::CObjectPtr<PDF::IByteStream> pProc = pFont->GetCharProc("a");
    ASSERT_TRUE(pProc);
    unsigned char data[32] = {};
    pProc->Reset();
    const int n = static_cast<int>(pProc->Read(data, sizeof data));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(n)), "0 0 10 10 re");
    EXPECT_EQ(pFont->GetCharProc("a").Get(), pProc.Get()) << "kept";
    EXPECT_FALSE(pFont->GetCharProc("b"));
    // The missing procedure is kept as missing: adding it afterwards changes nothing.
    PDF::CObjectPtr pCharProcs = (*pFont->GetDictionary())["CharProcs"];
    pCharProcs->AddEntry("b", PDF::CObjectPtr(opened->GetFile()->GetObject(4, 0)));
    EXPECT_FALSE(pFont->GetCharProc("b"));
    EXPECT_FALSE(pFont->GetCharProc(nullptr));
}

TEST(Type3Font, NoBoxWithoutAMeasurer) {
    PDF::InstallFontObjects();
    ASSERT_EQ(PDF::GetCharProcMeasurer(), nullptr) << "the content layer is not linked here";
    SOpened opened(Type3FontPdf("/FontMatrix [0.001 0 0 0.001 0 0]"));
    PDF::CFont* pFont = Type3Of(opened);
    ASSERT_NE(pFont, nullptr);
    PDF::SFontRect box{1, 1, 2, 2};
    EXPECT_FALSE(pFont->ComputeFontBBox(box));
    EXPECT_EQ(box.x2, 0);
    EXPECT_EQ(pFont->GetFontType(), -1);
}

} // namespace
