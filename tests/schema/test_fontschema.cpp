// Fonts, CID fonts, descriptors, font files, encodings, widths and CMaps: tables of a type, a
// key or an index, a value and the answer; the volatile names and the families of the classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lookup_test_util.h"

using namespace schematest;
using namespace CTX;

namespace {

// Builds the lookup table by pairing a prototype of each class with a key, or with an array
// position written as "#n", then a value in PDF syntax and the expected class name. Two answers
// stand for nothing found and must not be mixed up: "CNull" is a type in its own right, given when
// a typed key has no value, while "-" means the lookup yields no type at all. BaseFont without a
// value is "CNull", but a simple font's Encoding without one is "-".
std::vector<SLookupCase> FontCases() {
    // The three simple font classes share the Encoding, Widths and Name behaviour, so the rows
    // spread those keys over them instead of repeating each key three times. A change to the
    // shared part can therefore fail a row of just one class.
    const IContext* pType1 = Proto<CType1Font>();
    const IContext* pTrueType = Proto<CTrueTypeFont>();
    // Type 3 alone types CharProcs among the simple fonts in the table: the same key on the Type 1
    // prototype is expected to be "-".
    const IContext* pType3 = Proto<CType3Font>();
    // Type 0 answers Name and ToUnicode like a simple font, but leaves Widths and FontDescriptor
    // untyped. Its Encoding takes a direct stream as well as an indirect one, where a simple font
    // types only the indirect one.
    const IContext* pType0 = Proto<CType0Font>();
    // The two CID classes are used interchangeably for the keys they have in common.
    const IContext* pCID0 = Proto<CCIDFontType0>();
    const IContext* pCID2 = Proto<CCIDFontType2>();
    // One descriptor prototype answers both CharSet and CIDSet, because the class joins the simple
    // and the CID descriptor. Keys match by exact case: "FontFile2" is typed and "fontfile2" is
    // not.
    const IContext* pDesc = Proto<CFontDescriptor>();
    const IContext* pFile = Proto<CFontFile>();
    // BaseEncoding and Differences are typed by key alone, whatever the kind of value: the integer
    // 1 still gives CPredefinedEncoding, and a name under Differences still gives CDifferences.
    const IContext* pEnc = Proto<CDifferenceEncoding>();
    // Missing values differ by key here: CIDSystemInfo without a value is "CNull", Filter without
    // one is "-", since the filter type is chosen from the kind of value and there is none to
    // choose by.
    const IContext* pCMap = Proto<CEmbeddedCMap>();
    // An element's type comes from its kind and not from its position. In [1 [500 600]] element 0
    // is an integer and gives CReal, while element 1 is an array and gives CCIDWidthsSlice; an
    // array at index 1001 gives the same slice type.
    const IContext* pW = Proto<CCIDWidths>();
    // The answer is compared as text, so the spacing after the comma matters. The 1 is the
    // volatility mask that VolatileNamesAndFamilies checks bit by bit.
    const char* kVolatileName = "CVolatile<1, CName>";
    // Keys that exist in real fonts but expect "-", such as FirstChar, DW or Ascent, are there on
    // purpose: they hold plain values that the schema does not type. Giving such a key a type in
    // the schema means changing its row here as well.
    return {
        // The keys every font of the resource kind knows.
        {"type 1 BaseFont", pType1, "BaseFont", "/Helvetica", "CFontName"},
        {"type 1 BaseFont missing", pType1, "BaseFont", "", "CNull"},
        {"type 1 ToUnicode", pType1, "ToUnicode", "STREAM", "CUCSCMap"},
        {"type 1 ToUnicode a name", pType1, "ToUnicode", "/Identity-H", "CUCSCMap"},
        {"type 1 Name", pType1, "Name", "/F1", kVolatileName},
        {"TrueType Name", pTrueType, "Name", "/F1", kVolatileName},
        {"type 3 Name", pType3, "Name", "/F1", kVolatileName},
        {"type 0 Name", pType0, "Name", "/F1", kVolatileName},
        {"type 0 ToUnicode", pType0, "ToUnicode", "STREAM", "CUCSCMap"},
        {"type 1 Type", pType1, "Type", "/Font", "-"},
        {"type 1 Subtype", pType1, "Subtype", "/Type1", "-"},
        {"type 1 FirstChar", pType1, "FirstChar", "32", "-"},
        {"type 1 basefont", pType1, "basefont", "/Helvetica", "-"},
        {"TrueType ENCODING", pTrueType, "ENCODING", "/WinAnsiEncoding", "-"},
        // A simple font's Encoding by kind, without a missing-value type.
        {"simple Encoding dictionary", pType1, "Encoding", "<< /Differences [32 /space] >>", "CDifferenceEncoding"},
        {"simple Encoding indirect stream", pTrueType, "Encoding", "STREAM", "CDifferenceEncoding"},
        {"simple Encoding direct stream", pType1, "Encoding", "DIRECT", "-"},
        {"simple Encoding name", pType3, "Encoding", "/MacRomanEncoding", "CPredefinedEncoding"},
        {"simple Encoding array", pType1, "Encoding", "[32 /space]", "-"},
        {"simple Encoding number", pType1, "Encoding", "1", "-"},
        {"simple Encoding missing", pType1, "Encoding", "", "-"},
        {"simple Widths", pTrueType, "Widths", "[500 600]", "CWidths"},
        {"simple Widths missing", pTrueType, "Widths", "", "CNull"},
        {"simple FontDescriptor", pType1, "FontDescriptor", "<< >>", "CFontDescriptor"},
        {"type 3 FontBBox", pType3, "FontBBox", "[0 0 1 1]", "CFontBBox"},
        {"type 3 FontMatrix", pType3, "FontMatrix", "[0.001 0 0 0.001 0 0]", "CMatrix"},
        {"type 3 CharProcs", pType3, "CharProcs", "<< >>", "CCharProcs"},
        {"type 3 Resources", pType3, "Resources", "<< >>", "CResources"},
        {"type 3 Widths", pType3, "Widths", "[1000]", "CWidths"},
        {"type 3 FirstChar", pType3, "FirstChar", "97", "-"},
        {"type 1 CharProcs", pType1, "CharProcs", "<< >>", "-"},
        {"glyph procedure any key", Proto<CCharProcs>(), "a", "STREAM", "CCharProc"},
        {"glyph procedure missing", Proto<CCharProcs>(), "space", "", "CNull"},
        {"glyph procedure Length", Proto<CCharProc>(), "Length", "1", "-"},
        // A Type 0 font's Encoding by kind.
        {"type 0 Encoding stream", pType0, "Encoding", "STREAM", "CEmbeddedCMap"},
        {"type 0 Encoding direct stream", pType0, "Encoding", "DIRECT", "CEmbeddedCMap"},
        {"type 0 Encoding name", pType0, "Encoding", "/Identity-H", "CPredefinedCMap"},
        {"type 0 Encoding dictionary", pType0, "Encoding", "<< /CMapName /X >>", "-"},
        {"type 0 Encoding missing", pType0, "Encoding", "", "-"},
        {"type 0 DescendantFonts", pType0, "DescendantFonts", "[]", "CDescendantFonts"},
        {"type 0 Widths", pType0, "Widths", "[500]", "-"},
        {"type 0 FontDescriptor", pType0, "FontDescriptor", "<< >>", "-"},
        {"descendant index 0", Proto<CDescendantFonts>(), "#0", "<< /Subtype /CIDFontType2 >>", "CCIDFontType2"},
        {"descendant index 5", Proto<CDescendantFonts>(), "#5", "<< /Subtype /CIDFontType0 >>", "CCIDFontType0"},
        {"descendant Type1", Proto<CDescendantFonts>(), "#0", "<< /Subtype /Type1 >>", "CDict"},
        {"descendant Subtype a string", Proto<CDescendantFonts>(), "#0", "<< /Subtype (CIDFontType2) >>", "CDict"},
        {"descendant missing", Proto<CDescendantFonts>(), "#1", "", "CNull"},
        // CID fonts: no ToUnicode, no Name.
        {"CID BaseFont", pCID0, "BaseFont", "/KozMin", "CFontName"},
        {"CID CIDSystemInfo", pCID2, "CIDSystemInfo", "<< /Registry (Adobe) >>", "CCIDSystemInfo"},
        {"CID FontDescriptor", pCID0, "FontDescriptor", "<< >>", "CFontDescriptor"},
        {"CID W", pCID2, "W", "[1 [500]]", "CCIDWidths"},
        {"CID W2", pCID2, "W2", "[1 1 800 500 880]", "CCIDWidths"},
        {"CID CIDToGIDMap Identity", pCID2, "CIDToGIDMap", "/Identity", "CCIDToGIDMap"},
        {"CID CIDToGIDMap stream", pCID2, "CIDToGIDMap", "STREAM", "CCIDToGIDMap"},
        {"CID ToUnicode", pCID2, "ToUnicode", "STREAM", "-"},
        {"CID Name", pCID0, "Name", "/F1", "-"},
        {"CID DW", pCID0, "DW", "1000", "-"},
        {"CID w", pCID0, "w", "[1 [500]]", "-"},
        {"system info Registry", Proto<CCIDSystemInfo>(), "Registry", "(Adobe)", "-"},
        // W and W2 elements: a number (an integer too) or a slice.
        {"widths integer", pW, "#0", "1", "CReal"},
        {"widths real", pW, "#2", "500.5", "CReal"},
        {"widths slice", pW, "#1", "[500 600]", "CCIDWidthsSlice"},
        {"widths slice far", pW, "#1001", "[500]", "CCIDWidthsSlice"},
        {"widths string", pW, "#0", "(1)", "-"},
        {"widths name", pW, "#0", "/n", "-"},
        {"widths missing", pW, "#3", "", "-"},
        {"widths slice element", Proto<CCIDWidthsSlice>(), "#0", "500", "-"},
        {"simple widths element", Proto<CWidths>(), "#0", "500", "-"},
        // The descriptor: its own keys, then those of both kinds.
        {"descriptor Flags", pDesc, "Flags", "32", "CFontDescFlags"},
        {"descriptor FontName", pDesc, "FontName", "/Helvetica", "CFontName"},
        {"descriptor FontBBox", pDesc, "FontBBox", "[0 0 1 1]", "CFontBBox"},
        {"descriptor FontFile", pDesc, "FontFile", "STREAM", "CFontFile"},
        {"descriptor FontFile2", pDesc, "FontFile2", "STREAM", "CFontFile"},
        {"descriptor FontFile3", pDesc, "FontFile3", "STREAM", "CFontFile"},
        {"descriptor FontFile3 missing", pDesc, "FontFile3", "", "CNull"},
        {"descriptor CharSet", pDesc, "CharSet", "(/a/b)", "CCharSet"},
        {"descriptor Style", pDesc, "Style", "<< /Panose <00> >>", "CStyle"},
        {"descriptor Lang", pDesc, "Lang", "/ja", "CName"},
        {"descriptor FD", pDesc, "FD", "<< >>", "CFontDictionary"},
        {"descriptor CIDSet", pDesc, "CIDSet", "STREAM", "CCIDSet"},
        {"descriptor Ascent", pDesc, "Ascent", "700", "-"},
        {"descriptor ItalicAngle", pDesc, "ItalicAngle", "0", "-"},
        {"descriptor Type", pDesc, "Type", "/FontDescriptor", "-"},
        {"descriptor fontfile2", pDesc, "fontfile2", "STREAM", "-"},
        {"descriptor Cidset", pDesc, "Cidset", "STREAM", "-"},
        {"style key", Proto<CStyle>(), "Panose", "<00>", "-"},
        {"font dictionary key", Proto<CFontDictionary>(), "Flags", "1", "-"},
        // Font files and the other streams.
        {"font file Length1", pFile, "Length1", "100", "CVolatile<1, CInteger>"},
        {"font file Length2", pFile, "Length2", "100", "CVolatile<1, CInteger>"},
        {"font file Length3", pFile, "Length3", "0", "-"},
        {"font file Metadata", pFile, "Metadata", "STREAM", "CMetadata"},
        {"font file Filter", pFile, "Filter", "/FlateDecode", "CFilter"},
        {"font file Subtype", pFile, "Subtype", "/Type1C", "-"},
        {"glyph set Filter", Proto<CCIDSet>(), "Filter", "[/FlateDecode]", "CFilterArray"},
        {"ToUnicode Filter", Proto<CUCSCMap>(), "Filter", "/FlateDecode", "CFilter"},
        {"glyph map Filter", Proto<CCIDToGIDMap>(), "Filter", "/FlateDecode", "CFilter"},
        // Encodings and embedded CMaps.
        {"encoding BaseEncoding name", pEnc, "BaseEncoding", "/WinAnsiEncoding", "CPredefinedEncoding"},
        {"encoding BaseEncoding integer", pEnc, "BaseEncoding", "1", "CPredefinedEncoding"},
        {"encoding BaseEncoding missing", pEnc, "BaseEncoding", "", "CNull"},
        {"encoding Differences", pEnc, "Differences", "[32 /space]", "CDifferences"},
        {"encoding Differences a name", pEnc, "Differences", "/space", "CDifferences"},
        {"encoding Differences missing", pEnc, "Differences", "", "CNull"},
        {"encoding Type", pEnc, "Type", "/Encoding", "-"},
        {"differences element", Proto<CDifferences>(), "#1", "/space", "-"},
        {"CMap CIDSystemInfo", pCMap, "CIDSystemInfo", "<< >>", "CCIDSystemInfo"},
        {"CMap CIDSystemInfo missing", pCMap, "CIDSystemInfo", "", "CNull"},
        {"CMap Filter name", pCMap, "Filter", "/FlateDecode", "CFilter"},
        {"CMap Filter array", pCMap, "Filter", "[/FlateDecode]", "CFilterArray"},
        {"CMap Filter missing", pCMap, "Filter", "", "-"},
        {"CMap UseCMap", pCMap, "UseCMap", "/Identity-H", "-"},
        {"CMap WMode", pCMap, "WMode", "1", "-"},
        {"CMap CMapName", pCMap, "CMapName", "/X", "-"},
        // Font maps: any key by the font resolver, a missing value untyped.
        {"font map Type0", Proto<CFontResources>(), "F0", "<< /Subtype /Type0 >>", "CType0Font"},
        {"font map MMType1", Proto<CFontResources>(), "F1", "<< /Subtype /MMType1 >>", "CType1Font"},
        {"font map CIDFontType2", Proto<CFontResources>(), "F2", "<< /Subtype /CIDFontType2 >>", "CCIDFontType2"},
        {"font map no Subtype", Proto<CFontResources>(), "F3", "<< /Type /Font >>", "-"},
        {"font map Subtype a string", Proto<CFontResources>(), "F4", "<< /Subtype (Type1) >>", "-"},
        {"font map type1", Proto<CFontResources>(), "F5", "<< /Subtype /type1 >>", "-"},
        {"font map missing", Proto<CFontResources>(), "F6", "", "-"},
    };
}

// The table compares type names only. Volatility masks and base classes don't show up in a name
// lookup in full, so the tests below check them with casts.
TEST(SchemaFonts, KeysAndIndexes) { ExpectLookups(FontCases()); }

// A CID font of another subtype, or with a string Subtype, is the plain dictionary: it types no
// key.
TEST(SchemaFonts, UnplacedCIDFontTypesNoKey) {
    // Three ways to miss both subtypes: a string in place of a name, a name that is neither of the
    // two, and no Subtype at all. The first also carries BaseFont and W, to show that keys present
    // in the object don't rescue it.
    CObjects objects({"<< /Subtype (CIDFontType0) /BaseFont /X /W [1 [2]] >>", "<< /Subtype /CIDFontType1 >>",
                      "<< /BaseFont /X >>"});
    // Everything below reads from these objects, so the test stops here if they could not be
    // opened.
    ASSERT_TRUE(objects.Opened());
    // The bound must match the number of objects listed above.
    for (size_t i = 0; i < 3; ++i) {
        PDF::CObjectPtr font = objects.Get(i);
        // The type is chosen from the object itself, here without going through a descendant array
        // as the table rows do.
        const IContext* pType = CCIDFont::GetType(font.Get());
        // The exact name is needed, because the cast below would also accept a class derived from
        // CDict, and such a class could type keys of its own.
        ASSERT_STREQ(GetTypeName(pType), "CDict") << i;
        const auto* pDict = dynamic_cast<const CDict*>(pType);
        ASSERT_NE(pDict, nullptr);
        // Each of these keys is typed for a CID font in FontCases, so a null answer here shows
        // that the fallback really is the plain dictionary.
        for (const char* szKey : {"BaseFont", "W", "W2", "FontDescriptor", "CIDSystemInfo", "CIDToGIDMap"})
            EXPECT_EQ(pDict->GetFieldType(szKey, Name("x").Get()), nullptr) << i << " " << szKey;
    }
}

// Checks what a type name alone can't prove: which save masks make a value volatile, whether it is
// weak, and which base classes a prototype can be cast to.
TEST(SchemaFonts, VolatileNamesAndFamilies) {
    // The Name of every simple and Type 0 font is volatile on save only.
    for (const IContext* pFont : {Proto<CType1Font>(), Proto<CTrueTypeFont>(), Proto<CType3Font>(),
                                  Proto<CType0Font>()}) {
        // Two casts are needed: one to CDict to ask for the type of a key, and one on the answer
        // to CObject, where IsVolatile and IsWeak are reached.
        const auto* pName = dynamic_cast<const CObject*>(
            dynamic_cast<const CDict*>(pFont)->GetFieldType("Name", Name("F1").Get()));
        ASSERT_NE(pName, nullptr) << GetTypeName(pFont);
        // Masks 1 to 7 are all the non-empty combinations of three bits. Only bit 1 counts, so 1,
        // 3, 5 and 7 must answer true and 2, 4 and 6 false.
        for (int nMask = 1; nMask <= 7; ++nMask)
            EXPECT_EQ(pName->IsVolatile(nMask), (nMask & 1) != 0) << GetTypeName(pFont) << " mask " << nMask;
        // Volatile and weak are separate properties, and being volatile must not make the name
        // weak.
        EXPECT_FALSE(pName->IsWeak());
        // The font itself is neither volatile nor weak, nor is its BaseFont.
        const auto* pObject = dynamic_cast<const CObject*>(pFont);
        // Mask 7 sets all three bits at once.
        EXPECT_FALSE(pObject->IsVolatile(7));
        EXPECT_FALSE(pObject->IsWeak());
        // BaseFont holds a name just as Name does, so this shows that volatility belongs to the
        // key and not to names in general.
        const auto* pBase = dynamic_cast<const CObject*>(
            dynamic_cast<const CDict*>(pFont)->GetFieldType("BaseFont", Name("F").Get()));
        EXPECT_FALSE(pBase->IsVolatile(7));
    }
    const auto* pFile = dynamic_cast<const CDict*>(Proto<CFontFile>());
    // Length3 is left out because the table expects no type for it, so there would be nothing to
    // cast.
    for (const char* szKey : {"Length1", "Length2"}) {
        const auto* pLength = dynamic_cast<const CObject*>(pFile->GetFieldType(szKey, Int(10).Get()));
        ASSERT_NE(pLength, nullptr) << szKey;
        EXPECT_TRUE(pLength->IsVolatile(1)) << szKey;
        // Mask 6 is 2 and 4 together, the bits other than 1.
        EXPECT_FALSE(pLength->IsVolatile(6)) << szKey;
    }
    // CFontFile is in this list although two of its entries are volatile: the mark on an entry
    // must not spread to the stream that holds it.
    for (const IContext* p : {Proto<CFontDescriptor>(), Proto<CCIDFontType0>(), Proto<CCIDFontType2>(),
                              Proto<CFontFile>(), Proto<CDifferenceEncoding>(), Proto<CEmbeddedCMap>()}) {
        const auto* pObject = dynamic_cast<const CObject*>(p);
        for (int nMask = 1; nMask <= 7; ++nMask)
            EXPECT_FALSE(pObject->IsVolatile(nMask)) << GetTypeName(p);
        EXPECT_FALSE(pObject->IsWeak()) << GetTypeName(p);
    }
    // The descriptor is of both kinds over one plain dictionary (two would make the cast
    // ambiguous and give null).
    EXPECT_NE(dynamic_cast<const CSimpleFontDescriptor*>(Proto<CFontDescriptor>()), nullptr);
    EXPECT_NE(dynamic_cast<const CCIDFontDescriptor*>(Proto<CFontDescriptor>()), nullptr);
    // Lookups that cast a prototype to CDict first, as above, depend on this: with an ambiguous
    // base they would get null for the descriptor.
    EXPECT_NE(dynamic_cast<const CDict*>(Proto<CFontDescriptor>()), nullptr);
    // Families: simple fonts are fonts, a CID font is not; a CMap, a font file and a glyph set
    // are streams; a W slice is a widths array; the bounding box a rectangle.
    EXPECT_NE(dynamic_cast<const CFont*>(Proto<CType3Font>()), nullptr);
    // Type 0 shares Name and ToUnicode with the simple fonts, yet must not inherit their Widths
    // and FontDescriptor.
    EXPECT_EQ(dynamic_cast<const CSimpleFont*>(Proto<CType0Font>()), nullptr);
    // This agrees with the table, where a CID font types neither Name nor ToUnicode.
    EXPECT_EQ(dynamic_cast<const CFont*>(Proto<CCIDFontType2>()), nullptr);
    EXPECT_NE(dynamic_cast<const CStream*>(Proto<CEmbeddedCMap>()), nullptr);
    EXPECT_NE(dynamic_cast<const CStream*>(Proto<CFontFile>()), nullptr);
    EXPECT_NE(dynamic_cast<const CStream*>(Proto<CCIDSet>()), nullptr);
    // It stays a dictionary type even though the table also gives it for an indirect stream under
    // a simple font's Encoding.
    EXPECT_EQ(dynamic_cast<const CStmObj*>(Proto<CDifferenceEncoding>()), nullptr);
    EXPECT_NE(dynamic_cast<const CWidths*>(Proto<CCIDWidthsSlice>()), nullptr);
    EXPECT_NE(dynamic_cast<const CRectangle*>(Proto<CFontBBox>()), nullptr);
    // A predefined CMap is given by name, such as /Identity-H, while the embedded one above is a
    // stream.
    EXPECT_NE(dynamic_cast<const CName*>(Proto<CPredefinedCMap>()), nullptr);
    // The value is a string even when it lists glyph names, as in (/a/b).
    EXPECT_NE(dynamic_cast<const CString*>(Proto<CCharSet>()), nullptr);
}

}  // namespace
