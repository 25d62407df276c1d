// pdfrender page, region and steps: output files as other programs read them, and pages of the
// sample corpus rendered as poppler and MuPDF render them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../pdf/content/content_test_util.h"
#include "../pdf/objects/tool_test_util.h"
#include "paint_test_util.h"
#include "render_peer_util.h"

namespace {

// Folds the command's error output into the returned text and drops its exit status. A check on
// the text therefore also catches a command that could not run, since its message appears where
// other text, or none, is expected.
std::string RunOutput(const std::string& command) { return tooltest::Shell(command + " 2>&1").m_out; }

// The page is red below y 36 and blue above it, with a green triangle across both halves. At 72
// dpi its 72 points become 72 pixels, the size the expected texts name.
TEST(PageTool, OutputFilesAsPeersReadThem) {
    const std::string pdf = peertest::WriteScratch(
        painttest::PagesPdf({"1 0 0 rg 0 0 72 36 re f 0 0 1 rg 0 36 72 36 re f 0 1 0 rg 10 10 m 60 60 l 10 60 l f"}, "",
                            72, 72, {}),
        "tool.pdf");
    const std::string tool = tooltest::ToolPath("pdfrender");
    struct SCase {
        // The first pair must be --format and its value, because m_args[1] labels the failure
        // messages and picks out the GIF case.
        std::vector<std::string> m_args;
        std::string m_command; // with OUT for the file
        // Each string has to occur somewhere in the command's output; order and surrounding text
        // do not matter.
        std::vector<std::string> m_expected;
    } cases[] = {
        // The compression codes of the codec interface: 4 one-dimensional Group 3 (modified
        // Huffman), 5 two-dimensional Group 3, 6 Group 4; each sets 1-bit gray by itself.
        {{"--format", "tiff", "--compression", "4"}, "/usr/bin/tiffinfo OUT", {"Bits/Sample: 1", "CCITT RLE"}},
        {{"--format", "tiff", "--compression", "5"}, "/usr/bin/tiffinfo OUT", {"Bits/Sample: 1", "CCITT Group 3"}},
        {{"--format", "tiff", "--compression", "6"}, "/usr/bin/tiffinfo OUT", {"Bits/Sample: 1", "CCITT Group 4"}},
        {{"--format", "tiff", "--color-type", "4", "--bits", "32"}, "/usr/bin/tiffinfo OUT",
         {"separated", "Samples/Pixel: 4"}},
        {{"--format", "gif"}, "/usr/bin/identify -format '%k colours %wx%h' OUT", {"x72"}},
        {{"--format", "png"}, "/usr/bin/identify -format '%wx%h %[channels]' OUT", {"72x72 srgb"}},
        {{"--format", "jpeg"}, "/usr/bin/identify -format '%m %wx%h' OUT", {"JPEG 72x72"}},
        {{"--format", "pbm"}, "/usr/bin/identify -format '%m %wx%h' OUT", {"72x72"}},
    };
    // Numbers the output files out0, out1 and so on. The names carry no extension, so the format
    // of each comes from its --format argument.
    int nCase = 0;
    for (const SCase& c : cases) {
        const std::string out = peertest::ScratchPath("out" + std::to_string(nCase++));
        std::vector<std::string> argv = {tool, "page", pdf, "1", "-o", out, "--dpi", "72"};
        argv.insert(argv.end(), c.m_args.begin(), c.m_args.end());
        // An assertion rather than an expectation: without an output file the reading command
        // below has nothing to say about the format.
        ASSERT_EQ(tooltest::RunProcess(argv).m_nExit, 0) << c.m_args[1];
        std::string command = c.m_command;
        // Only the first OUT is replaced, by the quoted path. A command without OUT would make
        // find return npos and replace throw, so each table row must contain it.
        command.replace(command.find("OUT"), 3, tooltest::Quoted(out));
        const std::string text = RunOutput(command);
        for (const std::string& e : c.m_expected)
            EXPECT_NE(text.find(e), std::string::npos) << c.m_args[1] << ": " << text;
        // The command prints the number of colours first, and atoi stops at the blank after it. A
        // GIF palette holds at most 256 entries, so the count is bounded here and not fixed in the
        // table.
        if (c.m_args[1] == "gif") {
            EXPECT_LE(std::atoi(text.c_str()), 256) << text;
        }
    }
    // Wrong command lines.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"page", pdf, "1"}, {"page", pdf, "0", "-o", "x"}, {"page", pdf, "1", "-o", "x", "--format", "bmpx"},
             {"page", pdf, "1", "-o", "x", "--dpi", "1e10"}}) {
        // Four refusals with status 2: no output file, page 0 (pages count from 1), an unknown
        // format, and 1e10 dpi. The hostile test below passes 1e9 dpi and expects 0 or 1, so the
        // accepted range ends between these two values.
        std::vector<std::string> argv = {tool};
        argv.insert(argv.end(), bad.begin(), bad.end());
        EXPECT_EQ(tooltest::RunProcess(argv).m_nExit, 2) << bad.back();
    }
    // Region and steps give the same PAM.
    const std::string region = peertest::ScratchPath("region.pam"), steps = peertest::ScratchPath("steps.pam");
    // Neither command gets an option of its own, so both cover the same page at the same
    // resolution and their files can be compared whole.
    ASSERT_EQ(tooltest::RunProcess({tool, "region", pdf, "1", "-o", region, "--dpi", "72"}).m_nExit, 0);
    ASSERT_EQ(tooltest::RunProcess({tool, "steps", pdf, "1", "-o", steps, "--dpi", "72"}).m_nExit, 0);
    // cmp prints nothing for equal files. A difference, a shorter file or a missing one prints a
    // line, so the empty string stands for equality of every byte, header included.
    EXPECT_EQ(RunOutput("cmp " + tooltest::Quoted(region) + " " + tooltest::Quoted(steps)), "");
    // A red pixel stays red as pdftoppm renders it.
    const std::string ppm = peertest::ScratchPath("red.ppm");
    ASSERT_EQ(tooltest::RunProcess({tool, "page", pdf, "1", "-o", ppm, "--dpi", "72"}).m_nExit, 0);
    rendertest::SPnm ours, poppler;
    ASSERT_TRUE(rendertest::ReadPnm(ppm, ours));
    ASSERT_TRUE(peertest::RenderPoppler(pdf, "red", 72, poppler));
    // Equal widths are asserted first, since a share of differing pixels means little between
    // images of different size.
    ASSERT_EQ(ours.m_nWidth, poppler.m_nWidth);
    // The rectangles meet on a pixel boundary, but the triangle has a slanted edge where two
    // renderers may smooth differently. The bound of 2% leaves room for that and not for a wrong
    // colour in one of the areas.
    EXPECT_LT(peertest::QuarterDiffering(ours, poppler), 0.02);
}

// Hostile pages through the tool under a 2 GiB address-space limit (none under the sanitizers,
// whose shadow memory needs more): each ends in bounded time without a crash.
TEST(PageTool, HostilePagesEndBoundedUnderAnAddressSpaceLimit) {
    // A chain of 10,000 forms, each painting the next one.
    std::vector<std::string> chain;
    // The extra objects start at number 5, so form i is object 5 + i and names object 6 + i as
    // /Fm. Form 0 is object 5 and paints object 6; form 9999 is object 10004, names no further
    // form and fills a small square.
    const int nChain = 10000;
    for (int i = 0; i < nChain; ++i) {
        const std::string resources =
            "/Resources << " + (i + 1 < nChain ? "/XObject << /Fm " + std::to_string(6 + i) + " 0 R >>" : "") + " >>";
        chain.push_back(contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20] " + resources,
                                            i + 1 < nChain ? "/Fm Do" : "0 0 1 rg 0 0 10 10 re f"));
    }
    // Resources that list themselves under every category, shared by the page and its form.
    const std::string selfPdf = contenttest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] /Resources 5 0 R /Contents 4 0 R >>",
        contenttest::Stream("", "/Fm0 Do"),
        "<< /XObject 5 0 R /Font 5 0 R /ExtGState 5 0 R /Pattern 5 0 R /Shading 5 0 R /Fm0 6 0 R >>",
        contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources 5 0 R",
                            "/Fm0 Do /Fm0 Do 0 0 5 5 re f"),
    });
    // A Type 3 glyph whose procedure shows the same glyph of the same font.
    const std::string type3 = painttest::PagesPdf(
        {"BT /T3 12 Tf 2 2 Td (aaa) Tj ET"}, "/Font << /T3 5 0 R >>", 20, 20,
        {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
         "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
         "/LastChar 97 /Widths [1000] /Resources << /Font << /T3 5 0 R >> >> >>",
         contenttest::Stream("", "1000 0 0 0 1000 1000 d1 BT /T3 1000 Tf (a) Tj ET 0 0 500 500 re f")});
    // CID 65535 over a CIDToGIDMap of two glyphs.
    const std::string cid = painttest::PagesPdf(
        {"BT /F0 12 Tf 2 2 Td <FFFF0001FFFE> Tj ET"}, "/Font << /F0 5 0 R >>", 20, 20,
        {"<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) "
         "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R /CIDToGIDMap 7 0 R /DW 1000 >>",
         contenttest::Stream("", std::string("\x00\x01\x00\x02", 4)),
         "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
         "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>"});
    // Nothing in this page is unusual; the hostile part of its case is the resolution alone.
    const std::string plain = painttest::PagesPdf({"1 0 0 rg 0 0 20 20 re f"}, "", 20, 20, {});
    struct SCase {
        const char* szName;
        std::string m_pdf;
        // Handed to --dpi as written. The loop also compares it with the text "1e9" to skip or to
        // lengthen that case, so the spelling must be the same in all these places.
        std::string m_dpi;
    } cases[] = {
        {"form chain", painttest::PagesPdf({"/Fm Do"}, "/XObject << /Fm 5 0 R >>", 20, 20, chain), "36"},
        {"self-listing resources", selfPdf, "36"},
        {"type 3 glyph showing itself", type3, "36"},
        {"CID 65535", cid, "36"},
        {"10^9 dpi", plain, "1e9"}, // the side limit's raster, more than the limit leaves: not rendered
    };
    tooltest::SProcessLimits limits;
    // Instrumented programs run several times slower, hence the longer bound for them.
    limits.m_nSeconds = tooltest::kSanitized ? 60 : 10;
    // The cast comes before the shift because 2 << 30 is 2147483648, one more than a 32-bit int
    // can hold.
    limits.m_nAddressSpace = tooltest::kSanitized ? 0 : uint64_t(2) << 30;
    int nCase = 0;
    for (const SCase& c : cases) {
        if (tooltest::kSanitized && c.m_dpi == "1e9")
            continue; // gigabytes of raster under the sanitizers
        // nCase is read here and advanced in the next statement, so the page and its picture share
        // one number. A case skipped above uses up none.
        const std::string pdf = peertest::WriteScratch(c.m_pdf, "hostile" + std::to_string(nCase));
        const std::string out = peertest::ScratchPath("hostile" + std::to_string(nCase++) + ".ppm");
        // The 10^9 dpi case touches over a gigabyte before it fails: on a loaded machine that
        // alone can take longer than the other cases may.
        tooltest::SProcessLimits caseLimits = limits;
        if (c.m_dpi == "1e9")
            caseLimits.m_nSeconds = 60;
        // The limits go to the tool's process and not to the test, so a page that exhausts them
        // ends the child and the remaining cases still run.
        const tooltest::SProcess r = tooltest::RunProcess(
            {tooltest::ToolPath("pdfrender"), "page", pdf, "1", "-o", out, "--dpi", c.m_dpi}, caseLimits);
        EXPECT_FALSE(r.m_bTimedOut) << c.szName;
        EXPECT_EQ(r.m_nSignal, 0) << c.szName;
        // Status 0 means rendered and 1 means given up in good order. Status 2, the answer to a
        // wrong command line, fails here because the page would never have been tried.
        EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 1) << c.szName << ": " << r.m_nExit << " " << r.m_err;
    }
}

TEST(PageTool, SamplePagesAsPeersRenderThem) {
    std::vector<std::string> files;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::string(PDFA_SHARED_DIR) + "/corpus/samples"))
        if (entry.path().extension() == ".pdf")
            files.push_back(entry.path().string());
    // A directory iterator promises no order. Sorting makes the index i, and with it the choice of
    // files and the scratch names, the same from run to run over one corpus.
    std::sort(files.begin(), files.end());
    // Every nStride-th file is taken from the first on: a stride of 2 takes files 0, 2, 4 and so
    // on. It must be above zero or the loop below would not advance.
    const size_t nStride = tooltest::CorpusStride(2, 4);
    int nCompared = 0;
    for (size_t i = 0; i < files.size(); i += nStride) {
        // Statuses up to 3 pass. These include qpdf's 2 for errors and 3 for warnings, so damaged
        // files are still compared when the renderers manage them.
        if (tooltest::Shell("/usr/bin/qpdf --check " + tooltest::Quoted(files[i]) + " >/dev/null 2>&1").m_nExit > 3)
            continue;
        const std::string name = "sample" + std::to_string(i);
        const std::string ppm = peertest::ScratchPath(name + ".ppm");
        const tooltest::SProcess r = tooltest::RunProcess(
            {tooltest::ToolPath("pdfrender"), "page", files[i], "1", "-o", ppm, "--dpi", "72", "--flags", "100"});
        rendertest::SPnm ours, poppler, mu;
        // The conditions run from left to right: the picture is read only after status 0, and
        // poppler starts only when there is a picture to compare. A file that either side cannot
        // render is skipped and does not fail the test.
        if (r.m_nExit != 0 || !rendertest::ReadPnm(ppm, ours) || !peertest::RenderPoppler(files[i], name, 72, poppler))
            continue;
        const bool bMu = peertest::RenderMutool(files[i], name, 72, mu);
        // A is how far the two peers lie apart and B how far we are from the nearer one. If the
        // peers differ by 0.05, we may differ by up to 0.06; without MuPDF, A is 0 and the limit
        // against poppler is 0.01.
        const double A = bMu ? peertest::QuarterDiffering(poppler, mu) : 0;
        const double B = bMu ? std::min(peertest::QuarterDiffering(ours, poppler), peertest::QuarterDiffering(ours, mu))
                             : peertest::QuarterDiffering(ours, poppler);
        EXPECT_LE(B, A + 0.01) << files[i];
        ++nCompared;
    }
    // So many files may be skipped that the loop could compare nothing at all; this keeps such a
    // run from passing.
    EXPECT_GT(nCompared, 0);
}

} // namespace
