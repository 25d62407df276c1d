// Validation of literal values and of whole trees against the built-in and extension schemas.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_schema_util.h"
#include "xmp/schemavalues.h"
#include "xmp/validate.h"

using namespace XMP;
using schema_test::Extension;
using schema_test::Packet;
using schema_test::Property;
using xmp_test::W;

TEST(ValueGrammar, BuiltinChecks) {
    // Strict narrows what lenient accepts: a blank around a number, a relative URI or a second
    // blank in a point turns from valid to non-conforming. What is invalid stays invalid in both
    // modes. Locale has no such middle ground here, so ' de' is invalid even when lenient.
    struct {
        int32_t index;
        const char* value;
        EValueCheck lenient; // without the strict option
        EValueCheck strict;
    } cases[] = {
        {eBuiltinBoolean, "True", eValueValid, eValueValid},
        {eBuiltinBoolean, "False", eValueValid, eValueValid},
        {eBuiltinBoolean, "true", eValueInvalid, eValueInvalid},
        {eBuiltinBoolean, "TRUE", eValueInvalid, eValueInvalid},
        {eBuiltinInteger, "42", eValueValid, eValueValid},
        {eBuiltinInteger, "-42", eValueValid, eValueValid},
        {eBuiltinInteger, "+42", eValueValid, eValueValid},
        {eBuiltinInteger, " 42", eValueValid, eValueNonConforming},
        {eBuiltinInteger, "4 2", eValueInvalid, eValueInvalid},
        {eBuiltinInteger, "+", eValueInvalid, eValueInvalid},
        {eBuiltinInteger, "", eValueInvalid, eValueInvalid},
        {eBuiltinInteger, "12.0", eValueInvalid, eValueInvalid},
        {eBuiltinReal, "-3.500", eValueValid, eValueValid},
        {eBuiltinReal, ".5", eValueValid, eValueValid},
        {eBuiltinReal, "5.", eValueValid, eValueValid},
        {eBuiltinReal, " 1.5 ", eValueValid, eValueNonConforming},
        {eBuiltinReal, "", eValueInvalid, eValueInvalid},
        {eBuiltinReal, ".", eValueInvalid, eValueInvalid},
        {eBuiltinReal, "+", eValueInvalid, eValueInvalid},
        {eBuiltinReal, "-", eValueInvalid, eValueInvalid},
        {eBuiltinReal, "1e5", eValueInvalid, eValueInvalid},
        {eBuiltinLocale, "en-US", eValueValid, eValueValid},
        {eBuiltinLocale, "x-default", eValueValid, eValueValid},
        {eBuiltinLocale, "abcdefghi", eValueInvalid, eValueInvalid},
        {eBuiltinLocale, "en-", eValueInvalid, eValueInvalid},
        {eBuiltinLocale, " de", eValueInvalid, eValueInvalid},
        {eBuiltinDate, "2024-01-31T23:59:59Z", eValueValid, eValueValid},
        {eBuiltinDate, "2024", eValueValid, eValueValid},
        {eBuiltinDate, "D:20240131235959Z", eValueInvalid, eValueInvalid},
        {eBuiltinDate, "yesterday", eValueInvalid, eValueInvalid},
        {eBuiltinURI, "http://example.com/x", eValueValid, eValueValid},
        {eBuiltinURI, "y/z", eValueValid, eValueNonConforming},
        {eBuiltinURL, "www.example.com", eValueValid, eValueNonConforming},
        {eBuiltinRational, "3/4", eValueValid, eValueValid},
        {eBuiltinRational, "3/", eValueValid, eValueNonConforming},
        {eBuiltinPoint, "1,2", eValueValid, eValueValid},
        {eBuiltinPoint, "1, 2", eValueValid, eValueValid},
        {eBuiltinPoint, "1,  2", eValueValid, eValueNonConforming},
        {eBuiltinText, "", eValueValid, eValueValid},
    };
    for (const auto& c : cases) {
        // Each value is checked in both modes, so a change to the strict path that also affects
        // the lenient one shows up at once.
        EXPECT_EQ(CheckBuiltinValue(c.index, W(c.value).GetData(), false), c.lenient)
            << c.index << " '" << c.value << "'";
        EXPECT_EQ(CheckBuiltinValue(c.index, W(c.value).GetData(), true), c.strict)
            << c.index << " '" << c.value << "'";
    }
}

TEST(ValueGrammar, LanguageIdentifiers) {
    // The pairs mark the borders of the grammar. A second part of digits needs three of them
    // ('es-419', not 'en-12'), a part has at most eight characters, and a single letter such as
    // the a in 'en-a-bbb' needs something after it, so 'en-a' fails. As a first part, x and i are
    // accepted with a continuation, but q is not. The empty text counts as valid.
    struct {
        const char* value;
        bool valid;
    } cases[] = {
        {"", true},          {"en", true},          {"fr-ca", true},        {"de-AT", true},
        {"x-default", true}, {"i-cherokee", true},  {"ru-petr1708", true},  {"es-419", true},
        {"az-Latn", true},   {"zh-Hant-TW", true},  {"en-a-bbb", true},     {"sgn-BE-FR", true},
        {"15-HR", false},    {"12-BE", false},      {"-BG", false},         {"en-12", false},
        {"en-4a", false},    {"en-1a3", false},     {"de/AT", false},       {"de_AT", false},
        {"az/Latn", false},  {"en-", false},        {"en--US", false},      {"q-abc", false},
        {"x", false},        {"en-a", false},       {"abcdefghi", false},   {"en-abcdefghi", false},
        {" en", false},      {"en ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLanguageTag(W(c.value).GetData(), std::string(c.value).size()), c.valid) << "'" << c.value << "'";
    // Letters outside ASCII, and a NUL inside the text.
    const unsigned short cyrillic[] = {0x0430, 0x043D, '-', 'C', 'A', 0};
    EXPECT_FALSE(IsLanguageTag(cyrillic, 5));
    const unsigned short nul[] = {'e', 'n', 0, 'U', 'S', 0};
    // The length of 5 covers the NUL. A check that stopped there would see just 'en' and accept
    // it.
    EXPECT_FALSE(IsLanguageTag(nul, 5));
}

namespace {

// Outcome of one validation. The findings are copied out of the collector, which is local to
// Validate and gone when the result is used.
struct SResult {
    bool valid;
    std::vector<xmp_test::SFinding> findings;
    bool Has(uint32_t code) const {
        return std::any_of(findings.begin(), findings.end(),
                           [code](const auto& f) { return f.code == code; });
    }
    int Count(uint32_t code) const {
        return static_cast<int>(std::count_if(findings.begin(), findings.end(),
                                              [code](const auto& f) { return f.code == code; }));
    }
};

// Reads the body as a packet and validates it against the built-in set of the given PDF/A part.
// The collector is declared before the packet, so that it is still there while the tree that
// reports to it is destroyed.
SResult Validate(const std::string& body, uint32_t options, int part = 2) {
    xmp_test::CCollector collector;
    // The part also decides the reading level: 1 for part 1, 4 for the others.
    BSE::CObjectPtr<CPacket> pPacket = schema_test::Read(Packet(body), &collector, part == 1 ? 1 : 4);
    // EXPECT with a return of its own, because gtest's ASSERT macros return without a value and do
    // not compile in a function that has a result.
    EXPECT_TRUE(pPacket) << body;
    if (!pPacket)
        return SResult{false, {}};
    // Bodies have to read without findings. A malformed sample therefore fails here instead of
    // passing as a validation finding.
    EXPECT_TRUE(collector.m_findings.empty()) << "reading " << body;
    collector.Clear();
    // This holds the built-in schemas alone. Validate picks up the extension schemas in the tree
    // itself, which the 'extension property' case relies on to find my:x.
    CSchemaPoolPtr pPool = CreatePdfASchemaPool(pPacket->GetMeta()->GetUriPool(), part);
    CValidator validator;
    const bool valid = validator.Validate(pPacket->GetMeta(), pPool, options, true, false);
    return SResult{valid, collector.m_findings};
}

// A value type entry T1 around the given fields. Its namespace is not among those Packet declares,
// so a body that uses the type has to declare it on its own element, as 'extension struct type'
// does.
const std::string kTypeWithField(const std::string& fieldXml) {
    return "<rdf:li rdf:parseType='Resource'><pdfaType:type>T1</pdfaType:type>"
           "<pdfaType:namespaceURI>http://example.com/t1#</pdfaType:namespaceURI>"
           "<pdfaType:prefix>t1</pdfaType:prefix><pdfaType:description>t</pdfaType:description>"
           "<pdfaType:field><rdf:Seq>" +
           fieldXml + "</rdf:Seq></pdfaType:field></rdf:li>";
}

// A complete field, with name, type and description, so that a strict or lenient check finds
// nothing missing in it.
const std::string kField = "<rdf:li rdf:parseType='Resource'><pdfaField:name>f</pdfaField:name>"
                           "<pdfaField:valueType>Integer</pdfaField:valueType>"
                           "<pdfaField:description>d</pdfaField:description></rdf:li>";

} // namespace

TEST(Validator, TreeFindings) {
    // The rows come largely in pairs that differ in one point, in the value or in the options, so
    // that a failing row points to the rule behind it. Keep both halves when changing one.
    struct {
        const char* name;
        std::string body;
        // Bits, as the rows show them: with 0 an undescribed namespace passes, but a structure
        // with fields of a wrong namespace still fails. Going from 3 to 7 turns the deprecated
        // pdf:Author from a hint into a forbidden property. Going from 7 to 0xF turns on the
        // strict value and field rules, so ' 42' is no longer an integer. Language tags have a
        // flag of their own.
        uint32_t options;
        // Valid does not mean silent: the rows with an information code, such as an unusual
        // prefix, expect a finding and a valid tree together.
        bool valid;
        uint32_t code; // a finding that must be there (0: no finding at all)
        int part = 2;
    } cases[] = {
        {"valid basics",
         "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li></rdf:Alt></dc:title>"
         "<xmp:CreateDate>2024-01-31T10:00:00Z</xmp:CreateDate><pdfaid:part>2</pdfaid:part>"
         "<pdfaid:conformance>B</pdfaid:conformance><exif:FNumber>28/10</exif:FNumber>",
         7, true, 0},
        {"undescribed namespace", "<my:x>1</my:x>", 7, false, kWarnSchemaMissing},
        {"undescribed namespace ignored", "<my:x>1</my:x>", 0, true, 0},
        {"undefined property", "<xmp:Nonsense>1</xmp:Nonsense>", 7, false, kWarnPropertyUndefined},
        {"seq for bag", "<dc:subject><rdf:Seq><rdf:li>a</rdf:li></rdf:Seq></dc:subject>", 7, false,
         kWarnWrongValueType},
        {"literal for array", "<dc:subject>a</dc:subject>", 7, false, kWarnWrongValueType},
        {"language missing", "<dc:title><rdf:Alt><rdf:li>T</rdf:li></rdf:Alt></dc:title>", 7, false,
         kWarnLanguageMissing},
        {"bad boolean",
         "<xmpRights:Marked xmlns:xmpRights='http://ns.adobe.com/xap/1.0/rights/'>true</xmpRights:Marked>", 7,
         false, kWarnWrongValueType},
        {"integer with blank, strict", "<xmpTPg:NPages> 42</xmpTPg:NPages>", 0xF, false, kPdfAWrongValueType},
        {"integer with blank, lenient", "<xmpTPg:NPages> 42</xmpTPg:NPages>", 7, true, 0},
        {"real .5 and 5.",
         Extension(Property("r", "Real") + Property("s", "Real")) + "<my:r>.5</my:r><my:s>5.</my:s>", 7, true,
         0},
        {"real .", Extension(Property("r", "Real")) + "<my:r>.</my:r>", 7, false, kWarnWrongValueType},
        {"deprecated forbidden", "<pdf:Author>A</pdf:Author>", 7, false, kWarnPropertyForbidden},
        {"deprecated hint", "<pdf:Author>A</pdf:Author>", 3, true, kInfoPropertyDeprecated},
        {"deprecated, replacement not required", "<tiff:Artist>A</tiff:Artist>", 7, true,
         kInfoPropertyDeprecated},
        {"wrong required prefix", "<id:part xmlns:id='http://www.aiim.org/pdfa/ns/id/'>2</id:part>", 7, false,
         kWarnWrongPrefix},
        {"unusual prefix", "<d:format xmlns:d='http://purl.org/dc/elements/1.1/'>application/pdf</d:format>",
         7, true, kInfoUnusualPrefix},
        {"structure in wrong namespace",
         "<xmpTPg:MaxPageSize rdf:parseType='Resource'><my:w>1</my:w><my:h>2</my:h></xmpTPg:MaxPageSize>", 0,
         false, kWarnWrongNamespace},
        {"undefined field",
         "<xmpTPg:MaxPageSize "
         "rdf:parseType='Resource'><stDim:w>1</stDim:w><stDim:q>2</stDim:q></xmpTPg:MaxPageSize>",
         7, false, kWarnFieldUndefined},
        {"extension property", Extension(Property("x", "Integer")) + "<my:x>12</my:x>", 7, true, 0},
        {"extension property wrong value", Extension(Property("x", "Integer")) + "<my:x>twelve</my:x>", 7,
         false, kWarnWrongValueType},
        {"undefined extension type", Extension(Property("x", "Nothing")) + "<my:x>1</my:x>", 7, false,
         kWarnUndefinedValueType},
        {"extension field missing",
         "<pdfaExtension:schemas><rdf:Bag><rdf:li "
         "rdf:parseType='Resource'><pdfaSchema:schema>S</pdfaSchema:schema>"
         "<pdfaSchema:namespaceURI>http://example.com/my/</pdfaSchema:namespaceURI><pdfaSchema:prefix>my"
         "</pdfaSchema:prefix><pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType='Resource'>"
         "<pdfaProperty:name>x</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
         "<pdfaProperty:category>external</pdfaProperty:category></rdf:li></rdf:Seq></pdfaSchema:property>"
         "</rdf:li></rdf:Bag></pdfaExtension:schemas><my:x>1</my:x>",
         7, false, kWarnRequiredFieldMissing},
        {"extension struct type",
         Extension(Property("s", "T1"), kTypeWithField(kField)) +
             "<my:s rdf:parseType='Resource' xmlns:t1='http://example.com/t1#'><t1:f>5</t1:f></my:s>",
         7, true, 0},
        {"field required under strict rules", Extension(Property("x", "Text")) + "<my:x>1</my:x>", 0xF, false,
         kPdfARequiredFieldMissing},
        {"field required under strict rules, lenient", Extension(Property("x", "Text")) + "<my:x>1</my:x>", 7,
         true, 0},
        {"malformed xml:lang",
         "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li><rdf:li xml:lang='de/AT'>T</rdf:li>"
         "</rdf:Alt></dc:title>",
         7 | kValidateLanguageTags, false, kPdfAWrongValueType},
        {"malformed xml:lang, languages unchecked",
         "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li><rdf:li xml:lang='de/AT'>T</rdf:li>"
         "</rdf:Alt></dc:title>",
         7, true, 0},
        {"well-formed xml:lang",
         "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li><rdf:li xml:lang='de-AT'>T</rdf:li>"
         "</rdf:Alt></dc:title>",
         7 | kValidateLanguageTags, true, 0},
    };
    for (const auto& c : cases) {
        SResult r = Validate(c.body, c.options, c.part);
        EXPECT_EQ(r.valid, c.valid) << c.name;
        // With a code, other findings beside it are tolerated. With 0 the list has to be empty, so
        // even a mere hint fails the row.
        if (c.code)
            EXPECT_TRUE(r.Has(c.code)) << c.name;
        else
            EXPECT_TRUE(r.findings.empty())
                << c.name << ": " << std::hex << (r.findings.empty() ? 0 : r.findings[0].code);
    }
}

TEST(Validator, ItemsAreStillCheckedAndPathsAreGiven) {
    // Three separate faults in one tree: a Seq where a Bag belongs, two title items without a
    // language, and a language value whose 15 letters exceed the limit of eight. Validation must
    // not stop at the first of them.
    SResult r = Validate("<dc:subject><rdf:Seq><rdf:li>a</rdf:li></rdf:Seq></dc:subject>"
                         "<dc:title><rdf:Alt><rdf:li>A</rdf:li><rdf:li>B</rdf:li></rdf:Alt></dc:title>"
                         "<dc:language><rdf:Bag><rdf:li>en</rdf:li><rdf:li>toolonglanguage</rdf:li></rdf:Bag>"
                         "</dc:language>",
                         7);
    EXPECT_FALSE(r.valid);
    // Reported per item and not per array, hence 2 for the items A and B.
    EXPECT_EQ(r.Count(kWarnLanguageMissing), 2);
    // Fatal, since both entries are indexed further down.
    ASSERT_EQ(r.Count(kWarnWrongValueType), 2);
    std::vector<std::string> types, paths;
    for (const auto& f : r.findings)
        if (f.code == kWarnWrongValueType) {
            types.push_back(f.Prop("type"));
            paths.push_back(f.Prop("XmpPath"));
        }
    // The order of the findings follows the tree: subject comes before language. A wrong array
    // form is reported with the expected form as its type and with the path of the array itself.
    EXPECT_EQ(types[0], "bag");
    EXPECT_EQ(paths[0], "dc:subject");
    EXPECT_EQ(types[1], "Locale");
    // rfind from position 0 tests for a prefix. The path must lead into the array, to the item and
    // not to dc:language; how the item is numbered is left open.
    EXPECT_EQ(paths[1].rfind("dc:language/", 0), 0u) << paths[1];
}

TEST(Validator, UndefinedExtensionTypeStillChecksTheTree) {
    // Two independent faults: the extension property names a type that nobody defines, and the
    // page count is no integer.
    SResult r = Validate(
        Extension(Property("x", "Nothing")) + "<my:x>1</my:x><xmpTPg:NPages>many</xmpTPg:NPages>", 7);
    EXPECT_FALSE(r.valid);
    auto f = std::find_if(r.findings.begin(), r.findings.end(),
                          [](const auto& x) { return x.code == kWarnUndefinedValueType; });
    ASSERT_NE(f, r.findings.end());
    // The finding carries the unknown name as the extension schema wrote it.
    EXPECT_EQ(f->Prop("type"), "Nothing");
    // This one can only stem from the page count, so it proves that the check went on past the
    // undefined type.
    EXPECT_TRUE(r.Has(kWarnWrongValueType));
}

TEST(Validator, RequiredFieldsDependOnThePart) {
    // A schema entry without its display name and without value types: acceptable for
    // PDF/A-1; PDF/A-2 requires the name.
    const std::string body =
        "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType='Resource'>"
        "<pdfaSchema:namespaceURI>http://example.com/my/</pdfaSchema:namespaceURI><pdfaSchema:prefix>my"
        "</pdfaSchema:prefix><pdfaSchema:property><rdf:Seq>" +
        Property("x", "Text") +
        "</rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas>"
        "<my:x>1</my:x>";
    // The part goes both into the reading level and into the pool, so the two runs differ in both;
    // body and options are the same.
    EXPECT_TRUE(Validate(body, 7, 1).valid);
    SResult r2 = Validate(body, 7, 2);
    EXPECT_FALSE(r2.valid);
    EXPECT_TRUE(r2.Has(kWarnRequiredFieldMissing));
}

TEST(Validator, NoPoolNoAnswer) {
    xmp_test::CCollector collector;
    BSE::CObjectPtr<CPacket> pPacket = schema_test::Read(Packet("<my:x>1</my:x>"), &collector);
    ASSERT_TRUE(pPacket);
    CValidator validator;
    // A null pool is answered with false and not with a crash or a default pool. The same tree
    // with a pool and options 7 would draw kWarnSchemaMissing for my:x.
    EXPECT_FALSE(validator.Validate(pPacket->GetMeta(), nullptr, 7, true, false));
    // Nothing is reported, so false alone does not promise a finding: a caller that explains a
    // failure from the findings has to allow for an empty list.
    EXPECT_TRUE(collector.m_findings.empty());
}
