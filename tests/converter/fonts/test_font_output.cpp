// The fonts of converted files as other programs read them: poppler's pdffonts finds every font
// embedded (and composite fonts with a ToUnicode map at the Unicode level), every TrueType and
// CFF program that mutool extracts opens in fontTools with all its tables, and PDFBox Preflight
// accepts the PDF/A-1b outputs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../../common/corpus_files.h"
#include "../../common/testregex.h"
#include "../../pdf/objects/tool_test_util.h"
#include "preflight_ends.h"

namespace fontoutput {

namespace fs = std::filesystem;

// Fonts that stay unembedded in the output, with why.
struct SUnembedded {
    const char* szFile; // a part of the input's path
    const char* szFont;
    const char* szWhy;
};

const SUnembedded kUnembedded[] = {
    {"reportlab-overlay.pdf", "Helvetica", "selected by Tf but no text is shown with it: no glyph of it is drawn"},
};

struct SOutput {
    std::string m_input, m_level, m_output;
};

// Converts the input; the output only when the run ends with a successful post analysis.
bool Convert(const std::string& input, const std::string& level, const fs::path& folder, SOutput& out) {
    out = {input, level, (folder / ("out" + std::to_string(std::hash<std::string>()(input + level)) + ".pdf")).string()};
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    const tooltest::SProcess run =
        tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), input, out.m_output, "--level", level}, limits);
    return run.m_out.find("Post analysis for " + out.m_output + " has been successful.") != std::string::npos;
}

// Whether the composite font (object number and generation as pdffonts gives them) is encoded
// by a CMap of the Adobe GB1, CNS1, Japan1 or Korea1 collection, which maps to Unicode.
bool HasAdobeCollection(const std::string& pdf, const std::string& objectId) {
    testregex::Groups g;
    if (!testregex::Search(objectId, "([0-9]+) +[0-9]+", &g))
        return false;
    const tooltest::SRun ordering = tooltest::Shell("mutool show " + tooltest::Quoted(pdf) + " " + g[1] +
                                                    "/Encoding/CIDSystemInfo/Ordering 2>/dev/null");
    for (const char* szCollection : {"(GB1)", "(CNS1)", "(Japan1)", "(Korea1)"})
        if (ordering.m_out.rfind(szCollection, 0) == 0)
            return true;
    return false;
}

// pdffonts' columns: name, type, encoding at fixed widths, then emb, sub, uni and the object.
void CheckFontList(const SOutput& out) {
    const tooltest::SRun list = tooltest::Shell("pdffonts " + tooltest::Quoted(out.m_output) + " 2>/dev/null");
    size_t nLine = 0, nPos = 0;
    while (nPos < list.m_out.size()) {
        const size_t nEnd = std::min(list.m_out.find('\n', nPos), list.m_out.size());
        const std::string line = list.m_out.substr(nPos, nEnd - nPos);
        nPos = nEnd + 1;
        if (nLine++ < 2 || line.size() < 80)
            continue;
        auto field = [&](size_t nStart, size_t nLength) {
            std::string s = line.substr(nStart, nLength);
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        };
        const std::string name = field(0, 36), type = field(37, 17);
        testregex::Groups g;
        ASSERT_TRUE(testregex::Search(line.substr(72), "^(yes|no) +(yes|no) +(yes|no) ", &g)) << line;
        const bool bEmbedded = g[1] == "yes", bUnicode = g[3] == "yes";
        if (!bEmbedded && type != "Type 3") {
            bool bKnown = false;
            for (const SUnembedded& known : kUnembedded)
                bKnown = bKnown || (out.m_input.find(known.szFile) != std::string::npos && name == known.szFont);
            EXPECT_TRUE(bKnown) << out.m_input << " " << out.m_level << ": font not embedded\n" << line;
        }
        // Simple fonts map to Unicode through their glyph names; composite fonts need the map,
        // unless their CMap is one of the Adobe character collections.
        if (out.m_level.back() == 'u' && type.rfind("CID", 0) == 0 && !bUnicode) {
            EXPECT_TRUE(HasAdobeCollection(out.m_output, line.substr(line.size() - 9)))
                << out.m_input << " " << out.m_level << ": composite font without ToUnicode\n"
                << line;
        }
    }
}

// Every TrueType, OpenType and bare CFF program that mutool extracts opens in fontTools, and
// every table of it decompiles.
void CheckPrograms(const SOutput& out, const fs::path& folder) {
    const fs::path dir = folder / "extract";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    tooltest::Shell("cd " + tooltest::Quoted(dir.string()) + " && mutool extract " + tooltest::Quoted(out.m_output) +
                    " >/dev/null 2>&1");
    std::vector<std::string> programs;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".ttf" || ext == ".otf" || ext == ".cff")
            programs.push_back(entry.path().string());
    }
    if (programs.empty())
        return;
    std::string command = "/usr/bin/python3 -c '\n"
                          "import sys\n"
                          "from fontTools.ttLib import TTFont\n"
                          "from fontTools.cffLib import CFFFontSet\n"
                          "for path in sys.argv[1:]:\n"
                          "    try:\n"
                          "        if path.endswith(\".cff\"):\n"
                          "            cff = CFFFontSet()\n"
                          "            cff.decompile(open(path, \"rb\"), None)\n"
                          "            for name in cff.fontNames:\n"
                          "                len(cff[name].CharStrings)\n"
                          "        else:\n"
                          "            font = TTFont(path)\n"
                          "            for tag in font.keys():\n"
                          "                font[tag]\n"
                          "    except Exception as e:\n"
                          "        print(path, type(e).__name__, e)\n"
                          "' ";
    for (const std::string& p : programs)
        command += " " + tooltest::Quoted(p);
    // (fontTools writes warnings to the standard error: only exceptions count.)
    const tooltest::SRun opened = tooltest::Shell(command + " 2>/dev/null");
    EXPECT_EQ(opened.m_out, "") << out.m_input << " " << out.m_level;
    fs::remove_all(dir, ec);
}

void CheckOutputs(const std::vector<SOutput>& outputs, const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> basic;
    for (const SOutput& out : outputs) {
        CheckFontList(out);
        CheckPrograms(out, folder);
        if (out.m_level == "pdfa-1b")
            basic.emplace_back(out.m_input, out.m_output);
    }
    preflightends::CheckPreflight(basic);
}

TEST(FontOutput, SamplesAtTheBasicAndUnicodeLevels) {
    const std::vector<std::string> files = corpustest::CorpusPdfFiles("/corpus/samples", nullptr);
    if (files.empty())
        GTEST_SKIP() << "corpus not available";
    const fs::path folder = fs::temp_directory_path() / ("font-output-samples-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::vector<SOutput> outputs;
    const size_t nStride = tooltest::CorpusStride(1, 4);
    for (size_t i = 0; i < files.size(); i += nStride)
        for (const char* szLevel : {"pdfa-1b", "pdfa-2u"}) {
            SOutput out;
            if (Convert(files[i], szLevel, folder, out))
                outputs.push_back(out);
        }
    EXPECT_GE(outputs.size(), files.size() / nStride);
    CheckOutputs(outputs, folder);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

TEST(FontOutput, VeraPdfFontFilesAtTheirLevel) {
    const std::vector<std::string> files = corpustest::CorpusPdfFiles("/corpus/verapdf", "Font");
    if (files.empty())
        GTEST_SKIP() << "corpus not available";
    const fs::path folder = fs::temp_directory_path() / ("font-output-verapdf-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::vector<SOutput> outputs;
    const size_t nStride = tooltest::CorpusStride(2, 16);
    for (size_t i = 0; i < files.size(); i += nStride) {
        testregex::Groups g;
        const std::string level =
            testregex::Search(files[i], "/PDF_A-([123][abu])/", &g) ? "pdfa-" + g[1] : std::string("pdfa-2b");
        SOutput out;
        if (Convert(files[i], level, folder, out))
            outputs.push_back(out);
    }
    EXPECT_GE(outputs.size(), files.size() / nStride / 2);
    CheckOutputs(outputs, folder);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace fontoutput
