// "fonttool faces" over DejaVu Sans, read by poppler: a text in Latin, Cyrillic, Greek, Turkish
// and Japanese passes qpdf --check, pdffonts lists one face per code page the text used
// (single-byte TrueType faces with /Differences over WinAnsiEncoding and 224 widths, an
// Identity-H face for what no code page of the program holds), and pdftotext gives the text
// back. DejaVu Sans has no Japanese glyphs: those characters are shown as the writer's
// replacement and come back as such. With --pdfa1 the single-byte faces are /Type1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "../../common/testregex.h"
#include "../../pdf/document/document_test_util.h"
#include "../../pdf/objects/tool_test_util.h"
#include "pdf/objects/dictionary.h"
#include "streams/filestream.h"

namespace {

const char* const kFacesFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Latin (1252), Cyrillic (1251), Greek (1253), Turkish letters only 1254 has, Japanese.
const char* const kFacesText = "Hello \xC3\x84pfel \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
                               "\xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC \xC4\x9F\xC4\xB1 \xE6\x97\xA5\xE6\x9C\xAC";
const char* const kFacesTextBack = "Hello \xC3\x84pfel \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
                                   "\xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC \xC4\x9F\xC4\xB1 ";

std::string OnPath(const char* szName) {
    std::string p = tooltest::Shell(std::string("command -v ") + szName).m_out;
    while (!p.empty() && (p.back() == '\n' || p.back() == ' '))
        p.pop_back();
    return p;
}

struct SFacesRun {
    std::string m_faces, m_fonts, m_text;
    int m_nCheck = -1;
};

SFacesRun RunFaces(const std::string& out, bool bPDFA1) {
    SFacesRun r;
    std::vector<std::string> argv = {tooltest::ToolPath("fonttool"), "faces", kFacesFont, out, kFacesText};
    if (bPDFA1)
        argv.push_back("--pdfa1");
    const tooltest::SProcess faces = tooltest::RunProcess(argv);
    r.m_faces = faces.m_out;
    if (faces.m_nExit != 0)
        return r;
    r.m_nCheck = tooltest::RunProcess({OnPath("qpdf"), "--check", out}).m_nExit;
    r.m_fonts = tooltest::RunProcess({OnPath("pdffonts"), out}).m_out;
    r.m_text = tooltest::RunProcess({OnPath("pdftotext"), "-enc", "UTF-8", out, "-"}).m_out;
    return r;
}

// The rows of pdffonts by type and encoding.
std::multimap<std::string, std::string> FontRows(const std::string& listing) {
    std::multimap<std::string, std::string> rows;
    std::istringstream in(listing);
    std::string line;
    int n = 0;
    const std::string kRow = R"(^\S+\s+(Type 1|TrueType|CID TrueType)\s+(\S+)\s+(yes|no))";
    while (std::getline(in, line)) {
        testregex::Groups m;
        if (n++ >= 2 && testregex::Search(line, kRow, &m))
            rows.emplace(m[1], m[2]);
    }
    return rows;
}

bool HaveTools() {
    return std::filesystem::exists(kFacesFont) && !OnPath("qpdf").empty() && !OnPath("pdffonts").empty() &&
           !OnPath("pdftotext").empty();
}

TEST(FacesTool, PopplerReadsTheFaces) {
    if (!HaveTools())
        GTEST_SKIP() << "DejaVu Sans or poppler/qpdf missing";
    const std::string out = ::testing::TempDir() + "/faces-" + std::to_string(getpid()) + ".pdf";
    const SFacesRun r = RunFaces(out, false);
    ASSERT_EQ(r.m_nCheck, 0) << r.m_faces;
    EXPECT_EQ(r.m_faces,
              "0 Type0 DejaVuSans-Identity-H Identity-H\n1251 TrueType DejaVuSans differences\n"
              "1252 TrueType DejaVuSans WinAnsiEncoding\n1253 TrueType DejaVuSans differences\n"
              "1254 TrueType DejaVuSans differences\n");
    const auto rows = FontRows(r.m_fonts);
    EXPECT_EQ(rows.count("TrueType"), 4u) << r.m_fonts;
    EXPECT_EQ(rows.count("CID TrueType"), 1u) << r.m_fonts;
    auto range = rows.equal_range("TrueType");
    int nCustom = 0;
    for (auto it = range.first; it != range.second; ++it)
        nCustom += it->second == "Custom";
    EXPECT_EQ(nCustom, 3) << r.m_fonts;
    EXPECT_EQ(rows.find("CID TrueType")->second, "Identity-H");
    EXPECT_EQ(r.m_text.substr(0, std::string(kFacesTextBack).size()), kFacesTextBack) << r.m_text;

    // The single-byte faces as written: /Differences over WinAnsiEncoding, 224 widths.
    {
        BSE::CObjectPtr<BSE::CFileStream> pIn(new BSE::CFileStream(out.c_str(), BSE::CFileStream::eRead, nullptr));
        readertest::CCodeRecorder recorder;
        PDF::CDocument document(&recorder);
        ASSERT_TRUE(document.Open(pIn.Get(), PDF::CTextString(PDF::CString("")), false));
        PDF::CObjectPtr pFonts = (*document.GetPage(1).GetResourcesDict())["Font"];
        ASSERT_FALSE(pFonts.IsNull());
        int nSingle = 0;
        for (int pos = pFonts->GetBegin(); pos != pFonts->GetEnd(); pos = pFonts->GetNext(pos)) {
            PDF::CObjectPtr pFont = pFonts->GetValue(pos);
            PDF::CObjectPtr pEncoding = (*pFont)["Encoding"];
            if (pEncoding.IsNull() || !pEncoding->IsDictionary())
                continue;
            ++nSingle;
            EXPECT_STREQ(PDF::CObjectPtr((*pEncoding)["BaseEncoding"])->GetName(), "WinAnsiEncoding");
            EXPECT_GT(PDF::CObjectPtr((*pEncoding)["Differences"])->GetSize(), 0);
            EXPECT_EQ(PDF::CObjectPtr((*pFont)["Widths"])->GetSize(), 224);
            EXPECT_FALSE(PDF::CObjectPtr((*pFont)["ToUnicode"]).IsNull());
        }
        EXPECT_EQ(nSingle, 3);
        document.Close();
    }
    std::filesystem::remove(out);
}

TEST(FacesTool, PDFA1SingleByteFacesAreType1) {
    if (!HaveTools())
        GTEST_SKIP() << "DejaVu Sans or poppler/qpdf missing";
    const std::string out = ::testing::TempDir() + "/faces-a1-" + std::to_string(getpid()) + ".pdf";
    const SFacesRun r = RunFaces(out, true);
    ASSERT_EQ(r.m_nCheck, 0) << r.m_faces;
    const auto rows = FontRows(r.m_fonts);
    EXPECT_EQ(rows.count("Type 1"), 3u) << r.m_fonts;
    EXPECT_EQ(rows.count("TrueType"), 1u) << "the base face" << r.m_fonts;
    EXPECT_EQ(rows.count("CID TrueType"), 1u) << r.m_fonts;
    std::filesystem::remove(out);
}

} // namespace
