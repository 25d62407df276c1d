// The input's parsed font programs under a bound smaller than the number of fonts: the output
// is the one of a conversion without bound, and after every copied page no more than the bound
// of releasable programs stay parsed.
#include <algorithm>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "converter_test_util.h"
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

SReleaseRun ConvertWithBound(const std::string& path, PDF::TPDFCompliance nCompliance, int nBound) {
    CLog log;
    CReleaseCountingConverter converter(log.Handler());
    converter.SetCompliance(nCompliance);
    converter.m_postAnalysis = false;
    converter.m_fontProgramBound = nBound;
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

void ExpectSameOutput(const SReleaseRun& a, const SReleaseRun& b, const std::string& what) {
    EXPECT_EQ(a.m_nResult, b.m_nResult) << what;
    const std::vector<std::string> la = OutputLines(a.m_output), lb = OutputLines(b.m_output);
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

} // namespace convrelease
