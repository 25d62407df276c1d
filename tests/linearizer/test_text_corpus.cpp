// The text scanner against poppler. On the corpus files whose fonts the font model covers
// (simple fonts with a standard encoding, /Differences of known glyph names or a ToUnicode
// CMap; Identity-H fonts with a ToUnicode CMap), the characters of each page's fragments, in
// order and with white space left out, equal "pdftotext -raw"'s, and each fragment's font is
// one "pdffonts" lists. Pages with annotations are left out (poppler adds their appearance
// text), and so are fragments that start outside the crop box (poppler drops them). On small
// files written here, each fragment starts within 1 pt of a "pdftotext -bbox" word box.
// Every second corpus file is run (every fourth under the sanitizers, all with PDFA_FULL_CORPUS).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../common/corpus_files.h"
#include "base/text.h"
#include "../pdf/objects/tool_test_util.h"
#include "linearizer/pddiag.h"
#include "linearizer/pdfile.h"
#include "linearizer/pdfontutil.h"
#include "linearizer/pdglyphs.h"
#include "linearizer/pdinputdoc.h"
#include "linearizer/pdstream.h"
#include "linearizer/pdtextscan.h"
#include "pd_test_util.h"

namespace {

using tooltest::Quoted;
using tooltest::Shell;

// Both tools must run, since the text is compared with one and the font names with the other.
bool HasPoppler() { return Shell("pdftotext -v >/dev/null 2>&1").m_nExit == 0 && Shell("pdffonts -v >/dev/null 2>&1").m_nExit == 0; }

// Code points of UTF-8 text, without white space, ligatures spelled out.
std::u32string Normalized(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        // Without the cast, bytes from 0x80 up could be negative and the tests on the lead byte
        // would go wrong.
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t u;
        int n;
        if (c < 0x80) {
            u = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            // The lead byte gives its low bits and the length. C3 A9 starts with 3 and n = 2, and
            // the loop below makes it 3 * 64 + 0x29 = 0xE9.
            u = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            u = c & 0x0F;
            n = 3;
        } else {
            u = c & 0x07;
            n = 4;
        }
        // A sequence cut off at the end of the text stops here without reading past it. i may then
        // pass the size, which the outer loop's condition allows for.
        for (int k = 1; k < n && i + k < utf8.size(); ++k)
            u = (u << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        // Covers control characters as well as the no-break, typographic and ideographic spaces
        // and the byte order mark, so that differences in spacing do not count.
        if (u <= 0x20 || u == 0xA0 || (u >= 0x2000 && u <= 0x200B) || u == 0x3000 || u == 0xFEFF || u == 0x7F)
            continue;
        static const char* const kLigatures[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
        // The table is indexed from U+FB00, so U+FB03 takes entry 3, "ffi". Both sides of the
        // comparison go through this, so it does not matter which one reports the ligature and
        // which the letters.
        if (u >= 0xFB00 && u <= 0xFB06) {
            for (const char* p = kLigatures[u - 0xFB00]; *p; ++p)
                out += static_cast<char32_t>(*p);
            continue;
        }
        out += u;
    }
    return out;
}

// Turns normalized text back into something printable for the failure messages.
std::string Utf8(const std::u32string& s) {
    std::string out;
    for (char32_t u : s)
        BSE::AppendUtf8(out, static_cast<unsigned>(u));
    return out;
}

bool IsStandardName(const PDString& name) {
    for (const char* n : PDStandardFonts::kNames)
        if (name.Compare(n) == 0)
            return true;
    return false;
}

// Whether the font model covers the font dictionary.
bool Covered(PDFile& file, const PDDict* font) {
    const PDValue* subtype = font->Get("/Subtype");
    // A ToUnicode CMap is a stream, and streams are always indirect objects, so a direct value is
    // not accepted as one.
    const bool hasToUnicode = font->Get("/ToUnicode") != nullptr && font->Get("/ToUnicode")->Type() == PDValue::eReference;
    PDObjHandle h(&file, 0);
    const PDValue* encoding = PDResolveValue(font->Get("/Encoding"), h);
    // A composite font needs both: Identity-H gives the two-byte codes, and the CMap gives their
    // characters.
    if (PDIsName(subtype, "/Type0"))
        return hasToUnicode && PDIsName(encoding, "/Identity-H");
    if (PDIsName(subtype, "/Type3"))
        return false;
    if (!PDIsName(subtype, "/Type1") && !PDIsName(subtype, "/TrueType") && !PDIsName(subtype, "/MMType1"))
        return false;
    // For a simple font the CMap is enough, whatever /Encoding says, so the encoding is examined
    // only after this point.
    if (hasToUnicode)
        return true;
    if (PDIsName(encoding, "/WinAnsiEncoding") || PDIsName(encoding, "/MacRomanEncoding"))
        return true;
    if (const PDDict* d = PDDictOf(encoding)) {
        PDObjHandle dh(&file, 0);
        const PDValue* differences = PDResolveValue(d->Get("/Differences"), dh);
        if (differences == nullptr)
            return PDIsName(d->Get("/BaseEncoding"), "/WinAnsiEncoding") ||
                   PDIsName(d->Get("/BaseEncoding"), "/MacRomanEncoding");
        // The array mixes codes and glyph names. The numbers are passed over, and one name without
        // a known character rules out the whole font.
        for (const PDValue* e = differences->First(); e != nullptr; e = e->Next())
            if (e->Type() == PDValue::eToken && PDUnicodeGlyphs::UnicodeOf(e->Text().Data()) < 0)
                return false;
        // Codes the Differences leave open take the base; an embedded program's own encoding
        // is beyond the model.
        const PDValue* descriptor = font->Get("/FontDescriptor");
        if (descriptor != nullptr && descriptor->Type() == PDValue::eReference) {
            PDObjHandle fd(&file, descriptor->Number());
            const PDDict* dd = fd.Get() != nullptr ? PDDictOf(fd->Value()) : nullptr;
            // Matters when the dictionary has /Differences but no /BaseEncoding. An embedded
            // TrueType program, /FontFile2, does not rule the font out here.
            if (dd != nullptr && (dd->Get("/FontFile") != nullptr || dd->Get("/FontFile3") != nullptr) &&
                d->Get("/BaseEncoding") == nullptr)
                return false;
        }
        return true;
    }
    // No encoding: only the standard fonts, whose encodings the model knows.
    PDString base;
    const PDValue* b = font->Get("/BaseFont");
    // The name is decoded first, so that one written with # escapes still matches the list of
    // standard names.
    if (b != nullptr)
        PDNameDecode(b->Text().Data(), b->Text().Length(), base);
    // An encoding name other than the two accepted above also ends here and fails, since encoding
    // is then not null.
    return encoding == nullptr && IsStandardName(base) && font->Get("/FontDescriptor") == nullptr;
}

struct SFileResult {
    int m_pages = 0;
    int m_textPages = 0;
    std::vector<std::string> m_failures;
    // Starts as true because CompareFile can return early at several points. It turns false once
    // the file has passed every check and its pages are about to be compared.
    bool m_skipped = true;
};

// Starts from a practically unlimited box and narrows it with each box found, so a page without
// any clips nothing. A media box of 0 0 612 792 and a crop box of 10 10 700 700 give 10 10 612
// 700.
void CropBox(PDFile& file, PDObj* page, double box[4]) {
    box[0] = box[1] = -1e9;
    box[2] = box[3] = 1e9;
    const PDDict* dict = PDDictOf(page->Value());
    if (dict == nullptr)
        return;
    for (const char* key : {"/MediaBox", "/CropBox"}) {
        // Both boxes may be set on a parent node of the page tree instead of on the page.
        const PDValue* v = FindInherited(const_cast<PDDict*>(dict), key, &file);
        PDObjHandle h(&file, 0);
        v = PDResolveValue(v, h);
        double b[4];
        int n = 0;
        // Stops at four numbers so that a longer array can't write past b. A shorter one is
        // ignored by the check that follows.
        for (const PDValue* e = v != nullptr ? v->First() : nullptr; e != nullptr && n < 4; e = e->Next())
            b[n++] = e->GetReal();
        if (n == 4) {
            // The corners of a box may be given in any order, so the smaller and the larger value
            // are picked before narrowing.
            box[0] = std::fmax(box[0], std::fmin(b[0], b[2]));
            box[1] = std::fmax(box[1], std::fmin(b[1], b[3]));
            box[2] = std::fmin(box[2], std::fmax(b[0], b[2]));
            box[3] = std::fmin(box[3], std::fmax(b[1], b[3]));
        }
    }
}

// Checks the file first, then runs the two poppler tools, then compares page by page. A file that
// can't be compared fairly is returned as skipped, not as a failure.
SFileResult CompareFile(const std::string& path) {
    SFileResult r;
    PDFile file;
    file.m_allowVersion2 = true;
    if (!file.Open(path.c_str(), 0, "") || file.IsEncrypted())
        return r;
    if (!file.ReadPageTree())
        return r;
    // One font outside the model skips the whole file, even if no page uses it, because the
    // objects are looked through without regard to pages.
    for (const std::int64_t n : file.EntryNumbers()) {
        PDObj* obj = file.GetObject(n);
        const PDDict* d = obj != nullptr ? PDDictOf(obj->Value()) : nullptr;
        if (d == nullptr)
            continue;
        // Dictionaries that lack /Type are recognized by having both a base font and a subtype.
        // The CIDFonts are exempt below, since their Type0 parent is the one judged.
        const bool isFont = PDIsName(d->Get("/Type"), "/Font") ||
                            (d->Get("/BaseFont") != nullptr && d->Get("/Subtype") != nullptr);
        if (isFont && !PDIsName(d->Get("/Subtype"), "/CIDFontType0") && !PDIsName(d->Get("/Subtype"), "/CIDFontType2") &&
            !Covered(file, d))
            return r;
    }
    // -raw keeps the order of the content stream, which is the order the fragments come in. The
    // time limit stops a file that would hold up the run.
    const std::string text = Shell("timeout 30 pdftotext -q -raw -enc UTF-8 " + Quoted(path) + " - 2>/dev/null").m_out;
    std::vector<std::string> pages;
    std::string page;
    for (char c : text) {
        // pdftotext ends every page with a form feed, so the number of form feeds is the number of
        // pages.
        if (c == '\f') {
            pages.push_back(page);
            page.clear();
        } else {
            page += c;
        }
    }
    const PDArr<std::int64_t>& list = file.PageList();
    // Output that was cut short, or a page tree read differently, would pair the wrong pages, so
    // the file is skipped.
    if (static_cast<int>(pages.size()) != list.Count())
        return r;
    std::set<std::string> fonts;
    {
        std::istringstream in(Shell("timeout 30 pdffonts " + Quoted(path) + " 2>/dev/null").m_out);
        std::string line;
        int row = 0;
        // The first two lines are the table's heading. After them the name is the first column, up
        // to the first blank.
        while (std::getline(in, line))
            if (++row > 2 && !line.empty())
                fonts.insert(line.substr(0, line.find(' ')));
    }
    r.m_skipped = false;
    // The limit of 40 pages keeps long documents from dominating the run time.
    for (int i = 0; i < list.Count() && i < 40; ++i) {
        PDObj* p = file.GetObject(list[i]);
        const PDDict* pd = p != nullptr ? PDDictOf(p->Value()) : nullptr;
        // Pages with an entry for annotations drop out here, along with pages that have no
        // dictionary.
        if (pd == nullptr || pd->GetAt(10) != nullptr)
            continue;
        double box[4];
        CropBox(file, p, box);
        // Poppler reads /ActualText in place of the text shown.
        PDPageContentReader content(&file, p);
        if (content.Text().Find("/ActualText") >= 0)
            continue;
        std::string ours;
        PDTextScanner scanner(p);
        PDTextFragment f;
        while (scanner.GetNextFragment(f)) {
            // Poppler drops the characters whose middle lies outside the crop box.
            const double len = std::hypot(f.m_matrix[0], f.m_matrix[1]);
            // The unit vector of the writing direction on the page. A matrix without length falls
            // back to the horizontal, which avoids a division by zero.
            const double ux = len > 0 ? f.m_matrix[0] / len : 1, uy = len > 0 ? f.m_matrix[1] / len : 0;
            // Widths are used only if there is one for every character. Otherwise all characters
            // are judged by the point where the fragment starts.
            const bool measured = f.MetricCount() == f.GetCharCount();
            PDText kept;
            double along = 0;
            for (int c = 0; c < f.GetCharCount(); ++c) {
                // The middle is the distance so far plus half the advance. With advances 6 and 4
                // and a spacing of 1, the middles lie at 3 and at 7 + 2 = 9.
                const double mid = measured ? along + f.GetAdvance(c) / 2 : 0;
                along += measured ? f.GetAdvance(c) + f.GetSpacing(c) : 0;
                const double x = f.m_matrix[4] + ux * mid, y = f.m_matrix[5] + uy * mid;
                // Half a point of tolerance, so that rounding does not decide about characters
                // right on the edge.
                if (x < box[0] - 0.5 || x > box[2] + 0.5 || y < box[1] - 0.5 || y > box[3] + 0.5)
                    continue;
                PDText one;
                one.AppendSlice(f, c, 1);
                kept.Append(one);
            }
            const std::string t = kept.ToUtf8();
            ours += t;
            std::string font = f.m_fontName.Data();
            // A name with blanks is also accepted with "#" in their place. Fragments of white
            // space alone are not checked for their font at all.
            for (char& c : font)
                if (c == ' ')
                    c = '#';
            if (!Normalized(t).empty() && fonts.count(f.m_fontName.Data()) == 0 && fonts.count(font) == 0)
                r.m_failures.push_back(path + " page " + std::to_string(i + 1) + ": font " + f.m_fontName.Data() +
                                       " is not one pdffonts lists");
        }
        ++r.m_pages;
        const std::u32string a = Normalized(ours), b = Normalized(pages[static_cast<std::size_t>(i)]);
        r.m_textPages += !b.empty();
        if (a != b) {
            std::size_t k = 0;
            while (k < a.size() && k < b.size() && a[k] == b[k])
                ++k;
            // Shows up to 10 characters before the first difference: if it is at 25, the excerpt
            // covers characters 15 to 44. k never exceeds either length, so both substr calls
            // start inside their text.
            const std::size_t from = k > 10 ? k - 10 : 0;
            r.m_failures.push_back(path + " page " + std::to_string(i + 1) + ": ours \"" + Utf8(a.substr(from, 30)) +
                                   "\", poppler \"" + Utf8(b.substr(from, 30)) + "\"");
        }
    }
    return r;
}

TEST(TextCorpus, FragmentsAgreeWithPoppler) {
    if (!HasPoppler())
        GTEST_SKIP() << "poppler-utils are not installed";
    std::vector<std::string> files =
        corpustest::CorpusFiles({"/corpus/samples", "/corpus/verapdf", "/corpus/qpdf/qtest"}, true, ".pdf");
    // Files that test the limits of other readers (strings longer than poppler reads) are left out.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const std::string& f) { return f.find("Implementation limits") != std::string::npos; }),
                files.end());
    files = corpustest::EveryNth(files, tooltest::CorpusStride(2, 4));
    PDSetDiagnosticTarget(nullptr);
    std::mutex mutex;
    std::vector<std::string> failures;
    int compared = 0, pages = 0, textPages = 0;
    tooltest::ForEachParallel(files.size(), [&](std::size_t i) {
        // Runs outside the lock with a PDFile of its own, so the files are worked on in parallel.
        // The lock below covers just the merging into the shared totals.
        SFileResult r = CompareFile(files[i]);
        std::lock_guard<std::mutex> lock(mutex);
        if (!r.m_skipped)
            ++compared;
        pages += r.m_pages;
        textPages += r.m_textPages;
        failures.insert(failures.end(), r.m_failures.begin(), r.m_failures.end());
    });
    // Reported after the parallel part has ended, so the workers themselves raise no test
    // failures.
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    std::printf("%d files, %d pages (%d with text) compared with pdftotext\n", compared, pages, textPages);
    // Skipped files are not failures, so without these lower bounds the test would also pass if
    // nothing had been compared.
    EXPECT_GT(compared, tooltest::kSanitized ? 40 : 100);
    EXPECT_GT(textPages, tooltest::kSanitized ? 40 : 100);
}

// Small files: fragment starts against the word boxes of "pdftotext -bbox".
TEST(TextCorpus, FragmentPositionsMatchWordBoxes) {
    if (!HasPoppler())
        GTEST_SKIP() << "poppler-utils are not installed";
    // The lines vary what moves the text: Td, Tm, a TJ gap, Tz, Tc, cm and q/Q. The -3000 at 12 pt
    // shifts by 36 pt to the right, enough to separate the words. Under "2 0 0 2 50 50 cm", the 10
    // 100 Td starts at x = 2 * 10 + 50 = 70.
    const char* contents[] = {
        "BT /F1 12 Tf 72 700 Td (Hello) Tj ET",
        "BT /F1 12 Tf 72 700 Td [(Alpha) -3000 (Beta)] TJ ET",
        "BT /F2 10 Tf 1 0 0 1 200 500 Tm (Times) Tj 0 -20 Td (Second) Tj ET",
        "BT /F1 14 Tf 150 Tz 100 400 Td (Wide) Tj ET",
        "2 0 0 2 50 50 cm BT /F2 9 Tf 10 100 Td (Scaled) Tj ET",
        "BT /F3 11 Tf 80 300 Td (Mono) Tj 0 -20 Td 5 Tc (Spaced) Tj ET",
        "q 1 0 0 1 30 40 cm BT /F1 12 Tf 10 10 Td (Moved) Tj ET Q BT /F1 12 Tf 300 300 Td (Back) Tj ET",
    };
    // mkdtemp writes the final name into this array, so it can't be a pointer to a string literal.
    char pattern[] = "/tmp/pdlin-text-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    int checked = 0;
    for (std::size_t n = 0; n < sizeof contents / sizeof contents[0]; ++n) {
        const std::string content = contents[n];
        std::vector<std::string> bodies = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
            "/F2 6 0 R /F3 7 0 R >> >> >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>"};
        const std::string data = pdtest::MakePdf(bodies);
        const std::string path = dir + "/" + std::to_string(n) + ".pdf";
        std::ofstream(path, std::ios::binary) << data;
        const std::string html = Shell("pdftotext -q -bbox " + Quoted(path) + " - 2>/dev/null").m_out;
        std::vector<std::pair<double, double>> words; // xMin, yMax (in PDF y)
        // Searching on from at + 1 moves past the word just read, otherwise the same one would be
        // found forever.
        for (std::size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
            double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
            if (std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &xMin, &yMin,
                            &xMax, &yMax) == 4)
                words.emplace_back(xMin, 792 - yMax);
        }
        if (n == 0) {
            // The test tool prints one line per fragment: x, y, direction, height, font, text.
            const std::string pdlin = tooltest::ToolPath("pdlin");
            EXPECT_EQ(Shell(pdlin + " text " + Quoted(path)).m_out, "72.00 700.00 0 12.00 Helvetica Hello\n");
            EXPECT_EQ(Shell(pdlin + " text " + Quoted(path) + " 1").m_out, "72.00 700.00 0 12.00 Helvetica Hello\n");
            // The file has one page, so asking for the second must end with an error status.
            EXPECT_NE(Shell(pdlin + " text " + Quoted(path) + " 2 2>/dev/null").m_nExit, 0);
        }
        PDFile file;
        ASSERT_TRUE(file.Open(path.c_str()));
        ASSERT_TRUE(file.ReadPageTree());
        PDTextScanner scanner(file.GetObject(file.PageList()[0]));
        PDTextFragment f;
        while (scanner.GetNextFragment(f)) {
            // Stays at this value when the tool listed no words, so the check below then fails
            // instead of passing unnoticed.
            double best = 1e9;
            for (const auto& w : words)
                best = std::fmin(best, std::fabs(w.first - f.m_matrix[4]));
            EXPECT_LE(best, 1.0) << content << ": fragment \"" << f.ToUtf8() << "\" at " << f.m_matrix[4];
            ++checked;
        }
        // The file has to go first, as rmdir removes only an empty directory.
        unlink(path.c_str());
    }
    rmdir(dir.c_str());
    // Counting the TJ line as a single fragment, the seven contents give ten. The bound catches a
    // scanner that returns nothing, for which the loop above would check nothing.
    EXPECT_GE(checked, 10);
}

} // namespace
