// Repair of XMP trees against the built-in and extension schemas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_schema_util.h"
#include "xmp/repair.h"
#include "xmp/schemavalues.h"
#include "xmp/validate.h"

using namespace XMP;
using schema_test::Extension;
using schema_test::Packet;
using schema_test::Property;
using xmp_test::U;
using xmp_test::Utf8;
using xmp_test::W;

namespace {

// A compact text of a node: literal "value" or "value@lang", arrays "seq(a,b)", structures
// "{prefix:name=...}".
std::string Describe(CNode* pNode) {
    // A lookup that found nothing passes null here, so an absent property can be compared in the
    // same table as a present one. The marker also shows up inside a container whose child is
    // null.
    if (!pNode)
        return "<none>";
    // The language is appended only where the node carries one, so "N" and "N@x-default" stay
    // distinguishable for items of a language alternative.
    if (CLiteral* l = pNode->AsLiteral())
        return Utf8(l->GetValue()) + (l->HasLanguage() ? "@" + Utf8(l->GetLanguage()) : "");
    if (CArray* a = pNode->AsArray()) {
        // The kind name is part of the text, so "seq(a)" and "bag(a)" differ although the items
        // are equal. An array without items reads "seq()".
        std::string s = std::string(pNode->GetKindName()) + "(";
        for (int i = 0; i < a->GetCount(); ++i)
            s += (i ? "," : "") + Describe(a->GetAt(i));
        return s + ")";
    }
    // What is neither literal nor array is taken to be a structure and used without a further
    // test, so a new node kind would need its own branch above this line.
    CStructure* st = pNode->AsStructure();
    std::string s = "{";
    // Fields are visited in the order the structure yields its positions, and that order ends up
    // in the expected strings, as in "{stDim:w=1,stDim:h=2}".
    for (int p = st->GetFirstPosition(); p < st->GetEndPosition(); p = st->GetNextPosition(p)) {
        // The opening brace alone has size 1, so a longer string means that a field has already
        // been written. The position is not used for this test because it is only a cursor.
        if (s.size() > 1)
            s += ",";
        // The prefix comes from the tree that owns the node, not from a fixed table, so the text
        // shows the prefixes in force after the repair. A namespace without a prefix gives the
        // bare name.
        const unsigned short* prefix = pNode->GetMeta()->GetPrefix(st->GetPropertyNamespace(p));
        s += (prefix ? Utf8(prefix) + ":" : "") + Utf8(st->GetPropertyName(p)) + "=" +
             Describe(st->GetPropertyAt(p));
    }
    return s + "}";
}

// Counts every report that passes on its way to the handler, taken or not.
class CCountingContext : public BSE::CBasicErrorContext {
public:
    explicit CCountingContext(BSE::IErrorContext* pParent) : BSE::CBasicErrorContext(pParent) {}
    void OnReportError(BSE::IError* pError) override {
        // The code is recorded before the base class handles the error, so it is kept whatever
        // becomes of the report further up.
        codes.push_back(pError->GetCode());
        BSE::CBasicErrorContext::OnReportError(pError);
    }
    // Codes in order of arrival, with duplicates. Nothing clears the list, so reports from reading
    // the packet stay in it next to those of the repair.
    std::vector<uint32_t> codes;
};

// The source packet and the repaired tree are members because the tests work with raw pointers
// into them. Both last until the next call of Repair() or the end of the test, and the collector,
// declared first, is destroyed after them.
struct CRepairFixture : ::testing::Test {
    xmp_test::CCollector collector;
    BSE::CObjectPtr<CPacket> pPacket;
    BSE::CObjectPtr<CMeta> pRepaired;

    // Reads the body into a packet, builds the schema pool for it and repairs its tree into a new
    // one. The returned pointer is borrowed from pRepaired, so a second call invalidates the
    // result of the first.
    CMeta* Repair(const std::string& body, uint32_t options, BSE::IErrorContext* pContext = nullptr) {
        pPacket = schema_test::Read(Packet(body), pContext ? pContext : &collector);
        // The ASSERT macros of gtest need a function returning void, so this helper uses EXPECT
        // and the callers assert on the returned pointer.
        EXPECT_TRUE(pPacket) << body;
        // Findings made while reading are dropped here. Without this, rows that expect no report
        // at all could fail because of the parser, and counts would mix both phases.
        collector.Clear();
        // The schemas are built on the URI pool of the packet, so that tree and descriptions take
        // their namespaces from the same pool.
        CSchemaPoolPtr pPool = CreatePdfASchemaPool(pPacket->GetMeta()->GetUriPool(), 2);
        // Bit 0x1000 of the options is also handed over as a separate flag. For 0x17FF the mask
        // gives 0x1000 and the flag is true; for 0 it is false.
        pRepaired = CRepair().Repair(pPacket->GetMeta(), pPool, options, (options & 0x1000) != 0);
        EXPECT_TRUE(pRepaired);
        return pRepaired;
    }
    // Finds a property by namespace URI and local name, independent of the prefix in the packet.
    // The temporaries made by W() live until the end of the return statement, so the pointers from
    // GetData() stay valid for both lookups.
    CNode* Get(CMeta* pMeta, const char* ns, const char* name) {
        return pMeta->GetProperty(pMeta->GetNamespacePool()->GetUri(W(ns).GetData()), W(name).GetData());
    }
};

const char* const kDc = "http://purl.org/dc/elements/1.1/";
const char* const kPdf = "http://ns.adobe.com/pdf/1.3/";
// The same URI is spelled out as namespaceURI in the body of
// IncompleteExtensionSchemasAreCompleted; both have to change together.
const char* const kMy = "http://example.com/my/";
const char* const kTPg = "http://ns.adobe.com/xap/1.0/t/pg/";

} // namespace

// Each row switches on just the options it is about, which shows what an option does alone. A seq
// where a bag is described becomes "bag(a)" under kRepairArrayKind but stays "seq(a)" without a
// report under kRepairRemoveWrong. Moving x-default to the front needs no option. Dropping a
// deprecated duplicate is information if the values agree and a warning if they differ.
TEST_F(CRepairFixture, RepairCases) {
    // For a renamed property, ns and property name the target: pdf:Author is looked up as
    // dc:creator and reads "seq(A)", since kRepairWrap also puts the literal into the array the
    // new property wants.
    struct {
        const char* name;
        std::string body;
        uint32_t options;
        const char* ns;
        const char* property;
        const char* expected; // Describe() of the repaired property
        uint32_t code;        // a report that must have been made (0: none at all)
    } cases[] = {
        {"undescribed removed", "<my:x>1</my:x>", kRepairUnknownSchema, kMy, "x", "<none>",
         kWarnValueRemoved},
        {"undescribed kept", "<my:x>1</my:x>", 0, kMy, "x", "1", 0},
        {"undefined removed", "<dc:nothing>1</dc:nothing>", kRepairUnknownProperty, kDc, "nothing", "<none>",
         kWarnValueRemoved},
        {"deprecated renamed", "<pdf:Author>A</pdf:Author>", kRepairDeprecated | kRepairWrap, kDc, "creator",
         "seq(A)", kInfoPropertyRenamed},
        {"deprecated duplicate, same value",
         "<pdf:Author>A</pdf:Author><dc:creator><rdf:Seq><rdf:li>A</rdf:li></rdf:Seq></dc:creator>",
         kRepairDeprecated, kPdf, "Author", "<none>", kInfoValueRemoved},
        {"deprecated duplicate, other value",
         "<pdf:Author>A</pdf:Author><dc:creator><rdf:Seq><rdf:li>B</rdf:li></rdf:Seq></dc:creator>",
         kRepairDeprecated, kPdf, "Author", "<none>", kWarnValueRemoved},
        {"wrapped", "<dc:subject>a</dc:subject>", kRepairWrap, kDc, "subject", "bag(a)", kInfoValueWrapped},
        {"wrapped language alternative", "<dc:title>T</dc:title>", kRepairWrap, kDc, "title",
         "alt(T@x-default)", kInfoLanguageAdded},
        {"array kind", "<dc:subject><rdf:Seq><rdf:li>a</rdf:li></rdf:Seq></dc:subject>", kRepairArrayKind,
         kDc, "subject", "bag(a)", kInfoArrayKindChanged},
        {"wrong kind removed", "<dc:subject><rdf:Seq><rdf:li>a</rdf:li></rdf:Seq></dc:subject>",
         kRepairRemoveWrong, kDc, "subject", "seq(a)", 0},
        {"reordered",
         "<dc:title><rdf:Alt><rdf:li xml:lang='en'>E</rdf:li><rdf:li "
         "xml:lang='x-default'>D</rdf:li></rdf:Alt>"
         "</dc:title>",
         0, kDc, "title", "alt(D@x-default,E@en)", kInfoArrayReordered},
        {"item without language removed",
         "<dc:title><rdf:Alt><rdf:li xml:lang='en'>E</rdf:li><rdf:li>N</rdf:li></rdf:Alt></dc:title>",
         kRepairRemoveWrong | kRepairDefaultLanguage, kDc, "title", "alt(E@en)", kWarnValueRemoved},
        {"first item gets x-default", "<dc:title><rdf:Alt><rdf:li>N</rdf:li></rdf:Alt></dc:title>",
         kRepairDefaultLanguage, kDc, "title", "alt(N@x-default)", kInfoLanguageAdded},
        {"repeated default removed as information",
         "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>D</rdf:li><rdf:li>D</rdf:li></rdf:Alt></dc:title>",
         kRepairRemoveWrong, kDc, "title", "alt(D@x-default)", kInfoValueRemoved},
        {"field namespace",
         "<xmpTPg:MaxPageSize rdf:parseType='Resource'><my:w>1</my:w><my:h>2</my:h></xmpTPg:MaxPageSize>",
         kRepairFieldNamespace, kTPg, "MaxPageSize", "{stDim:w=1,stDim:h=2}", kInfoFieldNamespaceChanged},
        {"undefined field removed",
         "<xmpTPg:MaxPageSize "
         "rdf:parseType='Resource'><stDim:w>1</stDim:w><stDim:q>2</stDim:q></xmpTPg:MaxPageSize>",
         kRepairUnknownField, kTPg, "MaxPageSize", "{stDim:w=1}", kWarnValueRemoved},
        {"structure left without fields removed",
         "<xmpTPg:MaxPageSize rdf:parseType='Resource'><stDim:q>2</stDim:q></xmpTPg:MaxPageSize>",
         kRepairUnknownField, kTPg, "MaxPageSize", "<none>", kWarnValueRemoved},
        {"structure without fields kept", "<xmpTPg:MaxPageSize rdf:parseType='Resource'/>", kRepairUnknownField,
         kTPg, "MaxPageSize", "{}", 0},
        {"structure for literal removed",
         "<xmpTPg:NPages rdf:parseType='Resource'><my:a>1</my:a></xmpTPg:NPages>", kRepairRemoveWrong, kTPg,
         "NPages", "<none>", kWarnValueRemoved},
        {"extension property kept", Extension(Property("x", "Integer")) + "<my:x> 7 </my:x>", 0x17FF, kMy,
         "x", "7", kInfoLiteralChanged},
    };
    for (const auto& c : cases) {
        CMeta* pMeta = Repair(c.body, c.options);
        // A null tree ends the whole test, because the lookups below dereference it.
        ASSERT_NE(pMeta, nullptr) << c.name;
        EXPECT_EQ(Describe(Get(pMeta, c.ns, c.property)), c.expected) << c.name;
        // With a code, one such report is enough and others are tolerated. With 0 the list has to
        // be empty; the message reads element 0, which is in range because gtest evaluates the
        // streamed text only when the expectation fails, that is, when there is a finding.
        if (c.code)
            EXPECT_GE(collector.Count(c.code), 1) << c.name;
        else
            EXPECT_TRUE(collector.m_findings.empty())
                << c.name << ": " << std::hex << collector.m_findings[0].code;
        // The source is never changed.
        EXPECT_NE(pPacket->GetMeta(), pMeta);
    }
}

// Checks the value rules directly, without a packet or tree. A number loses its plus sign and an
// all-zero fraction, so "+12.000" becomes "12", while "12.5" is no integer. Real values keep other
// trailing zeros: "-3.500" is valid as it stands, but "4.000" becomes "4".
TEST_F(CRepairFixture, LiteralValues) {
    // The canonical column is compared only for eValueReplaced and stays empty in the other rows.
    struct {
        int32_t index;
        const char* value;
        EValueCheck outcome;
        const char* canonical;
    } cases[] = {
        {eBuiltinBoolean, "True", eValueValid, ""},
        {eBuiltinBoolean, " true ", eValueReplaced, "True"},
        {eBuiltinBoolean, "FALSE", eValueReplaced, "False"},
        {eBuiltinBoolean, "yes", eValueInvalid, ""},
        {eBuiltinInteger, "+12.000", eValueReplaced, "12"},
        {eBuiltinInteger, "-7", eValueValid, ""},
        {eBuiltinInteger, "12.5", eValueInvalid, ""},
        {eBuiltinReal, "-3.500", eValueValid, ""},
        {eBuiltinReal, "4.000", eValueReplaced, "4"},
        {eBuiltinReal, ".5", eValueReplaced, "0.5"},
        {eBuiltinReal, "5.", eValueReplaced, "5"},
        {eBuiltinReal, "+2.25", eValueReplaced, "2.25"},
        {eBuiltinReal, ".", eValueInvalid, ""},
        {eBuiltinReal, "", eValueInvalid, ""},
        {eBuiltinReal, "-", eValueInvalid, ""},
        {eBuiltinReal, "+", eValueInvalid, ""},
        {eBuiltinLocale, "en-", eValueRemoved, ""},
        {eBuiltinLocale, " de ", eValueReplaced, "de"},
        {eBuiltinLocale, "en_US", eValueInvalid, ""},
        {eBuiltinRational, "3", eValueReplaced, "3/1"},
        {eBuiltinRational, " 3 / 4 ", eValueReplaced, "3/4"},
        {eBuiltinRational, "3/4", eValueValid, ""},
        {eBuiltinPoint, "(1,2)", eValueReplaced, "1, 2"},
        {eBuiltinPoint, "1, 2", eValueValid, ""},
        {eBuiltinURL, "www.example.com", eValueReplaced, "http://www.example.com"},
        {eBuiltinURL, "ftp.example.com", eValueReplaced, "ftp://ftp.example.com"},
        {eBuiltinURL, "here", eValueInvalid, ""},
        {eBuiltinURI, "0f8fad5b-d9cb-469f-a165-70867728950e", eValueReplaced,
         "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e"},
        {eBuiltinURI, "y/z", eValueValid, ""},
        {eBuiltinDate, "2024-01-31T10:00:00Z", eValueValid, ""},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so no text from an earlier row can satisfy a later one.
        CText canonical;
        // The third argument is the UUID option, needed by the row in which a bare UUID gains
        // "urn:uuid:". The call after the loop passes false for the same value.
        EXPECT_EQ(RepairBuiltinValue(c.index, W(c.value).GetData(), true, &canonical), c.outcome)
            << c.index << " '" << c.value << "'";
        if (c.outcome == eValueReplaced) {
            EXPECT_EQ(Utf8(canonical.GetData()), c.canonical) << c.value;
            // What repair writes, validation accepts, also under strict rules.
            EXPECT_EQ(CheckBuiltinValue(c.index, canonical.GetData(), true), eValueValid) << c.value;
        }
        // Nothing that strict validation accepts is removed by the repair.
        if (CheckBuiltinValue(c.index, W(c.value).GetData(), true) == eValueValid) {
            // The rule runs one way only: a strictly valid value may still be rewritten, but must
            // not end as eValueRemoved or eValueInvalid.
            EXPECT_TRUE(c.outcome == eValueValid || c.outcome == eValueReplaced)
                << c.index << " '" << c.value << "'";
        }
    }
    // Without the UUID option a bare UUID stays.
    EXPECT_EQ(RepairBuiltinValue(eBuiltinURI, U(u"0f8fad5b-d9cb-469f-a165-70867728950e"), false, nullptr),
              eValueValid);
}

// The packet binds d and id, neither of which is the prefix its schema names.
// kRepairRequiredPrefix changes only the identification schema, whose prefix is mandatory;
// kRepairPreferredPrefix changes both.
TEST_F(CRepairFixture, PrefixesFollowTheSchema) {
    const std::string body = "<d:format xmlns:d='http://purl.org/dc/elements/1.1/'>application/pdf</d:format>"
                             "<id:part xmlns:id='http://www.aiim.org/pdfa/ns/id/'>2</id:part>";
    struct {
        uint32_t options;
        const char* dc;
        const char* id;
    } cases[] = {
        {0, "d", "id"}, {kRepairRequiredPrefix, "d", "pdfaid"}, {kRepairPreferredPrefix, "dc", "pdfaid"}};
    for (const auto& c : cases) {
        CMeta* pMeta = Repair(body, c.options);
        ASSERT_NE(pMeta, nullptr);
        // Prefixes are asked for by URI, so the lookup works the same before and after a change of
        // prefix.
        XML::CUri* pDc = pMeta->GetNamespacePool()->GetUri(W(kDc).GetData());
        XML::CUri* pId = pMeta->GetNamespacePool()->GetUri(U(u"http://www.aiim.org/pdfa/ns/id/"));
        EXPECT_EQ(Utf8(pMeta->GetPrefix(pDc)), c.dc) << c.options;
        EXPECT_EQ(Utf8(pMeta->GetPrefix(pId)), c.id) << c.options;
        // One report per changed prefix. Options 0 give 0 + 0, the required prefix alone 1 + 0,
        // and the preferred prefixes 1 + 1, the comparison counting as 1 when true.
        EXPECT_EQ(collector.Count(kInfoPrefixChanged),
                  (c.options ? 1 : 0) + (c.options == kRepairPreferredPrefix))
            << c.options;
    }
}

// The value is rewritten from "+3" to "3" in both runs; only the report depends on the threshold.
TEST_F(CRepairFixture, LiteralRewritesAreReportedOnlyWhenAllMessagesAreWanted) {
    const std::string body = "<xmpTPg:NPages>+3</xmpTPg:NPages>";
    for (uint32_t threshold : {0u, 0x8000u}) {
        // Set before the repair starts, since the repair itself has to see the threshold in order
        // to leave the report out.
        collector.SetThreshold(threshold);
        // A new counter for each threshold, because the codes of the first run would otherwise
        // make the second look as if it had reported.
        CCountingContext counter(&collector);
        CMeta* pMeta = Repair(body, kRepairConverterOptions, &counter);
        ASSERT_NE(pMeta, nullptr);
        EXPECT_EQ(Describe(Get(pMeta, kTPg, "NPages")), "3");
        const bool reported =
            std::find(counter.codes.begin(), counter.codes.end(), kInfoLiteralChanged) != counter.codes.end();
        // Looking at the counter instead of the collector tells a report that was never made from
        // one that the collector turned down.
        EXPECT_EQ(reported, threshold == 0) << threshold;
    }
}

// Expects x to be completed and its value kept, while the entry for y, which has no value type, is
// dropped. The value my:y goes with it.
TEST_F(CRepairFixture, IncompleteExtensionSchemasAreCompleted) {
    // A property entry without category and description, and one without a value type;
    // a schema entry without value types.
    const std::string body =
        "<pdfaExtension:schemas><rdf:Bag><rdf:li "
        "rdf:parseType='Resource'><pdfaSchema:schema>S</pdfaSchema:schema>"
        "<pdfaSchema:namespaceURI>http://example.com/my/</pdfaSchema:namespaceURI><pdfaSchema:prefix>my"
        "</pdfaSchema:prefix><pdfaSchema:property><rdf:Seq>"
        "<rdf:li rdf:parseType='Resource'><pdfaProperty:name>x</pdfaProperty:name>"
        "<pdfaProperty:valueType>Integer</pdfaProperty:valueType></rdf:li>"
        "<rdf:li rdf:parseType='Resource'><pdfaProperty:name>y</pdfaProperty:name>"
        "<pdfaProperty:category>internal</pdfaProperty:category>"
        "<pdfaProperty:description>no type</pdfaProperty:description></rdf:li>"
        "</rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas>"
        "<my:x>5</my:x><my:y>6</my:y>";
    CMeta* pMeta = Repair(body, kRepairConverterOptions);
    ASSERT_NE(pMeta, nullptr);
    EXPECT_EQ(Describe(Get(pMeta, kMy, "x")), "5");
    EXPECT_EQ(Describe(Get(pMeta, kMy, "y")), "<none>");
    // The whole extension container is flattened into one string, so the checks below can search
    // for "prefix:name=value" without walking the nested arrays.
    const std::string schemas = Describe(Get(pMeta, "http://www.aiim.org/pdfa/ns/extension/", "schemas"));
    EXPECT_NE(schemas.find("pdfaProperty:category=external"), std::string::npos) << schemas;
    // The added value-type list is present but empty, which Describe() writes as "seq()".
    EXPECT_NE(schemas.find("pdfaSchema:valueType=seq()"), std::string::npos) << schemas;
    // This text is the description of y, so its absence shows that the entry was dropped and not
    // filled in.
    EXPECT_EQ(schemas.find("no type"), std::string::npos) << schemas;
    // Describe() writes this marker for a null child, so a hit would mean a hole in the repaired
    // container.
    EXPECT_EQ(schemas.find("<none>"), std::string::npos) << schemas;
    // The repaired tree passes validation.
    collector.Clear();
    // The validator gets a new pool made from the URI pool of the repaired tree, not the one the
    // repair worked with.
    CSchemaPoolPtr pPool = CreatePdfASchemaPool(pMeta->GetUriPool(), 2);
    EXPECT_TRUE(CValidator().Validate(pMeta, pPool, kValidateDefaultOptions, true, false));
    // The collector was cleared just before, so this count covers validation alone.
    EXPECT_EQ(collector.Count(kWarnRequiredFieldMissing), 0);
}

// A one-item array yields its item, while two items give null because no single value can be
// chosen. Options 0 and matching array kinds leave both arrays as written.
TEST_F(CRepairFixture, GetSingleLiteral) {
    CMeta* pMeta = Repair("<dc:creator><rdf:Seq><rdf:li>A</rdf:li></rdf:Seq></dc:creator>"
                          "<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></dc:subject>",
                          0);
    ASSERT_NE(pMeta, nullptr);
    CLiteral* pSingle = GetSingleLiteral(Get(pMeta, kDc, "creator"));
    ASSERT_NE(pSingle, nullptr);
    EXPECT_EQ(Utf8(pSingle->GetValue()), "A");
    EXPECT_EQ(GetSingleLiteral(Get(pMeta, kDc, "subject")), nullptr);
    // Without a schema pool the repair returns null, not a copy of the tree.
    EXPECT_EQ(CRepair().Repair(pMeta, nullptr, 0, false).Get(), nullptr);
}
