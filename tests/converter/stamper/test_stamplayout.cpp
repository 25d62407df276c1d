// Stamp layout (extent, graphics-state stack) and the placement matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "converter/stamper/stampvisitors.h"

namespace {

BSE::CRect Placed(const PDF::CXOStamp& stamp, double w, double h, const BSE::CRect& page, int nRotate) {
    BSE::CTransformMatrix m;
    EXPECT_TRUE(stamp.ComputePlacement(BSE::CRect(0, 0, w, h), page, nRotate, m));
    BSE::CRect r(0, 0, w, h);
    m.TransformRect(r);
    return r;
}

void ExpectRect(const BSE::CRect& r, double x1, double y1, double x2, double y2) {
    EXPECT_NEAR(r.x1, x1, 1e-6);
    EXPECT_NEAR(r.y1, y1, 1e-6);
    EXPECT_NEAR(r.x2, x2, 1e-6);
    EXPECT_NEAR(r.y2, y2, 1e-6);
}

TEST(StampLayout, PlacementFromThePageEdges) {
    const BSE::CRect a4(0, 0, 595, 842);
    BSE::CObjectPtr<PDF::CXOStamp> pStamp(new PDF::CXOStamp());
    pStamp->m_relX = -10;
    pStamp->m_relY = -10;
    // Upper right corner, 10 from both edges: origin (485, 782).
    ExpectRect(Placed(*pStamp, 100, 50, a4, 0), 485, 782, 585, 832);
    // The page turned: the stamp stays at the reader's upper right.
    // Rotate 90 (shown turned clockwise): the reader's right edge is the page's top, the
    // reader's top edge the page's left.
    ExpectRect(Placed(*pStamp, 100, 50, a4, 90), 10, 732, 60, 832);
    ExpectRect(Placed(*pStamp, 100, 50, a4, 180), 10, 10, 110, 60);
    ExpectRect(Placed(*pStamp, 100, 50, a4, 270), 535, 10, 585, 110);
    // Relative to A4 on A3: the stamp and its offsets grow by 1191 / 842; shrink keeps 1.
    const BSE::CRect a3(0, 0, 842, 1191);
    pStamp->m_nScale = 1;
    const double f = 1191.0 / 842;
    ExpectRect(Placed(*pStamp, 100, 50, a3, 0), 842 - 10 * f - 100 * f, 1191 - 10 * f - 50 * f, 842 - 10 * f,
               1191 - 10 * f);
    pStamp->m_nScale = 2;
    ExpectRect(Placed(*pStamp, 100, 50, a3, 0), 732, 1131, 832, 1181);
    // A landscape page with automatic orientation is a page turned by 270.
    pStamp->m_nScale = 0;
    pStamp->m_bAutoOrientation = true;
    const BSE::CRect landscape(0, 0, 842, 595);
    BSE::CObjectPtr<PDF::CXOStamp> pTurned(new PDF::CXOStamp());
    pTurned->m_relX = -10;
    pTurned->m_relY = -10;
    const BSE::CRect r1 = Placed(*pStamp, 100, 50, landscape, 0);
    const BSE::CRect r2 = Placed(*pTurned, 100, 50, landscape, 270);
    ExpectRect(r1, r2.x1, r2.y1, r2.x2, r2.y2);
    // Centered and in the middle; a page box that does not start at the origin.
    BSE::CObjectPtr<PDF::CXOStamp> pCentered(new PDF::CXOStamp());
    pCentered->m_bCenter = pCentered->m_bMiddle = true;
    ExpectRect(Placed(*pCentered, 100, 50, BSE::CRect(100, 100, 300, 300), 0), 150, 175, 250, 225);
}

TEST(StampLayout, StampRotation) {
    const BSE::CRect a4(0, 0, 595, 842);
    BSE::CObjectPtr<PDF::CXOStamp> pStamp(new PDF::CXOStamp());
    pStamp->m_relX = 10;
    pStamp->m_relY = 10;
    // Turned clockwise by 90 at the lower left: the extents swap and stay on the page.
    pStamp->m_nRotate = 90;
    ExpectRect(Placed(*pStamp, 100, 50, a4, 0), 10, 10, 60, 110);
    pStamp->m_nRotate = 180;
    ExpectRect(Placed(*pStamp, 100, 50, a4, 0), 10, 10, 110, 60);
    // -90 takes the last case of the adjustment: turned counter-clockwise about the origin.
    pStamp->m_nRotate = -90;
    ExpectRect(Placed(*pStamp, 100, 50, a4, 0), -40, 10, 10, 110);
    // Transverse: centred along the diagonal.
    BSE::CObjectPtr<PDF::CXOStamp> pDiagonal(new PDF::CXOStamp());
    pDiagonal->m_bTransverse = true;
    BSE::CTransformMatrix m;
    pDiagonal->ComputePlacement(BSE::CRect(0, 0, 100, 20), a4, 0, m);
    double cx = 50, cy = 10;
    m.TransformPoint(cx, cy);
    EXPECT_NEAR(cx, 297.5, 1e-6);
    EXPECT_NEAR(cy, 421, 1e-6);
    EXPECT_NEAR(std::atan2(m.b, m.a), std::atan(842.0 / 595), 1e-9);
}

TEST(StampLayout, ExtentAndStack) {
    BSE::CObjectPtr<PDF::CXOStamp> pStamp(new PDF::CXOStamp());
    BSE::CObjectPtr<PDF::CXOStampInstance> pInstance(new PDF::CXOStampInstance(0, pStamp.Get()));
    {
        PDF::StampList<PDF::CStampOperator> ops;
        BSE::CObjectPtr<PDF::CSOpRectangle> pRect(new PDF::CSOpRectangle());
        pRect->m_rect = BSE::CRect(10.2, 5.5, 100.4, 50.1);
        ops.push_back(pRect);
        PDF::CStampSizeCalculator calculator(nullptr, pInstance.Get());
        BSE::CRect extent;
        ASSERT_TRUE(calculator.Calculate(extent, ops));
        ExpectRect(extent, 0, 0, 101, 51);
    }
    {
        // Content only at negative coordinates has no extent.
        PDF::StampList<PDF::CStampOperator> ops;
        BSE::CObjectPtr<PDF::CSOpRectangle> pRect(new PDF::CSOpRectangle());
        pRect->m_rect = BSE::CRect(-30, -30, -10, -10);
        ops.push_back(pRect);
        PDF::CStampSizeCalculator calculator(nullptr, pInstance.Get());
        BSE::CRect extent;
        ASSERT_TRUE(calculator.Calculate(extent, ops));
        ExpectRect(extent, 0, 0, 0, 0);
    }
    for (int nSaves : {63, 64}) {
        PDF::StampList<PDF::CStampOperator> ops;
        for (int i = 0; i < nSaves; ++i)
            ops.push_back(new PDF::CSOpSave());
        PDF::CStampSizeCalculator calculator(nullptr, pInstance.Get());
        BSE::CRect extent;
        EXPECT_EQ(calculator.Calculate(extent, ops), nSaves == 63);
        if (nSaves == 64)
            EXPECT_EQ(PDF::StampTextToUtf8(calculator.GetMessage()), "Graphics state stack overflow.");
    }
    PDF::StampList<PDF::CStampOperator> ops;
    ops.push_back(new PDF::CSOpRestore());
    PDF::CStampSizeCalculator calculator(nullptr, pInstance.Get());
    BSE::CRect extent;
    EXPECT_FALSE(calculator.Calculate(extent, ops));
    EXPECT_EQ(PDF::StampTextToUtf8(calculator.GetMessage()), "Graphics state stack underflow.");
}

TEST(StampLayout, VisitingStopsAtTheFirstFalse) {
    struct CCounter : PDF::CStampOperatorVisitor {
        int m_nVisits = 0;
        bool VisitSave(PDF::CSOpSave&) override { return ++m_nVisits < 2; }
    } counter;
    PDF::StampList<PDF::CStampOperator> ops;
    for (int i = 0; i < 5; ++i)
        ops.push_back(new PDF::CSOpSave());
    ops.push_back(new PDF::CSOpText()); // a text without lines visits fine
    EXPECT_FALSE(PDF::VisitStampOperators(counter, ops));
    EXPECT_EQ(counter.m_nVisits, 2);
    PDF::StampList<PDF::CStampOperator> texts;
    texts.push_back(new PDF::CSOpText());
    EXPECT_TRUE(PDF::VisitStampOperators(counter, texts));
    // An instance of a stamp without size has the empty box at the origin.
    BSE::CObjectPtr<PDF::CXOStamp> pStamp(new PDF::CXOStamp());
    BSE::CObjectPtr<PDF::CXOStampInstance> pInstance(new PDF::CXOStampInstance(0, pStamp.Get()));
    BSE::CRect box(1, 1, 2, 2);
    EXPECT_TRUE(pInstance->GetBBox(box));
    ExpectRect(box, 0, 0, 0, 0);
}

} // namespace
