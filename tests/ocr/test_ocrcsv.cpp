// The tab-separated export: header, one line per text run and barcode, reals in the shortest
// form, and texts that cannot break a line into more or fewer fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "ocr/ocrcsv.h"
#include "ocr_test_util.h"

using namespace TIFF;
using namespace ocrtest;

namespace {

const char* const kCsvHeader = "FontSize\tFontName\tFontFamily\tFontStyles\tBaseline\tLeft\tTop\tRight\tBottom\tString\n";

std::string Export(const COCRResult& result, bool* pOk = nullptr) {
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    const bool bOk = CCsvSerializer::Save(result, *out);
    if (pOk != nullptr)
        *pOk = bOk;
    return ContentOf(out.Get());
}

TEST(OcrCsv, EmptyResultGivesTheHeaderAlone) {
    COCRResult result;
    bool bOk = false;
    EXPECT_EQ(Export(result, &bOk), kCsvHeader);
    EXPECT_TRUE(bOk);
}

TEST(OcrCsv, RunsAndBarcodesInDocumentOrder) {
    COCRResult result;
    auto* pRun = MakeRun("Hello", 10, 20, 110, 40, "Arial", 10.5, 1);
    pRun->m_nFontStyles = eOcrStyleBold | eOcrStyleItalic;
    pRun->m_iBaseline = 37;
    auto* pText = new COcrText();
    pText->Add(pRun);
    pText->Add(MakeRun("", 0, 0, 1, 1)); // empty: no line
    result.Add(pText);
    auto* pTable = new COcrTable();
    auto* pRow = new COcrTableRow();
    auto* pCell = new COcrTableCell();
    pCell->Add(Barcode("48", true, 16, 10, 20, 110, 60));
    pCell->Add(Barcode("", false, 0, 1, 2, 3, 4)); // empty data: still a line
    pRow->Add(pCell);
    pTable->Add(pRow);
    result.Add(pTable);
    bool bOk = false;
    const std::string csv = Export(result, &bOk);
    EXPECT_TRUE(bOk);
    EXPECT_EQ(csv, std::string(kCsvHeader) + "10.5\tArial\t1\t6\t37\t10\t20\t110\t40\tHello\n" +
                       "11\tBarcodeHex\t2\t1\t60\t10\t20\t110\t60\t48\n" + "11\tBarcode\t2\t1\t4\t1\t2\t3\t4\t\n");
}

TEST(OcrCsv, TabsAndLineBreaksInTextsKeepTenFields) {
    COCRResult result;
    auto* pText = new COcrText();
    pText->Add(MakeRun("a\tb\nc\rd", 0, 0, 1, 1, "Odd\tFont"));
    result.Add(pText);
    result.Add(Barcode("x\ty", false, 0, 0, 0, 1, 1));
    const std::string csv = Export(result);
    EXPECT_NE(csv.find("\ta b c d\n"), std::string::npos);
    EXPECT_NE(csv.find("\tOdd Font\t"), std::string::npos);
    // Every line has ten fields for awk as well.
    char name[] = "/tmp/ocrcsv-XXXXXX";
    int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, csv.data(), csv.size()), static_cast<ssize_t>(csv.size()));
    ::close(fd);
    const std::string out = std::string(name) + ".out";
    const std::string cmd = std::string("awk -F'\\t' '{print NF}' ") + name + " > " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(out);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        EXPECT_EQ(line, "10");
        ++n;
    }
    EXPECT_EQ(n, 3);
    ::unlink(name);
    ::unlink(out.c_str());
}

TEST(OcrCsv, InvalidStreamGivesFalseWithoutOutput) {
    class CBadStream : public BSE::CMemoryStream {
    public:
        bool IsValid() const override { return false; }
    };
    BSE::CObjectPtr<CBadStream> p(new CBadStream());
    COCRResult result;
    EXPECT_FALSE(CCsvSerializer::Save(result, *p));
    EXPECT_EQ(p->GetLength(), 0);
    class CFullStream : public BSE::CMemoryStream {
    public:
        std::size_t Write(const unsigned char*, std::size_t) override { return 0; }
    };
    BSE::CObjectPtr<CFullStream> pFull(new CFullStream());
    result.Add(Barcode("1", false, 0, 0, 0, 1, 1));
    EXPECT_FALSE(CCsvSerializer::Save(result, *pFull));
}

} // namespace
