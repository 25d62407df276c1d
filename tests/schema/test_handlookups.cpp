// The lookups written by hand: page, annotation, form field, catalog, information dictionary
// and optional-content order, each a table of key, value and answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resolver_test_util.h"

using namespace schematest;
using namespace CTX;

namespace {

// One row of the table: the type pType is asked what class it gives key when the entry holds
// value. The strings are bare pointers, so whatever they point to has to outlive the rows.
struct SKeyCase {
    // Printed with a failure, as the rows share one loop and could not be told apart otherwise.
    const char* what;
    const CDict* pType;
    const char* key;
    // The word STREAM stands for a small stream, which ObjectText writes out. An empty text is a
    // missing entry and reaches the lookup as a null pointer, which is not the same as a PDF null
    // object.
    const char* value;  // object text; "" for no value
    // The type name as GetTypeName spells it, with "-" where the key has no type for this value.
    const char* expected;
    // Checked apart from the name because the name does not always show it: CStructParents has
    // mask 1 without a CVolatile around it.
    int nVolatile;  // the volatility mask the answer has (1, 2, 4 or 0)
};

// Gives null when the type is not a dictionary class. The table stores the result unchecked, and
// the test asserts it before use.
const CDict* AsDict(const IContext* p) { return dynamic_cast<const CDict*>(p); }

// The four types that many rows share. A prototype is asked for its fields, so no page or catalog
// has to be built for a lookup.
const CDict* PageType() { return AsDict(Proto<CPage>()); }
const CDict* AnnotType() { return AsDict(Proto<CTextAnnot>()); }
const CDict* FieldType() { return AsDict(Proto<CFormField>()); }
const CDict* CatalogType() { return AsDict(Proto<CCatalog>()); }

// Lives as long as the program, so that the rows can hold a pointer to it after KeyCases has
// returned.
const CInfo g_info{};

// Builds the rows in groups by type. Several rows with the same key and different values show that
// the kind of the value chooses the class, as with /V of a field: a string gives CTextString, a
// name CName, an array of strings CArrayImpRep<CTextString>, and an integer nothing.
std::vector<SKeyCase> KeyCases() {
    // The accepted form of an annotation /NM: 36 bytes in groups of 8, 4, 4, 4 and 12 joined by
    // hyphens, with letters of either case. The parentheses are PDF string syntax and do not
    // count.
    const std::string uuid = "(0a1B2c3D-4e5F-6a7B-8c9D-0e1F2a3B4c5D)";
    // Static because the rows keep c_str() pointers into these strings after the function returns.
    // Another call assigns the vector anew, so rows from an earlier call should not be used after
    // it.
    static std::vector<std::string> keep;
    // The rows pick these by index, so the order matters. Each variant changes one property of the
    // identifier. Moving a hyphen keeps the length at 36 and still loses the volatile answer, so
    // position counts as well as length. Letters beyond f keep it, so the digits need not be
    // hexadecimal. The name has the right characters but is not a string. In the last one the
    // literal is split after \xE9, as the escape would otherwise take in the 5 that follows.
    keep = {uuid,
            "(0a1B2c3D4-e5F-6a7B-8c9D-0e1F2a3B4c5D)",   // a hyphen moved
            "(0a1B2c3D-4e5F-6a7B-8c9D-0e1F2a3B4c5DX)",  // a 37th byte
            "(0a1B2c3D-4e5F-6a7B-8c9D-0e1F2a3B4c 5)",   // a space
            "/0a1B2c3D-4e5F-6a7B-8c9D-0e1F2a3B4c5D",    // a name
            "(zzzzzzzz-ZZZZ-gggg-yyyy-QQQQQQQQQQQQ)",   // letters beyond f
            "<FEFF0030>",                               // UTF-16 text
            "({0a1B2c3D-4e5F-6a7B-8c9D-0e1F2a3B4c5D})", // in braces
            "(0a1B2c3D-4e5F-6a7B-8c9D-0e1F2a3B4c\xE9" "5)"};
    const CDict* pInfo = &g_info;
    // The rows with an empty value show that a missing entry is not answered in one way:
    // /LastModified of a page gives CNull, /Contents gives nothing, and /P of an annotation still
    // gives its weak reference. Likewise /M answers CVolatile<4, CDate> without a value. Two rows
    // with lower-case keys, trimbox and fields, pin down that keys are compared with case. Rows
    // named "from the node" or "from the base" ask a derived type for a field that it takes over.
    return {
        // Page.
        {"page TrimBox", PageType(), "TrimBox", "[0 0 1 1]", "CRectangle", 0},
        {"page ArtBox", PageType(), "ArtBox", "[0 0 1 1]", "CRectangle", 0},
        {"page MediaBox from the node", PageType(), "MediaBox", "[0 0 1 1]", "CRectangle", 0},
        {"page Resources from the node", PageType(), "Resources", "<< >>", "CResources", 0},
        {"page Parent weak", PageType(), "Parent", "<< >>", "CWeakRef<CPages>", 0},
        {"page Rotate", PageType(), "Rotate", "90", "-", 0},
        {"page Contents stream", PageType(), "Contents", "STREAM", "CContent", 0},
        {"page Contents array", PageType(), "Contents", "[]", "CContents", 0},
        {"page Contents dictionary", PageType(), "Contents", "<< >>", "-", 0},
        {"page Contents missing", PageType(), "Contents", "", "-", 0},
        {"page LastModified missing", PageType(), "LastModified", "", "CNull", 0},
        {"page LastModified", PageType(), "LastModified", "(D:2020)", "CVolatile<1, CString>", 1},
        {"page Group", PageType(), "Group", "<< /S /Transparency >>", "CTransparencyGroupAttrs", 0},
        {"page Annots", PageType(), "Annots", "[]", "CAnnotArray", 0},
        {"page StructParents", PageType(), "StructParents", "3", "CStructParents", 1},
        {"page lower-case key", PageType(), "trimbox", "[0 0 1 1]", "-", 0},
        // Annotation base (through an annotation class without fields of its own there).
        {"annotation Rect", AnnotType(), "Rect", "[0 0 1 1]", "CRectangle", 0},
        {"annotation P weak", AnnotType(), "P", "", "CWeakRef<CPage>", 0},
        {"annotation M missing", AnnotType(), "M", "", "CVolatile<4, CDate>", 4},
        {"annotation NM missing", AnnotType(), "NM", "", "CTextString", 0},
        {"annotation NM identifier", AnnotType(), "NM", keep[0].c_str(), "CVolatile<4, CTextString>", 4},
        {"annotation NM hyphen moved", AnnotType(), "NM", keep[1].c_str(), "CTextString", 0},
        {"annotation NM 37 bytes", AnnotType(), "NM", keep[2].c_str(), "CTextString", 0},
        {"annotation NM with a space", AnnotType(), "NM", keep[3].c_str(), "CTextString", 0},
        {"annotation NM as a name", AnnotType(), "NM", keep[4].c_str(), "CTextString", 0},
        {"annotation NM letters beyond f", AnnotType(), "NM", keep[5].c_str(), "CVolatile<4, CTextString>", 4},
        {"annotation NM UTF-16", AnnotType(), "NM", keep[6].c_str(), "CTextString", 0},
        {"annotation NM in braces", AnnotType(), "NM", keep[7].c_str(), "CTextString", 0},
        {"annotation NM high byte", AnnotType(), "NM", keep[8].c_str(), "CTextString", 0},
        {"annotation OC group", AnnotType(), "OC", "<< /Type /OCG >>", "COCGroup", 0},
        {"annotation AF missing", AnnotType(), "AF", "", "CAssociatedFilesArray", 0},
        {"annotation Border", AnnotType(), "Border", "[0 0 1]", "-", 0},
        {"annotation C", AnnotType(), "C", "[1 0 0]", "-", 0},
        // Form-field base.
        {"field V string", FieldType(), "V", "(a)", "CTextString", 0},
        {"field V name", FieldType(), "V", "/On", "CName", 0},
        {"field V stream", FieldType(), "V", "STREAM", "CStream", 0},
        {"field V array", FieldType(), "V", "[(a)]", "CArrayImpRep<CTextString>", 0},
        {"field V integer", FieldType(), "V", "3", "-", 0},
        {"field V missing", FieldType(), "V", "", "-", 0},
        {"field DV name", FieldType(), "DV", "/Off", "CName", 0},
        {"field RV string", FieldType(), "RV", "(<p/>)", "CRichTextString", 0},
        {"field RV stream", FieldType(), "RV", "STREAM", "CRichTextStream", 0},
        {"field RV name", FieldType(), "RV", "/x", "-", 0},
        {"field Parent missing", FieldType(), "Parent", "", "CWeakRef<CFormField>", 0},
        {"field Kids", FieldType(), "Kids", "[]", "CFormFields", 0},
        {"field Ff", FieldType(), "Ff", "2", "CFieldFlags", 0},
        {"field DA", FieldType(), "DA", "(/Helv 0 Tf)", "CString", 0},
        {"field TU", FieldType(), "TU", "(a)", "-", 0},
        // Catalog.
        {"catalog OpenAction dictionary", CatalogType(), "OpenAction", "<< /S /JavaScript >>", "CJavaScriptAction", 0},
        {"catalog OpenAction GoTo", CatalogType(), "OpenAction", "<< /S /GoTo >>", "CAction", 0},
        {"catalog OpenAction array", CatalogType(), "OpenAction", "[1 0 R /Fit]", "CDestinationArray", 0},
        {"catalog OpenAction name", CatalogType(), "OpenAction", "/Start", "CNamedDestinationName", 0},
        {"catalog OpenAction string", CatalogType(), "OpenAction", "(Start)", "CNamedDestinationString", 0},
        {"catalog OpenAction integer", CatalogType(), "OpenAction", "1", "-", 0},
        {"catalog OpenAction missing", CatalogType(), "OpenAction", "", "-", 0},
        {"catalog Pages", CatalogType(), "Pages", "<< >>", "CPages", 0},
        {"catalog AcroForm", CatalogType(), "AcroForm", "<< >>", "CAcroForm", 0},
        {"catalog Metadata", CatalogType(), "Metadata", "STREAM", "CDocumentMetadata", 0},
        {"catalog Version", CatalogType(), "Version", "/1.7", "-", 0},
        // Information dictionary.
        {"info Producer", pInfo, "Producer", "(x)", "CVolatile<1, CTextString>", 1},
        {"info Creator", pInfo, "Creator", "(x)", "CVolatile<2, CTextString>", 2},
        {"info CreationDate", pInfo, "CreationDate", "(D:2020)", "CVolatile<2, CDate>", 2},
        {"info ModDate", pInfo, "ModDate", "(D:2020)", "CVolatile<1, CDate>", 1},
        {"info Trapped string", pInfo, "Trapped", "(True)", "CName", 0},
        {"info private string", pInfo, "MyKey", "(x)", "CTextString", 0},
        {"info Title", pInfo, "Title", "(x)", "CTextString", 0},
        {"info private number", pInfo, "MyKey", "3", "-", 0},
        {"info private missing", pInfo, "MyKey", "", "-", 0},
        // Declared fields of the form, structure, encryption, widget and form classes.
        {"form Metadata", AsDict(Proto<CForm>()), "Metadata", "STREAM", "CMetadata", 0},
        {"form Group", AsDict(Proto<CForm>()), "Group", "<< /S /Transparency >>", "-", 0},
        {"form Name", AsDict(Proto<CForm>()), "Name", "/Fm1", "CVolatile<1, CName>", 1},
        {"group Group transparency", AsDict(Proto<CGroup>()), "Group", "<< /S /Transparency >>", "CTransparencyGroupAttrs", 0},
        {"group Group luminosity", AsDict(Proto<CGroup>()), "Group", "<< /S /Luminosity >>", "CGroupAttrs", 0},
        {"group BBox", AsDict(Proto<CGroup>()), "BBox", "[0 0 1 1]", "CRectangle", 0},
        {"element K integer", AsDict(Proto<CStructElem>()), "K", "3", "CMCID", 0},
        {"element K array", AsDict(Proto<CStructElem>()), "K", "[]", "CStructElemKids", 0},
        {"element K string", AsDict(Proto<CStructElem>()), "K", "(a)", "-", 0},
        {"element P", AsDict(Proto<CStructElem>()), "P", "<< /S /Sect >>", "CWeakRef<CStructElem>", 0},
        {"element P a name", AsDict(Proto<CStructElem>()), "P", "/Sect", "-", 0},
        {"root K integer", AsDict(Proto<CStructTreeRoot>()), "K", "3", "-", 0},
        {"root K dictionary", AsDict(Proto<CStructTreeRoot>()), "K", "<< /Type /MCR >>", "CStructElem", 0},
        {"root ClassMap", AsDict(Proto<CStructTreeRoot>()), "ClassMap", "<< >>", "-", 0},
        {"encryption CF", AsDict(Proto<CEncrypt>()), "CF", "<< >>", "CDictImp<CDict, CFieldAnyName<CEncryptionCF>>", 0},
        {"encryption Filter", AsDict(Proto<CEncrypt>()), "Filter", "/Standard", "-", 0},
        {"standard O", AsDict(Proto<CEncryptStandard>()), "O", "(x)", "CVolatile<1, CString>", 1},
        {"standard Perms", AsDict(Proto<CEncryptStandard>()), "Perms", "(x)", "CVolatile<2, CString>", 2},
        {"standard V from the base", AsDict(Proto<CEncryptStandard>()), "V", "4", "CEncryptionV", 0},
        {"widget I stream", AsDict(Proto<CWidgetAnnot>()), "I", "STREAM", "CForm", 0},
        {"widget I array", AsDict(Proto<CWidgetAnnot>()), "I", "[1 2]", "CArrayImpRep<CInteger>", 0},
        {"widget I name", AsDict(Proto<CWidgetAnnot>()), "I", "/x", "-", 0},
        {"widget A URI", AsDict(Proto<CWidgetAnnot>()), "A", "<< /S /URI >>", "CURIAction", 0},
        {"widget Dest name", AsDict(Proto<CWidgetAnnot>()), "Dest", "/d", "CNamedDestinationName", 0},
        {"widget Dest string", AsDict(Proto<CWidgetAnnot>()), "Dest", "(d)", "CNamedDestinationString", 0},
        {"widget Dest array", AsDict(Proto<CWidgetAnnot>()), "Dest", "[]", "CDestinationArray", 0},
        {"widget Rect from the base", AsDict(Proto<CWidgetAnnot>()), "Rect", "[0 0 1 1]", "CRectangle", 0},
        {"terminal Kids missing", AsDict(Proto<CTerminalFormField>()), "Kids", "", "CNull", 0},
        {"terminal Kids", AsDict(Proto<CTerminalFormField>()), "Kids", "[]", "CWidgets", 0},
        {"signature field V", AsDict(Proto<CSignatureFormField>()), "V", "<< /Reference [<< /TransformMethod /UR >>] >>", "CUR", 0},
        {"signature field V missing", AsDict(Proto<CSignatureFormField>()), "V", "", "CNull", 0},
        {"form XFA stream", AsDict(Proto<CAcroForm>()), "XFA", "STREAM", "CXFA", 0},
        {"form XFA array", AsDict(Proto<CAcroForm>()), "XFA", "[]", "CArrayImpRep<CXFA>", 0},
        {"form XFA string", AsDict(Proto<CAcroForm>()), "XFA", "(x)", "-", 0},
        {"form fields lower case", AsDict(Proto<CAcroForm>()), "fields", "[]", "-", 0},
        {"file spec F dictionary", AsDict(Proto<CFileSpecDict>()), "F", "<< >>", "CFileSpecString", 0},
        {"file spec Desc", AsDict(Proto<CFileSpecDict>()), "Desc", "(x)", "-", 0},
        {"embedded spec EF", AsDict(Proto<CEmbeddedFileSpec>()), "EF", "<< >>", "CEF", 0},
        {"associated relationship", AsDict(Proto<CAssociatedFileSpec>()), "AFRelationship", "/Data", "CName", 0},
        {"submit Fields", AsDict(Proto<CSubmitFormAction>()), "Fields", "[]", "CArrayImpRep<CAltType<CFormField, CTextString>>", 0},
    };
}

// Asks for the three bits one by one and joins them, so a type volatile in more than one way would
// show as a sum such as 3. The cast gives null both for a null answer and for a type that is no
// CObject, and either counts as mask 0, which is what the "-" rows expect.
int VolatileMask(const IContext* p) {
    const auto* pObject = dynamic_cast<const CObject*>(p);
    if (!pObject)
        return 0;
    return (pObject->IsVolatile(1) ? 1 : 0) | (pObject->IsVolatile(2) ? 2 : 0) | (pObject->IsVolatile(4) ? 4 : 0);
}

std::string ObjectText(const char* sz) {
    // An empty text becomes "null" so that every row still has an object in the list. Leaving it
    // out would shift the later objects, and row i would no longer match object i.
    return std::string(sz) == "STREAM" ? "<< /Length 1 >>\nstream\nx\nendstream" : std::string(*sz ? sz : "null");
}

// Puts the values of all rows into one set of objects, then asks each type for its key and
// compares the name and the volatility mask of the answer.
TEST(SchemaHandLookups, KeysByKindAndForm) {
    const std::vector<SKeyCase> cases = KeyCases();
    std::vector<std::string> texts;
    for (const SKeyCase& c : cases)
        texts.push_back(ObjectText(c.value));
    CObjects objects(texts);
    // Stops here if the objects cannot be opened, since every value below is read from them.
    ASSERT_TRUE(objects.Opened());
    for (size_t i = 0; i < cases.size(); ++i) {
        const SKeyCase& c = cases[i];
        // A type that is not a dictionary class would be dereferenced as null two lines further
        // down, so the test ends at that row and names it.
        ASSERT_NE(c.pType, nullptr) << c.what;
        // The placeholder of an empty row is not fetched; a null pointer is passed instead, to ask
        // about a missing entry. The local variable holds the object while the lookup uses the raw
        // pointer.
        PDF::CObjectPtr value = *c.value ? objects.Get(i) : PDF::CObjectPtr();
        const IContext* pAnswer = c.pType->GetFieldType(c.key, value.Get());
        // A mismatch here or in the mask does not stop the loop, so one run shows all the rows
        // that differ.
        EXPECT_STREQ(GetTypeName(pAnswer), c.expected) << c.what;
        EXPECT_EQ(VolatileMask(pAnswer), c.nVolatile) << c.what;
    }
}

TEST(SchemaHandLookups, WeakAnswers) {
    // The value is a temporary that ends with this statement, while the answer is used further on:
    // it is a type and does not belong to the value.
    const IContext* pParent = FieldType()->GetFieldType("Parent", Dict().Get());
    ASSERT_NE(pParent, nullptr);
    EXPECT_TRUE(dynamic_cast<const CObject*>(pParent)->IsWeak());
    // The weak field answers as the field base.
    EXPECT_STREQ(GetTypeName(AsDict(pParent)->GetFieldType("Kids", Array().Get())), "CFormFields");
    // The weak /P was looked up without a value in the table; here it is asked with a dictionary
    // and has to be weak as well.
    EXPECT_TRUE(dynamic_cast<const CObject*>(AnnotType()->GetFieldType("P", Dict().Get()))->IsWeak());
}

TEST(SchemaHandLookups, OrderArrayLabelAtIndexZeroOnly) {
    // An order is an array type, so it is asked by index where the dictionary types above are
    // asked by key.
    const auto* pOrder = dynamic_cast<const CArray*>(Proto<COCGOrder>());
    ASSERT_NE(pOrder, nullptr);
    // Holds the value as an owning pointer, so the objects made in the table last until the loop
    // has used them.
    struct SCase {
        int nIndex;
        PDF::CObjectPtr value;
        const char* expected;
    };
    // The index matters for strings: a label is a CTextString at 0 and nothing at 1. A name is no
    // label even at 0. Dictionaries give COCGroup and arrays a nested COCGOrder both at 0 and at a
    // later index, so an order may begin with either when it has no label. An integer or a missing
    // value has no type.
    const SCase cases[] = {
        {0, Str("Label"), "CTextString"},
        {1, Str("Label"), "-"},
        {0, Name("Label"), "-"},
        {0, Dict(), "COCGroup"},
        {5, Dict(), "COCGroup"},
        {3, Array(), "COCGOrder"},
        {0, Array(), "COCGOrder"},
        {2, Int(1), "-"},
        {0, PDF::CObjectPtr(), "-"},
    };
    // The message gives the index alone; rows with the same index are told apart by the expected
    // and actual names that the failure prints.
    for (const SCase& c : cases)
        EXPECT_STREQ(GetTypeName(pOrder->GetFieldType(c.nIndex, c.value.Get())), c.expected) << c.nIndex;
}

}  // namespace
