// The linearized rewrite: classification, page completion, bit streams, the written layout,
// failures that leave the target as it was, and the corpus against qpdf's checker.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "linearizer/pdldriver.h"
#include "linearizer/pdloutput.h"
#include "pd_test_util.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool HaveQpdf() {
    static const bool have = std::system("qpdf --version > /dev/null 2>&1") == 0;
    return have;
}

// qpdf's linearization check of a file: its first line of output.
std::string CheckLinearization(const fs::path& p) {
    const std::string cmd = "qpdf --check-linearization '" + p.string() + "' 2>&1";
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, f) != nullptr)
            out += buffer;
        pclose(f);
    }
    return out;
}

fs::path TempDir(const char* name) {
    fs::path d = fs::temp_directory_path() / (std::string("pdl-") + name + "-" + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// Three pages: page 1 (3) uses fonts 6 and 7... see the bodies.
//  1 catalog: /Pages 2, /Outlines 10, /AcroForm with field 9, /Names 13
//  2 page tree root with /Resources and /MediaBox to inherit
//  3, 4, 5 pages 1 to 3; 3 has no /Resources of its own
//  6 font of pages 1 and 3; 7 font of pages 2 and 3; 8 content of page 2 alone
//  9 a widget of page 1, also a field of the form
//  10 outlines, 11 outline item pointing at page 2; 12 content of page 1
//  13 names: its entry 14 is also used by page 3; 15, 16 contents of page 3 and its own image
std::string ClassifiedDocument() {
    return pdtest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R /AcroForm << /Fields [9 0 R] >> /Names 13 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Resources << /Font << /F1 6 0 R >> >> "
        "/MediaBox [0 0 200 200] /Rotate 90 >>",
        "<< /Type /Page /Parent 2 0 R /Contents 12 0 R /Annots [9 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources << /Font << /F2 7 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Contents 15 0 R /Rotate 0 /Resources << /Font << /F1 6 0 R /F2 7 0 R "
        ">> "
        "/XObject << /I 16 0 R /N 14 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
        "<< /Length 10 >>\nstream\nBT ET q Q \nendstream",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [0 0 10 10] /P 3 0 R >>",
        "<< /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >>",
        "<< /Title (two) /Parent 10 0 R /Dest [4 0 R /Fit] >>",
        "<< /Length 10 >>\nstream\nBT ET q Q \nendstream",
        "<< /Dests << /Names [(a) 14 0 R] >> >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 1 >>\nstream\n \nendstream",
        "<< /Length 10 >>\nstream\nBT ET q Q \nendstream",
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Length 1 >>\nstream\nx\nendstream",
    });
}

TEST(Classify, ObjectsGoWhereTheCheckerExpectsThem) {
    const std::string pdf = ClassifiedDocument();
    PDLInput input;
    ASSERT_TRUE(input.OpenBuffer(pdf.data(), static_cast<std::int64_t>(pdf.size())));
    ASSERT_TRUE(input.Classify());
    EXPECT_EQ(input.PageCountFound(), 3);
    const std::map<int, int> expected = {
        {1, kPDLCatalog},      {2, kPDLOther},     {3, kPDLFirstPage},    {4, kPDLPagePrivate},
        {5, kPDLPagePrivate},  {6, kPDLFirstPage}, {7, kPDLShared},       {8, kPDLPagePrivate},
        {9, kPDLOpenDocument}, {10, kPDLOutline},  {11, kPDLOutline},     {12, kPDLFirstPage},
        {13, kPDLOther},       {14, kPDLOther},    {15, kPDLPagePrivate}, {16, kPDLPagePrivate},
    };
    for (const auto& [n, c] : expected)
        EXPECT_EQ(input.ClassOf(n), c) << "object " << n;
    // Page objects come first in their lists; the outlines list starts with /Outlines.
    ASSERT_FALSE(input.FirstPageObjects().empty());
    EXPECT_EQ(input.FirstPageObjects().front(), 3);
    EXPECT_EQ(input.PagePrivateObjects(2).front(), 4);
    EXPECT_EQ(input.OutlineObjects().front(), 10);
    // The font of pages 2 and 3 is shared once; page 3 names it and the first page's font.
    EXPECT_EQ(input.SharedObjects(), std::vector<std::int64_t>{7});
    EXPECT_EQ(input.PageSharedIds(2).size(), 1u);
    EXPECT_EQ(input.PageSharedIds(3).size(), 2u);
    EXPECT_TRUE(input.IsMissing(99));
    EXPECT_FALSE(input.OutlinesFirst());
}

TEST(Classify, PageCompletionTakesTheNearestAncestorAndStopsAtALoop) {
    // The page's parent 3 holds /MediaBox, grandparent 2 /Rotate and /Resources; node 4 is a
    // /Parent loop (4 -> 4) that must end the climb.
    const std::string pdf = pdtest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 180 /Resources << /ProcSet [/PDF] >> /MediaBox [0 0 "
        "9 9] >>",
        "<< /Type /Pages /Kids [5 0 R] /Count 1 /Parent 2 0 R /MediaBox [0 0 5 5] >>",
        "<< /Type /Pages /Parent 4 0 R /Rotate 270 >>",
        "<< /Parent 3 0 R /Contents 6 0 R >>",
        "<< /Length 0 >>\nstream\n\nendstream",
    });
    PDLInput input;
    ASSERT_TRUE(input.OpenBuffer(pdf.data(), static_cast<std::int64_t>(pdf.size())));
    std::unique_ptr<PDObj> page(input.LoadObject(5));
    ASSERT_NE(page, nullptr);
    input.CompletePage(page->Value());
    PDDict* d = page->Value()->Dict();
    ASSERT_NE(d->Get("/MediaBox"), nullptr);
    EXPECT_EQ(d->Get("/MediaBox")->First()->Next()->Next()->Number(), 5); // the parent's, not the root's
    EXPECT_EQ(d->Get("/Rotate")->Number(), 180);
    EXPECT_NE(d->Get("/Resources"), nullptr);
    EXPECT_NE(d->Get("/CropBox"), nullptr);
    EXPECT_EQ(d->Get("/Type")->Text().Compare("/Page"), 0);
    EXPECT_EQ(d->Get("/Count"), nullptr);

    std::unique_ptr<PDObj> looped(input.LoadObject(4));
    ASSERT_NE(looped, nullptr);
    input.CompletePage(looped->Value()); // ends although its parent is itself
}

TEST(BitStream, WidthsAndPacking) {
    struct SCase {
        std::vector<std::int64_t> values;
        bool relative;
        unsigned width;
        std::uint32_t least, bits;
        std::vector<unsigned char> data;
    };
    const SCase cases[] = {
        {{1000, 1200, 1100}, true, 255, 1000, 8, {0, 200, 100}},
        {{7, 7, 7}, true, 255, 7, 0, {}},
        {{}, true, 255, 0, 0, {}},
        {{0, 1, 0, 1}, false, 255, 0, 1, {0x50}},
        {{3, 0}, false, 4, 0, 4, {0x30}},
        {{5}, false, 255, 0, 3, {0xA0}},
    };
    for (const SCase& c : cases) {
        const PDBitStream s(c.values, c.relative, c.width);
        EXPECT_EQ(s.GetLeast(), c.least);
        EXPECT_EQ(s.GetBits(), c.bits);
        EXPECT_EQ(s.GetData(), c.data);
    }
}

// The layout of a rewrite in memory: header, the linearization dictionary first with the
// file's length, the first-page trailer's startxref 0, the last startxref at the first section.
TEST(Rewrite, LayoutOfAMemoryRewrite) {
    const std::string pdf = ClassifiedDocument();
    std::vector<unsigned char> out;
    SPDLRewrite job;
    ASSERT_EQ(PDLRewriteMemory(pdf.data(), static_cast<std::int64_t>(pdf.size()), out, job), kPDLOk)
        << job.m_detail;
    const std::string s(out.begin(), out.end());
    EXPECT_EQ(s.rfind("%PDF-1.7\r\n%\xE2\xE3\xCF\xD3\r\n", 0), 0u);
    const std::size_t lin = s.find("/Linearized 1 /L ");
    ASSERT_NE(lin, std::string::npos);
    EXPECT_LT(lin, 200u);
    EXPECT_EQ(std::stoll(s.substr(lin + 17)), static_cast<long long>(s.size()));
    EXPECT_NE(s.find("startxref\r\n0\r\n%%EOF"), std::string::npos);
    const std::size_t first = s.find("xref\r\n");
    const std::size_t last = s.rfind("startxref\r\n");
    EXPECT_EQ(std::stoll(s.substr(last + 11)), static_cast<long long>(first));
    // Inherited attributes went into the pages (page 1 and 2 get /Rotate 90, page 3 keeps its
    // own); the tree node keeps its structure only.
    std::size_t rotations = 0;
    for (std::size_t p = s.find("/Rotate 90"); p != std::string::npos; p = s.find("/Rotate 90", p + 1))
        ++rotations;
    EXPECT_EQ(rotations, 2u);
    const std::size_t node = s.find("/Type /Pages");
    ASSERT_NE(node, std::string::npos);
    const std::size_t nodeEnd = s.find("endobj", node);
    EXPECT_EQ(s.substr(s.rfind(" obj", node), nodeEnd - s.rfind(" obj", node)).find("/MediaBox"),
              std::string::npos);
    if (HaveQpdf()) {
        const fs::path dir = TempDir("layout");
        { std::ofstream(dir / "out.pdf", std::ios::binary) << s; }
        EXPECT_NE(CheckLinearization(dir / "out.pdf").find("no linearization errors"), std::string::npos)
            << CheckLinearization(dir / "out.pdf");
        fs::remove_all(dir);
    }
}

// A signature's placeholders come through the rewrite whole, so that the signer can fill them
// in place: the /Contents hexadecimal string with its width (on no line break), and the
// /ByteRange array with room for four offsets of a linearized file (at most 10 digits each).
TEST(Rewrite, SignaturePlaceholdersKeepTheirWidth) {
    const std::string zeros(2 * 6000, '0');
    const std::string pdf = pdtest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [0 0 0 0] /F 132 /P 3 0 R /V 5 0 R >>",
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Contents <" + zeros +
            "> /ByteRange [0 2147483647 2147483647 2147483647] /M (D:20260101000000Z) >>",
    });
    std::vector<unsigned char> out;
    SPDLRewrite job;
    ASSERT_EQ(PDLRewriteMemory(pdf.data(), static_cast<std::int64_t>(pdf.size()), out, job), kPDLOk)
        << job.m_detail;
    const std::string s(out.begin(), out.end());
    EXPECT_NE(s.find("<" + zeros + ">"), std::string::npos);
    const std::size_t range = s.find("/ByteRange");
    ASSERT_NE(range, std::string::npos);
    const std::size_t open = s.find('[', range), close = s.find(']', range);
    ASSERT_LT(open, close);
    EXPECT_GE(close + 1 - open, std::string("[0 4294967295 4294967295 4294967295]").size());
    std::istringstream values(s.substr(open + 1, close - open - 1));
    long long a = -1, b = -1, c = -1, d = -1;
    values >> a >> b >> c >> d;
    EXPECT_EQ(std::vector<long long>({a, b, c, d}), std::vector<long long>({0, 2147483647, 2147483647, 2147483647}));
}

TEST(Rewrite, RefusalsAndTheTargetLeftAsItWas) {
    const fs::path dir = TempDir("refuse");
    const fs::path target = dir / "target.pdf";
    { std::ofstream(target, std::ios::binary) << "old contents"; }
    struct SCase {
        std::string input;
        int keyBits; // encrypted output asked with this key length (0: not asked)
        EPDLResult expected;
    };
    const std::string good = ClassifiedDocument();
    const std::string encrypted =
        pdtest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                         "<< /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P -4 >>"},
                        "/Encrypt 3 0 R /ID [<00><00>]");
    const std::string publicKey =
        pdtest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                         "<< /Filter /Adobe.PubSec /V 4 /R 4 >>"},
                        "/Encrypt 3 0 R /ID [<00><00>]");
    const std::string noPages =
        pdtest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
    const std::string directOutlines = pdtest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R /Outlines << /Count 0 >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>"});
    const SCase cases[] = {
        {"not a pdf", 0, kPDLCannotOpen},
        {directOutlines, 0, kPDLFailed},
        {encrypted, 0, kPDLEncrypted}, // /O and /U too short for revision 2
        {publicKey, 0, kPDLEncrypted},
        {good, 8, kPDLEncryptOutput}, // no key length of the standard handler
        {noPages, 0, kPDLNoPages},
    };
    for (const SCase& c : cases) {
        { std::ofstream(dir / "in.pdf", std::ios::binary) << c.input; }
        SPDLRewrite job;
        job.m_encrypt = c.keyBits != 0;
        job.m_keyBits = c.keyBits;
        EXPECT_EQ(PDLRewriteFile((dir / "in.pdf").c_str(), target.c_str(), job), c.expected);
        EXPECT_EQ(ReadAll(target), "old contents");
    }
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir))
        (void)e, ++files;
    EXPECT_EQ(files, 2u); // no temporary file is left
    fs::remove_all(dir);
}

// Under a file size limit the write fails: the rewrite answers false, the old target stays
// byte for byte and no temporary file is left.
TEST(Rewrite, FileSizeLimitLeavesTheOldFile) {
    const fs::path dir = TempDir("ulimit");
    const fs::path target = dir / "target.pdf";
    std::string big = pdtest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
        "<< /Length 200000 /Filter /ASCIIHexDecode >>\nstream\n" + std::string(200000, '0') + "\nendstream",
    });
    { std::ofstream(dir / "in.pdf", std::ios::binary) << big; }
    { std::ofstream(target, std::ios::binary) << "old contents"; }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
        SPDLRewrite job;
        _exit(PDLRewriteFile((dir / "in.pdf").c_str(), target.c_str(), job) == kPDLOk ? 0 : 7);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(ReadAll(target), "old contents");
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir))
        (void)e, ++files;
    EXPECT_EQ(files, 2u);
    // Without the limit the same rewrite succeeds.
    SPDLRewrite job;
    EXPECT_EQ(PDLRewriteFile((dir / "in.pdf").c_str(), target.c_str(), job), kPDLOk);
    EXPECT_NE(ReadAll(target), "old contents");
    fs::remove_all(dir);
}

// The sample corpus: every file rewritten by path and in memory passes qpdf's check.
TEST(Rewrite, SampleCorpusPassesTheLinearizationCheck) {
    if (!HaveQpdf())
        GTEST_SKIP() << "qpdf is not installed";
    const fs::path dir = TempDir("corpus");
    int checked = 0;
    for (const auto& e : fs::recursive_directory_iterator(std::string(PDFA_SHARED_DIR) + "/corpus/samples")) {
        if (e.path().extension() != ".pdf")
            continue;
        SPDLRewrite job;
        const fs::path out = dir / "out.pdf";
        const EPDLResult r = PDLRewriteFile(e.path().c_str(), out.c_str(), job);
        if (r == kPDLNoPages)
            continue;
        ASSERT_EQ(r, kPDLOk) << e.path() << ": " << job.m_detail;
        EXPECT_NE(CheckLinearization(out).find("no linearization errors"), std::string::npos)
            << e.path() << ": " << CheckLinearization(out);
        const std::string data = ReadAll(e.path());
        std::vector<unsigned char> memory;
        ASSERT_EQ(PDLRewriteMemory(data.data(), static_cast<std::int64_t>(data.size()), memory, job), kPDLOk);
        EXPECT_EQ(memory.size(), fs::file_size(out)) << e.path();
        ++checked;
    }
    EXPECT_GT(checked, 5);
    fs::remove_all(dir);
}

} // namespace

namespace {

// A file with a cross-reference stream: objects 1 to 4 as they are, object 5 inside the object
// stream 6, the cross-reference stream 7.
std::string ObjectStreamFile(const std::vector<std::string>& plain, const std::string& compressed) {
    std::string s = "%PDF-1.5\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        offsets.push_back(s.size());
        s += std::to_string(i + 1) + " 0 obj\n" + plain[i] + "\nendobj\n";
    }
    const std::string head = "5 0 ";
    const std::string data = head + compressed;
    offsets.push_back(0); // 5: in the stream
    offsets.push_back(s.size());
    s += "6 0 obj\n<< /Type /ObjStm /N 1 /First " + std::to_string(head.size()) + " /Length " +
         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    const std::size_t xref = s.size();
    std::string rows;
    auto row = [&](int type, std::size_t field, int index) {
        rows += static_cast<char>(type);
        for (int k = 3; k >= 0; --k)
            rows += static_cast<char>((field >> (8 * k)) & 0xFF);
        rows += static_cast<char>((index >> 8) & 0xFF);
        rows += static_cast<char>(index & 0xFF);
    };
    row(0, 0, 0);
    for (std::size_t i = 0; i < plain.size(); ++i)
        row(1, offsets[i], 0);
    row(2, 6, 0);
    row(1, offsets[5], 0);
    row(1, xref, 0);
    s += "7 0 obj\n<< /Type /XRef /Size 8 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) +
         " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return s;
}

// A page whose font stands in an object stream that nothing read before the rewrite keeps the
// font (objects of object streams are read also while the classification reads headers only).
TEST(Rewrite, ObjectsOfObjectStreamsAreKept) {
    const std::string content = "BT /F1 12 Tf 10 10 Td (Kept) Tj ET";
    const std::string pdf = ObjectStreamFile(
        {"<< /Type /Catalog /Pages 2 0 R >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>",
         "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    SPDLRewrite job;
    std::vector<unsigned char> out;
    ASSERT_EQ(PDLRewriteMemory(pdf.data(), static_cast<std::int64_t>(pdf.size()), out, job), kPDLOk)
        << job.m_detail;
    const std::string s(out.begin(), out.end());
    EXPECT_NE(s.find("/Helvetica"), std::string::npos);
    EXPECT_NE(s.find("/F1"), std::string::npos);
    if (HaveQpdf()) {
        const fs::path dir = TempDir("ostream");
        { std::ofstream(dir / "in.pdf", std::ios::binary) << pdf; }
        { std::ofstream(dir / "out.pdf", std::ios::binary) << s; }
        EXPECT_EQ(std::system(("qpdf --check '" + (dir / "in.pdf").string() + "' > /dev/null 2>&1").c_str()),
                  0);
        EXPECT_NE(CheckLinearization(dir / "out.pdf").find("no linearization errors"), std::string::npos)
            << CheckLinearization(dir / "out.pdf");
        fs::remove_all(dir);
    }
}

// A reference to an object that is null is dropped like one to a missing object: the checker
// counts no such object for the page.
TEST(Rewrite, NullObjectsAreNoObjects) {
    const std::string pdf = pdtest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
        "null",
    });
    PDLInput input;
    ASSERT_TRUE(input.OpenBuffer(pdf.data(), static_cast<std::int64_t>(pdf.size())));
    ASSERT_TRUE(input.Classify());
    EXPECT_TRUE(input.IsMissing(4));
    EXPECT_EQ(input.FirstPageObjects(), std::vector<std::int64_t>{3});
    SPDLRewrite job;
    std::vector<unsigned char> out;
    ASSERT_EQ(PDLRewriteMemory(pdf.data(), static_cast<std::int64_t>(pdf.size()), out, job), kPDLOk);
    const std::string s(out.begin(), out.end());
    EXPECT_EQ(s.find("/Contents"), std::string::npos);
    if (HaveQpdf()) {
        const fs::path dir = TempDir("null");
        { std::ofstream(dir / "out.pdf", std::ios::binary) << s; }
        EXPECT_NE(CheckLinearization(dir / "out.pdf").find("no linearization errors"), std::string::npos);
        fs::remove_all(dir);
    }
}

} // namespace

namespace {

// A page that the page tree lists twice is two pages: the second is written as a copy of its
// own, so that the page count and the hint tables agree with what the checkers read.
TEST(Rewrite, APageListedTwiceBecomesTwoPages) {
    const std::string pdf = pdtest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 /MediaBox [0 0 100 100] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
        "<< /Length 10 >>\nstream\nBT ET q Q \nendstream",
    });
    PDLInput input;
    ASSERT_TRUE(input.OpenBuffer(pdf.data(), static_cast<std::int64_t>(pdf.size())));
    ASSERT_TRUE(input.Classify());
    ASSERT_EQ(input.PageCountFound(), 3);
    const std::int64_t copy = input.PageObject(3);
    EXPECT_GT(copy, 5);
    EXPECT_EQ(input.CopiedPage(copy), 3);
    EXPECT_EQ(input.PageObject(1), 3);
    SPDLRewrite job;
    std::vector<unsigned char> out;
    ASSERT_EQ(PDLRewriteMemory(pdf.data(), static_cast<std::int64_t>(pdf.size()), out, job), kPDLOk);
    PDLInput again;
    ASSERT_TRUE(again.OpenBuffer(out.data(), static_cast<std::int64_t>(out.size())));
    ASSERT_TRUE(again.Classify());
    EXPECT_EQ(again.PageCountFound(), 3);
    EXPECT_EQ(again.CopiedPage(again.PageObject(3)), 0); // three page objects of their own
    if (HaveQpdf()) {
        const fs::path dir = TempDir("twice");
        { std::ofstream(dir / "out.pdf", std::ios::binary) << std::string(out.begin(), out.end()); }
        EXPECT_NE(CheckLinearization(dir / "out.pdf").find("no linearization errors"), std::string::npos)
            << CheckLinearization(dir / "out.pdf");
        fs::remove_all(dir);
    }
}

} // namespace
