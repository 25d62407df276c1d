// The characteristics of PDF fonts, the standard substitute and GetNearestFont's pipeline:
// standard aliases and their alternatives, configured replacements, style suffixes, CJK
// orderings, multiple-master instances (through a two-master test font) and the nearest font.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "../../fonts/installed/installed_test_util.h"
#include "../../fonts/type1/type1_test_util.h"
#include "../../pdf/document/document_test_util.h"
#include "fonts/installed/fontcollection.h"
#include "pdf/objects/library.h"
#include "text/cmaps/cmapencoding.h"
#include "text/fonts/font.h"
#include "text/fonts/multiplemaster.h"

namespace {

using doctest::SOpened;
using installedtest::CEnv;
using installedtest::CTempDir;
using readertest::MakePdf;

// The bodies become objects 1, 2, 3 and so on: the font is object 3 and the first extra body
// object 4, which is why the fonts below refer to "4 0 R".
std::string FontPdf(const std::string& font, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                       font};
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return MakePdf(bodies);
}

// Keeps a document open together with its font, object 3. The font is not freed here and is to be
// used only while this struct lives.
struct CFontDoc {
    // The comma expression installs the font objects and the CMap encodings before the document is
    // opened; in the constructor's body it would be too late for that order.
    explicit CFontDoc(const std::string& font, const std::vector<std::string>& extra = {})
        : opened((PDF::InstallFontObjects(), PDF::InstallCMapEncodings(), FontPdf(font, extra))) {
        PDF::CObjectPtr p = opened->GetFile()->GetObject(3, 0);
        pFont = opened->GetFont(p);
    }
    SOpened opened;
    PDF::CFont* pFont = nullptr;
};

// The document is closed again on return, so the tests see only what SetFromFont put into the
// characteristics.
PDF::CFontCharacteristics Of(const std::string& font, const std::vector<std::string>& extra = {}) {
    CFontDoc doc(font, extra);
    PDF::CFontCharacteristics c;
    c.SetFromFont(doc.pFont);
    return c;
}

// The second argument goes inside the font dictionary, after /BaseFont, and so can hold any
// further entries.
std::string Simple(const std::string& name, const std::string& more = "") {
    return "<< /Type /Font /Subtype /Type1 /BaseFont /" + name + " " + more + " >>";
}

// A missing font becomes "(none)", so that a search without result fails as a readable comparison
// and does not read through a null pointer.
std::u16string Name(const PDF::CInstalledFont* f) {
    return f == nullptr ? u"(none)" : std::u16string(reinterpret_cast<const char16_t*>(f->m_mainName.GetData()));
}

// The style a font's name gives through the suffixes the installed-font search cuts.
TEST(FontStyle, FromTheNameSuffix) {
    struct SCase {
        const char* name;
        const char* style; // null: none
    };
    // The style follows a comma, with or without a space: "#20" is a space written as an escape in
    // a PDF name. A hyphen does not start a suffix, and "Black" is not one of the known styles.
    const SCase cases[] = {
        {"Arial,Bold", "Bold"},         {"ABCDEF+Arial,BoldItalic", "BoldItalic"}, {"Times,Italic", "Italic"},
        {"Arial,#20Bold", "Bold"},      {"Arial-Bold", nullptr},                  {"Arial,Black", nullptr},
        {"Courier", nullptr},
    };
    for (const SCase& c : cases) {
        CFontDoc doc(Simple(c.name));
        ASSERT_NE(doc.pFont, nullptr) << c.name;
        const char* szStyle = doc.pFont->GetStyle();
        // Both sides turn null into "(none)", since a std::string must not be built from a null
        // pointer.
        EXPECT_EQ(std::string(szStyle != nullptr ? szStyle : "(none)"), std::string(c.style != nullptr ? c.style : "(none)"))
            << c.name;
    }
}

TEST(FontCharacteristics, FromNamesAndDescriptors) {
    // There is no descriptor here: the weight of 700 comes from the name alone, and the subset tag
    // does not get in the way.
    PDF::CFontCharacteristics c = Of(Simple("ABCDEF+Arial,Bold"));
    EXPECT_FALSE(c.m_bSerif);
    EXPECT_EQ(c.m_dWeight, 700);
    EXPECT_TRUE(c.m_bBold);
    EXPECT_EQ(c.m_nCodePages1, 1);

    struct Case {
        const char* name;
        const char* descriptor;
        double weight;
        bool bold;
    };
    // A word in the name moves the weight the descriptor gives, and how far depends on that
    // weight: "SemiBold" makes 600 of 400 but 700 of 650, and "Light" makes 300 of 400 but 200 of
    // 250. ForceBold counts only where the descriptor's weight is 0. The font is bold at 600 and
    // above, not at 400 and below.
    const Case cases[] = {
        {"Plain", "/Flags 262144 /FontWeight 0", 700, true},     // ForceBold, no weight
        {"Plain", "/Flags 262144 /FontWeight 400", 400, false},  // ForceBold, weight 400
        {"My-SemiBold", "/FontWeight 400", 600, true},
        {"MySEMIBOLD", "/FontWeight 650", 700, true},
        {"My-ExtraLight", "/FontWeight 400", 300, false},        // "light" is tested first
        {"My-ExtraLight", "/FontWeight 250", 200, false},
        {"Heavy", "/FontWeight 400", 900, true},
        {"Thin", "/FontWeight 400", 100, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " " + k.descriptor);
        // A new document is made for each row, with the row's descriptor as object 4.
        const PDF::CFontCharacteristics d =
            Of(Simple(k.name, "/FontDescriptor 4 0 R"), {std::string("<< /Type /FontDescriptor ") + k.descriptor + " >>"});
        EXPECT_EQ(d.m_dWeight, k.weight);
        EXPECT_EQ(d.m_bBold, k.bold);
    }
    // Flags 32 has neither the serif bit (2) nor the italic bit (64), and there is no
    // /ItalicAngle. Serif, italic and the angle of -15 therefore come from the name; only the
    // ascent is read from the descriptor.
    const PDF::CFontCharacteristics italic =
        Of(Simple("Times-Oblique", "/FontDescriptor 4 0 R"), {"<< /Type /FontDescriptor /Flags 32 /Ascent 700 >>"});
    EXPECT_TRUE(italic.m_bItalic);
    EXPECT_TRUE(italic.m_bSerif);
    EXPECT_EQ(italic.m_dItalicAngle, -15);
    EXPECT_EQ(italic.m_dAscent, 700);
    // Neither widths nor flags are given, so the name decides.
    EXPECT_TRUE(Of(Simple("CourierNew")).m_bFixedPitch);
}

TEST(FontCharacteristics, CodePagesAndWidths) {
    const PDF::CFontCharacteristics jp = Of("<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /90ms-RKSJ-H "
                                            "/DescendantFonts [4 0 R] >>",
                                            {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X >>"});
    // The Japanese CMap adds 0x20000 to the 1 that the same font gives below with Identity-H.
    EXPECT_EQ(jp.m_nCodePages1, 0x20001);
    const PDF::CFontCharacteristics id = Of("<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H "
                                            "/DescendantFonts [4 0 R] >>",
                                            {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X >>"});
    EXPECT_EQ(id.m_nCodePages1, 1);
    std::string widths;
    // One width for each letter from a (97) to z (122), 26 in all.
    for (int c = 97; c <= 122; ++c)
        widths += "600 ";
    const PDF::CFontCharacteristics fixed =
        Of(Simple("X", "/Encoding /WinAnsiEncoding /FirstChar 97 /LastChar 122 /Widths [" + widths + "]"));
    EXPECT_TRUE(fixed.m_bFixedPitch) << "all letters of one width";
    EXPECT_DOUBLE_EQ(fixed.m_dAverageWidth, 600);
    // The average is weighted by letter: a counts 64 and b 14, which gives (32000 + 8400) / 78,
    // about 517.9 and not the plain mean of 550. Letters without a width are in neither the sum
    // nor the divisor.
    const PDF::CFontCharacteristics mixed =
        Of(Simple("X", "/Encoding /WinAnsiEncoding /FirstChar 97 /LastChar 98 /Widths [500 600]"));
    EXPECT_FALSE(mixed.m_bFixedPitch);
    EXPECT_DOUBLE_EQ(mixed.m_dAverageWidth, (64 * 500.0 + 14 * 600.0) / 78);
    // A and B differ in width, but only lowercase letters are compared; with none of them present
    // nothing contradicts a fixed pitch.
    const PDF::CFontCharacteristics none =
        Of(Simple("X", "/Encoding /WinAnsiEncoding /FirstChar 65 /LastChar 66 /Widths [500 600]"));
    EXPECT_TRUE(none.m_bFixedPitch) << "no lowercase letter";
}

// A collection of the Liberation and Noto CJK fonts only.
struct CFonts {
    // Members are built in the order of their declaration, so HOME already points to the empty
    // folder when the collection is made. Moving the collection above env would change that.
    CFonts() : env("HOME", home.path.c_str()), collection(false) {
        collection.AddDirectory("/usr/share/fonts/truetype/liberation2");
        collection.AddDirectory("/usr/share/fonts/opentype/noto");
    }
    // One file stands for each package; tests that expect these fonts by name skip themselves
    // without them.
    static bool Available() {
        return ::access("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf", R_OK) == 0 &&
               ::access("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", R_OK) == 0;
    }
    CTempDir home;
    CEnv env;
    PDF::CInstalledFontCollection collection;
};

TEST(GetNearestFont, StandardFontsSuffixesAndScripts) {
    if (!CFonts::Available())
        GTEST_SKIP() << "fonts-liberation2 or fonts-noto-cjk missing";
    CFonts fonts;
    struct Case {
        const char* what;
        std::string font;
        std::vector<std::string> extra;
        std::u16string expected;
        // The bits add up over the tests here: 1 where a font of another kind was chosen or a
        // suffix was cut, 4 for a cut bold and 8 for a cut italic, so 5 is bold and 13 bold
        // italic. The multiple-master test expects 2 for an instance.
        unsigned flags;
    };
    auto cid = [](const char* name) { return "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + std::string(name) + " >>"; };
    // The first three fonts are found through their names and expect no flag. The composite ones
    // lose their style suffix, so the regular font is chosen and the flags carry the lost style.
    // The last two have no installed font of their name and are found by script and by score.
    const Case cases[] = {
        {"standard font, alternative name", Simple("Helvetica-Bold"), {}, u"LiberationSans-Bold", 0},
        {"alias of a standard font", Simple("TimesNewRoman,Italic"), {}, u"LiberationSerif-Italic", 0},
        {"installed under its own name", Simple("ABCDEF+LiberationMono"), {}, u"LiberationMono", 0},
        {"composite, bold suffix removed",
         "<< /Type /Font /Subtype /Type0 /BaseFont /NotoSansCJKjp-Regular,Bold /Encoding /Identity-H /DescendantFonts [4 0 R] >>",
         {cid("NotoSansCJKjp-Regular,Bold")}, u"NotoSansCJKjp-Regular", 5},
        {"composite, bold and italic suffix removed",
         "<< /Type /Font /Subtype /Type0 /BaseFont /NotoSansCJKkr-Regular,BoldItalic /Encoding /Identity-H /DescendantFonts [4 0 R] >>",
         {cid("NotoSansCJKkr-Regular,BoldItalic")}, u"NotoSansCJKkr-Regular", 13},
        {"Japan1",
         "<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /90ms-RKSJ-H /DescendantFonts [4 0 R] >>",
         {cid("MS-Mincho")}, u"NotoSansCJKjp-Regular", 1},
        {"by score", Simple("Unknown-Serif-Bold", "/Encoding /WinAnsiEncoding"), {}, u"LiberationSerif-Bold", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFontDoc doc(c.font, c.extra);
        ASSERT_NE(doc.pFont, nullptr);
        // No row expects 99, so a search that left the flags alone would fail even where 0 is
        // expected.
        unsigned int flags = 99;
        std::vector<std::unique_ptr<PDF::CInstalledFont>> created;
        EXPECT_EQ(Name(fonts.collection.GetNearestFont(doc.pFont, &created, flags, nullptr)), c.expected);
        EXPECT_EQ(flags, c.flags);
        EXPECT_TRUE(created.empty()) << "no multiple-master font is built in";
    }
    // The name "Foo" tells nothing; Flags 2 (serif) and the weight of 700 lead to the bold serif
    // font.
    CFontDoc times(Simple("Foo", "/FontDescriptor 4 0 R"), {"<< /Type /FontDescriptor /Flags 2 /FontWeight 700 >>"});
    EXPECT_EQ(Name(fonts.collection.FindStandardSubstitute(times.pFont)), u"LiberationSerif-Bold");
    EXPECT_EQ(fonts.collection.FindStandardSubstitute(nullptr), nullptr);
}

TEST(GetNearestFont, ReplaceSectionMakesArialAnInstalledFont) {
    if (!CFonts::Available())
        GTEST_SKIP() << "fonts-liberation2 or fonts-noto-cjk missing";
    CTempDir config;
    const std::string ini = "[Replace]\nArial = Liberation Sans\n";
    installedtest::WriteFile(config / "fonts.ini", installedtest::Bytes(ini.begin(), ini.end()));
    // The variable is set before the library is ended on the next line, so that the library starts
    // afresh with this fonts.ini.
    CEnv env("PDFFONTDIR", config.path.c_str());
    PDF::CLibrary::GetHandle().Terminate();
    {
        // The collection and the documents live in a block of their own, so they are gone before
        // the library is ended below.
        CFonts fonts;
        CFontDoc doc("<< /Type /Font /Subtype /Type0 /BaseFont /Arial,Bold /Encoding /Identity-H "
                     "/DescendantFonts [4 0 R] >>",
                     {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial,Bold >>"});
        unsigned int flags = 0;
        EXPECT_EQ(Name(fonts.collection.GetNearestFont(doc.pFont, nullptr, flags, nullptr)), u"LiberationSans");
        // 4 + 1: the bold suffix was cut, and the regular LiberationSans stands in for it.
        EXPECT_EQ(flags, 5u);
        // A simple font whose encoding maps its codes keeps its suffix: the standard font's
        // alternative.
        CFontDoc simple(Simple("Arial,Bold", "/Encoding /WinAnsiEncoding"));
        EXPECT_EQ(Name(fonts.collection.GetNearestFont(simple.pFont, nullptr, flags, nullptr)),
                  u"LiberationSans-Bold");
        // The same variable held 5 from the call before, so this also shows that the flags are set
        // anew.
        EXPECT_EQ(flags, 0u);
    }
    // Ends the library that ran with this fonts.ini while its folder still exists; the folder goes
    // at the end of the test.
    PDF::CLibrary::GetHandle().Terminate();
}

// A symbolic TrueType font without program reads its codes as the program that stands in for
// it by its name does: a symbol program (a TrueType one with a (3,0) map, a Type 1 one with an
// encoding of its own) selects glyphs by the codes, a text font reads them through the
// standard encoding.
TEST(GetNearestFont, SymbolicFontsWithoutProgramReadTheirCodesAsTheirSubstituteDoes) {
    if (!CFonts::Available())
        GTEST_SKIP() << "fonts-liberation2 or fonts-noto-cjk missing";
    CTempDir config;
    const std::string ini = "[Fonts]\nWingdings = ZapfDingbats\nWebdings = PiSymbols\nMarlett = Liberation "
                            "Sans-Italic\nMonotypeSorts = PiText\n";
    installedtest::WriteFile(config / "fonts.ini", installedtest::Bytes(ini.begin(), ini.end()));
    // Two Type 1 programs of the glyphs A and a1: one whose own encoding puts a1 at 65, one
    // with the standard encoding.
    {
        using namespace t1test;
        // A and a1 share one outline: the test looks at encodings and glyph names, not at shapes.
        const Bytes square = {139, 139 + 100, 13, 139 + 10, 139 + 0, 21, 139 + 50, 6, 9, 14};
        const std::string glyphs = CharStringEntry(".notdef", {139, 139 + 100, 13, 14}) +
                                   CharStringEntry("A", square) + CharStringEntry("a1", square);
        std::string symbol = ClearText("PiSymbols");
        // 30 is the length of the text searched for. The new text first fills all 256 codes with
        // .notdef and then sets 65 to a1. Should ClearText ever write its encoding differently,
        // find returns npos and replace throws.
        symbol.replace(symbol.find("/Encoding StandardEncoding def"), 30,
                       "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 65 /a1 put readonly def");
        installedtest::WriteFile(config / "pisymbols.pfb", PfbFont(symbol, PrivateText(glyphs, 3)));
        installedtest::WriteFile(config / "pitext.pfb", PfbFont(ClearText("PiText"), PrivateText(glyphs, 3)));
    }
    CEnv env("PDFFONTDIR", config.path.c_str());
    CTempDir home;
    // HOME is turned to an empty folder, so that fonts in the user's own home do not take part.
    CEnv homeEnv("HOME", home.path.c_str());
    // The library's collection of the machine's fonts, with the built-in symbol font.
    PDF::CLibrary::GetHandle().Terminate();
    // Comes after both variables are set and the library is ended, so that the collection is made
    // from this test's folders.
    PDF::InstallInstalledFonts();
    {
        struct SCase {
            const char* m_szName;
            const char* m_szEncoding;
            // The glyph name expected for code 0x41, or null where only the name of the encoding
            // is checked.
            const char* m_szGlyph41;
        };
        // The first two get symbol programs and keep their own codes; the next two get text fonts.
        // The last has no entry in fonts.ini and falls back to the standard encoding.
        const SCase cases[] = {
            {"Wingdings", "IntrinsicEncoding", nullptr},
            {"Webdings", "IntrinsicEncoding", nullptr},
            {"Marlett", "StandardEncoding", "A"},
            {"MonotypeSorts", "StandardEncoding", "A"},
            {"NoSuchSymbolFont", "StandardEncoding", "A"},
        };
        for (const SCase& c : cases) {
            SCOPED_TRACE(c.m_szName);
            // Flags 4 marks the font as symbolic, and the descriptor has no font file, so the
            // encoding cannot come from a program of its own.
            CFontDoc doc("<< /Type /Font /Subtype /TrueType /BaseFont /" + std::string(c.m_szName) +
                             " /FontDescriptor 4 0 R >>",
                         {"<< /Type /FontDescriptor /FontName /" + std::string(c.m_szName) + " /Flags 4 >>"});
            ASSERT_NE(doc.pFont, nullptr);
            ASSERT_TRUE(doc.pFont->IsSymbolic());
            PDF::CEncoding* pEncoding = doc.pFont->GetEncoding();
            ASSERT_NE(pEncoding, nullptr);
            EXPECT_STREQ(pEncoding->GetName(), c.m_szEncoding);
            if (c.m_szGlyph41 != nullptr) {
                EXPECT_STREQ(pEncoding->GetGlyphName(0x41), c.m_szGlyph41);
            }
        }
    }
    PDF::CLibrary::GetHandle().Terminate();
    // The font services are set for the whole process; clearing them keeps them from reaching the
    // tests that run later.
    PDF::SetFontServices(nullptr);
}

// A two-master Type 1 font on a weight axis with the glyphs A and B.
installedtest::Bytes TwoMasterFont() {
    using namespace t1test;
    // The axis maps the weights 0 to 1000 evenly onto 0 to 1, so a weight of 400 lies at 0.4
    // between the masters. Values under /Blend come in pairs, one for each master.
    const std::string clear =
        "%!PS-AdobeFont-1.0: MMSerif 001.000\n14 dict begin\n/FontInfo 8 dict dup begin\n"
        "/FullName (MMSerif) readonly def\n/Weight (All) readonly def\n/ItalicAngle 0 def\n"
        "/BlendAxisTypes [/Weight] def\n/BlendDesignPositions [[0] [1]] def\n"
        "/BlendDesignMap [[[0 0] [1000 1]]] def\nend readonly def\n/FontName /MMSerif def\n"
        "/Encoding StandardEncoding def\n/PaintType 0 def\n/FontType 1 def\n"
        "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 -100 900 1000} readonly def\n"
        "/Blend 3 dict dup begin\n/FontBBox {{0 0} {-100 -120} {800 1000} {900 1100}} def\n"
        "/Private 3 dict dup begin\n/StdVW [[40 80]] def\nend def\nend def\n"
        "/WeightVector [1 0] def\n/DesignVector [400] def\ncurrentdict end\ncurrentfile eexec\n";
    const Bytes square = {139, 139 + 100, 13, 139 + 10, 139 + 0, 21, 139 + 50, 6, 9, 14};
    // The standard encoding names many more glyphs, but only these have outlines. That C is
    // missing is what the test below relies on.
    const std::string glyphs = CharStringEntry(".notdef", {139, 139 + 100, 13, 14}) + CharStringEntry("A", square) +
                               CharStringEntry("B", square);
    return PfbFont(clear, PrivateText(glyphs, 3));
}

TEST(GetNearestFont, MultipleMasterInstance) {
    CTempDir home;
    CEnv env("HOME", home.path.c_str());
    const installedtest::Bytes mm = TwoMasterFont();
    // The font is handed over by address, so mm has to live until the call with null pointers at
    // the end of the test.
    PDF::SetMultipleMasterFonts(&mm, &mm);
    PDF::CInstalledFontCollection collection(false);
    collection.Load();
    // The widths cover the codes 65 to 67, that is A, B and C, one more than the master font can
    // show.
    const std::string font = Simple("SomeSerif", "/Encoding /WinAnsiEncoding /FirstChar 65 /LastChar 67 "
                                                 "/Widths [600 650 700] /FontDescriptor 4 0 R");
    const std::string descriptor = "<< /Type /FontDescriptor /Flags 34 /FontWeight 400 >>";
    {
        CFontDoc doc(font, {descriptor});
        std::vector<std::unique_ptr<PDF::CInstalledFont>> created;
        unsigned int flags = 0;
        // Code 67 (C) is used and missing in the font: no instance.
        EXPECT_EQ(collection.GetNearestFont(doc.pFont, &created, flags, nullptr), collection.GetFontAt(0));
        // Without a set of used codes, the whole range of /Widths counts as used. C rules out the
        // instance, and the nearest font is reported with 1.
        EXPECT_EQ(flags, 1u);
        EXPECT_TRUE(created.empty());
        // Only A and B used: an instance.
        CCodeSet used(68);
        // Code 67 stays unset, so the missing C no longer matters.
        used.Set(65);
        used.Set(66);
        // Has to exist before the call whose message it is to catch.
        pdfa_test::CTraceCapture trace;
        const PDF::CInstalledFont* f = collection.GetNearestFont(doc.pFont, &created, flags, &used);
        // An ASSERT, because the next line reads created[0]. The list owns the instance, so f is
        // valid only as long as the list is.
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(f, created[0].get());
        EXPECT_EQ(flags, 2u);
        EXPECT_TRUE(f->m_bMultipleMaster);
        // An instance is made in memory: it has no path, and its program is in m_data.
        EXPECT_TRUE(f->m_path.IsEmpty());
        ASSERT_GT(f->m_data.size(), 4u);
        // A CFF program starts with its major version, which is 1; the size was checked before the
        // byte is read.
        EXPECT_EQ(f->m_data[0], 1) << "a CFF font";
        EXPECT_TRUE(trace.HasPrefix("GetNearestFont", "Font SomeSerif replaced by multiple master font MMSerif"));
        // Without a list: the nearest font.
        EXPECT_EQ(collection.GetNearestFont(doc.pFont, nullptr, flags, &used), collection.GetFontAt(0));
    }
    {
        // A symbolic font never gets an instance.
        CFontDoc doc(Simple("SomeSymbols", "/FirstChar 65 /LastChar 66 /Widths [600 650] /FontDescriptor 4 0 R"),
                     {"<< /Type /FontDescriptor /Flags 4 >>"});
        std::vector<std::unique_ptr<PDF::CInstalledFont>> created;
        unsigned int flags = 0;
        // The widths cover only A and B, which the master font has, so a missing glyph is not what
        // prevents the instance here.
        collection.GetNearestFont(doc.pFont, &created, flags, nullptr);
        EXPECT_TRUE(created.empty());
    }
    // Takes back the process-wide pointers before mm is destroyed; later tests would otherwise
    // read a font that is gone.
    PDF::SetMultipleMasterFonts(nullptr, nullptr);
}

} // namespace
