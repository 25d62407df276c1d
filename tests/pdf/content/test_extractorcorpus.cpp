// The content extractor's images against poppler: on every page of the samples and the veraPDF
// files, "pdfcontent items --images" yields the images that "pdfimages -list" lists for the
// page (soft masks and explicit mask images aside), in order, with the same size and x-ppi and
// y-ppi within 1. Files that cannot match are listed with the reason. Files run in parallel,
// each bounded in time; a fixed part of the files is run (every second, every sixteenth under the
// sanitizers, all with PDFA_FULL_CORPUS).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../../common/corpus_files.h"
#include "../objects/tool_test_util.h"

namespace {

// Runs the pdfcontent tool and poppler's command-line tools on corpus files and compares the
// printed output of the two as text. A test finds its peer tools in the shell, or skips, then
// hands its files to parallel workers. A worker calls a comparison function that returns an empty
// string for a match or an incomparable file, and a description of the first difference otherwise.
// Results gather in a mutex-guarded list and counter, and are reported after the workers are done.
// A lower bound on the counter keeps a test from passing when hardly anything was compared.
constexpr int kSeconds = tooltest::kSanitized ? 120 : 60;
// The lower bounds for sanitized runs at the end of the tests depend on this stride: a larger one
// leaves fewer files, and the image and inventory tests need more than 40.
constexpr size_t kSanitizedStride = 16;
// The comparisons with poppler take every second file (all with the full corpus).
constexpr size_t kPeerStride = tooltest::CorpusStride(2, kSanitizedStride);

// What does not match, by the end of the file's path, and why.
const std::map<std::string, std::string>& Known() {
    // Built on the first call and not changed afterwards. Initialising a function-local static is
    // thread-safe, which matters because the parallel workers reach it through KnownReason.
    static const std::map<std::string, std::string> known = {
        {"6-1-2-t01-fail-b.pdf", "the file layer refuses a file without header (poppler reads it)"},
        {"6-2-11-7-3-t01-pass-d.pdf",
         "the glyph maps to the private-use U+E020 and a Span's ActualText gives \"ABC\": pdftotext "
         "shows the ActualText, text runs carry the glyph's own mapping"},
        {"6-2-11-7-3-t01-pass-e.pdf",
         "the glyph maps to a private-use code and a Span's ActualText gives \"ABC\": pdftotext "
         "shows the ActualText, text runs carry the glyph's own mapping"},
        {"6-1-12-t10-fail-a.pdf",
         "a CID font whose embedded CMap maps codes beyond the implementation limit: pdftotext "
         "shows no text, the run decodes the shown code through the font's ToUnicode map"},
        {"6-2-11-4-1-t02-fail-e.pdf",
         "a one-byte string shown in a two-byte font: the incomplete code (CID 0x2300) has no Unicode "
         "value, so the run carries the code itself; pdftotext shows nothing for it"},
        {"6-2-11-7-2-t02-fail-a.pdf",
         "the ToUnicode map gives U+0000 for the shown code: pdftotext drops it, the run keeps it"},
    };
    return known;
}

// Gives the reason of the first entry whose key ends the path, or an empty string when there is
// none. Three tests consult the same list, so an entry excuses its file from the image, inventory
// and text comparisons alike, whichever of them the reason describes. The size check comes first
// so that the subtraction for the compare position cannot wrap below zero.
std::string KnownReason(const std::string& path) {
    for (const auto& k : Known())
        if (path.size() >= k.first.size() &&
            path.compare(path.size() - k.first.size(), k.first.size(), k.first) == 0)
            return k.second;
    return std::string();
}

// One drawn image as either side reports it: page, size in pixels and resolution. Poppler and Ours
// fill it from their different formats so that Same can compare the two.
struct SImage {
    int m_nPage = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    double m_dX = 0;
    double m_dY = 0;
    // Used in failure messages only. The resolution is printed without decimals, so two images
    // that Same tells apart can look alike there: 148.6 and 149.4 both print as 149.
    std::string Text() const {
        char sz[128];
        std::snprintf(sz, sizeof sz, "page %d %dx%d %.0fx%.0f ppi", m_nPage, m_nWidth, m_nHeight, m_dX, m_dY);
        return sz;
    }
};

// pdfimages -list rows of type "image" and "mask" (an image mask drawn as such).
std::vector<SImage> Poppler(const std::string& out) {
    std::vector<SImage> images;
    std::istringstream in(out);
    std::string line;
    int nLine = 0;
    while (std::getline(in, line)) {
        // The first two lines are the column titles and the dashes below them.
        if (++nLine <= 2)
            continue;
        std::istringstream f(line);
        std::vector<std::string> t;
        for (std::string w; f >> w;)
            t.push_back(w);
        // An inline image has "[inline]" in place of object number and generation.
        const size_t x = t.size() > 10 && t[10] == "[inline]" ? 11 : 12;
        // Both resolution columns must exist before they are read: a normal row needs 14 fields,
        // an inline one 13 because its object number and generation take a single field.
        if (t.size() < x + 2)
            continue;
        SImage i;
        i.m_nPage = std::atoi(t[0].c_str());
        i.m_nWidth = std::atoi(t[3].c_str());
        i.m_nHeight = std::atoi(t[4].c_str());
        i.m_dX = std::atof(t[x].c_str());
        i.m_dY = std::atof(t[x + 1].c_str());
        // Rows of other types, such as smask, are dropped here, after parsing, so they do not
        // shift the order of the images that are compared.
        const std::string& type = t[2];
        if (type == "image" || type == "mask")
            images.push_back(i);
    }
    return images;
}

// Reads the output of "pdfcontent items --images". A "page N" line sets the page for the image
// lines after it, so "page 2" followed by "image 640 480 72 72" gives a 640x480 image on page 2.
// Lines that fit neither pattern, or have fewer than four numbers after "image", are ignored.
std::vector<SImage> Ours(const std::string& out) {
    std::vector<SImage> images;
    std::istringstream in(out);
    std::string line;
    int nPage = 0;
    while (std::getline(in, line)) {
        if (std::sscanf(line.c_str(), "page %d", &nPage) == 1)
            continue;
        SImage i;
        i.m_nPage = nPage;
        if (std::sscanf(line.c_str(), "image %d %d %lf %lf", &i.m_nWidth, &i.m_nHeight, &i.m_dX, &i.m_dY) == 4)
            images.push_back(i);
    }
    return images;
}

// pdfimages rounds the resolution to whole numbers.
bool Same(const SImage& a, const SImage& b) {
    // Page and size must be equal, while the resolutions may differ by up to 1 in each direction:
    // 149.6 against a listed 150 passes, 148.9 against 150 does not.
    return a.m_nPage == b.m_nPage && a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight &&
           std::fabs(a.m_dX - b.m_dX) <= 1.0 && std::fabs(a.m_dY - b.m_dY) <= 1.0;
}

// Compares one file and returns the problem, or an empty string if the images agree or poppler
// cannot give a list. The peer runs first, so a file it rejects costs no run of the extractor. The
// time limit applies to each of the two processes separately.
std::string Compare(const std::string& pdfimages, const std::string& input) {
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = kSeconds;
    const tooltest::SProcess peer = tooltest::RunProcess({pdfimages, "-list", input}, limits);
    if (peer.m_nExit != 0 || peer.m_bTimedOut)
        return std::string(); // files poppler does not read are not compared
    const tooltest::SProcess run =
        tooltest::RunProcess({tooltest::ToolPath("pdfcontent"), "items", input, "--images"}, limits);
    // A timeout or a signal is reported before the output is parsed, since a partial list would
    // show up as missing images. A nonzero exit code alone is not a failure here: the run is
    // judged by the images it printed.
    if (run.m_bTimedOut)
        return "timed out";
    if (run.m_nSignal != 0)
        return "signal " + std::to_string(run.m_nSignal);
    const std::vector<SImage> a = Poppler(peer.m_out);
    const std::vector<SImage> b = Ours(run.m_out);
    // Goes up to the longer of the two lists, so a surplus on either side is found. The two bounds
    // checks must stay ahead of Same, which needs both elements. With three images from poppler
    // and two matching ones from the extractor, index 2 yields "missing image". Only the first
    // difference is returned, because after a lost image the later pairs would be shifted anyway.
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= a.size())
            return "extra image " + b[i].Text();
        if (i >= b.size())
            return "missing image " + a[i].Text();
        if (!Same(a[i], b[i]))
            return "image " + std::to_string(i) + ": poppler " + a[i].Text() + ", extractor " + b[i].Text();
    }
    return std::string();
}

TEST(ExtractorCorpus, ImagesAsPopplerSeesThem) {
    // The shell prints the path of the tool, or nothing and a nonzero exit code when it is absent.
    const tooltest::SRun which = tooltest::Shell("command -v pdfimages 2>/dev/null");
    std::string pdfimages = which.m_out;
    // The path is later passed as the program to start, so the line end printed by the shell has
    // to go.
    while (!pdfimages.empty() && (pdfimages.back() == '\n' || pdfimages.back() == '\r'))
        pdfimages.pop_back();
    if (which.m_nExit != 0 || pdfimages.empty())
        GTEST_SKIP() << "poppler-utils are not installed";
    std::vector<std::string> files =
        corpustest::CorpusFiles({"/corpus/samples", "/corpus/verapdf"}, true, ".pdf");
    // Checked before thinning, so that an absent or nearly empty corpus stops the test instead of
    // letting it pass with nothing to do.
    ASSERT_GT(files.size(), 100u);
    files = corpustest::EveryNth(files, kPeerStride);
    std::mutex mutex;
    std::vector<std::string> failures;
    size_t nCompared = 0;
    // The slow part, running the processes, happens before the lock is taken, so workers wait for
    // each other only while they store a result.
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const std::string problem = Compare(pdfimages, files[i]);
        const std::string reason = KnownReason(files[i]);
        std::lock_guard<std::mutex> lock(mutex);
        ++nCompared;
        // A listed file is still run and counted; its problem is merely not recorded. A listed
        // file that starts to match therefore causes no message.
        if (!problem.empty() && reason.empty())
            failures.push_back(files[i] + ": " + problem);
    });
    // Workers finish in varying order; sorting makes the report the same from run to run.
    std::sort(failures.begin(), failures.end());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    // The bound follows the stride: with every second file more than 350 must have been handled,
    // with all files more than 700. The counter includes files that poppler could not read, as
    // Compare returns normally for those.
    EXPECT_GT(nCompared, tooltest::kSanitized ? 40u : 700u / kPeerStride);
}

// Object numbers of the "pdffonts" rows, or of "pdfimages -list" rows other than soft masks
// and inline images.
std::vector<int> PeerNumbers(const std::string& out, bool bFonts) {
    std::vector<int> numbers;
    std::istringstream in(out);
    std::string line;
    int nLine = 0;
    while (std::getline(in, line)) {
        if (++nLine <= 2)
            continue;
        std::istringstream f(line);
        std::vector<std::string> t;
        for (std::string w; f >> w;)
            t.push_back(w);
        if (bFonts) {
            // The object number is the last field but one, before the generation. It is taken from
            // the end because a font type such as "CID TrueType" contains a blank and moves the
            // fields counted from the front.
            if (t.size() >= 2)
                numbers.push_back(std::atoi(t[t.size() - 2].c_str()));
        } else if (t.size() > 11 && t[10] != "[inline]" && t[2] != "smask") {
            numbers.push_back(std::atoi(t[10].c_str()));
        }
    }
    // An object used on several pages has several rows. Since unique removes only neighbouring
    // duplicates, the sort must come first: 7, 5, 7 becomes 5, 7. CompareInventory relies on this
    // form when it tests the font lists for equality.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// Collects the numbers of the inventory lines that start with the given kind, sorted and each once
// like those of PeerNumbers. The blank added to the prefix keeps a kind from matching a longer
// word that begins with it, and atoi stops at the first character after the number.
std::vector<int> InventoryNumbers(const std::string& out, const char* szKind) {
    std::vector<int> numbers;
    std::istringstream in(out);
    std::string line;
    const std::string prefix = std::string(szKind) + " ";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            numbers.push_back(std::atoi(line.c_str() + prefix.size()));
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// Puts a blank before each number, so the result can follow a word directly, as in "pdffonts 5 7".
// An empty list adds nothing to the message.
std::string List(const std::vector<int>& v) {
    std::string s;
    for (int n : v)
        s += " " + std::to_string(n);
    return s;
}

// Checks the two kinds with different strictness: the font numbers must be equal on both sides,
// while for images it is enough that poppler's numbers are all in the inventory. An empty result
// means agreement, or that one of the peer tools failed on the file.
std::string CompareInventory(const std::string& pdffonts, const std::string& pdfimages, const std::string& input) {
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = kSeconds;
    const tooltest::SProcess fonts = tooltest::RunProcess({pdffonts, input}, limits);
    const tooltest::SProcess images = tooltest::RunProcess({pdfimages, "-list", input}, limits);
    if (fonts.m_nExit != 0 || images.m_nExit != 0)
        return std::string();
    const tooltest::SProcess run = tooltest::RunProcess({tooltest::ToolPath("pdfcontent"), "inventory", input}, limits);
    if (run.m_bTimedOut)
        return "timed out";
    if (run.m_nSignal != 0)
        return "signal " + std::to_string(run.m_nSignal);
    std::ifstream in(input, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Searches the raw bytes of the file without parsing it. If the name occurs, just the font
    // comparison is left out; the images below are still compared.
    if (bytes.str().find("/AcroForm") == std::string::npos) {
        const std::vector<int> a = PeerNumbers(fonts.m_out, true), b = InventoryNumbers(run.m_out, "font");
        if (a != b)
            return "fonts: pdffonts" + List(a) + ", inventory" + List(b);
    }
    const std::vector<int> a = PeerNumbers(images.m_out, false), b = InventoryNumbers(run.m_out, "image");
    // Images found only by the inventory are accepted: poppler's 5, 9 against 5, 7, 9 passes,
    // while 5, 8 fails with 8. The binary search needs the sorted list that InventoryNumbers
    // returns.
    for (int n : a)
        if (!std::binary_search(b.begin(), b.end(), n))
            return "image " + std::to_string(n) + " missing from the inventory" + List(b);
    return std::string();
}

TEST(ExtractorCorpus, InventoryAsPopplerSeesIt) {
    const tooltest::SRun w1 = tooltest::Shell("command -v pdfimages 2>/dev/null");
    const tooltest::SRun w2 = tooltest::Shell("command -v pdffonts 2>/dev/null");
    std::string pdfimages = w1.m_out, pdffonts = w2.m_out;
    // Loops over pointers so that both paths are trimmed in place.
    for (std::string* p : {&pdfimages, &pdffonts})
        while (!p->empty() && (p->back() == '\n' || p->back() == '\r'))
            p->pop_back();
    // An absent tool leaves its path empty, so the exit codes need not be looked at.
    if (pdfimages.empty() || pdffonts.empty())
        GTEST_SKIP() << "poppler-utils are not installed";
    std::vector<std::string> files =
        corpustest::CorpusFiles({"/corpus/samples", "/corpus/verapdf"}, true, ".pdf");
    ASSERT_GT(files.size(), 100u);
    files = corpustest::EveryNth(files, kPeerStride);
    std::mutex mutex;
    std::vector<std::string> failures;
    size_t nCompared = 0;
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const std::string problem = CompareInventory(pdffonts, pdfimages, files[i]);
        const std::string reason = KnownReason(files[i]);
        std::lock_guard<std::mutex> lock(mutex);
        ++nCompared;
        if (!problem.empty() && reason.empty())
            failures.push_back(files[i] + ": " + problem);
    });
    std::sort(failures.begin(), failures.end());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    EXPECT_GT(nCompared, tooltest::kSanitized ? 40u : 700u / kPeerStride);
}

// The names of a list, sorted, each once.
std::vector<std::string> UniqueSorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The corpus files with embedded files: the names the extractor's embedded-file iterator
// gives (through "pdfcontent inventory") are those "pdfdetach -list" shows. pdfdetach lists a
// specification once per reference, the extractor once: both sides as sets of names. A name
// pdfdetach shows as raw UTF-16LE bytes is compared by the count only; files that need a
// password are left out.
TEST(ExtractorCorpus, EmbeddedFilesAsPdfdetachListsThem) {
    // One exit code covers both tools, because the second lookup runs only if the first succeeds.
    if (tooltest::Shell("command -v pdfdetach >/dev/null 2>&1 && command -v qpdf >/dev/null 2>&1").m_nExit != 0)
        GTEST_SKIP() << "pdfdetach or qpdf is not installed";
    // Paths below the shared corpus directory. A file added here must have at least one embedded
    // file, since an empty list from pdfdetach counts as a failure below.
    static const char* const kFiles[] = {
        "qpdf/qtest/add-attachments-1.pdf", "qpdf/qtest/add-attachments-2.pdf",
        "qpdf/qtest/annotations-no-acroform-with-p.out.pdf", "qpdf/qtest/annotations-no-acroform.pdf",
        "qpdf/qtest/annotations-rotated-180.pdf", "qpdf/qtest/direct-dr-out.pdf", "qpdf/qtest/fields-split-1.pdf",
        "qpdf/qtest/job-json-copy-attachments.pdf", "qpdf/qtest/json-changed-form-fields-and-annotations.pdf",
        "qpdf/qtest/nontrivial-crypt-filter-decrypted.pdf", "qpdf/qtest/nontrivial-crypt-filter.pdf",
        "qpdf/qtest/other-file-first.pdf", "qpdf/qtest/overlay-copy-annotations.pdf",
        "qpdf/qtest/resolved-field-conflicts.pdf", "qpdf/qtest/rotated-shared-annotations-1.pdf",
        "qpdf/qtest/test76.pdf", "qpdf/qtest/utf16le.pdf", "samples/025-attachment/with-attachment.pdf"};
    std::mutex mutex;
    std::vector<std::string> failures;
    size_t nCompared = 0;
    const size_t nFiles = sizeof kFiles / sizeof kFiles[0];
    tooltest::ForEachParallel(nFiles, [&](size_t i) {
        // Sanitized runs take the indexes 0, 4, 8, 12 and 16, five of the 18 files.
        if (tooltest::kSanitized && i % 4 != 0)
            return;
        const std::string pdf = std::string(PDFA_SHARED_DIR "/corpus/") + kFiles[i];
        // With this option qpdf exits with 0 when a password is needed to open the file. Returning
        // here leaves the counter alone, which the lower bound at the end allows for.
        if (tooltest::Shell("qpdf --requires-password " + tooltest::Quoted(pdf) + " >/dev/null 2>&1").m_nExit == 0)
            return;
        std::vector<std::string> theirs;
        bool bRaw = false;
        std::istringstream detached(tooltest::Shell("pdfdetach -list " + tooltest::Quoted(pdf) + " 2>/dev/null").m_out);
        std::string line;
        // The first getline reads the line with the number of embedded files and drops it; the
        // loop then starts at the entries.
        for (std::getline(detached, line); std::getline(detached, line);) {
            // Splits at the first ": ", the one after the entry number, so "2: a: b.txt" keeps the
            // whole name "a: b.txt".
            const size_t colon = line.find(": ");
            if (colon == std::string::npos)
                continue;
            theirs.push_back(line.substr(colon + 2));
            // These four bytes are the UTF-8 form of U+00FF U+00FE, which is how the byte order
            // mark FF FE looks when its bytes are shown as characters. One such name switches the
            // whole file to comparison by count.
            bRaw = bRaw || theirs.back().compare(0, 4, "\xC3\xBF\xC3\xBE") == 0;
        }
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = kSeconds;
        const tooltest::SProcess run =
            tooltest::RunProcess({tooltest::ToolPath("pdfcontent"), "inventory", pdf}, limits);
        std::vector<std::string> ours;
        std::istringstream listed(run.m_out);
        while (std::getline(listed, line))
            if (line.compare(0, 9, "embedded ") == 0) {
                // The name lies between the first quote and the last character of the line. In a
                // line such as: embedded 5 "a.txt", the quote is at 11 and the length is 18, so 18
                // - 11 - 2 = 5 characters are taken from position 12. A line without a quote adds
                // an empty name, so the entry still takes part in the comparison.
                const size_t quote = line.find('"');
                ours.push_back(quote != std::string::npos && line.size() > quote + 1
                                   ? line.substr(quote + 1, line.size() - quote - 2)
                                   : std::string());
            }
        theirs = UniqueSorted(theirs);
        ours = UniqueSorted(ours);
        // Must follow UniqueSorted on both sides: the count then means distinct names, and the
        // equality does not depend on the order of listing.
        const bool bSame = bRaw ? theirs.size() == ours.size() : theirs == ours;
        std::lock_guard<std::mutex> lock(mutex);
        ++nCompared;
        // Two empty lists would be equal, so an empty list from pdfdetach is a failure of its own.
        // The list of known mismatches is not consulted in this test.
        if (run.m_nExit != 0 || theirs.empty() || !bSame) {
            std::string a, b;
            for (const std::string& n : theirs)
                a += n + "|";
            for (const std::string& n : ours)
                b += n + "|";
            failures.push_back(std::string(kFiles[i]) + ": pdfdetach " + a + " extractor " + b);
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    // Leaves room for password-protected files: at most two of the 18 may drop out, or one of the
    // five in a sanitized run.
    EXPECT_GE(nCompared, tooltest::kSanitized ? 4u : 16u);
}

// Text without white space, ligatures expanded, as UTF-8.
std::string Squeezed(const std::string& text) {
    static const std::pair<const char*, const char*> kLigatures[] = {
        {"\xEF\xAC\x80", "ff"}, {"\xEF\xAC\x81", "fi"}, {"\xEF\xAC\x82", "fl"}, {"\xEF\xAC\x83", "ffi"},
        {"\xEF\xAC\x84", "ffl"}};
    std::string s;
    // Removing single bytes cannot damage a UTF-8 sequence, as the bytes of a multi-byte character
    // are all 0x80 or above.
    for (char c : text)
        if (!(c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'))
            s += c;
    // Each of these ligatures is three bytes long in UTF-8, hence the 3. The search can restart
    // from the beginning after a replacement, because the inserted plain letters contain no
    // ligature and the loop must end.
    for (const auto& l : kLigatures)
        for (size_t k; (k = s.find(l.first)) != std::string::npos;)
            s.replace(k, 3, l.second);
    // No-break and thin spaces count as white space too.
    for (const char* sz : {"\xC2\xA0", "\xE2\x80\x89"})
        for (size_t k; (k = s.find(sz)) != std::string::npos;)
            s.erase(k, std::strlen(sz));
    return s;
}

// The text of "pdfcontent items --text" lines.
std::string RunText(const std::string& out) {
    std::istringstream in(out);
    std::string line, text;
    while (std::getline(in, line)) {
        // The prefix is six characters long, so the text starts at index 6.
        if (line.compare(0, 6, "text \"") != 0)
            continue;
        // Searching from the end keeps quotes inside the text. For: text "AB", the closing quote
        // is at 8 and two characters are taken. An empty text has it at 6, and an unclosed one
        // finds the opening quote at 5; both add nothing. Runs are joined without a separator,
        // which is harmless as Squeezed removes white space from poppler's side too.
        const size_t end = line.rfind('"');
        if (end > 6)
            text += line.substr(6, end - 6);
    }
    return text;
}

// Every font has a ToUnicode map or a standard encoding, and none is a Type 3 font.
bool FontsMapToUnicode(const std::string& pdffontsOut) {
    std::istringstream in(pdffontsOut);
    std::string line;
    int nLine = 0;
    while (std::getline(in, line)) {
        if (++nLine <= 2)
            continue;
        // One Type 3 font is enough to keep the whole file out of the text comparison.
        if (line.find("Type 3") != std::string::npos)
            return false;
        std::istringstream f(line);
        std::vector<std::string> t;
        for (std::string w; f >> w;)
            t.push_back(w);
        if (t.size() < 6)
            return false;
        const std::string& uni = t[t.size() - 3];
        const std::string& encoding = t[t.size() - 7];
        if (uni != "yes" && encoding != "WinAnsi" && encoding != "MacRoman" && encoding != "Standard")
            return false;
    }
    // Also reached when the table has no rows, so a file without fonts goes on to be compared.
    return true;
}

// Narrows the files down before comparing: first by their raw bytes, then by their fonts, then by
// whether pdftotext succeeds. An empty result can mean a match or a file left out, so bCompared
// tells them apart; the caller sets it to false beforehand.
std::string CompareText(const std::string& pdffonts, const std::string& pdftotext, const std::string& input,
                        bool& bCompared) {
    std::ifstream file(input, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // Objects inside an object stream are usually compressed, where a search of the raw bytes
    // would not find /Annots, so files with such streams are left out as well.
    if (bytes.str().find("/Annots") != std::string::npos || bytes.str().find("/ObjStm") != std::string::npos)
        return std::string();
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = kSeconds;
    const tooltest::SProcess fonts = tooltest::RunProcess({pdffonts, input}, limits);
    if (fonts.m_nExit != 0 || !FontsMapToUnicode(fonts.m_out))
        return std::string();
    // With -raw the text comes in the order of the content stream, the order needed for a
    // comparison with the runs; the final "-" sends it to standard output.
    const tooltest::SProcess peer = tooltest::RunProcess({pdftotext, "-raw", input, "-"}, limits);
    if (peer.m_nExit != 0)
        return std::string();
    const tooltest::SProcess run =
        tooltest::RunProcess({tooltest::ToolPath("pdfcontent"), "items", input, "--text"}, limits);
    // Set before the outcome of the extractor is examined, so a run that times out or crashes
    // counts as compared and is reported.
    bCompared = true;
    if (run.m_bTimedOut || run.m_nSignal != 0)
        return "failed to run";
    const std::string a = Squeezed(peer.m_out), b = Squeezed(RunText(run.m_out));
    if (a != b) {
        // Finds the first differing byte; the offset counts bytes of the squeezed text, not
        // characters of the page. For "abc" and "abd" it is 2. If one text is the start of the
        // other, k stops at the shorter length, which is still a valid start for substr and shows
        // an empty excerpt.
        size_t k = 0;
        while (k < a.size() && k < b.size() && a[k] == b[k])
            ++k;
        return "text differs at " + std::to_string(k) + ": pdftotext \"" + a.substr(k, 40) + "\", runs \"" +
               b.substr(k, 40) + "\"";
    }
    return std::string();
}

TEST(ExtractorCorpus, TextRunsAsPopplerReadsThem) {
    const tooltest::SRun w1 = tooltest::Shell("command -v pdftotext 2>/dev/null");
    const tooltest::SRun w2 = tooltest::Shell("command -v pdffonts 2>/dev/null");
    std::string pdftotext = w1.m_out, pdffonts = w2.m_out;
    for (std::string* p : {&pdftotext, &pdffonts})
        while (!p->empty() && (p->back() == '\n' || p->back() == '\r'))
            p->pop_back();
    if (pdftotext.empty() || pdffonts.empty())
        GTEST_SKIP() << "poppler-utils are not installed";
    std::vector<std::string> files =
        corpustest::CorpusFiles({"/corpus/samples", "/corpus/verapdf"}, true, ".pdf");
    files = corpustest::EveryNth(files, kPeerStride);
    std::mutex mutex;
    std::vector<std::string> failures;
    size_t nCompared = 0;
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        bool bCompared = false;
        const std::string problem = CompareText(pdffonts, pdftotext, files[i], bCompared);
        const std::string reason = KnownReason(files[i]);
        std::lock_guard<std::mutex> lock(mutex);
        // Adds 1 for a file whose texts were really compared and 0 for one left out, unlike the
        // image and inventory tests, which count each file they handle.
        nCompared += bCompared;
        if (!problem.empty() && reason.empty())
            failures.push_back(files[i] + ": " + problem);
    });
    std::sort(failures.begin(), failures.end());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    // The bound is lower than in the other tests because CompareText leaves many files out: with
    // every second file, more than 50 must remain.
    EXPECT_GT(nCompared, tooltest::kSanitized ? 5u : 100u / kPeerStride);
}

} // namespace
