// The repairs of a copied font whose descendant or descriptor the object copier queues and
// fills later: the queued parts get the same repairs as parts copied at once.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../render_util.h"
#include "../../pdf/objects/reader_test_util.h"
#include "../../pdf/objects/tool_test_util.h"

namespace fontrepairs {

// The bytes of an installed font program; empty when it is not installed.
std::string InstalledProgram(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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
// its descriptor queued, its descendant queued, the font itself queued. Every output's descendant
// gets /CIDToGIDMap.
TEST(FontRepairs, QueuedDescendantAndDescriptorAreRepaired) {
    const std::string program =
        InstalledProgram("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-repairs-queued-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (int nLinks : {1, 253, 254, 255, 256, 257}) {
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

namespace fontrepairs {

// A Type 3 font with /FirstChar 32 /LastChar 126 whose page shows code 65 (/A, with a glyph
// procedure) and code 200 (/B, without one); code 66 (/Cmissing) has a name but is not used.
std::string Type3FontPdf(bool bNotdef) {
    const std::string content = "BT /T3 12 Tf 10 700 Td (A\\310A) Tj ET";
    const std::string glyph = "500 0 d0 0 0 500 500 re f";
    const std::string notdef = "300 0 0 0 300 300 d1 0 0 300 300 re f";
    std::string widths;
    for (int c = 32; c <= 126; ++c)
        widths += " 0";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /T3 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 32 "
        "/LastChar 126 /Widths [" + widths + "] /Encoding << /Type /Encoding /Differences [65 /A /Cmissing 200 /B] >> "
        "/CharProcs << /A 6 0 R" + std::string(bNotdef ? " /.notdef 7 0 R" : "") + " >> /Resources << >> >>",
        "<< /Length " + std::to_string(glyph.size()) + " >>\nstream\n" + glyph + "\nendstream",
        "<< /Length " + std::to_string(notdef.size()) + " >>\nstream\n" + notdef + "\nendstream",
    });
}

// The text of an object of a QDF file ("N 0 obj" to "endobj"), whitespace runs made one space.
std::string QdfObject(const std::string& qdf, const std::string& number) {
    const size_t nStart = qdf.find("\n" + number + " 0 obj\n");
    if (nStart == std::string::npos)
        return "";
    const size_t nEnd = qdf.find("endobj", nStart);
    std::string out;
    for (char c : qdf.substr(nStart + 1, nEnd - nStart - 1)) {
        const bool bSpace = c == ' ' || c == '\n';
        if (!bSpace || (!out.empty() && out.back() != ' '))
            out += bSpace ? ' ' : c;
    }
    return out;
}

// The object number a key of a dictionary text refers to ("/Key N 0 R"); empty when none.
std::string ReferenceOf(const std::string& text, const std::string& key) {
    const size_t n = text.find(key + " ");
    if (n == std::string::npos)
        return "";
    const size_t nBegin = n + key.size() + 1, nEnd = text.find(' ', nBegin);
    return text.substr(nBegin, nEnd - nBegin);
}

struct SType3Case {
    bool bNotdef;
    std::string notdefContent; // the converted .notdef procedure
    std::string lastWidth;     // the width at code 200
};

TEST(FontRepairs, Type3FontRebuiltWithItsNotdefProcedure) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-repairs-type3-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const SType3Case cases[] = {
        {false, "0 0 d0 ", "0"},
        {true, "300 0 0 0 300 300 d1 0 0 300 300 re f ", "300"},
    };
    for (const SType3Case& c : cases) {
        const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
        std::ofstream(input, std::ios::binary) << Type3FontPdf(c.bNotdef);
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 60;
        const tooltest::SProcess run =
            tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), input, output, "--level", "pdfa-2b"}, limits);
        EXPECT_NE(run.m_out.find("has been successful"), std::string::npos) << run.m_out;
        const tooltest::SRun qdf = tooltest::Shell("qpdf --qdf --object-streams=disable '" + output + "' - 2>/dev/null");
        const size_t nFont = qdf.m_out.find("/Subtype /Type3");
        ASSERT_NE(nFont, std::string::npos) << c.bNotdef;
        const size_t nObj = qdf.m_out.rfind(" 0 obj\n", nFont);
        const size_t nLine = qdf.m_out.rfind('\n', nObj);
        const std::string font = QdfObject(qdf.m_out, qdf.m_out.substr(nLine + 1, nObj - nLine - 1));
        EXPECT_NE(font.find("/FirstChar 32 "), std::string::npos) << font;
        EXPECT_NE(font.find("/LastChar 200 "), std::string::npos) << font;
        // The used code without a procedure shows .notdef; the unused one has no entry.
        const std::string notdef = ReferenceOf(font, "/.notdef");
        ASSERT_FALSE(notdef.empty()) << font;
        EXPECT_EQ(ReferenceOf(font, "/B"), notdef) << font;
        EXPECT_EQ(font.find("/Cmissing 1"), std::string::npos) << font;
        const std::string glyph = ReferenceOf(font, "/A");
        ASSERT_FALSE(glyph.empty()) << font;
        EXPECT_NE(glyph, notdef);
        const std::string notdefObject = QdfObject(qdf.m_out, notdef);
        EXPECT_NE(notdefObject.find("stream " + c.notdefContent + "endstream"), std::string::npos) << notdefObject;
        EXPECT_NE(QdfObject(qdf.m_out, glyph).find("500 0 d0 "), std::string::npos);
        // 169 widths: code 65 at index 33 is 500, code 200 the .notdef width, the others 0.
        const size_t nWidths = font.find("/Widths [ ");
        ASSERT_NE(nWidths, std::string::npos) << font;
        std::vector<std::string> widths;
        size_t pos = nWidths + 10;
        while (pos < font.size() && font[pos] != ']') {
            const size_t nEnd = font.find(' ', pos);
            widths.push_back(font.substr(pos, nEnd - pos));
            pos = nEnd + 1;
        }
        ASSERT_EQ(widths.size(), 169u) << font;
        EXPECT_EQ(widths[33], "500");
        EXPECT_EQ(widths[34], "0");
        EXPECT_EQ(widths[168], c.lastWidth);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// At a level that needs Unicode the rebuilt Type 3 font gets a ToUnicode mapping of its shown
// codes (from their glyph names), so that the output passes the level.
TEST(FontRepairs, Type3FontGetsAToUnicodeAtLevelU) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-repairs-type3u-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
    std::ofstream(input, std::ios::binary) << Type3FontPdf(true);
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 60;
    const tooltest::SProcess run =
        tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), input, output, "--level", "pdfa-2u"}, limits);
    EXPECT_NE(run.m_out.find("has been successful"), std::string::npos) << run.m_out << run.m_err;
    const tooltest::SRun qdf = tooltest::Shell("qpdf --qdf --object-streams=disable '" + output + "' - 2>/dev/null");
    const size_t nFont = qdf.m_out.find("/Subtype /Type3");
    ASSERT_NE(nFont, std::string::npos);
    const size_t nObj = qdf.m_out.rfind(" 0 obj\n", nFont);
    const size_t nLine = qdf.m_out.rfind('\n', nObj);
    const std::string font = QdfObject(qdf.m_out, qdf.m_out.substr(nLine + 1, nObj - nLine - 1));
    const std::string toUnicode = ReferenceOf(font, "/ToUnicode");
    ASSERT_FALSE(toUnicode.empty()) << font;
    // The numbers are those of the QDF form.
    const std::string qdfFile = (folder / "qdf.pdf").string();
    std::ofstream(qdfFile, std::ios::binary) << qdf.m_out;
    const tooltest::SRun map =
        tooltest::Shell("qpdf --show-object=" + toUnicode + " --filtered-stream-data '" + qdfFile + "' 2>/dev/null");
    EXPECT_NE(map.m_out.find("<41> <0041>"), std::string::npos) << map.m_out;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace fontrepairs

namespace fontrepairs {

// A page showing "Hello" with a standard font that is not embedded, its /F1 entry reaching the
// font dictionary through a chain of nLinks objects each holding a reference to the next; with
// bCategoryChain the /Font resource dictionary itself lies behind a reference to a reference.
std::string ChainedSimpleFontPdf(int nLinks, bool bCategoryChain) {
    const std::string content = "BT /F1 12 Tf 10 700 Td (Hello) Tj ET";
    const int nFirstLink = bCategoryChain ? 8 : 6;
    const std::string fontEntry = "/F1 " + std::to_string(nLinks > 0 ? nFirstLink : 5) + " 0 R";
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font " +
            (bCategoryChain ? std::string("6 0 R") : "<< " + fontEntry + " >>") + " >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    };
    if (bCategoryChain) {
        bodies.push_back("7 0 R");
        bodies.push_back("<< " + fontEntry + " >>");
    }
    for (int i = 0; i < nLinks; ++i)
        bodies.push_back(std::to_string(i + 1 < nLinks ? nFirstLink + i + 1 : 5) + " 0 R");
    return readertest::MakePdf(bodies);
}

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size()))
        ++n;
    return n;
}

// The font is converted as a directly referenced one is, whatever the chain: reached through
// one link (the content and the copy must agree on the font), beyond the links an object's
// value is forwarded through (32), and where the copier queues the font dictionary itself
// (256 indirect objects deep) or a link of the chain. The program is written once and the
// output passes our post analysis and qpdf.
TEST(FontRepairs, FontReachedThroughChainsIsConverted) {
    if (!std::filesystem::exists("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"))
        GTEST_SKIP() << "font not installed";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-repairs-chains-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    struct SChain {
        int nLinks;
        bool bCategoryChain;
    };
    const SChain chains[] = {{0, false}, {1, false}, {0, true}, {33, false}, {256, false}, {257, false}, {300, true}};
    std::string directText;
    for (const SChain& c : chains) {
        const std::string what = std::to_string(c.nLinks) + (c.bCategoryChain ? " links, /Font chained" : " links");
        const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
        std::ofstream(input, std::ios::binary) << ChainedSimpleFontPdf(c.nLinks, c.bCategoryChain);
        std::filesystem::remove(output);
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 60;
        const tooltest::SProcess run =
            tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), input, output, "--level", "pdfa-2b"}, limits);
        EXPECT_NE(run.m_out.find("Post analysis for"), std::string::npos) << what << "\n" << run.m_out;
        EXPECT_NE(run.m_out.find("converted successfully"), std::string::npos) << what << "\n" << run.m_out;
        EXPECT_EQ(run.m_out.find("font resource is unknown"), std::string::npos) << what << "\n" << run.m_out;
        ASSERT_TRUE(std::filesystem::exists(output)) << what;
        const std::string quoted = tooltest::Quoted(output);
        const tooltest::SRun fonts = tooltest::Shell("pdffonts " + quoted + " 2>&1 | tail -n +3");
        EXPECT_NE(fonts.m_out.find("TrueType          WinAnsi          yes"), std::string::npos) << what << "\n"
                                                                                            << fonts.m_out;
        const std::string text = tooltest::Shell("pdftotext " + quoted + " - 2>&1").m_out;
        EXPECT_NE(text.find("Hello"), std::string::npos) << what;
        // The same text as the output of the directly referenced font (the first row).
        if (directText.empty())
            directText = text;
        EXPECT_EQ(text, directText) << what;
        EXPECT_EQ(tooltest::Shell("qpdf --check " + quoted + " >/dev/null 2>&1; echo $?").m_out, "0\n") << what;
        // The font the page uses has its program and widths; the program is written once.
        const tooltest::SRun qdf = tooltest::Shell("qpdf --qdf --object-streams=disable " + quoted + " - 2>/dev/null");
        EXPECT_NE(qdf.m_out.find("/FontFile2"), std::string::npos) << what;
        EXPECT_NE(qdf.m_out.find("/Widths"), std::string::npos) << what;
        const tooltest::SRun all = tooltest::Shell("qpdf --qdf --object-streams=disable --preserve-unreferenced " +
                                                   quoted + " - 2>/dev/null");
        EXPECT_EQ(CountOf(all.m_out, "/Length1 "), 1u) << what;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace fontrepairs

namespace fontrepairs {

// A one-page file whose content shows font F1 (object 5); the font's objects from 5 on.
std::string FontPagePdf(const std::string& content, const std::string& mediaBox, const std::vector<std::string>& fonts) {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    bodies.insert(bodies.end(), fonts.begin(), fonts.end());
    return readertest::MakePdf(bodies);
}

// An unembedded CIDFontType2 font without /CIDToGIDMap that shows invisible text only stays
// unembedded and gets /CIDToGIDMap /Identity, which the post analysis of part 2 requires.
TEST(FontRepairs, UnembeddedCIDFontType2GetsIdentityMap) {
    const std::string content = "BT 3 Tr /F1 12 Tf 10 700 Td <002B00480048> Tj ET";
    const std::string pdf = FontPagePdf(content, "[0 0 612 792]", {
        "<< /Type /Font /Subtype /Type0 /BaseFont /NoSuchSans /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /NoSuchSans /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 556 >>",
        "<< /Type /FontDescriptor /FontName /NoSuchSans /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 "
        "/Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 >>",
    });
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-repairs-unembedded-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
    std::ofstream(input, std::ios::binary) << pdf;
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 60;
    const tooltest::SProcess run =
        tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), input, output, "--level", "pdfa-2b"}, limits);
    EXPECT_NE(run.m_out.find("Post analysis for " + output + " has been successful."), std::string::npos) << run.m_out;
    const tooltest::SRun qdf = tooltest::Shell("qpdf --qdf --object-streams=disable '" + output + "' - 2>/dev/null");
    const size_t nDescendant = qdf.m_out.find("/Subtype /CIDFontType2");
    ASSERT_NE(nDescendant, std::string::npos) << run.m_out;
    const size_t nStart = qdf.m_out.rfind("<<", nDescendant), nEnd = qdf.m_out.find("endobj", nDescendant);
    const std::string descendant = qdf.m_out.substr(nStart, nEnd - nStart);
    EXPECT_NE(descendant.find("/CIDToGIDMap /Identity"), std::string::npos) << descendant;
    EXPECT_EQ(qdf.m_out.find("/FontFile"), std::string::npos);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace fontrepairs

namespace fontrepairs {

// The lengths of a Type 1 program's clear-text, encrypted and trailing parts.
std::vector<size_t> Type1Lengths(const std::string& program) {
    size_t nClear = program.find("eexec");
    if (nClear == std::string::npos)
        return {};
    nClear += 5;
    while (nClear < program.size() && (program[nClear] == '\r' || program[nClear] == '\n'))
        ++nClear;
    // The trailer: the 512 zeros (in lines) and cleartomark at the end, when the program has them.
    size_t nTrailer = program.size();
    const size_t nMark = program.rfind("cleartomark");
    if (nMark != std::string::npos && nMark > nClear) {
        nTrailer = nMark;
        while (nTrailer > nClear && std::string("0\r\n").find(program[nTrailer - 1]) != std::string::npos)
            --nTrailer;
    }
    return {nClear, nTrailer - nClear, program.size() - nTrailer};
}

// The widths of codes 32 to 126 (WinAnsi) of a program: from the metrics file beside a Type 1
// program, from fontTools for a TrueType one; empty when they cannot be read.
std::string ProgramWidths(const std::string& program, bool bType1) {
    if (bType1) {
        std::ifstream afm(program.substr(0, program.size() - 3) + ".afm");
        std::map<int, int> widths;
        std::string line;
        while (std::getline(afm, line)) {
            int nCode = 0, nWidth = 0;
            if (std::sscanf(line.c_str(), "C %d ; WX %d", &nCode, &nWidth) == 2)
                widths[nCode] = nWidth;
        }
        std::string array;
        for (int c = 32; c <= 126; ++c)
            array += " " + std::to_string(widths.count(c) ? widths[c] : 0);
        return widths.empty() ? std::string() : "[" + array + " ]";
    }
    const tooltest::SRun run = tooltest::Shell(
        "/usr/bin/python3 -c 'import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
        "m = f.getBestCmap(); u = f[\"head\"].unitsPerEm\n"
        "print(\"[\" + \" \".join(str(round(f[\"hmtx\"][m[c]][0] * 1000 / u)) if c in m else \"0\" for c in range(32, 127)) + "
        "\"]\")' " +
        tooltest::Quoted(program) + " 2>/dev/null");
    return run.m_nExit == 0 ? run.m_out.substr(0, run.m_out.find('\n')) : std::string();
}

// Embedded programs whose streams do not give their lengths (writers leave Length1, or a part's
// length, out), and simple fonts that give no widths of their own (viewers take the program's
// advances): the copy writes the lengths and the program's widths, so that it passes its own
// analysis (the first ended 6 without an output, the second dropped the text), the text stays
// and the page looks as before.
TEST(FontRepairs, MissingProgramLengthsAndWidthsAreWritten) {
    const char* const kTrueType = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    const char* const kType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
    struct SCase {
        const char* szName;
        const char* szProgram;
        std::vector<const char*> lengths; // the length keys the input's program stream gives
        bool bWidths;
    };
    const SCase cases[] = {
        {"TrueType without Length1", kTrueType, {}, true},
        {"Type 1 without Length3", kType1, {"Length1", "Length2"}, true},
        {"Type 1 with Length3 only", kType1, {"Length3"}, true},
        {"TrueType without Widths", kTrueType, {"Length1"}, false},
        {"Type 1 without Widths", kType1, {"Length1", "Length2", "Length3"}, false},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-repairs-lengths-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        if (!std::filesystem::exists(c.szProgram))
            continue;
        const bool bType1 = std::string(c.szProgram) == kType1;
        std::ifstream in(c.szProgram, std::ios::binary);
        const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string lengths;
        const std::vector<size_t> parts = bType1 ? Type1Lengths(program) : std::vector<size_t>{program.size()};
        ASSERT_EQ(parts.size(), bType1 ? 3u : 1u);
        for (const char* szKey : c.lengths)
            lengths += std::string(" /") + szKey + " " + std::to_string(parts[static_cast<size_t>(szKey[6] - '1')]);
        std::string widths;
        if (c.bWidths) {
            widths = ProgramWidths(c.szProgram, bType1);
            if (widths.empty())
                continue; // fontTools is not installed
            widths = " /Widths " + widths;
        }
        const std::string content = "BT /F1 24 Tf 20 100 Td (Hamburgefonts) Tj ET";
        const std::string pdf = FontPagePdf(content, "[0 0 300 200]", {
            std::string("<< /Type /Font /Subtype /") + (bType1 ? "Type1" : "TrueType") +
                " /BaseFont /Embedded /FirstChar 32 /LastChar 126" + widths +
                " /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
            std::string("<< /Type /FontDescriptor /FontName /Embedded /Flags 32 /FontBBox [-200 -300 1200 1000] "
                        "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /") +
                (bType1 ? "FontFile" : "FontFile2") + " 7 0 R >>",
            "<< /Length " + std::to_string(program.size()) + lengths + " >>\nstream\n" + program + "\nendstream",
        });
        const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
        std::ofstream(input, std::ios::binary) << pdf;
        std::filesystem::remove(output);
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 60;
        const tooltest::SProcess run =
            tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), input, output, "--level", "pdfa-2b"}, limits);
        EXPECT_EQ(run.m_nExit, 0) << run.m_out;
        ASSERT_TRUE(std::filesystem::exists(output)) << run.m_out;
        const std::string qdf =
            tooltest::Shell("qpdf --qdf --object-streams=disable " + tooltest::Quoted(output) + " - 2>/dev/null").m_out;
        for (const char* szKey : {"Length1", "Length2", "Length3", "Widths"}) {
            if (!bType1 && szKey[6] > '1' && szKey[6] <= '3')
                continue;
            EXPECT_NE(qdf.find(std::string("/") + szKey + " "), std::string::npos) << szKey;
        }
        EXPECT_EQ(tooltest::Shell("pdftotext " + tooltest::Quoted(output) + " - 2>&1").m_out.substr(0, 13),
                  "Hamburgefonts");
        const convtest::SRgbPage before = convtest::RenderRgb(input, (folder / "in").string());
        const convtest::SRgbPage after = convtest::RenderRgb(output, (folder / "out").string());
        ASSERT_FALSE(before.pixels.empty());
        EXPECT_EQ(convtest::DifferingBlockShare(before, after), 0.0) << "the page looks different";
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace fontrepairs

namespace fontrepairs {

// The first page of a file rendered by MuPDF at 72 dpi (written to BASE.ppm); empty on failure.
convtest::SRgbPage RenderMuPdf(const std::string& pdf, const std::string& base) {
    tooltest::Shell("mutool draw -q -r 72 -o " + tooltest::Quoted(base + ".ppm") + " " + tooltest::Quoted(pdf) +
                    " 1 >/dev/null 2>&1");
    return convtest::ReadRgb(base + ".ppm");
}

// Embedded programs of every kind under a font type or descriptor key of another kind
// (program_kind_fixture.py): the copy holds each under the key of its kind, in a font of a type
// that holds it (a composite font's Type 1 program made CFF, its CIDs reaching the glyphs that
// viewers draw for them, also where several fonts share it), and passes its own analysis (a Type 1 or TrueType program under a
// font type of another kind ended 6). A composite font's OpenType CFF program whose CIDs the
// copy gives a charset of its own goes bare (poppler drew its glyphs blank). Font names that the
// input writes as strings are written as names (the copy failed its own analysis). Each copy looks as
// its input in poppler and in MuPDF; a composite font's Type 1 program, which the two draw
// differently (poppler the glyphs of the CIDs' low bytes in the built-in encoding, misplaced;
// MuPDF the glyphs of the CIDs' indices), draws in both what the program draws in a simple font.
TEST(FontRepairs, ProgramsStandUnderTheKeyOfTheirKind) {
    if (tooltest::Shell("/usr/bin/python3 -c 'import fontTools' 2>/dev/null && qpdf --version >/dev/null 2>&1")
            .m_nExit != 0)
        GTEST_SKIP() << "fontTools or qpdf not installed";
    const bool bMuPdf = tooltest::Shell("mutool -v >/dev/null 2>&1").m_nExit == 0;
    const std::string fixture = PDFA_TEST_SOURCE_DIR "/program_kind_fixture.py";
    struct SCase {
        const char* szMake;      // the fixture's arguments after the output
        const char* szRead;      // what the fixture reads of the copy
        const char* szReference; // the input the copy must look like (null: its own)
    };
    const char* const kSimpleType1 = "make Type1 t1 FontFile";
    const SCase cases[] = {
        {"make-map", "CIDFontType0 FontFile3 CIDFontType0C cid-cff", nullptr},
        {"make Type1 ttf FontFile2", "TrueType FontFile2 - ttf", nullptr},
        {"make TrueType t1 FontFile", "Type1 FontFile - t1", nullptr},
        {"make Type1 cff FontFile", "Type1 FontFile3 Type1C cff", nullptr},
        {"make TrueType otf FontFile2", "Type1 FontFile3 OpenType otf", nullptr},
        {"make CIDFontType0 ttf FontFile2", "CIDFontType2 FontFile2 - ttf", nullptr},
        {"make CIDFontType2 ttf FontFile", "CIDFontType2 FontFile2 - ttf", nullptr},
        {"make CIDFontType0 cff FontFile", "CIDFontType0 FontFile3 CIDFontType0C cff", nullptr},
        {"make CIDFontType0 otf FontFile2", "CIDFontType0 FontFile3 CIDFontType0C cid-cff", nullptr},
        {"make CIDFontType0 otf FontFile3", "CIDFontType0 FontFile3 OpenType otf", nullptr},
        {"make CIDFontType0 t1 FontFile", "CIDFontType0 FontFile3 CIDFontType0C cid-cff", kSimpleType1},
        {"make CIDFontType2 t1 FontFile", "CIDFontType0 FontFile3 CIDFontType0C cid-cff", kSimpleType1},
        // Font names written as strings.
        {"make TrueType ttf FontFile2 strings", "TrueType FontFile2 - ttf", nullptr},
        {"make Type1 t1 FontFile strings", "Type1 FontFile - t1", nullptr},
        {"make CIDFontType0 otf FontFile3 strings", "CIDFontType0 FontFile3 OpenType otf", nullptr},
        {"make CIDFontType0 t1 FontFile strings", "CIDFontType0 FontFile3 CIDFontType0C cid-cff", kSimpleType1},
        // One Type 1 program of two composite fonts and a simple one.
        {"make-shared", "CIDFontType0 FontFile3 CIDFontType0C cid-cff", "make-shared reference"},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-repairs-kinds-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto make = [&](const std::string& command, const std::string& pdf) {
        const size_t nSpace = command.find(' ');
        return tooltest::Shell("/usr/bin/python3 " + tooltest::Quoted(fixture) + " " + command.substr(0, nSpace) + " " +
                               tooltest::Quoted(pdf) + (nSpace == std::string::npos ? "" : command.substr(nSpace)) +
                               " 2>&1")
                   .m_nExit == 0;
    };
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 60;
    const std::string converter = tooltest::ToolPath("pdfa-converter");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szMake);
        const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
        const std::string reference = c.szReference != nullptr ? (folder / "reference.pdf").string() : input;
        ASSERT_TRUE(make(c.szMake, input));
        if (c.szReference != nullptr) {
            ASSERT_TRUE(make(c.szReference, reference));
        }
        std::filesystem::remove(output);
        const tooltest::SProcess run = tooltest::RunProcess({converter, input, output}, limits);
        std::ifstream logFile((folder / "out-log.txt").string());
        const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
        EXPECT_EQ(run.m_nExit, 0) << log;
        ASSERT_TRUE(std::filesystem::exists(output)) << log;
        const tooltest::SRun read =
            tooltest::Shell("/usr/bin/python3 " + tooltest::Quoted(fixture) + " read " + tooltest::Quoted(output) + " 2>&1");
        EXPECT_EQ(read.m_out, std::string(c.szRead) + " names\n");
        const convtest::SRgbPage before = convtest::RenderRgb(reference, (folder / "in").string());
        const convtest::SRgbPage after = convtest::RenderRgb(output, (folder / "out").string());
        ASSERT_FALSE(before.pixels.empty());
        EXPECT_EQ(convtest::DifferingBlockShare(before, after), 0.0) << "poppler draws the copy differently";
        if (bMuPdf) {
            EXPECT_EQ(convtest::DifferingBlockShare(RenderMuPdf(reference, (folder / "mu-in").string()),
                                                    RenderMuPdf(output, (folder / "mu-out").string())),
                      0.0)
                << "MuPDF draws the copy differently";
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace fontrepairs

namespace fontrepairs {

// A Symbol font that the input does not embed, whose code 3 names no glyph (/.notdef) but has a
// character of its own (the copy rewrites such a font as a composite one to keep it), and whose
// code 2 names a glyph that OpenSymbol, which stands in for it, lacks (/apple) or has (/alpha).
// At each level the copy passes its own analysis (code 2 reached no glyph of the composite copy,
// and the copy ended 6) and keeps the text.
TEST(FontRepairs, SubstituteGlyphsMissingInACompositeRewriteAreAdded) {
    if (!std::filesystem::exists("/usr/share/fonts/truetype/libreoffice/opens___.ttf"))
        GTEST_SKIP() << "OpenSymbol not installed";
    const std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def 1 begincodespacerange <00> <FF> "
        "endcodespacerange 1 beginbfchar <03> <2022> endbfchar endcmap CMapName currentdict /CMap defineresource pop "
        "end end";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-repairs-symbol-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 60;
    const std::string converter = tooltest::ToolPath("pdfa-converter");
    for (const char* szName : {"apple", "alpha"}) {
        for (const char* szLevel : {"pdfa-2b", "pdfa-2u", "pdfa-1b"}) {
            SCOPED_TRACE(std::string(szName) + " " + szLevel);
            const std::string pdf = FontPagePdf("BT /F1 24 Tf 20 100 Td (\\002\\003ab) Tj ET", "[0 0 300 200]", {
                std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /Encoding << /Differences [2 /") + szName +
                    " 3 /.notdef] >> /ToUnicode 6 0 R >>",
                "<< /Length " + std::to_string(toUnicode.size()) + " >>\nstream\n" + toUnicode + "\nendstream",
            });
            const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
            std::ofstream(input, std::ios::binary) << pdf;
            std::filesystem::remove(output);
            const tooltest::SProcess run = tooltest::RunProcess({converter, "-cl", szLevel, input, output}, limits);
            std::ifstream logFile((folder / "out-log.txt").string());
            const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
            EXPECT_TRUE(run.m_nExit == 0 || run.m_nExit == 5) << log;
            ASSERT_TRUE(std::filesystem::exists(output)) << log;
            EXPECT_EQ(tooltest::RunProcess({converter, "-ma", "-cl", szLevel, output, (folder / "ma.pdf").string()}, limits)
                          .m_nExit,
                      0);
            const auto text = [](const std::string& file) {
                std::string out = tooltest::Shell("pdftotext " + tooltest::Quoted(file) + " - 2>/dev/null").m_out;
                std::erase_if(out, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
                return out;
            };
            EXPECT_EQ(text(output), text(input));
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace fontrepairs

namespace fontrepairs {

// An embedded TrueType program whose glyphs are damaged (damaged_glyphs.py: points that run past
// the glyph's bytes or into the next glyph's, a composite naming a glyph beyond the font, every
// glyph so): viewers draw
// nothing for such a glyph, and the repaired copy draws nothing there either, not .notdef's box,
// while the other glyphs stay as they are; a font whose every glyph is damaged is kept drawing
// nothing, not replaced by a font that draws the text. The damage is reported, the copy passes
// its own analysis and is drawn as the input is. A simple font that only a form's /DR names,
// over the program of the page's composite font (one descriptor dictionary, or a descriptor of
// its own), shows no code: it keeps the repairs of a sound font (a cmap, its encoding), not
// the copy of its dictionary as it was, and the program stays for the composite font (the copy
// ended 6, its program without the cmap the simple font needs). A sound glyph of more contours
// than a damaged maxp says (maxContours, maxCompositeContours 0) is drawn by viewers, and by the
// copy (the copy emptied every glyph: it drew nothing).
TEST(FontRepairs, UnreadableGlyphsStayEmpty) {
    if (tooltest::Shell("command -v pdftoppm >/dev/null && /usr/bin/python3 -c 'import fontTools' 2>/dev/null; echo $?")
            .m_out != "0\n")
        GTEST_SKIP() << "pdftoppm or fontTools missing";
    const std::string script = PDFA_TEST_SOURCE_DIR "/damaged_glyphs.py";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-repairs-glyphs-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto make = [&](const char* szCase) {
        const std::string input = (folder / (std::string(szCase) + ".pdf")).string();
        EXPECT_EQ(tooltest::Shell("/usr/bin/python3 " + tooltest::Quoted(script) + " " + szCase + " " +
                                  tooltest::Quoted(input) + " 2>&1")
                      .m_out,
                  "")
            << szCase;
        return input;
    };
    const convtest::SRgbPage intact = convtest::RenderRgb(make("intact"), (folder / "intact").string());
    ASSERT_FALSE(intact.pixels.empty());
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 60;
    for (const char* szCase :
         {"intact", "overrun", "component", "both", "every", "long", "shared", "named", "maxp"}) {
        const std::string input = make(szCase);
        const convtest::SRgbPage drawn = convtest::RenderRgb(input, (folder / "in").string());
        ASSERT_FALSE(drawn.pixels.empty()) << szCase;
        // The fixture: the damage changes what the viewer draws (not a damaged maxp's).
        EXPECT_EQ(drawn.pixels == intact.pixels, std::string(szCase) == "intact" || std::string(szCase) == "maxp")
            << szCase;
        for (const char* szLevel : {"pdfa-1b", "pdfa-2b"}) {
            SCOPED_TRACE(std::string(szCase) + " " + szLevel);
            const std::string output = (folder / "out.pdf").string();
            std::filesystem::remove(output);
            const tooltest::SProcess run = tooltest::RunProcess(
                {tooltest::ToolPath("pdfconvert"), input, output, "--level", szLevel}, limits);
            ASSERT_NE(run.m_out.find("Post analysis for " + output + " has been successful."), std::string::npos)
                << run.m_out;
            // (A maxp raised to the glyphs' counts changes no glyph: no damage to report.)
            EXPECT_EQ(run.m_out.find("The embedded font Boxes is corrupt and needs to be repaired.") != std::string::npos,
                      std::string(szCase) != "intact" && std::string(szCase) != "maxp")
                << run.m_out;
            EXPECT_EQ(run.m_out.find("Font substituted"), std::string::npos) << run.m_out;
            EXPECT_EQ(run.m_out.find("is not written"), std::string::npos) << run.m_out;
            const convtest::SRgbPage copy = convtest::RenderRgb(output, (folder / "out").string());
            EXPECT_TRUE(copy.pixels == drawn.pixels)
                << "differing share " << convtest::DifferingBlockShare(copy, drawn);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace fontrepairs

namespace fontrepairs {

// A CIDFont whose W (or W2) array has an entry that does not read as one, a first CID that is
// no integer or a first CID followed by neither a last CID nor an array (a damaged file):
// viewers stop reading the widths there, and the copy keeps the entries before it, the cut
// reported as the analysis names the element, exit 5; the output passes the analysis and reads
// as the input. A sound array is copied as it is. The widths of a first CID that are a reference
// to an array of other than numbers (object 9, a colour space) are read all the same, each
// element of another kind as 0, and so are the entries after them: the copy writes those widths,
// each repair reported (it left the reference out and cut the widths there, the CIDs after it
// given the default width: ended 6). A CID past the number limits stops the reading too.
TEST(FontRepairs, DamagedCIDWidthArraysAreCutWhereViewersStopReading) {
    const std::string ttf = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    if (!std::filesystem::exists(ttf))
        GTEST_SKIP() << "font not installed";
    std::ifstream in(ttf, std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const struct {
        const char* szWhat;
        const char* szWidths;  // the descendant's W and W2 entries
        const char* szWritten; // the output descendant's, as QdfObject gives them
        const char* szEvent;   // empty: none, exit 0
    } cases[] = {
        {"a name after the last first CID", "/W [43 [722] 72 /x]", "/W [ 43 [ 722 ] ]",
         "The value of the key W[4] must be of type integer or array."},
        {"a first CID that is a string", "/W [43 [722] (s) 72 [556]]", "/W [ 43 [ 722 ] ]",
         "The value of the key W[3] must be of type integer."},
        {"a first CID alone at the end", "/W [43 43 722 72]", "/W [ 43 43 722 ]",
         "The value of the key W[5] must be of type integer or array."},
        // (A number past 64 bits is read as a real: no CID. The copy brings it into the limits
        // as an integer, which read on: it cut the array further on, or not at all.)
        {"a first CID past the integer limit", "/W [43 [722] 99999999999999999999 72 [556]]", "/W [ 43 [ 722 ] ]",
         "The value of the key W[3] must be of type integer."},
        {"a last CID past the integer limit", "/W [43 [722] 72 99999999999999999999 556]", "/W [ 43 [ 722 ] ]",
         "The value of the key W[4] must be of type integer or array."},
        {"a W2 with a name after its range", "/W [43 [722]] /W2 [43 43 -1000 361 880 72 /y]",
         "/W2 [ 43 43 -1000 361 880 ]", "The value of the key W2[7] must be of type integer or array."},
        {"sound arrays", "/W [43 [722] 72 72 556] /W2 [43 43 -1000 361 880]",
         "/W [ 43 [ 722 ] 72 72 556 ] /W2 [ 43 43 -1000 361 880 ]", ""},
        {"widths that are a reference to a colour space", "/W [30 9 0 R 43 [722]]",
         "/W [ 30 [ 0 0 1 0 ] 43 [ 722 ] ]", "The value of the key W[2][1] must be of type number."},
        {"vertical widths that are a reference to a colour space",
         "/W [43 [722]] /W2 [30 9 0 R 43 43 -1000 361 880]", "/W2 [ 30 [ 0 0 1 0 ] 43 43 -1000 361 880 ]",
         "The value of the key W2[2][1] must be of type number."},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-repairs-cid-widths-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        std::ofstream(input, std::ios::binary) << FontPagePdf(
            "BT /F1 24 Tf 10 700 Td <002B00480048> Tj ET", "[0 0 612 792]",
            {"<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-H /DescendantFonts [6 0 R] "
             ">>",
             std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry "
                         "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /CIDToGIDMap /Identity "
                         "/DW 556 ") +
                 c.szWidths + " >>",
             "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] "
             "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
             "<< /Length " + std::to_string(program.size()) + " /Length1 " + std::to_string(program.size()) +
                 " >>\nstream\n" + program + "\nendstream",
             "[/Indexed /DeviceRGB 1 <000000FFFFFF>]"});
        std::filesystem::remove(output);
        const tooltest::SProcess run =
            tooltest::RunProcess({tooltest::ToolPath("pdfa-converter"), "-cl", "pdfa-2b", input, output}, limits);
        EXPECT_EQ(run.m_nExit, *c.szEvent != 0 ? 5 : 0) << run.m_out;
        const std::string log = tooltest::Shell("cat '" + (folder / "out-log.txt").string() + "'").m_out;
        if (*c.szEvent != 0)
            EXPECT_NE(log.find(c.szEvent), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("W["), std::string::npos) << log;
        const std::string qdf =
            tooltest::Shell("qpdf --qdf --object-streams=disable '" + output + "' - 2>/dev/null").m_out;
        const size_t nAt = qdf.find("/Subtype /CIDFontType2");
        ASSERT_NE(nAt, std::string::npos);
        const size_t nStart = qdf.rfind(" obj\n", nAt);
        const std::string number = qdf.substr(qdf.rfind('\n', nStart - 1) + 1, nStart - qdf.rfind('\n', nStart - 1) - 3);
        EXPECT_NE(QdfObject(qdf, number).find(c.szWritten), std::string::npos) << QdfObject(qdf, number);
        EXPECT_EQ(tooltest::Shell("pdftotext '" + output + "' - 2>/dev/null").m_out,
                  tooltest::Shell("pdftotext '" + input + "' - 2>/dev/null").m_out);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace fontrepairs

namespace fontrepairs {

// A form's default TrueType font that no content shows, whose program cannot be read and whose
// /Widths the copy loses (a reference to an object the file lost, or no entry at all): the copy
// writes the widths the font is read with, reported, exit 5, and the output passes the analysis.
TEST(FontRepairs, LostWidthsOfAFontWithoutProgramAreWritten) {
    const struct {
        const char* szWhat;
        const char* szWidths;
    } cases[] = {
        {"a reference to an object the file lost", "/FirstChar 32 /LastChar 126 /Widths 30 0 R"},
        {"no widths and no codes", ""},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-repairs-lost-widths-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 60;
    const std::string garbage(200, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        const std::string content = "BT /F1 24 Tf 10 700 Td (Hi) Tj ET";
        std::ofstream(input, std::ios::binary) << readertest::MakePdf({
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /F2 6 0 R >> >> /DA (/F2 0 Tf 0 g) "
            ">> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents "
            "4 0 R >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            std::string("<< /Type /Font /Subtype /TrueType /BaseFont /Roboto-Regular /Encoding /WinAnsiEncoding ") +
                c.szWidths + " /FontDescriptor 7 0 R >>",
            "<< /Type /FontDescriptor /FontName /Roboto-Regular /Flags 32 /FontBBox [-736 -270 1148 1056] "
            "/ItalicAngle 0 /Ascent 750 /Descent -250 /CapHeight 710 /StemV 70 /FontFile2 8 0 R >>",
            "<< /Length " + std::to_string(garbage.size()) + " /Length1 " + std::to_string(garbage.size()) +
                " >>\nstream\n" + garbage + "\nendstream",
        });
        std::filesystem::remove(output);
        const tooltest::SProcess run =
            tooltest::RunProcess({tooltest::ToolPath("pdfa-converter"), "-cl", "pdfa-2b", input, output}, limits);
        EXPECT_EQ(run.m_nExit, 5) << run.m_out;
        const std::string log = tooltest::Shell("cat '" + (folder / "out-log.txt").string() + "'").m_out;
        EXPECT_NE(log.find("The key Widths is required but missing."), std::string::npos) << log;
        const std::string qdf =
            tooltest::Shell("qpdf --qdf --object-streams=disable '" + output + "' - 2>/dev/null").m_out;
        const size_t nAt = qdf.find("/BaseFont /Roboto-Regular");
        ASSERT_NE(nAt, std::string::npos);
        const std::string font = qdf.substr(nAt, qdf.find("endobj", nAt) - nAt);
        EXPECT_NE(font.find("/Widths"), std::string::npos) << font;
        EXPECT_NE(font.find("/FirstChar"), std::string::npos) << font;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// Font dictionaries of damaged files that lost an entry the analysis requires: a Type 3 font
// whose encoding is missing, of no kind a font has or a reference to an object the file lacks
// (read with the standard encoding: its names are written, and the glyphs they name drawn), and a
// CIDFont's character collection without its Supplement, or with one of another kind (read as
// supplement 0, written so) or its Registry or Ordering (those of the predefined CMap the font
// was read with, as MuPDF draws it; poppler draws none), a descriptor's metric of another kind
// than a number (left out; the program's written where it is required), and a composite font whose encoding
// key is damaged or whose encoding is of no kind a CMap has (poppler draws no text with it, nor does the
// copy; the copy of the dictionary, which the form's /DR names, names the Identity-H it was read with). Each
// output reports the repair, passes our analysis and looks in poppler as its input; before, each ended 6
// ("The key Encoding is required but missing.", "The key Supplement is required but missing.").
TEST(FontRepairs, LostEntriesOfFontDictionariesAreWritten) {
    const std::string program =
        InstalledProgram("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    const std::string glyph = "600 0 d0 0 0 500 600 re f";
    auto type3 = [&glyph](const std::string& encoding) {
        const std::string content = "BT /T3 40 Tf 20 100 Td (ABA) Tj ET";
        return readertest::MakePdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /T3 5 0 R >> >> "
            "/Contents 4 0 R >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
            "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/FirstChar 65 /LastChar 66 /Widths [600 600] " +
                encoding +
                " /CharProcs << /A 6 0 R /B 7 0 R >> "
                "/Resources << >> >>",
            "<< /Length " + std::to_string(glyph.size()) + " >>\nstream\n" + glyph + "\nendstream",
            "<< /Length 21 >>\nstream\n600 0 d0 0 0 300 300 re f\nendstream",
        });
    };
    auto composite = [&program](const std::string& info, const std::string& encoding,
                                const std::string& ascent = "905", const std::string& cmap = "") {
        const std::string content = "BT /F1 40 Tf 20 100 Td <002B00480048> Tj ET";
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /F1 5 0 R >> >> >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> "
            "/Contents 4 0 R >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
            "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans " + encoding +
                " /DescendantFonts [6 0 R] >>",
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << " + info +
                " >> /FontDescriptor 7 0 R /DW 556 /CIDToGIDMap /Identity >>",
            "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] "
            "/ItalicAngle 0 "
            "/Ascent " +
                ascent + " /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
            "<< /Length " + std::to_string(program.size()) + " /Length1 " + std::to_string(program.size()) +
                " >>\nstream\n" + program + "\nendstream",
        };
        if (!cmap.empty())
            objects.push_back(cmap);
        return readertest::MakePdf(objects);
    };
    const std::string identity = "/Registry (Adobe) /Ordering (Identity) /Supplement 0";
    // An embedded CMap (object 9) of the collection Adobe-UCS-0 that maps each two-byte code to
    // the CID of its value.
    const std::string ownCodes =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo 3 dict dup begin /Registry "
        "(Adobe) def /Ordering (UCS) def /Supplement 0 def end def /CMapName /OwnCodes def /CMapType 1 def /WMode 0 "
        "def 1 begincodespacerange <0000> <FFFF> endcodespacerange 1 begincidrange <0000> <FFFF> 0 endcidrange "
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    auto embedded = [&ownCodes](const std::string& info) {
        return "<< /Type /CMap /CMapName /OwnCodes /CIDSystemInfo " + info + " /Length " +
               std::to_string(ownCodes.size()) + " >>\nstream\n" + ownCodes + "\nendstream";
    };
    const std::string ucs = "<< /Registry (Adobe) /Ordering (UCS) /Supplement 0 >>";
    struct SCase {
        const char* szName;
        std::string pdf;
        const char* szEvent;
        const char* szWritten; // in the output's font dictionaries (QDF form, spaces made one)
        bool bMuPdf = false;   // the look is compared in MuPDF (poppler refuses the input's font)
    };
    const SCase cases[] = {
        {"Type 3 font without encoding", type3(""), "The key Encoding is required but missing.",
         "/Encoding << /Differences [ 65 /A /B ] /Type /Encoding >>"},
        {"Type 3 font whose encoding the file lost", type3("/Encoding 99 0 R"),
         "The key Encoding is required but missing.",
         "/Encoding << /Differences [ 65 /A /B ] /Type /Encoding >>"},
        {"Type 3 font with a number for its encoding", type3("/Encoding 7"),
         "The value of the key Encoding must be of type name or dictionary.",
         "/Encoding << /Differences [ 65 /A /B ] /Type /Encoding >>"},
        {"collection without supplement",
         composite("/Registry (Adobe) /Ordering (Identity)", "/Encoding /Identity-H"),
         "The key Supplement is required but missing.",
         "/CIDSystemInfo << /Ordering (Identity) /Registry (Adobe) /Supplement 0 >>"},
        {"collection with a name for its supplement",
         composite("/Registry (Adobe) /Ordering (Identity) /Supplement /S", "/Encoding /Identity-H"),
         "The value of the key Supplement must be of type integer.",
         "/CIDSystemInfo << /Ordering (Identity) /Registry (Adobe) /Supplement 0 >>"},
        {"collection whose Ordering key is damaged",
         composite("/Registry (Adobe) /Ordergng (Identity) /Supplement 0", "/Encoding /Identity-H"),
         "The key Ordering is required but missing.",
         "/Ordering (Identity) /Registry (Adobe) /Supplement 0 >>", true},
        {"collection without Registry",
         composite("/Ordering (Identity) /Supplement 0", "/Encoding /Identity-H"),
         "The key Registry is required but missing.",
         "/Ordering (Identity) /Registry (Adobe) /Supplement 0 >>", true},
        // A name is read as its text, but a descendant's collection is its embedded CMap's: a name
        // of another collection (a damaged string) is written as the CMap's, also where the CMap
        // gives its collection as the first of an array.
        {"collection with a name of another ordering than its CMap's",
         composite("/Registry (Adobe) /Ordering /X /Supplement 0", "/Encoding 9 0 R", "905", embedded(ucs)),
         "The value of the key Ordering must not be of type name.",
         "/CIDSystemInfo << /Ordering (UCS) /Registry (Adobe) /Supplement 0 >> /CIDToGIDMap", true},
        {"collection with a name of another registry than its CMap's",
         composite("/Registry /Foo /Ordering (UCS) /Supplement 0", "/Encoding 9 0 R", "905", embedded(ucs)),
         "The value of the key Registry must not be of type name.",
         "/CIDSystemInfo << /Ordering (UCS) /Registry (Adobe) /Supplement 0 >> /CIDToGIDMap", true},
        {"collection with a name of another ordering than its CMap's first",
         composite("/Registry (Adobe) /Ordering /X /Supplement 0", "/Encoding 9 0 R", "905",
                   embedded("[" + ucs + "]")),
         "The value of the key Ordering must not be of type name.",
         "/CIDSystemInfo << /Ordering (UCS) /Registry (Adobe) /Supplement 0 >> /CIDToGIDMap", true},
        {"descriptor with a name for its ascent", composite(identity, "/Encoding /Identity-H", "/N"),
         "The value of the key Ascent must be of type number.", "/Ascent 905"},
        // A composite font whose encoding was lost shows no text in viewers: its text is not
        // written, and the font is left out of the resources that name it.
        {"composite font whose encoding key is damaged", composite(identity, "/Encoding#c3#ab /Identity-H"),
         "The text of font 'LiberationSans' is not written, because the font cannot be converted.", ""},
        {"composite font with a number for its encoding", composite(identity, "/Encoding 7"),
         "The text of font 'LiberationSans' is not written, because the font cannot be converted.", ""},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-repairs-lost-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
        std::ofstream(input, std::ios::binary) << c.pdf;
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 60;
        const tooltest::SProcess run = tooltest::RunProcess(
            {tooltest::ToolPath("pdfconvert"), input, output, "--level", "pdfa-2b"}, limits);
        EXPECT_EQ(run.m_nExit, 5) << run.m_out;
        EXPECT_TRUE(run.m_out.find(std::string("* Corrupt: ") + c.szEvent) != std::string::npos ||
                    run.m_out.find(std::string("* VisualDiff: ") + c.szEvent) != std::string::npos)
            << run.m_out;
        const tooltest::SProcess check = tooltest::RunProcess(
            {tooltest::ToolPath("pdfcheck"), output, "--level", "pdfa-2b", "--details"}, limits);
        EXPECT_EQ(check.m_nExit, 0) << check.m_out;
        const tooltest::SRun qdf =
            tooltest::Shell("qpdf --qdf --object-streams=disable '" + output + "' - 2>/dev/null");
        std::string text;
        for (char ch : qdf.m_out) {
            const bool bSpace = ch == ' ' || ch == '\n';
            if (!bSpace || (!text.empty() && text.back() != ' '))
                text += bSpace ? ' ' : ch;
        }
        EXPECT_NE(text.find(c.szWritten), std::string::npos) << text.substr(0, 4000);
        const std::string in = (folder / "in").string(), out = (folder / "out").string();
        const convtest::SRgbPage before = c.bMuPdf ? RenderMuPdf(input, in) : convtest::RenderRgb(input, in);
        const convtest::SRgbPage after =
            c.bMuPdf ? RenderMuPdf(output, out) : convtest::RenderRgb(output, out);
        ASSERT_FALSE(before.pixels.empty());
        EXPECT_EQ(convtest::DifferingBlockShare(before, after), 0.0);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace fontrepairs

namespace fontrepairs {

// One conversion at PDF/A-2b of a file made in a test: the exit code, the log, the output as QDF
// and the exit code of the analysis of the output alone.
struct SFontConversion {
    int m_nExit = -1, m_nAnalysis = -1;
    std::string m_log, m_qdf, m_out;
};

SFontConversion ConvertAt2b(const std::filesystem::path& folder, const std::string& pdf) {
    const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
    std::ofstream(input, std::ios::binary) << pdf;
    std::filesystem::remove(output);
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 60;
    SFontConversion result;
    const tooltest::SProcess run =
        tooltest::RunProcess({tooltest::ToolPath("pdfa-converter"), "-cl", "pdfa-2b", input, output}, limits);
    result.m_nExit = run.m_nExit;
    result.m_out = run.m_out;
    result.m_log = tooltest::Shell("cat '" + (folder / "out-log.txt").string() + "'").m_out;
    result.m_qdf = tooltest::Shell("qpdf --qdf --object-streams=disable '" + output + "' - 2>/dev/null").m_out;
    result.m_nAnalysis = tooltest::RunProcess({tooltest::ToolPath("pdfa-converter"), "-ma", "-cl", "pdfa-2b", output,
                                               (folder / "x.pdf").string()},
                                              limits)
                             .m_nExit;
    return result;
}

// A font whose text is not written (a dictionary without /Subtype) is left out wherever a
// resource names it: the page's and the form's default resources write no font the analysis
// would reject (before, the form's copy kept it without a descriptor: exit 6).
TEST(FontRepairs, FontWhoseTextIsDroppedIsLeftOutOfEveryResource) {
    const struct {
        const char* szWhat;
        const char* szFont;
    } cases[] = {
        {"no Subtype", "<< /Type /Font /BaseFont /Za >>"},
        {"Subtype a key of its own", "<< /BaseFont /Za /ZaDb /Subtype /Type1 /Type /Font >>"},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-repairs-dropped-text-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        const std::string content = "BT /F1 12 Tf 10 700 Td (AB) Tj ET";
        const SFontConversion run = ConvertAt2b(folder, readertest::MakePdf({
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /Za 5 0 R >> >> >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents "
            "4 0 R >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
            c.szFont,
        }));
        EXPECT_EQ(run.m_nExit, 5) << run.m_out;
        EXPECT_NE(run.m_log.find("The text of font 'Za' is not written, because the font cannot be converted."),
                  std::string::npos) << run.m_log;
        EXPECT_EQ(run.m_qdf.find("/BaseFont /Za"), std::string::npos) << run.m_qdf;
        EXPECT_EQ(run.m_nAnalysis, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// A simple font without a descriptor that shows no text (selected, nothing shown) is not
// embedded: the copy gives it a descriptor with the entries the analysis requires, reported; a
// standard font's name needs none (before, every such copy but the standard one ended 6).
TEST(FontRepairs, SimpleFontWithoutDescriptorGetsOne) {
    const struct {
        const char* szWhat;
        const char* szFont;
        bool bDescriptor;
    } cases[] = {
        {"a Type 1 font of its own widths", "/Subtype /Type1 /BaseFont /NoSuchFont /FirstChar 32 /LastChar 33 /Widths [500 500]",
         true},
        {"a Type 1 font without widths, a name of a byte above ASCII", "/Subtype /Type1 /BaseFont /Za#89fDingbats", true},
        {"a TrueType font without widths", "/Subtype /TrueType /BaseFont /NoSuchSans", true},
        {"a standard font", "/Subtype /Type1 /BaseFont /Helvetica", false},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-repairs-no-descriptor-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        const SFontConversion run = ConvertAt2b(
            folder, FontPagePdf("BT /F1 9.9 Tf ET 0 0 m 10 10 l S", "[0 0 612 792]",
                                {std::string("<< /Type /Font ") + c.szFont + " >>"}));
        EXPECT_EQ(run.m_nExit, c.bDescriptor ? 5 : 0) << run.m_out;
        EXPECT_EQ(run.m_log.find("The key FontDescriptor is required but missing.") != std::string::npos, c.bDescriptor)
            << run.m_log;
        EXPECT_EQ(run.m_qdf.find("/Type /FontDescriptor") != std::string::npos, c.bDescriptor) << run.m_qdf;
        if (c.bDescriptor)
            for (const char* sz : {"/FontName", "/Flags", "/FontBBox", "/ItalicAngle", "/Ascent", "/Descent", "/StemV"})
                EXPECT_NE(run.m_qdf.find(sz), std::string::npos) << sz;
        EXPECT_EQ(run.m_nAnalysis, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// A Type 3 font without an encoding of its kinds shows its codes with the glyph names of the
// encoding they are read with (the standard one): the copy writes those names as the font's
// encoding, which the analysis requires (before: left out or never there, exit 6).
TEST(FontRepairs, Type3FontWithoutEncodingGetsTheNamesItIsReadWith) {
    const struct {
        const char* szWhat;
        const char* szEncoding;
        const char* szEvent;
    } cases[] = {
        {"a number", " /Encoding 5", "The value of the key Encoding must be of type name or dictionary."},
        {"a reference to an object the file lost (a null: none)", " /Encoding 30 0 R",
         "The key Encoding is required but missing."},
        {"none", "", "The key Encoding is required but missing."},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-repairs-type3-encoding-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string glyph = "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        const std::string pdf = FontPagePdf(
            "BT /F1 12 Tf 10 700 Td (ab) Tj ET", "[0 0 612 792]",
            {std::string("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                         "/CharProcs << /a 6 0 R /b 6 0 R >> /FirstChar 97 /LastChar 98 /Widths [1000 1000] "
                         "/Resources << >>") + c.szEncoding + " >>",
             "<< /Length " + std::to_string(glyph.size()) + " >>\nstream\n" + glyph + "\nendstream"});
        const SFontConversion run = ConvertAt2b(folder, pdf);
        EXPECT_EQ(run.m_nExit, 5) << run.m_out;
        EXPECT_NE(run.m_log.find(c.szEvent), std::string::npos) << run.m_log;
        const size_t nFont = run.m_qdf.find("/Subtype /Type3");
        ASSERT_NE(nFont, std::string::npos) << run.m_qdf;
        const size_t nStart = run.m_qdf.rfind(" 0 obj\n", nFont), nLine = run.m_qdf.rfind('\n', nStart) + 1;
        const std::string font = QdfObject(run.m_qdf, run.m_qdf.substr(nLine, nStart - nLine));
        EXPECT_NE(font.find("/Encoding << /Differences [ 97 /a /b ] /Type /Encoding >>"), std::string::npos) << font;
        EXPECT_EQ(run.m_nAnalysis, 0);
        // Both codes still draw their glyph, as in the input.
        auto look = [&](const std::string& file) {
            return tooltest::Shell("pdftoppm -r 10 -gray -f 1 -l 1 '" + (folder / file).string() + "' | md5sum").m_out;
        };
        EXPECT_EQ(look("out.pdf"), look("in.pdf"));
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace fontrepairs
