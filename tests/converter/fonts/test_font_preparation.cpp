// Font preparation decisions over small PDFs the tests write: installed fonts embedded or
// substituting non-embedded fonts, missing fonts stopping the run, fonts whose text is dropped,
// and the installed-font search replaced by a double for multiple-master instances and
// Japanese substitutes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../pdf/objects/reader_test_util.h"
#include "../../pdf/objects/tool_test_util.h"
#include "../converter_test_util.h"
#include "fonts/installed/installedfont.h"
#include "streams/filestream.h"

namespace fontprep {

namespace fs = std::filesystem;
using convtest::CLog;
using TStreamPtr = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>;

const char* const kURW = "/usr/share/fonts/opentype/urw-base35";
const char* const kLiberation = "/usr/share/fonts/truetype/liberation2";
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string StreamObject(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page showing the text with each font (F1, F2, ...); the fonts are objects 5 on, extra
// objects follow them.
std::string PagePdf(const std::vector<std::string>& fonts, const std::string& text,
                    const std::vector<std::string>& extra = {}) {
    std::string resources = "<< /Font << ";
    std::string content;
    for (size_t i = 0; i < fonts.size(); ++i) {
        resources += "/F" + std::to_string(i + 1) + " " + std::to_string(5 + i) + " 0 R ";
        content += "BT /F" + std::to_string(i + 1) + " 12 Tf 10 " + std::to_string(700 - 20 * i) + " Td " + text +
                   " Tj ET\n";
    }
    resources += ">> >>";
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources + " /Contents 4 0 R >>",
        StreamObject("", content)};
    bodies.insert(bodies.end(), fonts.begin(), fonts.end());
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return readertest::MakePdf(bodies);
}

std::string SimpleFont(const std::string& baseFont, bool bWidths = true) {
    std::string s = "<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont + " /Encoding /WinAnsiEncoding";
    if (bWidths) {
        s += " /FirstChar 32 /LastChar 126 /Widths [";
        for (int i = 32; i <= 126; ++i)
            s += " 500";
        s += "]";
    }
    return s + " >>";
}

struct SDecision {
    uint32_t flags = 0;
    bool textDropped = false;
    bool hasDescRef = false;
    bool ownDesign = false;
    bool simulateBold = false;
    bool hasProgram = false;
};

// A converter that keeps what the preparation decided and the events, with an optional
// double of the installed-font search.
class CPreparingConverter : public PDF::CFileConverter {
public:
    using PDF::CFileConverter::CFileConverter;

    void PrepareFonts() override {
        ++m_nPrepared;
        const auto start = std::chrono::steady_clock::now();
        try {
            PDF::CFileConverter::PrepareFonts();
        } catch (...) {
            m_bThrew = true;
            Snapshot();
            throw;
        }
        m_dPrepareSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Snapshot();
    }
    void OnConversionEvent(PDF::CConversionEvent* pEvent) override {
        m_events.push_back(BSE::Utf16ToUtf8Text(reinterpret_cast<const unsigned short*>(pEvent->text.data()), pEvent->text.size()));
        m_categories.push_back(pEvent->category);
        PDF::CFileConverter::OnConversionEvent(pEvent);
    }
    PDF::CInstalledFont* FindInstalledFont(PDF::CFont* pFont, unsigned int& nFlags) override {
        if (!m_pDouble)
            return PDF::CFileConverter::FindInstalledFont(pFont, nFlags);
        nFlags = m_nDoubleFlags;
        return m_pDouble.get();
    }
    PDF::CFontProgram* LoadInstalledProgram(PDF::CInstalledFont* pInstalled) override {
        ++m_nLoads;
        return PDF::CFileConverter::LoadInstalledProgram(pInstalled);
    }
    int Count(const std::string& event) const {
        int n = 0;
        for (const std::string& e : m_events)
            n += e == event ? 1 : 0;
        return n;
    }

    std::map<std::string, SDecision> m_decisions;
    std::vector<std::string> m_events;
    std::vector<int> m_categories;
    std::unique_ptr<PDF::CInstalledFont> m_pDouble;
    unsigned int m_nDoubleFlags = 0;
    int m_nLoads = 0;
    int m_nPrepared = 0;
    bool m_bThrew = false;
    double m_dPrepareSeconds = 0;

private:
    void Snapshot() {
        GetInput()->ForEachCachedFont([this](PDF::CFont* pFont) {
            if (pFont == nullptr || pFont->IsCIDFont())
                return;
            char name[256];
            pFont->GetNameWithoutSubsetTag(name, sizeof name);
            SDecision d;
            d.flags = pFont->m_nProblems;
            if (PDF::CFontRef* pRef = FindFontRef(pFont)) {
                d.textDropped = pRef->m_bTextDropped != 0;
                if (pRef->m_pDescRef != nullptr) {
                    d.hasDescRef = true;
                    d.ownDesign = pRef->m_pDescRef->m_bOwnDesign != 0;
                    d.simulateBold = pRef->m_pDescRef->m_bSimulateBold != 0;
                    d.hasProgram = pRef->m_pDescRef->m_pProgram != nullptr;
                }
            }
            m_decisions[name] = d;
        });
    }
};

class FontPreparation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PDF::InstallConverterServices(); }

    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("fontprep-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Converts the PDF to PDF/A-2b; the result code.
    int Convert(CPreparingConverter& converter, const std::string& pdf, CLog& log) {
        const std::string path = (m_dir / "in.pdf").string();
        std::ofstream(path, std::ios::binary) << pdf;
        converter.SetCompliance(PDF::kCompliancePDFA2b);
        converter.m_postAnalysis = false;
        TStreamPtr pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, log.Handler()));
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
        TStreamPtr pOutput(pMemory.Get());
        return converter.Convert(pInput, PDF::CTextString(), pOutput);
    }

    fs::path m_dir;
};

TEST_F(FontPreparation, NonEmbeddedStandardFontsAreEmbeddedOrSubstituted) {
    if (!fs::exists(kURW) || !fs::exists(kLiberation))
        GTEST_SKIP() << "fonts not installed";
    CLog log;
    CPreparingConverter converter(log.Handler());
    converter.m_fontDirectories = {kURW, kLiberation};
    Convert(converter, PagePdf({SimpleFont("Helvetica"), SimpleFont("Times-Bold"), SimpleFont("Arial,Bold")}, "(Hello)"),
            log);
    ASSERT_EQ(converter.m_nPrepared, 1) << log.Text();
    EXPECT_FALSE(converter.m_bThrew) << log.Text();
    for (const char* name : {"Helvetica", "Times-Bold", "Arial,Bold"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(converter.m_decisions.count(name), 1u);
        const SDecision& d = converter.m_decisions[name];
        EXPECT_TRUE(d.hasDescRef);
        EXPECT_TRUE(d.hasProgram);
        EXPECT_EQ(d.flags & 0x81u, 0x81u);
        EXPECT_FALSE(d.textDropped);
    }
    // Every font got its embed or substitute event.
    int nDecided = 0;
    for (const std::string& e : converter.m_events)
        nDecided += (e.rfind("Embed font '", 0) == 0 || e.rfind("Substitute font '", 0) == 0) ? 1 : 0;
    EXPECT_EQ(nDecided, 3) << log.Text();
}

TEST_F(FontPreparation, EmptyFontFolderStopsWithTheMissingFont) {
    CLog log;
    CPreparingConverter converter(log.Handler());
    converter.m_fontDirectories = {(m_dir / "nofonts").string()};
    fs::create_directories(m_dir / "nofonts");
    EXPECT_EQ(Convert(converter, PagePdf({SimpleFont("Helvetica")}, "(Hello)"), log), 4);
    const std::string text = log.Text();
    const std::string line = "* Abort conversion: Font 'Helvetica' required but missing in font directories.";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    // One prefix only.
    EXPECT_EQ(text.find("* Abort conversion: * Abort"), std::string::npos) << text;
}

TEST_F(FontPreparation, InstalledProgramIsLoadedOncePerName) {
    if (!fs::exists(kURW))
        GTEST_SKIP() << "fonts not installed";
    CLog log;
    CPreparingConverter converter(log.Handler());
    converter.m_fontDirectories = {kURW};
    std::string second = SimpleFont("Helvetica");
    second.replace(second.find("/WinAnsiEncoding"), 16, "/MacRomanEncoding");
    Convert(converter, PagePdf({SimpleFont("Helvetica"), second}, "(Hello)"), log);
    ASSERT_EQ(converter.m_nPrepared, 1) << log.Text();
    EXPECT_FALSE(converter.m_bThrew) << log.Text();
    EXPECT_EQ(converter.m_nLoads, 1) << log.Text();
}

TEST_F(FontPreparation, FontsThatCannotBeConvertedDropTheirTextVisibly) {
    CLog log;
    CPreparingConverter converter(log.Handler());
    converter.m_fontDirectories = {kURW};
    // No widths and no standard name: dropped; no widths but a standard alias: kept.
    // Indirect /FirstChar and /Widths count as well.
    const std::string indirect =
        "<< /Type /Font /Subtype /Type1 /BaseFont /OtherFont /FirstChar 8 0 R /LastChar 72 /Widths 9 0 R >>";
    Convert(converter,
            PagePdf({SimpleFont("MyOwnFont", false), SimpleFont("Arial,Bold", false), indirect}, "(Hi)",
                    {"72", "[500]"}),
            log);
    ASSERT_EQ(converter.m_decisions.count("MyOwnFont"), 1u) << log.Text();
    ASSERT_EQ(converter.m_decisions.count("OtherFont"), 1u) << log.Text();
    EXPECT_FALSE(converter.m_decisions["OtherFont"].textDropped);
    EXPECT_TRUE(converter.m_decisions["MyOwnFont"].textDropped);
    EXPECT_EQ(converter.m_decisions["MyOwnFont"].flags, 0u);
    EXPECT_FALSE(converter.m_decisions["Arial,Bold"].textDropped);
    const std::string event = "The text of font 'MyOwnFont' is not written, because the font cannot be converted.";
    ASSERT_EQ(converter.Count(event), 1) << log.Text();
    for (size_t i = 0; i < converter.m_events.size(); ++i)
        if (converter.m_events[i] == event)
            EXPECT_EQ(converter.m_categories[i], 1);
}

TEST_F(FontPreparation, MultipleMasterInstanceFromTheSearchDouble) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    CLog log;
    CPreparingConverter converter(log.Handler());
    TStreamPtr pData(new BSE::CFileStream(kDejaVuSans, BSE::CFileStream::eRead, nullptr));
    converter.m_pDouble = std::make_unique<PDF::CInstalledFont>(pData.Get(), true);
    converter.m_nDoubleFlags = 2;
    Convert(converter, PagePdf({SimpleFont("SomeSerifMM")}, "(Hello)"), log);
    EXPECT_EQ(converter.Count("Substitute font 'SomeSerifMM' with multiple master font."), 1) << log.Text();
    const SDecision& d = converter.m_decisions["SomeSerifMM"];
    EXPECT_TRUE(d.hasProgram);
    EXPECT_TRUE(d.ownDesign);
}

TEST_F(FontPreparation, SubstituteLackingAShownCharacterStops) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    CLog log;
    CPreparingConverter converter(log.Handler());
    TStreamPtr pData(new BSE::CFileStream(kDejaVuSans, BSE::CFileStream::eRead, nullptr));
    converter.m_pDouble = std::make_unique<PDF::CInstalledFont>(pData.Get(), false);
    converter.m_nDoubleFlags = 1;
    // Code 65 means a CJK character that the substitute does not have.
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /X def "
        "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <41> <4E00> endbfchar "
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    std::string font = SimpleFont("OddFont");
    font.insert(font.size() - 2, " /ToUnicode 6 0 R");
    EXPECT_EQ(Convert(converter, PagePdf({font}, "(A)", {StreamObject("", cmap)}), log), 4);
    EXPECT_NE(log.Text().find("Font 'OddFont' required but missing in font directories."), std::string::npos)
        << log.Text();
}

TEST_F(FontPreparation, SubstitutedJapaneseFontWarnsOnceAboutRotation) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    CLog log;
    CPreparingConverter converter(log.Handler());
    TStreamPtr pData(new BSE::CFileStream(kDejaVuSans, BSE::CFileStream::eRead, nullptr));
    converter.m_pDouble = std::make_unique<PDF::CInstalledFont>(pData.Get(), false);
    converter.m_nDoubleFlags = 0;
    const std::string type0 =
        "<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPro-Regular /Encoding /Identity-H "
        "/DescendantFonts [6 0 R] >>";
    const std::string cid =
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPro-Regular "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> /FontDescriptor 7 0 R "
        "/DW 1000 >>";
    const std::string descriptor =
        "<< /Type /FontDescriptor /FontName /KozMinPro-Regular /Flags 4 /FontBBox [0 -120 1000 880] "
        "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>";
    Convert(converter, PagePdf({type0}, "<1EDC1EDD>", {cid, descriptor}), log);
    EXPECT_EQ(converter.Count("Unable to rotate glyphs of font 'KozMinPro-Regular'."), 1) << log.Text();
}

TEST_F(FontPreparation, ManyFontsShareOneInstalledProgram) {
    if (!fs::exists(kURW))
        GTEST_SKIP() << "fonts not installed";
    CLog log;
    CPreparingConverter converter(log.Handler());
    converter.m_fontDirectories = {kURW};
    // 2,000 font dictionaries of one name, each shown once.
    const int nFonts = tooltest::kSanitized ? 500 : 2000;
    std::vector<std::string> fonts(static_cast<size_t>(nFonts), SimpleFont("Helvetica"));
    Convert(converter, PagePdf(fonts, "(A)"), log);
    ASSERT_EQ(converter.m_nPrepared, 1) << log.Text().substr(0, 2000);
    EXPECT_EQ(converter.m_nLoads, 1);
    EXPECT_FALSE(converter.m_bThrew) << log.Text().substr(0, 2000);
    EXPECT_LT(converter.m_dPrepareSeconds, 10.0);
    std::printf("%d fonts prepared in %.3f s\n", nFonts, converter.m_dPrepareSeconds);
}

} // namespace fontprep
