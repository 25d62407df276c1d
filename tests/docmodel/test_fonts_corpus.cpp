// The fonts of the shared corpus as the document model reads them ("pdfdm fonts") against
// poppler and qpdf: for every font pdffonts lists by object number, the model's name, kind and
// embedded flag are pdffonts'; the model's widths are those of the font dictionaries in
// "qpdf --json" (Widths from FirstChar and MissingWidth of simple fonts, DW and W of CID
// fonts) and its vertical metrics their DW2 and W2, for every CID font whatever its subtype.
// Every 4th file runs (all of them in the full-corpus build, a fixed handful under the
// sanitizers); one pdffonts and one qpdf call per file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../common/corpus_files.h"
#include "../pdf/objects/tool_test_util.h"

namespace {

using tooltest::SJson;

// The sanitizer check comes first and so wins over the full-corpus setting: such a build takes
// each 97th file even when both apply.
std::vector<std::string> FontCorpus() {
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus"}, true, ".pdf");
    if (tooltest::kSanitized)
        return corpustest::EveryNth(files, 97);
    return tooltest::kFullCorpus ? files : corpustest::EveryNth(files, 4);
}

// The pdffonts columns that are compared, kept as printed. m_emb is "yes" or "no" and is matched
// as text against the model's flag.
struct SPopplerFont {
    std::string m_name, m_type, m_emb;
};

// The fonts of "pdffonts" by object number (direct fonts, number 0, left out).
std::map<int, SPopplerFont> PopplerFonts(const std::string& out) {
    std::map<int, SPopplerFont> fonts;
    std::istringstream in(out);
    std::string line, header, dashes;
    std::getline(in, header);
    std::getline(in, dashes);
    std::vector<std::pair<size_t, size_t>> columns;
    // The line of dashes gives the column positions: each run of dashes is one column, stored as
    // start and width. "---- ---" gives (0, 4) and (5, 3). Splitting the rows at spaces would not
    // work, since types such as "CID TrueType" contain them.
    for (size_t i = 0; i < dashes.size();) {
        const size_t end = dashes.find(' ', i);
        const size_t stop = end == std::string::npos ? dashes.size() : end;
        columns.emplace_back(i, stop - i);
        i = stop + 1;
    }
    // Empty output or an error text has no such line of dashes. The result is then empty, and the
    // caller skips the file.
    if (columns.size() < 7)
        return fonts;
    // Cuts a column by position and trims the padding. A line that ends before the column gives an
    // empty string, so substr is not called past its end.
    auto field = [&](const std::string& l, int k) {
        std::string s = columns[k].first < l.size() ? l.substr(columns[k].first, columns[k].second) : "";
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    };
    while (std::getline(in, line)) {
        // The object ID column is read up to the end of the line, so a number wider than its
        // heading is still complete.
        std::istringstream id(line.size() > columns[6].first ? line.substr(columns[6].first) : "");
        int n = 0, g = 0;
        if (!(id >> n >> g) || n == 0)
            continue;
        // Column 2, the encoding, is passed over; column 3 is the embedded flag.
        fonts[n] = {field(line, 0), field(line, 1), field(line, 3)};
    }
    return fonts;
}

// The model's lines by object number: "font N G key ..." with the rest of the line.
std::map<int, std::map<std::string, std::string>> ModelFonts(const std::string& out) {
    std::map<int, std::map<std::string, std::string>> fonts;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string word, key;
        int n = 0, g = 0;
        // Lines of another form are ignored, so other output of the tool does not disturb the
        // parse.
        if (!(l >> word >> n >> g >> key) || word != "font")
            continue;
        std::string rest;
        std::getline(l, rest);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        // A key that appears twice for one font keeps its last line.
        fonts[n][key] = rest;
    }
    return fonts;
}

// The text after "key " in a line up to the next " WORD " among the given keys.
std::string After(const std::string& line, const std::string& key, const std::string& next) {
    // For a line "Foo kind Type 1 embedded yes format x", key "kind" and next "embedded" give
    // "Type 1". An absent key gives an empty string; an empty or absent next word gives the rest
    // of the line.
    const size_t p = line.find(key + " ");
    if (p == std::string::npos)
        return "";
    const size_t start = p + key.size() + 1;
    const size_t end = next.empty() ? std::string::npos : line.find(" " + next + " ", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The objects of "qpdf --json" and resolution of "N G R" references.
struct SQpdfObjects {
    // The pointers lead into m_root, which owns the parsed tree. They hold as long as this object
    // and its tree stay in place and unchanged.
    std::map<int, const SJson*> m_objects;
    SJson m_root;

    // Follows references until a direct value is reached. qpdf writes a reference as a string such
    // as "7 0 R"; other strings are returned as they are. The depth limit ends a chain of
    // references that leads back to itself.
    const SJson* Resolve(const SJson* p, int nDepth = 0) const {
        if (p == nullptr || nDepth > 8 || p->m_type != SJson::eString)
            return p;
        int n = 0, g = 0;
        char r = 0;
        if (std::sscanf(p->m_text.c_str(), "%d %d %c", &n, &g, &r) != 3 || r != 'R')
            return p;
        auto it = m_objects.find(n);
        if (it == m_objects.end())
            return nullptr;
        const SJson* pValue = it->second->Find("value");
        // Stream objects have no "value" member; their dictionary is under "stream" and "dict".
        if (pValue == nullptr) {
            const SJson* pStream = it->second->Find("stream");
            pValue = pStream != nullptr ? pStream->Find("dict") : nullptr;
        }
        return Resolve(pValue, nDepth + 1);
    }
    // Resolves the dictionary as well as the entry and passes null through, so calls can be
    // nested, as for MissingWidth inside FontDescriptor, without a check at each step.
    const SJson* Entry(const SJson* pDict, const char* szKey) const {
        pDict = Resolve(pDict);
        return pDict != nullptr ? Resolve(pDict->Find(szKey)) : nullptr;
    }
};

bool ReadQpdf(const std::string& path, SQpdfObjects& out) {
    // The exit status is not looked at. What counts is whether the output parses, so a file for
    // which qpdf gives warnings can still be compared.
    const tooltest::SRun json =
        tooltest::Shell("timeout 30 qpdf --json=2 --json-key=qpdf " + tooltest::Quoted(path) + " 2>/dev/null");
    if (json.m_out.empty() || !tooltest::CJsonReader(json.m_out).Read(out.m_root))
        return false;
    // The "qpdf" member is an array of two: general information first, then the objects by key.
    const SJson* pQpdf = out.m_root.Find("qpdf");
    if (pQpdf == nullptr || pQpdf->m_elements.size() < 2)
        return false;
    for (const auto& [key, value] : pQpdf->m_elements[1].m_members) {
        int n = 0, g = 0;
        // Keys look like "obj:7 0 R". The trailer's key does not match the pattern and is left
        // out.
        if (std::sscanf(key.c_str(), "obj:%d %d R", &n, &g) == 2)
            out.m_objects[n] = &value;
    }
    return true;
}

bool IsNumber(const SJson* p) { return p != nullptr && p->m_type == SJson::eNumber; }
// Anything that is not a number, null included, counts as 0, so callers need a separate IsNumber
// test where absence matters.
double Number(const SJson* p) { return IsNumber(p) ? std::strtod(p->m_text.c_str(), nullptr) : 0; }

std::vector<double> Numbers(const std::string& text) {
    std::vector<double> v;
    std::istringstream in(text);
    std::string w;
    while (in >> w)
        v.push_back(std::strtod(w.c_str(), nullptr));
    return v;
}

// Prints with the stream's default six significant digits. SameNumbers allows for the rounding
// this causes.
std::string Fmt(double d) {
    std::ostringstream s;
    s << d;
    return s.str();
}

// The runs of a W (nValues 1) or W2 (nValues 3) array as the model prints them: "list F N v..."
// and "range F N v...", skipping ranges that end below their first CID.
std::string ExpectedRuns(const SQpdfObjects& q, const SJson* pArray, int nValues) {
    std::string s;
    if (pArray == nullptr || pArray->m_type != SJson::eArray)
        return s;
    const auto& e = pArray->m_elements;
    // Past the end of the array this gives null, which Number reads as 0, so a truncated last
    // range gets zeros for its missing values.
    auto at = [&](size_t i) { return i < e.size() ? q.Resolve(&e[i]) : nullptr; };
    for (size_t i = 0; i < e.size();) {
        const double first = std::trunc(Number(at(i)));
        const SJson* pNext = at(i + 1);
        if (pNext != nullptr && pNext->m_type == SJson::eArray) {
            // The division drops an incomplete group at the end: seven numbers in a W2 list make
            // two CIDs.
            const size_t n = pNext->m_elements.size() / static_cast<size_t>(nValues);
            if (first >= 0) {
                s += " list " + Fmt(first) + " " + std::to_string(n);
                for (size_t k = 0; k < n * static_cast<size_t>(nValues); ++k)
                    s += " " + Fmt(Number(q.Resolve(&pNext->m_elements[k])));
            }
            i += 2;
            continue;
        }
        const double last = std::trunc(Number(pNext));
        // "10 20 500" becomes " range 10 11 500", with the count in place of the last CID. "30 20
        // 7" adds nothing.
        if (first >= 0 && last >= first) {
            s += " range " + Fmt(first) + " " + Fmt(last - first + 1);
            for (int k = 0; k < nValues; ++k)
                s += " " + Fmt(Number(at(i + 2 + static_cast<size_t>(k))));
        }
        // A skipped range is stepped over in full, 3 elements in W and 5 in W2; otherwise its
        // values would be read as the next CIDs.
        i += 2 + static_cast<size_t>(nValues);
    }
    return s;
}

// Both run texts as numbers, compared within rounding.
bool SameNumbers(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string u, v;
    while (true) {
        // Both words are read before the comparison, so a text that ends early differs from one
        // with words left.
        const bool bx = static_cast<bool>(x >> u), by = static_cast<bool>(y >> v);
        if (bx != by)
            return false;
        if (!bx)
            return true;
        if (u == v)
            continue;
        char* e1 = nullptr;
        char* e2 = nullptr;
        const double d1 = std::strtod(u.c_str(), &e1), d2 = std::strtod(v.c_str(), &e2);
        // Words that are not entirely numeric, such as "list" and "range", must match exactly. For
        // numbers the tolerance is 0.001 up to a size of 1 and relative above it, so at 1000 a
        // difference of 1 still passes.
        if (*e1 != 0 || *e2 != 0 || std::fabs(d1 - d2) > 1e-3 * std::max(1.0, std::fabs(d2)))
            return false;
    }
}

// What differs for one font, or empty.
std::string CompareFont(int n, const SPopplerFont& poppler, std::map<std::string, std::string>& model,
                        const SQpdfObjects& q) {
    // operator[] adds an empty string for a missing key, which is why the map is not const. A font
    // the model printed no name line for ends here.
    const std::string& head = model["name"];
    if (head.empty())
        return "not read by the model";
    const std::string name = After(head, "", "kind").empty() ? "" : head.substr(0, head.find(" kind "));
    const std::string kind = After(head, "kind", "embedded");
    const std::string emb = After(head, "embedded", "format");
    if (kind != poppler.m_type)
        return "kind '" + kind + "', pdffonts '" + poppler.m_type + "'";
    if (emb != poppler.m_emb)
        return "embedded " + emb + ", pdffonts " + poppler.m_emb;
    // pdffonts prints "[none]" for a font without a name, which leaves nothing to compare. For
    // Type 3 fonts the kind and the flag are the whole comparison.
    if (poppler.m_name != "[none]" && kind != "Type 3" && name != poppler.m_name)
        return "name '" + name + "', pdffonts '" + poppler.m_name + "'";
    if (kind == "Type 3")
        return "";
    // Without an entry from qpdf, the checks of name, kind and embedded flag above are all that is
    // done for the font.
    auto it = q.m_objects.find(n);
    if (it == q.m_objects.end())
        return "";
    const SJson* pDict = q.Resolve(it->second->Find("value"));
    const std::string widths = model["widths"];
    const bool bCid = kind.rfind("CID ", 0) == 0;
    if (bCid) {
        const SJson* pDescendants = q.Entry(pDict, "/DescendantFonts");
        // If the descendant is missing this is null, and the entries read through it are null too,
        // so the expected text falls back to the defaults.
        const SJson* pCid = pDescendants != nullptr && !pDescendants->m_elements.empty()
                                ? q.Resolve(&pDescendants->m_elements[0])
                                : nullptr;
        const SJson* pDW = q.Entry(pCid, "/DW");
        const std::string expected =
            "default " + Fmt(IsNumber(pDW) ? Number(pDW) : 1000) + ExpectedRuns(q, q.Entry(pCid, "/W"), 1);
        if (!SameNumbers(widths, expected))
            return "widths '" + widths + "', qpdf '" + expected + "'";
        const SJson* pDW2 = q.Entry(pCid, "/DW2");
        // The defaults apply when there is no DW2 array. An array that is too short gives 0 for
        // the element it lacks.
        double vy = 880, w1y = -1000;
        if (pDW2 != nullptr && pDW2->m_type == SJson::eArray) {
            vy = pDW2->m_elements.size() > 0 ? Number(q.Resolve(&pDW2->m_elements[0])) : 0;
            w1y = pDW2->m_elements.size() > 1 ? Number(q.Resolve(&pDW2->m_elements[1])) : 0;
        }
        const std::string vertical = model["vertical"];
        // Printed as w1y, vx, vy, so the two numbers of DW2 change places around a vx of 0.
        const std::string expectedVertical =
            "default " + Fmt(w1y) + " 0 " + Fmt(vy) + ExpectedRuns(q, q.Entry(pCid, "/W2"), 3);
        if (!SameNumbers(vertical, expectedVertical))
            return "vertical '" + vertical + "', qpdf '" + expectedVertical + "'";
        return "";
    }
    // Simple fonts: the model's one run holds Widths from FirstChar on, its default is MissingWidth.
    const SJson* pWidths = q.Entry(pDict, "/Widths");
    const SJson* pFirst = q.Entry(pDict, "/FirstChar");
    const SJson* pMissing = q.Entry(q.Entry(pDict, "/FontDescriptor"), "/MissingWidth");
    // Skips the 8 characters of "default ", so the first number is the default width. The words
    // after it parse as zeros, but nothing past v[0] is used.
    std::vector<double> v = Numbers(widths.substr(widths.find("default ") == 0 ? 8 : 0));
    if (v.empty())
        return "no widths";
    const double dDefault = v[0];
    if (pMissing != nullptr && IsNumber(pMissing) && std::fabs(Number(pMissing) - dDefault) > 1e-3)
        return "default " + Fmt(dDefault) + ", MissingWidth " + pMissing->m_text;
    if (pWidths == nullptr || pWidths->m_type != SJson::eArray || !IsNumber(pFirst))
        return "";
    std::map<int, double> table;
    const size_t list = widths.find(" list ");
    if (list != std::string::npos) {
        // After " list " come the first code, the count and the values, so the value at index k
        // belongs to code r[0] + k - 2. With "65 3 500 600 700", index 4 is 700 for code 67.
        std::vector<double> r = Numbers(widths.substr(list + 6));
        for (size_t k = 2; k < r.size(); ++k)
            table[static_cast<int>(r[0]) + static_cast<int>(k) - 2] = r[k];
    }
    const int first = static_cast<int>(Number(pFirst));
    for (size_t k = 0; k < pWidths->m_elements.size(); ++k) {
        const int code = first + static_cast<int>(k);
        const SJson* pW = q.Resolve(&pWidths->m_elements[k]);
        // A simple font has codes 0 to 255. Widths beyond them, and elements that are not numbers,
        // are left out of the comparison.
        if (code < 0 || code > 255 || !IsNumber(pW))
            continue;
        // A code without a value of its own has the default width. This also covers fonts whose
        // widths all equal MissingWidth, for which the model holds an empty list.
        const double have = table.count(code) ? table[code] : dDefault;
        if (std::fabs(have - Number(pW)) > 1e-3)
            return "width of code " + std::to_string(code) + " " + Fmt(have) + ", qpdf " + pW->m_text;
    }
    return "";
}

} // namespace

TEST(ModelFontCorpus, FontsReadAsPopplerAndQpdfReadThem) {
    if (!tooltest::Shell("command -v pdffonts >/dev/null && command -v qpdf >/dev/null && echo ok").m_out.size())
        GTEST_SKIP() << "pdffonts or qpdf missing";
    const std::vector<std::string> files = FontCorpus();
    ASSERT_FALSE(files.empty());
    // Guards failures and nCompared, which the parallel calls share. Everything else in the loop
    // belongs to one file.
    std::mutex mutex;
    std::vector<std::string> failures;
    size_t nCompared = 0;
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        const tooltest::SRun poppler = tooltest::Shell("timeout 30 pdffonts " + tooltest::Quoted(path) + " 2>/dev/null");
        std::map<int, SPopplerFont> expected = PopplerFonts(poppler.m_out);
        // A file pdffonts cannot read, or in which it lists no numbered font, gives no reference
        // to compare with.
        if (poppler.m_nExit != 0 || expected.empty())
            return;
        // Each file gets 30 seconds and 16 MiB of output, so a single one cannot stall the run.
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 30;
        limits.m_nMaxOutput = 16 << 20;
        const tooltest::SProcess r = tooltest::RunProcess({tooltest::ToolPath("pdfdm"), "fonts", path}, limits);
        // A file the library does not open (a damaged trailer, an unknown password) has no fonts
        // to compare.
        if (r.m_nExit == 1 && r.m_out.empty())
            return;
        auto model = ModelFonts(r.m_out);
        // Stands in when qpdf's output could not be read. It is constant and empty, so the threads
        // can share it.
        static const SQpdfObjects kNoObjects;
        SQpdfObjects q;
        const bool bQpdf = ReadQpdf(path, q);
        std::vector<std::string> problems;
        // A failed exit is reported, but the fonts printed before it are still compared.
        if (r.m_nExit != 0)
            problems.push_back("pdfdm fonts exit " + std::to_string(r.m_nExit));
        // model[n] creates an empty entry for a font the model did not list, and CompareFont
        // reports it as not read.
        for (auto& [n, font] : expected) {
            const std::string problem = CompareFont(n, font, model[n], bQpdf ? q : kNoObjects);
            if (!problem.empty())
                problems.push_back("font " + std::to_string(n) + ": " + problem);
        }
        // Taken after the tools have run and the comparison is done, so threads wait just for the
        // short merge.
        std::lock_guard<std::mutex> lock(mutex);
        nCompared += expected.size();
        for (const std::string& p : problems)
            failures.push_back(path + ": " + p);
    });
    // Files can be skipped for several reasons, so a minimum of compared fonts keeps the test from
    // passing with nothing checked.
    EXPECT_GT(nCompared, tooltest::kSanitized ? 0u : 100u);
    // Reported after the parallel loop, one failure per problem, so a single run shows each
    // affected file and font.
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}
