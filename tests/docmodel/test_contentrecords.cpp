// Page content as operator records (the content extractor), records written back (the content
// generator) and the document-model copier over small files the tests make: end records, saves
// balanced, empty text objects and identity matrices, rejected operators reported without losing
// what follows, runs with strings and adjustments, shared copies and copies that lead back to
// themselves.
#include <gtest/gtest.h>

#include "../base/trace_capture.h"
#include "docmodel/contentgenerator.h"
#include "docmodel/copier.h"
#include "docmodel/interfaces/operator.h"
#include "docmodel/pdfcontexts.h"
#include "docmodel/pdfpage.h"
#include "pdf/edit/extractor.h"
#include "pdf/objects/dictionary.h"
#include <fstream>
#include <iterator>
#include <set>
#include "pdfdoc_test_util.h"

using namespace pdfdoctest;

namespace {

// /Length counts just the bytes of data, not the line break put before endstream, so
// "\x10\x20\x30" gives /Length 3. It is computed here so that a test can change its content
// without keeping a number in step.
std::string RecStream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A fragment, not a whole dictionary: RecFile sets it between the << and >> of the page's
// /Resources, so further categories can be appended to it, as RecordsOfContent does with /Shading.
const char* const kHelvetica = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";

// One page with the content (object 4) and resources; further objects from 5 on.
std::string RecFile(const std::string& content, const std::string& resources = "",
                    const std::vector<std::string>& extra = {}) {
    // Object numbers follow from the place in this list: catalog 1, page tree 2, page 3, content
    // 4, and extra[0] becomes 5. The references written out in the strings rest on that order, so
    // a body inserted in the middle would make them point at the wrong objects.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << " + resources +
            " >> >>",
        RecStream("", content)};
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return MakePdf(bodies);
}

// A page showing "ab" in a Type 3 font (object 5): glyph a coloured (d0, red square), glyph b a
// stencil (d1) painted in the page's fill colour; further objects from 8 on.
std::string Type3File(const std::string& glyphA = "500 0 d0 1 0 0 rg 0 0 400 400 re f",
                      const std::string& fontExtra = "", const std::vector<std::string>& extra = {}) {
    // These three become objects 5, 6 and 7 through RecFile, which is why /CharProcs names 6 and 7
    // and the page's font is 5. /Differences starts at 97, the code of 'a', so the string (ab)
    // picks /a and then /b. A width of 500 through the matrix 0.001 at size 40 moves 500 * 0.001 *
    // 40 = 20 units for each glyph.
    std::vector<std::string> objects = {
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 500] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
        "/FirstChar 97 /LastChar 98 /Widths [500 500] " + fontExtra + " >>",
        RecStream("", glyphA), RecStream("", "500 0 0 0 500 500 d1 100 100 300 300 re f")};
    objects.insert(objects.end(), extra.begin(), extra.end());
    return RecFile("0 0 1 rg BT /T1 40 Tf 10 30 Td (ab) Tj ET", "/Font << /T1 5 0 R >>", objects);
}

// Drains a new extractor of the page. The end record is left out of the result, so an empty page
// gives an empty vector. Each op is moved out and then assigned afresh by the loop's step before
// it is looked at again.
std::vector<DOC::COperator> Records(SOpen& o, int nPage = 1) {
    std::vector<DOC::COperator> out;
    BSE::CObjectPtr<DOC::IPage> pPage = o.Page(nPage);
    BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>> p = pPage->CreateExtractor(&o.m_recorder);
    for (DOC::COperator op = p->GetNext(); op.m_nCode != DOC::COperator::eEnd; op = p->GetNext())
        out.push_back(std::move(op));
    // After the end the empty record on every call.
    EXPECT_EQ(p->GetNext().m_nCode, 0);
    EXPECT_EQ(p->GetNext().m_nCode, 0);
    return out;
}

// Joins the codes with single spaces, so a whole sequence is compared in one check and a failure
// prints it: a save and its restore give "1 2", no records give "".
std::string Codes(const std::vector<DOC::COperator>& ops) {
    std::string s;
    for (const DOC::COperator& op : ops)
        s += (s.empty() ? "" : " ") + std::to_string(op.m_nCode);
    return s;
}

// The page's content after its records went through its own generator.
std::string Regenerated(SOpen& o, const std::vector<DOC::COperator>& ops) {
    BSE::CObjectPtr<DOC::IPage> pPage = o.Page(1);
    {
        // The inner block drops the generator before the content stream is read below, so the read
        // sees what was written once the generator has been released.
        BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>> g = pPage->CreateGenerator(&o.m_recorder);
        for (const DOC::COperator& op : ops)
            g->Put(op);
    }
    // A borrowed pointer to the same page; pPage keeps it alive until the stream has been read.
    auto* pModel = dynamic_cast<PDFDOC::CPage*>(pPage.Get());
    return ReadStream(pModel->GetContentStream().Get());
}

// The literal codes pin the numbering that callers see: 1 save, 2 restore, 3 matrix, 4 path, 8
// shading, 9 text. "q q Q" gives "1 1 2 2" because the one open save is closed by an added
// restore. A path that merely clips still gives a 4, since dropping it would lose the clip.
TEST(ContentRecords, RecordsOfContent) {
    struct SCase {
        const char* m_szContent;
        const char* m_szCodes;
    } cases[] = {
        {"", ""},
        {"q", "1 2"},                                  // the missing Q before the end
        {"q q Q", "1 1 2 2"},
        {"BT ET", ""},                                 // a text object without text
        {"1 0 0 1 0 0 cm", ""},                        // the identity
        {"2 0 0 2 5 5 cm 0 0 10 10 re f", "3 4"},
        {"0 0 m 10 10 l W n", "4"},                     // clip only
        {"BT /F1 12 Tf (A) Tj ET", "9"},
        {"/Sh1 sh", "8"},
    };
    for (const SCase& c : cases) {
        // Each case opens its own document, so no graphics state or reported code carries over
        // from the case before. The font and the shading are there in all of them, and a case uses
        // them just by naming /F1 or /Sh1.
        SOpen o(RecFile(c.m_szContent, std::string(kHelvetica) +
                                           " /Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceGray "
                                           "/Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] "
                                           "/C1 [1] /N 1 >> >> >>"));
        EXPECT_EQ(Codes(Records(o)), c.m_szCodes) << c.m_szContent;
    }
}

// Each content mixes a bad operator with good ones, and the expected codes are those of the good
// ones alone. In "q (a) TJ Q 0 0 1 1 re f" the TJ gets a string where it needs an array and is
// dropped, while the save, the restore and the path around it remain: "1 2 4".
TEST(ContentRecords, RejectedOperatorsAreReportedAndTheRestKept) {
    struct SCase {
        const char* m_szContent;
        const char* m_szCodes;
    } cases[] = {
        {"0 0 m 5 5 l S w 0 0 m 9 9 l S", "4 4"},       // an operator without its operand
        {"-1 w 0 0 m 9 9 l S 0 0 10 10 re f", "4 4"},   // a negative line width midway
        {"0 0 m 5 5 l S 1 2 3 4 5 cm 0 0 m 9 9 l S", "4 4"},
        {"0 0 m 5 5 l S foo 0 0 m 9 9 l S", "4 4"},        // an unknown operator
        {"3 J 0 0 m 9 9 l S /Missing Do 1 Tj 0 0 1 1 re f", "4 4"}, // dropped by kind
        {"q (a) TJ Q 0 0 1 1 re f", "1 2 4"},
    };
    for (const SCase& c : cases) {
        SOpen o(RecFile(c.m_szContent));
        EXPECT_EQ(Codes(Records(o)), c.m_szCodes) << c.m_szContent;
        // Asks for some report, not for a certain code, so the choice of error code per case stays
        // open here.
        EXPECT_FALSE(o.m_recorder.m_codes.empty()) << c.m_szContent;
    }
}

TEST(ContentRecords, TextRunsKeepStringsAdjustmentsAndState) {
    // One text object gives one record, with a run for each showing operator: the TJ array is run
    // 0, the Tj is run 1. The two strings of the array stay in one run.
    SOpen o(RecFile("BT /F1 10 Tf 2 Tc 1 0 0 1 20 30 Tm [(A) -250 (B)] TJ (CD) Tj ET", kHelvetica));
    std::vector<DOC::COperator> ops = Records(o);
    ASSERT_EQ(Codes(ops), "9");
    const DOC::CTextPayload* t = ops[0].GetText();
    ASSERT_EQ(t->m_aRuns.size(), 2u);
    const DOC::CTextRun& a = *t->m_aRuns[0];
    ASSERT_EQ(a.m_aStrings.size(), 2u);
    EXPECT_EQ(a.m_aStrings[0], "A");
    EXPECT_EQ(a.m_aStrings[1], "B");
    // The two lists run in parallel: adjustment i applies before string i. The array starts with a
    // string, so its first entry is 0, and the -250 between (A) and (B) belongs to "B".
    ASSERT_EQ(a.m_aAdjustments.size(), 2u);
    EXPECT_EQ(a.m_aAdjustments[0], 0);
    EXPECT_EQ(a.m_aAdjustments[1], -250);
    EXPECT_EQ(a.m_dFontSize, 10);
    EXPECT_EQ(a.m_dCharSpacing, 2);
    EXPECT_EQ(a.m_textMatrix.e, 20);
    EXPECT_TRUE(a.m_pFont);
    // The content sets no text rendering mode, and the default one fills without stroking.
    EXPECT_TRUE(a.m_fill.IsPainted());
    EXPECT_FALSE(a.m_stroke.IsPainted());
    const DOC::CTextRun& b = *t->m_aRuns[1];
    // An empty list is what marks a plain Tj. With Helvetica's widths of 667 for A and B, size 10
    // and character spacing 2, this run starts near 20 + 6.67 + 2 + 2.5 + 6.67 + 2 = 39.84; the
    // 2.5 comes from the -250, as a negative adjustment moves forward by thousandths of the font
    // size.
    EXPECT_TRUE(b.m_aAdjustments.empty());
    EXPECT_GT(b.m_textMatrix.e, 20); // advanced past A and B

    // Written back: the array stays TJ, the plain string one Tj.
    const std::string content = Regenerated(o, ops);
    EXPECT_NE(content.find("[(A)-250(B)] TJ"), std::string::npos) << content;
    EXPECT_NE(content.find("(CD) Tj"), std::string::npos) << content;
}

TEST(ContentRecords, ImagesSharedAndInlineAnew) {
    const std::string image = RecStream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                        "/BitsPerComponent 8",
                                        "\x80");
    // The blank after \x80 matters to C++ as well as to the PDF syntax: a hex escape takes in all
    // hex digits that follow, so an E placed directly behind it would become part of the number.
    SOpen o(RecFile("/Im1 Do /Im1 Do BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI",
                    "/XObject << /Im1 5 0 R >>", {image}));
    std::vector<DOC::COperator> ops = Records(o);
    ASSERT_EQ(Codes(ops), "5 5 5 5");
    // Both uses of /Im1 must give the very same object, as the pointer is what shows that the
    // image is shared. An inline image has no object to be recognised by, so two with equal bytes
    // are still two objects.
    EXPECT_EQ(ops[0].GetObject()->m_pObject.Get(), ops[1].GetObject()->m_pObject.Get());
    EXPECT_NE(ops[2].GetObject()->m_pObject.Get(), ops[3].GetObject()->m_pObject.Get());
    const std::string content = Regenerated(o, ops);
    EXPECT_NE(content.find("Do"), std::string::npos) << content;
    EXPECT_NE(content.find("BI"), std::string::npos) << content;
}

TEST(ContentRecords, GeneratorPaintsAndUnknownCodes) {
    // Set up before the document and the generator, so that it is already listening when
    // Regenerated meets the unknown code.
    pdfa_test::CTraceCapture trace;
    SOpen o(RecFile("0 0 m 10 10 l n 0 0 m 10 10 l W n 1 0 0 rg 0 0 5 5 re f"));
    std::vector<DOC::COperator> ops = Records(o);
    ASSERT_EQ(Codes(ops), "4 4 4");
    ops.emplace_back(12); // an unknown code: traced, nothing written
    const std::string content = Regenerated(o, ops);
    // A path that is neither filled nor stroked still has to be ended with n. The plain one gives
    // n right after its last line, while the clipping one has W in between, which PDF requires to
    // stand before the operator that ends the path.
    EXPECT_NE(content.find("l\nn"), std::string::npos) << content;
    EXPECT_NE(content.find("W\nn"), std::string::npos) << content;
    EXPECT_NE(content.find("1 0 0 rg"), std::string::npos) << content;
    EXPECT_TRUE(trace.Has("E", "doc pdf", "TODO: Content generator: 12 (unknown)"));
}

// The cell of an uncoloured pattern is a stencil that takes its colour where it is used, so a
// record with a colour of its own cannot be written and Put throws. Gray 0 passes because it is
// what a record carries when no colour was set.
TEST(ContentRecords, UncolouredContentTakesOnlyTheDefaultBlack) {
    SNew n;
    BSE::CObjectPtr<DOC::ITilingPattern> pPattern =
        n->CreateTilingPattern(false, 1, BSE::CRect(0, 0, 10, 10), BSE::CTransformMatrix(), 10, 10);
    ASSERT_TRUE(pPattern);
    // Builds a filled path record in a device colour space: family 0 has one component, family 1
    // has three. d goes into the first component, so (0, 0) is black, (1, 1) is a colour and (0,
    // 0.5) a mid gray.
    auto makePath = [&](int nFamily, double d) {
        BSE::CObjectPtr<DOC::IPath> pPath = n->CreatePath();
        BSE::CObjectPtr<DOC::IGenerator<BSE::CVertex>> v = pPath->CreateGenerator(nullptr);
        v->Put(BSE::CVertex(0, 0, 0));
        v->Put(BSE::CVertex(5, 5, 1));
        // The record is built around this raw pointer, and p is then used to set the fill before
        // the record is returned. Nothing here deletes the payload.
        auto* p = new DOC::CPathPayload(pPath.Get());
        DOC::COperator op(DOC::COperator::ePath, p);
        p->m_fill.m_pColorSpace = n->GetDeviceColorSpace(nFamily).Get();
        p->m_fill.m_color.m_nCount = nFamily == 0 ? 1 : 3;
        p->m_fill.m_color.m_aComponents[0] = d;
        return op;
    };
    BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>> g = pPattern->CreateGenerator(&n.m_recorder);
    EXPECT_NO_THROW(g->Put(makePath(0, 0)));
    // The throw leaves the generator usable for the next check, which goes through the same g.
    EXPECT_THROW(g->Put(makePath(1, 1)), BSE::CContextError);
    EXPECT_THROW(g->Put(makePath(0, 0.5)), BSE::CContextError);
}

// Ten pages painting one image and one font.
std::string TenPages() {
    // Numbers by place again: catalog 1, page tree 2, content 3, image 4, font 5, and the pages 6
    // to 15, which is why /Kids counts from 6 + i. All pages refer to the same 3, 4 and 5, so the
    // source is fully shared before it is copied.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int i = 0; i < 10; ++i)
        kids += std::to_string(6 + i) + " 0 R ";
    bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count 10 >>");
    bodies.push_back(RecStream("", "q 10 0 0 10 0 0 cm /Im1 Do Q BT /F1 12 Tf 5 5 Td [(A) -250 (B)] TJ ET"));
    bodies.push_back(RecStream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                               "/BitsPerComponent 8",
                               "\x10\x20\x30"));
    bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < 10; ++i)
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 3 0 R /Resources << "
                         "/XObject << /Im1 4 0 R >> /Font << /F1 5 0 R >> >> >>");
    return MakePdf(bodies);
}

// The object numbers of one resource category over the pages of a file.
std::set<int> ResourceObjects(const std::string& pdf, const char* szCategory) {
    SOpen o(pdf);
    // A set, so equal numbers from different pages fall together: ten pages sharing one image give
    // size 1, ten separate copies would give 10.
    std::set<int> numbers;
    for (int i = 1; i <= o->GetPageCount(); ++i) {
        BSE::CObjectPtr<DOC::IPage> pHold = o.Page(i);
        auto* pPage = dynamic_cast<PDFDOC::CPage*>(pHold.Get());
        PDF::CObject* pResources = pPage->GetResources(false)->Get();
        // A page without resources, or without this category, leaves pDict null. The loop below
        // tests for that in its condition too, before it asks for the end, so such a page adds
        // nothing.
        PDF::CObjectPtr pDict = pResources != nullptr ? (*pResources)[szCategory] : PDF::CObjectPtr();
        for (int p = pDict.IsNull() ? 0 : pDict->GetBegin(); !pDict.IsNull() && p != pDict->GetEnd();
             p = pDict->GetNext(p))
            numbers.insert(pDict->GetValue(p)->GetObjNumber());
    }
    return numbers;
}

std::string CopyOf(const std::string& pdf, CCodeRecorder& recorder) {
    SOpen o(pdf);
    SNew n;
    {
        // The context lives in a block of its own, so it and its cache are gone before the target
        // document is finished. The source stays open throughout, as the copy reads from it.
        DOC::CCopyContext ctx(&recorder);
        EXPECT_TRUE(DOC::CopyDocument(ctx, o.m_pDocument.Get(), n.m_pDocument.Get()));
    }
    return n.Finish();
}

TEST(ContentCopier, SharedResourcesAreCopiedOnce) {
    CCodeRecorder recorder;
    const std::string copy = CopyOf(TenPages(), recorder);
    SOpen check(copy);
    EXPECT_EQ(check->GetPageCount(), 10);
    // One object number over ten pages shows that the copier found the image in its cache from the
    // second request on; the font is held to the same.
    EXPECT_EQ(ResourceObjects(copy, "XObject").size(), 1u);
    EXPECT_EQ(ResourceObjects(copy, "Font").size(), 1u);
    // The last page is read as well, so that sharing the resources is not bought by losing the
    // content that uses them.
    BSE::CObjectPtr<DOC::IPage> pHold = check.Page(10);
    auto* pPage = dynamic_cast<PDFDOC::CPage*>(pHold.Get());
    const std::string content = ReadStream(pPage->GetContentStream().Get());
    EXPECT_NE(content.find("[(A)-250(B)] TJ"), std::string::npos) << content;
    EXPECT_NE(content.find("Do"), std::string::npos) << content;
}

// Coming back at all is the main check: following each reference anew would recurse without end.
// The cases close the loop through a form, a pair of forms, a tiling pattern and a glyph
// procedure, since each kind of resource leads back by its own way.
TEST(ContentCopier, CopiesThatLeadBackToThemselvesEnd) {
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 10 10]";
    struct SCase {
        const char* m_szName;
        std::string m_pdf;
    } cases[] = {
        {"form painting itself",
         RecFile("/X1 Do", "/XObject << /X1 5 0 R >>",
                 {RecStream(form + " /Resources << /XObject << /X1 5 0 R >> >>", "0 0 5 5 re f /X1 Do /X1 Do")})},
        {"A to B to A",
         RecFile("/A Do", "/XObject << /A 5 0 R >>",
                 {RecStream(form + " /Resources << /XObject << /B 6 0 R >> >>", "/B Do"),
                  RecStream(form + " /Resources << /XObject << /A 5 0 R >> >>", "0 0 1 1 re f /A Do")})},
        {"cell using its own pattern",
         RecFile("/Pattern cs /P1 scn 0 0 50 50 re f", "/Pattern << /P1 5 0 R >>",
                 {RecStream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                            "/Resources << /Pattern << /P1 5 0 R >> >>",
                            "/Pattern cs /P1 scn 0 0 5 5 re f")})},
        {"glyph procedure showing its own font",
         Type3File("500 0 d0 0 0 100 100 re f BT /T1 1 Tf (a) Tj ET", "/Resources << /Font << /T1 5 0 R >> >>")},
    };
    for (const SCase& c : cases) {
        CCodeRecorder recorder;
        const std::string copy = CopyOf(c.m_pdf, recorder);
        // Either code will do, and one report is enough. The counts are added so that the test
        // does not fix which of the two a given kind of loop yields.
        EXPECT_GE(recorder.Count(0x8041080E) + recorder.Count(0x8041051B), 1) << c.m_szName;
        // Opening the copy again shows that cutting the loop still left a file that can be read,
        // with its page in place.
        SOpen check(copy);
        EXPECT_EQ(check->GetPageCount(), 1) << c.m_szName;
    }
}

// The Type 3 font of a run, its glyph procedures in /CharProcs order with their metrics and
// content as records, and the factories' fonts and glyph procedures.
TEST(Type3Fonts, GlyphProceduresAsRecords) {
    // The order of the checks matters: the font's dependency mask is asked for before any glyph
    // procedure is extracted, and again after all were read to the end, because reading them is
    // what makes the mask known.
    SOpen o(Type3File());
    std::vector<DOC::COperator> ops = Records(o);
    ASSERT_EQ(Codes(ops), std::to_string(DOC::COperator::eText));
    DOC::CTextPayload* pText = ops[0].GetText();
    ASSERT_TRUE(pText != nullptr && pText->m_aRuns.size() == 1u);
    auto* pFont = dynamic_cast<DOC::IType3Font*>(pText->m_aRuns[0]->m_pFont.Get());
    ASSERT_TRUE(pFont != nullptr);
    // Nothing loaded yet: every parameter but the text state counts.
    EXPECT_EQ(dynamic_cast<PDFDOC::IContextDependentResource*>(pFont)->GetContextDependency(), 0xF007FFFFu);
    EXPECT_DOUBLE_EQ(pFont->GetFontMatrix().a, 0.001);
    BSE::CRect box;
    EXPECT_TRUE(pFont->GetFontBBox(box));
    EXPECT_EQ(box.x2, 500);

    BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::ICharProc>>> pProcs =
        pFont->CreateCharProcExtractor(&o.m_recorder);
    ASSERT_TRUE(pProcs);
    struct SGlyph {
        const char* m_szName;
        bool m_bColoured;
        double m_dWidth;
        double m_dTop; // the font box where the glyph gives none
    } glyphs[] = {{"a", true, 500, 500}, {"b", false, 500, 500}};
    std::vector<BSE::CObjectPtr<DOC::ICharProc>> procs;
    // The table is in /CharProcs order, which the extractor must keep. Glyph a uses d0, which has
    // no box, so its top of 500 comes from /FontBBox; glyph b uses d1 and brings its own box,
    // whose top is also 500.
    for (const SGlyph& g : glyphs) {
        BSE::CObjectPtr<DOC::ICharProc> p = pProcs->GetNext();
        ASSERT_TRUE(p) << g.m_szName;
        std::string name;
        p->GetName(name);
        EXPECT_EQ(name, g.m_szName);
        EXPECT_EQ(p->IsColoured(), g.m_bColoured) << g.m_szName;
        EXPECT_EQ(p->GetWidth(), g.m_dWidth) << g.m_szName;
        p->GetBBox(box);
        EXPECT_EQ(box.y2, g.m_dTop) << g.m_szName;
        EXPECT_TRUE(dynamic_cast<PDFDOC::IContent*>(p.Get())->GetMatrix().IsIdentity());
        // The metrics operator is no record: one path each.
        BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>> pOps = p->CreateExtractor(&o.m_recorder);
        std::vector<DOC::COperator> glyphOps;
        for (DOC::COperator op = pOps->GetNext(); op.m_nCode != DOC::COperator::eEnd; op = pOps->GetNext())
            glyphOps.push_back(std::move(op));
        // Setting a colour gives no record either: the rg of glyph a shows up as the fill of its
        // path, with 1 in the first component.
        ASSERT_EQ(Codes(glyphOps), std::to_string(DOC::COperator::ePath)) << g.m_szName;
        // The stencil paints with the default black, whatever the run's colour.
        const DOC::CPaint& fill = glyphOps[0].GetPath()->m_fill;
        EXPECT_EQ(fill.m_color.m_aComponents[0], g.m_bColoured ? 1.0 : 0.0) << g.m_szName;
        // Held beyond the loop for two later checks: that Reset leads back to the same object, and
        // the union of the masks.
        procs.push_back(p);
    }
    EXPECT_FALSE(pProcs->GetNext());
    pProcs->Reset();
    // Compares pointers, so the walk after Reset must hand out the existing glyph procedure and
    // not build a second one for the same entry.
    EXPECT_EQ(pProcs->GetNext().Get(), procs[0].Get());
    // Both procedures seen to the end: the font's mask is theirs, known.
    uint32_t nMask = 0;
    for (auto& p : procs)
        nMask |= dynamic_cast<PDFDOC::IContextDependentResource*>(p.Get())->GetContextDependency();
    EXPECT_EQ(dynamic_cast<PDFDOC::IContextDependentResource*>(pFont)->GetContextDependency(), nMask);

    // Factories: a font without /CharProcs gets one from AddCharProc; a new glyph procedure holds
    // one space until its generator, which starts with its d0 or d1, writes it.
    SNew n;
    // The name is a string of 16-bit units ended by a zero.
    const unsigned short kName[] = {'T', 0};
    DOC::CFontDescriptorInfo info;
    DOC::CWidthTable widths;
    pFont->GetWidths(widths);
    BSE::CObjectPtr<DOC::IType3Font> pNew =
        n->CreateType3Font(kName, info, nullptr, nullptr, widths, BSE::CRect(0, 0, 10, 10), BSE::CTransformMatrix());
    ASSERT_TRUE(pNew);
    EXPECT_TRUE(pNew->GetFontMatrix().IsIdentity());
    struct SMade {
        bool m_bColoured;
        const char* m_szStart;
    } made[] = {{false, "600 0 0 0 10 10 d1"}, {true, "600 0 d0"}};
    for (const SMade& m : made) {
        // Width 600 and the box (0, 0, 10, 10) come back as the operands of the metrics operator:
        // d1 writes width, a vertical 0 and the box, "600 0 0 0 10 10 d1", while d0 writes the
        // width and the 0 alone.
        BSE::CObjectPtr<DOC::ICharProc> pProc = n->CreateCharProc("x", m.m_bColoured, BSE::CRect(0, 0, 10, 10), 600);
        ASSERT_TRUE(pProc);
        auto* pContent = dynamic_cast<PDFDOC::IContent*>(pProc.Get());
        EXPECT_EQ(ReadStream(pContent->GetContentStream().Get()), " ");
        // The returned generator is dropped at once. Creating it is enough to replace the single
        // space by the metrics, without any record being put.
        pProc->CreateGenerator(&n.m_recorder);
        // rfind with position 0 can match just at the start, so a result of 0 means that the
        // stream begins with the metrics; found further on they would not count.
        EXPECT_EQ(ReadStream(pContent->GetContentStream().Get()).rfind(m.m_szStart, 0), 0u)
            << ReadStream(pContent->GetContentStream().Get());
        // Both procedures carry the name "x", and adding the second one is accepted as well.
        EXPECT_TRUE(pNew->AddCharProc(pProc.Get()));
    }
    auto* pModel = dynamic_cast<PDFDOC::CFont*>(pNew.Get());
    PDF::CObjectPtr pCharProcs = (*pModel->GetPdfObject())["CharProcs"];
    ASSERT_FALSE(pCharProcs.IsNull());
    EXPECT_TRUE(pCharProcs->IsDictionary());
}

// One font instance per context of use: runs take the font for a fresh text state, so that
// neither the text state nor the colour splits it; the lookup keeps apart contexts that differ
// inside the font's mask (the fill colour while its glyph procedures are unknown) or in knockout.
TEST(Type3Fonts, OneInstancePerContext) {
    // Between the two strings everything that might split the font changes: size, character
    // spacing, rendering mode, rise and fill colour. Both runs must still point to one font
    // object.
    SOpen o(RecFile("0 0 1 rg BT /T1 10 Tf (a) Tj 5 Tc 2 Tr 3 Ts 1 0 0 rg /T1 20 Tf (a) Tj ET",
                    "/Font << /T1 5 0 R >>",
                    {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 500] /FontMatrix [0.001 0 0 0.001 0 0] "
                     "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
                     "/FirstChar 97 /LastChar 97 /Widths [500] >>",
                     RecStream("", "500 0 0 0 500 500 d1 0 0 400 400 re f")}));
    std::vector<DOC::COperator> ops = Records(o);
    ASSERT_EQ(ops.size(), 1u);
    DOC::CTextPayload* pText = ops[0].GetText();
    ASSERT_EQ(pText->m_aRuns.size(), 2u);
    auto* pFont = dynamic_cast<PDFDOC::CFont*>(pText->m_aRuns[0]->m_pFont.Get());
    ASSERT_TRUE(pFont != nullptr);
    EXPECT_EQ(pText->m_aRuns[1]->m_pFont.Get(), pText->m_aRuns[0]->m_pFont.Get());
    PDF::CFont* pLibrary = pFont->GetLibraryFont();
    PDFDOC::SGraphicsState base(o.m_pDocument.Get());
    // Copies of base that differ from it in one thing each: spaced in the text state, red in the
    // first component of the fill. Whatever the lookup does differently comes from that one
    // change.
    PDFDOC::SGraphicsState spaced(base), red(base);
    spaced.SetCharSpacing(5);
    red.m_fill.m_color.m_aComponents[0] = 0.5;
    auto first = o->GetType3Font(pLibrary, base, false, nullptr);
    // A lookup with a fresh state finds the font the runs already hold, although the page had a
    // blue fill when it showed them.
    EXPECT_EQ(first.Get(), pFont);
    EXPECT_EQ(o->GetType3Font(pLibrary, spaced, false, nullptr).Get(), first.Get());
    // Depends on no glyph procedure having been read so far. Walking them first would replace the
    // font's wide mask by that of its procedures, and the fill colour might then no longer tell
    // the two contexts apart.
    EXPECT_NE(o->GetType3Font(pLibrary, red, false, nullptr).Get(), first.Get());
    EXPECT_NE(o->GetType3Font(pLibrary, base, true, nullptr).Get(), first.Get());
}

// An entry of /CharProcs that is no stream gives an empty item at its place; the walk and the
// copy go on to the glyph procedures after it, and a procedure without d0 or d1 is copied too.
TEST(Type3Fonts, EntriesThatAreNoGlyphProceduresArePassedOver) {
    // /x holds the plain number 5 and stands between two real procedures, so stopping there would
    // lose /b. Glyph a has no metrics operator at all.
    const std::string pdf = RecFile(
        "BT /T1 40 Tf 10 30 Td (ab) Tj ET", "/Font << /T1 5 0 R >>",
        {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 500] /FontMatrix [0.001 0 0 0.001 0 0] "
         "/CharProcs << /a 6 0 R /x 5 /b 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
         "/FirstChar 97 /LastChar 98 /Widths [500 500] >>",
         RecStream("", "0 0 400 400 re f"), RecStream("", "500 0 0 0 500 500 d1 100 100 300 300 re f")});
    SOpen o(pdf);
    std::vector<DOC::COperator> ops = Records(o);
    ASSERT_EQ(ops.size(), 1u);
    auto* pFont = dynamic_cast<DOC::IType3Font*>(ops[0].GetText()->m_aRuns[0]->m_pFont.Get());
    ASSERT_TRUE(pFont != nullptr);
    BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::ICharProc>>> pProcs =
        pFont->CreateCharProcExtractor(&o.m_recorder);
    std::string names;
    // Four calls for three entries: "a", an empty item for /x, "b", and an empty item for the end,
    // hence "a-b-". An empty pointer alone does not tell a bad entry from the end, so this walk
    // counts and does not stop at the first one.
    for (int i = 0; i < 4; ++i) {
        BSE::CObjectPtr<DOC::ICharProc> p = pProcs->GetNext();
        std::string name = "-";
        if (p)
            p->GetName(name);
        names += name;
    }
    EXPECT_EQ(names, "a-b-");

    CCodeRecorder recorder;
    SOpen check(CopyOf(pdf, recorder));
    std::vector<DOC::COperator> copied = Records(check);
    ASSERT_EQ(copied.size(), 1u);
    auto* pCopy = dynamic_cast<DOC::IType3Font*>(copied[0].GetText()->m_aRuns[0]->m_pFont.Get());
    ASSERT_TRUE(pCopy != nullptr);
    pProcs = pCopy->CreateCharProcExtractor(&check.m_recorder);
    names.clear();
    // This walk does stop at the first empty item. It can reach "b" just because the copy has no
    // empty place left between the two procedures.
    for (BSE::CObjectPtr<DOC::ICharProc> p = pProcs->GetNext(); p; p = pProcs->GetNext()) {
        std::string name;
        p->GetName(name);
        names += name;
    }
    EXPECT_EQ(names, "ab");
}

// A copy keeps the Type 3 font of a run with all its glyph procedures, their metrics first.
TEST(ContentCopier, Type3FontsKeepTheirGlyphProcedures) {
    CCodeRecorder recorder;
    const std::string copy = CopyOf(Type3File(), recorder);
    EXPECT_EQ(recorder.Count(0x80300050), 0);
    SOpen check(copy);
    std::vector<DOC::COperator> ops = Records(check);
    ASSERT_EQ(Codes(ops), std::to_string(DOC::COperator::eText));
    DOC::CTextPayload* pText = ops[0].GetText();
    ASSERT_EQ(pText->m_aRuns.size(), 1u);
    auto* pFont = dynamic_cast<DOC::IType3Font*>(pText->m_aRuns[0]->m_pFont.Get());
    ASSERT_TRUE(pFont != nullptr);
    EXPECT_DOUBLE_EQ(pFont->GetFontMatrix().a, 0.001);
    BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::ICharProc>>> pProcs =
        pFont->CreateCharProcExtractor(&check.m_recorder);
    std::string names;
    for (BSE::CObjectPtr<DOC::ICharProc> p = pProcs->GetNext(); p; p = pProcs->GetNext()) {
        std::string name;
        p->GetName(name);
        names += name;
        const std::string content = ReadStream(dynamic_cast<PDFDOC::IContent*>(p.Get())->GetContentStream().Get());
        // The metrics must survive in the form each glyph had: d0 with the width for the coloured
        // a, d1 with width and box for the stencil b. Turning one into the other would change
        // whether the glyph brings its own colour.
        EXPECT_NE(content.find(name == "a" ? "500 0 d0" : "500 0 0 0 500 500 d1"), std::string::npos) << content;
        EXPECT_NE(content.find("\nf"), std::string::npos) << content;
    }
    EXPECT_EQ(names, "ab");
}

TEST(ContentCopier, BindingKeepsOrResetsTheCache) {
    SOpen a(TenPages());
    // Two targets for one source: cached copies are objects of the target they were made for, so
    // handing one made for n1 to n2 would mix two documents.
    SNew n1, n2;
    DOC::CCopyContext ctx(nullptr);
    ctx.Bind(a.m_pDocument.Get(), n1.m_pDocument.Get());
    BSE::CObjectPtr<DOC::IPath> pPath = a->CreatePath();
    // A path has no key: two requests, two copies, nothing cached.
    auto c1 = DOC::CopyResource(ctx, pPath.Get(), a.m_pDocument.Get(), n1.m_pDocument.Get());
    auto c2 = DOC::CopyResource(ctx, pPath.Get(), a.m_pDocument.Get(), n1.m_pDocument.Get());
    EXPECT_TRUE(c1);
    // c1 is still held when c2 is made, so different pointers do mean two objects and not one
    // address used twice.
    EXPECT_NE(c1.Get(), c2.Get());
    EXPECT_EQ(ctx.GetCache().GetCount(), 0u);
    BSE::CObjectPtr<DOC::IColorSpace> pGray = a->GetDeviceColorSpace(0);
    auto g1 = DOC::CopyResource(ctx, pGray.Get(), a.m_pDocument.Get(), n1.m_pDocument.Get());
    auto g2 = DOC::CopyResource(ctx, pGray.Get(), a.m_pDocument.Get(), n1.m_pDocument.Get());
    // A device colour space can be recognised again, unlike the path, so the second request
    // returns the first copy and the cache holds one entry.
    EXPECT_EQ(g1.Get(), g2.Get());
    EXPECT_EQ(ctx.GetCache().GetCount(), 1u);
    // Binding the same pair again keeps the entry. The next Bind changes the target alone, and
    // that is enough to empty the cache.
    ctx.Bind(a.m_pDocument.Get(), n1.m_pDocument.Get());
    EXPECT_EQ(ctx.GetCache().GetCount(), 1u);
    ctx.Bind(a.m_pDocument.Get(), n2.m_pDocument.Get());
    EXPECT_EQ(ctx.GetCache().GetCount(), 0u);
}

} // namespace

namespace {

// Binary mode keeps the bytes as they are, since a PDF finds its objects by byte offset. A file
// that cannot be opened gives an empty string, not an error; the caller notices by its check on
// the document.
std::string CorpusBytes(const std::string& name) {
    std::ifstream in(std::string(PDFA_SHARED_DIR) + "/corpus/samples/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The painting records of a page (saves, restores and matrices left aside).
size_t Paints(const std::vector<DOC::COperator>& ops) {
    // Relies on the numbering of the codes: save, restore and matrix lie below ePath, the painting
    // ones from it upwards. Codes "1 3 4 2" count as 1.
    size_t n = 0;
    for (const DOC::COperator& op : ops)
        n += op.m_nCode >= DOC::COperator::ePath;
    return n;
}

// The editing model's page over a real page of a model document: its elements are loaded from
// the page's records and written back through the page's generator.
TEST(ContentRecords, EditorPagesRoundTripOverRealPages) {
    for (const char* szName : {"026-latex-multicolumn/multicolumn.pdf", "021-pdfa/crazyones-pdfa.pdf",
                               "019-grayscale-image/grayscale-image.pdf"}) {
        SOpen o(CorpusBytes(szName));
        ASSERT_TRUE(o.m_pDocument) << szName;
        // The measure for the round trip is the number of painting records. Saves and matrices are
        // not compared, because the editor may group the same elements differently when it writes
        // them.
        const size_t nBefore = Paints(Records(o));
        ASSERT_GT(nBefore, 0u) << szName;
        // Checked before the editor page is created, so that a factory that was not registered
        // shows up here and not as a page without content.
        ASSERT_NE(PDF::Edit::GetPageContentFactory(), nullptr);
        BSE::CObjectPtr<PDF::Edit::CEditorPage> page =
            PDF::Edit::CEditorPage::Create(*o.m_pDocument, &o.m_recorder, false, 1);
        ASSERT_TRUE(page->HasContent()) << szName;
        page->Load();
        EXPECT_GT(page->GetCount(), 0) << szName;
        EXPECT_TRUE(page->Save()) << szName;
        // The editor's page is released before the records are read again. Save wrote into the
        // open document o, so the second count comes from the rewritten content and not from a
        // file opened anew.
        page = nullptr;
        EXPECT_EQ(Paints(Records(o)), nBefore) << szName;
    }
}

} // namespace
