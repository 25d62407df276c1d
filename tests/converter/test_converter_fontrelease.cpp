// The input's parsed font programs under a bound smaller than the number of fonts: the output
// is the one of a conversion without bound, and after every copied page no more than the bound
// of releasable programs stay parsed. Fonts that the pages stop using: after a page past their
// last use the output's font objects are gone and the input's fonts hold no loaded objects.
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../fonts/cff/cff_test_util.h"
#include "../pdf/document/document_test_util.h"
#include "../pdf/objects/reader_test_util.h"
#include "../pdf/objects/tool_test_util.h"
#include "converter_test_util.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "streams/filestream.h"
#include "text/fonts/font.h"

namespace convrelease {

using convtest::CLog;
using TStreamPtr = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>;

// Six embedded Type 1 fonts on one page.
const std::string kSixFonts = PDFA_SHARED_DIR "/corpus/samples/026-latex-multicolumn/multicolumn.pdf";
// Three embedded Type 1 fonts over two pages.
const std::string kThreeFonts = PDFA_SHARED_DIR "/corpus/samples/006-pdflatex-outline/pdflatex-outline.pdf";

// Counts, after each copied page, the input's font files whose program is parsed.
class CReleaseCountingConverter : public PDF::CFileConverter {
public:
    using PDF::CFileConverter::CFileConverter;
    bool CopyPage(int nPage) override {
        const bool bCopied = PDF::CFileConverter::CopyPage(nPage);
        int nReleasable = 0;
        int nKept = 0;
        m_nFontFiles = 0;
        ForEachInputFontFile([&](PDF::CFontFile* p) {
            ++m_nFontFiles;
            if (p->HasParsedProgram())
                (p->IsProgramKept() ? nKept : nReleasable)++;
        });
        m_nMaxReleasable = std::max(m_nMaxReleasable, nReleasable);
        m_nMaxKept = std::max(m_nMaxKept, nKept);
        ++m_nPages;
        return bCopied;
    }
    void ForEachInputFontFile(const std::function<void(PDF::CFontFile*)>& fn) {
        std::vector<PDF::CFontFile*> seen;
        GetInput()->ForEachCachedFont([&](PDF::CFont* pFont) {
            PDF::CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
            PDF::CFontFile* p = pDescriptor != nullptr ? pDescriptor->GetFontFile(pFont) : nullptr;
            if (p != nullptr && std::find(seen.begin(), seen.end(), p) == seen.end()) {
                seen.push_back(p);
                fn(p);
            }
        });
    }
    int m_nMaxReleasable = 0;
    int m_nMaxKept = 0;
    int m_nPages = 0;
    int m_nFontFiles = 0;
};

struct SReleaseRun {
    int m_nResult = -1;
    std::string m_output;
    std::string m_log;
    int m_nMaxReleasable = 0;
    int m_nFontFiles = 0;
    int m_nPages = 0;
};

// Converts the file (without post analysis) into memory: result, output and log.
SReleaseRun RunConversion(PDF::CFileConverter& converter, CLog& log, const std::string& path,
                          PDF::TPDFCompliance nCompliance) {
    converter.SetCompliance(nCompliance);
    converter.m_postAnalysis = false;
    TStreamPtr pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, log.Handler()));
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
    TStreamPtr pOutput(pMemory.Get());
    SReleaseRun run;
    run.m_nResult = converter.Convert(pInput, PDF::CTextString(), pOutput);
    std::vector<unsigned char> data;
    pMemory->Reset();
    pMemory->ReadToBuffer(data);
    run.m_output.assign(data.begin(), data.end());
    run.m_log = log.Text();
    return run;
}

SReleaseRun ConvertWithBound(const std::string& path, PDF::TPDFCompliance nCompliance, int nBound) {
    CLog log;
    CReleaseCountingConverter converter(log.Handler());
    converter.m_fontProgramBound = nBound;
    SReleaseRun run = RunConversion(converter, log, path, nCompliance);
    run.m_nMaxReleasable = converter.m_nMaxReleasable;
    run.m_nPages = converter.m_nPages;
    run.m_nFontFiles = converter.m_nFontFiles;
    return run;
}

std::vector<std::string> OutputLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t nStart = 0;
    for (size_t n = text.find('\n'); n != std::string::npos; n = text.find('\n', nStart)) {
        lines.push_back(text.substr(nStart, n - nStart));
        nStart = n + 1;
    }
    lines.push_back(text.substr(nStart));
    return lines;
}

// Lines that differ between two runs of the same conversion: times, instance ids, the file id
// (whose random part is written as a hexadecimal or a literal string, whichever is shorter).
bool IsRunStamp(const std::string& line) {
    for (const char* sz : {"Date", "uuid:", "stEvt:when", "/ID ["})
        if (line.find(sz) != std::string::npos)
            return true;
    return false;
}

// The output as qpdf writes it uncompressed and without object streams: a date that a packed
// object stream holds becomes a line of its own, which IsRunStamp can tell (two runs that fall in
// different seconds differ there). The raw output where qpdf is missing.
std::string Uncompressed(const std::string& output) {
    char szDir[] = "/tmp/font-release-XXXXXX";
    if (mkdtemp(szDir) == nullptr)
        return output;
    const std::string in = std::string(szDir) + "/out.pdf", qdf = std::string(szDir) + "/qdf.pdf";
    std::ofstream(in, std::ios::binary) << output;
    const tooltest::SRun run = tooltest::Shell("qpdf --qdf --object-streams=disable " + tooltest::Quoted(in) +
                                               " " + tooltest::Quoted(qdf) + " >/dev/null 2>&1");
    std::string text = output;
    if (run.m_nExit == 0 || run.m_nExit == 3) {
        std::ifstream file(qdf, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove_all(szDir);
    return text;
}

void ExpectSameOutput(const SReleaseRun& a, const SReleaseRun& b, const std::string& what) {
    EXPECT_EQ(a.m_nResult, b.m_nResult) << what;
    const std::vector<std::string> la = OutputLines(Uncompressed(a.m_output));
    const std::vector<std::string> lb = OutputLines(Uncompressed(b.m_output));
    ASSERT_EQ(la.size(), lb.size()) << what;
    int nDiffering = 0;
    for (size_t i = 0; i < la.size(); ++i)
        if (la[i] != lb[i]) {
            ++nDiffering;
            EXPECT_TRUE(IsRunStamp(la[i]) && IsRunStamp(lb[i])) << what << " line " << i << ": " << la[i].substr(0, 120);
        }
    EXPECT_LE(nDiffering, 8) << what;
}

class ConverterFontRelease : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PDF::InstallServices(); }
};

TEST_F(ConverterFontRelease, BoundBelowTheFontCountGivesTheUnboundOutput) {
    struct SCase {
        const std::string* m_pPath;
        PDF::TPDFCompliance m_nCompliance;
        int m_nBound;
    };
    const SCase cases[] = {
        {&kSixFonts, PDF::kCompliancePDFA2b, 2},
        {&kSixFonts, PDF::kCompliancePDFA1b, 1},
        {&kThreeFonts, PDF::kCompliancePDFA2u, 1},
    };
    for (const SCase& c : cases) {
        const std::string what = *c.m_pPath + " bound " + std::to_string(c.m_nBound);
        const SReleaseRun unbounded = ConvertWithBound(*c.m_pPath, c.m_nCompliance, 0);
        ASSERT_EQ(unbounded.m_nResult, 0) << what << unbounded.m_log;
        const SReleaseRun bounded = ConvertWithBound(*c.m_pPath, c.m_nCompliance, c.m_nBound);
        ExpectSameOutput(unbounded, bounded, what);
        EXPECT_EQ(unbounded.m_log, bounded.m_log) << what;
        EXPECT_GE(bounded.m_nPages, 1) << what;
        EXPECT_GT(bounded.m_nFontFiles, c.m_nBound) << what;
        EXPECT_LE(bounded.m_nMaxReleasable, c.m_nBound) << what;
        // Without bound every program read stays.
        EXPECT_EQ(unbounded.m_nMaxReleasable, 0) << what;
    }
}

// Counts, after each copied page, the output's font objects and the input's fonts whose
// dictionary is loaded.
class CFontLifeConverter : public PDF::CFileConverter {
public:
    using PDF::CFileConverter::CFileConverter;
    bool CopyPage(int nPage) override {
        const bool bCopied = PDF::CFileConverter::CopyPage(nPage);
        int nOutput = 0, nLoaded = 0, nInput = 0;
        GetOutput()->ForEachCachedFont([&nOutput](PDF::CFont*) { ++nOutput; });
        GetInput()->ForEachCachedFont([&](PDF::CFont* pFont) {
            ++nInput;
            auto* pObject = dynamic_cast<PDF::CIndirectObject*>(pFont->GetObject());
            if (pObject != nullptr && pObject->IsLoaded())
                ++nLoaded;
        });
        m_nMaxOutputFonts = std::max(m_nMaxOutputFonts, nOutput);
        m_nInputFonts = nInput;
        // Past the second page, the analysis's requests are two release points back.
        if (nPage > 2)
            m_nMaxLoadedInputFonts = std::max(m_nMaxLoadedInputFonts, nLoaded);
        ++m_nPages;
        return bCopied;
    }
    int m_nMaxOutputFonts = 0;
    int m_nMaxLoadedInputFonts = 0;
    int m_nInputFonts = 0;
    int m_nPages = 0;
};

// A file of four copies of the sample (by default the six-font one, three pages each), every
// copy with fonts of its own: qpdf copies the objects of each link anew.
std::string MakeDistinctFontCopies(const std::string& folder, const std::string& sample = kSixFonts) {
    std::vector<std::string> argv = {"/usr/bin/qpdf", "--empty", "--pages"};
    for (int i = 0; i < 4; ++i) {
        const std::string link = folder + "/copy" + std::to_string(i) + ".pdf";
        std::filesystem::create_symlink(std::filesystem::absolute(sample), link);
        argv.push_back(link);
    }
    const std::string out = folder + "/copies.pdf";
    argv.insert(argv.end(), {"--", out});
    const tooltest::SProcess r = tooltest::RunProcess(argv);
    return r.m_nExit == 0 || r.m_nExit == 3 ? out : std::string();
}

TEST_F(ConverterFontRelease, FontsPastTheirLastPageAreReleased) {
    char folder[] = "/tmp/fontlife-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string input = MakeDistinctFontCopies(folder);
    ASSERT_FALSE(input.empty());
    for (PDF::TPDFCompliance nCompliance : {PDF::kCompliancePDFA2b, PDF::kCompliancePDFA1b}) {
        CLog log;
        CFontLifeConverter converter(log.Handler());
        converter.SetCompliance(nCompliance);
        TStreamPtr pInput(new BSE::CFileStream(input.c_str(), BSE::CFileStream::eRead, log.Handler()));
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
        TStreamPtr pOutput(pMemory.Get());
        // The post analysis validates the output: every font the pages show is there.
        ASSERT_EQ(converter.Convert(pInput, PDF::CTextString(), pOutput), 0) << log.Text();
        EXPECT_EQ(converter.m_nPages, 12);
        EXPECT_EQ(converter.m_nInputFonts, 24);
        // The fonts of at most two copies (the page's and the one before's) at a time.
        EXPECT_GT(converter.m_nMaxOutputFonts, 0);
        EXPECT_LE(converter.m_nMaxOutputFonts, 12);
        EXPECT_LE(converter.m_nMaxLoadedInputFonts, 12);
    }
    std::filesystem::remove_all(folder);
}

// Watches, through the input file's load events, how many input fonts have their dictionary or
// their descriptor's loaded at once during the font preparation, which starts with every font's
// objects unloaded; and how many fonts hold a descriptor at once once those that the analysis
// left have gone (the steady state, from the first load with at most one).
class CPreparationWatchConverter : public PDF::CFileConverter {
public:
    using PDF::CFileConverter::CFileConverter;
    void PrepareFonts() override {
        Watch([this] { PDF::CFileConverter::PrepareFonts(); }, m_nMaxInPreparation);
    }
    // After each load, the input fonts with loaded objects and those with a descriptor.
    struct SListener : PDF::CFileEventListener {
        CPreparationWatchConverter* m_pOwner = nullptr;
        int* m_pMax = nullptr;
        void OnObjectLoaded(PDF::CFileImpl*, int) override {
            int nLoaded = 0;
            int nDescriptors = 0;
            m_pOwner->GetInput()->ForEachCachedFont([&](PDF::CFont* pFont) {
                const PDF::CFontDescriptor* pDescriptor = pFont->GetCachedFontDescriptor();
                nDescriptors += pDescriptor != nullptr ? 1 : 0;
                for (PDF::CObject* p : {pFont->GetObject(), pDescriptor != nullptr ? pDescriptor->GetObject() : nullptr})
                    if (auto* pObject = dynamic_cast<PDF::CIndirectObject*>(p); pObject != nullptr && pObject->IsLoaded()) {
                        ++nLoaded;
                        break;
                    }
            });
            *m_pMax = std::max(*m_pMax, nLoaded);
            m_pOwner->m_bSteady = m_pOwner->m_bSteady || nDescriptors <= 1;
            if (m_pOwner->m_bSteady)
                m_pOwner->m_nMaxDescriptors = std::max(m_pOwner->m_nMaxDescriptors, nDescriptors);
        }
    };
    bool m_bSteady = false;
    int m_nMaxDescriptors = 0;
    template <class F>
    void Watch(F step, int& nMax) {
        GetInput()->ForEachCachedFont([this](PDF::CFont* pFont) {
            PDF::UnloadFontObjects(pFont);
            ++m_nFonts;
        });
        SListener listener;
        listener.m_pOwner = this;
        listener.m_pMax = &nMax;
        GetInput()->GetFile()->AddListener(&listener);
        step();
        GetInput()->GetFile()->RemoveListener(&listener);
    }
    int m_nMaxInPreparation = 0;
    int m_nFonts = 0;
};

TEST_F(ConverterFontRelease, PreparationHoldsTheObjectsOfOneFontAtATime) {
    char folder[] = "/tmp/fontprep-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string input = MakeDistinctFontCopies(folder);
    ASSERT_FALSE(input.empty());
    for (PDF::TPDFCompliance nCompliance : {PDF::kCompliancePDFA2b, PDF::kCompliancePDFA1b}) {
        const SReleaseRun plain = ConvertWithBound(input, nCompliance, 0);
        ASSERT_EQ(plain.m_nResult, 0) << plain.m_log;
        CLog log;
        CPreparationWatchConverter converter(log.Handler());
        const SReleaseRun watched = RunConversion(converter, log, input, nCompliance);
        // Unloading between the steps changes nothing the conversion writes or reports.
        ExpectSameOutput(plain, watched, input);
        EXPECT_EQ(plain.m_log, watched.m_log);
        // The passes ran over the 24 fonts and read their objects, one font at a time (a font's
        // objects go before the next font's are read).
        EXPECT_GE(converter.m_nFonts, 24);
        EXPECT_GE(converter.m_nMaxInPreparation, 1);
        EXPECT_LE(converter.m_nMaxInPreparation, 1);
        // The descriptors go at each font's release point in every pass: no pass keeps those of
        // the fonts before.
        EXPECT_TRUE(converter.m_bSteady);
        EXPECT_LE(converter.m_nMaxDescriptors, 1);
    }
    std::filesystem::remove_all(folder);
}

// One page with an embedded TrueType subset of Roboto that the font's reference keeps.
const std::string kKeptTrueType = PDFA_SHARED_DIR "/corpus/samples/013-reportlab-overlay/reportlab-overlay.pdf";
// Six pages whose four unembedded Helvetica fonts get one installed font's program, made for
// them by the preparation.
const std::string kInstalledProgram = PDFA_SHARED_DIR "/corpus/samples/007-imagemagick-images/imagemagick-images.pdf";

// Counts the descriptor references whose program is parked when the copy begins (those with a
// program of their own that the preparation made, those whose font file is left without parsed
// program) and after each copied page; and, after each object the preparation loads, the
// references with a font file's program parsed.
class CParkWatchConverter : public PDF::CFileConverter {
public:
    using PDF::CFileConverter::CFileConverter;
    struct SListener : PDF::CFileEventListener {
        CParkWatchConverter* m_pOwner = nullptr;
        void OnObjectLoaded(PDF::CFileImpl*, int) override {
            int nParsed = 0;
            for (const auto& pDescRef : m_pOwner->m_fontDescRefs)
                nParsed += pDescRef->m_pProgram != nullptr && pDescRef->m_pOwnedProgram == nullptr ? 1 : 0;
            m_pOwner->m_nMostParsedInPreparation = std::max(m_pOwner->m_nMostParsedInPreparation, nParsed);
        }
    };
    void PrepareFonts() override {
        SListener listener;
        listener.m_pOwner = this;
        GetInput()->GetFile()->AddListener(&listener);
        PDF::CFileConverter::PrepareFonts();
        GetInput()->GetFile()->RemoveListener(&listener);
        for (const auto& pDescRef : m_fontDescRefs) {
            if (pDescRef->m_bLargeFileProgram && pDescRef->m_pProgram != nullptr && pDescRef->m_bParkListed)
                ++m_nLargeParsedAtCopy;
            if (!pDescRef->IsParked())
                continue;
            ++m_nParkedAtCopy;
            EXPECT_EQ(pDescRef->m_pProgram, nullptr);
            EXPECT_EQ(pDescRef->m_pOwnedProgram, nullptr);
            if (pDescRef->m_pParked != nullptr && pDescRef->m_bProgramChanged)
                ++m_nOwnParked;
            if (pDescRef->m_bFileParked && pDescRef->m_pFile != nullptr && !pDescRef->m_pFile->HasParsedProgram() &&
                pDescRef->m_pFile->IsProgramParked())
                ++m_nFilesParked;
        }
    }
    bool CopyPage(int nPage) override {
        const bool bCopied = PDF::CFileConverter::CopyPage(nPage);
        int nParked = 0;
        for (const auto& pDescRef : m_fontDescRefs)
            nParked += pDescRef->IsParked() ? 1 : 0;
        m_parkedAfterPage.push_back(nParked);
        return bCopied;
    }
    int m_nMostParsedInPreparation = 0;
    int m_nParkedAtCopy = 0;
    int m_nOwnParked = 0;
    int m_nFilesParked = 0;
    int m_nLargeParsedAtCopy = 0;
    std::vector<int> m_parkedAfterPage;
};

TEST_F(ConverterFontRelease, ProgramsWaitParkedForTheirPagesAndAreWrittenAsWithoutParking) {
    char folder[] = "/tmp/fontpark-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    struct SCase {
        std::string m_input;
        int m_nOwnParked;
        int m_nFilesParked;
        std::vector<int> m_parkedAfterPage;
        int m_nMostParsedInPreparation;
    };
    const SCase cases[] = {
        // Four copies, each with its Roboto on its page: the preparation parses one at a time
        // (parked between the steps on its font); a page parses its font's program and the
        // release point after the next page parks it again (3, 2, 1, 0 if none went back).
        {MakeDistinctFontCopies(folder, kKeptTrueType), 0, 4, {3, 3, 3, 3}, 1},
        // The installed TrueType program is not parked: it reads its glyphs from its font file
        // as they are used and holds its tables alone (its written form would read them all).
        {kInstalledProgram, 0, 0, {0, 0, 0, 0, 0, 0}, 0},
    };
    for (const SCase& c : cases) {
        ASSERT_FALSE(c.m_input.empty());
        for (PDF::TPDFCompliance nCompliance : {PDF::kCompliancePDFA2b, PDF::kCompliancePDFA1b}) {
            const std::string what = c.m_input + (nCompliance == PDF::kCompliancePDFA1b ? " 1b" : " 2b");
            CLog plainLog;
            CParkWatchConverter plainConverter(plainLog.Handler());
            plainConverter.m_parkFontPrograms = false;
            const SReleaseRun plain = RunConversion(plainConverter, plainLog, c.m_input, nCompliance);
            ASSERT_EQ(plain.m_nResult, 0) << what << plain.m_log;
            EXPECT_EQ(plainConverter.m_nParkedAtCopy, 0) << what;
            EXPECT_EQ(plainConverter.m_nMostParsedInPreparation, c.m_nFilesParked) << what;
            CLog log;
            CParkWatchConverter converter(log.Handler());
            const SReleaseRun parked = RunConversion(converter, log, c.m_input, nCompliance);
            // The programs written (the uncompressed output holds their bytes) and everything
            // else are those of the conversion that keeps them parsed.
            ExpectSameOutput(plain, parked, what);
            EXPECT_EQ(plain.m_log, parked.m_log) << what;
            EXPECT_EQ(converter.m_nParkedAtCopy, c.m_nOwnParked + c.m_nFilesParked) << what;
            EXPECT_EQ(converter.m_nOwnParked, c.m_nOwnParked) << what;
            EXPECT_EQ(converter.m_nFilesParked, c.m_nFilesParked) << what;
            EXPECT_EQ(converter.m_parkedAfterPage, c.m_parkedAfterPage) << what;
            EXPECT_EQ(converter.m_nMostParsedInPreparation, c.m_nMostParsedInPreparation) << what;
        }
    }
    std::filesystem::remove_all(folder);
}

// A page showing two characters of a simple font whose embedded bare CFF program (stored
// without filter) holds the given number of glyphs, each drawing nLines lines.
std::string LargeCffFontPdf(int nGlyphs, int nLines) {
    std::vector<cfftest::Bytes> glyphs{{14}};
    for (int g = 1; g < nGlyphs; ++g) {
        cfftest::Bytes glyph{139, 139, 21};
        for (int i = 0; i < nLines; ++i)
            glyph.insert(glyph.end(), {static_cast<unsigned char>(140 + g % 20), 140, 5});
        glyph.push_back(14);
        glyphs.push_back(glyph);
    }
    auto cff = cfftest::MakeFontSet(glyphs);
    const cfftest::Bytes program = cfftest::WriteBytes(*cff);
    const std::string content = "BT /F1 24 Tf 72 700 Td (AB) Tj ET";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Test /FirstChar 65 /LastChar 66 /Widths [600 600] "
        "/FontDescriptor 6 0 R >>",
        "<< /Type /FontDescriptor /FontName /Test /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
        "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>",
        "<< /Subtype /Type1C /Length " + std::to_string(program.size()) + " >>\nstream\n" +
            std::string(program.begin(), program.end()) + "\nendstream",
    });
}

// A font file's program of half a megabyte or more is not parked during the preparation nor
// when the copy begins (each parking read it again to compare, each use parsed it again): it
// stays parsed, listed for the copy's release points, and the output is that of a conversion
// that parks nothing. A smaller one is parked as before.
TEST_F(ConverterFontRelease, LargeFontFileProgramsStayParsed) {
    char folder[] = "/tmp/fontlarge-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    struct SCase {
        int m_nGlyphs;
        bool m_bLarge;
    };
    // (A megabyte and more, some 650 KB, some 330 KB.)
    for (const SCase& c : {SCase{320, true}, SCase{200, true}, SCase{100, false}}) {
        const std::string pdf = LargeCffFontPdf(c.m_nGlyphs, 1200);
        ASSERT_EQ(pdf.size() > PDF::CConverter::kLargeFileProgram, c.m_bLarge);
        ASSERT_EQ(pdf.size() > PDF::CConverter::kLargeParkedProgram, c.m_nGlyphs == 320);
        const std::string input = std::string(folder) + "/in" + std::to_string(c.m_nGlyphs) + ".pdf";
        std::ofstream(input, std::ios::binary) << pdf;
        const std::string what = std::to_string(c.m_nGlyphs) + " glyphs";
        CLog plainLog;
        CParkWatchConverter plainConverter(plainLog.Handler());
        plainConverter.m_parkFontPrograms = false;
        const SReleaseRun plain = RunConversion(plainConverter, plainLog, input, PDF::kCompliancePDFA2b);
        ASSERT_EQ(plain.m_nResult, 0) << what << plain.m_log;
        CLog log;
        CParkWatchConverter converter(log.Handler());
        const SReleaseRun parked = RunConversion(converter, log, input, PDF::kCompliancePDFA2b);
        ExpectSameOutput(plain, parked, what);
        EXPECT_EQ(plain.m_log, parked.m_log) << what;
        EXPECT_EQ(converter.m_nFilesParked, c.m_bLarge ? 0 : 1) << what;
        EXPECT_EQ(converter.m_nMostParsedInPreparation, 1) << what;
        EXPECT_EQ(converter.m_nLargeParsedAtCopy, c.m_bLarge ? 1 : 0) << what;
    }
    std::filesystem::remove_all(folder);
}

// Two pages showing text in three simple TrueType fonts whose programs (installed DejaVu fonts,
// each smaller than a program that stays parsed) are embedded whole with FlateDecode, or, with
// bPlain, without filter; widths of 500 that the programs do not have, so that the preparation
// changes them. Empty when a font is missing or is not that small.
std::string ThreeTrueTypePdf(bool bPlain = false) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [12 0 R 14 0 R] /Count 2 >>"};
    const char* const names[] = {"DejaVuSans-ExtraLight", "DejaVuSerif", "DejaVuSansMono"};
    const std::string widths = "[" + [] {
        std::string w;
        for (int c = 32; c <= 126; ++c)
            w += " 500";
        return w;
    }() + " ]";
    for (int k = 0; k < 3; ++k) {
        const std::string ttf =
            readertest::ReadFileBytes(std::string("/usr/share/fonts/truetype/dejavu/") + names[k] + ".ttf");
        if (ttf.empty() || ttf.size() >= PDF::CConverter::kLargeFileProgram)
            return std::string();
        std::string data = ttf;
        if (!bPlain) {
            uLongf n = compressBound(static_cast<uLong>(ttf.size()));
            data.assign(n, '\0');
            if (compress2(reinterpret_cast<Bytef*>(data.data()), &n,
                          reinterpret_cast<const Bytef*>(ttf.data()), static_cast<uLong>(ttf.size()),
                          6) != Z_OK)
                return std::string();
            data.resize(n);
        }
        const int nFont = 3 + 3 * k;
        bodies.push_back("<< /Type /Font /Subtype /TrueType /BaseFont /" + std::string(names[k]) +
                         " /FirstChar 32 /LastChar 126 /Widths " + widths +
                         " /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(nFont + 1) +
                         " 0 R >>");
        bodies.push_back(
            "<< /Type /FontDescriptor /FontName /" + std::string(names[k]) +
            " /Flags 32 /FontBBox [-1000 -400 2000 1200] /ItalicAngle 0 /Ascent 900 /Descent -250"
            " /CapHeight 700 /StemV 80 /FontFile2 " +
            std::to_string(nFont + 2) + " 0 R >>");
        bodies.push_back("<< /Length " + std::to_string(data.size()) + " /Length1 " +
                         std::to_string(ttf.size()) + (bPlain ? "" : " /Filter /FlateDecode") +
                         " >>\nstream\n" + data + "\nendstream");
    }
    for (int nPage = 0; nPage < 2; ++nPage) {
        std::string content;
        for (int k = 0; k < 3; ++k)
            content += "BT /F" + std::to_string((k + nPage) % 3) + " 12 Tf 72 " +
                       std::to_string(700 - 30 * k) + " Td (Page " + std::to_string(nPage + 1) +
                       ": the quick brown fox) Tj ET\n";
        bodies.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F0 3 0 R "
            "/F1 6 0 R /F2 9 0 R >> >> /Contents " +
            std::to_string(bodies.size() + 2) + " 0 R >>");
        bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                         "\nendstream");
    }
    return readertest::MakePdf(bodies);
}

// Three embedded TrueType programs that the preparation parks (compared with their streams),
// changes and parks again: each stream is decoded once, by the analysis, whose decoded data the
// park's comparison and the program's return from its source form parse. The output and the
// log are those of a conversion during which other font files hold the bound of decoded data,
// so that each program decodes its stream at every read (three times).
TEST_F(ConverterFontRelease, TrueTypeProgramsDecodeTheirStreamsOnce) {
    char folder[] = "/tmp/fontdecodes-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string pdf = ThreeTrueTypePdf();
    ASSERT_FALSE(pdf.empty());
    const std::string input = std::string(folder) + "/three.pdf";
    std::ofstream(input, std::ios::binary) << pdf;
    auto convert = [&](std::size_t& nDecodes) {
        CLog log;
        CParkWatchConverter converter(log.Handler());
        const std::size_t nBefore = PDF::CFontFile::GetStreamDecodes();
        SReleaseRun run = RunConversion(converter, log, input, PDF::kCompliancePDFA2b);
        nDecodes = PDF::CFontFile::GetStreamDecodes() - nBefore;
        EXPECT_EQ(converter.m_nParkedAtCopy, 3);
        return run;
    };
    std::size_t nDecodes = 0;
    const std::size_t nKeptBefore = PDF::CFontFile::GetDecodedDataBytes();
    const SReleaseRun kept = convert(nDecodes);
    ASSERT_EQ(kept.m_nResult, 0) << kept.m_log;
    EXPECT_EQ(nDecodes, 3u);
    // The data went with the input.
    EXPECT_EQ(PDF::CFontFile::GetDecodedDataBytes(), nKeptBefore);
    {
        // Documents of unfiltered copies of the three fonts fill the bound while they are open
        // (until one keeps nothing: none of the three fits).
        PDF::InstallFontObjects();
        std::vector<std::unique_ptr<doctest::SOpened>> filling;
        for (std::size_t nKept = 0; filling.empty() || PDF::CFontFile::GetDecodedDataBytes() != nKept;) {
            nKept = PDF::CFontFile::GetDecodedDataBytes();
            ASSERT_LT(filling.size(), 24u);
            filling.push_back(std::make_unique<doctest::SOpened>(ThreeTrueTypePdf(true)));
            doctest::SOpened& opened = *filling.back();
            ASSERT_TRUE(opened.m_bOpened);
            for (int k = 0; k < 3; ++k) {
                PDF::CFont* pFont = opened->GetFont(opened->GetFile()->GetObject(3 + 3 * k, 0));
                ASSERT_NE(pFont, nullptr);
                ASSERT_NE(pFont->GetFontProgram(), nullptr);
            }
        }
        const SReleaseRun decodedAgain = convert(nDecodes);
        EXPECT_EQ(nDecodes, 9u);
        ExpectSameOutput(kept, decodedAgain, "decoded at every read");
        EXPECT_EQ(kept.m_log, decodedAgain.m_log);
    }
    std::filesystem::remove_all(folder);
}

// At the copy's release points a program of a reference's own that the last interval did not
// use is parked again, unless it is large (a CJK font put in for a missing one parks to some
// 13 MB, and parking it again costs about half a second): large ones stay parsed, the most
// recently used first, while their parked forms come to at most kLargeProgramsKept bytes.
TEST_F(ConverterFontRelease, LargeProgramsStayParsedWithinTheirBudget) {
    CLog log;
    PDF::CFileConverter converter(log.Handler());
    struct SCase {
        const char* m_szName;
        std::size_t m_nParkedBytes;
        uint32_t m_nLastUse;
        bool m_bParkedAfter;
    };
    const std::size_t kLarge = PDF::CConverter::kLargeParkedProgram;
    const std::size_t kHalf = PDF::CConverter::kLargeProgramsKept / 2;
    const SCase cases[] = {
        {"small, unused", kLarge - 1, 1, true},
        {"used in the last interval", 0, 2, false},
        {"large, the most recent", kHalf, 2 - 1, false},
        {"large, within the budget", kHalf - kLarge, 1, false},
        {"large, beyond the budget", kLarge + 1, 0, true},
        {"large, older still", kLarge, 0, true},
    };
    std::vector<std::unique_ptr<PDF::CFontDescRef>> refs;
    const std::string font = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    for (const SCase& c : cases) {
        BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(font.c_str(), BSE::CFileStream::eRead));
        ASSERT_TRUE(pFile->IsValid()) << font;
        auto pRef = std::make_unique<PDF::CFontDescRef>();
        pRef->m_pOwnedProgram = PDF::CFontProgram::Create(pFile.Get(), nullptr, true);
        ASSERT_NE(pRef->m_pOwnedProgram, nullptr) << c.m_szName;
        pRef->m_pProgram = pRef->m_pOwnedProgram;
        pRef->m_nParkedBytes = c.m_nParkedBytes;
        pRef->m_nLastUse = c.m_nLastUse;
        pRef->m_bParkListed = 1;
        converter.m_unparkedDescRefs.push_back(pRef.get());
        refs.push_back(std::move(pRef));
    }
    // The release point that ends interval 2 (the next one is 3).
    converter.m_nParkInterval = 2;
    converter.ReparkFontPrograms();
    for (size_t i = 0; i < refs.size(); ++i) {
        EXPECT_EQ(refs[i]->IsParked(), cases[i].m_bParkedAfter) << cases[i].m_szName;
        const bool bListed = std::find(converter.m_unparkedDescRefs.begin(), converter.m_unparkedDescRefs.end(),
                                       refs[i].get()) != converter.m_unparkedDescRefs.end();
        EXPECT_EQ(bListed, !cases[i].m_bParkedAfter) << cases[i].m_szName;
    }
    converter.m_unparkedDescRefs.clear();
}

// Counts the input's fonts after each copied page; deletes the fonts the copy is done with in
// batches of the size given.
class CInputFontCountConverter : public PDF::CFileConverter {
public:
    CInputFontCountConverter(BSE::CAPIErrorHandler* pHandler, std::size_t nBatch) : PDF::CFileConverter(pHandler) {
        m_fontReleaseBatch = nBatch;
    }
    bool CopyPage(int nPage) override {
        const bool bCopied = PDF::CFileConverter::CopyPage(nPage);
        int n = 0;
        GetInput()->ForEachCachedFont([&n](PDF::CFont*) { ++n; });
        m_fontsAfterPage.push_back(n);
        return bCopied;
    }
    std::vector<int> m_fontsAfterPage;
};

SReleaseRun ConvertWithBatch(const std::string& path, PDF::TPDFCompliance nCompliance, std::size_t nBatch,
                             std::vector<int>& fontsAfterPage) {
    CLog log;
    CInputFontCountConverter converter(log.Handler(), nBatch);
    SReleaseRun run = RunConversion(converter, log, path, nCompliance);
    fontsAfterPage = converter.m_fontsAfterPage;
    return run;
}

TEST_F(ConverterFontRelease, InputFontsGoAfterTheLastPageThatNamesThem) {
    // Four copies of three pages, six fonts each: a copy's fonts go after the last of its pages
    // that names them, and the output is the one of a conversion that keeps every font (24
    // fonts are fewer than the default batch).
    char folder[] = "/tmp/fontdone-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string input = MakeDistinctFontCopies(folder);
    ASSERT_FALSE(input.empty());
    for (PDF::TPDFCompliance nCompliance : {PDF::kCompliancePDFA2b, PDF::kCompliancePDFA1b}) {
        std::vector<int> kept, released;
        const SReleaseRun all = ConvertWithBatch(input, nCompliance, 64, kept);
        ASSERT_EQ(all.m_nResult, 0) << all.m_log;
        const SReleaseRun run = ConvertWithBatch(input, nCompliance, 1, released);
        ExpectSameOutput(all, run, input);
        EXPECT_EQ(all.m_log, run.m_log);
        EXPECT_EQ(kept, std::vector<int>(12, 24));
        // A copy's first page alone names three of its fonts, its third page the other three.
        EXPECT_EQ(released, (std::vector<int>{21, 21, 18, 15, 15, 12, 9, 9, 6, 3, 3, 0}));
    }
    std::filesystem::remove_all(folder);
}

TEST_F(ConverterFontRelease, FontShownAgainAfterTheLastPageThatNamesItIsMadeAnew) {
    // Page 1 names the font; page 3 shows it through a form whose own resources name it. The
    // font goes after page 1; the form's text made it anew, without the copy's decisions, and
    // the output is the one of a conversion that keeps it.
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 200 50] /Resources << /Font << /F1 9 0 R >> >>";
    const std::string text = "BT /F1 12 Tf 10 10 Td (Made again) Tj ET";
    const std::string pdf = doctest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 100] >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 9 0 R >> >> /Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents 7 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /X1 8 0 R >> >> /Contents 10 0 R >>",
        "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< " + form + " /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Length 8 >>\nstream\n/X1 Do  \nendstream",
    });
    char folder[] = "/tmp/fontagain-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string input = std::string(folder) + "/again.pdf";
    std::ofstream(input, std::ios::binary) << pdf;
    std::vector<int> kept, released;
    const SReleaseRun all = ConvertWithBatch(input, PDF::kCompliancePDFA2b, 64, kept);
    ASSERT_EQ(all.m_nResult, 0) << all.m_log;
    const SReleaseRun run = ConvertWithBatch(input, PDF::kCompliancePDFA2b, 1, released);
    ExpectSameOutput(all, run, input);
    EXPECT_EQ(all.m_log, run.m_log);
    EXPECT_EQ(kept, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(released, (std::vector<int>{0, 0, 1}));
    std::filesystem::remove_all(folder);
}

} // namespace convrelease
