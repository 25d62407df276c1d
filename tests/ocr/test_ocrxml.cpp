// The OCR XML format: byte-identical round trips of versions 1 to 4 checked against the
// schema of each version, the writer's version rules and font promotion, the reader's
// cases, and the bounds on hostile documents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "../base/trace_capture.h"
#include "ocr/ocrxml.h"
#include "xmp/xmlnode.h"
#include "ocr_fixture_tree.h"
#include "../common/testregex.h"

using namespace TIFF;
using namespace ocrtest;

namespace {

const std::string kFixtureDir = std::string(OCR_XSD_DIR) + "/../fixtures/";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string SaveXml(const COCRResult& result, int version, const COcrImageInfo& page,
                    const COcrImageInfo* pDeskewed = nullptr, const COcrImageInfo* pMask = nullptr) {
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    EXPECT_TRUE(CXmlSerializer::Save(result, version, *out, page, pDeskewed, pMask));
    return ContentOf(out.Get());
}

bool LoadXml(const std::string& text, COCRResult& result, COcrImageInfo& page, COcrImageInfo* pDeskewed = nullptr,
             COcrImageInfo* pMask = nullptr) {
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(text.data(), text.size()));
    return CXmlSerializer::Load(result, *in, page, pDeskewed, pMask);
}

// xmllint's verdict: well-formed, and valid against the version's schema.
void ExpectValid(const std::string& xml, int version) {
    char name[] = "/tmp/ocrxml-XXXXXX";
    int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, xml.data(), xml.size()), static_cast<ssize_t>(xml.size()));
    ::close(fd);
    const std::string xsd = std::string(OCR_XSD_DIR) + "/ocr-v" + std::to_string(version) + ".xsd";
    const std::string noout = std::string("xmllint --noout ") + name + " 2>&1";
    const std::string schema = std::string("xmllint --noout --schema ") + xsd + " " + name + " 2>/dev/null";
    EXPECT_EQ(std::system(noout.c_str()), 0);
    EXPECT_EQ(std::system(schema.c_str()), 0) << "version " << version << ":\n" << xml;
    ::unlink(name);
}

// A page of 100 by 100 pixels around the given page content.
std::string Doc(const std::string& versionAttr, const std::string& content, const std::string& contentAttrs = "") {
    return "<page xmlns=\"http://ns.pdfa-converter.org/ocr\"" + versionAttr +
           " bb=\"0 0 100 100\" res=\"300 300\"><page-content bb=\"0 0 100 100\"" + contentAttrs + ">" + content +
           "</page-content></page>";
}

int CountLines(const pdfa_test::CTraceCapture& trace, const std::string& message) {
    int n = 0;
    for (const auto& f : trace.Lines())
        if (f.size() == 7 && f[5] == "OCR XML" && f[6] == message)
            ++n;
    return n;
}

TEST(OcrXml, FixturesRoundTripByteIdenticalAndValid) {
    for (int v = 1; v <= 4; ++v) {
        SCOPED_TRACE(v);
        const std::string fixture = ReadFile(kFixtureDir + "ocr-v" + std::to_string(v) + ".xml");
        ASSERT_FALSE(fixture.empty());
        ExpectValid(fixture, v);
        COCRResult result;
        COcrImageInfo page, deskewed, mask;
        ASSERT_TRUE(LoadXml(fixture, result, page, &deskewed, &mask));
        const std::string written = SaveXml(result, v, page, &deskewed, &mask);
        EXPECT_EQ(written, fixture);
        ExpectValid(written, v);
    }
}

TEST(OcrXml, WrittenTreeIsValidInEveryVersionAndReadsBack) {
    COCRResult result;
    BuildFullTree(result);
    COcrImageInfo page, deskewed, mask;
    FullImages(page, deskewed, mask);
    for (int v = 1; v <= 4; ++v) {
        SCOPED_TRACE(v);
        const std::string xml = SaveXml(result, v, page, &deskewed, &mask);
        ExpectValid(xml, v);
        COCRResult back;
        COcrImageInfo page2, deskewed2, mask2;
        ASSERT_TRUE(LoadXml(xml, back, page2, &deskewed2, &mask2));
        EXPECT_EQ(page2.m_iWidth, 1000);
        EXPECT_EQ(page2.m_iHeight, 800);
        EXPECT_EQ(deskewed2.m_iWidth, 800);
        EXPECT_EQ(deskewed2.m_iRotation, 90);
        EXPECT_NEAR(deskewed2.m_dSkew, std::atan2(0.28, 0.96), 1e-9);
        EXPECT_EQ(Narrow(mask2.m_szName), "mask.png");
        EXPECT_EQ(Narrow(deskewed2.m_szName), "deskewed.tif");
        EXPECT_TRUE(back.IsBlankPage());
        EXPECT_EQ(Narrow(back.m_sEngineVersion.GetData()), "7.0 beta");
        // Writing what was read gives the same document (versions 1 and 2 read loose runs
        // into one text block after the other page elements: from then on).
        const std::string again = SaveXml(back, v, page2, &deskewed2, &mask2);
        if (v >= 3) {
            EXPECT_EQ(again, xml);
        }
        COCRResult back2;
        ASSERT_TRUE(LoadXml(again, back2, page2, &deskewed2, &mask2));
        EXPECT_EQ(SaveXml(back2, v, page2, &deskewed2, &mask2), again);
    }
}

TEST(OcrXml, VersionOneFlattensTextAndWritesBarcodesAsRuns) {
    COCRResult result;
    result.Add(TextBlock(Para(new COcrParagraph(), MakeRun("one", 0, 0, 10, 10), MakeRun("two", 10, 0, 20, 10))));
    result.Add(Picture(1, 1, 5, 5, true));
    result.Add(Picture(2, 2, 6, 6, false));
    result.Add(Barcode("AB", true, 2, 20, 20, 40, 30));
    result.Add(Barcode("xy", false, 0, 50, 20, 60, 30));
    COcrImageInfo page;
    page.m_iWidth = page.m_iHeight = 100;
    const std::string xml = SaveXml(result, 1, page);
    ExpectValid(xml, 1);
    EXPECT_EQ(testregex::All(xml, "<text ").size(), 4u);
    EXPECT_EQ(xml.find("paragraph"), std::string::npos);
    EXPECT_EQ(testregex::All(xml, "<image ").size(), 1u);
    EXPECT_EQ(xml.find("type="), std::string::npos);
    EXPECT_NE(xml.find("font-name=\"BarcodeHex\""), std::string::npos);
    EXPECT_NE(xml.find("font-name=\"Barcode\""), std::string::npos);
    // Read back: the runs are barcodes again, the text runs one text block after the image.
    COCRResult back;
    COcrImageInfo page2;
    ASSERT_TRUE(LoadXml(xml, back, page2));
    CVisitLog log;
    back.Accept(log);
    EXPECT_EQ(log.log, "result picture barcode barcode text run:one run:two");
    auto* pHex = dynamic_cast<COcrBarcode*>(back.GetAt(1));
    ASSERT_NE(pHex, nullptr);
    EXPECT_TRUE(pHex->m_bHex);
    EXPECT_EQ(pHex->m_iType, 0);
    EXPECT_EQ(Narrow(pHex->m_pData), "AB");
    EXPECT_EQ(pHex->m_iRight, 40);
    EXPECT_FALSE(dynamic_cast<COcrBarcode*>(back.GetAt(2))->m_bHex);
}

TEST(OcrXml, VersionThreeWritesDivsWithoutWords) {
    COCRResult result;
    auto* pWord = new COcrWord();
    pWord->Add(MakeRun("w", 0, 0, 10, 10));
    pWord->SetBox(0, 0, 10, 10);
    result.Add(TextBlock(Para(new COcrParagraph(), pWord)));
    COcrImageInfo page;
    page.m_iWidth = page.m_iHeight = 100;
    const std::string xml = SaveXml(result, 3, page);
    ExpectValid(xml, 3);
    EXPECT_TRUE(testregex::Search(xml, "<div>\\s*<paragraph bb=\"0 0 10 10\"[^>]*>\\s*<text ")) << xml;
    EXPECT_EQ(xml.find("<word"), std::string::npos);
}

TEST(OcrXml, FontAttributesClimbToTheMajority) {
    COCRResult result;
    auto* pWord = new COcrWord();
    pWord->Add(MakeRun("big", 0, 0, 10, 10, "Arial", 12));
    pWord->Add(MakeRun("small", 10, 0, 20, 10, "Arial", 8));
    pWord->SetBox(0, 0, 20, 10);
    result.Add(TextBlock(Para(new COcrParagraph(), pWord, MakeRun("also", 20, 0, 30, 10, "Arial", 12))));
    COcrImageInfo page;
    page.m_iWidth = page.m_iHeight = 100;
    const std::string xml = SaveXml(result, 4, page);
    ExpectValid(xml, 4);
    // Name, family, styles and locale are shared by all: they stand on page-content only.
    EXPECT_EQ(testregex::All(xml, "font-name=").size(), 1u);
    EXPECT_TRUE(testregex::Search(xml, "<page-content [^>]*font-name=\"Arial\" font-family=\"sans\""));
    // The word takes the first size on a tie, which then climbs with the paragraph's other
    // run of that size; the second run keeps its own.
    EXPECT_TRUE(testregex::Search(xml, "<page-content [^>]*font-size=\"12\"")) << xml;
    EXPECT_EQ(testregex::All(xml, "font-size=\"12\"").size(), 1u);
    EXPECT_TRUE(testregex::Search(xml, "<word bb=\"0 0 20 10\">"));
    EXPECT_TRUE(testregex::Search(xml, "<text [^>]*font-size=\"8\"[^>]*>small</text>"));
    EXPECT_TRUE(testregex::Search(xml, "<text [^>]*>big</text>"));
    EXPECT_FALSE(testregex::Search(xml, "<text [^>]*font-size=\"12\""));
    {
        // A word of sizes 12 and 8 among words of size 8: the word keeps the 12 it took.
        COCRResult r2;
        auto* pMixed = new COcrWord();
        pMixed->Add(MakeRun("big", 0, 0, 10, 10, "Arial", 12));
        pMixed->Add(MakeRun("small", 10, 0, 20, 10, "Arial", 8));
        pMixed->SetBox(0, 0, 20, 10);
        auto* pSmall1 = new COcrWord();
        pSmall1->Add(MakeRun("s1", 30, 0, 40, 10, "Arial", 8));
        pSmall1->SetBox(30, 0, 40, 10);
        auto* pSmall2 = new COcrWord();
        pSmall2->Add(MakeRun("s2", 50, 0, 60, 10, "Arial", 8));
        pSmall2->SetBox(50, 0, 60, 10);
        auto* pPara = Para(new COcrParagraph(), pMixed, pSmall1);
        pPara->Add(pSmall2);
        r2.Add(TextBlock(pPara));
        const std::string xml2 = SaveXml(r2, 4, page);
        EXPECT_TRUE(testregex::Search(xml2, "<word bb=\"0 0 20 10\" font-size=\"12\">")) << xml2;
        EXPECT_TRUE(testregex::Search(xml2, "<text [^>]*font-size=\"8\"[^>]*>small</text>")) << xml2;
        EXPECT_TRUE(testregex::Search(xml2, "<word bb=\"30 0 40 10\">")) << xml2;
    }
    // Reading gives every run its inherited attributes back.
    COCRResult back;
    COcrImageInfo page2;
    ASSERT_TRUE(LoadXml(xml, back, page2));
    auto* pPara = dynamic_cast<COcrParagraph*>(dynamic_cast<COcrText*>(back.GetAt(0))->GetAt(0));
    auto* pBackWord = dynamic_cast<COcrWord*>(pPara->GetAt(0));
    EXPECT_EQ(pBackWord->GetAt(0)->m_dFontSize, 12);
    EXPECT_EQ(pBackWord->GetAt(1)->m_dFontSize, 8);
    EXPECT_EQ(Narrow(pBackWord->GetAt(1)->m_szFontName), "Arial");
    EXPECT_EQ(pBackWord->GetAt(1)->m_iFontFamily, 1);
}

TEST(OcrXml, RotatedRunTransformAndBaseline) {
    COCRResult result;
    auto* pRun = MakeRun("up", 50, 400, 70, 480);
    pRun->m_iRotation = 90;
    pRun->m_iBaseline = 65;
    result.Add(TextBlock(pRun));
    COcrImageInfo page;
    page.m_iWidth = 1000;
    page.m_iHeight = 800;
    const std::string xml = SaveXml(result, 4, page);
    // s = h - bottom = 320; the run's origin maps to (baseline, bottom) of the image.
    EXPECT_NE(xml.find("tf=\"0 -1 1 0 65 480\""), std::string::npos) << xml;
    COCRResult back;
    COcrImageInfo page2;
    ASSERT_TRUE(LoadXml(xml, back, page2));
    auto* pBack = dynamic_cast<COcrTextFragment*>(dynamic_cast<COcrText*>(back.GetAt(0))->GetAt(0));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->m_iRotation, 90);
    EXPECT_EQ(pBack->m_iBaseline, 65);
    EXPECT_EQ(pBack->m_iLeft, 50);
    EXPECT_EQ(pBack->m_iTop, 400);
    EXPECT_EQ(pBack->m_iRight, 70);
    EXPECT_EQ(pBack->m_iBottom, 480);
}

TEST(OcrXml, CellSpansAndBlankPage) {
    COCRResult result;
    result.m_bBlankPage = true;
    auto* pTable = new COcrTable();
    auto* pRow = new COcrTableRow();
    auto* pCell = new COcrTableCell();
    pCell->m_iColSpan = 2;
    pRow->Add(pCell);
    pRow->Add(new COcrTableCell());
    pTable->Add(pRow);
    result.Add(pTable);
    COcrImageInfo page;
    const std::string xml = SaveXml(result, 3, page);
    EXPECT_TRUE(testregex::Search(xml, "<page-content [^>]*blank-page=\"true\""));
    EXPECT_NE(xml.find("<cell col-span=\"2\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<cell/>"), std::string::npos);
    EXPECT_EQ(xml.find("row-span"), std::string::npos);
}

struct SReadCase {
    const char* name;
    std::string xml;
    bool ok;
    const char* trace; // an "OCR XML" line that must be there, or null
};

TEST(OcrXml, ReaderCases) {
    const std::string img399(399, 'n');
    const std::string img400(400, 'n');
    const SReadCase cases[] = {
        {"no version reads as 1 and rejects barcode", Doc("", "<barcode bb=\"0 0 1 1\">1</barcode>"), false,
         "Invalid XML element <barcode>"},
        {"version 2 reads barcode", Doc(" version=\"2\"", "<barcode bb=\"0 0 1 1\">1</barcode>"), true, nullptr},
        {"version 5", Doc(" version=\"5\"", ""), false, "Error parsing version: Invalid value '5'."},
        {"version text", Doc(" version=\"four\"", ""), false, "Error parsing version: Invalid value 'four'."},
        {"version 4 with a first div", Doc(" version=\"4\"", "<div><text bb=\"0 0 1 1\">a</text></div>"), true,
         "Incorrect XML version detected, continue parsing as version 3."},
        {"version 4 with a header before the div",
         Doc(" version=\"4\"", "<header/><div><text bb=\"0 0 1 1\">a</text></div>"), false, "Invalid XML element <div>"},
        {"blank-page TRUE", Doc("", "", " blank-page=\"TRUE\""), true, nullptr},
        {"blank-page False", Doc("", "", " blank-page=\"False\""), true, nullptr},
        {"blank-page yes", Doc("", "", " blank-page=\"yes\""), false,
         "Error parsing content: Cannot get content of 'blank-page' attribute."},
        {"two positions for three units", Doc("", "<text bb=\"0 0 3 1\" char-left-pos=\"0 1\">abc</text>"), false,
         "Not enough character positions."},
        {"four positions for three units", Doc("", "<text bb=\"0 0 3 1\" char-left-pos=\"0 1 2 3\">abc</text>"), true,
         "Too many character positions."},
        {"index 5 of 5 units", Doc("", "<text bb=\"0 0 3 1\" suspicious-chars=\"5\">abcde</text>"), true,
         "invalid position for suspicious character"},
        {"five-number tf", Doc("", "<text bb=\"0 0 3 1\" tf=\"1 0 0 1 5\">abc</text>"), true,
         "Error parsing transform: 'tf' attribute has invalid format '1 0 0 1 5'."},
        {"img of 400", "<page xmlns=\"http://ns.pdfa-converter.org/ocr\" img=\"" + img400 + "\"><page-content/></page>",
         false, "Error parsing page: Cannot get content of 'img' attribute."},
        {"img of 399", "<page xmlns=\"http://ns.pdfa-converter.org/ocr\" img=\"" + img399 + "\"><page-content/></page>",
         true, nullptr},
        {"no page-content", "<page xmlns=\"http://ns.pdfa-converter.org/ocr\"/>", false,
         "Error parsing page: No <page-content> element found in <page> element."},
        {"second page-content", "<page><page-content/><page-content/></page>", true,
         "More than one <page-content> element found in <page> element."},
        {"unknown element", Doc(" version=\"4\"", "<textblock><blink/></textblock>"), false, "Invalid XML element <blink>"},
        {"box missing", Doc(" version=\"3\"", "<image/>"), false, nullptr},
        {"barcode encoding", Doc(" version=\"2\"", "<barcode bb=\"0 0 1 1\" encoding=\"b64\">x</barcode>"), false,
         "Error parsing barcode encoding: Invalid value 'b64'."},
        {"font family", Doc("", "<text bb=\"0 0 1 1\" font-family=\"cursive\">a</text>"), true,
         "Error parsing font family: Invalid value 'cursive'."},
        {"font size", Doc("", "<text bb=\"0 0 1 1\" font-size=\"big\">a</text>"), true, "Error parsing font size 'big'."},
        {"paragraph in version 2", Doc(" version=\"2\"", "<paragraph bb=\"0 0 1 1\"/>"), false,
         "Invalid XML element <paragraph>"},
        {"word in a version-3 paragraph", Doc(" version=\"3\"", "<paragraph bb=\"0 0 1 1\"><word bb=\"0 0 1 1\"/></paragraph>"),
         false, "Invalid XML element <word>"},
        {"element of another namespace",
         Doc(" version=\"4\"", "<x:textblock xmlns:x=\"urn:other\"/>"), false, "Invalid XML element <x:textblock>"},
        {"not XML", "<page><page-content>", false, "Error loading XML: XML parsing error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pdfa_test::CTraceCapture trace;
        COCRResult result;
        COcrImageInfo page, deskewed, mask;
        EXPECT_EQ(LoadXml(c.xml, result, page, &deskewed, &mask), c.ok);
        if (c.trace != nullptr) {
            EXPECT_TRUE(trace.Has("E", "OCR XML", c.trace));
        }
    }
}

TEST(OcrXml, ReaderValues) {
    {
        pdfa_test::CTraceCapture trace;
        COCRResult result;
        COcrImageInfo page;
        ASSERT_TRUE(LoadXml(Doc(" version=\"4\"", "<div><text bb=\"0 0 1 1\">a</text></div><div/>"), result, page));
        EXPECT_EQ(CountLines(trace, "Incorrect XML version detected, continue parsing as version 3."), 1);
    }
    {
        COCRResult result;
        COcrImageInfo page;
        ASSERT_TRUE(LoadXml(Doc("", "", " blank-page=\"TRUE\""), result, page));
        EXPECT_TRUE(result.IsBlankPage());
    }
    {
        // Suspicious index 5 of five units sets nothing; 1 sets its flag; positions.
        COCRResult result;
        COcrImageInfo page;
        ASSERT_TRUE(LoadXml(Doc("", "<text bb=\"0 0 3 1\" suspicious-chars=\"5 1\" subscript-chars=\"\" "
                                    "char-left-pos=\"-1 0x10 7 9 10\" char-right-pos=\"1 2 3 4 5 6\">abcde</text>"),
                            result, page));
        auto* pRun = dynamic_cast<COcrTextFragment*>(dynamic_cast<COcrText*>(result.GetAt(0))->GetAt(0));
        ASSERT_NE(pRun->m_pCharFlags, nullptr);
        EXPECT_EQ(pRun->m_pCharFlags[1], eOcrCharSuspicious);
        for (int i : {0, 2, 3, 4}) {
            EXPECT_EQ(pRun->m_pCharFlags[i], 0u);
        }
        EXPECT_EQ(pRun->m_pCharLeft[0], -1);
        EXPECT_EQ(pRun->m_pCharLeft[1], 16);
        EXPECT_EQ(pRun->m_pCharRight[4], 5);
    }
    {
        // Loose runs of a version-1 page follow the images in one text block.
        COCRResult result;
        COcrImageInfo page;
        ASSERT_TRUE(LoadXml(Doc("", "<text bb=\"0 0 1 1\">a</text><image bb=\"1 1 2 2\"/><text bb=\"0 0 1 1\">b</text>"
                                    "<image bb=\"3 3 4 4\"/>"),
                            result, page));
        CVisitLog log;
        result.Accept(log);
        EXPECT_EQ(log.log, "result picture picture text run:a run:b");
    }
    {
        // An inherited "BarcodeHex" makes a version-1 run a hex barcode of no symbology.
        COCRResult result;
        COcrImageInfo page;
        ASSERT_TRUE(LoadXml(Doc("", "<text bb=\"10 20 30 40\">C0FFEE</text>", " font-name=\"BarcodeHex\""), result, page));
        auto* pBarcode = dynamic_cast<COcrBarcode*>(result.GetAt(0));
        ASSERT_NE(pBarcode, nullptr);
        EXPECT_TRUE(pBarcode->m_bHex);
        EXPECT_EQ(pBarcode->m_iType, 0);
        EXPECT_EQ(pBarcode->m_iBottom, 40);
    }
    {
        // A version-3 div: its tables and images first, then its runs in a text block.
        COCRResult result;
        COcrImageInfo page;
        ASSERT_TRUE(LoadXml(Doc(" version=\"3\"", "<div><text bb=\"0 0 1 1\">a</text><div><image bb=\"0 0 1 1\"/></div>"
                                                   "<paragraph bb=\"0 0 1 1\"><text bb=\"0 0 1 1\">b</text></paragraph></div>"),
                            result, page));
        CVisitLog log;
        result.Accept(log);
        EXPECT_EQ(log.log, "result picture text run:a paragraph run:b");
    }
    {
        // Spans: missing or unparsable give 1.
        COCRResult result;
        COcrImageInfo page;
        ASSERT_TRUE(LoadXml(Doc(" version=\"3\"", "<table><row><cell type=\"heading\" row-span=\"x\" col-span=\"3\"/>"
                                                   "<cell row-span=\"99999999999\"/></row></table>"),
                            result, page));
        auto* pRow = dynamic_cast<COcrTableRow*>(dynamic_cast<COcrTable*>(result.GetAt(0))->GetAt(0));
        EXPECT_TRUE(pRow->GetAt(0)->IsHeading());
        EXPECT_EQ(pRow->GetAt(0)->m_iRowSpan, 1);
        EXPECT_EQ(pRow->GetAt(0)->m_iColSpan, 3);
        EXPECT_EQ(pRow->GetAt(1)->m_iRowSpan, 2147483647);
    }
}

TEST(OcrXml, PageSectionElementsStandWhereTheWriterPutsThem) {
    // The model lets incuts and footnotes stand in a result or a section directly.
    COCRResult result;
    auto* pIncut = new COcrIncut();
    pIncut->Add(Picture(1, 2, 3, 4));
    result.Add(pIncut);
    auto* pSection = new COcrPageSection();
    auto* pInner = new COcrIncut();
    pInner->Add(Picture(5, 6, 7, 8));
    pSection->Add(pInner);
    result.Add(pSection);
    auto* pFootnote = new COcrFootnote();
    pFootnote->Add(Picture(9, 9, 10, 10));
    result.Add(pFootnote);
    COcrImageInfo page;
    const std::string xml = SaveXml(result, 4, page);
    ExpectValid(xml, 4);
    COCRResult back;
    COcrImageInfo page2;
    ASSERT_TRUE(LoadXml(xml, back, page2));
    CVisitLog log;
    back.Accept(log);
    EXPECT_EQ(log.log, "result incut picture section incut picture footnote picture");
}

TEST(OcrXml, DocumentHoldsPages) {
    const std::string page = "<page><page-content><text bb=\"0 0 1 1\">a</text></page-content></page>";
    struct {
        std::string xml;
        bool ok;
        const char* trace;
    } cases[] = {
        {"<document version=\"2\">" + page + page + "</document>", true, "More than one <page> found in <document> element."},
        {"<document/>", false, "Error parsing document: No <page> element found in <document> element."},
        {"<document version=\"9\">" + page + "</document>", false, "Error parsing version: Invalid value '9'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        pdfa_test::CTraceCapture trace;
        BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(c.xml.data(), c.xml.size()));
        BSE::CObjectPtr<XML::CDocument> doc(new XML::CDocument(in.Get(), nullptr, true));
        ASSERT_TRUE(doc->IsValid());
        COCRResult result;
        COcrImageInfo info;
        COcrXmlReader reader(result, info, nullptr, nullptr);
        EXPECT_EQ(reader.ReadDocument(doc->GetDocumentElement()), c.ok);
        EXPECT_TRUE(trace.Has("E", "OCR XML", c.trace));
        EXPECT_EQ(reader.m_iVersion, 1);
    }
}

TEST(OcrXml, HostileDocumentsStayBounded) {
    {
        // 300 nested divisions: refused with a trace, no deep recursion.
        std::string nested;
        for (int i = 0; i < 300; ++i)
            nested += "<div>";
        for (int i = 0; i < 300; ++i)
            nested += "</div>";
        pdfa_test::CTraceCapture trace;
        COCRResult result;
        COcrImageInfo page;
        EXPECT_FALSE(LoadXml(Doc(" version=\"3\"", nested), result, page));
        EXPECT_TRUE(trace.HasPrefix("OCR XML", "Error"));
    }
    {
        // Inherited names beyond the inline arrays are cut at a whole character.
        std::string font(60, 'f');
        font += "\xF0\x9F\x98\x80"; // one character of two code units
        COCRResult result;
        COcrImageInfo page;
        const std::string name(38, 'n');
        ASSERT_TRUE(LoadXml(Doc("", "<text bb=\"0 0 1 1\" locale=\"de-CH-1996-x-long\">a</text>"
                                    "<text bb=\"0 0 1 1\" font-name=\"" + name + "\xF0\x9F\x98\x80\">b</text>",
                                " font-name=\"" + font + "\""),
                            result, page));
        auto* pText = dynamic_cast<COcrText*>(result.GetAt(0));
        auto* pA = dynamic_cast<COcrTextFragment*>(pText->GetAt(0));
        auto* pB = dynamic_cast<COcrTextFragment*>(pText->GetAt(1));
        EXPECT_EQ(U16(pA->m_szFontName).GetLength(), 39u);
        EXPECT_EQ(Narrow(pA->m_szLocale), "de-CH-199");
        EXPECT_EQ(Narrow(pB->m_szFontName), name);
    }
    {
        // A million positions on a text of three units: three are read.
        std::string positions;
        positions.reserve(2000000);
        for (int i = 0; i < 1000000; ++i)
            positions += "7 ";
        COCRResult result;
        COcrImageInfo page;
        ASSERT_TRUE(LoadXml(Doc("", "<text bb=\"0 0 1 1\" char-left-pos=\"" + positions + "\">abc</text>"), result, page));
        auto* pRun = dynamic_cast<COcrTextFragment*>(dynamic_cast<COcrText*>(result.GetAt(0))->GetAt(0));
        EXPECT_EQ(pRun->m_nLength, 3);
        EXPECT_EQ(pRun->m_pCharLeft[2], 7);
    }
    {
        // Out-of-range numbers saturate.
        COCRResult result;
        COcrImageInfo page;
        ASSERT_TRUE(LoadXml(Doc("", "<text bb=\"-1e300 0 1e300 nan\" char-left-pos=\"99999999999 -99999999999\">ab</text>"),
                            result, page));
        auto* pRun = dynamic_cast<COcrTextFragment*>(dynamic_cast<COcrText*>(result.GetAt(0))->GetAt(0));
        EXPECT_EQ(pRun->m_iLeft, INT32_MIN);
        EXPECT_EQ(pRun->m_iRight, INT32_MAX);
        EXPECT_EQ(pRun->m_pCharLeft[0], INT32_MAX);
        EXPECT_EQ(pRun->m_pCharLeft[1], INT32_MIN);
    }
    {
        // Entities are not expanded from outside, no network.
        const std::string xxe = "<?xml version=\"1.0\"?><!DOCTYPE page [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
                                Doc("", "<text bb=\"0 0 1 1\">&e;</text>");
        COCRResult result;
        COcrImageInfo page;
        const bool bLoaded = LoadXml(xxe, result, page);
        if (bLoaded && result.GetCount() > 0) {
            auto* pRun = dynamic_cast<COcrTextFragment*>(dynamic_cast<COcrText*>(result.GetAt(0))->GetAt(0));
            EXPECT_EQ(pRun->m_nLength, 0);
        }
    }
}

TEST(OcrXml, InvalidStreamFails) {
    class CBadStream : public BSE::CMemoryStream {
    public:
        bool IsValid() const override { return false; }
    };
    pdfa_test::CTraceCapture trace;
    BSE::CObjectPtr<CBadStream> p(new CBadStream());
    COCRResult result;
    COcrImageInfo page;
    EXPECT_FALSE(CXmlSerializer::Load(result, *p, page, nullptr, nullptr));
    EXPECT_TRUE(trace.Has("E", "OCR XML", "Error loading XML: invalid stream."));
    EXPECT_FALSE(CXmlSerializer::Save(result, 4, *p, page, nullptr, nullptr));
    // A stream that refuses the bytes: the save is not reported as done.
    class CFullStream : public BSE::CMemoryStream {
    public:
        std::size_t Write(const unsigned char*, std::size_t) override { return 0; }
    };
    BSE::CObjectPtr<CFullStream> pFull(new CFullStream());
    EXPECT_FALSE(CXmlSerializer::Save(result, 4, *pFull, page, nullptr, nullptr));
}

} // namespace
