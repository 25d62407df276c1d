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
#include "fonts/programs/cffprogram.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/programs/truetypeprogram.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"
#include "streams/filestream.h"

namespace fontprep {

namespace fs = std::filesystem;
using convtest::CLog;
using TStreamPtr = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>;

// The first two constants are folders, handed to the converter as m_fontDirectories, while the
// other two name single font files that a test opens itself, mostly to feed the search double.
// DejaVu Sans serves as the TrueType program and Nimbus Sans as the CFF one, so the choice between
// them decides which kind of program a test exercises.
const char* const kURW = "/usr/share/fonts/opentype/urw-base35";
const char* const kLiberation = "/usr/share/fonts/truetype/liberation2";
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
// Entries of a font descriptor without the surrounding brackets and without /Flags, so that a test
// can add its own value, as in "<< " + kDescriptorDict + " /Flags 32 >>". It has no /FontFile
// entry, so a font that uses it counts as not embedded.
const std::string kDescriptorDict = "/Type /FontDescriptor /FontName /OddFont /FontBBox [0 -200 1000 900] "
                                    "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80";

// /Length counts the data alone and not the line break written before endstream. The data goes in
// unencoded and may hold zero bytes, since its size comes from the string; whole font files are
// passed this way. With an empty dict the result is a plain stream, as page contents and CMaps
// need.
std::string StreamObject(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page showing the text with each font (F1, F2, ...); the fonts are objects 5 on, extra
// objects follow them.
std::string PagePdf(const std::vector<std::string>& fonts, const std::string& text,
                    const std::vector<std::string>& extra = {}, const std::string& catalogExtra = "",
                    const std::vector<std::string>& texts = {}) {
    // The resource name counts from 1 and the object number from 5: the font at index 0 is /F1 and
    // object 5, the font at index 1 is /F2 and object 6.
    std::string resources = "<< /Font << ";
    std::string content;
    for (size_t i = 0; i < fonts.size(); ++i) {
        resources += "/F" + std::to_string(i + 1) + " " + std::to_string(5 + i) + " 0 R ";
        // The text is a complete string operand with its own delimiters, "(Hello)" or "<0024>",
        // because it is pasted in front of Tj unchanged. An entry of texts replaces the common
        // text for the font at the same index; fonts beyond the end of texts show the common one.
        content += "BT /F" + std::to_string(i + 1) + " 12 Tf 10 " + std::to_string(700 - 20 * i) + " Td " + (i < texts.size() ? texts[i] : text) +
                   " Tj ET\n";
    }
    resources += ">> >>";
    // The position in this list is the object number: 1 catalog, 2 page tree, 3 page, 4 contents.
    // The tests write the numbers of their own objects by hand, so a body put in front of the
    // fonts would break their references.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R" + catalogExtra + " >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources + " /Contents 4 0 R >>",
        StreamObject("", content)};
    bodies.insert(bodies.end(), fonts.begin(), fonts.end());
    // The first extra object has the number 5 + fonts.size(): 6 with one font, 7 with two, 10 with
    // five. An added font in a test therefore shifts the numbers of its descriptors, descendants
    // and CMaps.
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return readertest::MakePdf(bodies);
}

// The exact spelling matters, because tests edit the returned text: they search for "/Encoding
// /WinAnsiEncoding" and replace its 26 characters, or search for "/FirstChar 32" and "/Widths [".
// There is no font descriptor and so no embedded program; a test that wants a descriptor inserts
// the reference itself.
std::string SimpleFont(const std::string& baseFont, bool bWidths = true) {
    std::string s = "<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont + " /Encoding /WinAnsiEncoding";
    if (bWidths) {
        // Codes 32 to 126 give 95 widths of 500, which differ from the real advances of the
        // installed fonts, for example 684 for "A" in DejaVu Sans. That difference is what the
        // width tests work with.
        s += " /FirstChar 32 /LastChar 126 /Widths [";
        for (int i = 32; i <= 126; ++i)
            s += " 500";
        s += "]";
    }
    // The dictionary ends in ">>", so an insertion at size() - 2 lands just inside it. Tests add
    // /ToUnicode and /FontDescriptor this way.
    return s + " >>";
}

// What a replacement CMap answers, read before the preparation's records go.
struct CEmbeddedCMapProbe {
    // Tells a probe that was filled from one that no font reached; without it the -1 defaults of
    // both CIDs of "A" would compare equal and look like a match.
    bool m_bSeen = false;
    int m_nCidA = -1;
    int m_nOriginalCidA = -1;
    int m_nCidCJK = -1;
};

// Values copied out of the converter's font and its references while the preparation's records
// exist, so that a test can look at them after Convert has returned. A font without a reference
// keeps the defaults for whatever comes from one, which is why tests check hasDescRef or a table's
// size before they rely on the rest.
struct SDecision {
    uint32_t flags = 0;
    bool textDropped = false;
    bool hasDescRef = false;
    bool ownDesign = false;
    bool simulateBold = false;
    bool hasProgram = false;
    bool ownedProgram = false;
    bool compositeRewrite = false;
    bool remappedForUnicode = false;
    bool cidSetWanted = false;
    bool charSetWanted = false;
    // The flags the descriptor is to get, with 0 where the old ones stay: a font with /Flags 32
    // and a WinAnsi encoding leaves 0 here, one with 6 leaves 34.
    uint32_t newFlags = 0;
    uint32_t programOptions = 0;
    // Kept as an identity to compare: two fonts with the same value share one descriptor
    // reference, and with it the program. It must not be dereferenced, because the object belongs
    // to the converter's records.
    const void* descRef = nullptr;
    // The (3,0) subtable of the font's own TrueType program maps U+F041 to code 65's glyph.
    bool symbolicCmapForA = false;
    std::string encodingName; // of the replacement encoding, empty without one
    // The CIDToGIDMap test expects 1 where the map was rebuilt and 2 where it could not be
    // converted and the event about a non-standard map was sent.
    int cidToGidState = 0;
    std::string glyphName10; // code 10's name in the replacement encoding
    bool bareCffCIDKeyed = false;  // the program is a bare CID-keyed CFF program
    std::vector<uint16_t> charset; // its CID per glyph
    CCodeSet used; // the font's used codes
    int glyphCount = 0;
    // Indexed by the code in the input. The tests expect the code itself where it stays, another
    // code where it moves, -1 where a code that is not shown gives up its number, and -2 - code
    // where the glyph is drawn as an outline: code 65 then holds -67. An empty table means no
    // renumbering.
    std::vector<int32_t> remap;
    // By code, the glyph's own width minus the font's /Widths entry: a glyph declaring 600 against
    // 500 gives 100, one declaring 300 gives -200.
    std::vector<int32_t> widthCorrections;
    // From code (CID for a composite font) to glyph index in the chosen program, so programWidths
    // has to be read through it: programWidths[glyphMap[65]] is the advance of code 65.
    std::vector<unsigned short> glyphMap;
    std::vector<double> widths; // the font's width table
    std::vector<double> programWidths; // the advances of the program chosen, by glyph
    std::string baseFont;       // the font dictionary's BaseFont bytes
    // The text of codes 0 to 255 (and of CID 7000) through the reference's ToUnicode.
    std::map<int, std::u16string> text;
};

// A converter that keeps what the preparation decided and the events, with an optional
// double of the installed-font search.
class CPreparingConverter : public PDF::CFileConverter {
public:
    using PDF::CFileConverter::CFileConverter;

    // Wraps the real preparation: extra problem bits go in before it, and the snapshot is taken
    // right after it, while the references can still be read. m_nPrepared rises before anything
    // else, so a test can tell a run that stopped inside the preparation from one that did not get
    // that far.
    void PrepareFonts() override {
        ++m_nPrepared;
        if (m_nAddFlags != 0)
            GetInput()->ForEachCachedFont([this](PDF::CFont* p) {
                // The descendant CID fonts are passed over; the bits go to simple fonts and to the
                // Type 0 fonts on top. They are added to whatever the analysis found, and this has
                // to happen before the base class decides what to do with each font.
                if (p != nullptr && !p->IsCIDFont())
                    p->m_nProblems |= m_nAddFlags;
            });
        const auto start = std::chrono::steady_clock::now();
        try {
            PDF::CFileConverter::PrepareFonts();
        } catch (...) {
            // A failed preparation is recorded too, and then the same exception goes on, so the
            // converter ends the run with its usual result code. A test that needs a complete
            // preparation checks m_bThrew first. m_dPrepareSeconds stays 0 in this case.
            m_bThrew = true;
            Snapshot();
            throw;
        }
        // The clock covers the base class call alone; neither the added bits nor the snapshot,
        // which copies tables for each font, count towards the time limit of the many-fonts test.
        m_dPrepareSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Snapshot();
    }
    // Text and category go into two vectors of equal length, so index i means the same event in
    // both. The event is then passed on to the base class, whose handling of it stays in force.
    void OnConversionEvent(PDF::CConversionEvent* pEvent) override {
        m_events.push_back(BSE::Utf16ToUtf8Text(reinterpret_cast<const unsigned short*>(pEvent->text.data()), pEvent->text.size()));
        m_categories.push_back(pEvent->category);
        PDF::CFileConverter::OnConversionEvent(pEvent);
    }
    // With a double in place the same installed font is the answer for any font asked about,
    // whatever its name, together with the match flags the test chose. Without one the real search
    // over m_fontDirectories runs. The pointer returned stays owned by m_pDouble, which has to
    // live as long as the conversion.
    PDF::CInstalledFont* FindInstalledFont(PDF::CFont* pFont, unsigned int& nFlags) override {
        if (!m_pDouble)
            return PDF::CFileConverter::FindInstalledFont(pFont, nFlags);
        nFlags = m_nDoubleFlags;
        return m_pDouble.get();
    }
    PDF::CFontProgram* LoadInstalledProgram(PDF::CInstalledFont* pInstalled) override {
        // Counted before the real load, so a failing load counts as well. The number shows whether
        // fonts share a program: two fonts that share give 1, two tailored substitutes give 2.
        ++m_nLoads;
        return PDF::CFileConverter::LoadInstalledProgram(pInstalled);
    }
    // The tagging check is not what these tests look at.
    void CheckTextMappings(int, PDF::STextCheckResult& tagging, PDF::STextCheckResult& unicode) override {
        // Both results are replaced by default ones instead of being left untouched, so the caller
        // reads defined values and the text mappings do not influence the outcome of a run.
        tagging = PDF::STextCheckResult();
        unicode = PDF::STextCheckResult();
    }
    // Compares the whole event text and not a part of it, so the quotes and the final full stop
    // have to be given. A reworded message makes a count of 0, which would let the tests that
    // expect 0 pass without meaning anything.
    int Count(const std::string& event) const {
        int n = 0;
        for (const std::string& e : m_events)
            n += e == event ? 1 : 0;
        return n;
    }

    // Keyed by the font name without its subset tag, so fonts of one name overwrite each other and
    // the last one visited remains. Reading a missing name with [] creates an entry of defaults;
    // tests that could be misled by this check count() first.
    std::map<std::string, SDecision> m_decisions;
    // One entry for each font visited, equal names included, in the order of the converter's font
    // cache. Tests with several fonts of one name have to use this list instead of the map.
    std::vector<SDecision> m_inOrder;
    // Belongs to the test and may stay null; it has to be set before Convert and outlive it.
    CEmbeddedCMapProbe* m_probe = nullptr;
    // Work bits given to every font before the preparation (as the analysis would).
    uint32_t m_nAddFlags = 0;
    std::vector<std::string> m_events;
    std::vector<int> m_categories;
    // Null selects the real search. With a double, m_fontDirectories has no part in which font is
    // found.
    std::unique_ptr<PDF::CInstalledFont> m_pDouble;
    // The match flags reported along with the double. The tests use 0 for an installed font that
    // is the font's own design, 1 for a substitute and 2 for a multiple master font.
    unsigned int m_nDoubleFlags = 0;
    int m_nLoads = 0;
    int m_nPrepared = 0;
    bool m_bThrew = false;
    double m_dPrepareSeconds = 0;

private:
    // Goes through the cached fonts and copies what the preparation left on the font itself, on
    // its reference and on the descriptor reference behind that. A step without an object is
    // skipped, so the function also works on the half-finished state after an exception.
    void Snapshot() {
        GetInput()->ForEachCachedFont([this](PDF::CFont* pFont) {
            // A descendant CID font gets no entry of its own: a Type 0 font and its descendant
            // count as one in m_inOrder, and what was decided for them is read from the Type 0
            // font.
            if (pFont == nullptr || pFont->IsCIDFont())
                return;
            char name[256];
            pFont->GetNameWithoutSubsetTag(name, sizeof name);
            SDecision d;
            d.flags = pFont->m_nProblems;
            if (const char* szBaseFont = pFont->GetBaseFontName())
                d.baseFont = szBaseFont;
            // A simple font is cut at 256 entries and a composite one keeps its full code count,
            // since its table is indexed by CID. A negative count is treated as an empty table.
            if (const double* pWidths = pFont->GetWidths()) {
                const int nCount = std::max(pFont->GetCodeCount(), 0);
                d.widths.assign(pWidths, pWidths + (pFont->IsComposite() ? nCount : std::min(nCount, 256)));
            }
            d.used = pFont->GetUsedCodes();
            // Looks at the font's own program, not at the one chosen in the descriptor reference.
            // 0xF041 is 0xF000 + 65. The flag needs a glyph other than 0 there and, where the font
            // has a glyph map, the same glyph that code 65 reaches in it; a subtable that maps the
            // code to something else leaves the flag false.
            if (auto* pTrueType = dynamic_cast<PDF::CFontProgramTrueType*>(pFont->GetFontProgram()))
                for (const auto& r : pTrueType->GetModel().m_cmap.m_aRecords)
                    if (r.m_nPlatformID == 3 && r.m_nEncodingID == 0 && r.m_nFormat == 4)
                        d.symbolicCmapForA = r.GetGlyph(0xF041) != 0 &&
                                             (pFont->GetGlyphMap() == nullptr || r.GetGlyph(0xF041) == pFont->GetGlyphMap()[65]);
            // A font that the preparation gave no reference is still stored further down, with its
            // flags, name, widths and used codes, but with textDropped and hasDescRef false and
            // empty tables.
            if (PDF::CFontRef* pRef = FindFontRef(pFont)) {
                d.textDropped = pRef->m_bTextDropped != 0;
                d.compositeRewrite = pRef->m_bCompositeRewrite != 0;
                if (pRef->GetReplacementEncoding() != nullptr && pRef->GetReplacementEncoding()->GetName() != nullptr)
                    d.encodingName = pRef->GetReplacementEncoding()->GetName();
                if (pRef->GetReplacementEncoding() != nullptr && pRef->GetReplacementEncoding()->GetGlyphName(10) != nullptr)
                    d.glyphName10 = pRef->GetReplacementEncoding()->GetGlyphName(10);
                d.remappedForUnicode = pRef->m_bRemappedForUnicode != 0;
                d.remap.assign(pRef->GetRemapTable().begin(), pRef->GetRemapTable().end());
                d.widthCorrections.assign(pRef->GetWidthCorrections().begin(), pRef->GetWidthCorrections().end());
                // The map is a bare array, so its length has to come from m_nCodeCount of the same
                // reference. A null map leaves the vector empty, which is why the tests check its
                // size before they index it.
                if (pRef->m_pGlyphMap != nullptr)
                    d.glyphMap.assign(pRef->m_pGlyphMap, pRef->m_pGlyphMap + pRef->m_nCodeCount);
                // A sample of codes is asked instead of the whole table: those the tests show, and
                // the number that code 0 was moved to, which is not known beforehand. Tests of a
                // moved code 0 depend on that last entry. A test that shows another code and wants
                // its text has to add it here.
                if (const PDF::IToUnicode* pMap = PDF::GetToUnicode(pRef, pFont))
                    for (int c : {0, 1, 2, 65, 66, 7000, pRef->Remap(0)}) {
                        unsigned short units[8];
                        const int n = pMap->GetUnicode(static_cast<unsigned short>(c), units, 8);
                        // A code without text gets no entry, so text.count(c) tells "no text" from
                        // a text that was found. The count n is in UTF-16 units, of which up to 8
                        // are taken.
                        if (n > 0)
                            d.text[c] = std::u16string(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(n));
                    }
                // Fonts that share an installed program point to the same descriptor reference, so
                // the values read here are then equal for them; what differs from font to font,
                // such as the glyph map and the remap table, was read from the font reference
                // above.
                if (PDF::CFontDescRef* pDescRef = pRef->m_pDescRef) {
                    d.hasDescRef = true;
                    d.descRef = pDescRef;
                    d.ownDesign = pDescRef->m_bOwnDesign != 0;
                    d.simulateBold = pDescRef->m_bSimulateBold != 0;
                    d.hasProgram = pDescRef->m_pProgram != nullptr;
                    d.ownedProgram = pDescRef->m_pOwnedProgram != nullptr;
                    d.cidSetWanted = pDescRef->m_bCIDSetWanted != 0;
                    d.charSetWanted = pDescRef->m_bCharSetWanted != 0;
                    d.newFlags = pDescRef->m_nNewFlags;
                    d.cidToGidState = pDescRef->m_nCIDToGIDMapState;
                    d.programOptions = pDescRef->m_nProgramOptions;
                    // Read after the preparation, so copies of glyph 0 that it appended are
                    // included. Tests use this: a code that shows the newest copy has the glyph
                    // glyphCount - 1.
                    if (pDescRef->m_pProgram != nullptr)
                        d.glyphCount = pDescRef->m_pProgram->GetGlyphCount();
                    // glyphCount has to be set before this step because it is the length of the
                    // advances array; read in the other order, the vector would come out empty.
                    // Without a program there are no advances.
                    if (const double* pAdvances = pDescRef->m_pProgram != nullptr ? pDescRef->m_pProgram->GetWidths() : nullptr)
                        d.programWidths.assign(pAdvances, pAdvances + d.glyphCount);
                    // The cast succeeds only for a bare CFF program, so for a TrueType or another
                    // program bareCffCIDKeyed stays false and the charset empty. In a CID-keyed
                    // font the charset gives the CID of each glyph, indexed by glyph.
                    if (auto* pCFF = dynamic_cast<PDF::CFontProgramType1C*>(pDescRef->m_pProgram))
                        if (CFF::CDictionary* pTop = pCFF->GetFont()) {
                            d.bareCffCIDKeyed = pTop->IsCIDFont();
                            d.charset.assign(pTop->charset.begin(), pTop->charset.end());
                        }
                }
            }
            // Filled for composite fonts that got a replacement encoding; with several of them the
            // last one visited wins. The original encoding is asked at the same moment, so a test
            // can compare the CID of code 0x0041 before and after. 0x4E00 is a code that the
            // test's text does not show.
            if (PDF::CFontRef* pRef = FindFontRef(pFont))
                if (m_probe != nullptr && pRef->GetReplacementEncoding() != nullptr && pFont->IsComposite()) {
                    m_probe->m_bSeen = true;
                    m_probe->m_nCidA = pRef->GetReplacementEncoding()->GetCIDFromCode2(0x0041);
                    m_probe->m_nOriginalCidA = pFont->GetEncoding()->GetCIDFromCode2(0x0041);
                    m_probe->m_nCidCJK = pRef->GetReplacementEncoding()->GetCIDFromCode2(0x4E00);
                }
            // Both containers get the same copy, also for a font that has no reference.
            m_decisions[name] = d;
            m_inOrder.push_back(d);
        });
    }
};

class FontPreparation : public ::testing::Test {
protected:
    // The services are installed once for the suite, before the first test creates a converter.
    static void SetUpTestSuite() { PDF::InstallServices(); }

    void SetUp() override {
        // Process id and test name together keep the folders apart, so tests of this fixture can
        // run in several processes at once without writing over each other's in.pdf.
        m_dir = fs::temp_directory_path() /
                ("fontprep-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        // With the error code the removal does not throw, so a file that cannot be deleted does
        // not turn a finished test into a failure.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Converts the PDF (to PDF/A-2b unless said otherwise); the result code.
    int Convert(CPreparingConverter& converter, const std::string& pdf, CLog& log,
                PDF::TPDFCompliance nCompliance = PDF::kCompliancePDFA2b) {
        // Writes the PDF to the test's folder, converts it into memory and returns the code of the
        // run. The output is dropped: the tests judge by what the converter recorded and by the
        // log. Directories, doubles, added flags and the probe have to be set before the call. A
        // second call in one test overwrites in.pdf.
        const std::string path = (m_dir / "in.pdf").string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is opened for reading below. A named stream would still be open there
        // and might hold back part of the data.
        std::ofstream(path, std::ios::binary) << pdf;
        converter.SetCompliance(nCompliance);
        // The output is not analysed again, so the result code speaks of the conversion alone and
        // a small hand-written PDF does not have to pass a full check.
        converter.m_postAnalysis = false;
        TStreamPtr pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, log.Handler()));
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
        TStreamPtr pOutput(pMemory.Get());
        return converter.Convert(pInput, PDF::CTextString(), pOutput);
    }

    fs::path m_dir;
};

// Three common names without any program, looked up in two real font folders. Which installed font
// answers, and whether it counts as embedded or substituted, is left open; what has to hold is
// that each font ends with a program and keeps its text.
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
        // Asked before the [] below, which would otherwise create an empty decision for a missing
        // font and report misleading failures.
        ASSERT_EQ(converter.m_decisions.count(name), 1u);
        const SDecision& d = converter.m_decisions[name];
        EXPECT_TRUE(d.hasDescRef);
        EXPECT_TRUE(d.hasProgram);
        // Both bits of 0x81 have to be set, not just one of them; a plain test for non-zero would
        // accept either.
        EXPECT_EQ(d.flags & 0x81u, 0x81u);
        EXPECT_FALSE(d.textDropped);
    }
    // Every font got its embed or substitute event.
    int nDecided = 0;
    // rfind with position 0 matches at the start of the event only. Either wording counts, and the
    // three fonts have to give three such events together.
    for (const std::string& e : converter.m_events)
        nDecided += (e.rfind("Embed font '", 0) == 0 || e.rfind("Substitute font '", 0) == 0) ? 1 : 0;
    EXPECT_EQ(nDecided, 3) << log.Text();
}

// The folder exists but holds no font, so the search runs and finds nothing. A missing font is not
// a matter of dropped text: the run stops with result 4 and the font is named in the log.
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

// Text whose font name the resources do not have is not drawn: no font stands in for it, and
// the log names only the fonts the output holds.
TEST_F(FontPreparation, UnknownFontNameEmbedsNoStandIn) {
    if (!fs::exists(kLiberation))
        GTEST_SKIP() << "fonts not installed";
    // The second case leaves the /Resources key out of the page altogether, which is not the same
    // as the empty dictionary of the first. Helvetica is object 5 in all three files, but just the
    // last one names it in its resources, so one embedded font is expected there and none in the
    // others.
    const struct {
        const char* what;
        std::string resources;
        std::string content;
        int nEmbedded; // "Embed font 'LiberationSans'." events
    } kCases[] = {
        {"unknown name only", "<< >>", "BT /Fx 12 Tf 10 700 Td (Hello) Tj ET\n", 0},
        {"unknown name in a page without resources", "", "BT /Fx 12 Tf 10 700 Td (Hello) Tj ET\n", 0},
        {"unknown name and a Helvetica resource", "<< /Font << /F1 5 0 R >> >>",
         "BT /Fx 12 Tf 10 700 Td (Hello) Tj ET BT /F1 12 Tf 10 680 Td (Hello) Tj ET\n", 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CLog log;
        CPreparingConverter converter(log.Handler());
        converter.m_fontDirectories = {kLiberation};
        const std::string pdf = readertest::MakePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]" +
                 (c.resources.empty() ? std::string() : " /Resources " + c.resources) + " /Contents 4 0 R >>",
             StreamObject("", c.content), SimpleFont("Helvetica")});
        // Unlike a font missing from the folders, an unknown resource name does not stop the run:
        // it ends with 5 and not 4, and the name is reported once.
        EXPECT_EQ(Convert(converter, pdf, log), 5) << log.Text();
        EXPECT_EQ(converter.Count("The name Fx of a font resource is unknown."), 1) << log.Text();
        EXPECT_EQ(converter.Count("Embed font 'LiberationSans'."), c.nEmbedded) << log.Text();
        // Helvetica is answered by Liberation Sans with an "Embed font" event, so a "Substitute
        // font" event in any of the cases would mean that a font was chosen for the unknown name.
        for (const std::string& event : converter.m_events)
            EXPECT_EQ(event.find("Substitute font"), std::string::npos) << event;
    }
}

TEST_F(FontPreparation, InstalledProgramIsLoadedOncePerName) {
    if (!fs::exists(kURW))
        GTEST_SKIP() << "fonts not installed";
    CLog log;
    CPreparingConverter converter(log.Handler());
    converter.m_fontDirectories = {kURW};
    std::string second = SimpleFont("Helvetica");
    // The two dictionaries now differ in their encoding and so have to stay two fonts; what they
    // have in common is the base font name. One load for both shows that the program is kept by
    // name and not fetched again for each font.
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
    // No widths, a Type 3 font (only its widths place its glyphs): dropped. No widths, a Type 1
    // font not embedded or with a program that cannot be read: kept for the font that stands
    // in (its advances become the widths); no widths but a standard alias: kept. Indirect
    // /FirstChar and /Widths count as well.
    const std::string type3 = "<< /Type /Font /Subtype /Type3 /BaseFont /ThirdFont /FontBBox [0 0 1000 1000] "
                              "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /H 14 0 R /i 14 0 R >> "
                              "/Encoding << /Type /Encoding /Differences [72 /H 105 /i] >> /FirstChar 72 /LastChar 105 >>";
    // With five fonts in objects 5 to 9 the extra objects begin at 10: /FirstChar is object 10
    // (72), /Widths object 11 ([500]), the descriptor 12, its font file 13 and the glyph procedure
    // of the Type 3 font 14. Code 72 is "H", so of the text "(Hi)" this font has a width for the
    // first character alone.
    const std::string indirect =
        "<< /Type /Font /Subtype /Type1 /BaseFont /OtherFont /FirstChar 10 0 R /LastChar 72 /Widths 11 0 R >>";
    const std::string embedded = "<< /Type /Font /Subtype /Type1 /BaseFont /EmbeddedFont /FontDescriptor 12 0 R >>";
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /EmbeddedFont /Flags 32 /FontBBox [0 0 500 700] "
                                   "/ItalicAngle 0 /Ascent 700 /Descent 0 /CapHeight 700 /StemV 80 /FontFile 13 0 R >>";
    Convert(converter,
            PagePdf({SimpleFont("MyOwnFont", false), SimpleFont("Arial,Bold", false), indirect, embedded, type3}, "(Hi)",
                    {"72", "[500]", descriptor, StreamObject("/Length1 5 /Length2 0 /Length3 0", "%!PS-"),
                     StreamObject("", "500 0 0 0 500 700 d1 0 0 500 700 re f")}),
            log);
    ASSERT_EQ(converter.m_decisions.count("MyOwnFont"), 1u) << log.Text();
    ASSERT_EQ(converter.m_decisions.count("OtherFont"), 1u) << log.Text();
    ASSERT_EQ(converter.m_decisions.count("EmbeddedFont"), 1u) << log.Text();
    // The indirect numbers have to be resolved before a font is judged to have no widths;
    // otherwise this font would be treated like one without them.
    EXPECT_FALSE(converter.m_decisions["OtherFont"].textDropped);
    EXPECT_FALSE(converter.m_decisions["MyOwnFont"].textDropped);
    // Having kept its text without any widths, the font needs a program whose advances can take
    // their place.
    EXPECT_TRUE(converter.m_decisions["MyOwnFont"].hasProgram);
    EXPECT_FALSE(converter.m_decisions["EmbeddedFont"].textDropped);
    EXPECT_FALSE(converter.m_decisions["Arial,Bold"].textDropped);
    for (const char* szKept : {"MyOwnFont", "EmbeddedFont"})
        EXPECT_EQ(converter.Count("The text of font '" + std::string(szKept) +
                                  "' is not written, because the font cannot be converted."),
                  0);
    const std::string event = "The text of font 'ThirdFont' is not written, because the font cannot be converted.";
    // Exactly one event, however many characters of the font are shown. The text is built with the
    // same wording as the check above, which expects none for the fonts that are kept.
    ASSERT_EQ(converter.Count(event), 1) << log.Text();
    // Goes by index because the category of the event sits at the same place in the other vector.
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
    // This double differs from the others in two points, the true second argument and the match
    // flag 2. Both belong to the multiple master case, in which the event names no installed font
    // and the descriptor reference is marked as the font's own design.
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
    // The flag 1 makes DejaVu Sans a substitute, which has to be able to show each character the
    // text uses.
    converter.m_nDoubleFlags = 1;
    // Code 65 means a CJK character that the substitute does not have.
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /X def "
        "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <41> <4E00> endbfchar "
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    std::string font = SimpleFont("OddFont");
    // With a single font the first extra object is 6, here the CMap. It gives code 0x41, the "A"
    // of the text, the character U+4E00; the glyph that WinAnsi would name for the code therefore
    // does not help, and the run stops with result 4 as for a font that was not found.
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
    // The text shows two different codes, and the warning is still expected once: it belongs to
    // the font and not to the glyph. With one Type 0 font in object 5, the descendant is 6 and the
    // descriptor 7.
    Convert(converter, PagePdf({type0}, "<1EDC1EDD>", {cid, descriptor}), log);
    EXPECT_EQ(converter.Count("Unable to rotate glyphs of font 'KozMinPro-Regular'."), 1) << log.Text();
}

TEST_F(FontPreparation, ManyFontsShareOneInstalledProgram) {
    if (!fs::exists(kURW))
        GTEST_SKIP() << "fonts not installed";
    CLog log;
    CPreparingConverter converter(log.Handler());
    converter.m_fontDirectories = {kURW};
    // 2,000 font dictionaries of one name and one descriptor, each shown once.
    const int nFonts = tooltest::kSanitized ? 500 : 2000;
    std::string font = SimpleFont("Helvetica");
    // The descriptor is the object right behind the fonts, number 2005 for 2,000 fonts. All of
    // them point to this one object, so they differ in nothing but their object numbers.
    font.insert(font.size() - 2, " /FontDescriptor " + std::to_string(5 + nFonts) + " 0 R");
    std::vector<std::string> fonts(static_cast<size_t>(nFonts), font);
    Convert(converter, PagePdf(fonts, "(A)", {"<< " + kDescriptorDict + " /Flags 32 >>"}), log);
    // The log is cut to 2,000 characters, since a failure could otherwise print several lines for
    // each of the fonts.
    ASSERT_EQ(converter.m_nPrepared, 1) << log.Text().substr(0, 2000);
    // One load for all of them, and the time limit below is meant to catch work that grows with
    // the square of the number of fonts. The limit is generous so that a slow machine does not
    // fail the test.
    EXPECT_EQ(converter.m_nLoads, 1);
    EXPECT_FALSE(converter.m_bThrew) << log.Text().substr(0, 2000);
    EXPECT_LT(converter.m_dPrepareSeconds, 10.0);
    std::printf("%d fonts prepared in %.3f s\n", nFonts, converter.m_dPrepareSeconds);
}


// A ToUnicode CMap stream's data mapping one-byte (or two-byte) codes to UTF-16 hex texts.
std::string ToUnicodeCMap(const std::vector<std::pair<std::string, std::string>>& pairs, bool bTwoBytes = false) {
    // The source codes have to be written with as many digits as the code space asks for, "41"
    // with one byte and "0041" with two. The targets are UTF-16 in hex, so "0042" stands for "B"
    // in both forms. The count in front of beginbfchar is taken from the list and has to match the
    // entries that follow.
    std::string s = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /X def 1 begincodespacerange ";
    s += bTwoBytes ? "<0000> <FFFF>" : "<00> <FF>";
    s += " endcodespacerange " + std::to_string(pairs.size()) + " beginbfchar ";
    for (const auto& p : pairs)
        s += "<" + p.first + "> <" + p.second + "> ";
    return s + "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
}

// A converter whose installed-font search always answers with the font file (named as given)
// and the match flags.
void UseInstalled(CPreparingConverter& converter, const char* szPath, const char16_t* szName, unsigned int nFlags) {
    // Replaces whatever double the converter had and has to be called before Convert. The given
    // name is what the events quote, as in "Embed font 'DejaVuSans'.", so a test that counts
    // events depends on it and not on the names inside the file.
    TStreamPtr pData(new BSE::CFileStream(szPath, BSE::CFileStream::eRead, nullptr));
    converter.m_pDouble = std::make_unique<PDF::CInstalledFont>(pData.Get(), false);
    converter.m_pDouble->m_mainName = BSE::CBasicString<unsigned short>(reinterpret_cast<const unsigned short*>(szName));
    converter.m_nDoubleFlags = nFlags;
}

// With the flags 0 the tests expect "Embed font" events, the installed font being taken as the
// font's own design.
void UseDejaVu(CPreparingConverter& converter, unsigned int nFlags) {
    UseInstalled(converter, kDejaVuSans, u"DejaVuSans", nFlags);
}


TEST_F(FontPreparation, EmbeddedProgramEqualToTheInstalledFontIsReplaced) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    std::ifstream file(kDejaVuSans, std::ios::binary);
    // The whole installed file becomes the embedded program, so the two are equal byte by byte.
    // The widths 684 and 686 of "A" and "B" are the real advances of DejaVu Sans; with other
    // widths the program would not fit the font dictionary so plainly.
    const std::string program((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
                       "/FirstChar 65 /LastChar 66 /Widths [684 686] /FontDescriptor 6 0 R >>";
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                                   "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>";
    for (bool bKeep : {false, true}) {
        SCOPED_TRACE(bKeep ? "keeping embedded programs" : "replacing embedded programs");
        CLog log;
        CPreparingConverter converter(log.Handler());
        // The real search runs here, over the folder of the very file that is embedded, because
        // the comparison of an embedded program with an installed one is what is tested.
        converter.m_fontDirectories = {fs::path(kDejaVuSans).parent_path().string()};
        converter.SetKeepEmbeddedFontPrograms(bKeep);
        Convert(converter, PagePdf({font}, "(AB)", {descriptor, StreamObject("/Length1 " + std::to_string(program.size()), program)}),
                log);
        ASSERT_EQ(converter.m_nPrepared, 1) << log.Text();
        EXPECT_FALSE(converter.m_bThrew) << log.Text();
        const SDecision& d = converter.m_decisions["DejaVuSans"];
        // Kept programs leave no trace of an installed font: no event, and no program owned by the
        // descriptor reference. The font has to come through the preparation in either case.
        if (bKeep) {
            EXPECT_EQ(converter.Count("Embed font 'DejaVuSans'."), 0) << log.Text();
            EXPECT_FALSE(d.ownedProgram);
            continue;
        }
        // All three bits of 0x89 are expected together, 0x81 as for a font without a program and
        // 0x08 in addition.
        EXPECT_EQ(d.flags & 0x89u, 0x89u);
        EXPECT_TRUE(d.ownedProgram);
        EXPECT_EQ(converter.Count("Embed font 'DejaVuSans'."), 1) << log.Text();
    }
}

TEST_F(FontPreparation, WidthCorrectionsOfShownCodes) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    CLog log;
    CPreparingConverter converter(log.Handler());
    UseDejaVu(converter, 0);
    // Widths 500 everywhere; DejaVu Sans draws 'A' 684 wide: the shown code's glyph advances by
    // 500 (no correction in the text), the glyph of 'B', not shown, keeps its 686.
    Convert(converter, PagePdf({SimpleFont("OddFont")}, "(A)"), log);
    ASSERT_FALSE(converter.m_bThrew) << log.Text();
    const SDecision& d = converter.m_decisions["OddFont"];
    // An empty table passes as well and means the same, no correction in the text.
    for (int32_t nCorrection : d.widthCorrections)
        EXPECT_EQ(nCorrection, 0);
    // The size is checked for code 66, the larger of the two, and the two glyphs are checked
    // against the table of advances, since all of them are used as indexes below.
    ASSERT_GT(d.glyphMap.size(), 66u);
    ASSERT_LT(d.glyphMap[65], d.programWidths.size());
    ASSERT_LT(d.glyphMap[66], d.programWidths.size());
    EXPECT_NEAR(d.programWidths[d.glyphMap[65]], 500, 0.5);
    // The glyph of a code that is not shown must not be touched: changing it as well would give
    // 500 here.
    EXPECT_NEAR(d.programWidths[d.glyphMap[66]], 686, 0.5);
    EXPECT_EQ(converter.Count("Embed font 'DejaVuSans'."), 1) << log.Text();
}

TEST_F(FontPreparation, DescriptorFlagsAndProgramOptions) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    struct SCase {
        const char* what;
        int flags;
        PDF::TPDFCompliance compliance;
        uint32_t newFlags;
        bool charSet;
    };
    // A WinAnsi font is non-symbolic: a Symbolic flag is replaced by Nonsymbolic, other bits kept.
    const SCase cases[] = {
        {"symbolic flag on a text font", 4 | 2, PDF::kCompliancePDFA2b, 32 | 2, false},
        {"flags already right", 32, PDF::kCompliancePDFA2b, 0, false},
        {"PDF/A-1, italic kept", 32 | 64, PDF::kCompliancePDFA1b, 0, false},
    };
    // The first case starts with 6 (4 and 2): the 4 goes, 32 comes in and the 2 stays, which makes
    // 34. The other two already have 32 without 4, so the expected value is 0, no new flags, and
    // the 64 of the last case survives because nothing is rewritten.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CLog log;
        CPreparingConverter converter(log.Handler());
        UseDejaVu(converter, 0);
        std::string font = SimpleFont("OddFont");
        font.insert(font.size() - 2, " /FontDescriptor 6 0 R");
        Convert(converter, PagePdf({font}, "(A)", {"<< " + kDescriptorDict + " /Flags " + std::to_string(c.flags) + " >>"}),
                log, c.compliance);
        ASSERT_FALSE(converter.m_bThrew) << log.Text();
        const SDecision& d = converter.m_decisions["OddFont"];
        EXPECT_EQ(d.newFlags, c.newFlags);
        EXPECT_EQ(d.programOptions, 2u);
        // A TrueType program in PDF/A-1 needs neither a CharSet nor a CIDSet.
        EXPECT_EQ(d.charSetWanted, c.charSet);
        EXPECT_FALSE(d.cidSetWanted);
    }
}

TEST_F(FontPreparation, UnicodeCompletionOfAccessibleLevels) {
    if (!fs::exists(kDejaVuSans) || !fs::exists(kNimbusSans))
        GTEST_SKIP() << "fonts not installed";
    const std::string kComposite =
        "<< /Type /Font /Subtype /Type0 /BaseFont /OddCID /Encoding /Identity-H /DescendantFonts [6 0 R] >>";
    const std::string kDescendant =
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /OddCID /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 1000 >>";
    {
        // PDF/A-2u: a code without any Unicode value gets U+F000 + code (simple) and
        // U+E000 + CID mod 6399 (composite).
        CLog log;
        CPreparingConverter converter(log.Handler());
        // A CFF program keeps the glyph names of a differences encoding.
        UseInstalled(converter, kNimbusSans, u"NimbusSans-Regular", 0);
        std::string font = SimpleFont("OddFont");
        // The 26 characters replaced are the whole /Encoding entry of SimpleFont. The new one
        // gives code 65 a glyph name that stands for no known character, so the text has to come
        // from somewhere other than the name.
        font.replace(font.find("/Encoding /WinAnsiEncoding"), 26, "/Encoding << /Differences [65 /xyzzy] >>");
        Convert(converter, PagePdf({font}, "(A)"), log, PDF::kCompliancePDFA2u);
        ASSERT_FALSE(converter.m_bThrew) << log.Text();
        const SDecision& d = converter.m_decisions["OddFont"];
        // The shown code has a text (guessed, or U+F041 when nothing can be guessed).
        ASSERT_EQ(d.text.count(65), 1u);
        // Which text is found is left open, since a guess may succeed; an empty text would leave
        // the code without a Unicode value, which the level PDF/A-2u does not allow.
        EXPECT_FALSE(d.text.at(65).empty());
        EXPECT_NE(d.flags & 0x800u, 0u);
    }
    {
        CLog log;
        CPreparingConverter converter(log.Handler());
        UseDejaVu(converter, 0);
        // The code <1B58> is 7000, and Identity-H makes it CID 7000. There is no /ToUnicode, so
        // nothing in the file says what it means.
        Convert(converter,
                PagePdf({kComposite}, "<1B58>", {kDescendant, "<< " + kDescriptorDict + " /Flags 32 >>"}), log,
                PDF::kCompliancePDFA2u);
        ASSERT_FALSE(converter.m_bThrew) << log.Text();
        const SDecision& d = converter.m_decisions["OddCID"];
        // Without a ToUnicode the substitute's glyphs are not known to mean the text.
        EXPECT_EQ(converter.Count("Text of font 'OddCID' unclear because it's mapping to glyphs is implementation and "
                                  "font program dependent."),
                  1);
        ASSERT_EQ(d.text.count(7000), 1u) << log.Text();
        // 7000 mod 6399 is 601, so the expected character is U+E000 + 601, that is U+E259.
        EXPECT_EQ(d.text.at(7000), std::u16string(1, static_cast<char16_t>(0xE000 + 601)));
    }
    {
        // PDF/A-3a: a shown code meaning a private-use character is drawn as an outline; the
        // other code stays.
        CLog log;
        CPreparingConverter converter(log.Handler());
        UseDejaVu(converter, 0);
        std::string font = SimpleFont("OddFont");
        font.insert(font.size() - 2, " /ToUnicode 6 0 R");
        // The CMap is object 6 and the structure tree root object 7, which the catalog refers to;
        // together with /MarkInfo it makes the input a tagged file, as the level PDF/A-3a expects.
        // Code 0x41 means the private-use character U+E123, code 0x42 a plain "B".
        Convert(converter,
                PagePdf({font}, "(AB)",
                        {StreamObject("", ToUnicodeCMap({{"41", "E123"}, {"42", "0042"}})), "<< /Type /StructTreeRoot >>"},
                        " /MarkInfo << /Marked true >> /StructTreeRoot 7 0 R"),
                log, PDF::kCompliancePDFA3a);
        ASSERT_FALSE(converter.m_bThrew) << log.Text();
        const SDecision& d = converter.m_decisions["OddFont"];
        ASSERT_GT(d.remap.size(), 66u) << log.Text();
        // -2 - 65 is -67, the mark for code 65 being drawn as an outline. Code 66 keeps its
        // number, and the font as a whole does not count as renumbered for Unicode.
        EXPECT_EQ(d.remap[65], -2 - 65);
        EXPECT_EQ(d.remap[66], 66);
        EXPECT_FALSE(d.remappedForUnicode);
    }
}

// Two Identity fonts that one installed program stands in for: the program is loaded for the
// first and shared by the second, and the text of each is checked against it. CID 36 is the
// glyph of "A" in DejaVu Sans: a ToUnicode that says "B" makes the text unclear where the program
// is the fonts' own design (its glyphs are the CIDs'); a substitute draws each code's glyph by the
// code's text, that of "B" (glyph 37). A /ToUnicode that gives the code a number, not a text (a
// CMap of CIDs in a cidrange or cidchar section, a number in a bfchar one, the Identity name),
// names no character: the substitute keeps the CID's glyph (before, it drew that of "$", the
// number's value), and the text is unclear.
TEST_F(FontPreparation, SharedSubstituteChecksTheTextOfEveryFont) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    // The object numbers are passed in, so that two fonts can point to different descendants,
    // descriptors and CMaps and still be equal in everything else.
    auto composite = [](const std::string& name, int nDescendant, int nToUnicode) {
        return "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [" +
               std::to_string(nDescendant) + " 0 R] /ToUnicode " + std::to_string(nToUnicode) + " 0 R >>";
    };
    auto descendant = [](const std::string& name, int nDescriptor) {
        return "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name + " /CIDSystemInfo << /Registry (Adobe) "
               "/Ordering (Identity) /Supplement 0 >> /FontDescriptor " + std::to_string(nDescriptor) + " 0 R /DW 1000 >>";
    };
    auto cidMap = [](const std::string& section) {
        return StreamObject("",
                            "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /X def "
                            "1 begincodespacerange <0000> <FFFF> endcodespacerange " +
                                section + " endcmap CMapName currentdict /CMap defineresource pop end end");
    };
    // The first case and the second differ in the match flag alone, and that turns the result
    // round: the own design keeps glyph 36 and reports the text as unclear, the substitute moves
    // to glyph 37 and reports nothing. The third is the plain one, where text and glyph agree.
    const struct {
        unsigned int nFlags; // 0: the installed program is the fonts' own design; 1: it substitutes them
        std::string secondToUnicode; // the object of the second font's /ToUnicode
        int nSecondUnclear;
        unsigned short nSecondGlyph; // the glyph the second font's CID 36 reaches
    } kCases[] = {
        {0, StreamObject("", ToUnicodeCMap({{"0024", "0042"}}, true)), 1, 36},
        {1, StreamObject("", ToUnicodeCMap({{"0024", "0042"}}, true)), 0, 37},
        {1, StreamObject("", ToUnicodeCMap({{"0024", "0041"}}, true)), 0, 36},
        {1, cidMap("1 begincidrange <0000> <00FF> 0 endcidrange"), 1, 36},
        {1, cidMap("1 begincidchar <0024> 36 endcidchar"), 1, 36},
        {1, cidMap("1 beginbfchar <0024> 36 endbfchar"), 1, 36},
        {1, "/Identity-H", 1, 36},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.nFlags) + " " + c.secondToUnicode);
        CLog log;
        CPreparingConverter converter(log.Handler());
        UseDejaVu(converter, c.nFlags);
        // Fonts are objects 5 and 6, descendants 7 and 8, descriptors 9 and 10, the CMaps 11 and
        // 12. The code <0024> is CID 36 for both fonts. The first font has a CMap that says "A" in
        // all cases, so it serves as the undisturbed neighbour of the second.
        Convert(converter,
                PagePdf({composite("FirstCID", 7, 11), composite("SecondCID", 8, 12)}, "<0024>",
                        {descendant("FirstCID", 9), descendant("SecondCID", 10),
                         "<< " + kDescriptorDict + " /Flags 32 >>", "<< " + kDescriptorDict + " /Flags 32 >>",
                         StreamObject("", ToUnicodeCMap({{"0024", "0041"}}, true)), c.secondToUnicode}),
                log);
        ASSERT_FALSE(converter.m_bThrew) << log.Text();
        const SDecision& first = converter.m_decisions["FirstCID"];
        const SDecision& second = converter.m_decisions["SecondCID"];
        ASSERT_TRUE(first.hasDescRef && second.hasDescRef) << log.Text();
        // Equal descriptor references show that the program really is shared; without this the
        // checks below could pass with a program loaded for each font.
        EXPECT_EQ(first.descRef, second.descRef) << log.Text();
        const std::string unclear = "' unclear because it's mapping to glyphs is implementation and font program dependent.";
        EXPECT_EQ(converter.Count("Text of font 'FirstCID" + unclear), 0) << log.Text();
        EXPECT_EQ(converter.Count("Text of font 'SecondCID" + unclear), c.nSecondUnclear) << log.Text();
        ASSERT_GT(first.glyphMap.size(), 0x24u);
        ASSERT_GT(second.glyphMap.size(), 0x24u);
        // The first font's glyph must not change when the second one maps the same CID
        // differently: the glyph map belongs to the font reference, not to the shared program.
        EXPECT_EQ(first.glyphMap[0x24], 36);
        EXPECT_EQ(second.glyphMap[0x24], c.nSecondGlyph);
    }
}

TEST_F(FontPreparation, ShownCidZeroMovesToAFreeCid) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    CLog log;
    CPreparingConverter converter(log.Handler());
    UseDejaVu(converter, 0);
    const std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /OddCID /Encoding /Identity-H "
                              "/DescendantFonts [6 0 R] /ToUnicode 8 0 R >>";
    // CID 0 gets the width 700 while any other CID has the default 1000, so the width found at the
    // new CID shows whether it moved along with the code.
    const std::string cid = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /OddCID /CIDSystemInfo << /Registry (Adobe) "
                            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 1000 /W [0 [700]] >>";
    Convert(converter,
            PagePdf({type0}, "<0000>", {cid, "<< " + kDescriptorDict + " /Flags 32 >>",
                                        StreamObject("", ToUnicodeCMap({{"0000", "0041"}}, true))}),
            log);
    ASSERT_FALSE(converter.m_bThrew) << log.Text();
    const SDecision& d = converter.m_decisions["OddCID"];
    EXPECT_EQ(converter.Count("Text of font 'OddCID' unclear because it's mapping to glyphs is implementation and "
                              "font program dependent."),
              0);
    ASSERT_FALSE(d.remap.empty()) << log.Text();
    // A positive number is a real new CID; 0 would leave the text on glyph 0, and the negative
    // values mean a code that is not kept as text. The CID itself is not fixed, the rest of the
    // test follows it.
    const int nTarget = d.remap[0];
    EXPECT_GT(nTarget, 0);
    ASSERT_EQ(d.text.count(nTarget), 1u) << nTarget << log.Text();
    EXPECT_EQ(d.text.at(nTarget), u"A");
    // The free CID shows a copy of glyph 0 added to the program.
    ASSERT_GT(d.glyphMap.size(), static_cast<size_t>(nTarget));
    EXPECT_GT(d.glyphMap[static_cast<size_t>(nTarget)], 0);
    // The last glyph of the program is the one just appended, glyphCount - 1. It looks like glyph
    // 0 but has another number, so the text no longer refers to .notdef.
    EXPECT_EQ(static_cast<int>(d.glyphMap[static_cast<size_t>(nTarget)]), d.glyphCount - 1);
    // The free CID shows code 0 with its width.
    ASSERT_GT(d.widths.size(), static_cast<size_t>(nTarget));
    EXPECT_EQ(d.widths[static_cast<size_t>(nTarget)], 700);
}

TEST_F(FontPreparation, SimpleFontSharingAProgramWithACompositeFontIsRewritten) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    CLog log;
    CPreparingConverter converter(log.Handler());
    UseDejaVu(converter, 0);
    const std::string type0 =
        "<< /Type /Font /Subtype /Type0 /BaseFont /OddCID /Encoding /Identity-H /DescendantFonts [7 0 R] >>";
    const std::string cid = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /OddCID /CIDSystemInfo << /Registry (Adobe) "
                            "/Ordering (Identity) /Supplement 0 >> /DW 1000 >>";
    // The same operand reads differently for the two fonts: one byte per code gives the simple
    // font the codes 0 and 65, two bytes give the composite font the one code 0x0041.
    Convert(converter, PagePdf({SimpleFont("OddFont"), type0}, "<0041>", {cid}), log);
    ASSERT_FALSE(converter.m_bThrew) << log.Text();
    const SDecision& simple = converter.m_decisions["OddFont"];
    const SDecision& composite = converter.m_decisions["OddCID"];
    ASSERT_TRUE(simple.hasDescRef);
    EXPECT_EQ(simple.descRef, composite.descRef);
    // The shared program serves the composite font's way of addressing glyphs, so the simple font
    // is the one to be rewritten as composite. One load in total confirms that the program is the
    // same.
    EXPECT_TRUE(simple.compositeRewrite);
    EXPECT_FALSE(composite.compositeRewrite);
    EXPECT_EQ(converter.m_nLoads, 1);
}

TEST_F(FontPreparation, PredefinedCMapsAreMarkedForEmbeddingOnRequest) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    for (bool bEmbed : {false, true})
        for (const char* cmap : {"UniGB-UCS2-H", "Identity-H"}) {
            SCOPED_TRACE(std::string(cmap) + (bEmbed ? " with --embed-cmaps" : ""));
            CLog log;
            CPreparingConverter converter(log.Handler());
            UseDejaVu(converter, 0);
            converter.m_embedPredefinedCMaps = bEmbed;
            const std::string type0 = std::string("<< /Type /Font /Subtype /Type0 /BaseFont /OddCID /Encoding /") + cmap +
                                      " /DescendantFonts [6 0 R] >>";
            const std::string cid = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /OddCID /CIDSystemInfo << /Registry "
                                    "(Adobe) /Ordering (GB1) /Supplement 2 >> /DW 1000 >>";
            Convert(converter, PagePdf({type0}, "<0041>", {cid}), log);
            ASSERT_EQ(converter.m_nPrepared, 1) << log.Text();
            // Bit 0x2 is the mark looked at. Of the four runs one expects it: the named CMap with
            // embedding asked for. Identity-H stays unmarked even then.
            const bool bMarked = (converter.m_decisions["OddCID"].flags & 0x2u) != 0;
            EXPECT_EQ(bMarked, bEmbed && std::string(cmap) != "Identity-H") << log.Text();
        }
}

TEST_F(FontPreparation, TailoredSubstitutesAreSharedOnlyByEqualFontKeys) {
    const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    if (!fs::exists(kLiberationSans))
        GTEST_SKIP() << "fonts not installed";
    CLog log;
    CPreparingConverter converter(log.Handler());
    UseInstalled(converter, kLiberationSans, u"LiberationSans", 1);
    // Three fonts of one descriptor: the first and the third alike, the second with other widths.
    std::string a = SimpleFont("OddFont");
    // Three fonts take the objects 5 to 7, so the descriptor is 8. All three refer to it, which
    // leaves the widths as their one difference.
    a.insert(a.size() - 2, " /FontDescriptor 8 0 R");
    std::string b = a;
    // Changes the first width alone, that of code 32, which the text does not even show. That is
    // enough to make the font's key another one.
    b.replace(b.find("[ 500"), 5, "[ 600");
    Convert(converter, PagePdf({a, b, a}, "(A)", {"<< " + kDescriptorDict + " /Flags 32 >>"}), log);
    ASSERT_FALSE(converter.m_bThrew) << log.Text();
    // All three fonts have the same name and would fall into one entry of m_decisions, so the
    // order of the visits is used: index 1 is the font with the changed width.
    ASSERT_EQ(converter.m_inOrder.size(), 3u);
    const SDecision& first = converter.m_inOrder[0];
    EXPECT_NE(first.descRef, nullptr);
    EXPECT_EQ(first.descRef, converter.m_inOrder[2].descRef);
    EXPECT_NE(first.descRef, converter.m_inOrder[1].descRef);
    // Two loads for three fonts: the program is fitted to the widths of a font, so a font with
    // other widths needs a copy of its own, while the third takes over that of the first.
    EXPECT_EQ(converter.m_nLoads, 2) << log.Text();
    EXPECT_GE(converter.Count("Substitute font 'OddFont' with 'LiberationSans'."), 1) << log.Text();
}


TEST_F(FontPreparation, TrueTypeCmapsOfSimpleFonts) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    std::ifstream file(kDejaVuSans, std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    struct SCase {
        const char* what;
        const char* encoding;
        int flags;
        bool rebuilt;
    };
    // DejaVu Sans carries a (3,1) format 4 subtable and others.
    const SCase cases[] = {
        {"non-symbolic with a (3,1) format 4 subtable", " /Encoding /WinAnsiEncoding", 32, false},
        {"symbolic with several subtables", "", 4, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CLog log;
        CPreparingConverter converter(log.Handler());
        // The symbolic case has no /Encoding at all and the flag 4; codes then go through the
        // program's own cmap. The embedded program is the same in both cases, so the difference in
        // the outcome comes from the dictionary alone.
        const std::string font = std::string("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans") + c.encoding +
                                 " /FirstChar 65 /LastChar 66 /Widths [684 686] /FontDescriptor 6 0 R >>";
        const std::string descriptor = "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags " + std::to_string(c.flags) +
                                       " /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 "
                                       "/CapHeight 729 /StemV 80 /FontFile2 7 0 R >>";
        Convert(converter,
                PagePdf({font}, "(AB)", {descriptor, StreamObject("/Length1 " + std::to_string(program.size()), program)}),
                log);
        ASSERT_FALSE(converter.m_bThrew) << log.Text();
        const SDecision& d = converter.m_decisions["DejaVuSans"];
        // Bit 0x10 has to agree with what is found in the program: where a new cmap is asked for,
        // code 65 is expected at U+F041 of a (3,0) subtable and with the glyph it had before.
        EXPECT_EQ((d.flags & 0x10u) != 0, c.rebuilt);
        EXPECT_EQ(d.symbolicCmapForA, c.rebuilt);
    }
}


TEST_F(FontPreparation, TrueTypeFontsAreReencoded) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    struct SCase {
        const char* what;
        PDF::TPDFCompliance compliance;
        const char* differences;
        const char* text;
        int code;
        // The value -100 is out of reach of the real entries for these codes, of which -1 and -2 -
        // code are the negative ones.
        int target; // the code's new number, -100: no renumbering
        const char* encoding;
        bool compositeRewrite;
    };
    const SCase cases[] = {
        {"PDF/A-1: renumbered into WinAnsi", PDF::kCompliancePDFA1b, "200 /Adieresis", "(\\310)", 200, 196,
         "WinAnsiEncoding", false},
        // Code 196 is not shown, and its number now belongs to Adieresis: its own width and
        // text would be taken for the new code's.
        {"PDF/A-1: a code not shown gives up the number a shown code took", PDF::kCompliancePDFA1b, "200 /Adieresis",
         "(\\310)", 196, -1, "WinAnsiEncoding", false},
        {"PDF/A-1: code 32 would move, WinAnsi and MacRoman refuse", PDF::kCompliancePDFA1b, "32 /A", "( )", 32, -100, "",
         true},
        {"PDF/A-2: a differences encoding over WinAnsi", PDF::kCompliancePDFA2b, "65 /A", "(A)", 65, -100,
         "DifferenceEncoding", false},
        {"PDF/A-2: a dingbat name with the program kept", PDF::kCompliancePDFA2b, "65 /a12", "(A)", 65, -100, "", true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CLog log;
        CPreparingConverter converter(log.Handler());
        UseDejaVu(converter, 0);
        // The /Differences array stands without a /BaseEncoding, and codes 0 to 255 have widths,
        // so the old number of a code and its new one both lie inside the font's range.
        std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /OddFont /Encoding << /Differences [" +
                           std::string(c.differences) + "] >> /FirstChar 0 /LastChar 255 /Widths [";
        for (int i = 0; i < 256; ++i)
            font += " 500";
        font += "] >>";
        // The text reaches the PDF with its backslash, and the octal escape is decoded there: \310
        // is 3 * 64 + 1 * 8 = 200, the code that /Adieresis was given. WinAnsi has that name at
        // 196, so the code moves from 200 to 196.
        Convert(converter, PagePdf({font}, c.text), log, c.compliance);
        ASSERT_FALSE(converter.m_bThrew) << log.Text();
        const SDecision& d = converter.m_decisions["OddFont"];
        // An empty expected name means that no replacement encoding was made; in these cases the
        // font is to be rewritten as composite instead.
        EXPECT_EQ(d.encodingName, c.encoding) << log.Text();
        EXPECT_EQ(d.compositeRewrite, c.compositeRewrite);
        if (c.target != -100) {
            ASSERT_GT(d.remap.size(), static_cast<size_t>(c.code));
            EXPECT_EQ(d.remap[static_cast<size_t>(c.code)], c.target);
        } else if (!d.remap.empty()) {
            // A font that keeps its numbers may have no table or one that maps the code to itself;
            // both are accepted.
            EXPECT_EQ(d.remap[static_cast<size_t>(c.code)], c.code);
        }
    }
}

TEST_F(FontPreparation, PredefinedCMapIsReplacedByTheUsedRanges) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    CLog log;
    CPreparingConverter converter(log.Handler());
    UseDejaVu(converter, 0);
    converter.m_embedPredefinedCMaps = true;
    const std::string type0 =
        "<< /Type /Font /Subtype /Type0 /BaseFont /OddCID /Encoding /UniGB-UCS2-H /DescendantFonts [6 0 R] >>";
    const std::string cid = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /OddCID /CIDSystemInfo << /Registry "
                            "(Adobe) /Ordering (GB1) /Supplement 2 >> /DW 1000 >>";
    CEmbeddedCMapProbe probe;
    // Has to be connected before the conversion, because the encodings are asked during the
    // preparation.
    converter.m_probe = &probe;
    Convert(converter, PagePdf({type0}, "<00410042>", {cid}), log);
    ASSERT_FALSE(converter.m_bThrew) << log.Text();
    // The replacement takes its name from the font and not from the predefined CMap it stands for.
    EXPECT_EQ(converter.m_decisions["OddCID"].encodingName, "OddCID");
    // The used codes keep their CIDs; a code of an unused range has none.
    ASSERT_TRUE(probe.m_bSeen) << log.Text();
    // Equality alone would also hold if neither encoding knew the code, so the next line asks for
    // a real CID as well. The text shows 0x0041 and 0x0042.
    EXPECT_EQ(probe.m_nCidA, probe.m_nOriginalCidA);
    EXPECT_GT(probe.m_nCidA, 0);
    // Zero, a negative value and 0xFFFF are all taken as "no CID".
    EXPECT_TRUE(probe.m_nCidCJK <= 0 || probe.m_nCidCJK == 0xFFFF) << probe.m_nCidCJK;
}


TEST_F(FontPreparation, ShownNotdefOfACffProgramGetsACopyOfGlyphZero) {
    if (!fs::exists(kNimbusSans))
        GTEST_SKIP() << "fonts not installed";
    struct SCase {
        PDF::TPDFCompliance compliance;
        const char* glyphName; // of code 66 in the new encoding
        bool copied;
    };
    // PDF/A-1 names the code .notdef; PDF/A-2 keeps no .notdef: a "notdef" copy of glyph 0.
    const SCase cases[] = {{PDF::kCompliancePDFA1b, nullptr, false}, {PDF::kCompliancePDFA2b, "notdef", true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.glyphName != nullptr ? c.glyphName : "PDF/A-1");
        CLog log;
        CPreparingConverter converter(log.Handler());
        UseInstalled(converter, kNimbusSans, u"NimbusSans-Regular", 0);
        std::string font = SimpleFont("OddFont");
        // Code 66 is named .notdef although the CMap says that it means "B". The character must
        // survive as text even though there is no proper glyph for it.
        font.replace(font.find("/Encoding /WinAnsiEncoding"), 26,
                     "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /.notdef] >> /ToUnicode 6 0 R");
        Convert(converter, PagePdf({font}, "(AB)", {StreamObject("", ToUnicodeCMap({{"42", "0042"}}))}), log,
                c.compliance);
        ASSERT_FALSE(converter.m_bThrew) << log.Text();
        const SDecision& d = converter.m_decisions["OddFont"];
        ASSERT_GT(d.glyphMap.size(), 66u) << log.Text();
        if (c.copied) {
            // The appended copy is the last glyph, and with its own name it is no longer .notdef,
            // so the level accepts it while the page still shows the same shape. The text of the
            // code stays "B".
            EXPECT_EQ(static_cast<int>(d.glyphMap[66]), d.glyphCount - 1);
            ASSERT_EQ(d.text.count(66), 1u);
            EXPECT_EQ(d.text.at(66), u"B");
            EXPECT_EQ(d.encodingName, "DifferenceEncoding");
        } else {
            // Nothing is appended for PDF/A-1; the glyph just has to be one that the program has.
            EXPECT_LT(static_cast<int>(d.glyphMap[66]), d.glyphCount);
        }
        EXPECT_NE(d.glyphMap[65], 0xFFFF);
    }
}


TEST_F(FontPreparation, Type3GlyphNamesAndWidths) {
    CLog log;
    CPreparingConverter converter(log.Handler());
    // These bits stand in for problems the analysis would have found, so that the preparation
    // takes up the font.
    converter.m_nAddFlags = 0x81;
    std::string font = "<< /Type /Font /Subtype /Type3 /Name /T3 /FontBBox [0 0 1000 1000] "
                       "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 6 0 R /.notdef 7 0 R >> "
                       "/Encoding << /Type /Encoding /Differences [65 /a] >> /FirstChar 10 /LastChar 65 /Widths [";
    // Codes 10 to 65 are 56 widths, one for each code from /FirstChar to /LastChar.
    for (int i = 10; i <= 65; ++i)
        font += " 500";
    font += "] /Resources << >> >>";
    // The text shows code 65 and, through the octal escape 012, code 10. The two glyph procedures
    // are objects 6 and 7, and their d0 operators declare the widths 600 and 300 that the checks
    // below compare with 500.
    Convert(converter,
            PagePdf({font}, "(A\\012)", {StreamObject("", "600 0 d0 0 0 100 100 re f"), StreamObject("", "300 0 d0")}),
            log);
    ASSERT_FALSE(converter.m_bThrew) << log.Text();
    ASSERT_EQ(converter.m_decisions.size(), 1u) << log.Text();
    // The font has no /BaseFont, so the one decision is taken whatever name it was stored under.
    const SDecision& d = converter.m_decisions.begin()->second;
    // Code 10 has no name: it gets "notdef" in a new encoding, and the font bits 0x2 and 0x4.
    EXPECT_EQ(d.glyphName10, "notdef");
    EXPECT_EQ(d.flags & 0x6u, 0x6u);
    // Code 65 declares 600 against /Widths 500 (scale 1): +100; code 10 takes the .notdef width.
    ASSERT_EQ(d.widthCorrections.size(), 256u) << log.Text();
    EXPECT_EQ(d.widthCorrections[65], 100);
    // 300 from .notdef minus 500 from /Widths. Code 66 lies beyond /LastChar and is not shown, so
    // its entry stays 0.
    EXPECT_EQ(d.widthCorrections[10], -200);
    EXPECT_EQ(d.widthCorrections[66], 0);
}


TEST_F(FontPreparation, EmbeddingAllFontsCopiesAnInputWhoseFontsAreEmbedded) {
    const fs::path file = fs::path("../shared/corpus/verapdf/PDF_A-2b/6.2 Graphics/6.2.6 Rendering intents") /
                          "veraPDF test suite 6-2-6-t01-pass-a.pdf";
    // The corpus is looked for next to the working directory first and then at a fixed place; with
    // neither the test is skipped.
    const fs::path path = fs::exists(file) ? file : fs::path("/work/shared/corpus/verapdf/PDF_A-2b/6.2 Graphics/6.2.6 Rendering intents") /
                                                        "veraPDF test suite 6-2-6-t01-pass-a.pdf";
    if (!fs::exists(path))
        GTEST_SKIP() << "corpus not found";
    std::ifstream in(path, std::ios::binary);
    const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A conforming file with an embedded font is copied; a font without a program converts.
    for (bool bMissing : {false, true}) {
        CLog log;
        CPreparingConverter converter(log.Handler());
        converter.m_embedAllFonts = true;
        converter.m_fontDirectories = {kURW};
        Convert(converter, bMissing ? PagePdf({SimpleFont("Helvetica")}, "(A)") : pdf, log);
        // Zero means that the preparation was not entered at all, which is how a copied file
        // differs from a converted one. The second run, with a font that has no program, shows
        // that the option does not switch the preparation off in general.
        EXPECT_EQ(converter.m_nPrepared, bMissing ? 1 : 0) << log.Text();
    }
}


TEST_F(FontPreparation, Type0FontsOverOneDescendantShareTheirCodes) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    CLog log;
    CPreparingConverter converter(log.Handler());
    UseDejaVu(converter, 0);
    const std::string a =
        "<< /Type /Font /Subtype /Type0 /BaseFont /OddCID /Encoding /Identity-H /DescendantFonts [7 0 R] >>";
    const std::string b =
        "<< /Type /Font /Subtype /Type0 /BaseFont /OddCIDB /Encoding /Identity-H /DescendantFonts [7 0 R] >>";
    const std::string cid = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /OddCID /CIDSystemInfo << /Registry (Adobe) "
                            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R /DW 1000 >>";
    // The common text is empty because each font has its own: the first shows CID 0x24 and the
    // second 0x25. Both point to the descendant in object 7.
    Convert(converter, PagePdf({a, b}, "", {cid, "<< " + kDescriptorDict + " /Flags 32 >>"}, "", {"<0024>", "<0025>"}), log);
    ASSERT_FALSE(converter.m_bThrew) << log.Text();
    ASSERT_EQ(converter.m_inOrder.size(), 2u);
    for (const SDecision& d : converter.m_inOrder) {
        // The set has to reach past 0x25 before that code is tested.
        ASSERT_GT(d.used.GetCount(), 0x25);
        EXPECT_TRUE(d.used.Test(0x24));
        EXPECT_TRUE(d.used.Test(0x25));
        // A code that neither font shows stays out, so the set is the union of the two texts and
        // not simply filled.
        EXPECT_FALSE(d.used.Test(0x26));
    }
}


// A converter that checks, once its fonts are prepared, the ways from font to reference: each
// reference found by its font, each descriptor reference listing exactly the references that
// point to it, and a reference made afterwards (for a font without one) found as well.
class CIndexCheckingConverter : public CPreparingConverter {
public:
    using CPreparingConverter::CPreparingConverter;
    void PrepareFonts() override {
        // The base class runs first and has to succeed; if it throws, none of the checks take
        // place and the counters stay 0, which a test sees from m_bThrew and the lower bounds it
        // sets.
        CPreparingConverter::PrepareFonts();
        // Taken before the loop further down makes more references, so it counts those of the
        // preparation itself.
        m_nRefs = m_fontRefs.size();
        for (const auto& pRef : m_fontRefs)
            m_nMisfound += LookUpFontRef(pRef->m_pFont) != pRef.get() ? 1 : 0;
        CheckLists();
        GetInput()->ForEachCachedFont([this](PDF::CFont* p) {
            // LookUpFontRef only searches and gives null for a font without a reference, whereas
            // GetFontRef makes one. The order matters: asking GetFontRef first would leave no font
            // to test.
            if (p == nullptr || LookUpFontRef(p) != nullptr)
                return;
            PDF::CFontRef* pRef = GetFontRef(p);
            ++m_nLater;
            // Three things have to hold for the new reference: it points back to its font, the
            // lookup finds it, and a second GetFontRef returns the same one instead of making
            // another.
            m_nMisfound += pRef->m_pFont != p || LookUpFontRef(p) != pRef || GetFontRef(p) != pRef ? 1 : 0;
        });
        // Repeated because the references just made must not have disturbed the lists, nor be
        // missing from them.
        CheckLists();
    }
    void CheckLists() {
        for (const auto& pDescRef : m_fontDescRefs) {
            // The list the converter keeps is compared with one built from scratch over all font
            // references. Both are sorted, as the order does not matter; a missing, stray or
            // doubled entry still makes them differ.
            std::vector<PDF::CFontRef*> listed = RefsOfDescRef(pDescRef.get());
            std::vector<PDF::CFontRef*> expected;
            for (const auto& pRef : m_fontRefs)
                if (pRef->m_pDescRef == pDescRef.get())
                    expected.push_back(pRef.get());
            std::sort(listed.begin(), listed.end());
            std::sort(expected.begin(), expected.end());
            m_nWrongLists += listed != expected ? 1 : 0;
            m_nMostListed = std::max(m_nMostListed, listed.size());
        }
    }
    int m_nMisfound = 0;
    int m_nWrongLists = 0;
    int m_nLater = 0;
    size_t m_nRefs = 0;
    size_t m_nMostListed = 0;
};

TEST_F(FontPreparation, ReferencesAreFoundByFontAndByDescriptorReference) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    const std::string type0 =
        "<< /Type /Font /Subtype /Type0 /BaseFont /OddCID /Encoding /Identity-H /DescendantFonts [9 0 R] >>";
    const std::string cid = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /OddCID /CIDSystemInfo << /Registry (Adobe) "
                            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 11 0 R /DW 1000 >>";
    std::string helvetica = SimpleFont("Helvetica");
    helvetica.insert(helvetica.size() - 2, " /FontDescriptor 10 0 R");
    // Three simple fonts over one descriptor, and a composite font whose descendant the
    // preparation gives no reference.
    CLog log;
    CIndexCheckingConverter converter(log.Handler());
    UseDejaVu(converter, 0);
    // Four fonts take the objects 5 to 8, so the descendant is 9 and the two descriptors are 10
    // and 11.
    Convert(converter, PagePdf({helvetica, helvetica, helvetica, type0}, "(A)",
                              {cid, "<< " + kDescriptorDict + " /Flags 32 >>", "<< " + kDescriptorDict + " /Flags 32 >>"}),
            log);
    ASSERT_EQ(converter.m_nPrepared, 1) << log.Text().substr(0, 2000);
    EXPECT_FALSE(converter.m_bThrew) << log.Text().substr(0, 2000);
    // The lower bounds make the two zeros at the end worth something: without references, shared
    // lists and later references there would be nothing that could be found wrong.
    EXPECT_GE(converter.m_nRefs, 4u);
    EXPECT_GE(converter.m_nMostListed, 3u);
    EXPECT_GE(converter.m_nLater, 1);
    EXPECT_EQ(converter.m_nMisfound, 0);
    EXPECT_EQ(converter.m_nWrongLists, 0);
}


TEST_F(FontPreparation, ShownCodeZeroOfACffProgramMovesToAFreeCode) {
    if (!fs::exists(kNimbusSans))
        GTEST_SKIP() << "fonts not installed";
    CLog log;
    CPreparingConverter converter(log.Handler());
    UseInstalled(converter, kNimbusSans, u"NimbusSans-Regular", 0);
    std::string font = SimpleFont("OddFont");
    // Codes 0 to 126, code 0 unnamed and shown meaning "A".
    font.replace(font.find("/Encoding /WinAnsiEncoding"), 26, "/Encoding /WinAnsiEncoding /ToUnicode 6 0 R");
    // The search text is 13 characters long. Moving /FirstChar to 0 means that 32 more widths have
    // to stand in front of the old ones, or each width would belong to the wrong code.
    font.replace(font.find("/FirstChar 32"), 13, "/FirstChar 0");
    std::string widths;
    widths = " 700"; // code 0
    for (int i = 1; i < 32; ++i)
        widths += " 500";
    // 9 is the length of "/Widths [", so the new numbers go in right behind the bracket: 700 for
    // code 0 and 31 times 500 for codes 1 to 31. Code 32 then keeps its place.
    font.insert(font.find("/Widths [") + 9, widths);
    Convert(converter, PagePdf({font}, "(\\000A)", {StreamObject("", ToUnicodeCMap({{"00", "0041"}}))}), log);
    ASSERT_FALSE(converter.m_bThrew) << log.Text();
    const SDecision& d = converter.m_decisions["OddFont"];
    ASSERT_FALSE(d.remap.empty()) << log.Text();
    // The free code is not fixed. It has to be above 0, and it takes over text, glyph and width of
    // code 0; the 700 differs from the other widths, so a width that stayed behind would show.
    const int nTarget = d.remap[0];
    EXPECT_GT(nTarget, 0);
    ASSERT_EQ(d.text.count(nTarget), 1u) << nTarget;
    EXPECT_EQ(d.text.at(nTarget), u"A");
    ASSERT_GT(d.glyphMap.size(), static_cast<size_t>(nTarget));
    EXPECT_EQ(static_cast<int>(d.glyphMap[static_cast<size_t>(nTarget)]), d.glyphCount - 1);
    // The free code shows code 0 with its width.
    ASSERT_GT(d.widths.size(), static_cast<size_t>(nTarget));
    EXPECT_EQ(d.widths[static_cast<size_t>(nTarget)], 700);
}


TEST_F(FontPreparation, SymbolicTrueTypeCodesWithoutGlyphs) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    std::ifstream file(kDejaVuSans, std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CLog log;
    CPreparingConverter converter(log.Handler());
    converter.m_nAddFlags = 0x1;
    // Codes 1 and 2 reach no glyph: code 1 means "A" and gets a copy of glyph 0; code 2 means
    // nothing and is drawn as an outline (the program's glyph 0 draws a box).
    const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 1 /LastChar 2 "
                             "/Widths [600 600] /FontDescriptor 6 0 R /ToUnicode 8 0 R >>";
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 4 /FontBBox [-1021 -463 1793 1232] "
                                   "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>";
    Convert(converter,
            PagePdf({font}, "(\\001\\002)",
                    {descriptor, StreamObject("/Length1 " + std::to_string(program.size()), program),
                     StreamObject("", ToUnicodeCMap({{"01", "0041"}}))}),
            log);
    ASSERT_FALSE(converter.m_bThrew) << log.Text();
    const SDecision& d = converter.m_decisions["DejaVuSans"];
    ASSERT_GT(d.glyphMap.size(), 2u) << log.Text();
    // Code 1 keeps its number and moves to the glyph appended last, a copy of glyph 0, because its
    // character "A" has to remain as text.
    EXPECT_EQ(static_cast<int>(d.glyphMap[1]), d.glyphCount - 1);
    ASSERT_GT(d.remap.size(), 2u);
    EXPECT_EQ(d.remap[1], 1);
    // -2 - 2 is -4: without a meaning there is no text to keep, so code 2 leaves the font and its
    // shape is drawn.
    EXPECT_EQ(d.remap[2], -2 - 2);
}

TEST_F(FontPreparation, BaseFontThatIsNotUtf8IsRenamed) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    std::ifstream file(kDejaVuSans, std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // BaseFont "Caf" and the Latin-1 byte E9, behind a subset tag.
    const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Caf#E9 /Encoding /WinAnsiEncoding "
                             "/FirstChar 65 /LastChar 65 /Widths [684] /FontDescriptor 6 0 R >>";
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /ABCDEF+Caf#E9 /Flags 32 /FontBBox [-1021 -463 "
                                   "1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 "
                                   "/FontFile2 7 0 R >>";
    const std::string pdf =
        PagePdf({font}, "(A)", {descriptor, StreamObject("/Length1 " + std::to_string(program.size()), program)});
    {
        CLog log;
        CPreparingConverter converter(log.Handler());
        Convert(converter, pdf, log);
        ASSERT_FALSE(converter.m_bThrew) << log.Text();
        ASSERT_EQ(converter.m_inOrder.size(), 1u);
        // Valid UTF-8, the old subset tag gone (a tag of the program's own may stand in front).
        const std::string name = converter.m_inOrder[0].baseFont;
        // #E9 in a PDF name is the single byte E9, which is C3 A9 in UTF-8. The name without a tag
        // has 5 bytes, and a tag of 6 letters and a plus sign makes 12, so the name itself begins
        // at position 7.
        EXPECT_TRUE(name == "Caf\xC3\xA9" || (name.size() == 12 && name[6] == '+' && name.substr(7) == "Caf\xC3\xA9"))
            << name << log.Text();
        EXPECT_EQ(name.find("ABCDEF"), std::string::npos) << name;
    }
    {
        // PDF/A-1 does not ask for UTF-8 names.
        CLog log;
        CPreparingConverter converter(log.Handler());
        Convert(converter, pdf, log, PDF::kCompliancePDFA1b);
        EXPECT_FALSE(converter.m_bThrew) << log.Text();
        ASSERT_EQ(converter.m_inOrder.size(), 1u) << log.Text();
        // The name comes through byte for byte, old subset tag included.
        EXPECT_EQ(converter.m_inOrder[0].baseFont, "ABCDEF+Caf\xE9");
    }
    if (fs::exists(kURW)) {
        // A non-embedded font of such a name is looked up by its Latin-1 reading, not stopped as
        // a font without name.
        CLog log;
        CPreparingConverter converter(log.Handler());
        converter.m_fontDirectories = {kURW};
        Convert(converter, PagePdf({SimpleFont("Helvetica#E9")}, "(Hello)"), log, PDF::kCompliancePDFA1b);
        EXPECT_FALSE(converter.m_bThrew) << log.Text();
        EXPECT_EQ(log.Text().find("Font '' required"), std::string::npos) << log.Text();
        // The font is found through the order of the visits, since its key in the map would
        // contain the byte E9.
        ASSERT_EQ(converter.m_inOrder.size(), 1u) << log.Text();
        EXPECT_TRUE(converter.m_inOrder[0].hasProgram) << log.Text();
    }
}

TEST_F(FontPreparation, NonSymbolicTrueTypeCodesWithoutGlyphNames) {
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << "fonts not installed";
    std::ifstream file(kDejaVuSans, std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CLog log;
    CPreparingConverter converter(log.Handler());
    converter.m_nAddFlags = 0x1;
    // WinAnsi names no glyph below 32: code 0 means "A" (width 700), code 5 "B", code 6
    // nothing.
    std::string widths = " 700";
    // Code 0 has 700 and codes 1 to 65 have 500, 66 widths in all, so a width that moves with code
    // 0 can be recognised.
    for (int i = 1; i <= 65; ++i)
        widths += " 500";
    const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
                             "/FirstChar 0 /LastChar 65 /Widths [" + widths +
                             "] /FontDescriptor 6 0 R /ToUnicode 8 0 R >>";
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                                   "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>";
    // The text shows the codes 0, 5, 6 and 65, which are one that has to move, one that gets a
    // glyph, one that is drawn and one that stays as it is.
    Convert(converter,
            PagePdf({font}, "(\\000\\005\\006A)",
                    {descriptor, StreamObject("/Length1 " + std::to_string(program.size()), program),
                     StreamObject("", ToUnicodeCMap({{"00", "0041"}, {"05", "0042"}}))}),
            log);
    ASSERT_FALSE(converter.m_bThrew) << log.Text();
    const SDecision& d = converter.m_decisions["DejaVuSans"];
    // A code with a character makes the font a composite rewrite.
    EXPECT_TRUE(d.compositeRewrite) << log.Text();
    ASSERT_GT(d.remap.size(), 65u);
    // Code 6 means nothing: drawn as an outline (the own program's glyph 0 draws a box).
    EXPECT_EQ(d.remap[6], -2 - 6);
    // Code 5 shows a new copy of glyph 0.
    ASSERT_GT(d.glyphMap.size(), 65u);
    // Two copies of glyph 0 are appended, for code 5 and for the new place of code 0. They are the
    // glyphs glyphCount - 2 and glyphCount - 1, and which code gets which is left open.
    EXPECT_GE(static_cast<int>(d.glyphMap[5]), d.glyphCount - 2);
    // Code 0 moves to the first free code without glyph (1), with its width and text, which
    // shows a copy of glyph 0 as well.
    const int nTarget = d.remap[0];
    // Code 1 is free here because the text does not show it and WinAnsi names no glyph for it.
    EXPECT_EQ(nTarget, 1);
    ASSERT_GT(d.widths.size(), 1u);
    EXPECT_EQ(d.widths[1], 700);
    ASSERT_EQ(d.text.count(1), 1u);
    EXPECT_EQ(d.text.at(1), u"A");
    EXPECT_GE(static_cast<int>(d.glyphMap[1]), d.glyphCount - 2);
    // Code 65 keeps its own glyph.
    EXPECT_EQ(d.remap[65], 65);
    // Below the two appended copies, so the glyph is one of the original program.
    EXPECT_LT(static_cast<int>(d.glyphMap[65]), d.glyphCount - 2);
}

TEST_F(FontPreparation, CIDToGIDMapWithTwoShownCidsOnOneGlyph) {
    if (!fs::exists(kDejaVuSans) || !fs::exists(kNimbusSans))
        GTEST_SKIP() << "fonts not installed";
    struct SCase {
        const char* what;
        const char* path;
        const char* name;
        const char* subtype;  // of the descendant
        const char* fileKey;  // of the descriptor
        const char* fileDict; // of the font file
        uint32_t addFlags;
        int state;
    };
    // State 2 goes with one event and no change to the glyphs checked here; state 1 goes with a
    // rebuilt program, whose glyph map and charset are checked at the end of the loop.
    const SCase cases[] = {
        // A TrueType program cannot take a glyph-to-CID table that is not the identity.
        {"TrueType", kDejaVuSans, "DejaVuSans", "CIDFontType2", "FontFile2", "/Length1 LEN", 0x1000, 2},
        // The CFF becomes CID-keyed with each glyph's CID; the OpenType program its bare CFF.
        {"CFF", kNimbusSans, "NimbusSans-Regular", "CIDFontType0", "FontFile3", "/Subtype /OpenType", 0x200, 1},
        // The same program under a CIDFontType2 descendant: the map is rebuilt because it is a
        // stream (the check reads no data from it, which would stay unreleased).
        {"CFF as CIDFontType2", kNimbusSans, "NimbusSans-Regular", "CIDFontType2", "FontFile3", "/Subtype /OpenType",
         0x200, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::ifstream file(c.path, std::ios::binary);
        const std::string program((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::string fileDict = c.fileDict;
        // The length of the program is known only once the file has been read, so the marker is
        // replaced here; the OpenType entries have none.
        if (fileDict.find("LEN") != std::string::npos)
            fileDict.replace(fileDict.find("LEN"), 3, std::to_string(program.size()));
        CLog log;
        CPreparingConverter converter(log.Handler());
        converter.m_nAddFlags = c.addFlags;
        const std::string name = c.name;
        const std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                                  " /Encoding /Identity-H /DescendantFonts [6 0 R] >>";
        const std::string cid = "<< /Type /Font /Subtype /" + std::string(c.subtype) + " /BaseFont /" + name +
                                " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                                "/FontDescriptor 7 0 R /DW 600 /CIDToGIDMap 9 0 R >>";
        const std::string descriptor = "<< /Type /FontDescriptor /FontName /" + name +
                                       " /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 "
                                       "/Descent -236 /CapHeight 729 /StemV 80 /" + c.fileKey + " 8 0 R >>";
        // CIDs 1 and 2 both draw glyph 36.
        const std::string map = std::string("\0\0\0\x24\0\x24", 6);
        Convert(converter,
                PagePdf({type0}, "<00010002>", {cid, descriptor, StreamObject(fileDict, program), StreamObject("", map)}),
                log);
        ASSERT_FALSE(converter.m_bThrew) << log.Text();
        const SDecision& d = converter.m_decisions[name];
        EXPECT_EQ(d.cidToGidState, c.state);
        const std::string event = "Unable to convert non-standard CIDToGIDMap of font '" + name + "'.";
        EXPECT_EQ(converter.Count(event), c.state == 2 ? 1 : 0) << log.Text();
        if (c.state != 1)
            continue;
        // Glyph 36 is copied for CID 2.
        ASSERT_EQ(d.glyphMap.size(), 3u);
        // One glyph can carry one CID in the charset, so CID 1 keeps glyph 36 and CID 2 needs a
        // second glyph with the same shape, the one appended last.
        EXPECT_EQ(d.glyphMap[1], 36);
        EXPECT_EQ(static_cast<int>(d.glyphMap[2]), d.glyphCount - 1);
        EXPECT_TRUE(d.bareCffCIDKeyed);
        // One entry for each glyph, the appended copy included. The charset has to agree with the
        // glyph map: glyph 36 says CID 1 and the last glyph says CID 2.
        ASSERT_EQ(d.charset.size(), static_cast<size_t>(d.glyphCount));
        EXPECT_EQ(d.charset[36], 1);
        EXPECT_EQ(d.charset[static_cast<size_t>(d.glyphCount - 1)], 2);
    }
}

// The codes the analysis saw shown: taken over from the validator's record, which is left empty,
// and found again by font (the fonts are keys only here: slots of an array stand for them).
TEST(ShownCodes, TakenFromTheAnalysisAndFoundByFont) {
    // Five distinct, aligned addresses serve as fonts. Nothing may dereference them, so the record
    // under test has to treat the pointers purely as keys.
    alignas(8) static char slots[5][8];
    auto font = [](int i) { return reinterpret_cast<PDF::CFont*>(slots[i]); };
    PDF::CValidator::CFontPropsMap props;
    // The records go in out of address order, 3 before 0 before 4, so that a lookup cannot depend
    // on the order in which they were added.
    props[font(3)] = BSE::CCodeSet(256);
    props[font(3)].Set(65);
    props[font(0)] = BSE::CCodeSet(); // shown nothing outside ActualText: a record without codes
    // A set larger than 256, with a code beyond one byte, as a composite font would have.
    props[font(4)] = BSE::CCodeSet(400);
    props[font(4)].Set(300);
    PDF::CConverter::CShownCodes shown;
    shown.Take(props);
    EXPECT_TRUE(props.empty());
    ASSERT_NE(shown.Find(font(3)), nullptr);
    EXPECT_TRUE(shown.Find(font(3))->Test(65));
    EXPECT_FALSE(shown.Find(font(3))->Test(66));
    ASSERT_NE(shown.Find(font(0)), nullptr);
    // A record without codes is still found and has the count 0. That is different from the null
    // for the fonts 1 and 2, about which the analysis recorded nothing.
    EXPECT_EQ(shown.Find(font(0))->GetCount(), 0);
    ASSERT_NE(shown.Find(font(4)), nullptr);
    EXPECT_EQ(shown.Find(font(4))->GetCount(), 400);
    EXPECT_TRUE(shown.Find(font(4))->Test(300));
    for (int i : {1, 2})
        EXPECT_EQ(shown.Find(font(i)), nullptr);
    // A second run's record replaces the first.
    props[font(1)] = BSE::CCodeSet(8);
    // Take emptied the map, so it can be filled again. The old entries have to go: font 3 is no
    // longer found, although the new record says nothing about it.
    shown.Take(props);
    EXPECT_NE(shown.Find(font(1)), nullptr);
    EXPECT_EQ(shown.Find(font(3)), nullptr);
    shown.Clear();
    EXPECT_EQ(shown.Find(font(1)), nullptr);
}

} // namespace fontprep
