// Schema descriptions, value-type texts, pools and chains, and the built-in schema sets.
#include <gtest/gtest.h>

#include <string>

#include "xmp/builtinschemas.h"
#include "xmp/schema.h"
#include "xmp_test_util.h"

using namespace XMP;
using xmp_test::U;
using xmp_test::Utf8;
using xmp_test::W;

namespace {

// Gives the text of a type, or an empty string if the type is null or not a CAdHocType, since the
// cast yields null in both cases. An empty result therefore does not prove that a type exists.
std::string TextOf(const CType* pType) {
    CText text;
    if (const CAdHocType* p = dynamic_cast<const CAdHocType*>(pType))
        p->AppendText(text);
    return Utf8(text.GetData());
}

// All schemas and pools of a test share one URI pool. Interning gives equal strings the same CUri,
// which lets the tests look up and compare namespaces by pointer.
struct CSchemaFixture : ::testing::Test {
    BSE::CObjectPtr<XML::CUriPool> pUris = new XML::CUriPool();
    XML::CUri* Ns(const char* s) { return pUris->Intern(W(s).GetData()); }
    // Each call makes a separate description named "Test". PoolsSealAndChain relies on that name
    // to tell it from the built-in description of the same namespace.
    BSE::CObjectPtr<CSchemaDescription> NewSchema(const char* ns, const char* prefix = "my") {
        return new CSchemaDescription(U(u"Test"), Ns(ns), W(prefix).GetData(), false);
    }
};

} // namespace

// Keywords match in any case, "of" may be left out, and blanks before or between words are
// dropped. A trailing blank is kept as part of the name, so "Text " is not "Text". A keyword with
// nothing after it, such as "bag", is read as a type name, and a language alternative ignores the
// element type given.
TEST_F(CSchemaFixture, ValueTypeTexts) {
    struct {
        const char* input;
        const char* text; // AppendText of the result
        const char* kind; // class of the result
    } cases[] = {
        {"Text", "Text", "ref"},
        {"bag ProperName", "bag ProperName", "array"},
        {"Bag  of  ProperName", "bag ProperName", "array"},
        {"  seq Date", "seq Date", "array"},
        {"alt Thumbnail", "alt Thumbnail", "array"},
        {"lang alt", "lang alt", "array"},
        {"lang alt of Integer", "lang alt", "array"},
        {"Lang Alt Text", "lang alt", "array"},
        {"closed choice of Integer", "closed choice of Integer", "choice"},
        {"open choice Text", "open choice of Text", "choice"},
        {"bag open choice of Text", "bag open choice of Text", "array"},
        {"closed choice of seq Integer", "closed choice of seq Integer", "choice"},
        {"bag seq Text", "bag seq Text", "array"},
        {"bag", "bag", "ref"},
        {"Text ", "Text ", "ref"},
        {"", "", "ref"},
    };
    BSE::CObjectPtr<CSchemaDescription> pSchema = NewSchema("http://example.com/a/");
    for (const auto& c : cases) {
        // The pointer is not owned here; pSchema has to outlive its use.
        CType* pType = pSchema->ParseValueType(W(c.input).GetData());
        ASSERT_NE(pType, nullptr) << c.input;
        EXPECT_EQ(TextOf(pType), c.text) << c.input;
        // Only the outermost type is classified, so "bag open choice of Text" is an array and
        // "closed choice of seq Integer" a choice. The final "?" makes an unexpected class fail
        // the comparison with a readable text.
        const char* kind = dynamic_cast<CArrayType*>(pType)       ? "array"
                           : dynamic_cast<CChoiceType*>(pType)    ? "choice"
                           : dynamic_cast<CTypeReference*>(pType) ? "ref"
                                                                  : "?";
        // Compares characters; EXPECT_EQ would compare the addresses of the two string literals.
        EXPECT_STREQ(kind, c.kind) << c.input;
    }
}

// Two spellings with the same normalized text return the same object, not just equal ones. "BAG of
// ProperName" and "bag ProperName" both come down to "bag ProperName".
TEST_F(CSchemaFixture, EqualTextsShareOneContainer) {
    BSE::CObjectPtr<CSchemaDescription> pSchema = NewSchema("http://example.com/a/");
    CType* a = pSchema->ParseValueType(U(u"bag ProperName"));
    CType* b = pSchema->ParseValueType(U(u"BAG of   ProperName"));
    EXPECT_EQ(a, b);
    // The element is the very object that GetType() returns for the name, so containers and direct
    // users of a type share one reference.
    EXPECT_EQ(pSchema->GetType(U(u"ProperName")), dynamic_cast<CArrayType*>(a)->GetElementType());
    // Names are compared exactly, including a trailing blank.
    EXPECT_NE(pSchema->GetType(U(u"Text")), pSchema->GetType(U(u"Text ")));
    // The language alternative is an alt of Text with the language flag.
    CArrayType* pLang = dynamic_cast<CArrayType*>(pSchema->ParseValueType(U(u"lang alt of Integer")));
    ASSERT_NE(pLang, nullptr);
    EXPECT_TRUE(pLang->IsLanguageAlternative());
    EXPECT_EQ(pLang->GetArrayKind(), eArrayAlt);
    // The "of Integer" in the input has no effect on the element type.
    EXPECT_EQ(Utf8(pLang->GetElementType()->GetName()), "Text");
}

// Feeds 20000 nested arrays, about 80 KB of text, to the parser. It must still return a usable
// type whose nesting is cut off, so that code descending through element types needs only a
// bounded depth.
TEST_F(CSchemaFixture, DeepNestingIsBounded) {
    BSE::CObjectPtr<CSchemaDescription> pSchema = NewSchema("http://example.com/a/");
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "bag ";
    text += "Text";
    CType* pType = pSchema->ParseValueType(W(text).GetData());
    ASSERT_NE(pType, nullptr);
    int depth = 0;
    // Steps from container to element until the cast fails, which happens at the innermost type or
    // at null.
    while (CContainerType* p = dynamic_cast<CContainerType*>(pType)) {
        pType = p->GetElementType();
        ++depth;
    }
    // An upper limit only; the exact depth at which the parser stops is left open.
    EXPECT_LE(depth, 64);
    // Rules out that the walk ended at null: even a truncated text has to end in a reference.
    EXPECT_NE(dynamic_cast<CTypeReference*>(pType), nullptr);
}

// A second property of the same name takes the place of the first, so the count stays 1 and the
// later type, Integer, wins.
TEST_F(CSchemaFixture, AddingReplacesAndRemoveHandsOver) {
    BSE::CObjectPtr<CSchemaDescription> pSchema = NewSchema("http://example.com/a/");
    pSchema->AddProperty(U(u"p"), pSchema->GetType(U(u"Text")), eExternal, nullptr, 0, nullptr, nullptr,
                         false);
    pSchema->AddProperty(U(u"p"), pSchema->GetType(U(u"Integer")), eInternal, nullptr, 0, nullptr, nullptr,
                         false);
    EXPECT_EQ(pSchema->GetPropertyCount(), 1);
    EXPECT_EQ(Utf8(pSchema->GetProperty(U(u"p"))->GetType()->GetName()), "Integer");
    CBuiltinTypeDescription* pBuiltin = pSchema->AddBuiltinType(eBuiltinReal);
    // The name is derived from the index passed to AddBuiltinType(), and the type is found under
    // it in the schema afterwards.
    EXPECT_EQ(Utf8(pBuiltin->GetName()), "Real");
    EXPECT_EQ(Utf8(pBuiltin->GetDescription()), "");
    EXPECT_EQ(pSchema->GetTypeDescription(U(u"Real")), pBuiltin);
    BSE::CObjectPtr<CPropertyDescription> pRemoved = pSchema->RemoveProperty(U(u"p"));
    ASSERT_TRUE(pRemoved);
    // The schema has given up its reference, so pRemoved is the only owner. A count of 2 would
    // mean that something still holds the property.
    EXPECT_EQ(pRemoved->GetRefCount(), 1);
    EXPECT_FALSE(pSchema->GetProperty(U(u"p")));
}

// Adds a schema for a namespace the parent pool already describes. It redefines CreateDate, a Date
// in the parent, as Text and brings a new property, Extra. The loop shows who wins in a sealed and
// in an unsealed pool.
TEST_F(CSchemaFixture, PoolsSealAndChain) {
    const char* kXmp = "http://ns.adobe.com/xap/1.0/";
    CSchemaPoolPtr pBuiltin = CreatePdfASchemaPool(pUris, 2);
    ASSERT_TRUE(pBuiltin);
    for (bool bUnsealed : {false, true}) {
        CSchemaPoolPtr pExt = new CSchemaDescriptionPool(pBuiltin, bUnsealed);
        BSE::CObjectPtr<CSchemaDescription> pSchema = NewSchema(kXmp, "xmp");
        pSchema->AddProperty(U(u"CreateDate"), pSchema->GetType(U(u"Text")), eExternal, nullptr, 0, nullptr,
                             nullptr, false);
        pSchema->AddProperty(U(u"Extra"), pSchema->GetType(U(u"Integer")), eExternal, nullptr, 0, nullptr,
                             nullptr, false);
        EXPECT_TRUE(pExt->AddSchema(Ns(kXmp), pSchema));
        // A namespace can be added to a pool just once; the second description is refused and the
        // first stays in place, as the lookup of Extra below confirms.
        EXPECT_FALSE(pExt->AddSchema(Ns(kXmp), NewSchema(kXmp)));
        // Adding to a sealed pool alters the schema passed in: CreateDate is taken out because the
        // parent defines it, which leaves Extra alone. Callers must not expect their description
        // to stay complete.
        EXPECT_EQ(pSchema->GetPropertyCount(), bUnsealed ? 2 : 1);
        BSE::CObjectPtr<ISchemaDescription> pView = pExt->GetSchema(Ns(kXmp));
        ASSERT_TRUE(pView);
        // Both pools describe the namespace, so the lookup returns a chain that joins the two
        // descriptions.
        EXPECT_NE(dynamic_cast<CSchemaDescriptionChain*>(pView.Get()), nullptr);
        // The chain asks the nearer description first. Unsealed, it finds Text there; sealed,
        // CreateDate is gone from it and the parent answers with Date.
        EXPECT_EQ(Utf8(pView->GetProperty(U(u"CreateDate"))->GetType()->GetName()),
                  bUnsealed ? "Text" : "Date");
        EXPECT_EQ(Utf8(pView->GetProperty(U(u"Extra"))->GetType()->GetName()), "Integer");
        // The name comes from the added description, not from the parent's.
        EXPECT_EQ(Utf8(pView->GetName()), "Test");
    }
    // A namespace that only an ancestor describes comes back as that description itself.
    CSchemaPoolPtr pExt = new CSchemaDescriptionPool(pBuiltin, false);
    BSE::CObjectPtr<ISchemaDescription> pDc = pExt->GetSchema(Ns("http://purl.org/dc/elements/1.1/"));
    ASSERT_TRUE(pDc);
    EXPECT_NE(dynamic_cast<CSchemaDescription*>(pDc.Get()), nullptr);
    // A namespace that neither the pool nor its parent describes gives null, so callers have to
    // test the result.
    EXPECT_FALSE(pExt->GetSchema(Ns("http://example.com/unknown/")));
}

// Types are found by name across the schemas of a pool, whatever their namespace, and the pool
// itself is searched before its parent. A type in an unrelated namespace can thus hide a built-in
// one.
TEST_F(CSchemaFixture, ValueTypesShadowAncestors) {
    CSchemaPoolPtr pBuiltin = CreatePdfASchemaPool(pUris, 2);
    CSchemaPoolPtr pExt = new CSchemaDescriptionPool(pBuiltin, false);
    BSE::CObjectPtr<CSchemaDescription> pSchema = NewSchema("http://example.com/a/");
    // The schema owns the new type; the raw pointer serves to check identity below.
    CSimpleTypeDescription* pMine = pSchema->AddSimpleType(U(u"Dimensions"), U(u"mine"));
    ASSERT_TRUE(pExt->AddSchema(Ns("http://example.com/a/"), pSchema));
    EXPECT_EQ(pExt->FindType(U(u"Dimensions")), pMine);
    // The parent is unaffected and still finds its own structure, so shadowing works only for
    // lookups that start at the child.
    EXPECT_NE(pBuiltin->FindType(U(u"Dimensions")), pMine);
    EXPECT_NE(dynamic_cast<CStructTypeDescription*>(pBuiltin->FindType(U(u"Dimensions"))), nullptr);
}

// Pins the size of each built-in set, so that a lost or doubled entry shows up. The property sums
// have one term per schema: set 0 lists ten terms for its ten schemas and comes to 182, set 1
// thirteen terms and 287. A new property belongs in the term of its schema.
TEST_F(CSchemaFixture, BuiltinSetCounts) {
    using Factory = CSchemaPoolPtr (*)(XML::CUriPool*, CSchemaDescriptionPool*, bool);
    struct {
        const char* name;
        Factory create;
        int schemas;
        int properties; // over the pool's own schemas
        int valueTypes;
    } sets[] = {
        {"set 0", CreateXmpSchemaPool0, 10, 15 + 12 + 6 + 15 + 1 + 2 + 10 + 17 + 79 + 25, 11 + 2 + 5 + 1 + 6},
        {"set 1", CreateXmpSchemaPool1, 13, 15 + 14 + 6 + 16 + 1 + 5 + 57 + 10 + 17 + 41 + 78 + 25 + 2,
         15 + 5 + 1 + 8 + 1 + 6},
        {"set 2", CreatePdfA1SchemaPool, 3, 3 + 1 + 1, 4},
        {"set 3", CreatePdfA2SchemaPool, 2, 4 + 1, 4},
        {"set 4", CreatePdfA3SchemaPool, 2, 4 + 1, 4},
        {"set 5", CreateZugferdRcSchemaPool, 1, 4, 0},
        {"set 6", CreateZugferd1SchemaPool, 1, 4, 0},
        {"set 7", CreateZugferd2SchemaPool, 1, 4, 0},
        {"set 8", CreateFacturXSchemaPool, 1, 4, 0},
        {"set 9", CreateOcrSchemaPool, 1, 1, 2},
        {"set 10", CreatePdfUaSchemaPool, 1, 3, 0},
        {"set 11", CreateProducerControlSchemaPool, 1, 1, 1},
    };
    for (const auto& s : sets) {
        // Created without a parent, so that nothing inherited gets into the counts.
        CSchemaPoolPtr pPool = s.create(pUris, nullptr, false);
        ASSERT_TRUE(pPool) << s.name;
        const CSchemaMap& map = pPool->GetSchemaMap();
        EXPECT_EQ(map.GetCount(), s.schemas) << s.name;
        int properties = 0, types = 0;
        // Positions are cursors of the map and are advanced with GetNextPosition(); the number of
        // schemas is taken from GetCount() instead.
        for (int i = map.GetStartPosition(); i < map.GetEndPosition(); i = map.GetNextPosition(i)) {
            properties += map.GetValueAt(i)->GetPropertyCount();
            types += map.GetValueAt(i)->GetValueTypeCount();
        }
        EXPECT_EQ(properties, s.properties) << s.name;
        EXPECT_EQ(types, s.valueTypes) << s.name;
    }
}

// Sets 0 and 1 stand alone, while the PDF/A-1 set is stacked on set 0 and the PDF/A-2 set on set
// 1. What a lookup in the upper pool finds may therefore come from the lower one.
TEST_F(CSchemaFixture, BuiltinSchemaDetails) {
    CSchemaPoolPtr p0 = CreateXmpSchemaPool0(pUris, nullptr, false);
    CSchemaPoolPtr p1 = CreateXmpSchemaPool1(pUris, nullptr, false);
    CSchemaPoolPtr pA1 = CreatePdfA1SchemaPool(pUris, p0, true);
    CSchemaPoolPtr pA2 = CreatePdfA2SchemaPool(pUris, p1, true);
    // These URIs come from the pool the schemas were built with, so they can serve directly as
    // lookup keys.
    XML::CUri* pXmp = Ns("http://ns.adobe.com/xap/1.0/");
    XML::CUri* pMM = Ns("http://ns.adobe.com/xap/1.0/mm/");
    XML::CUri* pTiff = Ns("http://ns.adobe.com/tiff/1.0/");
    XML::CUri* pPdf = Ns("http://ns.adobe.com/pdf/1.3/");
    XML::CUri* pId = Ns("http://www.aiim.org/pdfa/ns/id/");
    XML::CUri* pDM = Ns("http://ns.adobe.com/xmp/1.0/DynamicMedia/");

    // CreatorTool's type is found through the pool, not the XMP basic schema.
    BSE::CObjectPtr<ISchemaDescription> pXmpSchema = p1->GetSchema(pXmp);
    // A property stores its type as a reference by name. The schema itself has no description for
    // AgentName, so the name has to be resolved through the pool.
    EXPECT_EQ(Utf8(pXmpSchema->GetProperty(U(u"CreatorTool"))->GetType()->GetName()), "AgentName");
    EXPECT_EQ(pXmpSchema->GetTypeDescription(U(u"AgentName")), nullptr);
    EXPECT_NE(dynamic_cast<CSimpleTypeDescription*>(p1->FindType(U(u"AgentName"))), nullptr);
    // Point only in set 1; dynamic media only in set 1.
    EXPECT_NE(p1->FindType(U(u"Point")), nullptr);
    EXPECT_EQ(p0->FindType(U(u"Point")), nullptr);
    EXPECT_FALSE(p0->GetSchema(pDM));
    EXPECT_TRUE(p1->GetSchema(pDM)->GetProperty(U(u"videoFrameSize")));
    // Replacements.
    BSE::CObjectPtr<IPropertyDescription> pArtist = p1->GetSchema(pTiff)->GetProperty(U(u"Artist"));
    EXPECT_EQ(Utf8(pArtist->GetReplacementName()), "creator");
    EXPECT_FALSE(pArtist->IsReplacementRequired());
    BSE::CObjectPtr<IPropertyDescription> pAuthor = p1->GetSchema(pPdf)->GetProperty(U(u"Author"));
    // Author must be replaced while Artist merely can be, although both name a successor. The rows
    // for deprecated properties in test_repair.cpp depend on this entry: they turn pdf:Author into
    // dc:creator.
    EXPECT_TRUE(pAuthor->IsReplacementRequired());
    // Compares pointers, which works because both sides were interned in pUris.
    EXPECT_EQ(pAuthor->GetReplacementNamespace(), Ns("http://purl.org/dc/elements/1.1/"));
    // Set 0 differences.
    EXPECT_FALSE(p0->GetSchema(pMM)->GetProperty(U(u"InstanceID")));
    // The text is the bare type name, so in set 0 this property is a single value; an array would
    // read "bag Text" or similar.
    EXPECT_EQ(TextOf(p0->GetSchema(Ns("http://ns.adobe.com/photoshop/1.0/"))
                         ->GetProperty(U(u"SupplementalCategories"))
                         ->GetType()),
              "Text");
    // The PDF/A-1 set adds InstanceID beside set 0's media-management description.
    BSE::CObjectPtr<ISchemaDescription> pMMView = pA1->GetSchema(pMM);
    // InstanceID is absent from set 0, as checked above, so it can only come from the upper pool,
    // while the view still offers DocumentID.
    EXPECT_TRUE(pMMView->GetProperty(U(u"InstanceID")));
    EXPECT_TRUE(pMMView->GetProperty(U(u"DocumentID")));
    // corr only for PDF/A-2 and later; the identification prefix is required.
    EXPECT_FALSE(pA1->GetSchema(pId)->GetProperty(U(u"corr")));
    EXPECT_TRUE(pA2->GetSchema(pId)->GetProperty(U(u"corr")));
    // This flag is behind the case in test_repair.cpp where kRepairRequiredPrefix turns id into
    // pdfaid but leaves d alone.
    EXPECT_TRUE(pA2->GetSchema(pId)->IsPrefixRequired());
    // Field requirements of the extension container differ between the parts.
    struct {
        // A borrowed pointer; pA1 and pA2 keep the pools alive while the table is in use.
        CSchemaDescriptionPool* pool;
        const char16_t* type;
        const char16_t* field;
        int required;
    } fields[] = {
        {pA1, u"Schema", u"schema", 0},     {pA2, u"Schema", u"schema", 1},
        {pA1, u"Schema", u"property", 2},   {pA2, u"Schema", u"property", 1},
        {pA1, u"Schema", u"valueType", 2},  {pA2, u"Schema", u"valueType", 2},
        {pA1, u"ValueType", u"field", 0},   {pA2, u"ValueType", u"field", 2},
        {pA2, u"Property", u"category", 1}, {pA2, u"Field", u"valueType", 1},
    };
    for (const auto& f : fields) {
        // The cast gives null for an unknown name as well as for a type that is no structure, so
        // the assertion below covers both.
        CStructTypeDescription* pStruct = dynamic_cast<CStructTypeDescription*>(f.pool->FindType(U(f.type)));
        ASSERT_NE(pStruct, nullptr);
        // Asserted first, because the next check dereferences the field.
        ASSERT_NE(pStruct->GetField(U(f.field)), nullptr);
        // The levels are compared as plain numbers and are not a yes or no: "property" of Schema
        // has 2 in the PDF/A-1 set and 1 in the PDF/A-2 set.
        EXPECT_EQ(pStruct->GetField(U(f.field))->GetRequired(), f.required)
            << Utf8(U(f.type)) << "." << Utf8(U(f.field));
        EXPECT_TRUE(pStruct->IsPrefixRequired());
    }
}

// Looks at sets created without a parent, so each answer comes from the set itself.
TEST_F(CSchemaFixture, InvoiceAndSystemSchemas) {
    CSchemaPoolPtr p7 = CreateZugferd2SchemaPool(pUris, nullptr, false);
    BSE::CObjectPtr<ISchemaDescription> pZf =
        p7->GetSchema(Ns("urn:zugferd:pdfa:CrossIndustryDocument:invoice:2p0#"));
    ASSERT_TRUE(pZf);
    EXPECT_EQ(Utf8(pZf->GetPrefix()), "zf");
    BSE::CObjectPtr<IPropertyDescription> pLevel = pZf->GetProperty(U(u"ConformanceLevel"));
    // The text spells out both the choice and its base type, which tells this property from one
    // declared as plain Text.
    EXPECT_EQ(TextOf(pLevel->GetType()), "closed choice of Text");
    EXPECT_EQ(pLevel->GetCategory(), eExternal);
    // The expected text holds a non-ASCII letter, so this source has to be kept and compiled as
    // UTF-8 for the bytes to match.
    EXPECT_EQ(Utf8(pZf->GetProperty(U(u"DocumentType"))->GetDescription()),
              "Der Dokumententyp, enthält bei ZUGFeRD-Rechnungen immer INVOICE");
    CSchemaPoolPtr p9 = CreateOcrSchemaPool(pUris, nullptr, false);
    CStructTypeDescription* pBarcode = dynamic_cast<CStructTypeDescription*>(p9->FindType(U(u"Barcode")));
    ASSERT_NE(pBarcode, nullptr);
    EXPECT_EQ(Utf8(pBarcode->GetPrefix()), "bc");
    EXPECT_EQ(pBarcode->GetFieldCount(), 5);
    // Asking for the name works without a description of the type, since the field holds just a
    // reference.
    EXPECT_EQ(Utf8(pBarcode->GetField(U(u"size"))->GetType()->GetName()), "Dimensions");
    // The set uses Dimensions but does not describe it. The name resolves only if the pool is
    // stacked on one that does, such as the pool from CreatePdfASchemaPool() in
    // ValueTypesShadowAncestors.
    EXPECT_EQ(p9->FindType(U(u"Dimensions")), nullptr);
}
