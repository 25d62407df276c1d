// A page that the input's page tree lists twice is written as two page objects: the output's
// tree lists every page object once, keeps the page count, and passes its post analysis.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "converter_test_util.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/objects/streamdata.h"
#include "streams/filestream.h"
#include "../pdf/objects/reader_test_util.h"

namespace {

using convtest::CLog;
using TStreamPtr = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>;

using readertest::MakePdf;

const std::string kPage = "<< /Type /Page /Parent 5 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>";
const std::string kContent = "<< /Length 13 >>\nstream\n0 0 m 9 9 l S\nendstream";

// Converts the file into pOutput at the default level; the run's exit code.
int Convert(const std::string& pdf, CLog& log, const BSE::CObjectPtr<BSE::CMemoryStream>& pOutput) {
    PDF::CFileConverter converter(log.Handler());
    BSE::CObjectPtr<BSE::CMemoryStream> pIn(new BSE::CMemoryStream());
    pIn->WriteAll(reinterpret_cast<const unsigned char*>(pdf.data()), pdf.size());
    pIn->Reset();
    TStreamPtr pInput(pIn.Get());
    TStreamPtr pOut(pOutput.Get());
    return converter.Convert(pInput, PDF::CTextString(), pOut);
}

// A page tree of a table: the run's exit code and the output's page count.
struct STreeCase {
    const char* m_szName;
    std::string m_pdf;
    int m_nExit;
    int m_nPages;
};

class ConverterPageTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PDF::InstallServices(); }
};

TEST_F(ConverterPageTree, APageListedTwiceBecomesTwoPageObjects) {
    const struct {
        const char* m_szName;
        std::string m_pdf;
        int m_nPages;
    } cases[] = {
        {"twice in one Kids",
         MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>", kContent}),
         2},
        {"under two parents",
         MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>", kPage, kContent,
                  "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>"}),
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        CLog log;
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
        EXPECT_EQ(Convert(c.m_pdf, log, pMemory), 0) << log.Text();
        pMemory->Reset();
        CLog readLog;
        PDF::CDocument output(readLog.Handler());
        ASSERT_TRUE(output.Open(pMemory.Get(), PDF::CTextString(), false));
        ASSERT_EQ(output.GetPageCount(), c.m_nPages);
        std::set<int> numbers;
        for (int i = 1; i <= c.m_nPages; ++i)
            numbers.insert(output.GetPage(i).GetObjectPtr()->GetObjNumber());
        EXPECT_EQ(static_cast<int>(numbers.size()), c.m_nPages) << "each page its own object";
        output.Close();
    }
}

// A page tree whose counts or parents are wrong is mended as it is read; the conversion says so
// (the input is corrupt, so the run ends 5) and writes the tree as it is.
TEST_F(ConverterPageTree, MendedPageTreeIsAReportedRepair) {
    const char* const szCount = "The page tree node has a missing or invalid \"Count\" key.";
    const STreeCase cases[] = {
        {"sound tree",
         MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>", kContent}),
         0, 1},
        {"root Count beyond the file's objects",
         MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 9999999999 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>", kContent}),
         5, 1},
        {"root Count a stream",
         MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 4 0 R >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>", kContent}),
         5, 1},
        {"inner node's Count wrong under a root without Count",
         MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [5 0 R] >>",
                  "<< /Type /Page /Parent 5 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>", kContent,
                  "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 6 0 R] /Count 7 >>",
                  "<< /Type /Page /Parent 5 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>"}),
         5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        CLog log;
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
        EXPECT_EQ(Convert(c.m_pdf, log, pMemory), c.m_nExit) << log.Text();
        EXPECT_EQ(log.Text().find(szCount) != std::string::npos, c.m_nExit == 5) << log.Text();
        pMemory->Reset();
        CLog readLog;
        PDF::CDocument output(readLog.Handler());
        ASSERT_TRUE(output.Open(pMemory.Get(), PDF::CTextString(), false));
        PDF::CObjectPtr pRoot = output.GetCatalog()["Pages"];
        ASSERT_FALSE(pRoot.IsNull());
        PDF::CObjectPtr pCount = pRoot["Count"];
        ASSERT_TRUE(!pCount.IsNull() && pCount->IsInteger());
        EXPECT_EQ(pCount->GetIntegerValue(), c.m_nPages) << "the output's tree is written as it is";
        EXPECT_EQ(output.GetPageCount(), c.m_nPages);
        output.Close();
    }
}

// Pages and nodes whose Parent is missing or no node (a stream here) inherit what the nodes
// listing them hold, as viewers read the tree: the box of the node above reaches the page, and
// the mending is reported (before, a page without Parent took the default box, at exit 0).
TEST_F(ConverterPageTree, PagesWithoutParentInheritFromTheNodeListingThem) {
    const std::string page = "<< /Type /Page /Contents 4 0 R /Resources << >> >>";
    const struct {
        const char* m_szName;
        std::string m_pdf;
    } cases[] = {
        {"page without Parent",
         MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 100] >>",
                  page, kContent})},
        {"page whose Parent is a stream",
         MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 100] >>",
                  "<< /Type /Page /Parent 4 0 R /Contents 4 0 R /Resources << >> >>", kContent})},
        {"node and page without Parent",
         MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [5 0 R] /Count 1 >>", page, kContent,
                  "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 100] >>"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        CLog log;
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
        EXPECT_EQ(Convert(c.m_pdf, log, pMemory), 5) << log.Text();
        EXPECT_NE(log.Text().find("The page or page tree node has a missing or invalid \"Parent\" key."), std::string::npos)
            << log.Text();
        pMemory->Reset();
        CLog readLog;
        PDF::CDocument output(readLog.Handler());
        ASSERT_TRUE(output.Open(pMemory.Get(), PDF::CTextString(), false));
        ASSERT_EQ(output.GetPageCount(), 1);
        PDF::CObjectPtr pBox = PDF::GetInheritedEntry(output.GetPage(1).GetObjectPtr().Get(), "MediaBox");
        ASSERT_TRUE(!pBox.IsNull() && pBox->IsArray() && pBox->GetSize() == 4);
        EXPECT_EQ(pBox[2]->GetRealValue(), 300);
        EXPECT_EQ(pBox[3]->GetRealValue(), 100);
        output.Close();
    }
}

} // namespace

// Page trees of damaged files whose root Count is believable while a node below is wrong: each
// is read as viewers read it (poppler, qpdf and MuPDF give these page counts), mended, and the
// output has the pages the tree reaches, in bounded time for a cycle (before, each ended 4
// without output: a page the count promised could not be found).
TEST_F(ConverterPageTree, NodesBelowATrustedRootAreMendedAsViewersReadThem) {
    const std::string cat = "<< /Type /Catalog /Pages 2 0 R >>";
    const std::string page = "<< /Type /Page /Parent 5 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>";
    const std::string rootPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>";
    const STreeCase cases[] = {
        {"node listed twice in one Kids",
         MakePdf({cat, "<< /Type /Pages /Kids [5 0 R 5 0 R] /Count 2 >>", page, kContent,
                  "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>"}),
         0, 2},
        {"node listed twice, nodes without Parent",
         MakePdf({cat, "<< /Type /Pages /Kids [5 0 R 5 0 R] /Count 2 >>",
                  "<< /Type /Page /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>", kContent,
                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}),
         5, 2},
        {"node under two parents",
         MakePdf({cat, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>",
                  "<< /Type /Page /Parent 7 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>", kContent,
                  "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 >>",
                  "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 >>",
                  "<< /Type /Pages /Parent 5 0 R /Kids [3 0 R] /Count 1 >>"}),
         0, 2},
        {"intermediate Count missing",
         MakePdf({cat, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>", page, kContent,
                  "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] >>", rootPage}),
         5, 2},
        {"intermediate Count 0",
         MakePdf({cat, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>", page, kContent,
                  "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 0 >>", rootPage}),
         5, 2},
        {"intermediate Count too large",
         MakePdf({cat, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>", page, kContent,
                  "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 5 >>", rootPage}),
         5, 2},
        {"intermediate nodes without Parent or Type",
         MakePdf({cat, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>",
                  "<< /Type /Page /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>", kContent,
                  "<< /Type /Pages /Kids [3 0 R] >>", "<< /Kids [7 0 R] >>",
                  "<< /Type /Page /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>"}),
         5, 2},
        {"Kids naming a stream and a number",
         MakePdf({cat, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>", rootPage, kContent, "42"}), 5, 1},
        {"cycle through an inner node",
         MakePdf({cat, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>", rootPage, kContent,
                  "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"}),
         5, 1},
        {"sound tree with an inner node without kids",
         MakePdf({cat, "<< /Type /Pages /Kids [5 0 R 3 0 R] /Count 1 >>", rootPage, kContent,
                  "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>"}),
         0, 1},
        {"root listing itself",
         MakePdf({cat, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>", rootPage, kContent}), 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        CLog log;
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
        EXPECT_EQ(Convert(c.m_pdf, log, pMemory), c.m_nExit) << log.Text();
        pMemory->Reset();
        CLog readLog;
        PDF::CDocument output(readLog.Handler());
        ASSERT_TRUE(output.Open(pMemory.Get(), PDF::CTextString(), false));
        EXPECT_EQ(output.GetPageCount(), c.m_nPages);
        for (int i = 1; i <= c.m_nPages; ++i)
            EXPECT_FALSE(output.GetPage(i).IsNull()) << "page " << i;
        output.Close();
    }
}

// A kid of the page tree that is an object of another kind (a damaged tree naming a font, a
// font descriptor, the outline's root) is read as an empty page, as viewers read it, while the
// object stays what it is where the file names it so: the page is an object of its own, of none
// of the object's entries. The page took the object's copy, which its kind then found: a font
// or a descriptor written as a page (ended 6).
TEST_F(ConverterPageTree, KidsOfAnotherKindAreEmptyPagesAndKeepTheirKind) {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (program.empty())
        GTEST_SKIP() << "DejaVuSans not installed";
    const std::string cat = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /ZaDb 7 0 R >> >> >> >>";
    const std::string page =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>";
    const std::string text = "<< /Length 34 >>\nstream\nBT /F1 20 Tf 10 100 Td (AB) Tj ET\nendstream";
    const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 65 /LastChar 66 "
                             "/Widths [684 686] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>";
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 "
                                   "1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>";
    const std::string zapf = "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>";
    const std::string file = "<< /Length1 " + std::to_string(program.size()) + " /Length " +
                             std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream";
    // The outline's root in place of the page, whose item's action goes to the page outside
    // the tree: the empty page takes none of the root's entries (its items), whose copy was
    // the one the outline found, with a destination to the page outside the tree.
    const std::string outlined = MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>", "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>", kContent,
        "<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>",
        "<< /Title (Page) /Parent 5 0 R /A 7 0 R >>", "<< /S /GoTo /D [3 0 R /Fit] >>"});
    const struct {
        const char* m_szName;
        std::string m_pdf;
        int m_nPages;
    } cases[] = {
        {"a font descriptor",
         MakePdf({cat, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>", page, text, font, descriptor, zapf, file}), 2},
        {"a font of the form's default resources",
         MakePdf({cat, "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 >>", page, text, font, descriptor, zapf, file}), 2},
        {"a font descriptor before the page",
         MakePdf({cat, "<< /Type /Pages /Kids [6 0 R 3 0 R] /Count 2 >>", page, text, font, descriptor, zapf, file}), 2},
        {"the outline's root", outlined, 1},
        // Objects without Type, known by the entry of their kind's type: a shading the page
        // paints, an annotation of the page. (Taken as pages, their copies were written as pages:
        // the shading lost its colour space, ended 6.)
        {"a shading without Type the page paints",
         MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Shading << /Sh 5 "
                  "0 R >> >> >>",
                  "<< /Length 6 >>\nstream\n/Sh sh\nendstream",
                  "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0] /Function << /FunctionType 2 /Domain "
                  "[0 1] /C0 [0] /C1 [1] /N 1 >> >>"}),
         2},
        {"an annotation without Type",
         MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>", kContent,
                  "<< /Subtype /Square /Rect [20 20 80 80] /F 4 /C [1 0 0] >>"}),
         2},
        // A destination that names the object goes to its page.
        {"a font descriptor a destination goes to",
         MakePdf({"<< /Type /Catalog /Pages 2 0 R /OpenAction [6 0 R /Fit] >>",
                  "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>", page, text, font, descriptor, zapf, file}),
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string& pdf = c.m_pdf;
        CLog log;
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
        EXPECT_EQ(Convert(pdf, log, pMemory), 5) << log.Text();
        pMemory->Reset();
        CLog readLog;
        PDF::CDocument output(readLog.Handler());
        ASSERT_TRUE(output.Open(pMemory.Get(), PDF::CTextString(), false));
        EXPECT_EQ(output.GetPageCount(), c.m_nPages);
        output.Close();
    }
}

// Objects of an object stream whose data are damaged, read as viewers read them: a page whose
// place the data cut off is an empty page of the tree (its box inherited), a place that holds a
// value and more (the bytes a fault in the data made) no object, so that its page is an empty
// page too and not the reference to the root its bytes begin with, and a font there no font:
// the run says the input is corrupt (ends 5) and writes the tree's pages once each. (Before, the
// lost pages were dropped, the root's pages were written twice, and the font's first keys were
// written as a font, at exit 0.)
TEST_F(ConverterPageTree, ObjectsOfADamagedObjectStreamAreReadAsViewersReadThem) {
    // Objects 1 to 3 plain (3 the content), 4 the object stream, its members from 5 on.
    const std::string cat = "<< /Type /Catalog /Pages 2 0 R >>";
    const std::string root = "<< /Type /Pages /Kids [5 0 R 6 0 R 7 0 R] /Count 3 /MediaBox [0 0 300 200] >>";
    const std::string page = "<< /Type /Page /Parent 2 0 R /Contents 3 0 R /Resources << >> >>";
    const std::string content = "<< /Length 13 >>\nstream\n0 0 m 9 9 l S\nendstream";
    const struct {
        const char* m_szName;
        std::vector<std::string> m_plain;
        std::vector<std::pair<int, std::string>> m_members;
        int m_nKept;
        bool m_bXRefStream;
        int m_nPages;
        std::vector<bool> m_content; // each page's content is kept (none: what the run makes of text
                                     // in a font it has not is not told here)
    } cases[] = {
        {"pages in the cut data, cross-reference stream", {cat, root, content}, {{5, page}, {6, page}, {7, page}},
         1, true, 3, {true, false, false}},
        {"pages in the cut data, classic table", {cat, root, content}, {{5, page}, {6, page}, {7, page}}, 1, false,
         3, {true, false, false}},
        {"a page's place holding a reference to the root and more", {cat, root, content},
         {{5, page}, {6, "02 0 R /Type /Page >>"}, {7, page}}, 3, true, 3, {true, false, true}},
        {"a font's place holding the font's first keys and more",
         {cat, "<< /Type /Pages /Kids [5 0 R] /Count 1 /MediaBox [0 0 300 200] >>",
          "<< /Length 34 >>\nstream\nBT /F1 20 Tf 10 100 Td (AB) Tj ET\nendstream"},
         {{5, "<< /Type /Page /Parent 2 0 R /Contents 3 0 R /Resources << /Font << /F1 6 0 R >> >> >>"},
          {6, "<< /Type /Font /Subtype /Type1 >> /BaseFont /Helvetica >>"}},
         2, true, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        CLog log;
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
        EXPECT_EQ(Convert(readertest::CutObjectStreamPdf(c.m_plain, c.m_members, c.m_nKept, c.m_bXRefStream), log,
                          pMemory),
                  5)
            << log.Text();
        pMemory->Reset();
        CLog readLog;
        PDF::CDocument output(readLog.Handler());
        ASSERT_TRUE(output.Open(pMemory.Get(), PDF::CTextString(), false));
        const int nPages = c.m_nPages;
        EXPECT_EQ(output.GetPageCount(), nPages);
        std::set<int> numbers;
        for (int i = 1; i <= nPages && output.GetPageCount() == nPages; ++i) {
            PDF::CPage page = output.GetPage(i);
            ASSERT_FALSE(page.IsNull());
            numbers.insert(page.GetObjectPtr()->GetObjNumber());
            BSE::CRect box;
            page.GetMediaBox(box);
            EXPECT_DOUBLE_EQ(box.x2, 300) << i;
            PDF::CObjectPtr pContents = page.GetContentsEntry();
            std::string data;
            if (!pContents.IsNull() && pContents->IsStream()) {
                BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(pContents.Get()));
                readertest::ReadAll(pData.Get(), data);
            }
            if (!c.m_content.empty())
                EXPECT_EQ(data.find(" l") != std::string::npos, c.m_content[static_cast<size_t>(i) - 1])
                    << i << ": " << data;
        }
        EXPECT_EQ(static_cast<int>(numbers.size()), output.GetPageCount()) << "each page its own object";
        output.Close();
    }
}
