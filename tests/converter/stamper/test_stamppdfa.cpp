// Stamping PDF/A files: conforming files stay conforming (our validator, and Preflight for
// PDF/A-1b), the stamp history, transparency groups, artifacts in tagged files, and layers
// refused on PDF/A-1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "../../validator/preflight_util.h"
#include "stamp_test_util.h"

namespace {

// The macro must expand to a string literal, since it is joined with the next literal at compile
// time.
const std::string kVera = PDFA_SHARED_DIR "/corpus/verapdf/";

// Files that should conform carry -pass- in their names. Directory iteration has no defined order,
// so sorting is what makes the samples, and the first file taken further down, the same in each
// run.
std::vector<std::string> PassFiles(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(kVera + folder))
        if (e.is_regular_file() && e.path().filename().string().find("-pass-") != std::string::npos)
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Every 4th file; all with the full corpus; a fixed handful under the sanitizers.
std::vector<std::string> Sample(const std::vector<std::string>& files, size_t nSanitized) {
    std::vector<std::string> sample;
    // With 60 files and nSanitized 6 the step is 10. Rounding down can give a few more samples
    // than asked for: 65 files also give step 10 and so 7 samples. The lower bound of 1 matters
    // when there are fewer files than nSanitized, because a step of 0 would never end the loop.
    const size_t nStep = tooltest::kFullCorpus ? 1 : tooltest::kSanitized ? std::max<size_t>(1, files.size() / nSanitized) : 4;
    for (size_t i = 0; i < files.size(); i += nStep)
        sample.push_back(files[i]);
    return sample;
}


// The first stamp is a transparent annotation on each page, the second is opaque page content on
// page 1 with a WinAnsi font, so one run covers both ways of stamping. The alpha values are what
// lead to the warning on PDF/A-1.
const char* const kStamps =
    "<stamps><stamp page=\"all\" name=\"Approved\" relativepos=\"-20 -20\" alpha=\"0.6\">"
    "<fillrectangle rect=\"0 0 0 0\" color=\"0.9 0.2 0.2\" alpha=\"0.5\"/>"
    "<text font=\"DejaVu Sans\" size=\"12\" position=\"5 5\" align=\"bottom\" format=\"true\">Approved {PageNumber}</text>"
    "</stamp><stamp page=\"1\" type=\"foreground\" relativepos=\"20 20\">"
    "<text font=\"Liberation Sans\" size=\"9\" fontencoding=\"WinAnsi\">Foreground</text></stamp></stamps>";

TEST(StampPdfA, ConformingPdfA2bFilesStayConforming) {
    stamptest::STempDir dir;
    stamptest::WriteFile(dir / "s.xml", kStamps);
    const std::vector<std::string> files = Sample(PassFiles("PDF_A-2b"), 6);
    ASSERT_FALSE(files.empty());
    std::mutex mutex;
    std::vector<std::string> failures;
    // The calls may overlap, so each writes an output file named after its index and adds to the
    // shared list under the lock. The slow stamping and checking stay outside the lock.
    checktest::ForEachFile(files.size(), [&](size_t i) {
        const std::string out = dir / ("out" + std::to_string(i) + ".pdf");
        const auto stamp = stamptest::Stamp(files[i], out, dir / "s.xml");
        const auto before = checktest::RunCheck({files[i], "--level", "pdfa-2b"});
        const auto after = checktest::RunCheck({out, "--level", "pdfa-2b"});
        std::lock_guard<std::mutex> lock(mutex);
        if (stamp.m_nExit != 0)
            failures.push_back(files[i] + ": stamping gave " + stamp.m_out);
        else if (before.m_nExit != after.m_nExit)
            failures.push_back(files[i] + ": verdict " + std::to_string(before.m_nExit) + " became " +
                               std::to_string(after.m_nExit) + "\n" + after.m_out.substr(0, 400));
    });
    // Reported after all files are done, so one bad file does not hide the others.
    for (const auto& f : failures)
        ADD_FAILURE() << f;
}

TEST(StampPdfA, ConformingPdfA1bFilesStayConformingForPreflight) {
    if (!preflighttest::Installed())
        GTEST_SKIP() << "Preflight is not installed";
    stamptest::STempDir dir;
    // Transparency is drawn opaque on PDF/A-1 (with a warning).
    stamptest::WriteFile(dir / "s.xml", kStamps);
    std::vector<std::string> files = PassFiles("PDF_A-1b");
    std::vector<std::string> sample;
    // The step is rounded down, so there can be more than four samples: 10 files give step 2 and
    // five samples.
    for (size_t i = 0; i < files.size(); i += tooltest::kSanitized ? files.size() / 2 : files.size() / 4)
        sample.push_back(files[i]);
    std::mutex mutex;
    std::vector<std::string> failures;
    checktest::ForEachFile(sample.size(), [&](size_t i) {
        const std::string out = dir / ("out" + std::to_string(i) + ".pdf");
        const auto stamp = stamptest::Stamp(sample[i], out, dir / "s.xml");
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 120;
        auto preflight = [&](const std::string& file) {
            return tooltest::RunProcess(preflighttest::Command({file}), limits).m_nExit;
        };
        const int nBefore = preflight(sample[i]), nAfter = preflight(out);
        const auto before = checktest::RunCheck({sample[i], "--level", "pdfa-1b"});
        const auto after = checktest::RunCheck({out, "--level", "pdfa-1b"});
        std::lock_guard<std::mutex> lock(mutex);
        // Exit code 1 stands for success with warnings here. The PDF/A-2b test expects 0 for the
        // same stamps, because transparency is allowed there.
        if (stamp.m_nExit != 1 || stamp.m_out.find("Transparency not allowed for PDF/A-1") == std::string::npos)
            failures.push_back(sample[i] + ": stamping gave " + stamp.m_out);
        // Only a file that Preflight accepted before can fail this check, whereas a change of our
        // own verdict counts in both directions.
        if (nBefore == 0 && nAfter != 0)
            failures.push_back(sample[i] + ": Preflight rejects the stamped file");
        if (before.m_nExit != after.m_nExit)
            failures.push_back(sample[i] + ": our verdict changed\n" + after.m_out.substr(0, 400));
    });
    for (const auto& f : failures)
        ADD_FAILURE() << f;
}

TEST(StampPdfA, HistoryGroupsArtifactsAndLayers) {
    stamptest::STempDir dir;
    // A file without usable output intent: the transparent stamp gives the page a group.
    const std::string noIntent = kVera + "PDF_A-2b/6.1 File structure/6.1.12 Permissions/veraPDF test suite 6-1-12-t02-pass-a.pdf";
    stamptest::WriteFile(dir / "s.xml", "<stamps><stamp page=\"all\" name=\"N\" alpha=\"0.5\" layer=\"Review\">"
                                        "<text font=\"DejaVu Sans\" size=\"12\">Reviewed</text></stamp></stamps>");
    ASSERT_EQ(stamptest::Stamp(noIntent, dir / "one.pdf", dir / "s.xml").m_nExit, 0);
    // The output of the first run is the input of the second, with the same stamp file. The stamp
    // is updated instead of added because its name N is found on the page.
    ASSERT_EQ(stamptest::Stamp(dir / "one.pdf", dir / "two.pdf", dir / "s.xml").m_nExit, 0);
    std::string info = stamptest::Info(dir / "one.pdf");
    EXPECT_NE(info.find("page 1 group"), std::string::npos) << info;
    EXPECT_NE(info.find("history stamped Created new stamps"), std::string::npos) << info;
    EXPECT_EQ(stamptest::CountOccurrences(info, "layer "), 1) << info;
    EXPECT_NE(info.find("annot /Stamp N F196 OC"), std::string::npos) << info;
    info = stamptest::Info(dir / "two.pdf");
    // The second run finds the layer and the stamp again.
    EXPECT_EQ(stamptest::CountOccurrences(info, "layer "), 1) << info;
    EXPECT_EQ(stamptest::CountOccurrences(info, "annot /Stamp N"), 1) << info;
    const size_t last = info.rfind("history ");
    ASSERT_NE(last, std::string::npos);
    // Comparing from the last history line to the end of the text also proves that nothing follows
    // it.
    EXPECT_EQ(info.substr(last), "history stamped Modified existing stamps\n") << info;
    EXPECT_EQ(checktest::RunCheck({dir / "two.pdf", "--level", "pdfa-2b"}).m_nExit, 0);
    // In place too: the update carries the history.
    ASSERT_EQ(stamptest::Stamp(dir / "two.pdf", dir / "three.pdf", dir / "s.xml", "--in-place").m_nExit, 0);
    info = stamptest::Info(dir / "three.pdf");
    // One entry is from the second run and one from this one, so updating in place adds to the
    // history without replacing it.
    EXPECT_EQ(stamptest::CountOccurrences(info, "history stamped Modified existing stamps"), 2) << info;
    EXPECT_EQ(stamptest::CountOccurrences(info, "annot /Stamp N"), 1) << info;
    EXPECT_EQ(checktest::RunCheck({dir / "three.pdf", "--level", "pdfa-2b"}).m_nExit, 0);

    // A tagged file: stamp content is marked as an artifact.
    std::vector<std::string> tagged = PassFiles("PDF_A-2a");
    std::string taggedFile;
    for (const auto& f : tagged) {
        // The qdf form is uncompressed, which lets grep see the key. The search ends at the first
        // tagged file, since each try starts new processes.
        const auto count = tooltest::Shell("qpdf --qdf " + tooltest::Quoted(f) + " - 2>/dev/null | grep -c /StructTreeRoot");
        if (std::atoi(count.m_out.c_str()) > 0) {
            taggedFile = f;
            break;
        }
    }
    ASSERT_FALSE(taggedFile.empty());
    ASSERT_EQ(stamptest::Stamp(taggedFile, dir / "tagged.pdf", dir / "s.xml").m_nExit, 0);
    // grep -c prints 0 when no line matches, so any other count means that the stamp content was
    // marked.
    EXPECT_NE(tooltest::Shell("qpdf --qdf --object-streams=disable " + tooltest::Quoted(dir / "tagged.pdf") +
                              " - 2>/dev/null | grep -c '/Artifact BMC'")
                  .m_out,
              "0\n");

    // A layer on PDF/A-1: a warning and no layer.
    const std::string a1 = PassFiles("PDF_A-1b").front();
    // Without alpha, unlike s.xml, so that the layer is the cause of the warning and not
    // transparency.
    stamptest::WriteFile(dir / "l.xml", "<stamps><stamp page=\"all\" layer=\"Review\">"
                                        "<text font=\"DejaVu Sans\" size=\"12\">Reviewed</text></stamp></stamps>");
    const auto r = stamptest::Stamp(a1, dir / "a1.pdf", dir / "l.xml");
    EXPECT_EQ(r.m_nExit, 1);
    EXPECT_NE(r.m_out.find("message Stamping warning: Creation of layer not allowed for PDF/A-1 input document."),
              std::string::npos)
        << r.m_out;
    info = stamptest::Info(dir / "a1.pdf");
    // Only the layer is dropped. The stamp annotation itself is still written, which the next
    // check confirms.
    EXPECT_EQ(info.find("layer "), std::string::npos) << info;
    EXPECT_NE(info.find("annot /Stamp"), std::string::npos) << info;
}

} // namespace
