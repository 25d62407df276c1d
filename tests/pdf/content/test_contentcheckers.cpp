// The q/Q checker: the top-level state flag, the unmatched-Q errors and the repaired contents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../document/document_test_util.h"
#include "pdf/content/contentcheckers.h"
#include "pdf/objects/values.h"
#include "pdf/document/btree.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/utilities.h"
#include "streams/memorystream.h"

namespace {

using PDF::CObjectPtr;

// Tests two checkers on pages built in memory: one balances q and Q and tells whether the state
// changed at the top level, the other tells whether a page uses colour. ContentStream turns text
// into an encoded stream object, and Data reads such a stream back. SChecked runs the first
// checker in its constructor, so a test only looks at the flag, the reports and the resulting
// streams. SColorPage keeps one document and one resource dictionary for several questions, so its
// reports add up from call to call.
CObjectPtr ContentStream(PDF::CDocument* pDocument, const std::string& text) {
    CObjectPtr p = pDocument->GetFile()->CreateIndirectObject(0, 0, 3);
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, text.size() + 16));
    pData->Write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // Writing has moved the position to the end of the text; encoding has to start from the
    // beginning.
    pData->Reset();
    p->Encode(pData.Get(), nullptr, nullptr);
    return p;
}

// Reads in pieces of 256 bytes until a read returns zero or less. A missing stream gives an empty
// string, the same as a stream without data.
std::string Data(PDF::CObject* p) {
    BSE::CObjectPtr<PDF::IByteStream> s(p->OnGetDecodedStream());
    std::string out;
    unsigned char buf[256];
    for (;;) {
        const int64_t n = s.IsNull() ? 0 : s->Read(buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    }
    return out;
}

// The document is declared before the page, so it is destroyed after it.
struct SChecked {
    doctest::SCreated m_doc;
    PDF::CPage m_page;
    bool m_bChanged = false;

    // One page whose Contents is the stream of the text (an array of it with bArray).
    explicit SChecked(const std::string& content, bool bArray = false) {
        PDF::InstallContentServices();
        PDF::CDocument* pDocument = m_doc.m_pDocument.get();
        // The page is not appended to the page tree; the checker is given the page itself.
        CObjectPtr pPage = pDocument->GetPageTree()->CreatePageObject();
        pPage->AddEntry("MediaBox", PDF::CreateRectArray(BSE::CRect(0, 0, 100, 100)));
        pPage->AddEntry("Resources", CObjectPtr(new PDF::CDictionaryObject()));
        CObjectPtr pStream = ContentStream(pDocument, content);
        if (bArray) {
            CObjectPtr pArray(new PDF::CArrayObject());
            pArray->Add(pStream);
            pPage->AddEntry("Contents", pArray);
        } else {
            pPage->AddEntry("Contents", pStream);
        }
        m_page = PDF::CPage(pPage);
        // EXPECT rather than ASSERT, as a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(PDF::CContentqQChecker::CheckPage(pDocument, m_page, m_bChanged));
    }
    // The data of each stream of Contents.
    std::vector<std::string> Contents() {
        std::vector<std::string> out;
        CObjectPtr p = m_page.GetContentsEntry();
        if (p.IsNull())
            return out;
        if (!p->IsArray())
            return {Data(p.Get())};
        for (int i = 0; i < p->GetSize(); ++i)
            out.push_back(Data(p[i].Get()));
        return out;
    }
};

// Setting a value the state already has is no change: "0 g" is the initial black, but "0 0 0 rg"
// counts because it also leaves DeviceGray. Changes between q and Q do not count, nor do the
// leading and text matrix set in the BT row, while Tc, Tr and a clip do. Marked content gives no
// protection, as the BMC row shows.
TEST(qQChecker, TopLevelChanges) {
    struct SCase {
        const char* szContent;
        bool bChanged;
    } cases[] = {
        {"q 1 0 0 1 5 5 cm Q", false},
        {"1 0 0 1 5 5 cm", true},
        {"0 g", false},
        {"0.5 g", true},
        {"1 g", true},
        {"0 0 0 rg", true},
        {"/DeviceGray cs", false},
        {"/DeviceRGB CS", true},
        {"q 2 Tr BT /F1 12 Tf (x) Tj ET Q", false},
        {"2 Tr BT /F1 12 Tf (x) Tj ET", true},
        {"BT 14 TL 1 0 0 1 5 5 Tm (x) Tj ET 0 0 m 5 5 l S", false},
        {"0 0 10 10 re W n", true},
        {"/BDC1 BMC 3 w EMC", true},
        {"1 Tc", true},
        {"/GS1 gs", true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szContent);
        SChecked checked(c.szContent);
        EXPECT_EQ(checked.m_bChanged, c.bChanged);
        EXPECT_EQ(checked.Contents(), std::vector<std::string>{c.szContent});  // balanced: unchanged
    }
}

TEST(qQChecker, UnmatchedRestoresAndOpenSavesAreBalanced) {
    // The two Q have nothing to restore, so a stream with two q goes in front. The q at the end
    // stays open, so a stream with one Q follows. The original stream between them keeps its
    // bytes.
    SChecked checked("Q Q q");
    // One report for each unmatched Q.
    EXPECT_EQ(checked.m_doc.m_recorder.Count(0x80410321), 2);
    EXPECT_EQ(checked.Contents(), (std::vector<std::string>{"q\nq\n", "Q Q q", "Q\n"}));
}

TEST(qQChecker, ArrayContentsGetTheirRepairInPlace) {
    // Only the side that needs a repair gets a stream: two open saves add "Q Q" at the end and
    // nothing in front. The w lies inside both saves, so the flag stays false.
    SChecked checked("q q 1 w", true);
    EXPECT_FALSE(checked.m_bChanged);
    EXPECT_EQ(checked.Contents(), (std::vector<std::string>{"q q 1 w", "Q\nQ\n"}));
    SChecked restores("Q", true);
    EXPECT_EQ(restores.Contents(), (std::vector<std::string>{"q\n", "Q"}));
}

TEST(qQChecker, DeeplyNestedSavesAreAllClosed) {
    std::string content;
    // Deep enough to show that the number of open saves is not cut off at a small limit.
    for (int i = 0; i < 40000; ++i)
        content += "q ";
    SChecked checked(content);
    const std::vector<std::string> contents = checked.Contents();
    // Stops the test here if the repair is missing, since the next line reads the second element.
    ASSERT_EQ(contents.size(), 2u);
    // Each closing line is a Q and a line feed, two bytes, so 80000 in total.
    EXPECT_EQ(contents[1].size(), 2u * 40000);
}

} // namespace

namespace {

// A page with the content and resources; the answer of PageUsesColor.
struct SColorPage {
    doctest::SCreated m_doc;
    // Pages, forms and tiling patterns are given this same dictionary, which is what lets a form
    // or pattern name itself.
    CObjectPtr m_pResources{new PDF::CDictionaryObject()};
    CObjectPtr m_pXObjects{new PDF::CDictionaryObject()};

    SColorPage() {
        PDF::InstallContentServices();
        // Added while still empty; AddImage and AddForm fill it later through m_pXObjects.
        m_pResources->AddEntry("XObject", m_pXObjects);
    }
    PDF::CDocument* Doc() { return m_doc.m_pDocument.get(); }
    // An 8- or 16-bit DeviceRGB image of the pixel bytes.
    void AddImage(const char* szName, int nBits, const std::string& samples, int nWidth) {
        CObjectPtr p = ContentStream(Doc(), samples);
        p->AddEntry("Type", CObjectPtr(new PDF::CNameObject("XObject")));
        p->AddEntry("Subtype", CObjectPtr(new PDF::CNameObject("Image")));
        p->AddEntry("Width", CObjectPtr(new PDF::CIntegerObject(nWidth)));
        p->AddEntry("Height", CObjectPtr(new PDF::CIntegerObject(1)));
        p->AddEntry("ColorSpace", CObjectPtr(new PDF::CNameObject("DeviceRGB")));
        p->AddEntry("BitsPerComponent", CObjectPtr(new PDF::CIntegerObject(nBits)));
        m_pXObjects->AddEntry(szName, p);
    }
    void AddForm(const char* szName, const std::string& content) {
        CObjectPtr p = ContentStream(Doc(), content);
        p->AddEntry("Subtype", CObjectPtr(new PDF::CNameObject("Form")));
        p->AddEntry("BBox", PDF::CreateRectArray(BSE::CRect(0, 0, 10, 10)));
        p->AddEntry("Resources", m_pResources);
        m_pXObjects->AddEntry(szName, p);
    }
    // Appends a new page on each call and asks about the last one, so one object can answer
    // several questions. Pages of earlier calls stay in the document.
    bool UsesColor(const std::string& content) {
        CObjectPtr pPage = Doc()->GetPageTree()->CreatePageObject();
        pPage->AddEntry("MediaBox", PDF::CreateRectArray(BSE::CRect(0, 0, 100, 100)));
        pPage->AddEntry("Resources", m_pResources);
        pPage->AddEntry("Contents", ContentStream(Doc(), content));
        EXPECT_TRUE(Doc()->AppendPage(PDF::CPage(pPage)));
        return PDF::CColorChecker::PageUsesColor(Doc(), Doc()->GetPageCount());
    }
};

// Equal components count as grey, in RGB as well as in the first three of CMYK, whatever the black
// value is. Setting a colour is enough without painting, as "q 0 0 1 RG Q" shows, and sh counts
// although no shading Sh0 is defined.
TEST(ColorChecker, ColourOperators) {
    struct SCase {
        const char* szContent;
        bool bColor;
    } cases[] = {
        {"1 0 0 rg 0 0 5 5 re f", true},     {"0.3 0.3 0.3 rg", false}, {"0.2 0.2 0.2 0.9 k", false},
        {"0 0 0 0 k", false},                {"0.5 g 1 G", false},      {"/DeviceRGB CS 0 1 0 SC", true},
        {"/Sh0 sh", true},                   {"q 0 0 1 RG Q", true},    {"BT (x) Tj ET", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szContent);
        SColorPage page;
        EXPECT_EQ(page.UsesColor(c.szContent), c.bColor);
    }
}

// A separation over DeviceRGB from white to the full-tint colour.
CObjectPtr Separation(const char* szFullTint) {
    // A type 2 function with exponent 1 runs in a straight line from C0, white, to C1. A tint of
    // 0.7 towards 1 0 0 gives 1 0.3 0.3.
    CObjectPtr pFunction(new PDF::CDictionaryObject());
    pFunction->AddEntry("FunctionType", CObjectPtr(new PDF::CIntegerObject(2)));
    pFunction->AddEntry("N", CObjectPtr(new PDF::CIntegerObject(1)));
    CObjectPtr pDomain(new PDF::CArrayObject()), pC0(new PDF::CArrayObject()), pC1(new PDF::CArrayObject());
    pDomain->Add(CObjectPtr(new PDF::CIntegerObject(0)));
    pDomain->Add(CObjectPtr(new PDF::CIntegerObject(1)));
    for (int i = 0; i < 3; ++i) {
        pC0->Add(CObjectPtr(new PDF::CIntegerObject(1)));
        // The numbers must be three characters long with one space between them, since the i-th is
        // read at offset 4 * i; atof stops at the space.
        pC1->Add(CObjectPtr(new PDF::CRealObject(std::atof(szFullTint + 4 * i))));
    }
    pFunction->AddEntry("Domain", pDomain);
    pFunction->AddEntry("C0", pC0);
    pFunction->AddEntry("C1", pC1);
    // The order is fixed by the PDF format: family, colorant name, alternate space, tint function.
    CObjectPtr p(new PDF::CArrayObject());
    p->Add(CObjectPtr(new PDF::CNameObject("Separation")));
    p->Add(CObjectPtr(new PDF::CNameObject("Custom")));
    p->Add(CObjectPtr(new PDF::CNameObject("DeviceRGB")));
    p->Add(pFunction);
    return p;
}

TEST(ColorChecker, SeparationsByTheirAlternateColour) {
    SColorPage page;
    CObjectPtr pSpaces(new PDF::CDictionaryObject());
    pSpaces->AddEntry("Red", Separation("1.0 0.0 0.0"));
    pSpaces->AddEntry("Grey", Separation("0.5 0.5 0.5"));
    page.m_pResources->AddEntry("ColorSpace", pSpaces);
    // The tint 0.7 gives 1 - 0.7 * 0.5 = 0.65 in all three components, which is grey although the
    // alternate space is DeviceRGB.
    EXPECT_FALSE(page.UsesColor("/Grey cs 0.7 sc 0 0 5 5 re f"));
    EXPECT_TRUE(page.UsesColor("/Red cs 0.7 sc 0 0 5 5 re f"));
    // The full tint that selecting the space brings paints too.
    EXPECT_TRUE(page.UsesColor("/Red cs 0 0 5 5 re f"));
}

TEST(ColorChecker, ImagesByTheirSamples) {
    SColorPage page;
    page.AddImage("Grey", 8, std::string("\x10\x10\x10\x80\x80\x80", 6), 2);
    // The length is passed because the samples contain zero bytes, at which a plain string literal
    // would end. The second pixel is pure red.
    page.AddImage("Red", 8, std::string("\x10\x10\x10\xFF\x00\x00", 6), 2);
    // The six bytes are the same, so the three 16-bit components are equal, yet the answer
    // expected below is true: this image is not judged grey by its samples.
    page.AddImage("Deep", 16, std::string(6, '\x20'), 1);
    EXPECT_FALSE(page.UsesColor("/Grey Do"));
    // Painting an image a second time must not change the answer.
    EXPECT_FALSE(page.UsesColor("/Grey Do /Grey Do"));
    EXPECT_TRUE(page.UsesColor("/Red Do"));
    EXPECT_TRUE(page.UsesColor("/Deep Do"));
    EXPECT_FALSE(page.UsesColor("BI /W 2 /H 1 /CS /RGB /BPC 8 ID \x20\x20\x20\x30\x30\x30 EI"));
    // One component differs by a single step, 31 against 30 in hexadecimal, and that is enough:
    // there is no tolerance.
    EXPECT_TRUE(page.UsesColor("BI /W 2 /H 1 /CS /RGB /BPC 8 ID \x20\x20\x20\x30\x31\x30 EI"));
}

TEST(ColorChecker, PatternsByTheirKind) {
    SColorPage page;
    CObjectPtr pPatterns(new PDF::CDictionaryObject());
    page.m_pResources->AddEntry("Pattern", pPatterns);
    // Paint type 1 means that the pattern sets its own colours, so its content decides the answer.
    // The shared resources let the pattern Self select itself.
    auto tiling = [&](const char* szName, int nPaintType, const std::string& content) {
        CObjectPtr p = ContentStream(page.Doc(), content);
        p->AddEntry("PatternType", CObjectPtr(new PDF::CIntegerObject(1)));
        p->AddEntry("PaintType", CObjectPtr(new PDF::CIntegerObject(nPaintType)));
        p->AddEntry("BBox", PDF::CreateRectArray(BSE::CRect(0, 0, 10, 10)));
        p->AddEntry("Resources", page.m_pResources);
        pPatterns->AddEntry(szName, p);
    };
    tiling("Grey", 1, "0.5 g 0 0 5 5 re f");
    tiling("Red", 1, "1 0 0 rg 0 0 5 5 re f");
    tiling("Self", 1, "/Pattern cs /Self scn 0 0 5 5 re f");
    CObjectPtr pShading(new PDF::CDictionaryObject());
    // The pattern has no Shading entry; its type alone makes it count as colour.
    pShading->AddEntry("PatternType", CObjectPtr(new PDF::CIntegerObject(2)));
    pPatterns->AddEntry("Shade", pShading);
    EXPECT_FALSE(page.UsesColor("/Pattern cs /Grey scn 0 0 5 5 re f"));
    EXPECT_TRUE(page.UsesColor("/Pattern cs /Red scn 0 0 5 5 re f"));
    EXPECT_TRUE(page.UsesColor("/Pattern cs /Shade scn 0 0 5 5 re f"));
    // The inner use of the pattern is not followed again. It adds no colour but leaves at least
    // one report.
    EXPECT_FALSE(page.UsesColor("/Pattern cs /Self scn 0 0 5 5 re f"));
    EXPECT_GE(page.m_doc.m_recorder.Count(0x8041080E), 1);
}

TEST(ColorChecker, FormsAreEnteredAndSelfInvocationEnds) {
    SColorPage page;
    page.AddForm("Plain", "0.5 g 0 0 5 5 re f");
    // The blue comes after the nested form, so the check has to go on reading the outer content
    // once Plain has ended.
    page.AddForm("Coloured", "q /Plain Do Q 0 0 1 rg");
    page.AddForm("Self", "/Self Do");
    EXPECT_FALSE(page.UsesColor("/Plain Do"));
    EXPECT_TRUE(page.UsesColor("/Coloured Do"));
    // A form that paints itself ends in the same way as the pattern above, with no colour and a
    // report.
    EXPECT_FALSE(page.UsesColor("/Self Do"));
    EXPECT_GE(page.m_doc.m_recorder.Count(0x8041080E), 1);
}

TEST(ColorChecker, StoppingAtTheFirstColourReportsNoMissingEnd) {
    SColorPage page;
    // The check stops at rg, before it reaches ET, so the open text object must not be reported as
    // unclosed.
    EXPECT_TRUE(page.UsesColor("BT /F1 12 Tf 1 0 0 rg (x) Tj ET"));
    EXPECT_EQ(page.m_doc.m_recorder.Count(0x80410513), 0);
    // The same stop, now inside a form, has to end the form and the page content without a report.
    page.AddForm("Red", "BT 0 1 0 rg (x) Tj ET");
    EXPECT_TRUE(page.UsesColor("/Red Do"));
    EXPECT_EQ(page.m_doc.m_recorder.Count(0x80410513), 0);
    // A text object the content really leaves open is still told.
    EXPECT_FALSE(page.UsesColor("BT (x) Tj"));
    // The recorder has been counting since the page was made, so exactly 1 also confirms that the
    // earlier calls added nothing.
    EXPECT_EQ(page.m_doc.m_recorder.Count(0x80410513), 1);
}

} // namespace
