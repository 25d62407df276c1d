// Barcodes in the XMP metadata of a document (one bag for all embedders, the extension schema
// once and only for PDF/A) and in the barcode XML file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "../../pdf/creator/creator_test_util.h"
#include "ocr/ocrresult.h"
#include "ocr/pdf/ocrbarcodes.h"
#include "pdf/document/metadata.h"
#include "pdf/objects/compliance.h"
#include "streams/memorystream.h"
#include "xmp/uri.h"
#include "xmp/xmpnode.h"
#include "xmp/xmppacket.h"

namespace {

// Puts the same pair of barcodes through two outputs and checks the text that results. On the
// first path Embed writes them into the document's metadata, PacketText serialises the packet and
// Count looks for tags in it. On the second path an extractor collects the results of two pages
// and writes XML to a memory stream. Boxes are in pixels from the top, while the expected
// positions are in points from the bottom, so the page matrices decide the numbers.
const unsigned short* Text16(const char16_t* s) { return reinterpret_cast<const unsigned short*>(s); }

// A result with a hexadecimal QR code of 100 x 50 pixels and a plain barcode of type 0.
void FillBarcodes(TIFF::COCRResult& result, const char16_t* szPlain) {
    auto* pSection = new TIFF::COcrPageSection();
    auto* pHex = new TIFF::COcrBarcode();
    pHex->SetData(Text16(u"48656C6C6F"));
    pHex->m_bHex = true;
    pHex->m_iType = TIFF::GetBarcodeType("QRCode");
    pHex->SetBox(0, 0, 100, 50);
    // Neither m_bHex nor m_iType is set, so this barcode keeps the defaults, and the tests expect
    // it to have no encoding and no type.
    auto* pPlain = new TIFF::COcrBarcode();
    pPlain->SetData(Text16(szPlain));
    pPlain->SetBox(10, 60, 30, 70);
    pSection->Add(pHex);
    pSection->Add(pPlain);
    result.Add(pSection);
}

// A document without a packet gives an empty string, so the caller's counts come out as 0 instead
// of the test crashing.
std::string PacketText(PDF::CDocument* pDocument) {
    XMP::CPacket* pPacket = pDocument->GetMetadata()->GetPacket(false);
    if (pPacket == nullptr)
        return std::string();
    BSE::CObjectPtr<BSE::CMemoryStream> pBytes(new BSE::CMemoryStream());
    pPacket->Write(pBytes.Get());
    std::string s(static_cast<size_t>(pBytes->GetLength()), '\0');
    pBytes->ReadAt(0, reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

// The search moves on by one character after a hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int Count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

// The closing tag is part of the pattern, so only the schema description matches and not the
// namespace declarations that carry the same address.
const char kSchemaEntry[] = "http://ns.pdfa-converter.org/xmp/ns/ocr/1#</pdfaSchema:namespaceURI>";

// The result and the embedder live for this one call. Whatever joins the pages into one bag
// therefore has to be found in the document itself.
void Embed(PDF::CDocument* pDocument, const char16_t* szPlain, int nPage) {
    TIFF::COCRResult result;
    FillBarcodes(result, szPlain);
    BSE::CObjectPtr<PDF::COcrBarcodeEmbedder> p(new PDF::COcrBarcodeEmbedder(pDocument));
    // 100 x 100 pixels shown 100 x 100 points (72 dpi).
    EXPECT_TRUE(p->Embed(&result, 100, 100, BSE::CTransformMatrix(100, 0, 0, 100, 0, 0), nPage));
}

TEST(OcrBarcodes, OneBagInPageOrderAndOneExtensionSchema) {
    creatortest::SCreator doc(PDF::kCompliancePDFA2b);
    ASSERT_TRUE(doc.m_bCreated);
    Embed(doc.m_pDocument.get(), u"first", 1);
    Embed(doc.m_pDocument.get(), u"second", 2);
    const std::string xmp = PacketText(doc.m_pDocument.get());
    EXPECT_EQ(Count(xmp, "<ocr:Barcode>"), 1) << xmp;
    EXPECT_EQ(Count(xmp, kSchemaEntry), 1) << xmp;
    EXPECT_LT(xmp.find(">first<"), xmp.find(">second<")) << xmp;
    // Two embedded pages with one hexadecimal barcode each give 2 here and in the size checks
    // below.
    EXPECT_EQ(Count(xmp, "<bc:encoding>hex</bc:encoding>"), 2) << xmp;
    EXPECT_EQ(Count(xmp, "<bc:type>QRCode</bc:type>"), 2) << xmp;
    EXPECT_EQ(Count(xmp, "<bc:type>"), 2) << "type code 0 has no type\n" << xmp;
    EXPECT_EQ(Count(xmp, "<stDim:w>100</stDim:w>"), 2) << xmp;
    EXPECT_EQ(Count(xmp, "<stDim:h>50</stDim:h>"), 2) << xmp;
    // The top edge at pixel 0 is 100 points above the bottom of the page. The plain barcode starts
    // at pixel 60 and so lies at 40.
    EXPECT_EQ(Count(xmp, "<stPos:y>100</stPos:y>"), 2) << xmp;
    EXPECT_EQ(Count(xmp, "<bc:page>2</bc:page>"), 2) << xmp;

    // A document that describes the schema already (without a bag) gets no second description.
    XMP::CMeta* pMeta = doc->GetMetadata()->GetPacket(false)->GetMeta();
    // The address is interned in the pool of this packet, and that pointer names the property to
    // remove.
    XML::CUri* pOcr = pMeta->GetUriPool()->Intern(Text16(u"http://ns.pdfa-converter.org/xmp/ns/ocr/1#"));
    pMeta->RemoveProperty(pOcr, Text16(u"Barcode"));
    // The new bag holds the third page alone, since the first two went with the removed property,
    // while the schema description is still the one from before.
    Embed(doc.m_pDocument.get(), u"third", 3);
    const std::string again = PacketText(doc.m_pDocument.get());
    EXPECT_EQ(Count(again, kSchemaEntry), 1) << again;
    EXPECT_EQ(Count(again, ">first<"), 0) << again;
    EXPECT_EQ(Count(again, ">third<"), 1) << again;
}

// The bag is written all the same. The second count covers the whole packet, so not even a
// declaration of the extension prefix may remain.
TEST(OcrBarcodes, NoExtensionSchemaWithoutPdfA) {
    creatortest::SCreator doc;
    ASSERT_TRUE(doc.m_bCreated);
    Embed(doc.m_pDocument.get(), u"plain", 1);
    const std::string xmp = PacketText(doc.m_pDocument.get());
    EXPECT_EQ(Count(xmp, "<ocr:Barcode>"), 1) << xmp;
    EXPECT_EQ(Count(xmp, "pdfaExtension"), 0) << xmp;
}

TEST(OcrBarcodes, BarcodeXmlFile) {
    BSE::CObjectPtr<BSE::CMemoryStream> pBytes(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<PDF::COcrBarcodeExtractor> p(new PDF::COcrBarcodeExtractor(pBytes.Get()));
        // Declared after the extractor, so both results are destroyed before it, and what it
        // writes at its end cannot draw on them. The stream is read after the block, when the
        // extractor has been released.
        TIFF::COCRResult first, second;
        FillBarcodes(first, u"a<b&c");
        FillBarcodes(second, u"next");
        p->Collect(first, 100, 100, BSE::CTransformMatrix(100, 0, 0, 100, 0, 0), 1);
        // Half a point per pixel, moved right by 10: the box of 100 x 50 pixels becomes 50 x 25
        // points at x = 10 and y = 50.
        p->Collect(second, 200, 100, BSE::CTransformMatrix(100, 0, 0, 50, 10, 0), 2);
    }
    std::string xml(static_cast<size_t>(pBytes->GetLength()), '\0');
    pBytes->ReadAt(0, reinterpret_cast<unsigned char*>(xml.data()), xml.size());
    EXPECT_NE(xml.find("<barcodes xmlns=\"http://ns.pdfa-converter.org/barcodes/\" "
                       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                       "xsi:schemaLocation=\"http://ns.pdfa-converter.org/barcodes/ barcodes.xsd\">"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<barcode page=\"1\" x=\"0\" y=\"100\" w=\"100\" h=\"50\" encoding=\"hex\" "
                       "type=\"QRCode\">48656C6C6F</barcode>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<barcode page=\"1\" x=\"10\" y=\"40\" w=\"20\" h=\"10\">a&lt;b&amp;c</barcode>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<barcode page=\"2\" x=\"10\" y=\"50\" w=\"50\" h=\"25\" encoding=\"hex\""), std::string::npos)
        << xml;
    // An array and not a pointer to a literal, because mkstemp writes the unique name into it.
    char name[] = "/tmp/pdfa-barcodes-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    // The temporary stream is flushed and closed at the end of this statement, before xmllint
    // opens the file.
    std::ofstream(name, std::ios::binary) << xml;
    // Checks that the file is well-formed, not that it follows the schema. The test also fails
    // where xmllint is not installed. A failure does not end the test, so the file is still
    // removed.
    EXPECT_EQ(std::system(("xmllint --noout '" + std::string(name) + "'").c_str()), 0);
    std::remove(name);
}

} // namespace
