// The content copier: what it writes for the operators of a content stream, which resources it
// copies into the target and under which names, its hooks and their order, and the state it
// leaves true where it writes at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copier_test_util.h"
#include "pdf/objects/values.h"

namespace {

using contenttest::SCopied;
using contenttest::Stream;

const char* const kIcc = "/ColorSpace << /CS0 [/ICCBased 6 0 R] >>";

std::vector<std::string> IccObject() {
    return {Stream("/N 1", std::string(128, '\0'))};
}

TEST(ContentCopier, DeviceColoursUseTheDeviceOperators) {
    SCopied<> rgb("/DeviceRGB cs 1 0 0 sc 0 0 10 10 re f");
    ASSERT_TRUE(rgb.m_bResult);
    EXPECT_EQ(rgb.m_out, "1 0 0 rg\n0 0 10 10 re\nf\n");
    SCopied<> gray("0.5 g 0 0 10 10 re f");
    EXPECT_EQ(gray.m_out, "0.5 g\n0 0 10 10 re\nf\n");
}

TEST(ContentCopier, DeviceSpaceWithoutColourPaintsItsInitialColour) {
    // The space alone sets black: the copy must not keep the gray set before.
    SCopied<> fill("0.5 g /DeviceRGB cs 0 0 10 10 re f");
    EXPECT_EQ(fill.m_out, "0.5 g\n0 0 0 rg\n0 0 10 10 re\nf\n");
    SCopied<> stroke("1 0 0 1 K /DeviceCMYK CS 0 0 m 5 5 l S");
    EXPECT_EQ(stroke.m_out, "1 0 0 1 K\n0 0 0 1 K\n0 0 m\n5 5 l\nS\n");
    // Inside a save, the initial colour is written before the q, so that it outlives it.
    SCopied<> saved("0.5 g /DeviceGray cs q 0 0 10 10 re f Q 0 0 5 5 re f");
    EXPECT_EQ(saved.m_out, "0.5 g\n0 g\nq\n0 0 10 10 re\nf\nQ\n0 0 5 5 re\nf\n");
}

TEST(ContentCopier, NamedColourSpacesAreCopied) {
    SCopied<> c("/CS0 cs 0.25 sc 0 0 10 10 re f", kIcc, IccObject());
    ASSERT_TRUE(c.m_bResult);
    EXPECT_EQ(c.m_out, "/CS0 cs\n0.25 scn\n0 0 10 10 re\nf\n");
    PDF::CObjectPtr p = c.Resource("ColorSpace", "CS0");
    ASSERT_FALSE(p.IsNull());
    EXPECT_TRUE(p->IsArray());
}

TEST(ContentCopier, SavesAreBalanced) {
    SCopied<> open("q q 0 0 m 10 10 l S");
    ASSERT_TRUE(open.m_bResult);
    EXPECT_EQ(open.m_out, "q\nq\n0 0 m\n10 10 l\nS\nQ\nQ\n");
    SCopied<> lone("Q");
    ASSERT_TRUE(lone.m_bResult);
    EXPECT_EQ(lone.m_out, "");
}

TEST(ContentCopier, PathsAreWrittenWhenPainted) {
    SCopied<> clip("0 0 10 10 re W n");
    EXPECT_EQ(clip.m_out, "0 0 10 10 re\nW\nn\n");
    SCopied<> unpainted("0 0 m 10 10 l");
    EXPECT_EQ(unpainted.m_out, "0 0 m\n10 10 l\nn\n");
    // The short curve operators reach the writer as full curves, which may write short again.
    SCopied<> curves("0 0 m 1 1 2 2 v 3 3 4 4 y S");
    EXPECT_EQ(curves.m_out, "0 0 m\n1 1 2 2 v\n3 3 4 4 y\nS\n");
}

TEST(ContentCopier, ParseEndingEarlyFails) {
    SCopied<> c("0 0 m 10 10 l S } 1 w");
    EXPECT_FALSE(c.m_bResult);
}

// The hooks are called in their order with the source objects.
class CHookRecorder : public PDF::CContentCopier {
public:
    using CContentCopier::CContentCopier;
    std::vector<std::string> m_calls;
    void BeginCopy(PDF::CParserContext* p) override {
        m_calls.push_back("BeginCopy");
        CContentCopier::BeginCopy(p);
    }
    void EndCopy() override {
        m_calls.push_back("EndCopy");
        CContentCopier::EndCopy();
    }
    PDF::CObjectPtr CopyDefaultColorSpace(const char* sz, PDF::CObject* p) override {
        m_calls.push_back(std::string("CopyDefaultColorSpace ") + sz);
        return CContentCopier::CopyDefaultColorSpace(sz, p);
    }
    PDF::CObjectPtr CopyColorSpace(PDF::CObject* p) override {
        m_calls.push_back("CopyColorSpace");
        return CContentCopier::CopyColorSpace(p);
    }
    PDF::CObjectPtr CopyExtGState(PDF::CObject* p) override {
        m_calls.push_back("CopyExtGState");
        return CContentCopier::CopyExtGState(p);
    }
    PDF::CObjectPtr CopyFont(PDF::CObject* p) override {
        m_calls.push_back("CopyFont");
        return CContentCopier::CopyFont(p);
    }
    PDF::CObjectPtr CopyProperties(PDF::CObject* p) override {
        m_calls.push_back("CopyProperties");
        return CContentCopier::CopyProperties(p);
    }
    std::string Calls() const {
        std::string s;
        for (const std::string& c : m_calls)
            s += c + "; ";
        return s;
    }
};

TEST(ContentCopier, HooksRunInOrder) {
    SCopied<CHookRecorder> c(
        "/GS1 gs /CS0 cs /CS0 cs /OC /L1 BDC EMC BT /F1 12 Tf (a) Tj ET",
        "/ColorSpace << /CS0 [/ICCBased 6 0 R] /DefaultRGB [/ICCBased 6 0 R] >> "
        "/ExtGState << /GS1 << /LW 2 >> >> /Font << /F1 7 0 R >>",
        {Stream("/N 3", std::string(128, '\0')), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    ASSERT_TRUE(c.m_bResult);
    EXPECT_EQ(c.m_pCopier->Calls(),
              "CopyDefaultColorSpace DefaultRGB; CopyColorSpace; BeginCopy; CopyExtGState; "
              "CopyColorSpace; CopyProperties; CopyFont; EndCopy; ");
    EXPECT_FALSE(c.Resource("ColorSpace", "DefaultRGB").IsNull());
    EXPECT_FALSE(c.Resource("Properties", "L1").IsNull());
    EXPECT_FALSE(c.Resource("Font", "F1").IsNull());
    EXPECT_TRUE(c.Has("/F1 12 Tf\n")) << c.m_out;
}

TEST(ContentCopier, MarkedContentWithInlinePropertiesCopiesNothing) {
    SCopied<> c("/Span << /ActualText (x) >> BDC EMC");
    EXPECT_TRUE(c.m_pResources["Properties"].IsNull() || c.m_pResources["Properties"]->GetSize() == 0);
    EXPECT_TRUE(c.Has("/Span <<")) << c.m_out;
}

TEST(ContentCopier, ResourceNamesBindToTheirObjects) {
    // The target already holds /GS1 and /CS0 for other objects: the copies go in under new
    // names and the operators use them.
    PDF::CObjectPtr pForeignState;
    auto prepare = [&](PDF::CContentCopier&, PDF::CObject* pResources) {
        pForeignState = new PDF::CDictionaryObject();
        pForeignState->AddEntry("LW", PDF::CObjectPtr(new PDF::CIntegerObject(9)));
        PDF::CObjectPtr pStates(new PDF::CDictionaryObject());
        pStates->AddEntry("GS1", pForeignState);
        pResources->AddEntry("ExtGState", pStates);
        PDF::CObjectPtr pSpaces(new PDF::CDictionaryObject());
        pSpaces->AddEntry("CS0", PDF::CObjectPtr(new PDF::CNameObject("DeviceGray")));
        pResources->AddEntry("ColorSpace", pSpaces);
    };
    SCopied<> c("/GS1 gs /CS0 cs 0.5 sc 0 0 1 1 re f /GS1 gs /CS0 cs 0 0 1 1 re f",
                std::string(kIcc) + " /ExtGState << /GS1 << /LW 2 >> >>", IccObject(), 0, prepare);
    ASSERT_TRUE(c.m_bResult);
    EXPECT_EQ(c.Resource("ExtGState", "GS1").Get(), pForeignState.Get());
    PDF::CObjectPtr pStates = c.m_pResources["ExtGState"];
    ASSERT_EQ(pStates->GetSize(), 2);
    const std::string gs = pStates->GetKey(pStates->GetNext(pStates->GetBegin()));
    EXPECT_NE(gs, "GS1");
    PDF::CObjectPtr pSpaces = c.m_pResources["ColorSpace"];
    ASSERT_EQ(pSpaces->GetSize(), 2);
    const std::string cs = pSpaces->GetKey(pSpaces->GetNext(pSpaces->GetBegin()));
    EXPECT_TRUE(c.Resource("ColorSpace", cs.c_str())->IsArray());
    // Both uses are written with the new names, and each copy went in once.
    const std::string expected = "/" + gs + " gs\n/" + cs + " cs\n0.5 scn\n0 0 1 1 re\nf\n/" + gs + " gs\n/" +
                                 cs + " cs\n0 0 1 1 re\nf\n";
    EXPECT_EQ(c.m_out, expected);
}

TEST(ContentCopier, NameStandingForTheSameCopyIsReused) {
    // The first copy of the same source resource went in before under this name.
    std::unique_ptr<SCopied<>> pFirst;
    auto prepare = [&](PDF::CContentCopier& copier, PDF::CObject* pResources) {
        PDF::CObjectPtr pSource = copier.GetDocument()->GetPage(1).GetResourcesDict()["ExtGState"]["GS1"];
        PDF::CObjectPtr pCopy = copier.GetOwner()->Traverse(pSource);
        PDF::CObjectPtr pStates(new PDF::CDictionaryObject());
        pStates->AddEntry("GS1", pCopy);
        pResources->AddEntry("ExtGState", pStates);
    };
    SCopied<> c("/GS1 gs", "/ExtGState << /GS1 6 0 R >>", {"<< /LW 2 >>"}, 0, prepare);
    EXPECT_EQ(c.m_out, "/GS1 gs\n");
    EXPECT_EQ(c.m_pResources["ExtGState"]->GetSize(), 1);
}

TEST(ContentCopier, FontFromAnExtGStateGetsAName) {
    SCopied<> c("/GS1 gs BT (a) Tj ET", "/ExtGState << /GS1 << /Font [6 0 R 10] >> >>",
                {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    ASSERT_TRUE(c.m_bResult);
    PDF::CObjectPtr pFonts = c.m_pResources["Font"];
    ASSERT_FALSE(pFonts.IsNull());
    ASSERT_EQ(pFonts->GetSize(), 1);
    const std::string name = pFonts->GetKey(pFonts->GetBegin());
    EXPECT_EQ(name.compare(0, 1, "F"), 0);
    // The ExtGState set that font: the copy writes no Tf of its own.
    EXPECT_FALSE(c.Has("Tf")) << c.m_out;
}

TEST(ContentCopier, InlineImages) {
    // A named colour space stays a name, and its resource is copied.
    SCopied<> named("BI /W 1 /H 1 /BPC 8 /CS /CS0 ID \x80 EI", kIcc, IccObject());
    ASSERT_TRUE(named.m_bResult);
    EXPECT_TRUE(named.Has("/CS /CS0")) << named.m_out;
    EXPECT_FALSE(named.Resource("ColorSpace", "CS0").IsNull());
    // PDF/A targets lose the interpolation flag.
    SCopied<> plain("BI /W 1 /H 1 /BPC 8 /CS /G /I true ID \x80 EI");
    EXPECT_TRUE(plain.Has("/I true")) << plain.m_out;
    SCopied<> pdfa("BI /W 1 /H 1 /BPC 8 /CS /G /I true ID \x80 EI", "", {}, 0x1701);
    EXPECT_FALSE(pdfa.Has("/I ")) << pdfa.m_out;
    EXPECT_TRUE(pdfa.Has("ID\n\x80\nEI")) << pdfa.m_out;
}

TEST(ContentCopier, ExtGStateValuesAreWhatTheContentHas) {
    // The second "5 w" takes the width back from the ExtGState's 2.
    SCopied<> width("5 w 0 0 m 1 1 l S /GSw2 gs 5 w 0 0 m 1 1 l S", "/ExtGState << /GSw2 << /LW 2 >> >>");
    EXPECT_EQ(width.m_out, "5 w\n0 0 m\n1 1 l\nS\n/GSw2 gs\n5 w\n0 0 m\n1 1 l\nS\n");
    // A width asked for before the ExtGState is overridden by it, and not written after it.
    SCopied<> before("3 w /GSw2 gs 0 0 m 1 1 l S", "/ExtGState << /GSw2 << /LW 2 >> >>");
    EXPECT_EQ(before.m_out, "/GSw2 gs\n0 0 m\n1 1 l\nS\n");
    // The same for the transparency the writer itself would write.
    SCopied<> alpha("/GSa gs 0 0 1 1 re f", "/ExtGState << /GSa << /ca 0.5 >> >>");
    EXPECT_EQ(alpha.m_out, "/GSa gs\n0 0 1 1 re\nf\n");
}

TEST(ContentCopier, ExtGStateThatIsNotThereIsLeftOut) {
    // A name without resource, and one whose resource is no dictionary: nothing is set, so
    // nothing is written, and the names stay out of the copy's resources.
    for (const char* szResources : {"", "/ExtGState << /GS1 << /LW 2 >> >>", "/ExtGState << /GS0 5 >>"}) {
        SCopied<> c("/GS0 gs 0 0 1 1 re f", szResources);
        EXPECT_EQ(c.m_out, "0 0 1 1 re\nf\n") << szResources;
        EXPECT_TRUE(c.Resource("ExtGState", "GS0").IsNull()) << szResources;
    }
}

TEST(ContentCopier, FullStateWritesEveryParameterSet) {
    auto full = [](PDF::CContentCopier& copier, PDF::CObject*) { copier.SetWriteFullState(); };
    SCopied<> c("1 w 0 J 0 0 m 1 1 l S", "", {}, 0, full);
    EXPECT_TRUE(c.Has("1 w\n")) << c.m_out;
    EXPECT_TRUE(c.Has("0 J\n")) << c.m_out;
    SCopied<> lazy("1 w 0 J 0 0 m 1 1 l S");
    EXPECT_FALSE(lazy.Has(" w\n")) << lazy.m_out;
}

} // namespace
