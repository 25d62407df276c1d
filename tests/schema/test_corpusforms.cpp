// The corpus through the schema: every file walked from its catalog in bounded time; the pages
// qpdf lists typed as pages and their annotations by subtype; the fields of every interactive
// form classified as qpdf reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "annotations/annotation.h"
#include "annotations/formfield.h"
#include "pdf/document/page.h"
#include "pdf/objects/pdffile.h"
#include "schema/formclassify.h"
#include "schema/schema.h"
#include "streams/filestream.h"
#include "tests/pdf/objects/tool_test_util.h"
#include "tools/pdfschema/walker.h"

namespace {

// Collects the regular files under four corpus folders, at any depth. A folder that can't be
// opened gives an end iterator through ec rather than an exception, so it adds nothing. When none
// can be read the list is empty and both tests skip.
std::vector<std::string> FormCorpusFiles() {
    std::vector<std::string> files;
    const std::string root = std::string(PDFA_SHARED_DIR) + "/corpus";
    std::error_code ec;
    for (const char* szFolder : {"/qpdf/qtest", "/qpdf/fuzz", "/samples", "/verapdf"}) {
        for (auto it = std::filesystem::recursive_directory_iterator(root + szFolder, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            if (it->is_regular_file())
                files.push_back(it->path().string());
        }
    }
    // Directory order is unspecified, and the tests choose their samples by index, so sorting
    // keeps the sampled files the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// One line of the walk's output after ParseWalk has split it. nObj stays 0 when the second column
// is not a number.
struct SWalkLine {
    std::string path;
    int nObj = 0;
    std::string type;
};

// What one pass over a file gathers for both tests. The maps and sets are keyed by object number,
// and each number in the sets is also a key of fieldKind and fieldClass. lines stays empty unless
// the caller asks for it.
struct SFormFile {
    bool bOpened = false;
    double dSeconds = 0;
    long nLines = 0;
    std::vector<SWalkLine> lines;
    std::map<int, std::string> fieldKind;  // listed field -> terminal / signature / non-terminal / none
    std::map<int, std::string> fieldClass;
    std::set<int> withStringT, withTitledKids, widgets, ownSig;
};

// Splits each line at its first two spaces: "12/Annots[0] 15 CLinkAnnot" gives path 12/Annots[0],
// object 15 and type CLinkAnnot. A line with fewer than two spaces is dropped.
std::vector<SWalkLine> ParseWalk(const std::string& text) {
    std::vector<SWalkLine> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t a = line.find(' ');
        const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        if (b == std::string::npos)
            continue;
        SWalkLine w;
        w.path = line.substr(0, a);
        w.nObj = std::atoi(line.substr(a + 1, b - a - 1).c_str());
        w.type = line.substr(b + 1);
        // Removes trailing marks so that the type can be compared as a bare class name. Each tail
        // is tried once, in this order, with " weak" last: "CPage weak volatile=2" loses both
        // marks, while "CPage volatile=2 weak" would lose only the last. A new mark must be placed
        // with that order in mind.
        for (const char* szTail : {" volatile=1", " volatile=2", " volatile=4", " volatile=3", " volatile=5",
                                   " volatile=6", " volatile=7", " weak"}) {
            const std::string tail = szTail;
            // The strict size test keeps a type that consists only of a mark from becoming empty.
            if (w.type.size() > tail.size() && w.type.compare(w.type.size() - tail.size(), tail.size(), tail) == 0)
                w.type.erase(w.type.size() - tail.size());
        }
        lines.push_back(std::move(w));
    }
    return lines;
}

// Null and non-name objects give false, so callers can pass a dictionary lookup straight in
// without checking that the key exists.
bool FormIsName(const PDF::CObjectPtr& p, const char* sz) {
    return !p.IsNull() && p->IsName() && std::strcmp(p->GetName(), sz) == 0;
}

// Opens the file, walks it from the trailer, then lists the form fields from Root and looks up
// each one's own dictionary entries. A file that fails to open or authenticate returns with
// bOpened false and empty collections, but its time is still measured.
SFormFile ReadFormFile(const std::string& path, bool bKeepLines) {
    SFormFile r;
    const auto start = std::chrono::steady_clock::now();
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, nullptr));
    PDF::CFileImpl file(nullptr);
    if (pInput->IsValid() && file.Open(pInput) && (!file.IsEncrypted() || file.Authenticate(""))) {
        r.bOpened = true;
        std::ostringstream walk;
        r.nLines = pdfschema::WalkDocument(file.GetTrailer().Get(), walk);
        // The walk always runs, since its time is under test, but its text is parsed only for
        // files that will be compared.
        if (bKeepLines)
            r.lines = ParseWalk(walk.str());
        PDF::CObjectPtr pTrailer = file.GetTrailer();
        PDF::CObjectPtr pRoot = pTrailer.IsNull() ? PDF::CObjectPtr() : pTrailer["Root"];
        if (!pRoot.IsNull() && pRoot->IsDictionary()) {
            std::ostringstream fields;
            pdfschema::ListFields(pRoot.Get(), fields);
            std::istringstream in(fields.str());
            std::string sNum, sClass, sKind;
            // ListFields output is read as triples separated by whitespace: object number, class,
            // kind. A class or kind containing a space would shift every later triple.
            while (in >> sNum >> sClass >> sKind) {
                const int n = std::atoi(sNum.c_str());
                if (n <= 0)
                    continue;
                // Recorded before the dictionary is looked up, so a field whose object is missing
                // or is not a dictionary still has a kind and a class.
                r.fieldKind[n] = sKind;
                r.fieldClass[n] = sClass;
                PDF::CObjectPtr d = file.GetObject(n, 0);
                if (d.IsNull() || !d->IsDictionary())
                    continue;
                // T, Subtype and FT are read from the field's own dictionary, not from its
                // parents. The second test relies on this to tell an own Sig from an inherited
                // one.
                PDF::CObjectPtr pT = d["T"];
                if (!pT.IsNull() && pT->IsString())
                    r.withStringT.insert(n);
                if (FormIsName(d["Subtype"], "Widget"))
                    r.widgets.insert(n);
                if (FormIsName(d["FT"], "Sig"))
                    r.ownSig.insert(n);
                PDF::CObjectPtr pKids = d["Kids"];
                const int nKids = !pKids.IsNull() && pKids->IsArray() ? pKids->GetSize() : 0;
                for (int i = 0; i < nKids; ++i) {
                    PDF::CObjectPtr pKid = pKids[i];
                    PDF::CObjectPtr pKidT = !pKid.IsNull() && pKid->IsDictionary() ? pKid["T"] : PDF::CObjectPtr();
                    // One kid with a string T is enough. Kids without T, such as plain widgets, do
                    // not put the field in this set.
                    if (!pKidT.IsNull() && pKidT->IsString()) {
                        r.withTitledKids.insert(n);
                        break;
                    }
                }
            }
        }
    }
    file.Close();
    // Taken after Close, so the measured time covers opening, walking, listing fields and closing.
    r.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

// Turns a reference string such as "7 0 R" into 7. Null, a value that is not a string, or other
// text such as "/Widget" gives 0, which callers treat as no reference, so results of Find can be
// passed unchecked. The generation is read but dropped.
int CorpusRefNumber(const tooltest::SJson* p) {
    int n = 0, g = 0;
    return p && p->m_type == tooltest::SJson::eString && std::sscanf(p->m_text.c_str(), "%d %d R", &n, &g) == 2 ? n : 0;
}

// qpdf exits with a nonzero code for warnings as well as errors, and timeout does so when it ends
// the run, so only files that pass without complaint serve as a reference.
bool CorpusQpdfClean(const std::string& path) {
    return tooltest::Shell("timeout 10 qpdf --check " + tooltest::Quoted(path) + " >/dev/null 2>&1").m_nExit == 0;
}

// keys limits the JSON to the sections a test needs. False means that qpdf failed, ran out of time
// or wrote something the reader could not parse, and root should then not be used.
bool CorpusQpdfJson(const std::string& path, const std::string& keys, tooltest::SJson& root) {
    const tooltest::SRun json =
        tooltest::Shell("timeout 30 qpdf --json=2 " + keys + " " + tooltest::Quoted(path) + " 2>/dev/null");
    return json.m_nExit == 0 && tooltest::CJsonReader(json.m_out).Read(root);
}

// The class the annotation table gives a subtype ("" for the widget family).
std::string AnnotClassOf(const std::string& subtype) {
    static const char* const kNames[] = {"Text", "Link", "FreeText", "Line", "Square", "Circle", "Polygon",
                                         "PolyLine", "Highlight", "Underline", "Squiggly", "StrikeOut", "Stamp",
                                         "Caret", "Ink", "Popup", "FileAttachment", "Sound", "Movie", "Screen",
                                         "PrinterMark", "TrapNet", "Watermark", "3D", "RichMedia"};
    if (subtype == "/Widget")
        return "";
    // The class name is built from the subtype: "/Link" gives CLinkAnnot and "/3D" gives C3DAnnot.
    // A subtype not in the table, or a missing one passed as "", gives CUnknownAnnot.
    for (const char* sz : kNames)
        if (subtype == std::string("/") + sz)
            return std::string("C") + sz + "Annot";
    return "CUnknownAnnot";
}

// Any of the three classes is accepted for a /Widget annotation, because the subtype alone does
// not say which one applies.
bool IsWidgetClass(const std::string& type) {
    return type == "CWidgetAnnot" || type == "CFormFieldWidgetAnnot" || type == "CSigFieldWidgetAnnot";
}

// Every file is walked and timed, but only indexes divisible by this stride go through the slower
// comparison with qpdf.
constexpr size_t kPageStride = tooltest::CorpusStride(4, 12);

TEST(SchemaCorpus, WalksEndAndPagesAndAnnotationsAreTypedAsQpdfShows) {
    CTX::InstallFormFieldClassification();
    const std::vector<std::string> files = FormCorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    const bool bQpdf = tooltest::Shell("timeout 30 qpdf --version >/dev/null 2>&1").m_nExit == 0;
    std::mutex mutex;
    int nWalked = 0, nCompared = 0, nPages = 0, nAnnots = 0;
    // Reading and the qpdf processes run outside the lock so that workers overlap. The counters
    // and the checks come after it, under the mutex.
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const bool bCompare = bQpdf && i % kPageStride == 0;
        const SFormFile r = ReadFormFile(files[i], bCompare);
        tooltest::SJson root;
        // The order of the conditions keeps qpdf from being started for files that are not sampled
        // or did not open. root is filled only when the whole chain holds.
        const bool bClean = bCompare && r.bOpened && CorpusQpdfClean(files[i]) &&
                            CorpusQpdfJson(files[i], "--json-key=pages --json-key=qpdf", root);
        std::lock_guard<std::mutex> lock(mutex);
        // Applies to each file, including those that did not open, so a slow rejection fails as
        // well. Sanitized builds get 60 seconds instead of 10.
        EXPECT_LT(r.dSeconds, tooltest::kSanitized ? 60.0 : 10.0) << files[i];
        if (r.bOpened)
            ++nWalked;
        if (!bClean)
            return;
        ++nCompared;
        // An object can be reached by several paths with different types, so typesOf keeps a set
        // for each number, while byPath holds the single type seen at an exact path.
        std::map<int, std::set<std::string>> typesOf;
        std::map<std::string, std::pair<int, std::string>> byPath;
        for (const SWalkLine& w : r.lines) {
            if (w.nObj > 0)
                typesOf[w.nObj].insert(w.type);
            byPath[w.path] = {w.nObj, w.type};
        }
        const tooltest::SJson* pPages = root.Find("pages");
        const tooltest::SJson* pQpdf = root.Find("qpdf");
        // In version 2 of qpdf's JSON, "qpdf" is an array of two elements: a header, then the map
        // of objects with keys like "obj:12 0 R".
        const tooltest::SJson* pObjects = pQpdf && pQpdf->m_elements.size() > 1 ? &pQpdf->m_elements[1] : nullptr;
        if (!pPages)
            return;
        for (const tooltest::SJson& page : pPages->m_elements) {
            const int nPage = CorpusRefNumber(page.Find("object"));
            if (nPage <= 0)
                continue;
            ++nPages;
            // A page the walk never reached has an empty set here, so it fails just as a page with
            // another type does.
            EXPECT_TRUE(typesOf[nPage].count("CPage")) << files[i] << " page " << nPage;
            if (!pObjects)
                continue;
            // The page's /Annots array as qpdf shows it, maybe an indirect array.
            const tooltest::SJson* pPageObj = pObjects->Find(("obj:" + std::to_string(nPage) + " 0 R").c_str());
            const tooltest::SJson* pValue = pPageObj ? pPageObj->Find("value") : nullptr;
            const tooltest::SJson* pArray = pValue ? pValue->Find("/Annots") : nullptr;
            // Walk paths start at the nearest numbered object. The first annotation of page 12 is
            // at "12/Annots[0]" when the array is direct, but at "40[0]" when /Annots refers to
            // object 40, hence the new prefix below.
            std::string prefix = std::to_string(nPage) + "/Annots";
            if (const int nArray = CorpusRefNumber(pArray)) {
                const tooltest::SJson* pArrayObj = pObjects->Find(("obj:" + std::to_string(nArray) + " 0 R").c_str());
                pArray = pArrayObj ? pArrayObj->Find("value") : nullptr;
                prefix = std::to_string(nArray);
            }
            if (!pArray || pArray->m_type != tooltest::SJson::eArray)
                continue;
            for (size_t k = 0; k < pArray->m_elements.size(); ++k) {
                // An annotation written directly in the array has no object number and is left out
                // of the comparison.
                const int nAnnot = CorpusRefNumber(&pArray->m_elements[k]);
                if (nAnnot <= 0)
                    continue;
                const tooltest::SJson* pA = pObjects->Find(("obj:" + std::to_string(nAnnot) + " 0 R").c_str());
                const tooltest::SJson* pAV = pA ? pA->Find("value") : nullptr;
                if (!pAV || pAV->m_type != tooltest::SJson::eObject)
                    continue;
                const tooltest::SJson* pSubtype = pAV->Find("/Subtype");
                const std::string subtype = pSubtype && pSubtype->m_type == tooltest::SJson::eString ? pSubtype->m_text : "";
                const std::string want = AnnotClassOf(subtype);
                const auto it = byPath.find(prefix + "[" + std::to_string(k) + "]");
                const std::string got = it != byPath.end() ? it->second.second : "";
                // An annotation the walk has no line for at this path is passed over without a
                // failure, and nAnnots counts only those really compared.
                if (got.empty())
                    continue;
                ++nAnnots;
                if (want.empty())
                    EXPECT_TRUE(IsWidgetClass(got)) << files[i] << " annotation " << nAnnot << " " << got;
                else
                    EXPECT_EQ(got, want) << files[i] << " annotation " << nAnnot << " " << subtype;
            }
        }
    });
    std::printf("walked %d files, compared %d: %d pages, %d annotations\n", nWalked, nCompared, nPages, nAnnots);
    // The steps above skip quietly in many cases, so these minimums stop the test from passing
    // when it compared next to nothing.
    EXPECT_GT(nWalked, 500);
    EXPECT_GT(nPages, tooltest::kSanitized ? 40 : 200);
    EXPECT_GT(nAnnots, tooltest::kSanitized ? 5 : 100);
}

// Counts over the files that have fields, not over the whole corpus, which is why the test below
// makes two passes.
constexpr size_t kFormStride = tooltest::CorpusStride(1, 4);

TEST(SchemaCorpus, FieldsAreClassifiedAsQpdfReadsThem) {
    CTX::InstallFormFieldClassification();
    const std::vector<std::string> files = FormCorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    if (tooltest::Shell("timeout 30 qpdf --version >/dev/null 2>&1").m_nExit != 0)
        GTEST_SKIP() << "no qpdf";
    std::mutex mutex;
    int nFormFiles = 0, nFields = 0, nSignatures = 0, nNonTerminal = 0, nInheritedSig = 0;
    std::vector<size_t> formFiles;
    // The first pass only finds which files list at least one field. Their results are dropped,
    // and the sampled ones are read again in the second pass.
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const SFormFile r = ReadFormFile(files[i], false);
        if (r.fieldKind.empty())
            return;
        std::lock_guard<std::mutex> lock(mutex);
        formFiles.push_back(i);
    });
    // Workers append in the order they finish, so without this sort the stride would pick
    // different files on each run.
    std::sort(formFiles.begin(), formFiles.end());
    tooltest::ForEachParallel(formFiles.size(), [&](size_t j) {
        if (j % kFormStride != 0)
            return;
        const std::string& path = files[formFiles[j]];
        const SFormFile r = ReadFormFile(path, false);
        tooltest::SJson root;
        if (!CorpusQpdfClean(path) || !CorpusQpdfJson(path, "--json-key=acroform", root))
            return;
        const tooltest::SJson* pForm = root.Find("acroform");
        const tooltest::SJson* pFields = pForm ? pForm->Find("fields") : nullptr;
        std::lock_guard<std::mutex> lock(mutex);
        ++nFormFiles;
        if (pFields) {
            for (const tooltest::SJson& f : pFields->m_elements) {
                const int nObj = CorpusRefNumber(f.Find("object"));
                const int nParent = CorpusRefNumber(f.Find("parent"));
                const tooltest::SJson* pType = f.Find("fieldtype");
                // qpdf reports the field type with inheritance applied, so bSig can be true for a
                // field that has no FT of its own.
                const bool bSig = pType && pType->m_text == "/Sig";
                // The field: the listed object when it has a T string, else its parent.
                const int nField = r.withStringT.count(nObj) ? nObj : nParent;
                if (nField <= 0 || !r.withStringT.count(nField))
                    continue;
                ++nFields;
                const auto it = r.fieldKind.find(nField);
                // A failed ASSERT leaves only this lambda: the rest of this file is skipped and
                // the other files go on. It also guards the use of the iterator and of
                // fieldClass.at below.
                ASSERT_NE(it, r.fieldKind.end()) << path << " field " << nField << " not reached";
                // A field whose Sig is only inherited and that is not a widget is terminal.
                const bool bOwnSig = r.ownSig.count(nField) || r.widgets.count(nField);
                const std::string want = bSig && bOwnSig ? "signature" : "terminal";
                if (bSig && !bOwnSig)
                    ++nInheritedSig;
                if (want == "signature")
                    ++nSignatures;
                EXPECT_EQ(it->second, want) << path << " field " << nField << " " << r.fieldClass.at(nField);
            }
        }
        // A field with titled kids (not a widget, not a signature field) is a non-terminal.
        for (int n : r.withTitledKids) {
            if (r.widgets.count(n) || r.ownSig.count(n) || !r.fieldKind.count(n))
                continue;
            ++nNonTerminal;
            EXPECT_EQ(r.fieldKind.at(n), "non-terminal") << path << " field " << n;
        }
    });
    std::printf("%zu files with fields, %d compared with qpdf: %d fields, %d signatures, %d non-terminal, "
                "%d inheriting Sig\n",
                formFiles.size(), nFormFiles, nFields, nSignatures, nNonTerminal, nInheritedSig);
    // Guards against a run in which nearly every file was skipped. Sanitized builds have lower
    // minimums.
    EXPECT_GT(nFormFiles, tooltest::kSanitized ? 5 : 30);
    EXPECT_GT(nFields, tooltest::kSanitized ? 10 : 100);
}

}  // namespace
