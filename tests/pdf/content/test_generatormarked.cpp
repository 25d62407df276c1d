// Marked-content operators written where called, ExtGState entries applied to the requested
// state (and written by the next flush), and circles.
#include <gtest/gtest.h>

#include <string>

#include "../../common/testregex.h"
#include "../document/document_test_util.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/lexer.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

namespace {

using Op = PDF::CContentParserBase::SOperand;
using PDF::CObjectPtr;

// Sets nothing but the token type, which is enough for tokens without a value, such as the
// dictionary brackets or null. Name and Int start from it and fill in their value.
Op Kind(int nType) {
    Op o;
    o.m_nType = nType;
    return o;
}
Op Name(const char* sz) {
    Op o = Kind(PDF::eTokName);
    o.m_name = PDF::CName(sz);
    return o;
}
Op Int(int n) {
    Op o = Kind(PDF::eTokInteger);
    o.m_nValue = n;
    return o;
}

// The generator is the last member because members are constructed in declaration order and its
// constructor takes pointers from the document, resources and stream. Moved up, it would read
// members not yet built.
struct SWriter {
    SWriter()
        : m_pResources(new PDF::CDictionaryObject()), m_pStream(new BSE::CMemoryStream()),
          m_generator(m_doc.m_pDocument.get(), m_pResources.Get(), m_pStream.Get()) {}
    // Closes the generator before asking for the stream's length, so that whatever closing writes
    // is counted. Call it last.
    std::string Finish() {
        m_generator.Close();
        std::string s(static_cast<size_t>(m_pStream->GetLength()), '\0');
        m_pStream->ReadAt(0, reinterpret_cast<unsigned char*>(s.data()), s.size());
        return s;
    }
    doctest::SCreated m_doc;
    CObjectPtr m_pResources;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pStream;
    PDF::CContentGeneratorEx m_generator;
};

CObjectPtr Array(std::initializer_list<CObjectPtr> elements) {
    CObjectPtr p(new PDF::CArrayObject());
    for (const CObjectPtr& e : elements)
        p->Add(e);
    return p;
}
CObjectPtr N(const char* sz) { return CObjectPtr(new PDF::CNameObject(sz)); }
CObjectPtr R(double d) { return CObjectPtr(new PDF::CRealObject(d)); }
CObjectPtr I(int n) { return CObjectPtr(new PDF::CIntegerObject(n)); }

TEST(GeneratorMarked, Operators) {
    SWriter w;
    PDF::CContentGeneratorEx& g = w.m_generator;
    // The property list is passed as flat tokens, brackets included, so <</MCID 3 >> counts as 4
    // operands.
    const Op props[4] = {Kind(PDF::eTokDictBegin), Name("MCID"), Int(3), Kind(PDF::eTokDictEnd)};
    g.BeginMarkedContent("Span", props, 4);
    g.EndMarkedContent();
    g.BeginMarkedContent("Artifact", nullptr, 0);
    g.MoveTo(0, 0);
    g.EndMarkedContent(); // written where called, inside the path
    g.LineTo(1, 1);
    g.Stroke();
    Op s = Kind(PDF::eTokString);
    s.m_string = "x";
    // The final eTokEnd is counted among the 7 but adds nothing to the output. No space follows a
    // string, hence (x)/B in the expected text.
    const Op point[7] = {Kind(PDF::eTokDictBegin), Name("A"), s, Name("B"), Kind(PDF::eTokNull), Kind(PDF::eTokDictEnd),
                         Kind(PDF::eTokEnd)};
    g.WriteMarkedContentPoint("P", point, 7);
    g.WriteMarkedContentPoint("Q", nullptr, 0);
    // A dictionary object is written with line breaks, unlike the operand list above. A null
    // dictionary gives BMC with the tag alone.
    CObjectPtr pDict(new PDF::CDictionaryObject());
    pDict->AddEntry("MCID", I(5));
    g.BeginMarkedContentWithProperties("Span", pDict.Get());
    g.BeginMarkedContentWithProperties("X", nullptr);
    // The last Span and X are still open here, and closing the generator adds no EMC for them.
    EXPECT_EQ(w.Finish(), "/Span <</MCID 3 >>BDC\nEMC\n/Artifact BMC\n0 0 m\nEMC\n1 1 l\nS\n"
                          "/P <</A (x)/B null >>DP\n/Q MP\n/Span <<\n/MCID 5\n>>BDC\n/X BMC\n");
}

TEST(GeneratorMarked, ExtGStateEntries) {
    SWriter w;
    PDF::CContentGeneratorEx& g = w.m_generator;
    PDF::CGraphicsState& r = g.GetRequestedState();
    // The entry nests the dash array and the phase, [[3 2 1] 0.5], with integers and reals mixed.
    g.SetGraphicsStateParameter("D", Array({Array({R(3), I(2), I(1)}), R(0.5)}).Get());
    EXPECT_EQ(r.m_nDashCount, 3);
    EXPECT_EQ(r.m_dDashPhase, 0.5);
    EXPECT_EQ(r.m_aDashValues[0], 3);
    // In an array of blend modes an unknown name is passed over: Foo is skipped and Multiply gives
    // 1.
    g.SetGraphicsStateParameter("BM", Array({N("Foo"), N("Multiply")}).Get());
    EXPECT_EQ(r.m_nBlendMode, 1);
    g.SetGraphicsStateParameter("LW", I(4));
    g.SetGraphicsStateParameter("ML", R(0.5));
    EXPECT_EQ(r.m_dMiterLimit, 0.5);
    g.SetGraphicsStateParameter("ca", R(0.25));
    // F9 is a name and not a font dictionary, so the size is taken and the font stays null.
    g.SetGraphicsStateParameter("Font", Array({N("F9"), I(12)}).Get());
    EXPECT_EQ(r.m_dFontSize, 12);
    EXPECT_EQ(r.m_pFont, nullptr);
    CObjectPtr pMask(new PDF::CDictionaryObject());
    pMask->AddEntry("S", N("Luminosity"));
    g.SetGraphicsStateParameter("SMask", pMask.Get());
    EXPECT_EQ(r.m_pSoftMask.Get(), pMask.Get());
    g.SetGraphicsStateParameter("Unknown", I(1));
    g.MoveTo(0, 0);
    g.LineTo(1, 0);
    g.Stroke();
    const std::string s = w.Finish();
    // Blend mode, alpha and soft mask go through a single gs, while width, miter limit and dash
    // use their own operators. The order is the writer's: the dash was set first but is written
    // last.
    EXPECT_TRUE(testregex::Match(s, "/GS\\d+ gs\n4 w\n0.5 M\n\\[3 2 1 \\] 0.5 d\n0 0 m\n1 0 l\nS\n")) << s;

    SWriter w2;
    PDF::CGraphicsState& r2 = w2.m_generator.GetRequestedState();
    w2.m_generator.SetGraphicsStateParameter("D", Array({Array({}), I(0)}).Get());
    EXPECT_EQ(r2.m_nDashCount, 0);
    w2.m_generator.SetGraphicsStateParameter("BM", N("Foo"));
    EXPECT_EQ(r2.m_nBlendMode, 0);
    w2.m_generator.SetGraphicsStateParameter("BM", N("Luminosity"));
    EXPECT_EQ(r2.m_nBlendMode, 15);
    w2.m_generator.SetGraphicsStateParameter("SMask", pMask.Get());
    // None removes the mask set just before; without that earlier call the null check would prove
    // nothing.
    w2.m_generator.SetGraphicsStateParameter("SMask", N("None"));
    EXPECT_TRUE(r2.m_pSoftMask.IsNull());
    w2.m_generator.SetGraphicsStateParameter("OP", CObjectPtr(new PDF::CBooleanObject(true)).Get());
    w2.m_generator.SetGraphicsStateParameter("OPM", I(1));
    EXPECT_TRUE(r2.m_bStrokeOverprint);
    EXPECT_EQ(r2.m_nOverprintMode, 1);
}

TEST(GeneratorMarked, Circle) {
    SWriter w;
    // The path starts at the rightmost point, 20 10, and runs counter-clockwise in four curves.
    // Control points lie 10 * 0.5523 = 5.523 from the axes through the centre, giving 15.523 and
    // 4.477.
    EXPECT_TRUE(w.m_generator.AddCircle(10, 10, 10));
    w.m_generator.Fill();
    EXPECT_EQ(w.Finish(), "20 10 m\n20 15.522847498307936 15.522847498307936 20 10 20 c\n"
                          "4.477152501692064 20 0 15.522847498307936 0 10 c\n"
                          "0 4.477152501692064 4.477152501692064 0 10 0 c\n"
                          "15.522847498307936 0 20 4.477152501692064 20 10 c\nf\n");
}

} // namespace
