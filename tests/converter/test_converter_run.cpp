// The conversion run in process: the linearized rewrite through writer doubles (success and
// failure, file and memory outputs), the size limit on the copy road and within the copy, document-information
// entries that make the run convert, the output of a copy without output stream, and the input
// released before the post analysis.
#include "../pdf/objects/reader_test_util.h"
#include "converter_test_util.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/linearize.h"
#include "pdf/objects/utilities.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"

namespace convrun {

namespace fs = std::filesystem;
using convtest::CLog;
using TStreamPtr = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>;

// The tests set PDF/A-1b for this input. Without extra work to do the run then copies it instead
// of converting it, so the copy road tests depend on it conforming.
const std::string kConforming = PDFA_SHARED_DIR "/corpus/samples/021-pdfa/crazyones-pdfa.pdf";
// Input for the tests that set no compliance. The release test at the end also counts on its three
// fonts, each with its /Widths array as an indirect object.
const std::string kPlain = PDFA_SHARED_DIR "/corpus/samples/006-pdflatex-outline/pdflatex-outline.pdf";

// Reads in binary mode, so sizes and comparisons are exact to the byte. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A writer double: copies the input and appends a comment, or fails.
class CWriterDouble : public PDF::ILinearizedWriter {
public:
    explicit CWriterDouble(bool bSucceed) : m_bSucceed(bSucceed) {}
    // Both outcomes count as a call and record the input's path. The failing one leaves a broken
    // file at szOut on purpose, so that a test can tell whether the converter lets it reach the
    // output.
    bool RewriteFile(const char* szIn, const char* szOut, const PDF::CString&, const PDF::SLinearizeOptions&,
                     BSE::IErrorContext*, int*) override {
        ++m_nCalls;
        m_inputPath = szIn;
        if (!m_bSucceed) {
            std::ofstream(szOut, std::ios::binary) << "partial";
            return false;
        }
        // szIn and szOut must be different files, since opening szOut truncates it and szIn is
        // read within the same statement. The unnamed stream closes at the end of the statement,
        // so the file is complete when the method returns.
        std::ofstream(szOut, std::ios::binary) << ReadAll(szIn) << "%rewritten\n";
        return true;
    }
    // Reads the whole input into a buffer before it touches the target. On failure the target is
    // left as it was, unlike the file variant, which leaves a partial file.
    bool RewriteMemory(BSE::CMemoryStream* pInput, PDF::IByteStream* pTarget, const PDF::CString&,
                       const PDF::SLinearizeOptions&, BSE::IErrorContext*) override {
        ++m_nCalls;
        if (!m_bSucceed)
            return false;
        std::vector<unsigned char> data;
        // The stream may still stand at its end after being written, so it is rewound before
        // reading.
        pInput->Reset();
        pInput->ReadToBuffer(data);
        const std::string tail = "%rewritten\n";
        data.insert(data.end(), tail.begin(), tail.end());
        pTarget->Reset();
        return pTarget->WriteAll(data.data(), data.size());
    }
    int m_nCalls = 0;
    // Set by RewriteFile only; it stays empty after a rewrite in memory.
    std::string m_inputPath;

private:
    bool m_bSucceed;
};

// Installs a writer for the length of a scope and puts the previous one back. It does not own the
// writer: declare the double before the scope, so that the scope ends first and the global pointer
// does not outlive the double.
class CWriterScope {
public:
    // The saved pointer is taken in the initializer list, before the body replaces the global one;
    // in the other order the double itself would be saved.
    explicit CWriterScope(PDF::ILinearizedWriter* p) : m_pSaved(PDF::GetLinearizedWriter()) {
        PDF::SetLinearizedWriter(p);
    }
    ~CWriterScope() { PDF::SetLinearizedWriter(m_pSaved); }

private:
    PDF::ILinearizedWriter* m_pSaved;
};

// A temporary folder of its own for each test, so that counting its entries shows whether a run
// left files behind.
class CFolder {
public:
    CFolder() {
        std::string pattern = (fs::temp_directory_path() / "pdfconvert-run-XXXXXX").string();
        // mkdtemp writes the generated name into the pattern's own buffer, so the same string
        // holds the real path afterwards. If it fails, the path stays empty.
        m_path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~CFolder() {
        // The overload with an error code keeps the destructor from throwing when the folder
        // cannot be removed.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string File(const char* sz) const { return m_path + "/" + sz; }
    // Counts the direct entries and does not go into subfolders.
    size_t Count() const {
        size_t n = 0;
        for (auto it = fs::directory_iterator(m_path); it != fs::directory_iterator(); ++it)
            ++n;
        return n;
    }

private:
    std::string m_path;
};

TStreamPtr OpenInput(const std::string& path, BSE::IErrorContext* pContext) {
    return TStreamPtr(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, pContext));
}

class ConverterRun : public ::testing::Test {
protected:
    // Runs once, before the first test of this fixture. The death test further down does not use
    // the fixture and has to install the services itself.
    static void SetUpTestSuite() { PDF::InstallServices(); }
};

TEST_F(ConverterRun, LinearizedRewriteReplacesTheOutputOnce) {
    CFolder folder;
    CWriterDouble writer(true);
    CWriterScope scope(&writer);
    CLog log;
    const std::string out = folder.File("out.pdf");
    // Declared outside the block because the converter, the input and the output file stream must
    // all be gone before the result file is read and the folder counted.
    int nResult;
    {
        PDF::CFileConverter converter(log.Handler());
        converter.SetLinearize(true);
        converter.m_errorMask = 0;
        converter.m_postAnalysis = false;
        TStreamPtr pInput = OpenInput(kPlain, log.Handler());
        BSE::CObjectPtr<BSE::COutputFileStream> pFile(new BSE::COutputFileStream(out.c_str(), log.Handler()));
        TStreamPtr pOutput(pFile.Get());
        nResult = converter.Convert(pInput, PDF::CTextString(), pOutput);
        // The rewrite read the data where the output file stream keeps it until commit.
        EXPECT_EQ(writer.m_inputPath, pFile->GetTemporaryPath());
        // Convert takes the output pointer by reference and may replace it. After the file rewrite
        // it holds another stream than the one passed in, which is why the test keeps pFile for
        // the commit.
        EXPECT_NE(pOutput.Get(), static_cast<BSE::IBasicStream<unsigned char>*>(pFile.Get()));
        // Lets go of the stream that Convert put there before the temporary file becomes the final
        // one.
        pOutput = nullptr;
        ASSERT_TRUE(pFile->Commit());
    }
    EXPECT_EQ(nResult, 0) << log.Text();
    EXPECT_EQ(writer.m_nCalls, 1);
    const std::string data = ReadAll(out);
    // The marker is 11 bytes long: the percent sign, nine letters and the newline. Finding it at
    // the very end shows that the rewritten data, not the first output, were committed.
    EXPECT_EQ(data.substr(data.size() - 11), "%rewritten\n");
    // The double adds no such word, so it must already be in the data that the converter handed
    // over for the rewrite.
    EXPECT_NE(data.find("linearized"), std::string::npos);
    // Only out.pdf may remain; a second entry would be a temporary file of the rewrite or of the
    // output stream.
    EXPECT_EQ(folder.Count(), 1u);
}

TEST_F(ConverterRun, FailedRewriteKeepsTheCompleteOutputAndNoTemporaryFile) {
    CFolder folder;
    CWriterDouble writer(false);
    CWriterScope scope(&writer);
    CLog log;
    const std::string out = folder.File("out.pdf");
    PDF::CFileConverter converter(log.Handler());
    converter.SetLinearize(true);
    converter.m_errorMask = 0;
    converter.m_postAnalysis = false;
    TStreamPtr pInput = OpenInput(kPlain, log.Handler());
    BSE::CObjectPtr<BSE::COutputFileStream> pFile(new BSE::COutputFileStream(out.c_str(), log.Handler()));
    TStreamPtr pOutput(pFile.Get());
    EXPECT_EQ(converter.Convert(pInput, PDF::CTextString(), pOutput), 4);
    EXPECT_NE(log.Text().find("* Abort conversion: Linearization of the file failed."), std::string::npos)
        << log.Text();
    // Only the output file stream's own file is there, and it holds the whole unlinearized file.
    EXPECT_EQ(folder.Count(), 1u);
    // Nothing has been committed, so the data are still at the temporary path and out.pdf does not
    // exist yet.
    const std::string data = ReadAll(pFile->GetTemporaryPath());
    ASSERT_GT(data.size(), 6u);
    EXPECT_NE(data.rfind("%%EOF"), std::string::npos);
    // This is the text the failing double wrote to its own target; it must not have replaced the
    // good output.
    EXPECT_EQ(data.find("partial"), std::string::npos);
    pOutput = nullptr;
    // With both references dropped, the uncommitted stream takes its temporary file along. The
    // converter is still alive here, so the count of 0 also shows that it keeps no hold on the
    // stream.
    pFile = nullptr;
    EXPECT_EQ(folder.Count(), 0u);
}

TEST_F(ConverterRun, SizeLimitHoldsForTheLinearizedOutput) {
    CWriterDouble writer(true);
    CWriterScope scope(&writer);
    // Runs one conversion with the given limit, 0 meaning none, and returns the exit code with the
    // output's length. The log is copied out because it ends with the lambda.
    auto run = [](int64_t nLimit, std::string& text) {
        CLog log;
        PDF::CFileConverter converter(log.Handler());
        converter.SetLinearize(true);
        converter.m_errorMask = 0;
        converter.m_postAnalysis = false;
        converter.m_outputSizeLimit = nLimit;
        TStreamPtr pInput = OpenInput(kPlain, log.Handler());
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
        TStreamPtr pOutput(pMemory.Get());
        const int nResult = converter.Convert(pInput, PDF::CTextString(), pOutput);
        text = log.Text();
        return std::make_pair(nResult, pMemory->GetLength());
    };
    std::string text;
    const auto unlimited = run(0, text);
    ASSERT_EQ(unlimited.first, 0) << text;
    // The rewrite adds 11 bytes: a limit that the first output meets and the rewrite does not.
    const auto limited = run(unlimited.second - 11 + 5, text);
    // If the unlimited run gave 10000 bytes, the first output has 9989 and the limit is 9994: the
    // first output fits with 5 bytes to spare, the rewritten one is 6 bytes too long.
    EXPECT_EQ(limited.first, 4) << text;
    EXPECT_NE(text.find("* Abort conversion: The analysis has been stopped."), std::string::npos) << text;
}

TEST_F(ConverterRun, LinearizedRewriteOfAMemoryOutput) {
    CWriterDouble writer(true);
    CWriterScope scope(&writer);
    CLog log;
    PDF::CFileConverter converter(log.Handler());
    converter.SetLinearize(true);
    converter.m_errorMask = 0;
    TStreamPtr pInput = OpenInput(kPlain, log.Handler());
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
    TStreamPtr pOutput(pMemory.Get());
    const int nResult = converter.Convert(pInput, PDF::CTextString(), pOutput);
    // The post analysis is left at its default here, unlike in the file test, so a run that ends
    // with 6 is accepted as well as 0.
    EXPECT_TRUE(nResult == 0 || nResult == 6) << nResult << log.Text();
    std::vector<unsigned char> data;
    // Read through pMemory and not pOutput, which shows that the rewrite ended up in the stream
    // the caller passed in.
    pMemory->Reset();
    pMemory->ReadToBuffer(data);
    const std::string text(data.begin(), data.end());
    EXPECT_EQ(text.substr(text.size() - 11), "%rewritten\n");
}

TEST_F(ConverterRun, SizeLimitHoldsOnTheCopyRoad) {
    CLog log;
    PDF::CFileConverter converter(log.Handler());
    converter.SetCompliance(PDF::kCompliancePDFA1b);
    converter.m_outputSizeLimit = 1000;
    TStreamPtr pInput = OpenInput(kConforming, log.Handler());
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
    TStreamPtr pOutput(pMemory.Get());
    EXPECT_EQ(converter.Convert(pInput, PDF::CTextString(), pOutput), 4) << log.Text();
    EXPECT_NE(log.Text().find("* Abort conversion: The analysis has been stopped."), std::string::npos)
        << log.Text();
    // A file beyond the limit must leave no beginning of a copy behind; the output stays empty.
    EXPECT_EQ(pMemory->GetLength(), 0);
}

// Three pages of lines, each page showing an image of noise in 16 levels that the output
// Flate-encodes as it writes it: the encoder's rest, written when it is released, is larger than
// the writer's buffer.
std::string NoisyImageDocument() {
    // An object's number is its place in this list plus one: 1 the catalog, 2 the page tree, then
    // page and content in turn (3 and 4, 5 and 6, 7 and 8), and 9 the image that all three pages
    // share.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Count 3 /Kids [3 0 R 5 0 R 7 0 R] >>"};
    for (int nPage = 0; nPage < 3; ++nPage) {
        std::string content = "q 100 0 0 100 50 50 cm /Im Do Q\n";
        // The lines come from plain arithmetic, so each call gives the same document. For the
        // first page and k = 1 the line is "37 53 m 71 29 l S"; nPage shifts the numbers so that
        // the three contents differ.
        for (int k = 0; k < 300; ++k)
            content += std::to_string((k * 37 + nPage * 11) % 600) + " " + std::to_string(k * 53 % 800) + " m " +
                       std::to_string(k * 71 % 600) + " " + std::to_string((k * 29 + nPage) % 800) + " l S\n";
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im 9 0 R "
                         ">> >> /Contents " + std::to_string(4 + 2 * nPage) + " 0 R >>");
        bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    std::string image;
    // A fixed seed gives the same noise on every run. The unsigned 32-bit multiplication below
    // wraps around by definition.
    uint32_t nRandom = 12345;
    for (int k = 0; k < 120 * 120 * 3; ++k) {
        nRandom = nRandom * 1103515245u + 12345u;
        // Keeps four bits, a value from 0 to 15, in a byte of its own. The 43200 bytes thus carry
        // about 21600 bytes of information, so Flate can roughly halve them but hardly do better.
        image += static_cast<char>((nRandom >> 16) & 15);
    }
    bodies.push_back("<< /Type /XObject /Subtype /Image /Width 120 /Height 120 /ColorSpace /DeviceRGB "
                     "/BitsPerComponent 8 /Length " + std::to_string(image.size()) + " >>\nstream\n" + image +
                     "\nendstream");
    return readertest::MakePdf(bodies);
}

// The result and the log of converting the document into memory under the limit (0: none), and
// the length of the output.
int ConvertUnderLimit(const std::string& document, int64_t nLimit, std::string& text, int64_t& nLength) {
    CLog log;
    PDF::CFileConverter converter(log.Handler());
    converter.m_outputSizeLimit = nLimit;
    auto pMemoryInput = readertest::MemoryOf(document);
    TStreamPtr pInput(pMemoryInput.Get());
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
    TStreamPtr pOutput(pMemory.Get());
    const int nResult = converter.Convert(pInput, PDF::CTextString(), pOutput);
    text = log.Text();
    // Asked of pMemory, since Convert may have put another stream into pOutput.
    nLength = pMemory->GetLength();
    return nResult;
}

// Wherever the limit falls (in a header, in an object, in the data an encoder writes when it is
// released, in the cross-reference section), the run ends with 4 and the abort as its last line,
// in a process that exits normally.
TEST(ConverterRunDeathTest, SizeLimitWithinTheCopyEndsWithTheAbortNeverASignal) {
    PDF::InstallServices();
    const std::string document = NoisyImageDocument();
    std::string text;
    int64_t nFull = 0;
    // The limits below are derived from this length, so the test cannot go on without it.
    ASSERT_EQ(ConvertUnderLimit(document, 0, text, nFull), 0) << text;
    // The output's length varies by a few bytes from run to run (its dates).
    int64_t nLength = 0;
    EXPECT_EQ(ConvertUnderLimit(document, nFull + 64, text, nLength), 0) << text;
    // The list mixes small limits with ones relative to the full length. The last stays 200 bytes
    // below it, more than the few bytes by which the length varies, so it is sure to be exceeded.
    for (const int64_t nLimit : {int64_t{1}, int64_t{100}, int64_t{1316}, int64_t{1949}, int64_t{8000}, int64_t{16000},
                                 int64_t{25000}, nFull / 2, nFull - 200}) {
        // The block runs in a child process, of which the parent sees only the exit code and
        // stderr. The log is therefore printed there and the conversion's result becomes the exit
        // code.
        EXPECT_EXIT(
            {
                std::string log;
                int64_t nLength = 0;
                const int nResult = ConvertUnderLimit(document, nLimit, log, nLength);
                std::fputs(log.c_str(), stderr);
                std::_Exit(nLength <= nLimit ? nResult : 99);
            },
            ::testing::ExitedWithCode(4), "\\* Abort conversion: The analysis has been stopped\\.\n$")
            << "limit " << nLimit << " of " << nFull;
    }
}

TEST_F(ConverterRun, InformationEntriesMakeTheRunConvert) {
    CLog log;
    PDF::CFileConverter converter(log.Handler());
    converter.m_errorMask = 0;
    converter.m_postAnalysis = false;
    converter.SetCompliance(PDF::kCompliancePDFA1b);
    // The same input and compliance without an entry would only be copied, and a copy could not
    // carry the new title. The casts pass the UTF-16 literals as the unsigned short strings the
    // call takes.
    converter.SetInfoEntry(reinterpret_cast<const unsigned short*>(u"Title"),
                           reinterpret_cast<const unsigned short*>(u"A title set"));
    TStreamPtr pInput = OpenInput(kConforming, log.Handler());
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
    TStreamPtr pOutput(pMemory.Get());
    EXPECT_EQ(converter.Convert(pInput, PDF::CTextString(), pOutput), 0) << log.Text();
    EXPECT_EQ(log.Text().find("will be copied only"), std::string::npos) << log.Text();
    std::vector<unsigned char> data;
    pMemory->Reset();
    pMemory->ReadToBuffer(data);
    // Searches the raw bytes, so the title has to stand somewhere uncompressed and in one byte per
    // character.
    EXPECT_NE(std::string(data.begin(), data.end()).find("A title set"), std::string::npos);
}

TEST_F(ConverterRun, CopyWithoutOutputUsesTheInputAndWritesNothing) {
    CLog log;
    PDF::CFileConverter converter(log.Handler());
    TStreamPtr pInput = OpenInput(kConforming, log.Handler());
    converter.SetCompliance(PDF::kCompliancePDFA1b);
    TStreamPtr pOutput;
    const std::string before = ReadAll(kConforming);
    EXPECT_EQ(converter.Convert(pInput, PDF::CTextString(), pOutput), 0) << log.Text();
    // With nothing to write and no output given, the run hands the input stream back as the
    // output.
    EXPECT_EQ(pOutput.Get(), pInput.Get());
    EXPECT_EQ(ReadAll(kConforming), before);
    // After the run: names restored, event list empty, settings kept.
    EXPECT_TRUE(converter.m_inputName.empty());
    EXPECT_EQ(converter.m_events.GetCount(), 0);
    // This test does not set the mask, so the value is the default, still in place after the run;
    // other tests set it to 0.
    EXPECT_EQ(converter.m_errorMask, 0x10F4u);
}

// A PDF/A-1b input whose only finding PDF/A-2 allows.
const std::string kUpgradable =
    PDFA_SHARED_DIR "/corpus/verapdf/PDF_A-1b/6.1 File structure/6.1.12 Implementation limits/veraPDF test "
                    "suite 6-1-12-t02-fail-c.pdf";

// Records what the copy stage sees of the files to embed and the invoice, and takes them out.
class CRecordingConverter : public PDF::CFileConverter {
public:
    using PDF::CFileConverter::CFileConverter;
    // Stands in for the converter's own step and does not call it, so nothing is really embedded.
    void PrepareFilesToEmbed() override {
        m_nFilesSeen = static_cast<int>(m_filesToEmbed.size());
        m_bInvoiceSeen = !m_invoiceFile.IsNull();
        m_nPrepared++;
        // The empty stand-ins are not embedded (a PDF/A-2 output takes no invoice).
        m_filesToEmbed.clear();
        m_invoiceFile = BSE::CObjectPtr<PDF::CEmbeddedFile>();
    }
    // Starts at -1 so that a step that was not reached differs from one that saw no files.
    int m_nFilesSeen = -1;
    bool m_bInvoiceSeen = false;
    int m_nPrepared = 0;
};

TEST_F(ConverterRun, UpgradeRestartsWithTheFilesToEmbedAndTheInvoice) {
    CLog log;
    CRecordingConverter converter(log.Handler());
    converter.SetCompliance(PDF::kCompliancePDFA1b);
    converter.m_allowUpgrade = true;
    converter.m_errorMask = 0;
    converter.m_postAnalysis = false;
    converter.m_filesToEmbed.push_back(BSE::CObjectPtr<PDF::CEmbeddedFile>(new PDF::CEmbeddedFile()));
    converter.m_invoiceFile = BSE::CObjectPtr<PDF::CEmbeddedFile>(new PDF::CEmbeddedFile());
    TStreamPtr pInput = OpenInput(kUpgradable, log.Handler());
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
    TStreamPtr pOutput(pMemory.Get());
    EXPECT_EQ(converter.Convert(pInput, PDF::CTextString(), pOutput), 0) << log.Text();
    const std::string text = log.Text();
    const size_t nUpgrade = text.find("- Conformance has been upgraded to PDF/A-2. Restarting conversion.");
    ASSERT_NE(nUpgrade, std::string::npos) << text;
    // The search starts at the upgrade message, so the opening of the first attempt does not
    // count; the file must be opened again after the restart.
    EXPECT_NE(text.find("- Opening file ", nUpgrade), std::string::npos) << text;
    // PDF/A-1b becomes PDF/A-2u.
    EXPECT_EQ(converter.m_compliance.GetCode(), PDF::kCompliancePDFA2u);
    // The first attempt must end before this step. Had it reached it, the lists would have been
    // emptied there and the restarted run would see nothing.
    EXPECT_EQ(converter.m_nPrepared, 1);
    // Exactly one: 0 would mean the restart lost the file, 2 that it was added again.
    EXPECT_EQ(converter.m_nFilesSeen, 1);
    EXPECT_TRUE(converter.m_bInvoiceSeen);
    EXPECT_FALSE(converter.m_restarting);
    std::vector<unsigned char> data;
    pMemory->Reset();
    pMemory->ReadToBuffer(data);
    EXPECT_NE(std::string(data.begin(), data.end()).find("Converted to PDF/A-2u"), std::string::npos);
}

// A memory stream that takes no byte beyond a size.
class CFullStream : public BSE::CMemoryStream {
public:
    explicit CFullStream(int64_t nRoom) : m_nRoom(nRoom) {}
    // Refuses a write that crosses the limit as a whole and returns 0; no part of it is stored.
    // With room for 100 bytes and the position at 96, 4 bytes are taken and 5 are refused. The
    // position counts, not the length, so bytes within the room can be overwritten.
    size_t Write(const unsigned char* pData, size_t n) override {
        if (Tell() + static_cast<int64_t>(n) > m_nRoom)
            return 0;
        return BSE::CMemoryStream::Write(pData, n);
    }

private:
    int64_t m_nRoom;
};

BSE::CObjectPtr<BSE::CMemoryStream> StampFile() {
    static const char kStamps[] =
        "<stamps><stamp page=\"1\" name=\"S\"><text font=\"DejaVu Sans\" size=\"10\">x</text>"
        "</stamp></stamps>";
    // The length leaves out the literal's terminating zero, which is no part of the XML. The array
    // is static, so its bytes remain valid after the function returns.
    return BSE::CObjectPtr<BSE::CMemoryStream>(new BSE::CMemoryStream(kStamps, sizeof kStamps - 1));
}

TEST_F(ConverterRun, StampsOnTheCopyRoadUpdateTheCopyNotTheInput) {
    CLog log;
    PDF::CFileConverter converter(log.Handler());
    converter.SetCompliance(PDF::kCompliancePDFA1b);
    converter.m_postAnalysis = false;
    auto pStamps = StampFile();
    ASSERT_TRUE(converter.SetStampFile(pStamps.Get()));
    const std::string before = ReadAll(kConforming);
    TStreamPtr pInput = OpenInput(kConforming, log.Handler());
    // Without an output the stamps go into a temporary copy, never into the input.
    TStreamPtr pOutput;
    EXPECT_EQ(converter.Convert(pInput, PDF::CTextString(), pOutput), 0) << log.Text();
    EXPECT_NE(log.Text().find("- Applying stamps."), std::string::npos) << log.Text();
    ASSERT_TRUE(pOutput);
    // Without stamps the same call would hand the input back as the output; with them it must be
    // another stream.
    EXPECT_NE(pOutput.Get(), pInput.Get());
    EXPECT_GT(pOutput->GetLength(), static_cast<int64_t>(before.size()));
    EXPECT_EQ(ReadAll(kConforming), before);
}

TEST_F(ConverterRun, FailedSaveOnTheCopyRoadIsNoSuccess) {
    CLog log;
    PDF::CFileConverter converter(log.Handler());
    converter.SetCompliance(PDF::kCompliancePDFA1b);
    converter.m_postAnalysis = false;
    auto pStamps = StampFile();
    ASSERT_TRUE(converter.SetStampFile(pStamps.Get()));
    const std::string before = ReadAll(kConforming);
    TStreamPtr pInput = OpenInput(kConforming, log.Handler());
    // Room for the copy but not for the update with the stamps.
    BSE::CObjectPtr<CFullStream> pFull(new CFullStream(static_cast<int64_t>(before.size())));
    TStreamPtr pOutput(pFull.Get());
    EXPECT_EQ(converter.Convert(pInput, PDF::CTextString(), pOutput), 4) << log.Text();
    // Shows that the copy itself went through and the run failed later, while the stamps were
    // being saved. Without this check a failed copy would pass the test too.
    EXPECT_NE(log.Text().find("- Applying stamps."), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find("converted successfully"), std::string::npos) << log.Text();
}

// Told when the input document closes: how many fonts it still held and whether the post
// analysis had begun by then.
class CCloseProbe : public PDF::CDocumentEventListener {
public:
    explicit CCloseProbe(CLog& log) : m_log(log) {}
    void OnClose(PDF::CDocument* pDocument) override {
        // Only the first close is recorded, later ones are just counted. Another close after the
        // post analysis would otherwise overwrite what was seen.
        if (m_nCloses++ > 0)
            return;
        pDocument->ForEachCachedFont([this](PDF::CFont* pFont) {
            ++m_nFonts;
            // A /Widths array in an object of its own is read by the analysis, the font
            // preparation and the copy, each of which drops it again.
            PDF::CObject* pDict = pFont->GetDictionary();
            PDF::CObjectPtr pWidths = pDict != nullptr ? (*pDict)["Widths"] : PDF::CObjectPtr();
            // An array written directly in the font's dictionary cannot be dropped and read again,
            // so only references to an object of their own are counted.
            if (pWidths.IsNull() || pWidths->GetType() != PDF::eIndirect)
                return;
            ++m_nIndirectWidths;
            if (!PDF::IsUnloadedIndirect(pWidths.Get()))
                ++m_nLoadedWidths;
        });
        m_bPostAnalysisBegun = m_log.Text().find("- Performing post analysis") != std::string::npos;
    }
    CLog& m_log;
    int m_nCloses = 0;
    int m_nFonts = 0;
    int m_nIndirectWidths = 0;
    int m_nLoadedWidths = 0;
    // Starts as true so that a probe that was not told of a close fails the check instead of
    // passing it.
    bool m_bPostAnalysisBegun = true;
};

TEST_F(ConverterRun, InputAndItsFontsAreReleasedBeforeThePostAnalysis) {
    CLog log;
    PDF::CFileConverter converter(log.Handler());
    converter.m_errorMask = 0;
    CCloseProbe probe(log);
    // Added before the run, because the input is opened and closed within Convert.
    converter.GetInput()->AddListener(&probe);
    TStreamPtr pInput = OpenInput(kPlain, log.Handler());
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
    TStreamPtr pOutput(pMemory.Get());
    ASSERT_EQ(converter.Convert(pInput, PDF::CTextString(), pOutput), 0) << log.Text();
    // The post analysis must really have run; otherwise the check that it had not begun at the
    // close would prove nothing.
    EXPECT_NE(log.Text().find("- Post analysis for "), std::string::npos) << log.Text();
    // The three fonts of the input were still there when it closed, before the post analysis.
    ASSERT_GE(probe.m_nCloses, 1);
    EXPECT_EQ(probe.m_nFonts, 3);
    // Guards the next check: no loaded arrays means something only if indirect ones were found.
    EXPECT_EQ(probe.m_nIndirectWidths, 3);
    EXPECT_EQ(probe.m_nLoadedWidths, 0);
    EXPECT_FALSE(probe.m_bPostAnalysisBegun);
    int nLeft = 0;
    converter.GetInput()->ForEachCachedFont([&nLeft](PDF::CFont*) { ++nLeft; });
    EXPECT_EQ(nLeft, 0);
    // The probe is declared after the converter and so is destroyed first; it is taken off the
    // document before that, which would otherwise keep a pointer to it.
    converter.GetInput()->RemoveListener(&probe);
}

} // namespace convrun

