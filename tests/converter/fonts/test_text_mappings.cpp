// The check of the input's ToUnicode and ActualText information before the copy: severities
// and messages of both results.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../pdf/objects/reader_test_util.h"
#include "../converter_test_util.h"
#include "converter/converter.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"

namespace textmappings {

namespace fs = std::filesystem;
using TMappingStreamPtr = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>;

// Records both results of the check as the converter computes them.
class CMappingConverter : public PDF::CFileConverter {
public:
    using PDF::CFileConverter::CFileConverter;
    void CheckTextMappings(int nFlags, PDF::STextCheckResult& tagging, PDF::STextCheckResult& unicode) override {
        PDF::CFileConverter::CheckTextMappings(nFlags, tagging, unicode);
        m_tagging = tagging;
        m_unicode = unicode;
        m_bChecked = true;
    }
    PDF::STextCheckResult m_tagging, m_unicode;
    bool m_bChecked = false;
};

// One page showing the text with font F1 (its dictionary given), tagged or not.
std::string MappingPdf(const std::string& font, const std::string& text, bool bTagged,
                       const std::string& extra = "") {
    const std::string content = bTagged ? "/P << /MCID 0 >> BDC BT /F1 12 Tf 10 700 Td " + text + " Tj ET EMC"
                                        : "BT /F1 12 Tf 10 700 Td " + text + " Tj ET";
    std::vector<std::string> bodies = {
        bTagged ? "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 6 0 R >>"
                : "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R /StructParents 0 >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        font,
        "<< /Type /StructTreeRoot /K 7 0 R /ParentTree << /Nums [0 [7 0 R]] >> >>",
        "<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K 0 >>",
    };
    if (!extra.empty())
        bodies.push_back(extra);
    return readertest::MakePdf(bodies);
}

struct SMappingCase {
    const char* szWhat;
    std::string font;
    std::string text;
    bool bTagged;
    std::string extra;
    int nTagging;
    const char16_t* szTagging;
    int nUnicode;
    const char16_t* szUnicode;
};

TEST(TextMappings, SeveritiesAndMessages) {
    PDF::InstallConverterServices();
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
                             "endcodespacerange 2 beginbfchar <48> <FFFF> <81> <FFFF> endbfchar endcmap CMapName "
                             "currentdict /CMap defineresource pop end end";
    const std::string unmapped =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 8 0 R >>";
    const std::string notdef = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding "
                               "/WinAnsiEncoding /Differences [129 /.notdef] >> /ToUnicode 8 0 R >>";
    const std::string cmapStream = "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream";
    const SMappingCase cases[] = {
        // Its placeholder U+F081 is then Unicode PUA shown outside ActualText.
        {"a .notdef code mapped to U+FFFF", notdef, "(\\201)", true, cmapStream, 1,
         u"Missing ActualText entries for text using Unicode PUA of font Helvetica.", 1,
         u"Incomplete ToUnicode information for font Helvetica."},
        {"a code mapped to U+FFFF", unmapped, "(H)", true, cmapStream, 0, u"", 2, u"Incomplete ToUnicode information for font Helvetica."},
        {"untagged, every code mapped", helvetica, "(Hello)", false, "", 2, u"Input file contains no tagging information.", 0,
         u""},
        {"tagged, every code mapped", helvetica, "(Hello)", true, "", 0, u"", 0, u""},
    };
    const fs::path folder = fs::temp_directory_path() / "text-mappings-test";
    fs::create_directories(folder);
    for (const SMappingCase& c : cases) {
        const std::string path = (folder / "in.pdf").string();
        std::ofstream(path, std::ios::binary) << MappingPdf(c.font, c.text, c.bTagged, c.extra);
        convtest::CLog log;
        CMappingConverter converter(log.Handler());
        converter.SetCompliance(PDF::kCompliancePDFA2u);
        converter.m_postAnalysis = false;
        TMappingStreamPtr pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, log.Handler()));
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
        TMappingStreamPtr pOutput(pMemory.Get());
        converter.Convert(pInput, PDF::CTextString(), pOutput);
        ASSERT_TRUE(converter.m_bChecked) << c.szWhat;
        EXPECT_EQ(converter.m_tagging.severity, c.nTagging) << c.szWhat;
        EXPECT_TRUE(converter.m_tagging.message == c.szTagging) << c.szWhat;
        EXPECT_EQ(converter.m_unicode.severity, c.nUnicode) << c.szWhat;
        EXPECT_TRUE(converter.m_unicode.message == c.szUnicode) << c.szWhat << " "
            << std::string(converter.m_unicode.message.begin(), converter.m_unicode.message.end());
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace textmappings
