// Reading PDF/A extension schemas from trees and writing pools into trees.
#include <gtest/gtest.h>

#include <string>

#include "test_schema_util.h"
#include "xmp/extensionschema.h"

using namespace XMP;
using schema_test::Extension;
using schema_test::Packet;
using schema_test::Property;
using xmp_test::U;
using xmp_test::Utf8;
using xmp_test::W;

namespace {

// Fixture that keeps the packet and the pool alive while a test looks at them. Members are
// destroyed in reverse order, so the collector has to stay first: the packet's tree reports to it
// and must not outlive it.
struct CExtensionFixture : ::testing::Test {
    xmp_test::CCollector collector;
    BSE::CObjectPtr<CPacket> pPacket;
    CSchemaPoolPtr pPool;

    // Reads the packet and its extension schemas into a new pool over the PDF/A-2 set.
    CSchemaDescriptionPool* ReadSchemas(const std::string& body, bool bUnsealed = false) {
        pPacket = schema_test::Read(Packet(body), &collector);
        EXPECT_TRUE(pPacket);
        // The built-in pool is made over the tree's own URI pool. Two URI pools give different
        // CUri objects for the same text, so a pool with URIs of its own would not share the
        // namespace objects of the tree.
        CSchemaPoolPtr pBuiltin = CreatePdfASchemaPool(pPacket->GetMeta()->GetUriPool(), 2);
        pPool = new CSchemaDescriptionPool(pBuiltin, bUnsealed);
        // Drops what reading the packet may have reported, so that the tests see the findings of
        // ParseMeta alone.
        collector.Clear();
        CSchemaParser parser;
        parser.ParseMeta(pPacket->GetMeta(), pPool);
        // The fixture's pPool goes on owning the pool; the returned pointer is good until the next
        // ReadSchemas replaces it.
        return pPool;
    }
    // Goes through pPacket, so a packet must have been read first. The result belongs to that
    // packet's pool and must not be kept across another ReadSchemas.
    XML::CUri* Ns(const char* s) { return pPacket->GetMeta()->GetNamespacePool()->GetUri(W(s).GetData()); }
    BSE::CObjectPtr<ISchemaDescription> My() { return pPool->GetSchema(Ns("http://example.com/my/")); }
    std::string TypeOf(const char16_t* szProperty) {
        BSE::CObjectPtr<ISchemaDescription> pSchema = My();
        // A missing schema and a missing property give the same marker, so a test that must tell
        // them apart asserts My() first.
        if (!pSchema || !pSchema->GetProperty(U(szProperty)))
            return "<none>";
        CText text;
        // GetName() of a type would not show the array form. AppendText of the ad hoc type gives
        // the whole expression, for example 'bag Text' for property a of
        // ReadsSchemaPropertiesAndTypes.
        dynamic_cast<const CAdHocType*>(pSchema->GetProperty(U(szProperty))->GetType())->AppendText(text);
        return Utf8(text.GetData());
    }
};

} // namespace

TEST_F(CExtensionFixture, ReadsSchemaPropertiesAndTypes) {
    // Property b names Point2, which the entry declares only after its properties, so the type
    // reference points forward. The last item of the property list is a plain literal instead of a
    // structure; it has to be passed over without a finding, which the empty collector confirms.
    ReadSchemas(Extension(
        Property("a", "bag Text") + Property("b", "Point2", "INTERNAL") + Property("c", "Text", "intern") +
            "<rdf:li>a literal item is skipped</rdf:li>",
        "<rdf:li rdf:parseType='Resource'><pdfaType:type>Point2</pdfaType:type>"
        "<pdfaType:namespaceURI>http://example.com/p2#</pdfaType:namespaceURI>"
        "<pdfaType:prefix>p2</pdfaType:prefix><pdfaType:description>pt</pdfaType:description>"
        "<pdfaType:field><rdf:Seq><rdf:li rdf:parseType='Resource'><pdfaField:name>x</pdfaField:name>"
        "<pdfaField:valueType>Integer</pdfaField:valueType>"
        "<pdfaField:description>d</pdfaField:description></rdf:li></rdf:Seq></pdfaType:field></rdf:li>"
        "<rdf:li rdf:parseType='Resource'><pdfaType:type>Simple1</pdfaType:type>"
        "<pdfaType:description>s</pdfaType:description></rdf:li>"));
    EXPECT_TRUE(collector.m_findings.empty());
    BSE::CObjectPtr<ISchemaDescription> pSchema = My();
    ASSERT_TRUE(pSchema);
    EXPECT_EQ(Utf8(pSchema->GetPrefix()), "my");
    EXPECT_EQ(Utf8(pSchema->GetName()), "My Schema");
    EXPECT_EQ(TypeOf(u"a"), "bag Text");
    EXPECT_EQ(pSchema->GetProperty(U(u"a"))->GetCategory(), eExternal);
    // Category words are compared without regard to case, so INTERNAL counts as internal. The word
    // has to match as a whole, though: 'intern' for property c is not recognized and falls back to
    // external.
    EXPECT_EQ(pSchema->GetProperty(U(u"b"))->GetCategory(), eInternal);
    EXPECT_EQ(pSchema->GetProperty(U(u"c"))->GetCategory(), eExternal);
    // The kind of description follows from the entry: Point2 has a field list and becomes a
    // structure type, while Simple1 has none and becomes a simple type. FindType looks by type
    // name, without a namespace.
    CStructTypeDescription* pStruct = dynamic_cast<CStructTypeDescription*>(pPool->FindType(U(u"Point2")));
    ASSERT_NE(pStruct, nullptr);
    EXPECT_EQ(Utf8(pStruct->GetNamespaceURI()->GetText()), "http://example.com/p2#");
    ASSERT_NE(pStruct->GetField(U(u"x")), nullptr);
    EXPECT_EQ(Utf8(pStruct->GetField(U(u"x"))->GetType()->GetName()), "Integer");
    EXPECT_NE(dynamic_cast<CSimpleTypeDescription*>(pPool->FindType(U(u"Simple1"))), nullptr);
}

TEST_F(CExtensionFixture, ProblemsAreReportedAndReadingGoesOn) {
    // Each case breaks one thing and names the finding expected, plus one property of that finding
    // which tells where the problem lies. In 'mixed namespaces' the namespaceURI element is there
    // but under the pdfaProperty prefix, so it does not count as the schema's namespace; the
    // finding then carries an empty schema name, not S1 as in the first case.
    struct {
        const char* name;
        std::string body;
        uint32_t code;
        const char* prop;
        const char* value;
    } cases[] = {
        {"namespace missing",
         "<pdfaExtension:schemas><rdf:Bag><rdf:li "
         "rdf:parseType='Resource'><pdfaSchema:schema>S1</pdfaSchema:schema>"
         "</rdf:li></rdf:Bag></pdfaExtension:schemas>",
         kErrSchemaNamespaceMissing, "schema", "S1"},
        {"mixed namespaces",
         "<pdfaExtension:schemas><rdf:Bag><rdf:li "
         "rdf:parseType='Resource'><pdfaSchema:schema>S1</pdfaSchema:schema>"
         "<pdfaProperty:namespaceURI>http://example.com/my/</pdfaProperty:namespaceURI></rdf:li></rdf:Bag>"
         "</pdfaExtension:schemas>",
         kErrSchemaNamespaceMissing, "schema", ""},
        {"property without name",
         Extension("<rdf:li "
                   "rdf:parseType='Resource'><pdfaProperty:valueType>Text</pdfaProperty:valueType></rdf:li>"),
         kErrPropertyNameMissing, "schema", "My Schema"},
        {"property without type",
         Extension("<rdf:li rdf:parseType='Resource'><pdfaProperty:name>p</pdfaProperty:name></rdf:li>"),
         kWarnPropertyTypeMissing, "prop", "p"},
        {"value type without name",
         Extension(
             Property("a", "Text"),
             "<rdf:li rdf:parseType='Resource'><pdfaType:description>x</pdfaType:description></rdf:li>"),
         kErrValueTypeNameMissing, "schema", "My Schema"},
        {"field without name",
         Extension(
             Property("a", "T1"),
             "<rdf:li rdf:parseType='Resource'><pdfaType:type>T1</pdfaType:type><pdfaType:field><rdf:Seq>"
             "<rdf:li rdf:parseType='Resource'><pdfaField:valueType>Text</pdfaField:valueType></rdf:li>"
             "</rdf:Seq></pdfaType:field></rdf:li>"),
         kErrFieldNameMissing, "type", "T1"},
        {"field without type",
         Extension(
             Property("a", "T1"),
             "<rdf:li rdf:parseType='Resource'><pdfaType:type>T1</pdfaType:type><pdfaType:field><rdf:Seq>"
             "<rdf:li rdf:parseType='Resource'><pdfaField:name>f</pdfaField:name></rdf:li>"
             "</rdf:Seq></pdfaType:field></rdf:li>"),
         kWarnFieldTypeMissing, "field", "f"},
    };
    for (const auto& c : cases) {
        // Every case gets a new packet and pool and a cleared collector, so a finding left by the
        // case before cannot satisfy this one.
        ReadSchemas(c.body);
        const xmp_test::SFinding* f = collector.Find(c.code);
        // Fatal because f is dereferenced next; the cases after a failing one are then not run.
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->Prop(c.prop), c.value) << c.name;
    }
}

TEST_F(CExtensionFixture, SecondSchemaOfANamespaceIsNotAdded) {
    std::string two = Extension(Property("a", "Text"));
    const std::string second =
        "<rdf:li rdf:parseType='Resource'><pdfaSchema:namespaceURI>http://example.com/my/"
        "</pdfaSchema:namespaceURI><pdfaSchema:prefix>my</pdfaSchema:prefix>"
        "<pdfaSchema:property><rdf:Seq>" +
        Property("b", "Text") + "</rdf:Seq></pdfaSchema:property></rdf:li>";
    // find() gives the first closing Bag tag, which is the one of the schema list, as the property
    // lists are Seq. The new entry thus lands right behind the first one, with the same namespace.
    two.insert(two.find("</rdf:Bag>"), second);
    ReadSchemas(two);
    const xmp_test::SFinding* f = collector.Find(kInfoSchemaMultiple);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Prop("uri"), "http://example.com/my/");
    EXPECT_EQ(TypeOf(u"a"), "Text");
    // The second entry is dropped as a whole: its property b is not merged into the schema that
    // was read first.
    EXPECT_EQ(TypeOf(u"b"), "<none>");
}

TEST_F(CExtensionFixture, BuiltinNamespacesAreSealed) {
    // The entry describes a namespace the built-in set already has. CreateDate clashes with a
    // built-in property, whereas Fresh is new there, so the two show overriding and adding
    // separately.
    const std::string body = "<pdfaExtension:schemas><rdf:Bag><rdf:li "
                             "rdf:parseType='Resource'><pdfaSchema:schema>X</pdfaSchema:schema>"
                             "<pdfaSchema:namespaceURI>http://ns.adobe.com/xap/1.0/</pdfaSchema:namespaceURI>"
                             "<pdfaSchema:prefix>xmp</pdfaSchema:prefix><pdfaSchema:property><rdf:Seq>" +
                             Property("CreateDate", "Text") + Property("Fresh", "Integer") +
                             "</rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas>";
    for (bool bUnsealed : {false, true}) {
        ReadSchemas(body, bUnsealed);
        BSE::CObjectPtr<ISchemaDescription> p = pPool->GetSchema(Ns("http://ns.adobe.com/xap/1.0/"));
        // In a sealed pool the built-in definition wins and CreateDate stays a Date; with
        // bUnsealed the extension's Text replaces it.
        EXPECT_EQ(Utf8(p->GetProperty(U(u"CreateDate"))->GetType()->GetName()), bUnsealed ? "Text" : "Date");
        // Sealing guards existing properties only: a new one is added in both modes.
        EXPECT_TRUE(p->GetProperty(U(u"Fresh")));
    }
}

TEST_F(CExtensionFixture, SystemQualifiers) {
    // Qualifiers are written in the rdf:value form: the plain value sits in rdf:value and the cx
    // elements stand beside it. This is used at three levels here, on the prefix, on a value type
    // and on a whole property item, so the reader has to unwrap the item before it can find the
    // property's name.
    const std::string body =
        "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType='Resource'>"
        "<pdfaSchema:namespaceURI>http://example.com/my/</pdfaSchema:namespaceURI>"
        "<pdfaSchema:prefix rdf:parseType='Resource'><rdf:value>my</rdf:value><cx:required>True</cx:required>"
        "</pdfaSchema:prefix><pdfaSchema:property><rdf:Seq>"
        "<rdf:li rdf:parseType='Resource'><rdf:value "
        "rdf:parseType='Resource'><pdfaProperty:name>old</pdfaProperty:name>"
        "<pdfaProperty:valueType rdf:parseType='Resource'><rdf:value>bag Text</rdf:value>"
        "<cx:validateAs>seq Text</cx:validateAs></pdfaProperty:valueType></rdf:value>"
        "<cx:useInstead "
        "rdf:parseType='Resource'><cx:schemaURI>http://purl.org/dc/elements/1.1/</cx:schemaURI>"
        "<cx:name>title</cx:name><cx:required>False</cx:required></cx:useInstead></rdf:li>"
        "</rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas>";
    ReadSchemas(body);
    BSE::CObjectPtr<ISchemaDescription> pSchema = My();
    ASSERT_TRUE(pSchema);
    EXPECT_TRUE(pSchema->IsPrefixRequired());
    // The validateAs qualifier takes the place of the declared type: the value says 'bag Text',
    // but the property is described as 'seq Text'.
    EXPECT_EQ(TypeOf(u"old"), "seq Text");
    BSE::CObjectPtr<IPropertyDescription> pOld = pSchema->GetProperty(U(u"old"));
    EXPECT_EQ(Utf8(pOld->GetReplacementName()), "title");
    // Compares pointers, which works because both URIs come from the same tree's pool, where equal
    // text means one object.
    EXPECT_EQ(pOld->GetReplacementNamespace(), Ns("http://purl.org/dc/elements/1.1/"));
    EXPECT_FALSE(pOld->IsReplacementRequired());
}

TEST_F(CExtensionFixture, GeneratedSchemasReadBackAlike) {
    // The packet has one plain property and no extension schemas, so Generate has to create the
    // schemas array itself.
    pPacket = schema_test::Read(Packet("<my:x>1</my:x>"), &collector);
    ASSERT_TRUE(pPacket);
    CMeta* pMeta = pPacket->GetMeta();
    // Made over the tree's URI pool, because the generator writes this pool's schemas into that
    // very tree.
    CSchemaPoolPtr pOcr = CreateOcrSchemaPool(pMeta->GetUriPool(), nullptr, false);
    CSchemaXMPGenerator().Generate(pOcr->GetSchemaMap(), pMeta);
    XML::CUri* pExt = Ns(kNsPdfAExtension);
    CNode* pSchemas = pMeta->GetProperty(pExt, U(u"schemas"));
    ASSERT_TRUE(pSchemas && pSchemas->IsArray());
    ASSERT_EQ(pSchemas->AsArray()->GetCount(), 1);
    CStructure* pSchema = pSchemas->AsArray()->GetAt(0)->AsStructure();
    XML::CUri* pNsSchema = Ns(kNsPdfASchema);
    EXPECT_EQ(pSchema->GetProperty(pNsSchema, U(u"property"))->AsArray()->GetCount(), 1);
    EXPECT_EQ(pSchema->GetProperty(pNsSchema, U(u"valueType"))->AsArray()->GetCount(), 2);
    EXPECT_EQ(Utf8(pMeta->GetPrefix(Ns(kNsPdfAField))), "pdfaField");

    // Read back into a pool over the general set: same properties, types and fields.
    CSchemaPoolPtr pBase = CreateXmpSchemaPool1(pMeta->GetUriPool(), nullptr, false);
    // pBack is a new pool over the general set, so what the test finds for the OCR namespace is
    // meant to come from the generated entries.
    CSchemaPoolPtr pBack = new CSchemaDescriptionPool(pBase, false);
    collector.Clear();
    CSchemaParser().ParseMeta(pMeta, pBack);
    // The reader must accept the generator's output without a single finding; a field the
    // generator forgot, such as a name or a type, would show up here.
    EXPECT_TRUE(collector.m_findings.empty());
    XML::CUri* pOcrNs = Ns("http://ns.pdfa-converter.org/xmp/ns/ocr/1#");
    BSE::CObjectPtr<ISchemaDescription> pRead = pBack->GetSchema(pOcrNs);
    ASSERT_TRUE(pRead);
    EXPECT_EQ(Utf8(pRead->GetProperty(U(u"Barcode"))->GetDescription()), "Recognized Barcode");
    CStructTypeDescription* pBarcode = dynamic_cast<CStructTypeDescription*>(pBack->FindType(U(u"Barcode")));
    ASSERT_NE(pBarcode, nullptr);
    EXPECT_EQ(pBarcode->GetFieldCount(), 5);
    EXPECT_EQ(Utf8(pBarcode->GetPrefix()), "bc");
    CText text;
    dynamic_cast<const CAdHocType*>(pBarcode->GetField(U(u"type"))->GetType())->AppendText(text);
    // The whole type expression has to survive the round trip, not just the base name Text.
    EXPECT_EQ(Utf8(text.GetData()), "open choice of Text");

    // A second generation appends to the same array.
    CSchemaXMPGenerator().Generate(pOcr->GetSchemaMap(), pMeta);
    // Generate does not look for an entry of the same namespace: the one from the first call stays
    // and the same schema is added again, 1 + 1 = 2. A caller that wants no duplicates has to
    // avoid the second call.
    EXPECT_EQ(pMeta->GetProperty(pExt, U(u"schemas"))->AsArray()->GetCount(), 2);
}
