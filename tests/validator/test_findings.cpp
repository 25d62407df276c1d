// Findings of the validator, exact: codes, issue categories, "Object No.", "Page No.",
// "ContextDesc", repeat counts, the detail and summary lines, stop-on-first-error, conversion
// hints, findings of the opening kept per run, and an early end that gives the handler back.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/text.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/document.h"
#include "streams/filestream.h"
#include "validator/validator.h"
#include "../pdf/objects/tool_test_util.h"
#include "pdf_builder.h"

namespace {

// Converts a zero-terminated UTF-16 string for comparison with plain literals. A null pointer is
// taken as an empty string, because the length loop checks the pointer before it reads a unit.
std::string Utf8(const unsigned short* sz) {
    size_t n = 0;
    while (sz != nullptr && sz[n] != 0)
        ++n;
    // One UTF-16 unit takes at most three bytes in UTF-8, and a surrogate pair takes four for its
    // two units, so n * 3 + 4 bytes hold the text with room for a terminator. For n = 5 that is 19
    // bytes.
    std::string out(n * 3 + 4, '\0');
    out.resize(BSE::Utf16ToUtf8(sz, n, &out[0], out.size()));
    // Zero bytes at the end are dropped, so the result compares equal to a literal whether or not
    // the returned length takes in a terminator.
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}

// Keeps what reaches the handler in three lists: formatted messages, reported codes, and codes of
// errors the handler was asked to handle itself. Reports and handled errors come through different
// calls, so a code in one list need not be in another.
class CTestHandler : public BSE::CErrorHandler {
public:
    void OnReport(uint32_t code, va_list args) override {
        unsigned short buffer[2048];
        // A code whose message does not format is still noted below. m_messages can therefore be
        // shorter than m_codes, and an index into one does not fit the other.
        if (BSE::FormatMessageV(buffer, 2048, code, args) > 0)
            m_messages.push_back(Utf8(buffer));
        m_codes.push_back(code);
    }
    bool OnHandleError(BSE::IError* pError) override {
        m_handled.push_back(pError->GetCode());
        return false;
    }
    std::vector<std::string> m_messages;
    std::vector<uint32_t> m_codes;
    std::vector<uint32_t> m_handled;
};

// The explicit categories of the findings, seen as the handler takes them.
class CCategoryListener : public BSE::IErrorListener {
public:
    void OnErrorTaken(const BSE::IError* pError) override {
        // Code and category are stored as plain numbers, so nothing here points to the error once
        // the call has returned.
        m_taken.push_back({pError->GetCode(), PDF::GetIssueCategory(pError)});
    }
    std::vector<std::pair<uint32_t, uint32_t>> m_taken;
};

// A copy of one recorder entry with its text already converted. The recorder belongs to the
// validator, which is gone by the time a test looks at the result.
struct SRecord {
    uint32_t m_nCode;
    int m_nPage;
    int m_nObject;
    std::string m_context;
    int m_nCount;
};

// Everything a test may ask about after Check has closed and deleted its file. When the opening
// fails, the records, the flags and the verdicts keep their initial values, while m_taken,
// m_messages and m_reported still hold what the opening produced.
struct SResult {
    bool m_bOpened = false;
    bool m_bValidated = false;
    bool m_bConforming = false;
    bool m_bErrorFound = false;
    std::vector<SRecord> m_records;
    std::vector<std::pair<uint32_t, uint32_t>> m_taken;
    std::vector<std::string> m_messages;
    std::vector<uint32_t> m_reported;
    BSE::CPaletteVector m_flags;
    bool m_bHandlerRestored = false;

    // Answers the first record with the code, or null. The pointer leads into m_records, so it is
    // good as long as the result lives. When a code was recorded at several places, the tests see
    // the first place.
    const SRecord* Find(uint32_t nCode) const {
        for (const SRecord& r : m_records)
            if (r.m_nCode == nCode)
                return &r;
        return nullptr;
    }
    // 0xFFFFFFFF stands for a code the listener did not see. It has to differ from 0, which is a
    // real answer: StopOnFirstErrorEndsTheRun expects 0 for the finding that names the stop.
    uint32_t CategoryOf(uint32_t nCode) const {
        for (const auto& t : m_taken)
            if (t.first == nCode)
                return t.second;
        return 0xFFFFFFFF;
    }
};

struct SOptions {
    PDF::TPDFCompliance m_nLevel = PDF::kCompliancePDFA1b;
    bool m_bStopFirst = false;
    bool m_bSummary = false;
    bool m_bHints = false;
    bool m_bMark = false;
    int m_nRuns = 1;
};

// The same packet, made for "1" and "B", goes into each document built here, also into those
// checked at PDF/A-2 or PDF/A-3. A case at those levels should therefore look for its own code and
// not expect a conforming file.
const std::string kMeta = pdftest::MetadataStream(pdftest::XmpPacket("1", "B"));
// Length must match the stream data: "0 0 m n" is 7 bytes. Change the operators and the number
// together.
const std::string kContent = "<< /Length 7 >>\nstream\n0 0 m n\nendstream";

// Catalog 1, Pages 2, page 3, metadata 4, content 5; extras from 6.
std::vector<std::string> Document(const std::string& catalogExtra = "", const std::string& pageExtra = "",
                                  const std::string& pagesCount = "1") {
    // Entry i of the vector becomes object i + 1, so objects[0] is the catalog, objects[2] the
    // page, and the first push_back makes object 6. pagesCount is a string so that a case can
    // write something that is no number, as "5 0 R".
    return {"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R" + catalogExtra + " >>",
            "<< /Type /Pages /Kids [3 0 R] /Count " + pagesCount + " >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 5 0 R" + pageExtra +
                " >>",
            kMeta, kContent};
}

// Runs the whole path for one document: write the bytes to a file, open it, validate it as often
// as asked, and copy the outcome before validator and document go away.
SResult Check(const std::string& bytes, const SOptions& o = SOptions()) {
    // The counter gives each call in this process a file name of its own, so a test may call Check
    // several times.
    static int nFile = 0;
    const std::string path = pdftest::WriteFile(bytes, "findings-" + std::to_string(++nFile));
    PDF::InstallContentServices();
    CTestHandler handler;
    CCategoryListener listener;
    // Added before the file is opened, so that the categories of findings made during the opening
    // are caught as well.
    handler.AddListener(&listener);
    SResult r;
    {
        // The block ends the validator, the document and the stream, in that order, before the
        // listener is removed and the file is deleted. All three work with the handler declared
        // outside.
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, &handler));
        PDF::CDocument document(&handler);
        PDF::CValidator v(&document);
        v.m_bConversionHints = o.m_bHints;
        v.SetMarkErrorObjects(o.m_bMark);
        v.SetRecordFindings(true);
        v.SetReportSummary(o.m_bSummary);
        r.m_bOpened = v.Open(pInput.Get(), PDF::CTextString(), o.m_nLevel);
        if (r.m_bOpened) {
            // Set after Open, so the opening itself runs without the stop and the option acts on
            // the validation.
            v.SetStopOnFirstError(o.m_bStopFirst);
            for (int i = 0; i < o.m_nRuns; ++i)
                r.m_bValidated = v.Validate();
            // Verdict and error flag are read after the last run. With two runs they show whether
            // the second still counts what the opening found.
            r.m_bConforming = v.m_bConforming;
            r.m_bErrorFound = v.m_bErrorFound;
            const PDF::CErrorRecorder& rec = v.GetRecorder();
            for (int i = 0; i < rec.GetRecordCount(); ++i) {
                const PDF::CErrorRecord* p = rec.GetRecord(i);
                r.m_records.push_back(
                    {p->m_nCode, p->m_nPage, p->m_nObject, Utf8(p->m_szContextDesc), p->m_nCount});
            }
            // Read while the validator still exists. This shows that Validate itself gave the
            // handler back, with no observer and the threshold 0x80000000, and that the test does
            // not owe it to the destructor.
            r.m_bHandlerRestored = handler.GetObserver() == nullptr && handler.GetThreshold() == 0x80000000u;
            // The flags are indexed by object number: the tests look up object 6 as m_flags[6].
            v.TakeObjectFlags(r.m_flags);
        }
        document.Close();
    }
    // The listener is a local declared after the handler and so ends first. Taking it out here
    // keeps the handler from holding a pointer to it.
    handler.RemoveListener(&listener);
    r.m_taken = listener.m_taken;
    r.m_messages = handler.m_messages;
    r.m_reported = handler.m_codes;
    std::remove(path.c_str());
    return r;
}

// One defect and the finding it must give. Page 0 stands for a finding not tied to a page, and
// object 0 for one tied to no object, as in the cases with the context "file".
struct SFindingCase {
    const char* m_szName;
    std::string m_bytes;
    PDF::TPDFCompliance m_nLevel;
    uint32_t m_nCode;
    uint32_t m_nCategory;
    int m_nPage;
    int m_nObject;
    const char* m_szContext;
};

// Each document differs from the conforming one in a single place, so the finding can be traced to
// it. The lookup is by code, and other findings in the same file do not fail the case.
TEST(Findings, CodeCategoryPlaceAndContext) {
    using pdftest::BuildPdf;
    std::vector<std::string> noMeta = Document();
    noMeta[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    std::vector<std::string> noBox = Document();
    noBox[2] = "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents 5 0 R >>";
    std::vector<std::string> badContents = Document();
    // "/Contents 7" is the integer 7 and not a reference, which would be "7 0 R". The value has no
    // object number of its own, so the finding names the page, object 3.
    badContents[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 7 >>";
    // The second argument of BuildPdf holds trailer entries and the third the header. "no ID"
    // passes empty entries, while the header cases spell out the ID so that its absence adds no
    // finding. A Count of 3 for one page is found in the tree walk, with page 1 and object 2; the
    // two mended Counts are found at the opening and carry 0, 0 and "file".
    const SFindingCase cases[] = {
        {"no Metadata", BuildPdf(noMeta), PDF::kCompliancePDFA1b, 0x00418604, 0x10000, 0, 1, "catalog"},
        {"catalog AA", BuildPdf(Document(" /AA << >>")), PDF::kCompliancePDFA1b, 0x00418608, 0x8000, 0, 1, "catalog"},
        {"wrong Count", BuildPdf(Document("", "", "3")), PDF::kCompliancePDFA1b, 0x80410404, 0x2, 1, 2, "pages"},
        // Counts the page tree mends when the file opens, before the tree check reads them.
        {"Count beyond the objects", BuildPdf(Document("", "", "9999999999")), PDF::kCompliancePDFA1b, 0x80410404,
         0x2, 0, 0, "file"},
        {"Count not a number", BuildPdf(Document("", "", "5 0 R")), PDF::kCompliancePDFA1b, 0x80410404, 0x2, 0, 0, "file"},
        {"no MediaBox", BuildPdf(noBox), PDF::kCompliancePDFA1b, 0x80410604, 0x2, 1, 3, "page"},
        {"Contents not a stream", BuildPdf(badContents), PDF::kCompliancePDFA1b, 0x80410603, 0x2, 1, 3,
         "content of page"},
        {"no ID", BuildPdf(Document(), ""), PDF::kCompliancePDFA1b, 0x00418111, 0x10000, 0, 0, "file"},
        {"no binary comment", BuildPdf(Document(), " /ID [<01> <01>]", "%PDF-1.4\n"), PDF::kCompliancePDFA1b,
         0x00418107, 0x1, 0, 0, "file"},
        {"header format", BuildPdf(Document(), " /ID [<01> <01>]", "%PDF-1.7 \n%\xE2\xE3\xCF\xD3\n"),
         PDF::kCompliancePDFA2b, 0x0041811B, 0x1, 0, 0, "file"},
        {"header without version", BuildPdf(Document(), " /ID [<01> <01>]", "%PDF-a.4\n%\xE2\xE3\xCF\xD3\n"),
         PDF::kCompliancePDFA1b, 0x0041811B, 0x1, 0, 0, "file"},
        {"page box too small", BuildPdf(Document("", " /CropBox [0 0 2 200]")), PDF::kCompliancePDFA2b, 0x00418315,
         0x2, 1, 3, "page"},
        // An element that refers to no object counts as 0 (it once crashed the check).
        {"page box element missing", BuildPdf(Document("", " /CropBox [0 0 99 0 R 200]")), PDF::kCompliancePDFA2b,
         0x00418315, 0x2, 1, 3, "page"},
        {"page AA", BuildPdf(Document("", " /AA << >>")), PDF::kCompliancePDFA1b, 0x00418608, 0x8000, 1, 3, "page"},
    };
    for (const SFindingCase& c : cases) {
        SOptions o;
        o.m_nLevel = c.m_nLevel;
        const SResult r = Check(c.m_bytes, o);
        ASSERT_TRUE(r.m_bOpened) << c.m_szName;
        const SRecord* p = r.Find(c.m_nCode);
        // A fatal assertion, because p is read below. It leaves the whole test, so the cases after
        // a missing finding do not run.
        ASSERT_NE(p, nullptr) << c.m_szName;
        // The category comes from the listener and the place from the record: SRecord holds no
        // category.
        EXPECT_EQ(r.CategoryOf(c.m_nCode), c.m_nCategory) << c.m_szName;
        EXPECT_EQ(p->m_nPage, c.m_nPage) << c.m_szName;
        EXPECT_EQ(p->m_nObject, c.m_nObject) << c.m_szName;
        EXPECT_EQ(p->m_context, c.m_szContext) << c.m_szName;
        EXPECT_FALSE(r.m_bConforming) << c.m_szName;
    }
}

// The header's version: PDF/A-1 tests none (a 2.0 header conforms) but rejects a header whose
// version does not read; PDF/A-2 wants 1.1 to 1.7.
TEST(Findings, HeaderVersionPerPart) {
    // "%PDF-2.0" and "%PDF-1.4" differ at PDF/A-2 alone, while "%PDF-a.4" has no readable number
    // and is a finding already at PDF/A-1. The second header line carries four bytes above 127,
    // which keeps the binary comment finding out of the way.
    const struct {
        const char* m_szHeader;
        PDF::TPDFCompliance m_nLevel;
        bool m_bFinding;
    } cases[] = {
        {"%PDF-2.0\n%\xE2\xE3\xCF\xD3\n", PDF::kCompliancePDFA1b, false},
        {"%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", PDF::kCompliancePDFA1b, false},
        {"%PDF-a.4\n%\xE2\xE3\xCF\xD3\n", PDF::kCompliancePDFA1b, true},
        {"%PDF-2.0\n%\xE2\xE3\xCF\xD3\n", PDF::kCompliancePDFA2b, true},
        {"%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", PDF::kCompliancePDFA2b, false},
    };
    for (const auto& c : cases) {
        SOptions o;
        o.m_nLevel = c.m_nLevel;
        const SResult r = Check(pdftest::BuildPdf(Document(), " /ID [<01> <01>]", c.m_szHeader), o);
        ASSERT_TRUE(r.m_bValidated) << c.m_szHeader;
        EXPECT_EQ(r.Find(0x0041811B) != nullptr, c.m_bFinding) << c.m_szHeader << " at " << c.m_nLevel;
        // The verdict is compared at PDF/A-1b alone, the level for which the metadata is made. At
        // PDF/A-2b the test looks at the header code and nothing else.
        if (c.m_nLevel == PDF::kCompliancePDFA1b) {
            EXPECT_EQ(r.m_bConforming, !c.m_bFinding) << c.m_szHeader;
        }
    }
}

TEST(Findings, EncryptedFileInPDFA) {
    const std::string plain = pdftest::WriteFile(pdftest::BuildPdf(Document()), "plain");
    const std::string encrypted = plain + ".enc.pdf";
    // The AES copy is written beside the plain file and then read back into memory, because Check
    // takes bytes and writes a file of its own.
    const tooltest::SRun run = tooltest::Shell("qpdf --encrypt '' owner 128 --use-aes=y -- " + tooltest::Quoted(plain) +
                                               " " + tooltest::Quoted(encrypted));
    std::remove(plain.c_str());
    // qpdf ends with 3 when it wrote its output but had warnings, so 3 counts as success. Any
    // other failure, such as a missing tool, skips the test.
    if (run.m_nExit != 0 && run.m_nExit != 3)
        GTEST_SKIP() << "qpdf could not encrypt";
    std::ifstream in(encrypted, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(encrypted.c_str());
    const SResult r = Check(bytes);
    ASSERT_TRUE(r.m_bOpened);
    const SRecord* p = r.Find(0x00418110);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(r.CategoryOf(0x00418110), 0x4u);
    EXPECT_EQ(p->m_context, "encryption");
}

// The base for the other tests: without a change the document gives no finding at all. The loop
// over the flags starts at 1 because object 0 heads the free list and is no object of the file.
TEST(Findings, CleanDocumentConforms) {
    const SResult r = Check(pdftest::BuildPdf(Document()));
    ASSERT_TRUE(r.m_bValidated);
    EXPECT_TRUE(r.m_bConforming);
    // gtest evaluates the streamed part when the assertion fails, which here means that a record
    // exists. Reading m_records[0] is therefore no access to an empty vector.
    EXPECT_TRUE(r.m_records.empty()) << r.m_records[0].m_nCode;
    // The walk read every object: all carry the read flag.
    for (size_t i = 1; i < r.m_flags.size(); ++i)
        EXPECT_TRUE(r.m_flags[i] & 0x800) << i;
}

TEST(Findings, PreAnalysisFlagsAnnotationsWithoutAppearance) {
    // No appearance generator is installed: a visible annotation without AP keeps none.
    std::vector<std::string> objects = Document("", " /Annots [6 0 R 7 0 R 8 0 R]");
    // These become objects 6, 7 and 8. Only the first is expected to get the flag 0x400000: the
    // second is hidden by F, and the third is a link, which is not flagged although it has no AP
    // either.
    objects.push_back("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>");
    objects.push_back("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 2 >>"); // hidden
    objects.push_back("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>");
    SOptions o;
    o.m_bMark = true;
    const SResult r = Check(pdftest::BuildPdf(objects), o);
    ASSERT_GT(r.m_flags.size(), 8u);
    EXPECT_TRUE(r.m_flags[6] & 0x400000);
    EXPECT_FALSE(r.m_flags[7] & 0x400000);
    EXPECT_FALSE(r.m_flags[8] & 0x400000);
    // The same file without SetMarkErrorObjects: the flag must stay off even for object 6, so it
    // is the option that turns the marking on.
    const SResult plain = Check(pdftest::BuildPdf(objects));
    ASSERT_GT(plain.m_flags.size(), 6u);
    EXPECT_FALSE(plain.m_flags[6] & 0x400000);
}

TEST(Findings, DefaultCategories) {
    // The category that follows from a code alone. 0 means that the code has none, as for the stop
    // 0x80410601 and the verdict 0x83410612. Neighbouring codes may differ: 0x80410303 gives 0x1
    // and 0x80410305 gives 0x2.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x00418309, 0x1}, {0x0341851F, 0x1}, {0x80410303, 0x1}, {0x80410112, 0x4},   {0x03418616, 0x80},
        {0x0341852A, 0x100}, {0x8341053E, 0x10000}, {0x8A080001, 0x10000}, {0x0A090002, 0x10000},
        {0x80410601, 0}, {0x83410546, 0}, {0x83410612, 0}, {0x80410404, 0x2}, {0x80410305, 0x2}};
    for (const auto& c : cases)
        EXPECT_EQ(PDF::GetDefaultIssueCategory(c.first), c.second) << std::hex << c.first;
}

TEST(Findings, RepeatsAreCountedAndDetailLinesWritten) {
    // Two annotations of one page with both Dest and A: one record with count 2.
    std::vector<std::string> objects = Document("", " /Annots [6 0 R 7 0 R]");
    // Objects 6 and 7 have the same text, so they give the same code, page and context and differ
    // in object number alone. That difference must not split the record.
    objects.push_back("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [3 0 R /Fit] /A << /S /GoTo /D [3 0 R /Fit] >> >>");
    objects.push_back("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [3 0 R /Fit] /A << /S /GoTo /D [3 0 R /Fit] >> >>");
    const SResult r = Check(pdftest::BuildPdf(objects));
    const SRecord* p = r.Find(0x0041860C);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nCount, 2);
    EXPECT_EQ(p->m_nPage, 1);
    EXPECT_EQ(p->m_context, "link");
    // The line must hold the code, the message and the count 2, and also page 1 and object 6. A
    // merged record thus keeps the object of its first occurrence and not that of object 7.
    bool bLine = false;
    for (const std::string& m : r.m_messages)
        if (m.find("0x0041860C, \"The key Dest is inconsistent with the key A.\", 2\n") != std::string::npos &&
            m.find("\", 1, 6, ") != std::string::npos)
            bLine = true;
    EXPECT_TRUE(bLine) << (r.m_messages.empty() ? std::string() : r.m_messages[0]);
}

TEST(Findings, SummaryLinesInBitOrder) {
    std::vector<std::string> objects = Document(" /AA << >>");
    // This replaces the catalog built above, so the AA passed to Document has no effect and the
    // one written here counts.
    objects[0] = "<< /Type /Catalog /Pages 2 0 R /AA << >> >>"; // 0x8000 (AA) and 0x10000 (no Metadata)
    objects[1] = "<< /Type /Pages /Kids [3 0 R] /Count 2 >>";   // 0x2
    SOptions o;
    o.m_bSummary = true;
    const SResult r = Check(pdftest::BuildPdf(objects), o);
    std::vector<uint32_t> summary;
    // Picks the summary lines out of all reported codes and keeps their order, so the comparison
    // below also checks the sequence.
    for (uint32_t c : r.m_reported)
        if (c >= 0x06420101 && c <= 0x06420113)
            summary.push_back(c);
    // The line for bit n has the code 0x06420101 + n. 0x2 is bit 1 and gives 0x06420102, 0x8000 is
    // bit 15 and gives 0x06420110, and 0x10000 is bit 16 and gives 0x06420111.
    EXPECT_EQ(summary, (std::vector<uint32_t>{0x06420102, 0x06420110, 0x06420111}));
}

TEST(Findings, StopOnFirstErrorEndsTheRun) {
    // Two defects: the Count of 3 and, from the next line, the missing Metadata. The Metadata is
    // checked first, so the Count must stay unseen.
    std::vector<std::string> objects = Document("", "", "3");
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    SOptions o;
    o.m_bStopFirst = true;
    const SResult r = Check(pdftest::BuildPdf(objects), o);
    EXPECT_FALSE(r.m_bValidated);
    // The stop is recorded as a finding of its own. Its category 0 was really seen by the
    // listener, as a code not taken would answer 0xFFFFFFFF.
    ASSERT_NE(r.Find(0x80410601), nullptr);
    EXPECT_EQ(r.CategoryOf(0x80410601), 0u);
    // Only the first finding was made before the stop: the page tree was never reached.
    EXPECT_EQ(r.Find(0x80410404), nullptr);
    EXPECT_TRUE(r.m_bHandlerRestored);
}

TEST(Findings, ConversionHintsCountButKeepConformance) {
    SOptions o;
    o.m_bHints = true;
    const SResult r = Check(pdftest::BuildPdf(Document("", " /Dur 40000")), o);
    ASSERT_NE(r.Find(0x0342831F), nullptr);
    // A hint sets m_bErrorFound but leaves m_bConforming alone, and so the verdict 0x83410612 is
    // not recorded. Code that asks whether a file conforms must not look at m_bErrorFound.
    EXPECT_TRUE(r.m_bErrorFound);
    EXPECT_TRUE(r.m_bConforming);
    EXPECT_EQ(r.Find(0x83410612), nullptr);
    // Without hints nothing is reported for it.
    const SResult plain = Check(pdftest::BuildPdf(Document("", " /Dur 40000")));
    EXPECT_EQ(plain.Find(0x0342831F), nullptr);
    EXPECT_TRUE(plain.m_bConforming);
}

TEST(Findings, WarningsCountOnlyForPDFA) {
    // The same bytes are checked at two levels. At PDF/A-1b the code is recorded and ends
    // conformance; at PDF 1.4 it is not even recorded.
    const std::string bytes = pdftest::BuildPdf(Document("", " /PZ 40000"));
    const SResult pdfa = Check(bytes);
    ASSERT_NE(pdfa.Find(0x0041831F), nullptr);
    EXPECT_FALSE(pdfa.m_bConforming);
    SOptions o;
    o.m_nLevel = PDF::kCompliancePDF14;
    const SResult plain = Check(bytes, o);
    EXPECT_EQ(plain.Find(0x0041831F), nullptr);
    EXPECT_TRUE(plain.m_bConforming);
}

// A non-zero real closer to 0 than 1.175e-38 is rejected at PDF/A-2 and -3, in an object and in
// a content stream; PDF/A-1 has no such limit, and 0 (or -0) is no such real.
TEST(Findings, RealsCloserToZeroThanTheSmallestReal) {
    const std::string tiny = "0." + std::string(40, '0') + "1"; // 1e-41
    // Puts the operators into object 5 and computes Length from them, so a case can give any
    // content without counting bytes.
    auto content = [](const std::string& ops) {
        std::vector<std::string> objects = Document();
        objects[4] = "<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream";
        return objects;
    };
    // The PZ cases put the number into the page object and the line width cases into the content
    // stream. "0." with 37 zeros and "12" is 1.2e-38, just above the limit, and must pass; 1e-41
    // lies below it.
    struct SCase {
        const char* name;
        std::vector<std::string> objects;
        PDF::TPDFCompliance level;
        bool flagged;
    } cases[] = {
        {"PZ at 2b", Document("", " /PZ " + tiny), PDF::kCompliancePDFA2b, true},
        {"negative PZ at 3b", Document("", " /PZ -" + tiny), PDF::kCompliancePDFA3b, true},
        {"PZ at 1b", Document("", " /PZ " + tiny), PDF::kCompliancePDFA1b, false},
        {"PZ 0.0 at 2b", Document("", " /PZ 0.0"), PDF::kCompliancePDFA2b, false},
        {"PZ -0.0 at 2b", Document("", " /PZ -0.0"), PDF::kCompliancePDFA2b, false},
        {"PZ 1.2e-38 at 2b", Document("", " /PZ 0." + std::string(37, '0') + "12"), PDF::kCompliancePDFA2b, false},
        {"line width at 2b", content(tiny + " w 0 0 m n"), PDF::kCompliancePDFA2b, true},
        {"line width at 1b", content(tiny + " w 0 0 m n"), PDF::kCompliancePDFA1b, false},
        {"line width -0.0 at 2b", content("-0.0 w 0.0 0 m n"), PDF::kCompliancePDFA2b, false},
    };
    for (const SCase& c : cases) {
        SOptions o;
        o.m_nLevel = c.level;
        const SResult r = Check(pdftest::BuildPdf(c.objects), o);
        ASSERT_TRUE(r.m_bOpened) << c.name;
        // Compares presence with the expectation, so an unwanted finding fails a case just as a
        // missing one does. The verdict is checked for flagged cases alone.
        EXPECT_EQ(r.Find(0x00418316) != nullptr, c.flagged) << c.name;
        if (c.flagged)
            EXPECT_FALSE(r.m_bConforming) << c.name;
    }
}

TEST(Findings, OpeningFindingsCountInEveryRun) {
    // A wrong startxref: the reader recovers the table while opening.
    std::string bytes = pdftest::BuildPdf(Document());
    // "startxref" and its line feed are 10 characters, so "at" is the first digit of the offset.
    // rfind takes the last one in the file.
    const size_t at = bytes.rfind("startxref\n") + 10;
    // The number stands behind the cross-reference table, so a change of its length moves no
    // object and the offsets in the table stay right. Only the way to the table is broken.
    bytes.replace(at, bytes.find('\n', at) - at, "17");
    SOptions o;
    o.m_nRuns = 2;
    const SResult r = Check(bytes, o);
    ASSERT_TRUE(r.m_bOpened);
    EXPECT_TRUE(r.m_bValidated);
    // Taken after the second run. A finding made once, while opening, must count against that run
    // too.
    EXPECT_FALSE(r.m_bConforming);
    EXPECT_FALSE(r.m_records.empty());
}

TEST(Findings, EarlyEndGivesTheHandlerBack) {
    std::vector<std::string> objects = Document();
    // Pages 2 has node 6 as its kid, and node 6 has 2 again, so the tree is a cycle without a
    // page. The walk has to give up on it.
    objects[1] = "<< /Type /Pages /Kids [6 0 R] /Count 1 >>";
    objects.push_back("<< /Type /Pages /Kids [2 0 R] /Count 1 /Parent 2 0 R >>");
    SOptions o;
    o.m_bSummary = true;
    const SResult r = Check(pdftest::BuildPdf(objects), o);
    EXPECT_FALSE(r.m_bValidated);
    ASSERT_NE(r.Find(0x80410403), nullptr);
    // A run that ends early records no verdict, and the loop below shows that it writes no summary
    // lines either, although they were asked for.
    EXPECT_EQ(r.Find(0x83410612), nullptr);
    for (uint32_t c : r.m_reported)
        EXPECT_FALSE(c >= 0x06420101 && c <= 0x06420113) << std::hex << c;
    EXPECT_TRUE(r.m_bHandlerRestored);
}

TEST(Findings, ErrorAfterAnEarlyEndReachesTheHandler) {
    // After the run the handler handles errors itself again, at its own threshold.
    CTestHandler handler;
    std::vector<std::string> objects = Document();
    objects[1] = "<< /Type /Pages /Kids [6 0 R] /Count 1 >>";
    objects.push_back("<< /Type /Pages /Kids [2 0 R] /Count 1 /Parent 2 0 R >>");
    const std::string path = pdftest::WriteFile(pdftest::BuildPdf(objects), "early-end");
    {
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, &handler));
        PDF::CDocument document(&handler);
        PDF::CValidator v(&document);
        ASSERT_TRUE(v.Open(pInput.Get(), PDF::CTextString(), PDF::kCompliancePDFA1b));
        EXPECT_FALSE(v.Validate());
        // After the run these two go straight to the handler. 0x80410404 lies above the threshold
        // 0x80000000 and is handled; 0x0041831F lies below it and is not.
        BSE::ReportError(&handler, new BSE::CError(0x80410404));
        BSE::ReportError(&handler, new BSE::CError(0x0041831F));
        document.Close();
    }
    // The list holds exactly this code, so nothing from the opening or the cyclic page tree
    // reached OnHandleError: during the run the errors went elsewhere.
    EXPECT_EQ(handler.m_handled, std::vector<uint32_t>{0x80410404});
    std::remove(path.c_str());
}

// A run ended by an error that is no finding of the file (a message code) is not conforming
// and names the stop as its finding; one ended by a finding names that finding alone.
class CThrowingValidator : public PDF::CValidator {
public:
    CThrowingValidator(PDF::CDocument* pDocument, uint32_t nCode) : PDF::CValidator(pDocument), m_nCode(nCode) {}
    // Throws a pointer to a new error from inside the run. The test expects Validate to catch it
    // and answer false.
    bool OnFile(PDF::CFileImpl*) override { throw new BSE::CError(m_nCode); }

private:
    uint32_t m_nCode;
};

TEST(Findings, AnEarlyEndNamesAFinding) {
    // 0x06430001 is a message code, so the record names the stop, 0x80410601, in its place.
    // 0x80410403 is a finding and is recorded as itself, without the stop beside it.
    const struct {
        uint32_t m_nThrown;
        uint32_t m_nNamed;
    } cases[] = {{0x06430001, 0x80410601}, {0x80410403, 0x80410403}};
    const std::string path = pdftest::WriteFile(pdftest::BuildPdf(Document()), "early-end-finding");
    for (const auto& c : cases) {
        CTestHandler handler;
        {
            BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, &handler));
            PDF::CDocument document(&handler);
            CThrowingValidator v(&document, c.m_nThrown);
            v.SetRecordFindings(true);
            ASSERT_TRUE(v.Open(pInput.Get(), PDF::CTextString(), PDF::kCompliancePDFA1b));
            EXPECT_FALSE(v.Validate());
            EXPECT_FALSE(v.m_bConforming) << std::hex << c.m_nThrown;
            // Collects the recorded codes except the verdict. The comparison with a one-element
            // vector then also fails when a second finding was recorded.
            std::vector<uint32_t> codes;
            for (int i = 0; i < v.GetRecorder().GetRecordCount(); ++i)
                if (v.GetRecorder().GetRecord(i)->m_nCode != 0x83410612) // "does not conform"
                    codes.push_back(v.GetRecorder().GetRecord(i)->m_nCode);
            EXPECT_EQ(codes, std::vector<uint32_t>{c.m_nNamed}) << std::hex << c.m_nThrown;
            document.Close();
        }
    }
    std::remove(path.c_str());
}

TEST(Findings, OpenWithoutAComplianceFails) {
    // A file that claims no conformance: its metadata has no PDF/A identification.
    std::vector<std::string> objects = Document();
    objects[3] = "<< /Type /Metadata /Subtype /XML /Length 0 >>\nstream\n\nendstream";
    // The lambda is called at once and yields options with level 0, which names no compliance. The
    // level would have to come from the metadata, and that stream is empty, so Open must fail.
    const SResult r = Check(pdftest::BuildPdf(objects), [] {
        SOptions o;
        o.m_nLevel = 0;
        return o;
    }());
    EXPECT_FALSE(r.m_bOpened);
}

} // namespace
