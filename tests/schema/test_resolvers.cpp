// The resolvers: each one's answer for written values, wrong kinds, unlisted names and no value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resolver_test_util.h"

using namespace schematest;
using namespace CTX;

namespace {

// A function pointer type, so that the static GetType functions of unrelated classes can stand in
// one table and be called in one loop. The argument may be null, which is how a resolver is asked
// about a value that is not there.
typedef const IContext* (*TResolver)(const PDF::CObject*);

// The rows below fill this struct by position, so a new or moved field means changing every row.
// One value can suit several resolvers: a widget dictionary is given to CAnnot, CWidgetAnnot,
// CTerminalFormField and CTypedObject, and each has its own answer to keep.
struct SResolverCase {
    // Used only in the failure message, so it should tell apart rows whose object texts look
    // alike.
    const char* what;
    // The resolver under test. It matters which class is asked: /Subtype /Type1 gives "CDict"
    // through CCIDFont, while a subtype that CFont does not know gives "-".
    TResolver resolve;
    // Must never be a null pointer, since the test reads its first character to tell a written
    // value from a missing one.
    const char* value;  // object text; "" for no value
    // Compared character by character with the name from GetTypeName. Rows with no class to choose
    // expect "-". A missing value has no common answer: a colour space gives "-", a page node
    // gives "CNull" and an image gives its own class, "CImage".
    const char* expected;
};

// A row's index is also the index of its object, as the test builds its texts in the same order.
// The rows pin down how strict each resolver is. A string passes for a name in an XObject's
// /Subtype, but not in /S of group attributes or in /FT. /Width 100.0 does not make an image, yet
// /PatternType 2.7 counts as 2. Lower-case /text is no text annotation. Arrays are searched past
// their first element: /DocMDP after /FieldMDP still gives CDocMDP, and a titled third kid makes
// the field a CFormField.
const SResolverCase kResolverCases[] = {
    // Page-tree nodes.
    {"node with kids", &CPageNode::GetType, "<< /Kids [] >>", "CPages"},
    {"node with kids as dictionary", &CPageNode::GetType, "<< /Kids << >> >>", "CPage"},
    {"node of a wrong kind", &CPageNode::GetType, "/Page", "CPage"},
    {"node missing", &CPageNode::GetType, "", "CNull"},
    // XObjects, images, forms and groups.
    {"form by subtype", &CXObject::GetType, "<< /Subtype /Form >>", "CForm"},
    {"image by subtype", &CXObject::GetType, "<< /Subtype /Image >>", "CImage"},
    {"PostScript", &CXObject::GetType, "<< /Subtype /PS /BBox [0 0 1 1] >>", "-"},
    {"subtype as string", &CXObject::GetType, "<< /Subtype (Form) /BBox [0 0 1 1] >>", "CForm"},
    {"form by BBox", &CXObject::GetType, "<< /BBox [0 0 1 1] >>", "CForm"},
    {"image by Width", &CXObject::GetType, "<< /Width 100 >>", "CImage"},
    {"real Width", &CXObject::GetType, "<< /Width 100.0 >>", "-"},
    {"XObject missing", &CXObject::GetType, "", "-"},
    {"mask image", &CImage::GetType, "<< /ImageMask true >>", "CMaskImage"},
    {"image mask false", &CImage::GetType, "<< /ImageMask false >>", "CImage"},
    {"image missing", &CImage::GetType, "", "CImage"},
    {"transparency group form", &CForm::GetType, "<< /Group << /S /Transparency >> >>", "CTransparencyGroup"},
    {"luminosity group form", &CForm::GetType, "<< /Group << /S /Luminosity >> >>", "CGroup"},
    {"group without S", &CForm::GetType, "<< /Group << >> >>", "CGroup"},
    {"group as name", &CForm::GetType, "<< /Group /Transparency >>", "CForm"},
    {"form missing", &CForm::GetType, "", "CForm"},
    {"group missing", &CGroup::GetType, "", "CGroup"},
    {"transparency attributes", &CGroupAttrs::GetType, "<< /S /Transparency >>", "CTransparencyGroupAttrs"},
    {"attributes S as string", &CGroupAttrs::GetType, "<< /S (Transparency) >>", "CGroupAttrs"},
    {"attributes missing", &CGroupAttrs::GetType, "", "CGroupAttrs"},
    // Colour spaces.
    {"device gray", &CColorSpace::GetType, "/DeviceGray", "CDeviceColorSpace"},
    {"abbreviated CMYK", &CColorSpace::GetType, "/CMYK", "CDeviceColorSpace"},
    {"pattern name", &CColorSpace::GetType, "/Pattern", "CColoredPatternColorSpace"},
    {"unlisted name", &CColorSpace::GetType, "/Lab", "-"},
    {"lab array", &CColorSpace::GetType, "[/Lab << /WhitePoint [1 1 1] >>]", "CABCBasedColorSpace"},
    {"ICC array", &CColorSpace::GetType, "[/ICCBased 1 0 R]", "CICCBasedColorSpace"},
    {"indexed short name", &CColorSpace::GetType, "[/I /DeviceRGB 1 (ab)]", "CIndexedColorSpace"},
    {"pattern alone in an array", &CColorSpace::GetType, "[/Pattern]", "CColoredPatternColorSpace"},
    {"pattern with base", &CColorSpace::GetType, "[/Pattern /DeviceRGB]", "CUncoloredPatternColorSpace"},
    {"separation", &CColorSpace::GetType, "[/Separation /Spot /DeviceCMYK 1 0 R]", "CSeparationColorSpace"},
    {"DeviceN", &CColorSpace::GetType, "[/DeviceN [/A] /DeviceCMYK 1 0 R]", "CDeviceNColorSpace"},
    {"one-element device array", &CColorSpace::GetType, "[/DeviceRGB]", "CDeviceColorSpace"},
    {"one-element unlisted", &CColorSpace::GetType, "[/Foo]", "-"},
    {"two unlisted", &CColorSpace::GetType, "[/Foo /Bar]", "-"},
    {"number first", &CColorSpace::GetType, "[1 /DeviceRGB]", "-"},
    {"colour space dictionary", &CColorSpace::GetType, "<< /Type /ColorSpace >>", "-"},
    {"colour space missing", &CColorSpace::GetType, "", "-"},
    // Fonts.
    {"type 0 font", &CFont::GetType, "<< /Subtype /Type0 >>", "CType0Font"},
    {"CID font through the font", &CFont::GetType, "<< /Subtype /CIDFontType2 >>", "CCIDFontType2"},
    {"multiple master", &CFont::GetType, "<< /Type /Font /Subtype /MMType1 >>", "CType1Font"},
    {"TrueType", &CFont::GetType, "<< /Subtype /TrueType >>", "CTrueTypeFont"},
    {"type 3", &CFont::GetType, "<< /Subtype /Type3 >>", "CType3Font"},
    {"unknown font", &CFont::GetType, "<< /Subtype /OpenType >>", "-"},
    {"font missing", &CFont::GetType, "", "-"},
    {"simple font missing", &CSimpleFont::GetType, "", "-"},
    {"CID type 0", &CCIDFont::GetType, "<< /Subtype /CIDFontType0 >>", "CCIDFontType0"},
    {"CID other", &CCIDFont::GetType, "<< /Subtype /Type1 >>", "CDict"},
    {"CID missing", &CCIDFont::GetType, "", "CNull"},
    // File specifications.
    {"associated file", &CFileSpecDict::GetType, "<< /EF << >> /AFRelationship /Whatever >>", "CAssociatedFileSpec"},
    {"embedded file", &CFileSpecDict::GetType, "<< /EF << >> >>", "CEmbeddedFileSpec"},
    {"relationship string", &CFileSpecDict::GetType, "<< /EF << >> /AFRelationship (Data) >>", "CEmbeddedFileSpec"},
    {"EF not a dictionary", &CFileSpecDict::GetType, "<< /EF [] /AFRelationship /Data >>", "CFileSpecDict"},
    {"file spec string", &CFileSpecDict::GetType, "(a.txt)", "CFileSpecDict"},
    {"file spec missing", &CFileSpecDict::GetType, "", "CFileSpecDict"},
    {"embedded missing", &CEmbeddedFileSpec::GetType, "", "CEmbeddedFileSpec"},
    // Annotations.
    {"text annotation", &CAnnot::GetType, "<< /Subtype /Text >>", "CTextAnnot"},
    {"3D annotation", &CAnnot::GetType, "<< /Subtype /3D >>", "C3DAnnot"},
    {"rich media", &CAnnot::GetType, "<< /Subtype /RichMedia >>", "CRichMediaAnnot"},
    {"widget", &CAnnot::GetType, "<< /Subtype /Widget >>", "CWidgetAnnot"},
    {"misspelt widget", &CAnnot::GetType, "<< /Subtype /Midget /T (a) >>", "CUnknownAnnot"},
    {"redaction", &CAnnot::GetType, "<< /Subtype /Redact >>", "CUnknownAnnot"},
    {"lower-case subtype", &CAnnot::GetType, "<< /Subtype /text >>", "CUnknownAnnot"},
    {"no subtype", &CAnnot::GetType, "<< /Type /Annot >>", "CUnknownAnnot"},
    {"annotation as name", &CAnnot::GetType, "/Text", "CUnknownAnnot"},
    {"annotation missing", &CAnnot::GetType, "", "CNull"},
    // Widgets and form fields without a Parent chain (the chains are in test_formclass.cpp).
    {"bare widget", &CWidgetAnnot::GetType, "<< /Subtype /Widget >>", "CWidgetAnnot"},
    {"widget with title", &CWidgetAnnot::GetType, "<< /Subtype /Widget /T (a) >>", "CFormFieldWidgetAnnot"},
    {"widget with title name", &CWidgetAnnot::GetType, "<< /Subtype /Widget /T /a >>", "CWidgetAnnot"},
    {"widget with field type", &CWidgetAnnot::GetType, "<< /Subtype /Widget /FT /Tx >>", "CFormFieldWidgetAnnot"},
    {"signature widget", &CWidgetAnnot::GetType, "<< /Subtype /Widget /FT /Sig >>", "CSigFieldWidgetAnnot"},
    {"field type string", &CWidgetAnnot::GetType, "<< /Subtype /Widget /FT (Sig) >>", "CWidgetAnnot"},
    {"widget missing", &CWidgetAnnot::GetType, "", "CWidgetAnnot"},
    {"text field", &CFormField::GetType, "<< /FT /Tx /T (a) >>", "CTerminalFormField"},
    {"merged text field", &CFormField::GetType, "<< /FT /Tx /T (a) /Subtype /Widget >>", "CFormFieldWidgetAnnot"},
    {"signature field with titled kid", &CFormField::GetType, "<< /FT /Sig /Kids [<< /T (k) >>] >>", "CSignatureFormField"},
    {"merged signature", &CFormField::GetType, "<< /FT /Sig /Subtype /Widget >>", "CSigFieldWidgetAnnot"},
    {"titled kid last", &CFormField::GetType, "<< /Kids [<< /Subtype /Widget >> << >> << /T (b) >>] >>", "CFormField"},
    {"kid title a name", &CFormField::GetType, "<< /Kids [<< /T /b >>] >>", "CTerminalFormField"},
    {"kids a dictionary", &CFormField::GetType, "<< /Kids << /T (b) >> >>", "CTerminalFormField"},
    {"field type string Sig", &CFormField::GetType, "<< /FT (Sig) >>", "CTerminalFormField"},
    {"field as number", &CFormField::GetType, "7", "CTerminalFormField"},
    {"field missing", &CFormField::GetType, "", "CTerminalFormField"},
    {"terminal widget", &CTerminalFormField::GetType, "<< /Subtype /Widget >>", "CFormFieldWidgetAnnot"},
    {"terminal missing", &CTerminalFormField::GetType, "", "CTerminalFormField"},
    // Structure tree.
    {"content identifier", &CStructElemKid::GetType, "5", "CMCID"},
    {"kid without type", &CStructElemKid::GetType, "<< /S /P >>", "CStructElem"},
    {"kid type a string", &CStructElemKid::GetType, "<< /Type (MCR) >>", "CStructElem"},
    {"marked-content reference", &CStructElemKid::GetType, "<< /Type /MCR >>", "CMCR"},
    {"object reference", &CStructElemKid::GetType, "<< /Type /OBJR >>", "COBJR"},
    {"kid of another type", &CStructElemKid::GetType, "<< /Type /Page >>", "-"},
    {"kid a real", &CStructElemKid::GetType, "5.0", "-"},
    {"parent element", &CStructElemP::GetType, "<< /S /Sect >>", "CWeakRef<CStructElem>"},
    {"parent root", &CStructElemP::GetType, "<< /Type /StructTreeRoot >>", "CWeakRef<CStructTreeRoot>"},
    {"parent type a string", &CStructElemP::GetType, "<< /Type (StructElem) >>", "-"},
    {"parent an array", &CStructElemP::GetType, "[]", "-"},
    {"object of a reference", &CStructTreeObjRef::GetType, "<< /Type /Annot /Subtype /Link >>", "CLinkAnnot"},
    // Patterns, functions and shadings.
    {"tiling", &CPattern::GetType, "<< /PatternType 1 >>", "CTilingPattern"},
    {"shading pattern", &CPattern::GetType, "<< /PatternType 2.7 >>", "CShadingPattern"},
    {"pattern without type", &CPattern::GetType, "<< >>", "-"},
    {"no function without a type", &CFunction::GetType, "<< /Domain [0 1] >>", "-"},
    {"exponential", &CFunction::GetType, "<< /FunctionType 2 >>", "CType2Function"},
    {"function type 1", &CFunction::GetType, "<< /FunctionType 1 >>", "-"},
    {"function missing", &CFunction::GetType, "", "CNull"},
    {"axial shading", &CShading::GetType, "<< /ShadingType 2 >>", "CType2Shading"},
    {"patch mesh", &CShading::GetType, "<< /ShadingType 7 >>", "CType7Shading"},
    {"shading type 8", &CShading::GetType, "<< /ShadingType 8 >>", "-"},
    {"shading without type", &CShading::GetType, "<< >>", "-"},
    // Decode parameters, encryption, signatures.
    {"JBIG2 globals stream", &CDecodeParms::GetType, "<< /JBIG2Globals 1 0 R >>", "CDecodeParms"},
    {"globals a dictionary", &CDecodeParms::GetType, "<< /JBIG2Globals << >> >>", "CDecodeParms"},
    {"decode parameters missing", &CDecodeParms::GetType, "", "CDecodeParms"},
    {"standard security", &CEncrypt::GetType, "<< /Filter /Standard >>", "CEncryptStandard"},
    {"other security", &CEncrypt::GetType, "<< /Filter /Adobe.PubSec >>", "CEncrypt"},
    {"encryption missing", &CEncrypt::GetType, "", "CEncrypt"},
    {"certification after field lock", &CSig::GetType,
     "<< /Reference [<< /TransformMethod /FieldMDP >> << /TransformMethod /DocMDP >>] >>", "CDocMDP"},
    {"usage rights", &CSig::GetType, "<< /Reference [<< /TransformMethod /UR >>] >>", "CUR"},
    {"field lock only", &CSig::GetType, "<< /Reference [<< /TransformMethod /FieldMDP >>] >>", "CDocumentSig"},
    {"reference a dictionary", &CSig::GetType, "<< /Reference << /TransformMethod /DocMDP >> >>", "CDocumentSig"},
    {"signature missing", &CSig::GetType, "", "CNull"},
    // Optional content, properties and actions.
    {"property list group", &CProperties::GetType, "<< /Type /OCG >>", "COCGroup"},
    {"property list membership", &CProperties::GetType, "<< /Type /OCMD >>", "COCMD"},
    {"property list metadata", &CProperties::GetType, "<< /Subtype /XML >>", "CMetadata"},
    {"plain property list", &CProperties::GetType, "<< /MCID 3 >>", "CProperties"},
    {"properties missing", &CProperties::GetType, "", "CProperties"},
    {"OC group", &COC::GetType, "<< /Type /OCG >>", "COCGroup"},
    {"OC metadata", &COC::GetType, "<< /Subtype /XML >>", "COC"},
    {"OC missing", &COC::GetType, "", "COC"},
    {"URI action", &CAction::GetType, "<< /S /URI >>", "CURIAction"},
    {"reset action", &CAction::GetType, "<< /S /ResetForm >>", "CResetFormAction"},
    {"GoTo action", &CAction::GetType, "<< /S /GoTo >>", "CAction"},
    {"action S string", &CAction::GetType, "<< /S (URI) >>", "CAction"},
    {"action missing", &CAction::GetType, "", "CAction"},
    // Typed dictionaries.
    {"typed catalog", &CTypedObject::GetType, "<< /Type /Catalog >>", "CCatalog"},
    {"typed group", &CTypedObject::GetType, "<< /Type /Group /S /Transparency >>", "CTransparencyGroupAttrs"},
    {"typed time stamp", &CTypedObject::GetType, "<< /Type /DocTimeStamp >>", "CDocumentSig"},
    {"unlisted type, form subtype", &CTypedObject::GetType, "<< /Type /Foo /Subtype /Form >>", "CForm"},
    {"subtype TrueType", &CTypedObject::GetType, "<< /Subtype /TrueType >>", "-"},
    {"subtype MMType1", &CTypedObject::GetType, "<< /Subtype /MMType1 >>", "-"},
    {"subtype Projection", &CTypedObject::GetType, "<< /Subtype /Projection >>", "CUnknownAnnot"},
    {"subtype Widget", &CTypedObject::GetType, "<< /Subtype /Widget /T (a) >>", "CFormFieldWidgetAnnot"},
    {"subtype Midget", &CTypedObject::GetType, "<< /Subtype /Midget >>", "-"},
    {"typed metadata subtype", &CTypedObject::GetType, "<< /Subtype /XML >>", "CMetadata"},
    {"nothing typed", &CTypedObject::GetType, "<< /A 1 >>", "-"},
    {"typed missing", &CTypedObject::GetType, "", "-"},
};

// Runs in two passes: the first gathers the object texts of all rows, the second reads each object
// back by its row's index and asks the row's resolver. A row can therefore be added to the table
// without touching this code.
TEST(SchemaResolvers, AnswerByContent) {
    // Holds one text for each row, with "null" written for a row that has no value. Without that
    // placeholder the later indexes would slip: "node missing" is row 3, and leaving it out would
    // make Get(3) return the form dictionary of row 4.
    std::vector<std::string> texts;
    for (const SResolverCase& c : kResolverCases)
        texts.push_back(*c.value ? c.value : "null");
    // Built once for the whole table, so all rows are read from the same set of objects.
    CObjects objects(texts);
    // ASSERT leaves the test here when the objects did not open; the loop would otherwise report a
    // mismatch for row after row and hide the one real cause.
    ASSERT_TRUE(objects.Opened());
    // The division of the two sizes gives the number of rows at compile time. It works because
    // kResolverCases is an array here and not a pointer to one.
    for (size_t i = 0; i < sizeof kResolverCases / sizeof kResolverCases[0]; ++i) {
        // The same index picks the row here and its object below, so both passes must walk the
        // table in the same order.
        const SResolverCase& c = kResolverCases[i];
        // A row without a value passes on an empty pointer, not the "null" object that holds its
        // place among the texts. The local variable keeps hold of the object while the resolver
        // looks at it.
        PDF::CObjectPtr value = *c.value ? objects.Get(i) : PDF::CObjectPtr();
        // EXPECT and not ASSERT, so one run lists every row that differs. The message adds the
        // row's label and its object text, as the two type names alone would not show which row
        // failed.
        EXPECT_STREQ(GetTypeName(c.resolve(value.Get())), c.expected) << c.what << ": " << c.value;
    }
}

// Covers what the table cannot: its values are written without stream data, and in PDF a stream
// has to be an indirect object. Each text here is a whole object body, with /Length 1 matching the
// single byte x.
TEST(SchemaResolvers, StreamsOfAFile) {
    // Decode parameters whose globals are a stream; a form and an image known only by their
    // entries; a function stream.
    CObjects objects({
        "<< /Length 1 >>\nstream\nx\nendstream",
        "<< /JBIG2Globals 2 0 R >>",
        "<< /Length 1 /BBox [0 0 1 1] >>\nstream\nx\nendstream",
        "<< /Length 1 /Width 3 /Height 3 /ImageMask true >>\nstream\nx\nendstream",
        "<< /Length 1 /FunctionType 4 >>\nstream\nx\nendstream",
    });
    // The calls of Get below count from 0 in the list above, so Get(1) is the decode parameters.
    // The reference 2 0 R is an object number instead, so texts cannot be reordered or put in
    // front without checking both.
    ASSERT_TRUE(objects.Opened());
    // The key alone is not enough: the resolver has to follow the reference and find a stream. In
    // the table a direct dictionary under the same key gives plain CDecodeParms.
    EXPECT_STREQ(GetTypeName(CDecodeParms::GetType(objects.Get(1).Get())), "CJBIG2DecodeParms");
    // There is no /Subtype in this stream, so /BBox decides.
    EXPECT_STREQ(GetTypeName(CXObject::GetType(objects.Get(2).Get())), "CForm");
    // Two entries work together: /Width marks the stream as an image, then /ImageMask true narrows
    // it. The caller gets the narrower class even though it asked CXObject and not CImage.
    EXPECT_STREQ(GetTypeName(CXObject::GetType(objects.Get(3).Get())), "CMaskImage");
    // The number in /FunctionType selects the class, here 4. An unlisted number such as 1 gives
    // "-" in the table.
    EXPECT_STREQ(GetTypeName(CFunction::GetType(objects.Get(4).Get())), "CType4Function");
    // The kinds of the declared classes follow their bases.
    EXPECT_TRUE((AcceptsOf<CForm>::Accepts(objects.Get(2).Get())));
    // Accepts looks at the kind of the value, here a stream, against the kind that the class takes
    // over from its base.
    EXPECT_TRUE((AcceptsOf<CType4Function>::Accepts(objects.Get(4).Get())));
    // The decode parameters are a dictionary without stream data, so a form must refuse them.
    EXPECT_FALSE((AcceptsOf<CForm>::Accepts(objects.Get(1).Get())));
    // A structure element's kid may be a bare integer, the marked-content identifier that the
    // table resolves to CMCID.
    EXPECT_TRUE((AcceptsOf<CStructElemKid>::Accepts(Int(2).Get())));
    // A string is none of the kinds a kid can have, so the check has to be able to say no as well.
    EXPECT_FALSE((AcceptsOf<CStructElemKid>::Accepts(Str("a").Get())));
}

// A resolver hands back a general IContext pointer, and dynamic_cast on it finds a family only if
// the class really derives from it. Each line takes the prototype object of a class and checks one
// base: a null result means that the class is not of that family.
TEST(SchemaResolvers, ClassesHaveTheirFamiliesBases) {
    // This class has two bases to check, its family here and its written form on the next line.
    EXPECT_NE(dynamic_cast<const CColorSpace*>(Proto<CICCBasedColorSpace>()), nullptr);
    // An ICC colour space is written as an array, [/ICCBased stream], so it must also be reachable
    // as a CArray.
    EXPECT_NE(dynamic_cast<const CArray*>(Proto<CICCBasedColorSpace>()), nullptr);
    // A device colour space is a name by base, although the resolver also gives this class for the
    // one-element array [/DeviceRGB].
    EXPECT_NE(dynamic_cast<const CName*>(Proto<CDeviceColorSpace>()), nullptr);
    // Multiple master fonts depend on this too, as /MMType1 resolves to the same CType1Font.
    EXPECT_NE(dynamic_cast<const CSimpleFont*>(Proto<CType1Font>()), nullptr);
    // A descendant font is a CID font, not a font of the resource kind.
    EXPECT_NE(dynamic_cast<const CCIDFont*>(Proto<CCIDFontType0>()), nullptr);
    // The check above has shown that this prototype exists and is a CCIDFont, so null here can
    // only mean that CFont is not among its bases.
    EXPECT_EQ(dynamic_cast<const CFont*>(Proto<CCIDFontType0>()), nullptr);
    // Highlights belong to the markup annotations, the group that shares entries such as the
    // pop-up and the reply link.
    EXPECT_NE(dynamic_cast<const CMarkupAnnot*>(Proto<CHighlightAnnot>()), nullptr);
    // A pop-up only shows the text of a markup annotation and is not one itself.
    EXPECT_EQ(dynamic_cast<const CMarkupAnnot*>(Proto<CPopupAnnot>()), nullptr);
    // Unlisted subtypes such as /Redact resolve to this class, so it has to remain usable wherever
    // an annotation is expected.
    EXPECT_NE(dynamic_cast<const CAnnot*>(Proto<CUnknownAnnot>()), nullptr);
    // CForm::GetType answers with this class for a form whose group has /S /Transparency, so the
    // narrower class must still be a form.
    EXPECT_NE(dynamic_cast<const CForm*>(Proto<CTransparencyGroup>()), nullptr);
    // CXObject::GetType returns this class for image masks, so it must belong to the XObject
    // family.
    EXPECT_NE(dynamic_cast<const CXObject*>(Proto<CMaskImage>()), nullptr);
    // A sampled function keeps its samples in stream data, so its class needs the stream base
    // besides the function base checked next.
    EXPECT_NE(dynamic_cast<const CStmObj*>(Proto<CType0Function>()), nullptr);
    EXPECT_NE(dynamic_cast<const CFunction*>(Proto<CType0Function>()), nullptr);
    // CSig::GetType gives this class when a signature reference names /DocMDP, so it must still be
    // a signature.
    EXPECT_NE(dynamic_cast<const CSig*>(Proto<CDocMDP>()), nullptr);
    // The bases follow the resolver's steps: /EF as a dictionary makes an embedded file
    // specification, and a name in /AFRelationship narrows that to an associated one.
    EXPECT_NE(dynamic_cast<const CEmbeddedFileSpec*>(Proto<CAssociatedFileSpec>()), nullptr);
    // Checks that a specific action class can still be handled through the general CAction.
    EXPECT_NE(dynamic_cast<const CAction*>(Proto<CSubmitFormAction>()), nullptr);
    // CStructElemP answers with this wrapper for a parent element. The flag is asked through the
    // CObject base, and the link up to the parent must report itself as weak, unlike an ordinary
    // kid's class name, which carries no such wrapper.
    EXPECT_TRUE(dynamic_cast<const CObject*>(Proto<CWeakRef<CStructElem>>())->IsWeak());
    // IsVolatile is asked about one situation at a time; this line checks saving only and says
    // nothing about other flags.
    EXPECT_TRUE(dynamic_cast<const CObject*>(Proto<CStructParent>())->IsVolatile(eVolatileOnSave));
}

}  // namespace
