// "pdfobj copy" and "pdfobj update" over the sample and PDF/A corpus, checked with qpdf and
// poppler: copies (plain, with object streams, encrypted with every revision) are valid and keep
// the pages, the text and the identifier; an update keeps the original bytes as a prefix and
// sets the information entry; files that qpdf encrypts are read with either password and decode
// as qpdf decodes them.
//
// The tool is run from the folder of this test program (the build's bin folder), so the pdfobj
// target must be built first. External tools are run with timeouts; the files are worked on in
// parallel. Every file that does not pass is listed in one failure with the reason; the few
// inputs whose copy cannot equal them (kKnownDifferences) are printed as notes instead. A fixed
// subset of the PDF/A files is used (see CorpusFiles), so that the tests stay short.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/object.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/textstring.h"
#include "reader_test_util.h"
#include "streams/filestream.h"
#include "tool_test_util.h"

namespace {

using tooltest::ForEachParallel;
using tooltest::Quoted;
using tooltest::Shell;
using tooltest::SJson;
using tooltest::SRun;

namespace fs = std::filesystem;

using tooltest::kSanitized;

std::string ToolPath() { return tooltest::ToolPath("pdfobj"); }

// Every sample and a fixed subset of the PDF/A files: every third, every ninth under the
// sanitizers (where each run is several times slower), all with PDFA_FULL_CORPUS.
std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    for (const char* szFolder : {"/corpus/samples", "/corpus/verapdf"}) {
        std::vector<std::string> folder;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(std::string(PDFA_SHARED_DIR) + szFolder, ec), end;
             !ec && it != end; it.increment(ec))
            if (it->is_regular_file() && it->path().extension() == ".pdf")
                folder.push_back(it->path().string());
        std::sort(folder.begin(), folder.end());
        const size_t nStride = std::strcmp(szFolder, "/corpus/verapdf") == 0 ? tooltest::CorpusStride(3, 9) : 1;
        for (size_t i = 0; i < folder.size(); ++i)
            if (i % nStride == 0)
                files.push_back(folder[i]);
    }
    return files;
}

std::string Sample(const char* szPath) {
    return std::string(PDFA_SHARED_DIR) + "/corpus/samples/" + szPath;
}

// A few samples with text, images, fonts, an outline, metadata and an attachment.
const char* const kEncryptSamples[] = {
    "006-pdflatex-outline/pdflatex-outline.pdf",
    "007-imagemagick-images/imagemagick-images.pdf",
    "013-reportlab-overlay/reportlab-overlay.pdf",
    "021-pdfa/crazyones-pdfa.pdf",
    "025-attachment/with-attachment.pdf",
};

// Inputs whose copy cannot equal them, with the reason; their outcome is printed, not failed.
struct SKnownDifference {
    const char* m_szFile; // the end of the path
    const char* m_szReason;
};
const SKnownDifference kKnownDifferences[] = {
    {"/veraPDF test suite 6-1-2-t01-fail-a.pdf",
     "the header is at 1 but the offsets count from 0: qpdf and we rebuild the table by a scan, and qpdf then "
     "takes the first trailer, so it does not see the information dictionary of an update"},
    {"/unreadablemetadata.pdf",
     "the catalog's /Pages names a missing object: qpdf and we find no pages, poppler rebuilds four by a scan, "
     "so pdftotext reads the input but not the copy, whose catalog has no /Pages"},
};

const char* KnownDifference(const std::string& path) {
    for (const SKnownDifference& k : kKnownDifferences) {
        const size_t n = std::strlen(k.m_szFile);
        if (path.size() >= n && path.compare(path.size() - n, n, k.m_szFile) == 0)
            return k.m_szReason;
    }
    return nullptr;
}

// The versions a file can be written with.
bool IsWritableVersion(const std::string& version) {
    static const std::set<std::string> versions = {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "2.0"};
    return versions.count(version) != 0;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string FirstLines(const std::string& text, int nLines = 4) {
    size_t pos = 0;
    for (int i = 0; i < nLines && pos != std::string::npos; ++i)
        pos = text.find('\n', pos == 0 ? 0 : pos + 1);
    return pos == std::string::npos ? text : text.substr(0, pos);
}

// A folder of its own for the outputs, removed with everything in it.
class CTempDir {
public:
    CTempDir() {
        char name[] = "/tmp/pdfobjcopy-XXXXXX";
        if (mkdtemp(name) != nullptr)
            m_path = name;
    }
    ~CTempDir() {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The warnings of "qpdf --check", without the file name, the positions and the numbers, so
// that those of a copy compare with those of its input.
std::set<std::string> Warnings(const std::string& output, const std::string& path) {
    std::set<std::string> warnings;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("WARNING: ");
        if (at == std::string::npos)
            continue;
        std::string text = line.substr(at + 9);
        if (text.compare(0, path.size(), path) == 0)
            text = text.substr(path.size());
        const size_t colon = text.find(": ");
        if (colon != std::string::npos)
            text = text.substr(colon + 2);
        for (char& c : text)
            if (c >= '0' && c <= '9')
                c = '#';
        warnings.insert(text);
    }
    return warnings;
}

bool ReadJson(const std::string& text, SJson& json) {
    return tooltest::CJsonReader(text).Read(json);
}

// The element of qpdf's "qpdf" key: [0] the header, [1] the objects.
const SJson* QpdfObjects(const SJson& json) {
    const SJson* pQpdf = json.Find("qpdf");
    return pQpdf != nullptr && pQpdf->m_elements.size() >= 2 ? &pQpdf->m_elements[1] : nullptr;
}

// What the tools find in a file: qpdf's check, page count, version and identifier; poppler's
// text.
struct SFacts {
    int m_nCheck = -1;
    std::string m_check;
    std::set<std::string> m_warnings;
    int m_nPages = -1;
    std::string m_version;
    std::string m_firstID; // "b:" and hex, empty without identifier
    int m_nText = -1;
    std::string m_text;
};

// qpdfPassword: "--password=..." or ""; popplerPassword: "-upw ..." or "".
SFacts Facts(const std::string& path, const std::string& qpdfPassword = "",
             const std::string& popplerPassword = "") {
    SFacts f;
    const SRun check = Shell("timeout 30 qpdf --check " + qpdfPassword + " " + Quoted(path) + " 2>&1");
    f.m_nCheck = check.m_nExit;
    f.m_check = check.m_out;
    f.m_warnings = Warnings(check.m_out, path);
    const SRun json = Shell("timeout 30 qpdf --json=2 --json-key=pages --json-key=qpdf --json-object=trailer " +
                          qpdfPassword + " " + Quoted(path) + " 2>/dev/null");
    SJson j;
    if ((json.m_nExit == 0 || json.m_nExit == 3) && ReadJson(json.m_out, j)) {
        if (const SJson* pPages = j.Find("pages"))
            f.m_nPages = static_cast<int>(pPages->m_elements.size());
        const SJson* pQpdf = j.Find("qpdf");
        if (pQpdf != nullptr && !pQpdf->m_elements.empty())
            if (const SJson* pVersion = pQpdf->m_elements[0].Find("pdfversion"))
                f.m_version = pVersion->m_text;
        const SJson* pObjects = QpdfObjects(j);
        const SJson* pTrailer = pObjects != nullptr ? pObjects->Find("trailer") : nullptr;
        const SJson* pValue = pTrailer != nullptr ? pTrailer->Find("value") : nullptr;
        const SJson* pID = pValue != nullptr ? pValue->Find("/ID") : nullptr;
        if (pID != nullptr && !pID->m_elements.empty())
            f.m_firstID = pID->m_elements[0].m_text;
    }
    const SRun text = Shell("timeout 30 pdftotext " + popplerPassword + " " + Quoted(path) + " - 2>/dev/null");
    f.m_nText = text.m_nExit;
    f.m_text = text.m_out;
    return f;
}

bool QpdfReads(int nCheck) {
    return nCheck == 0 || nCheck == 3;
}

// Empty when the output is valid (qpdf accepts it, warning only where the input had the same
// warnings) and has the input's pages, text and first identifier part; else what differs.
std::string CompareFacts(const SFacts& in, const SFacts& out) {
    if (out.m_nCheck == 3) {
        for (const std::string& w : out.m_warnings)
            if (in.m_warnings.count(w) == 0)
                return "qpdf warns: " + w;
    } else if (out.m_nCheck != 0) {
        return "qpdf --check exit " + std::to_string(out.m_nCheck) + ": " + FirstLines(out.m_check);
    }
    if (out.m_nPages != in.m_nPages)
        return std::to_string(out.m_nPages) + " pages, the input " + std::to_string(in.m_nPages);
    if (out.m_nText != in.m_nText)
        return "pdftotext exit " + std::to_string(out.m_nText) + ", the input " + std::to_string(in.m_nText);
    if (out.m_text != in.m_text)
        return "the text differs (" + std::to_string(out.m_text.size()) + " bytes, the input " +
               std::to_string(in.m_text.size()) + ")";
    if (!in.m_firstID.empty() && in.m_firstID.size() >= 2 + 32 && out.m_firstID != in.m_firstID)
        return "first identifier " + out.m_firstID + ", the input " + in.m_firstID;
    return "";
}

// What did not pass, collected from the worker threads. A file with a known difference is
// noted (printed with its reason) instead of failed.
class CFailures {
public:
    void Add(const std::string& path, const std::string& what) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const char* szReason = KnownDifference(path))
            m_notes.push_back(path + ": " + what + "\n    known: " + szReason);
        else
            m_list.push_back(path + ": " + what);
    }
    // One failure listing every file that did not pass, with the reason.
    void Report(const char* szWhat) {
        std::sort(m_list.begin(), m_list.end());
        std::sort(m_notes.begin(), m_notes.end());
        for (const std::string& s : m_notes)
            std::printf("note: %s\n", s.c_str());
        std::string all;
        for (const std::string& s : m_list)
            all += "\n  " + s;
        EXPECT_TRUE(m_list.empty()) << m_list.size() << " " << szWhat << ":" << all;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_list;
    std::vector<std::string> m_notes;
};

// The number of objects that the file's cross-reference data put into object streams (read by
// our reader; qpdf has checked the file), -1 when it does not open.
int CompressedObjects(const std::string& path) {
    readertest::CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    if (!file.Open(pInput))
        return -1;
    int n = 0;
    PDF::CXRefTable& table = file.GetMainTable();
    for (int i = 1; i < table.GetSize(); ++i)
        n += table.GetEntry(i).m_nType == PDF::eXRefCompressed;
    file.Close();
    return n;
}

class CopyCorpus : public ::testing::Test {
protected:
    void SetUp() override {
        if (Shell("timeout 30 qpdf --version >/dev/null 2>&1").m_nExit != 0 ||
            Shell("timeout 30 pdftotext -v >/dev/null 2>&1").m_nExit != 0)
            GTEST_SKIP() << "qpdf or pdftotext is not installed";
        m_tool = ToolPath();
        ASSERT_EQ(0, access(m_tool.c_str(), X_OK)) << m_tool << " missing: build the pdfobj target";
        ASSERT_FALSE(m_dir.Path().empty());
    }

    // Runs pdfobj with the arguments, standard error collected with the output. A sanitizer's
    // finding fails the test whatever the exit code.
    SRun Tool(const std::string& arguments) const {
        SRun r = Shell("timeout 120 " + Quoted(m_tool) + " " + arguments + " 2>&1");
        for (const char* szFinding : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
            if (r.m_out.find(szFinding) != std::string::npos)
                ADD_FAILURE() << "pdfobj " << arguments << ":\n" << r.m_out.substr(0, 4000);
        if (r.m_nExit == 124)
            ADD_FAILURE() << "pdfobj " << arguments << ": timed out";
        return r;
    }

    std::string m_tool;
    CTempDir m_dir;
};

TEST_F(CopyCorpus, CopiesAreValidAndKeepPagesAndText) {
    const std::vector<std::string> files = CorpusFiles();
    ASSERT_GT(files.size(), kSanitized ? 80u : 250u);
    CFailures failures;
    std::atomic<int> nCopied{0};
    ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        const SFacts in = Facts(path);
        if (!QpdfReads(in.m_nCheck))
            return failures.Add(path, "qpdf does not read the input");
        for (const bool bCompress : {false, true}) {
            const std::string out = m_dir.File(std::to_string(i) + (bCompress ? "c" : "p") + ".pdf");
            const char* szMode = bCompress ? "copy --compress" : "copy";
            const SRun r = Tool(std::string("copy ") + Quoted(path) + " " + Quoted(out) + (bCompress ? " --compress" : ""));
            if (r.m_nExit != 0) {
                failures.Add(path, std::string(szMode) + " exit " + std::to_string(r.m_nExit) + ": " + FirstLines(r.m_out));
                continue;
            }
            const SFacts facts = Facts(out);
            const std::string why = CompareFacts(in, facts);
            if (!why.empty()) {
                failures.Add(path, std::string(szMode) + ": " + why);
            } else if (bCompress) {
                const int nCompressed = CompressedObjects(out);
                if (facts.m_version < "1.5" || nCompressed <= 0)
                    failures.Add(path, "copy --compress: version " + facts.m_version + ", " +
                                           std::to_string(nCompressed) + " objects in object streams");
            } else if (facts.m_version != in.m_version && IsWritableVersion(in.m_version)) {
                failures.Add(path, "copy: version " + facts.m_version + ", the input " + in.m_version);
            }
            ++nCopied;
            std::error_code ec;
            fs::remove(out, ec);
        }
    });
    failures.Report("files not copied faithfully");
    EXPECT_GT(nCopied.load(), static_cast<int>(2 * files.size()) - 10);
}

// The entry value of the information dictionary in qpdf's JSON of the whole file ("u:" and
// the text), or "" when there is none.
std::string QpdfInfoEntry(const SJson& json, const char* szKey, const SJson** ppInfo = nullptr) {
    const SJson* pObjects = QpdfObjects(json);
    const SJson* pTrailer = pObjects != nullptr ? pObjects->Find("trailer") : nullptr;
    const SJson* pValue = pTrailer != nullptr ? pTrailer->Find("value") : nullptr;
    const SJson* pInfo = pValue != nullptr ? pValue->Find("/Info") : nullptr;
    if (pInfo != nullptr && pInfo->m_type == SJson::eString) {
        const SJson* pObject = pObjects->Find(("obj:" + pInfo->m_text).c_str());
        pInfo = pObject != nullptr ? pObject->Find("value") : nullptr;
    }
    if (ppInfo != nullptr)
        *ppInfo = pInfo;
    const SJson* pEntry = pInfo != nullptr ? pInfo->Find(("/" + std::string(szKey)).c_str()) : nullptr;
    return pEntry != nullptr ? pEntry->m_text : "";
}

// The entries of an information dictionary as text, without the one key.
std::map<std::string, std::string> InfoEntries(const SJson* pInfo, const char* szWithout) {
    std::map<std::string, std::string> entries;
    if (pInfo != nullptr)
        for (const auto& [key, value] : pInfo->m_members)
            if (key != "/" + std::string(szWithout))
                entries[key] = value.m_type == SJson::eString || value.m_type == SJson::eNumber ? value.m_text : "(value)";
    return entries;
}

// Our own reader finds the text in the information dictionary.
bool OurInfoEntry(const std::string& path, const char* szKey, const std::u16string& expected) {
    readertest::CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    if (!file.Open(pInput) || (file.IsEncrypted() && !file.Authenticate("")))
        return false;
    PDF::CObjectPtr pInfo = file.GetInfo();
    PDF::CObjectPtr pValue = pInfo.IsNull() ? PDF::CObjectPtr() : pInfo[szKey];
    if (pValue.IsNull() || !pValue->IsString())
        return false;
    PDF::CTextString text(pValue->GetStringValue());
    const unsigned short* p = text.GetUnicode();
    const bool bEqual = p != nullptr && std::u16string(reinterpret_cast<const char16_t*>(p)) == expected;
    file.Close();
    return bEqual;
}

constexpr const char* kKey = "PdfobjTest";
constexpr const char* kValue = "K\xC3\xA4se \xE2\x9C\x93 \xF0\x9F\x98\x80 (1)"; // "Käse ✓ 😀 (1)"
const std::u16string kValue16 = u"K\u00E4se \u2713 \U0001F600 (1)";

// Checks an update of in to out: "" or what is wrong.
std::string CheckUpdate(const std::string& in, const std::string& out, const SFacts& inFacts,
                        const char* szKey, const std::string& valueUtf8, const std::u16string& value16) {
    const std::string before = ReadBytes(in), after = ReadBytes(out);
    if (after.size() <= before.size() || after.compare(0, before.size(), before) != 0)
        return "the input's bytes are not a prefix of the update";
    const SRun check = Shell("timeout 30 qpdf --check " + Quoted(out) + " 2>&1");
    if (check.m_nExit == 3) {
        for (const std::string& w : Warnings(check.m_out, out))
            if (inFacts.m_warnings.count(w) == 0)
                return "qpdf warns: " + w;
    } else if (check.m_nExit != 0) {
        return "qpdf --check exit " + std::to_string(check.m_nExit) + ": " + FirstLines(check.m_out);
    }
    SJson jsonIn, jsonOut;
    const SRun rIn = Shell("timeout 30 qpdf --json=2 --json-key=qpdf " + Quoted(in) + " 2>/dev/null");
    const SRun rOut = Shell("timeout 30 qpdf --json=2 --json-key=qpdf " + Quoted(out) + " 2>/dev/null");
    if (!ReadJson(rIn.m_out, jsonIn) || !ReadJson(rOut.m_out, jsonOut))
        return "qpdf's JSON not read";
    const SJson *pInfoIn = nullptr, *pInfoOut = nullptr;
    QpdfInfoEntry(jsonIn, szKey, &pInfoIn);
    const std::string entry = QpdfInfoEntry(jsonOut, szKey, &pInfoOut);
    if (entry != "u:" + valueUtf8)
        return "qpdf reads /" + std::string(szKey) + " as \"" + entry + "\"";
    if (InfoEntries(pInfoIn, szKey) != InfoEntries(pInfoOut, szKey))
        return "the other information entries changed";
    if (!OurInfoEntry(out, szKey, value16))
        return "our reader does not find the entry";
    return "";
}

TEST_F(CopyCorpus, UpdatesKeepTheOriginalBytesAndSetTheEntry) {
    const std::vector<std::string> files = CorpusFiles();
    CFailures failures;
    std::atomic<int> nUpdated{0};
    ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        SFacts in;
        const SRun check = Shell("timeout 30 qpdf --check " + Quoted(path) + " 2>&1");
        in.m_warnings = Warnings(check.m_out, path);
        if (!QpdfReads(check.m_nExit))
            return failures.Add(path, "qpdf does not read the input");
        const std::string out = m_dir.File(std::to_string(i) + "u.pdf");
        const SRun r = Tool("update " + Quoted(path) + " " + Quoted(out) + " " + kKey + " " + Quoted(kValue));
        if (r.m_nExit != 0)
            return failures.Add(path, "update exit " + std::to_string(r.m_nExit) + ": " + FirstLines(r.m_out));
        const std::string why = CheckUpdate(path, out, in, kKey, kValue, kValue16);
        if (!why.empty())
            return failures.Add(path, "update: " + why);
        ++nUpdated;
        std::error_code ec;
        fs::remove(out, ec);
    });
    failures.Report("files not updated correctly");
    EXPECT_GT(nUpdated.load(), static_cast<int>(files.size()) - 5);
}

// Updates of files with a cross-reference stream, without information dictionary, with the
// header after other bytes, encrypted (the new string is encrypted too), linearized, and an
// update of an update.
TEST_F(CopyCorpus, UpdatesOfOtherFileKinds) {
    const std::string source = Sample("006-pdflatex-outline/pdflatex-outline.pdf");
    struct {
        const char* name;
        const char* qpdf; // how qpdf makes the input from the sample, or null
    } cases[] = {
        {"xrefstream", "--object-streams=generate"},
        {"rc4", "--allow-weak-crypto --encrypt '' owner 128 --"},
        {"aes128", "--encrypt '' owner 128 --use-aes=y --"},
        {"aes256", "--encrypt '' owner 256 --"},
        {"linearized", "--linearize"},
        {"noinfo", nullptr},
        {"headeroffset", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = m_dir.File(std::string(c.name) + ".pdf");
        if (c.qpdf != nullptr)
            ASSERT_EQ(0, Shell(std::string("timeout 60 qpdf ") + c.qpdf + " " + Quoted(source) + " " + Quoted(in) + " 2>&1").m_nExit);
        else if (std::string(c.name) == "noinfo")
            WriteBytes(in, readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}));
        else // offsets count from the header, which follows four other bytes
            WriteBytes(in, "JUNK" + ReadBytes(source));
        SFacts inFacts = Facts(in);
        ASSERT_EQ(0, inFacts.m_nCheck) << inFacts.m_check;
        ASSERT_TRUE(QpdfReads(inFacts.m_nCheck));
        const std::string once = m_dir.File(std::string(c.name) + "-1.pdf");
        const std::string twice = m_dir.File(std::string(c.name) + "-2.pdf");
        SRun r = Tool("update " + Quoted(in) + " " + Quoted(once) + " " + kKey + " " + Quoted(kValue));
        ASSERT_EQ(0, r.m_nExit) << r.m_out;
        EXPECT_EQ("", CheckUpdate(in, once, inFacts, kKey, kValue, kValue16));
        r = Tool("update " + Quoted(once) + " " + Quoted(twice) + " Second 'two'");
        ASSERT_EQ(0, r.m_nExit) << r.m_out;
        EXPECT_EQ("", CheckUpdate(once, twice, inFacts, "Second", "two", u"two"));
        EXPECT_TRUE(OurInfoEntry(twice, kKey, kValue16)) << "the first update's entry is lost";
        const std::string original = ReadBytes(in);
        EXPECT_TRUE(ReadBytes(twice).compare(0, original.size(), original) == 0) << "the input is no prefix";
        // The pages and text are those of the input.
        EXPECT_EQ("", CompareFacts(inFacts, Facts(twice)));
    }
}

// The four ways qpdf encrypts, with the revision each gives.
struct SQpdfEncryption {
    const char* name;
    const char* options;
    int revision;
};
const SQpdfEncryption kQpdfEncryptions[] = {
    {"rc4-40", "--allow-weak-crypto --encrypt u o 40 --", 2},
    {"rc4-128", "--allow-weak-crypto --encrypt u o 128 --", 3},
    {"aes-128", "--encrypt u o 128 --use-aes=y --", 4},
    {"aes-256", "--encrypt u o 256 --", 6},
};

// Every stream of the file that qpdf decodes (its JSON drops /Filter then) equals ours, read
// with the password; the number compared, or -1 with the failure.
int CompareDecodedStreams(const std::string& path, const char* szPassword, CFailures& failures,
                          const std::string& label) {
    const SRun json = Shell("timeout 60 qpdf --json=2 --json-key=qpdf --json-stream-data=inline "
                          "--decode-level=generalized --password=" + std::string(szPassword) + " " +
                          Quoted(path) + " 2>/dev/null");
    SJson j;
    const SJson* pObjects = ReadJson(json.m_out, j) ? QpdfObjects(j) : nullptr;
    if (pObjects == nullptr) {
        failures.Add(label, "qpdf's JSON not read");
        return -1;
    }
    readertest::CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    if (!file.Open(pInput) || !file.Authenticate(szPassword)) {
        failures.Add(label, std::string("not opened with the password ") + szPassword);
        return -1;
    }
    int nCompared = 0;
    for (const auto& [key, object] : pObjects->m_members) {
        int n = 0, g = 0;
        if (std::sscanf(key.c_str(), "obj:%d %d R", &n, &g) != 2)
            continue;
        const SJson* pStream = object.Find("stream");
        const SJson* pDict = pStream != nullptr ? pStream->Find("dict") : nullptr;
        const SJson* pData = pStream != nullptr ? pStream->Find("data") : nullptr;
        if (pDict == nullptr || pData == nullptr || pDict->Find("/Filter") != nullptr)
            continue; // no stream, or one that qpdf does not decode
        PDF::CObjectPtr pObject = file.GetObject(n, g);
        BSE::CObjectPtr<PDF::IByteStream> pDecoded(pObject.IsNull() ? nullptr : PDF::GetDecodedStream(pObject));
        std::string ours;
        if (pDecoded.IsNull() || !readertest::ReadAll(pDecoded, ours))
            failures.Add(label, "stream " + std::to_string(n) + " not decoded");
        else if (ours != tooltest::FromBase64(pData->m_text))
            failures.Add(label, "stream " + std::to_string(n) + " differs from qpdf's");
        else
            ++nCompared;
    }
    file.Close();
    return nCompared;
}

TEST_F(CopyCorpus, FilesQpdfEncryptsAreRead) {
    struct SJob {
        std::string sample;
        const SQpdfEncryption* encryption;
    };
    std::vector<SJob> jobs;
    for (const char* s : kEncryptSamples)
        for (const SQpdfEncryption& e : kQpdfEncryptions)
            jobs.push_back({Sample(s), &e});
    CFailures failures;
    std::atomic<int> nCompared{0};
    ForEachParallel(jobs.size(), [&](size_t i) {
        const SJob& job = jobs[i];
        const std::string label = job.sample + " (" + job.encryption->name + ")";
        const std::string enc = m_dir.File(std::to_string(i) + "e.pdf");
        if (Shell("timeout 30 qpdf " + std::string(job.encryption->options) + " " + Quoted(job.sample) + " " +
                Quoted(enc) + " 2>&1").m_nExit != 0)
            return failures.Add(label, "qpdf did not encrypt it");
        // Both passwords open it in the tool, with the same objects and no stream error.
        const SRun user = Tool("objects " + Quoted(enc) + " -p u");
        const SRun owner = Tool("objects " + Quoted(enc) + " -p o");
        if (user.m_nExit != 0 || owner.m_nExit != 0)
            return failures.Add(label, "objects exit " + std::to_string(user.m_nExit) + " / " +
                                           std::to_string(owner.m_nExit) + ": " + FirstLines(user.m_out));
        if (user.m_out != owner.m_out)
            failures.Add(label, "the two passwords give different objects");
        if (user.m_out.find("stream error") != std::string::npos)
            failures.Add(label, "a stream was not decoded: " + FirstLines(user.m_out, 20));
        // A wrong password is refused with its report.
        const SRun wrong = Tool("objects " + Quoted(enc) + " -p wrong");
        if (wrong.m_nExit != 1 || wrong.m_out.find("0x80410112") == std::string::npos)
            failures.Add(label, "the wrong password: exit " + std::to_string(wrong.m_nExit) + ", " + FirstLines(wrong.m_out));
        for (const char* szPassword : {"u", "o"}) {
            const int n = CompareDecodedStreams(enc, szPassword, failures, label + " " + szPassword);
            if (n > 0)
                nCompared += n;
        }
        // A copy with the password is a plain file with the sample's pages and text.
        const std::string plain = m_dir.File(std::to_string(i) + "d.pdf");
        const SRun copy = Tool("copy " + Quoted(enc) + " " + Quoted(plain) + " -p u");
        if (copy.m_nExit != 0)
            return failures.Add(label, "copy -p u exit " + std::to_string(copy.m_nExit) + ": " + FirstLines(copy.m_out));
        const SFacts facts = Facts(plain);
        const std::string why = CompareFacts(Facts(job.sample), facts);
        if (!why.empty())
            failures.Add(label, "copy -p u: " + why);
        if (Shell("timeout 30 qpdf --show-encryption " + Quoted(plain) + " 2>&1").m_out.find("not encrypted") == std::string::npos)
            failures.Add(label, "copy -p u is still encrypted");
    });
    failures.Report("encrypted files not read as qpdf reads them");
    EXPECT_GT(nCompared.load(), 100);
}

TEST_F(CopyCorpus, FilesWeEncryptOpenInQpdfAndPoppler) {
    struct SJob {
        std::string sample;
        int revision;
        bool compress;
    };
    std::vector<SJob> jobs;
    for (const char* s : kEncryptSamples)
        for (int r : {2, 3, 4, 6})
            for (bool c : {false, true})
                jobs.push_back({Sample(s), r, c});
    CFailures failures;
    ForEachParallel(jobs.size(), [&](size_t i) {
        const SJob& job = jobs[i];
        const std::string mode = "--encrypt " + std::to_string(job.revision) + " u o" + (job.compress ? " --compress" : "");
        const std::string label = job.sample + " (" + mode + ")";
        const std::string out = m_dir.File(std::to_string(i) + "w.pdf");
        const SRun r = Tool("copy " + Quoted(job.sample) + " " + Quoted(out) + " " + mode);
        if (r.m_nExit != 0)
            return failures.Add(label, "exit " + std::to_string(r.m_nExit) + ": " + FirstLines(r.m_out));
        const SFacts in = Facts(job.sample);
        // Either password opens it in qpdf and poppler, with the sample's pages and text.
        for (const char* szPassword : {"u", "o"}) {
            const SFacts facts = Facts(out, std::string("--password=") + szPassword,
                                       std::string(*szPassword == 'u' ? "-upw " : "-opw ") + szPassword);
            const std::string why = CompareFacts(in, facts);
            if (!why.empty())
                failures.Add(label, std::string("with ") + szPassword + ": " + why);
        }
        // qpdf finds the revision, the key length and the ciphers asked for.
        SJson j;
        const SJson* pParameters = nullptr;
        if (ReadJson(Shell("timeout 30 qpdf --json=2 --json-key=encrypt --password=u " + Quoted(out) + " 2>/dev/null").m_out, j))
            if (const SJson* pEncrypt = j.Find("encrypt"))
                pParameters = pEncrypt->Find("parameters");
        const char* szMethod = job.revision == 4 ? "AESv2" : job.revision == 6 ? "AESv3" : "RC4";
        const char* szBits = job.revision == 2 ? "40" : job.revision == 6 ? "256" : "128";
        auto parameter = [&](const char* szName) {
            const SJson* p = pParameters != nullptr ? pParameters->Find(szName) : nullptr;
            return p != nullptr ? p->m_text : std::string("(none)");
        };
        if (parameter("R") != std::to_string(job.revision) || parameter("bits") != szBits ||
            parameter("streammethod") != szMethod || parameter("stringmethod") != szMethod)
            failures.Add(label, "qpdf finds R " + parameter("R") + ", " + parameter("bits") + " bits, streams " +
                                    parameter("streammethod") + ", strings " + parameter("stringmethod"));
        // Without a password nothing opens; our own reader reads it with either password.
        if (Shell("timeout 30 qpdf --check " + Quoted(out) + " >/dev/null 2>&1").m_nExit != 2)
            failures.Add(label, "qpdf opens it without a password");
        for (const char* szPassword : {"u", "o"}) {
            const SRun objects = Tool("objects " + Quoted(out) + " -p " + szPassword);
            if (objects.m_nExit != 0 || objects.m_out.find("stream error") != std::string::npos)
                failures.Add(label, std::string("our reader with ") + szPassword + ": " + FirstLines(objects.m_out));
        }
    });
    failures.Report("encrypted copies not read by qpdf and poppler");
}

// A failed copy or update leaves an existing output as it was and no temporary file.
TEST_F(CopyCorpus, FailuresLeaveTheOutputAlone) {
    const std::string sample = Sample("006-pdflatex-outline/pdflatex-outline.pdf");
    const std::string enc = m_dir.File("enc.pdf");
    ASSERT_EQ(0, Shell("timeout 60 qpdf --encrypt u o 256 -- " + Quoted(sample) + " " + Quoted(enc)).m_nExit);
    const std::string damaged = m_dir.File("damaged.pdf");
    WriteBytes(damaged, "%PDF-1.4\nnothing of a PDF file here\n");
    const std::string target = m_dir.File("out.pdf");
    struct {
        std::string arguments;
        const char* report; // expected in the output, or null
    } cases[] = {
        {"copy " + Quoted(m_dir.File("missing.pdf")) + " " + Quoted(target), nullptr},
        {"copy " + Quoted(damaged) + " " + Quoted(target), nullptr},
        {"copy " + Quoted(enc) + " " + Quoted(target), "0x80410112"},
        {"copy " + Quoted(enc) + " " + Quoted(target) + " -p wrong --encrypt 4 a b", "0x80410112"},
        {"update " + Quoted(m_dir.File("missing.pdf")) + " " + Quoted(target) + " Title x", nullptr},
        {"update " + Quoted(damaged) + " " + Quoted(target) + " Title x", nullptr},
        {"update " + Quoted(enc) + " " + Quoted(target) + " Title x", "0x80410112"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        WriteBytes(target, "the old output");
        const SRun r = Tool(c.arguments);
        EXPECT_EQ(1, r.m_nExit) << r.m_out;
        if (c.report != nullptr) {
            EXPECT_NE(std::string::npos, r.m_out.find(c.report)) << r.m_out;
        }
        EXPECT_EQ("the old output", ReadBytes(target).substr(0, 80));
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir.Path()))
            names.insert(entry.path().filename().string());
        EXPECT_EQ((std::set<std::string>{"damaged.pdf", "enc.pdf", "out.pdf"}), names);
    }
    // An output in a folder that does not exist fails cleanly.
    const SRun r = Tool("copy " + Quoted(sample) + " " + Quoted(m_dir.File("no/such/folder/out.pdf")));
    EXPECT_EQ(1, r.m_nExit) << r.m_out;
    // A successful copy replaces the old output.
    WriteBytes(target, "the old output");
    ASSERT_EQ(0, Tool("copy " + Quoted(sample) + " " + Quoted(target)).m_nExit);
    EXPECT_EQ(0, ReadBytes(target).compare(0, 5, "%PDF-"));
}

// A long chain of outline items, and a chain of objects whose values are deeply nested arrays,
// copy completely.
TEST_F(CopyCorpus, DeepStructuresCopyCompletely) {
    const int nItems = kSanitized ? 10000 : 30000;
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                                       "<< /Type /Outlines /First 5 0 R /Last " + std::to_string(4 + nItems) +
                                           " 0 R /Count " + std::to_string(nItems) + " >>"};
    for (int i = 0; i < nItems; ++i)
        bodies.push_back("<< /Title (item " + std::to_string(i) + ") /Parent 4 0 R" +
                         (i + 1 < nItems ? " /Next " + std::to_string(6 + i) + " 0 R" : std::string()) + " >>");
    const std::string chain = m_dir.File("chain.pdf"), chainCopy = m_dir.File("chain-copy.pdf");
    WriteBytes(chain, readertest::MakePdf(bodies));
    for (const char* szMode : {"", " --compress"}) {
        SCOPED_TRACE(szMode);
        const SRun r = Tool("copy " + Quoted(chain) + " " + Quoted(chainCopy) + szMode);
        ASSERT_EQ(0, r.m_nExit) << FirstLines(r.m_out);
        EXPECT_EQ(0, Shell("timeout 60 qpdf --check " + Quoted(chainCopy) + " >/dev/null 2>&1").m_nExit);
        // Every item is there, in order, with its title.
        readertest::CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(chainCopy.c_str(), BSE::CFileStream::eRead));
        ASSERT_TRUE(file.Open(pInput));
        PDF::CObjectPtr pItem = file.GetRoot()["Outlines"]["First"];
        int n = 0;
        for (; !pItem.IsNull() && n <= nItems; ++n) {
            const PDF::CObjectPtr pTitle = pItem["Title"];
            const std::string title = pTitle.IsNull() ? "" : std::string(reinterpret_cast<const char*>(pTitle->GetStringValue().GetData()),
                                                                         pTitle->GetLength());
            if (title != "item " + std::to_string(n)) {
                ADD_FAILURE() << "item " << n << " has the title " << title;
                break;
            }
            pItem = pItem["Next"];
        }
        EXPECT_EQ(nItems, n);
        file.Close();
    }
    // A chain of objects whose values are arrays 30 deep.
    bodies.resize(3);
    bodies[0] = "<< /Type /Catalog /Pages 2 0 R /Chain 4 0 R >>";
    for (int i = 0; i < 2000; ++i)
        bodies.push_back(std::string(30, '[') + (i + 1 < 2000 ? std::to_string(5 + i) + " 0 R" : "(end)") +
                         std::string(30, ']'));
    const std::string nested = m_dir.File("nested.pdf"), nestedCopy = m_dir.File("nested-copy.pdf");
    WriteBytes(nested, readertest::MakePdf(bodies));
    const SRun r = Tool("copy " + Quoted(nested) + " " + Quoted(nestedCopy));
    ASSERT_EQ(0, r.m_nExit) << FirstLines(r.m_out);
    {
        SJson j;
        ASSERT_TRUE(ReadJson(Shell("timeout 60 qpdf --json=2 --json-key=qpdf " + Quoted(nestedCopy) + " 2>/dev/null").m_out, j));
        const SJson* pObjects = QpdfObjects(j);
        ASSERT_NE(nullptr, pObjects);
        EXPECT_NE(std::string::npos, Shell("timeout 60 qpdf --show-object=trailer " + Quoted(nestedCopy)).m_out.find("/Root"));
        EXPECT_GE(pObjects->m_members.size(), 2003u) << "objects of the chain are missing";
    }
    // The chain ends in its string after 2,000 objects of 30 arrays each.
    readertest::CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(nestedCopy.c_str(), BSE::CFileStream::eRead));
    ASSERT_TRUE(file.Open(pInput));
    PDF::CObjectPtr pLink = file.GetRoot()["Chain"];
    int nLinks = 0;
    for (; nLinks < 2000 && !pLink.IsNull(); ++nLinks) {
        PDF::CObjectPtr pValue = pLink;
        for (int level = 0; level < 30 && !pValue.IsNull(); ++level)
            pValue = pValue[0];
        if (nLinks + 1 == 2000) {
            ASSERT_FALSE(pValue.IsNull());
            EXPECT_EQ("end", std::string(reinterpret_cast<const char*>(pValue->GetStringValue().GetData()),
                                         pValue->GetLength()));
        }
        pLink = pValue;
    }
    EXPECT_EQ(2000, nLinks);
    file.Close();
}

TEST_F(CopyCorpus, WrongCommandLinesAreRefused) {
    const std::string sample = Quoted(Sample("006-pdflatex-outline/pdflatex-outline.pdf"));
    const std::string out = Quoted(m_dir.File("out.pdf"));
    const std::string cases[] = {
        "copy",
        "copy " + sample,
        "copy " + sample + " " + out + " --bogus",
        "copy " + sample + " " + out + " -p",
        "copy " + sample + " " + out + " --encrypt 5 u o",
        "copy " + sample + " " + out + " --encrypt 4x u o",
        "copy " + sample + " " + out + " --encrypt 4 u",
        "update " + sample + " " + out,
        "update " + sample + " " + out + " Title",
        "update " + sample + " " + out + " '' value",
        "update " + sample + " " + out + " Title value extra",
        "update " + sample + " " + out + " Title \"$(printf '\\377\\376')\"", // not UTF-8
        "copy " + sample + " " + out + " --encrypt 4294967300 u o",
    };
    for (const std::string& arguments : cases) {
        const SRun r = Tool(arguments);
        EXPECT_EQ(2, r.m_nExit) << arguments << ": " << r.m_out;
        EXPECT_NE(std::string::npos, r.m_out.find("usage:")) << arguments;
    }
    EXPECT_FALSE(fs::exists(m_dir.File("out.pdf")));
}

} // namespace
