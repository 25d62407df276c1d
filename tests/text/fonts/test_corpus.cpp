// Poppler's pdffonts and "fonttool pdf" agree on every font of the sample and veraPDF corpus:
// the font class fits pdffonts' type column, "emb" (an embedded program) and "uni" (a
// /ToUnicode stream) match, and every embedded program loads. The few known differences are
// listed below with their reason, and an OpenType program that does not load is a known
// difference until OpenType programs are read. Under the sanitizers a fixed part of the corpus
// is run.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../../common/corpus_files.h"
#include "../../common/testregex.h"
#include "../../pdf/objects/tool_test_util.h"
#include "font_corpus_util.h"

namespace {

constexpr int kSeconds = tooltest::kSanitized ? 120 : 30;
constexpr size_t kSanitizedStride = 8;

// pdffonts' type column and the classes that fit it (a Type 0 font as "CType0Font/" and its
// descendant's class).
const std::map<std::string, std::string> kClasses = {
    {"Type 1", "CType1Font"},
    {"Type 1C", "CType1CFont"},
    {"Type 1C (OT)", "CType1CFont"},
    {"TrueType", "CTrueTypeFont"},
    {"TrueType (OT)", "CTrueTypeFont"},
    {"Type 3", "CType3Font"},
    {"CID Type 0", "CType0Font/CCIDType0Font"},
    {"CID Type 0C", "CType0Font/CCIDType0CFont"},
    {"CID Type 0C (OT)", "CType0Font/CCIDType0CFont"},
    {"CID TrueType", "CType0Font/CCIDType2Font"},
    {"CID TrueType (OT)", "CType0Font/CCIDType2Font"},
};

using fontcorpustest::SException;

const SException kExceptions[] = {
    {"6-1-2-t01-fail-b.pdf", "the file has no PDF header: our parser does not open it, poppler does"},
};


// pdffonts by its path (the process runner does not search PATH).
const std::string& PdffontsPath() {
    static const std::string path = [] {
        const tooltest::SRun run = tooltest::Shell("command -v pdffonts");
        std::string p = run.m_out;
        while (!p.empty() && (p.back() == '\n' || p.back() == ' '))
            p.pop_back();
        return p;
    }();
    return path;
}

// A problem that is a known difference of its own kind starts with this.
const char* const kKnown = "known: ";

struct SOurs {
    std::string m_class, m_program, m_toUnicode;
};

std::vector<std::string> Compare(const std::string& file, int& nFonts) {
    std::vector<std::string> problems;
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = kSeconds;
    const tooltest::SProcess theirs = tooltest::RunProcess({PdffontsPath(), file}, limits);
    if (theirs.m_nExit != 0)
        return problems; // poppler does not read it: nothing to compare
    const tooltest::SProcess ours = tooltest::RunProcess({tooltest::ToolPath("fonttool"), "pdf", file}, limits);
    if (ours.m_bTimedOut || ours.m_nSignal != 0 || (ours.m_nExit != 0 && ours.m_nExit != 1)) {
        problems.push_back("fonttool pdf failed (exit " + std::to_string(ours.m_nExit) + ", signal " +
                           std::to_string(ours.m_nSignal) + ")");
        return problems;
    }
    std::map<std::string, SOurs> rows;
    std::istringstream in(ours.m_out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string obj, cls, base, program, symbolic, codes, toUnicode;
        if (fields >> obj >> cls >> base >> program >> symbolic >> codes >> toUnicode)
            rows.emplace(obj, SOurs{cls, program, toUnicode});
    }
    static const std::string kRow(
        R"(^.*?\s+(Type 1C \(OT\)|Type 1C|Type 1|TrueType \(OT\)|TrueType|Type 3|CID Type 0C \(OT\)|CID Type 0C|)"
        R"(CID Type 0|CID TrueType \(OT\)|CID TrueType|unknown)\s+\S+\s+(yes|no)\s+(yes|no)\s+(yes|no)\s+(\d+|\[none\]))");
    std::istringstream theirLines(theirs.m_out);
    int n = 0;
    while (std::getline(theirLines, line)) {
        if (n++ < 2)
            continue;
        testregex::Groups m;
        if (!testregex::Search(line, kRow, &m)) {
            problems.push_back("pdffonts line not understood: " + line);
            continue;
        }
        const std::string type = m[1], emb = m[2], uni = m[4];
        ++nFonts;
        const std::string obj = m[5] == "[none]" ? "0" : std::string(m[5]);
        auto it = rows.find(obj);
        if (it == rows.end()) {
            problems.push_back("object " + obj + " (" + type + ") not listed");
            continue;
        }
        const SOurs& r = it->second;
        auto cls = kClasses.find(type);
        if (cls == kClasses.end() || cls->second != r.m_class)
            problems.push_back("object " + obj + ": " + type + " but " + r.m_class);
        // A Type 3 font's glyphs are always in the document: pdffonts calls it embedded.
        const bool bEmbedded = type == "Type 3" ? emb == "yes" : r.m_program != "-";
        if (bEmbedded != (emb == "yes"))
            problems.push_back("object " + obj + ": emb " + emb + " but program " + r.m_program);
        if (r.m_program == "unreadable")
            problems.push_back(std::string(type.find("(OT)") != std::string::npos ? kKnown : "") + "object " + obj +
                               ": the embedded program does not load" +
                               (type.find("(OT)") != std::string::npos ? " [OpenType programs are not read yet]" : ""));
        if ((r.m_toUnicode != "no") != (uni == "yes"))
            problems.push_back("object " + obj + ": uni " + uni + " but ToUnicode " + r.m_toUnicode);
    }
    return problems;
}

TEST(Corpus, PdffontsAgrees) {
    if (PdffontsPath().empty())
        GTEST_SKIP() << "pdffonts is not installed";
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus/samples"}, true, ".pdf");
    std::vector<std::string> vera = corpustest::CorpusFiles({"/corpus/verapdf"}, true, ".pdf");
    // Every second veraPDF file (every kSanitizedStride-th under the sanitizers, all with the
    // full corpus).
    vera = corpustest::EveryNth(vera, tooltest::CorpusStride(2, kSanitizedStride));
    files.insert(files.end(), vera.begin(), vera.end());
    ASSERT_GT(files.size(), 10u);
    size_t nCompared = 0;
    std::mutex mutex;
    std::vector<std::string> failures, excepted;
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        int nFonts = 0;
        const std::vector<std::string> problems = Compare(files[i], nFonts);
        std::lock_guard<std::mutex> lock(mutex);
        nCompared += static_cast<size_t>(nFonts);
        const char* szReason = fontcorpustest::ExceptionFor(kExceptions, files[i]);
        for (const std::string& p : problems)
            (szReason != nullptr || p.rfind(kKnown, 0) == 0 ? excepted : failures).push_back(files[i] + ": " + p +
                                                                   (szReason ? std::string(" [") + szReason + "]" : ""));
    });
    std::sort(failures.begin(), failures.end());
    std::sort(excepted.begin(), excepted.end());
    for (const std::string& e : excepted)
        std::printf("known difference: %s\n", e.c_str());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    std::printf("%zu fonts of %zu files compared\n", nCompared, files.size());
    EXPECT_GT(nCompared, tooltest::kSanitized ? 10u : 75u);
}

} // namespace
