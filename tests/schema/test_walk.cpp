// The schema walk: exact lines on files the test writes, bounded walks of long chains, and every
// stream of the corpus typed as a stream dictionary, whose /Filter is typed as qpdf reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/objects/pdffile.h"
#include "schema_test_util.h"
#include "streams/filestream.h"
#include "tests/pdf/objects/reader_test_util.h"
#include "tests/pdf/objects/tool_test_util.h"
#include "tools/pdfschema/walker.h"

namespace {

// getType is called with the fetched object itself, so one type function can pick a type by what
// the object holds. The root's path is its object number, which is why the expected texts begin
// with "2 2" or "3 3".
std::string WalkText(PDF::CFileImpl& file, int nObj, CTX::TGetType getType) {
    std::ostringstream out;
    PDF::CObjectPtr p = file.GetObject(nObj, 0);
    pdfschema::Walk(p.Get(), nObj, getType(p.Get()), out);
    return out.str();
}

// Objects are numbered in list order from 1: the catalog is 1, the stream 2, the file
// specification 3 and the filter array 4.
TEST(SchemaWalk, LinesOfAWrittenFile) {
    const std::string pdf = readertest::MakePdf({
        "<< /Type /Catalog >>",
        "<< /Length 1 /Filter 4 0 R /DecodeParms [null << /Columns 3 >>] /F 3 0 R /FF 3 0 R >>\nstream\nx\nendstream",
        "<< /Type /Filespec /F (a.txt) >>",
        "[/FlateDecode /ASCIIHexDecode]",
    });
    auto input = readertest::MemoryOf(pdf);
    PDF::CFileImpl file(nullptr);
    ASSERT_TRUE(file.Open(input.Get()));
    // The order is breadth first: all entries of the stream come before the elements of any of
    // them. What lies inside an indirect value is listed under its object number ("4[0]"), inside
    // a direct one under the full path ("2/DecodeParms[1]/Columns"). /FF names the same object as
    // /F but gets type "-", as it is no entry the stream type knows.
    EXPECT_EQ(WalkText(file, 2, CTX::FindType("CStream")),
              "2 2 CStream\n"
              "2/Length - -\n"
              "2/Filter 4 CFilterArray\n"
              "2/DecodeParms - CDecodeParmsArray\n"
              "2/F 3 CFileSpecDict\n"
              "2/FF 3 -\n"
              "4[0] - CFilter\n"
              "4[1] - CFilter\n"
              "2/DecodeParms[0] - CDecodeParms\n"
              "2/DecodeParms[1] - CDecodeParms\n"
              "2/DecodeParms[1]/Columns - -\n"
              "3/Type - -\n"
              "3/F - CFileSpecString\n");
    // Volatile types say so.
    EXPECT_EQ(WalkText(file, 3, CTX::FindType("CVolatile<2, CString>")), "3 3 CVolatile<2, CString> volatile=2\n");
    file.Close();
}

TEST(SchemaWalk, LongChainsEndAndEnterEachObjectOnce) {
    // 20,000 name-tree nodes, each the only kid of the one before; the last points back to the
    // first. The walk needs no recursion and enters each node once.
    constexpr int kNodes = 20000;
    std::vector<std::string> bodies{"<< /Type /Catalog >>"};
    // The catalog is object 1, so node i is object i + 2 and its kid is i + 3. The last node, i =
    // 19999, is object 20001 and names object 2 again, which closes the loop.
    for (int i = 0; i < kNodes; ++i)
        bodies.push_back("<< /Kids [" + std::to_string(i + 1 < kNodes ? i + 3 : 2) + " 0 R] >>");
    const std::string pdf = readertest::MakePdf(bodies);
    auto input = readertest::MemoryOf(pdf);
    PDF::CFileImpl file(nullptr);
    ASSERT_TRUE(file.Open(input.Get()));
    std::ostringstream out;
    const auto start = std::chrono::steady_clock::now();
    PDF::CObjectPtr p = file.GetObject(2, 0);
    const CTX::IContext* pTree = CTX::CUnique<CTX::CNameTree<CTX::CStream>>::GetInstance();
    const long nLines = pdfschema::Walk(p.Get(), 2, pTree, out);
    // The limit is generous for a walk whose cost grows with the number of nodes, yet catches one
    // that searches all earlier nodes at every step.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // One line for the root, then two for each node, its /Kids and the single element: 40001 in
    // all. The last element still gets its line, but object 2 is not entered again.
    EXPECT_EQ(nLines, 1 + 2L * kNodes);
    // The root is released while the file it came from is still open; in WalkText the end of the
    // scope does this.
    p = nullptr;
    file.Close();
}

// The kind qpdf gives each stream's /Filter: "name", "array" or "other"; streams without a
// /Filter are absent. Empty when qpdf does not read the file cleanly.
std::map<int, std::string> QpdfFilterKinds(const std::string& path, bool& bClean) {
    std::map<int, std::string> kinds;
    // Cleared first, so each early return reports a file that can't be judged. An empty map with
    // bClean true means something else: a clean file in which no stream has a /Filter.
    bClean = false;
    // qpdf exits with 0 only when it finds neither errors nor warnings, and timeout exits with
    // non-zero when it has to stop it, so both cases end here.
    if (tooltest::Shell("timeout 10 qpdf --check " + tooltest::Quoted(path) + " >/dev/null 2>&1").m_nExit != 0)
        return kinds;
    const tooltest::SRun json =
        tooltest::Shell("timeout 20 qpdf --json=2 --json-key=qpdf " + tooltest::Quoted(path) + " 2>/dev/null");
    tooltest::SJson root;
    if (json.m_nExit != 0 || !tooltest::CJsonReader(json.m_out).Read(root))
        return kinds;
    const tooltest::SJson* pQpdf = root.Find("qpdf");
    // In version 2 of the JSON, "qpdf" is an array of two elements, a header and then the map of
    // objects.
    if (!pQpdf || pQpdf->m_elements.size() < 2)
        return kinds;
    const auto& objects = pQpdf->m_elements[1].m_members;
    // Keyed by the text a reference has in the JSON: "obj:4 0 R" is stored as "4 0 R". The
    // pointers lead into root, which must stay unchanged while they are used.
    std::map<std::string, const tooltest::SJson*> byRef;
    for (const auto& [key, value] : objects)
        if (key.rfind("obj:", 0) == 0)
            byRef[key.substr(4)] = &value;
    for (const auto& [key, value] : objects) {
        int n = 0, g = 0;
        // Skips keys that name no object, such as "trailer".
        if (std::sscanf(key.c_str(), "obj:%d %d R", &n, &g) != 2)
            continue;
        const tooltest::SJson* pStream = value.Find("stream");
        const tooltest::SJson* pDict = pStream ? pStream->Find("dict") : nullptr;
        const tooltest::SJson* pFilter = pDict ? pDict->Find("/Filter") : nullptr;
        if (!pFilter)
            continue;
        // A reference: the kind of the object it names.
        if (pFilter->m_type == tooltest::SJson::eString && pFilter->m_text.size() > 2 &&
            pFilter->m_text.compare(pFilter->m_text.size() - 2, 2, " R") == 0) {
            // Only one step is followed. A number that is not in the file, or one that names a
            // stream, has no "value" and ends as "other".
            const auto it = byRef.find(pFilter->m_text);
            const tooltest::SJson* pValue = it != byRef.end() ? it->second->Find("value") : nullptr;
            pFilter = pValue;
            if (!pFilter) {
                kinds[n] = "other";
                continue;
            }
        }
        // Names begin with "/" in this JSON, while strings carry a prefix such as "u:" or "b:", so
        // the first character tells them apart.
        if (pFilter->m_type == tooltest::SJson::eArray)
            kinds[n] = "array";
        else if (pFilter->m_type == tooltest::SJson::eString && !pFilter->m_text.empty() && pFilter->m_text[0] == '/')
            kinds[n] = "name";
        else
            kinds[n] = "other";
    }
    bClean = true;
    return kinds;
}

// What one file's walk gives to the comparison. With bOpened false, an empty filterTypes says
// nothing about the file's streams.
struct SFileResult {
    std::string path;
    bool bOpened = false;
    int nStreams = 0;
    double dSeconds = 0;
    std::map<int, std::string> filterTypes;  // stream -> type of its /Filter line
};

// Walks each stream object as a root of its own, so a stream is checked even if nothing in the
// document refers to it.
SFileResult WalkStreams(const std::string& path) {
    SFileResult r;
    r.path = path;
    const auto start = std::chrono::steady_clock::now();
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, nullptr));
    PDF::CFileImpl file(nullptr);
    if (!pInput->IsValid() || !file.Open(pInput)) {
        // The time is taken on this path too, so a file that is slow to be refused also counts
        // against the limit.
        r.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return r;
    }
    // An encrypted file counts as opened only once Authenticate succeeds. Otherwise no stream is
    // walked and the caller leaves the file out of the comparison.
    if (!file.IsEncrypted() || file.Authenticate("")) {
        r.bOpened = true;
        const CTX::TGetType stream = CTX::FindType("CStream");
        PDF::CXRefTable& table = file.GetMainTable();
        const int nSize = table.GetSize();
        // Object 0 is the head of the free list and never holds a value.
        for (int n = 1; n < nSize; ++n) {
            const PDF::CXRefEntry& e = table.GetEntry(n);
            if (e.m_nType == PDF::eXRefFree)
                continue;
            // An in-use entry carries its generation in m_nSecond. Objects kept in object streams
            // have generation 0 by definition.
            PDF::CObjectPtr p = file.GetObject(n, e.m_nType == PDF::eXRefInUse ? e.m_nSecond : 0);
            if (p.IsNull() || !p->IsStream())
                continue;
            ++r.nStreams;
            std::ostringstream out;
            pdfschema::Walk(p.Get(), n, stream(p.Get()), out);
            const std::string text = out.str();
            // The closing blank keeps out longer paths such as "7/Filter[0]", and matching at the
            // start of the line keeps "17/Filter" from passing for object 7.
            const std::string prefix = std::to_string(n) + "/Filter ";
            for (size_t pos = 0; pos < text.size();) {
                // Walk ends each line with a newline, as the exact texts above show, and the step
                // past it relies on that.
                size_t end = text.find('\n', pos);
                const std::string line = text.substr(pos, end - pos);
                pos = end + 1;
                if (line.rfind(prefix, 0) == 0) {
                    // The type is taken from the last blank on: "7/Filter 4 CFilterArray" gives
                    // "CFilterArray". This suits types without blanks or flags, which are the ones
                    // compared here.
                    r.filterTypes[n] = line.substr(line.rfind(' ') + 1);
                    break;
                }
            }
        }
    }
    file.Close();
    r.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

// Takes every regular file, whatever its extension. Sorting matters because directory order is
// unspecified and the qpdf sample is chosen by index.
std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    const std::string root = std::string(PDFA_SHARED_DIR) + "/corpus";
    std::error_code ec;
    for (const char* szFolder : {"/qpdf/qtest", "/qpdf/fuzz", "/samples", "/verapdf"}) {
        // With an error code, a folder that can't be opened gives the end iterator instead of an
        // exception, so a missing corpus leads to an empty list and a skipped test.
        for (auto it = std::filesystem::recursive_directory_iterator(root + szFolder, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            if (it->is_regular_file())
                files.push_back(it->path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

constexpr size_t kQpdfStride = tooltest::CorpusStride(3, 3);

TEST(SchemaWalk, EveryCorpusStreamIsTypedAsQpdfReadsIt) {
    std::vector<std::string> files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    // Without qpdf nothing is compared, and the check on nCompared at the end fails.
    const bool bQpdf = tooltest::Shell("timeout 30 qpdf --version >/dev/null 2>&1").m_nExit == 0;
    std::mutex mutex;
    int nCompared = 0, nStreams = 0;
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const SFileResult r = WalkStreams(files[i]);
        bool bClean = false;
        // Every file is walked; every third one (all with the full corpus) is also compared with qpdf.
        const bool bCompare = bQpdf && i % kQpdfStride == 0;
        const std::map<int, std::string> kinds = bCompare ? QpdfFilterKinds(files[i], bClean) : std::map<int, std::string>();
        // Taken only after the walk and the qpdf runs, so the slow work stays parallel while
        // counters and checks are handled by one thread at a time.
        std::lock_guard<std::mutex> lock(mutex);
        nStreams += r.nStreams;
        EXPECT_LT(r.dSeconds, tooltest::kSanitized ? 60.0 : 10.0) << r.path;
        if (!bClean || !r.bOpened)
            return;
        ++nCompared;
        for (const auto& [n, kind] : kinds) {
            const auto it = r.filterTypes.find(n);
            // "(none)" equals no wanted type, so a /Filter the walk did not list fails even where
            // "-" is wanted.
            const std::string got = it == r.filterTypes.end() ? "(none)" : it->second;
            const std::string want = kind == "name" ? "CFilter" : kind == "array" ? "CFilterArray" : "-";
            EXPECT_EQ(got, want) << r.path << " object " << n;
        }
        // The other direction: the walk must not list a /Filter that qpdf does not see. With the
        // loop above, both must name the same streams.
        for (const auto& [n, type] : r.filterTypes)
            EXPECT_TRUE(kinds.count(n)) << r.path << " object " << n << " typed " << type << " qpdf sees no /Filter";
    });
    std::printf("compared %d files, %d streams walked\n", nCompared, nStreams);
    // The floor shrinks with the sample: a stride of 3 asks for more than 166 files, a stride of 1
    // for more than 500.
    EXPECT_GT(nCompared, 500 / static_cast<int>(kQpdfStride));
    EXPECT_GT(nStreams, 1000);
}

}  // namespace
