// The repairs of a copied font whose descendant or descriptor the object copier queues and
// fills later: the queued parts get the same repairs as parts copied at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../pdf/objects/reader_test_util.h"
#include "../../pdf/objects/tool_test_util.h"

namespace fontrepairs {

// A page whose Type0 font (an embedded TrueType descendant without /CIDToGIDMap) is reached
// through a chain of nLinks indirect objects, each holding a reference to the next.
std::string ChainedFontPdf(const std::string& program, int nLinks) {
    const std::string content = "BT /F1 12 Tf 10 700 Td <002B00480048> Tj ET";
    const int nFirstLink = 9;
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
            std::to_string(nLinks > 0 ? nFirstLink : 5) + " 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 556 >>",
        "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 "
        "/Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
        "<< /Length " + std::to_string(program.size()) + " /Length1 " + std::to_string(program.size()) +
            " >>\nstream\n" + program + "\nendstream",
    };
    for (int i = 0; i < nLinks; ++i)
        bodies.push_back(std::to_string(i + 1 < nLinks ? nFirstLink + i + 1 : 5) + " 0 R");
    return readertest::MakePdf(bodies);
}

// Chains around the copier's nesting bound of 256 indirect objects: the font copied at once,
// its descriptor queued, its descendant queued. Every output's descendant gets /CIDToGIDMap.
TEST(FontRepairs, QueuedDescendantAndDescriptorAreRepaired) {
    const std::string ttf = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    if (!std::filesystem::exists(ttf))
        GTEST_SKIP() << "font not installed";
    std::ifstream in(ttf, std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "font-repairs-queued";
    std::filesystem::create_directories(folder);
    for (int nLinks : {1, 253, 254, 255}) {
        const std::string input = (folder / ("in" + std::to_string(nLinks) + ".pdf")).string();
        const std::string output = (folder / ("out" + std::to_string(nLinks) + ".pdf")).string();
        std::ofstream(input, std::ios::binary) << ChainedFontPdf(program, nLinks);
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 60;
        const tooltest::SProcess run = tooltest::RunProcess(
            {tooltest::ToolPath("pdfconvert"), input, output, "--level", "pdfa-1b", "--no-post-analysis"}, limits);
        ASSERT_TRUE(std::filesystem::exists(output)) << nLinks << "\n" << run.m_out;
        const tooltest::SRun qdf =
            tooltest::Shell("qpdf --qdf --object-streams=disable '" + output + "' - 2>/dev/null");
        const std::string& text = qdf.m_out;
        const size_t nDescendant = text.find("/Subtype /CIDFontType2");
        ASSERT_NE(nDescendant, std::string::npos) << nLinks;
        const size_t nStart = text.rfind("<<", nDescendant), nEnd = text.find("endobj", nDescendant);
        const std::string descendant = text.substr(nStart, nEnd - nStart);
        EXPECT_NE(descendant.find("/CIDToGIDMap /Identity"), std::string::npos) << nLinks << "\n" << descendant;
        EXPECT_NE(text.find("/Type /FontDescriptor"), std::string::npos) << nLinks;
        const tooltest::SRun check = tooltest::Shell("qpdf --check '" + output + "' >/dev/null 2>&1; echo $?");
        EXPECT_EQ(check.m_out, "0\n") << nLinks;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace fontrepairs
