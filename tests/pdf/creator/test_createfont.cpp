// Fonts the creator makes from font programs, and their completion at save.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../../common/testregex.h"
#include "creator_test_util.h"
#include "symbolic_font.h"
#include "fonts/installed/fontcollection.h"
#include "fonts/installed/installedfont.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/objects/library.h"
#include "pdf/creator/creatorfontdetail.h"
#include "pdf/objects/array.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "text/encodings/encoding.h"

namespace {

using creatortest::SCreator;
using PDF::CObjectPtr;

// Programs installed on the system, one for each embedding key the tests look for: the TrueType
// program ends up under FontFile2, the Type 1 program under FontFile and the OpenType program with
// CFF outlines under FontFile3. A test skips, or passes over the case, when its program cannot be
// read, so a machine without these fonts still gives a green run.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* const kOpenType = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

bool Exists(const char* sz) { return access(sz, R_OK) == 0; }

BSE::CObjectPtr<BSE::CFileStream> Open(const std::string& path) {
    return BSE::CObjectPtr<BSE::CFileStream>(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, nullptr));
}

// mkdtemp writes the folder's name over the six X characters, so the template has to be a writable
// array and not a pointer to a literal. The conversion to std::string copies the name before the
// array goes out of scope.
std::string TempDir() {
    char sz[] = "/tmp/pdfa_createfont_XXXXXX";
    return mkdtemp(sz) != nullptr ? sz : "/tmp";
}

// The symbolic TrueType font of symbolic_font.h, made once in a folder removed at exit.
const std::string& SymbolicFont() {
    // Filled only after the script has succeeded. An empty path therefore means either not made
    // yet or failed, and after a failure the next call runs the script again in the same folder.
    // Callers take an empty result as a reason to skip.
    static std::string path;
    if (!path.empty())
        return path;
    // A function-local static, so the folder is made on the first call and its destructor runs at
    // program exit, after the last test has read the font.
    static const struct SFolder {
        std::string m_dir = TempDir();
        ~SFolder() {
            // The fallback /tmp is shared with other programs, so it must not be removed with this
            // font.
            if (m_dir != "/tmp")
                std::filesystem::remove_all(m_dir);
        }
    } folder;
    const std::string& dir = folder.m_dir;
    const std::string script = dir + "/sym.py";
    std::ofstream(script) << creatortest::kSymbolicFontScript;
    const std::string out = dir + "/sym.ttf";
    // The exit status decides: without Python or fontTools the command fails, path stays empty and
    // the output file is never handed out.
    if (std::system(("/usr/bin/python3 " + script + " " + out + " >/dev/null 2>&1").c_str()) == 0)
        path = out;
    return path;
}

// Takes null and passes null on, so lookups can be nested through entries that may be absent, such
// as the Ordering of a CIDSystemInfo of a descendant font.
CObjectPtr Get(PDF::CObject* p, const char* szKey) { return p != nullptr ? (*p)[szKey] : CObjectPtr(); }

// Gives an empty string both for a missing entry and for one that is not a name. The case tables
// use this: an expected value of "" says that there is no such name in the dictionary.
std::string NameOf(PDF::CObject* p, const char* szKey) {
    CObjectPtr v = Get(p, szKey);
    return !v.IsNull() && v->IsName() ? v->GetName() : std::string();
}

// A Type0 font holds its CIDFont as the first element of the DescendantFonts array. For a font
// without that entry the result is null, which Get accepts in turn.
CObjectPtr Descendant(PDF::CFont* pFont) {
    CObjectPtr a = Get(pFont->GetDictionary(), "DescendantFonts");
    return a.IsNull() ? a : a[0];
}

// The descriptor hangs on the CIDFont of a composite font but on the font dictionary itself of a
// simple one. The tests go through here so that they can treat both kinds alike.
CObjectPtr DescriptorOf(PDF::CFont* pFont) {
    return Get(pFont->IsComposite() ? Descendant(pFont).Get() : pFont->GetDictionary(), "FontDescriptor");
}

// Takes the length from the object and not from a terminating zero, so a string value with zero
// bytes in it comes back whole.
std::string Str(const CObjectPtr& p) {
    if (p.IsNull() || !p->IsString())
        return std::string();
    PDF::CString& s = p->GetStringValue();
    return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(p->GetLength()));
}

// Keeps the order in which the dictionary is walked. Comparing the result with a list therefore
// checks the order of the entries as well as their presence, and a new or moved entry breaks such
// a test.
std::vector<std::string> Keys(PDF::CObject* p) {
    std::vector<std::string> keys;
    for (int pos = p->GetBegin(); pos != p->GetEnd(); pos = p->GetNext(pos))
        keys.push_back(p->GetKey(pos));
    return keys;
}

// The local reference to the stream ends with this function, so the tests work on fonts whose
// caller has already let go of the program. The tests compare the returned pointers to see whether
// a request was answered from the cache.
PDF::CFont* Make(SCreator& doc, const std::string& path, const char* szEncoding, bool bSubset, bool bEmbed) {
    auto p = Open(path);
    return doc->CreateFont(p.Get(), nullptr, szEncoding, bSubset, bEmbed);
}

// Marks codes as used the way the text writer does: the code and the glyph it reaches.
void Use(PDF::CFont* pFont, std::initializer_list<int> codes) {
    // Completion needs two records: the codes, which decide FirstChar, LastChar and Widths, and
    // the marks in the program's buffer, one byte per glyph, which decide what the subset holds.
    // Setting one without the other would give widths and glyphs that do not belong together.
    CCodeSet& used = pFont->GetUsedCodes();
    PDF::CFontProgram* pProgram = pFont->GetFontProgram();
    unsigned char* marks = pProgram != nullptr ? pProgram->GetBuffer() : nullptr;
    // The codes of a composite font are taken as glyph numbers: Use(pFont, {36}) on an Identity-H
    // font marks glyph 36. A simple font goes through its glyph map first, so code 65 marks
    // whatever glyph map[65] names.
    const unsigned short* map = pFont->IsComposite() ? nullptr : pFont->GetGlyphMap();
    for (int c : codes) {
        used.Set(c);
        const int g = map != nullptr ? map[c] : c;
        // A glyph beyond the buffer is not marked, but its code still counts as used.
        if (marks != nullptr && g < pProgram->GetBufferLength())
            marks[g] = 1;
    }
}

// The cache answers only when the whole request is the same. Changing the encoding, or just the
// subset flag as in the last check, has to give another font, because the subset will be cut to
// its own used codes.
TEST(CreateFont, SameRequestSameFontOtherEncodingNewFont) {
    if (!Exists(kDejaVu))
        GTEST_SKIP();
    SCreator doc;
    PDF::CFont* a = Make(doc, kDejaVu, "WinAnsiEncoding", false, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Make(doc, kDejaVu, "WinAnsiEncoding", false, true), a);
    PDF::CFont* b = Make(doc, kDejaVu, "Identity-H", false, true);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_NE(Make(doc, kDejaVu, "WinAnsiEncoding", true, true), a);
}

// Two ways to get no font: a stream that holds no font program, and no stream at all. Neither may
// crash or leave a half-made font behind as a result.
TEST(CreateFont, UnreadableProgramReportedNoFont) {
    SCreator doc;
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream(0, 64));
    const unsigned char junk[] = "this is no font program at all";
    p->Write(junk, sizeof junk);
    p->Reset();
    EXPECT_EQ(doc->CreateFont(p.Get(), nullptr, "WinAnsiEncoding", false, true), nullptr);
    // Counted before the call with a null stream, so the single report belongs to the unreadable
    // program alone.
    EXPECT_EQ(doc.m_recorder.Count(0x8A1A0001), 1);
    EXPECT_EQ(doc->CreateFont(nullptr, nullptr, "WinAnsiEncoding", false, true), nullptr);
}

// An unembedded descriptor can serve a simple and a composite font at once, since it carries no
// program. Embedded fonts need one each, because completion writes the tagged name and the subset
// program into the descriptor, and sharing would let one font overwrite the other's.
TEST(CreateFont, DescriptorsSharedOnlyBetweenUnembeddedFonts) {
    if (!Exists(kDejaVu))
        GTEST_SKIP();
    SCreator doc;
    PDF::CFont* simple = Make(doc, kDejaVu, "WinAnsiEncoding", false, false);
    PDF::CFont* cjk = Make(doc, kDejaVu, "UniJIS-UCS2-H", false, false);
    ASSERT_TRUE(simple != nullptr && cjk != nullptr);
    // Compares the addresses of the objects, not their contents: two equal descriptors would fail
    // here.
    EXPECT_EQ(DescriptorOf(simple).Get(), DescriptorOf(cjk).Get());
    PDF::CFont* e1 = Make(doc, kDejaVu, "WinAnsiEncoding", false, true);
    PDF::CFont* e2 = Make(doc, kDejaVu, "Identity-H", false, true);
    ASSERT_TRUE(e1 != nullptr && e2 != nullptr);
    EXPECT_NE(DescriptorOf(e1).Get(), DescriptorOf(e2).Get());
    EXPECT_NE(DescriptorOf(e1).Get(), DescriptorOf(simple).Get());
}

// One request and what must come of it. The expected kind and encoding can differ from those asked
// for, which is the point of the table.
struct SFlagCase {
    const char* szProgram;  // null: the symbolic TrueType font
    const char* szEncoding;
    bool bSubset, bEmbed;
    const char* szSubtype;
    const char* szFontFile;  // "" none
    // A locked dictionary is one whose completion waits until save. In the table it goes together
    // with an embedded subset, whether that was asked for or chosen by the rules.
    bool bLocked;
    const char* szEncodingEntry;  // "" none
};

TEST(CreateFont, FlagRulesDecideKindEmbeddingAndDeferral) {
    // Rows where the result departs from the request: Identity-H with neither flag still becomes
    // an embedded subset; UniJIS-UCS2-H without embedding drops the subset flag; the symbolic font
    // asked for as unembedded WinAnsi turns into an embedded Identity-H subset; and a Type 1
    // program asked for with Identity-H becomes a simple WinAnsi font. The other rows hold the
    // neighbouring cases, so a change to one rule shows which combinations it moves.
    const SFlagCase cases[] = {
        {kDejaVu, "Identity-H", false, false, "Type0", "FontFile2", true, "Identity-H"},
        {kDejaVu, "Identity-V", false, true, "Type0", "FontFile2", false, "Identity-V"},
        {kDejaVu, "UniJIS-UCS2-H", true, false, "Type0", "", false, "UniJIS-UCS2-H"},
        {kDejaVu, "WinAnsiEncoding", false, true, "TrueType", "FontFile2", false, "WinAnsiEncoding"},
        {kDejaVu, "WinAnsiEncoding", true, true, "TrueType", "FontFile2", true, "WinAnsiEncoding"},
        {kDejaVu, "WinAnsiEncoding", false, false, "TrueType", "", false, "WinAnsiEncoding"},
        {nullptr, "WinAnsiEncoding", false, false, "Type0", "FontFile2", true, "Identity-H"},
        {nullptr, "WinAnsiEncoding", false, true, "TrueType", "FontFile2", false, ""},
        {kType1, "Identity-H", false, true, "Type1", "FontFile", false, "WinAnsiEncoding"},
        {kOpenType, "Identity-H", false, true, "Type0", "FontFile3", false, "Identity-H"},
        {kOpenType, "WinAnsiEncoding", true, true, "Type1", "FontFile3", true, "WinAnsiEncoding"},
    };
    for (const SFlagCase& c : cases) {
        const std::string path = c.szProgram != nullptr ? c.szProgram : SymbolicFont();
        if (path.empty() || !Exists(path.c_str()))
            continue;
        SCOPED_TRACE(path + " " + c.szEncoding + (c.bSubset ? " subset" : "") + (c.bEmbed ? " embed" : ""));
        // A new document for each case keeps the cache of one row from answering the next.
        SCreator doc;
        PDF::CFont* pFont = Make(doc, path, c.szEncoding, c.bSubset, c.bEmbed);
        ASSERT_NE(pFont, nullptr);
        PDF::CObject* pDict = pFont->GetDictionary();
        EXPECT_EQ(NameOf(pDict, "Subtype"), c.szSubtype);
        EXPECT_EQ(NameOf(pDict, "Encoding"), c.szEncodingEntry);
        CObjectPtr pDescriptor = DescriptorOf(pFont);
        ASSERT_FALSE(pDescriptor.IsNull());
        // Tests the three keys in both directions: the expected one must be there and the other
        // two must not. With "" no key matches, so an unembedded font must have none of them.
        for (const char* szKey : {"FontFile", "FontFile2", "FontFile3"})
            EXPECT_EQ(!Get(pDescriptor.Get(), szKey).IsNull(), std::string(szKey) == c.szFontFile) << szKey;
        EXPECT_EQ(pDict->IsLocked(), c.bLocked);
        if (std::string(c.szSubtype) == "Type0") {
            CObjectPtr pCID = Descendant(pFont);
            // The prefix is nine characters long, so this covers Identity-H and Identity-V alike.
            const bool bIdentity = std::string(c.szEncodingEntry).compare(0, 9, "Identity-") == 0;
            // Both sides are truth values, so the map must be present for an embedded TrueType
            // program with an identity encoding and must not be Identity in the other rows. CFF
            // programs and unembedded fonts fall in the second group.
            EXPECT_EQ(NameOf(pCID.Get(), "CIDToGIDMap") == "Identity",
                      bIdentity && std::string(c.szFontFile) == "FontFile2");
            // An identity font gets its ToUnicode now unless it is an embedded subset.
            EXPECT_EQ(!Get(pDict, "ToUnicode").IsNull(), bIdentity && !c.bLocked);
            // The ordering has to fit the CMap: UniJIS-UCS2-H maps to the Adobe-Japan1 collection,
            // while the identity encodings use the collection named Identity.
            CObjectPtr pInfo = Get(pCID.Get(), "CIDSystemInfo");
            EXPECT_EQ(Str(Get(pInfo.Get(), "Ordering")),
                      bIdentity ? "Identity" : "Japan1");
        }
    }
}

TEST(CreateFont, DescriptorEntriesAndWidths) {
    if (!Exists(kDejaVu))
        GTEST_SKIP();
    SCreator doc;
    PDF::CFont* pFont = Make(doc, kDejaVu, "WinAnsiEncoding", false, true);
    ASSERT_NE(pFont, nullptr);
    CObjectPtr pDescriptor = DescriptorOf(pFont);
    // DejaVu Sans has no x-height in its OS/2 table: XHeight 0 is left out, StemV is always there.
    EXPECT_EQ(Keys(pDescriptor.Get()),
              (std::vector<std::string>{"Type", "FontName", "FontWeight", "Flags", "FontBBox", "ItalicAngle", "Ascent",
                                        "Descent", "CapHeight", "StemV", "MissingWidth", "FontFile2"}));
    EXPECT_EQ(Keys(pFont->GetDictionary()), (std::vector<std::string>{"Type", "Subtype", "BaseFont", "FontDescriptor",
                                                                       "Encoding", "FirstChar", "LastChar", "Widths"}));
    // The program is opened a second time, apart from the document, to give reference values that
    // did not pass through the font dictionary.
    auto pIn = Open(kDejaVu);
    std::unique_ptr<PDF::CFontProgram> pProgram(PDF::CFontProgram::Create(pIn.Get(), nullptr, true));
    ASSERT_NE(pProgram, nullptr);
    const double* widths = pProgram->GetWidths();
    CObjectPtr pWidths = Get(pFont->GetDictionary(), "Widths");
    // Without a subset the array is not cut and spans codes 0 to 255, so below a code can be used
    // directly as an index.
    ASSERT_EQ(pWidths->GetSize(), 256);
    // The missing width is that of glyph 0. Adding 0.5 before the cast rounds to the nearest
    // integer, the same rule the Widths entries follow.
    EXPECT_EQ(Get(pDescriptor.Get(), "MissingWidth")->GetIntegerValue(), static_cast<int>(widths[0] + 0.5));
    // A code goes to its WinAnsi glyph name and from there to a glyph number, which indexes the
    // widths. Codes 0x80 (Euro) and 0xE9 (eacute) check the part beyond ASCII; for 0x80 the code
    // also differs from the Unicode value, so a shortcut that took codes as Unicode would fail.
    const unsigned short* map = pProgram->GetCodeToGlyphMap(256, false, PDF::g_winAnsiEncoding.GetGlyphNames());
    for (int code : {32, 65, 87, 0x80, 0xE9})
        EXPECT_EQ(pWidths[code]->GetIntegerValue(), static_cast<int>(widths[map[code]] + 0.5)) << code;
}

// A symbolic TrueType font finds its glyphs through its own cmap, so the WinAnsi encoding of the
// request must not appear in the dictionary.
TEST(CreateFont, SymbolicSimpleFontHasNoEncoding) {
    const std::string& path = SymbolicFont();
    if (path.empty())
        GTEST_SKIP() << "fontTools not available";
    SCreator doc;
    PDF::CFont* pFont = Make(doc, path, "WinAnsiEncoding", false, true);
    ASSERT_NE(pFont, nullptr);
    EXPECT_TRUE(Get(pFont->GetDictionary(), "Encoding").IsNull());
    // Code 0x41 reaches glyph a1 (advance 1100 of 2048 units).
    EXPECT_EQ(Get(pFont->GetDictionary(), "Widths")[0x41]->GetIntegerValue(), static_cast<int>(1100 * 1000.0 / 2048 + 0.5));
}

TEST(WidthRuns, DefaultWidthsAndMissingEntriesEndRuns) {
    CObjectPtr pW(new PDF::CArrayObject());
    // The arguments after the array are the widths by index, a flag for each index that says
    // whether it has an entry, and the default width. Indexes 0 and 3 have the default 500 and are
    // left out; index 5 has width 700 like its neighbour but its flag is 0, so it ends the run at
    // index 4. Index 6 has to start a new run with its own number.
    PDF::CreatorFontDetail::AppendRuns(pW.Get(), {500, 600, 600, 500, 700, 700, 800},
                                       {1, 1, 1, 1, 1, 0, 1}, 500);
    // [1 [600 600] 4 [700] 6 [800]]
    ASSERT_EQ(pW->GetSize(), 6);
    EXPECT_EQ(pW[0]->GetIntegerValue(), 1);
    EXPECT_EQ(pW[1]->GetSize(), 2);
    EXPECT_EQ(pW[2]->GetIntegerValue(), 4);
    EXPECT_EQ(pW[3]->GetSize(), 1);
    EXPECT_EQ(pW[4]->GetIntegerValue(), 6);
    EXPECT_EQ(pW[5][0]->GetIntegerValue(), 800);
    // When no width differs from the default nothing is appended, not even an empty run.
    CObjectPtr pEmpty(new PDF::CArrayObject());
    PDF::CreatorFontDetail::AppendRuns(pEmpty.Get(), {500, 500}, {1, 1}, 500);
    EXPECT_EQ(pEmpty->GetSize(), 0);
}

TEST(CompleteFonts, UsedCodesCutWidthsAndTagTheName) {
    if (!Exists(kDejaVu))
        GTEST_SKIP();
    SCreator doc;
    PDF::CFont* pFont = Make(doc, kDejaVu, "WinAnsiEncoding", true, true);
    ASSERT_NE(pFont, nullptr);
    // Read before completion, to be compared with the cut array afterwards.
    const double w66 = pFont->GetWidths()[66];
    // Leaves a gap on purpose: code 66 is not used but lies between the first and the last used
    // code.
    Use(pFont, {65, 67});
    EXPECT_TRUE(doc->CompletePendingObjects());
    PDF::CObject* pDict = pFont->GetDictionary();
    EXPECT_EQ(Get(pDict, "FirstChar")->GetIntegerValue(), 65);
    EXPECT_EQ(Get(pDict, "LastChar")->GetIntegerValue(), 67);
    CObjectPtr pWidths = Get(pDict, "Widths");
    // The array spans 65 to 67 without holes, and element 1 is the unused code 66, which keeps its
    // real width.
    ASSERT_EQ(pWidths->GetSize(), 3);
    EXPECT_EQ(pWidths[1]->GetIntegerValue(), static_cast<int>(w66 + 0.5));
    // The PDF rule for subset names: six capital letters and a plus sign before the font's name.
    // The descriptor's FontName must carry the very same tag as BaseFont.
    EXPECT_TRUE(testregex::Match(NameOf(pDict, "BaseFont"), "[A-Z]{6}\\+DejaVuSans"));
    EXPECT_EQ(NameOf(DescriptorOf(pFont).Get(), "FontName"), NameOf(pDict, "BaseFont"));
    EXPECT_FALSE(pDict->IsLocked());
    // Nothing left to do; the caches are empty, so the same request makes a new font.
    EXPECT_TRUE(doc->CompletePendingObjects());
    EXPECT_NE(Make(doc, kDejaVu, "WinAnsiEncoding", true, true), pFont);
}

TEST(CompleteFonts, UnusedFontAnswersFalseOthersComplete) {
    if (!Exists(kDejaVu))
        GTEST_SKIP();
    SCreator doc;
    PDF::CFont* pUnused = Make(doc, kDejaVu, "WinAnsiEncoding", true, true);
    PDF::CFont* pUsed = Make(doc, kDejaVu, "Identity-H", true, true);
    ASSERT_TRUE(pUnused != nullptr && pUsed != nullptr);
    Use(pUsed, {36});
    // Called directly to see the answer for this one font: no code was used, so it is false. The
    // font is finished all the same, with its tag, and the call for the whole document afterwards
    // still answers true and completes the other font.
    EXPECT_FALSE(doc->CompleteSimpleFont(pUnused));
    EXPECT_TRUE(testregex::Match(NameOf(pUnused->GetDictionary(), "BaseFont"), "[A-Z]{6}\\+DejaVuSans"));
    EXPECT_TRUE(doc->CompletePendingObjects());
    EXPECT_TRUE(testregex::Match(NameOf(Descendant(pUsed).Get(), "BaseFont"), "[A-Z]{6}\\+DejaVuSans"));
    // For an embedded identity subset ToUnicode is written only on completion, when the used codes
    // are known.
    EXPECT_FALSE(Get(pUsed->GetDictionary(), "ToUnicode").IsNull());
    // The unused font's file still holds a program (glyph 0).
    CObjectPtr pFile = Get(DescriptorOf(pUnused).Get(), "FontFile2");
    EXPECT_FALSE(creatortest::Decoded(pFile.Get()).empty());
}

TEST(CompleteFonts, CompositeFontOfDefaultWidthsGetsAnEmptyW) {
    if (!Exists(kDejaVu))
        GTEST_SKIP();
    SCreator doc;
    PDF::CFont* pFont = Make(doc, kDejaVu, "Identity-H", true, true);
    ASSERT_NE(pFont, nullptr);
    // Before completion W describes the glyphs of the full program, so the empty array at the end
    // is the work of the cut and not the starting state.
    EXPECT_GT(Get(Descendant(pFont).Get(), "W")->GetSize(), 0);
    Use(pFont, {0});  // .notdef, whose width is the default width
    EXPECT_TRUE(doc->CompleteCompositeFont(pFont));
    // The entry stays in the dictionary as an empty array instead of being removed; a reader then
    // takes DW for glyph 0.
    EXPECT_EQ(Get(Descendant(pFont).Get(), "W")->GetSize(), 0);
}

// CIDSet belongs to composite fonts and CharSet to simple Type 1 and CFF fonts, and both are
// written for PDF/A-1 only. The last row shows that a simple TrueType font gets no CharSet even
// there.
TEST(CompleteFonts, GlyphSetsOnlyForPdfA1) {
    struct SCase {
        int nCompliance;
        const char* szProgram;
        const char* szEncoding;
        const char* szKey;
        bool bPresent;
    } cases[] = {
        {PDF::kCompliancePDFA1b, kDejaVu, "Identity-H", "CIDSet", true},
        {PDF::kCompliancePDFA2b, kDejaVu, "Identity-H", "CIDSet", false},
        {PDF::kCompliancePDFA1b, kOpenType, "WinAnsiEncoding", "CharSet", true},
        {PDF::kCompliancePDFA1b, kType1, "WinAnsiEncoding", "CharSet", true},
        {PDF::kCompliancePDFA2b, kOpenType, "WinAnsiEncoding", "CharSet", false},
        {PDF::kCompliancePDFA1b, kDejaVu, "WinAnsiEncoding", "CharSet", false},
    };
    for (const SCase& c : cases) {
        if (!Exists(c.szProgram))
            continue;
        SCOPED_TRACE(std::string(c.szProgram) + " " + c.szEncoding);
        SCreator doc(c.nCompliance);
        PDF::CFont* pFont = Make(doc, c.szProgram, c.szEncoding, true, true);
        ASSERT_NE(pFont, nullptr);
        // The same small set of used characters has to be given in the font's own terms: glyph
        // numbers for a composite font, character codes for a simple one.
        if (pFont->IsComposite())
            Use(pFont, {36, 40});
        else
            Use(pFont, {65, 66});
        EXPECT_TRUE(doc->CompletePendingObjects());
        CObjectPtr pSet = Get(DescriptorOf(pFont).Get(), c.szKey);
        EXPECT_EQ(!pSet.IsNull(), c.bPresent);
        if (!pSet.IsNull() && std::string(c.szKey) == "CharSet") {
            // Codes 65 and 66 reach the glyphs A and B. The glyph .notdef is in the program but is
            // not listed.
            EXPECT_EQ(Str(pSet), "/A/B");
        }
        if (!pSet.IsNull() && std::string(c.szKey) == "CIDSet") {
            const std::string bits = creatortest::Decoded(pSet.Get());
            // The set has one bit per glyph, highest bit first. Glyph 40 lies in byte 40 / 8 = 5,
            // so at least six bytes are needed. Byte 0 covers glyphs 0 to 7 and is full although
            // none of 1 to 7 was used: the set tells which glyph numbers the subset program spans,
            // not which were drawn.
            ASSERT_GE(bits.size(), 6u);
            EXPECT_EQ(static_cast<unsigned char>(bits[0]), 0xFF);  // glyphs below the subset's count
        }
    }
}

// Gives each test a folder of its own for code page files. A test writes name.txt there and then
// asks for a font with name as its encoding.
class CodePageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = TempDir();
        // The folder is set on the class and not on one creator, so it holds for creators made
        // later too. TearDown has to set it back, or the next tests would look in a folder that is
        // gone.
        PDF::CCreator::SetCodePageFolder(m_dir);
    }
    void TearDown() override {
        PDF::CCreator::SetCodePageFolder(std::string());
        std::system(("rm -rf " + m_dir).c_str());
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // creator reads it.
    void Write(const std::string& name, const std::string& text) { std::ofstream(m_dir + "/" + name) << text; }
    std::string m_dir;
};

TEST_F(CodePageFiles, DifferencesFromWinAnsiAndTheirCut) {
    if (!Exists(kDejaVu))
        GTEST_SKIP();
    // The first two lines say what WinAnsi says already. The third cannot be parsed and the fourth
    // has a code above 0xFF; both are passed over without spoiling the rest, so no difference
    // remains.
    Write("same.txt", "0x41 0x0041\n0x80 0x20AC\nnot a line\n0x1FF 0x0042\n");
    // Only 0xA4 and 0xA5 depart from WinAnsi; 0xC0 agrees with it and must not show up.
    Write("cyr.txt", "0xA4 0x0411\n0xA5 0x0412\n0xC0 0x00C0\n");
    SCreator doc;
    PDF::CFont* pSame = Make(doc, kDejaVu, "same", false, true);
    ASSERT_NE(pSame, nullptr);
    CObjectPtr pEncoding = Get(pSame->GetDictionary(), "Encoding");
    ASSERT_TRUE(!pEncoding.IsNull() && pEncoding->IsDictionary());
    EXPECT_EQ(NameOf(pEncoding.Get(), "BaseEncoding"), "WinAnsiEncoding");
    // A code page without differences still gives an encoding dictionary, with an empty array.
    EXPECT_EQ(Get(pEncoding.Get(), "Differences")->GetSize(), 0);

    PDF::CFont* pCyr = Make(doc, kDejaVu, "cyr", true, true);
    ASSERT_NE(pCyr, nullptr);
    CObjectPtr pDiff = Get(Get(pCyr->GetDictionary(), "Encoding").Get(), "Differences");
    // Neighbouring codes share one start number: 164 followed by the names for 164 and 165.
    ASSERT_EQ(pDiff->GetSize(), 3);
    EXPECT_EQ(pDiff[0]->GetIntegerValue(), 164);
    EXPECT_STREQ(pDiff[1]->GetName(), "uni0411");
    EXPECT_STREQ(pDiff[2]->GetName(), "uni0412");
    // Code 65 comes from the base encoding and 0xA5 from the differences, so the cut has to drop
    // 164 and restart the run at 165.
    Use(pCyr, {65, 0xA5});
    EXPECT_TRUE(doc->CompletePendingObjects());
    // Fetched again from the font, because completion may put another object in the place of the
    // old array.
    pDiff = Get(Get(pCyr->GetDictionary(), "Encoding").Get(), "Differences");
    ASSERT_EQ(pDiff->GetSize(), 2);
    EXPECT_EQ(pDiff[0]->GetIntegerValue(), 165);
    EXPECT_STREQ(pDiff[1]->GetName(), "uni0412");
}

TEST_F(CodePageFiles, UnusedDifferencesLeaveTheBaseEncoding) {
    if (!Exists(kDejaVu))
        GTEST_SKIP();
    Write("cyr.txt", "0xA4 0x0411\n");
    SCreator doc;
    PDF::CFont* pFont = Make(doc, kDejaVu, "cyr", true, true);
    ASSERT_NE(pFont, nullptr);
    Use(pFont, {65});
    EXPECT_TRUE(doc->CompletePendingObjects());
    // The only used code, 65, is not in the differences, so nothing is left of them and the
    // dictionary gives way to the plain encoding name.
    EXPECT_EQ(NameOf(pFont->GetDictionary(), "Encoding"), "WinAnsiEncoding");
}

TEST_F(CodePageFiles, RefusedOrMissingNamesWarnAndKeepWinAnsi) {
    if (!Exists(kDejaVu))
        GTEST_SKIP();
    Write("ok.txt", "0xA4 0x0411\n");
    const std::string longName(65, 'a');
    // The names try a path out of the folder, a blank, a length of 65 characters, a file that does
    // not exist, and an existing file named with its extension. Each gives a usable WinAnsi font
    // and one warning, not a failure.
    for (const std::string& name : {std::string("../ok"), std::string("o k"), longName, std::string("missing"),
                                    std::string("ok.txt")}) {
        SCOPED_TRACE(name);
        // A fresh recorder for each name, so the count of one cannot come from an earlier name.
        SCreator doc;
        PDF::CFont* pFont = Make(doc, kDejaVu, name.c_str(), false, true);
        ASSERT_NE(pFont, nullptr);
        EXPECT_EQ(NameOf(pFont->GetDictionary(), "Encoding"), "WinAnsiEncoding");
        EXPECT_EQ(doc.m_recorder.Count(0x0A1A8002), 1);
    }
}

} // namespace

namespace {

const char* const kLiberationMono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";

// Installs the fonts first, since a test may run alone or in any order. Null stands for no
// collection as well as for a font that is not in it, and the tests skip on both.
PDF::CInstalledFont* FindInstalled(const char16_t* szName) {
    PDF::InstallInstalledFonts();
    PDF::CInstalledFontCollection* p = PDF::CLibrary::GetInstance()->GetInstalledFontCollection();
    return p != nullptr ? p->FindFont(creatortest::U16(szName)) : nullptr;
}

TEST(InstalledFonts, IdentityFontIsAnUnembeddedCIDTrueTypeWithToUnicode) {
    if (FindInstalled(u"LiberationSans") == nullptr)
        GTEST_SKIP() << "Liberation Sans not installed";
    SCreator doc;
    PDF::CDocument* pDocument = doc.m_pDocument.get();
    PDF::CFont* pFont = pDocument->GetInstalledFont(creatortest::U16(u"LiberationSans"), "Identity-H");
    ASSERT_NE(pFont, nullptr);
    // The document answers the same request with the same font.
    EXPECT_EQ(pDocument->GetInstalledFont(creatortest::U16(u"LiberationSans"), "Identity-H"), pFont);
    PDF::CObject* pDict = pFont->GetDictionary();
    EXPECT_EQ(NameOf(pDict, "Subtype"), "Type0");
    // Type0 fonts with a CIDFont are named by the font's name, a hyphen and the name of the CMap.
    EXPECT_EQ(NameOf(pDict, "BaseFont"), "LiberationSans-Identity-H");
    EXPECT_FALSE(Get(pDict, "ToUnicode").IsNull());
    CObjectPtr pCID = Descendant(pFont);
    EXPECT_EQ(NameOf(pCID.Get(), "Subtype"), "CIDFontType2");
    EXPECT_TRUE(Get(pCID.Get(), "CIDToGIDMap").IsNull());
    EXPECT_EQ(Str(Get(Get(pCID.Get(), "CIDSystemInfo").Get(), "Ordering")), "Identity");
    CObjectPtr pDescriptor = DescriptorOf(pFont);
    EXPECT_TRUE(Get(pDescriptor.Get(), "FontFile2").IsNull());
    // With no program embedded the descriptor ends here; in an embedded font the FontFile2 entry
    // comes after MissingWidth.
    EXPECT_EQ(Keys(pDescriptor.Get()).back(), "MissingWidth");
    // DW and MissingWidth both stand for a glyph without a width of its own, so they must agree.
    EXPECT_EQ(Get(pCID.Get(), "DW")->GetIntegerValue(), Get(pDescriptor.Get(), "MissingWidth")->GetIntegerValue());

    PDF::CFont* pSimple = pDocument->GetInstalledFont(creatortest::U16(u"LiberationSans"), "WinAnsiEncoding");
    ASSERT_NE(pSimple, nullptr);
    EXPECT_NE(pSimple, pFont);
    EXPECT_EQ(NameOf(pSimple->GetDictionary(), "Subtype"), "TrueType");
    EXPECT_EQ(Get(pSimple->GetDictionary(), "FirstChar")->GetIntegerValue(), 32);
    // Codes 32 to 255 make 224 widths. Here an index is the code minus 32, unlike the 256 entries
    // of a font made by the creator.
    EXPECT_EQ(Get(pSimple->GetDictionary(), "Widths")->GetSize(), 224);
    EXPECT_EQ(pDocument->GetInstalledFont(creatortest::U16(u"NoSuchFontAnywhere"), "Identity-H"), nullptr);
}

TEST(InstalledFonts, FixedPitchWidthsFromTheWidestGlyph) {
    if (FindInstalled(u"LiberationMono") == nullptr || !Exists(kLiberationMono))
        GTEST_SKIP() << "Liberation Mono not installed";
    SCreator doc;
    PDF::CFont* pFont = doc.m_pDocument->GetInstalledFont(creatortest::U16(u"LiberationMono"), "WinAnsiEncoding");
    ASSERT_NE(pFont, nullptr);
    auto pIn = Open(kLiberationMono);
    std::unique_ptr<PDF::CFontProgram> pProgram(PDF::CFontProgram::Create(pIn.Get(), nullptr, true));
    ASSERT_NE(pProgram, nullptr);
    // Bit 1 of the descriptor flags marks a fixed-pitch font. Without it the widths below would
    // follow another rule and the test would prove nothing.
    ASSERT_NE(pProgram->GetFlags() & 1, 0u);
    const double dMax = pProgram->GetMaxWidth();
    CObjectPtr pDescriptor = DescriptorOf(pFont);
    // The two values come from the same number but are not rounded alike: MaxWidth is rounded to
    // the nearest integer and MissingWidth is cut off. A widest glyph of 600.6 would give 601 and
    // 600.
    EXPECT_EQ(Get(pDescriptor.Get(), "MaxWidth")->GetIntegerValue(), static_cast<int>(dMax + 0.5));
    EXPECT_EQ(Get(pDescriptor.Get(), "MissingWidth")->GetIntegerValue(), static_cast<int>(dMax));
}

TEST(InstalledFonts, CreatorFontsFromInstalledFontsAreCachedUnderTheirName) {
    PDF::CInstalledFont* pInstalled = FindInstalled(u"LiberationSans");
    if (pInstalled == nullptr)
        GTEST_SKIP() << "Liberation Sans not installed";
    SCreator doc;
    PDF::CFont* pFont = doc->GetFontFromInstalled(pInstalled, "Identity-H", true, true);
    ASSERT_NE(pFont, nullptr);
    EXPECT_EQ(doc->GetFontFromInstalled(pInstalled, "Identity-H", true, true), pFont);
    // An embedded subset waits for its used codes here just as one made from a stream does.
    EXPECT_TRUE(pFont->GetDictionary()->IsLocked());
    EXPECT_EQ(doc->GetFontFromInstalled(nullptr, "Identity-H", true, true), nullptr);
}

} // namespace
