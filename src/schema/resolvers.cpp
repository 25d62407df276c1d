// The resolvers: the static GetType of the classes whose values choose a more precise class by
// their content. Each reads a few entries of the value and answers a prototype; none keeps
// state, changes the value or reports anything (the inherited field-type search of the widget
// resolver traces a loop in the Parent chain itself).
#include <cstring>

#include "annotations/annotation.h"
#include "schema/schema.h"

namespace CTX {

namespace {

// Takes no value, so the answer is the same whatever was being resolved. The resolvers use it for
// CNull and mostly to fall back on their own class.
template <class T>
const IContext* ResolveProto() {
    return CUnique<T>::GetInstance();
}

// Hands the value on to CUnique<T>::GetType, so what an unfitting value gets is settled there and
// not in the resolver. The signature equals that of the GetType resolvers, which lets one table of
// function pointers hold both.
template <class T>
const IContext* ResolvePlain(const PDF::CObject* value) {
    return CUnique<T>::GetType(value);
}

// operator[] and GetInheritableFieldAttribute are called on a non-const object, while every
// resolver receives a const one. The cast is kept in this one place.
PDF::CObject* ResolveMutable(const PDF::CObject* value) {
    return const_cast<PDF::CObject*>(value);
}

// The entry under szKey of a dictionary value (a stream answers with its dictionary); nothing
// for any other kind and for no value.
PDF::CObjectPtr ResolveEntry(const PDF::CObject* value, const char* szKey) {
    // IsDictionary is false for an absent value too, so lookups can be nested without checks
    // between them: reading S from a Group that is missing simply yields nothing.
    if (!IsDictionary(value))
        return PDF::CObjectPtr();
    return (*ResolveMutable(value))[szKey];
}

// The text of a name value; null for any other kind.
const char* ResolveNameOf(const PDF::CObjectPtr& p) {
    // The kind is tested first because GetNameValue itself guards only against an absent value,
    // not against one of another kind.
    return IsName(p.Get()) ? GetNameValue(p.Get(), nullptr) : nullptr;
}

// The whole name must match, case included. A missing entry and an entry that is not a name both
// give false, so the callers need no test of their own.
bool ResolveIsName(const PDF::CObjectPtr& p, const char* szName) {
    const char* sz = ResolveNameOf(p);
    return sz && std::strcmp(sz, szName) == 0;
}

// A null sz matches nothing, so the result of ResolveNameOf can be passed in directly, even when
// the entry was missing.
bool ResolveNameIn(const char* sz, std::initializer_list<const char*> names) {
    if (!sz)
        return false;
    for (const char* n : names)
        if (std::strcmp(sz, n) == 0)
            return true;
    return false;
}

// The element at nIndex of an array value; nothing for any other kind.
PDF::CObjectPtr ResolveElement(const PDF::CObject* value, int nIndex) {
    // Only the kind is checked here, not the index. The loops in this file keep nIndex below
    // GetSize, and the colour space resolver asks for element 0.
    if (!IsArray(value))
        return PDF::CObjectPtr();
    return (*ResolveMutable(value))[nIndex];
}

// Missing entries and entries that are not numbers become 0. That suits a switch in which 0 is no
// valid case, as for patterns and shadings; where 0 has a meaning, as for functions, the caller
// must test the kind first.
int32_t ResolveInteger(const PDF::CObjectPtr& p) {
    return IsInteger(p.Get()) || IsReal(p.Get()) ? GetIntegerValue(p.Get(), 0) : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Page tree, XObjects, images, forms and groups.

const IContext* CPageNode::GetType(const PDF::CObject* value) {
    if (IsAbsent(value))
        return ResolveProto<CNull>();
    // The presence of a Kids array decides, and Type is not read: a node that says Page but has a
    // Kids array is still answered as CPages. Whatever lacks the array, even a value that is no
    // dictionary, becomes CPage.
    if (IsArray(ResolveEntry(value, "Kids").Get()))
        return ResolveProto<CPages>();
    return ResolveProto<CPage>();
}

// A Subtype that is a name is final. Only when it is missing or of another kind do the entries
// typical of a form or an image decide.
const IContext* CXObject::GetType(const PDF::CObject* value) {
    const PDF::CObjectPtr pSubtype = ResolveEntry(value, "Subtype");
    if (const char* sz = ResolveNameOf(pSubtype)) {
        if (std::strcmp(sz, "Form") == 0)
            return CForm::GetType(value);
        if (std::strcmp(sz, "Image") == 0)
            return CImage::GetType(value);
        // Another subtype, such as PS, ends here with no type, even if the dictionary has a BBox
        // or a Width.
        return nullptr;
    }
    // BBox is tried before Width, so a dictionary with both is taken for a form. Width has to be
    // an integer: 100 counts, 100.0 does not.
    if (IsArray(ResolveEntry(value, "BBox").Get()))
        return CForm::GetType(value);
    if (IsInteger(ResolveEntry(value, "Width").Get()))
        return CImage::GetType(value);
    return nullptr;
}

// Only a boolean true makes a mask image. The kind is tested before the value is read, so an
// ImageMask that is a number or a name leaves the plain image class.
const IContext* CImage::GetType(const PDF::CObject* value) {
    const PDF::CObjectPtr p = ResolveEntry(value, "ImageMask");
    if (IsBoolean(p.Get()) && GetBooleanValue(p.Get(), false))
        return ResolveProto<CMaskImage>();
    return ResolveProto<CImage>();
}

// First step of a chain: a form with a Group dictionary goes on to CGroup, which looks into that
// dictionary. A Group of another kind is ignored and the value stays a plain form.
const IContext* CForm::GetType(const PDF::CObject* value) {
    if (IsDictionary(ResolveEntry(value, "Group").Get()))
        return CGroup::GetType(value);
    return ResolveProto<CForm>();
}

// The value here is the form that owns the group, so S is read one level down, through Group. The
// form itself, not its Group dictionary, is what gets typed.
const IContext* CGroup::GetType(const PDF::CObject* value) {
    const PDF::CObjectPtr pGroup = ResolveEntry(value, "Group");
    if (ResolveIsName(ResolveEntry(pGroup.Get(), "S"), "Transparency"))
        return ResolvePlain<CTransparencyGroup>(value);
    return ResolveProto<CGroup>();
}

// Makes the same test as CGroup, but here the value is the group dictionary itself, so S is read
// from it directly.
const IContext* CGroupAttrs::GetType(const PDF::CObject* value) {
    if (ResolveIsName(ResolveEntry(value, "S"), "Transparency"))
        return ResolvePlain<CTransparencyGroupAttrs>(value);
    return ResolveProto<CGroupAttrs>();
}

// ---------------------------------------------------------------------------------------------
// Colour spaces and fonts.

const IContext* CColorSpace::GetType(const PDF::CObject* value) {
    // A space given as a bare name. The short forms G, RGB and CMYK count like the full device
    // names. Any other name gets no type, since nothing here looks names up in the resources.
    if (IsName(value)) {
        const char* sz = GetNameValue(value, nullptr);
        if (ResolveNameIn(sz, {"DeviceGray", "G", "DeviceRGB", "RGB", "DeviceCMYK", "CMYK"}))
            return ResolvePlain<CDeviceColorSpace>(value);
        if (ResolveNameIn(sz, {"Pattern"}))
            return ResolvePlain<CColoredPatternColorSpace>(value);
        return nullptr;
    }
    if (!IsArray(value))
        return nullptr;
    // In an array the first element names the family, and the rest is left to the class chosen. An
    // array that does not begin with a name has no type.
    const PDF::CObjectPtr pFirst = ResolveElement(value, 0);
    const char* sz = ResolveNameOf(pFirst);
    if (!sz)
        return nullptr;
    if (ResolveNameIn(sz, {"CalGray", "CalRGB", "CalCMYK", "Lab"}))
        return ResolvePlain<CABCBasedColorSpace>(value);
    if (ResolveNameIn(sz, {"ICCBased"}))
        return ResolvePlain<CICCBasedColorSpace>(value);
    if (ResolveNameIn(sz, {"Indexed", "I"}))
        return ResolvePlain<CIndexedColorSpace>(value);
    // The size matters: [/Pattern /DeviceRGB] carries an underlying space and is uncoloured, while
    // [/Pattern] fails this test, reaches the one-element rule below and is resolved like the bare
    // name, as a coloured pattern. [/DeviceRGB] takes the same way and becomes a device space.
    if (ResolveNameIn(sz, {"Pattern"}) && GetSize(value) > 1)
        return ResolvePlain<CUncoloredPatternColorSpace>(value);
    if (ResolveNameIn(sz, {"Separation"}))
        return ResolvePlain<CSeparationColorSpace>(value);
    if (ResolveNameIn(sz, {"DeviceN"}))
        return ResolvePlain<CDeviceNColorSpace>(value);
    // A one-element array: element 0 is a name, so this recurses once.
    if (GetSize(value) == 1)
        return CColorSpace::GetType(pFirst.Get());
    return nullptr;
}

// Splits fonts into three groups by Subtype. Composite fonts are settled here and CID fonts go to
// CCIDFont; everything else, a missing Subtype included, is left to CSimpleFont, which answers
// null if it knows no such subtype.
const IContext* CFont::GetType(const PDF::CObject* value) {
    const char* sz = ResolveNameOf(ResolveEntry(value, "Subtype"));
    if (ResolveNameIn(sz, {"Type0"}))
        return ResolvePlain<CType0Font>(value);
    if (ResolveNameIn(sz, {"CIDFontType0", "CIDFontType2"}))
        return CCIDFont::GetType(value);
    return CSimpleFont::GetType(value);
}

// MMType1 shares the class of Type1. An unknown or missing Subtype gives null and is not guessed
// from other entries.
const IContext* CSimpleFont::GetType(const PDF::CObject* value) {
    const char* sz = ResolveNameOf(ResolveEntry(value, "Subtype"));
    if (ResolveNameIn(sz, {"Type1", "MMType1"}))
        return ResolvePlain<CType1Font>(value);
    if (ResolveNameIn(sz, {"TrueType"}))
        return ResolvePlain<CTrueTypeFont>(value);
    if (ResolveNameIn(sz, {"Type3"}))
        return ResolvePlain<CType3Font>(value);
    return nullptr;
}

// Unlike the simple fonts, a CID font with an unknown Subtype still gets a type, the general
// CDict. CFont sends only the two known subtypes here, so that fallback is met by callers who come
// directly or through a table.
const IContext* CCIDFont::GetType(const PDF::CObject* value) {
    if (IsAbsent(value))
        return ResolveProto<CNull>();
    const char* sz = ResolveNameOf(ResolveEntry(value, "Subtype"));
    if (ResolveNameIn(sz, {"CIDFontType0"}))
        return ResolvePlain<CCIDFontType0>(value);
    if (ResolveNameIn(sz, {"CIDFontType2"}))
        return ResolvePlain<CCIDFontType2>(value);
    return ResolvePlain<CDict>(value);
}

// ---------------------------------------------------------------------------------------------
// File specifications.

const IContext* CFileSpecDict::GetType(const PDF::CObject* value) {
    // First step of a chain: an EF dictionary leads on to CEmbeddedFileSpec, which then looks for
    // AFRelationship. Without EF the second question is not asked, so a specification with
    // AFRelationship alone stays CFileSpecDict.
    if (IsDictionary(value) && IsDictionary(ResolveEntry(value, "EF").Get()))
        return CEmbeddedFileSpec::GetType(value);
    return ResolveProto<CFileSpecDict>();
}

// EF is not tested again here. Called directly, this answers CAssociatedFileSpec for a dictionary
// with an AFRelationship name whether or not it has EF.
const IContext* CEmbeddedFileSpec::GetType(const PDF::CObject* value) {
    if (IsDictionary(value) && IsName(ResolveEntry(value, "AFRelationship").Get()))
        return ResolvePlain<CAssociatedFileSpec>(value);
    return ResolveProto<CEmbeddedFileSpec>();
}

// ---------------------------------------------------------------------------------------------
// Annotations and form fields.

const IContext* CAnnot::GetType(const PDF::CObject* value) {
    if (IsAbsent(value))
        return ResolveProto<CNull>();
    // A row pairs a subtype with the function that picks the class. Most rows go straight to one
    // class; Widget goes to a resolver that looks further into the value.
    struct SSubtype {
        const char* szName;
        const IContext* (*pGet)(const PDF::CObject*);
    };
    // Only "Widget" makes a widget: a misspelt subtype is an unknown annotation.
    static const SSubtype kSubtypes[] = {
        {"Text", &ResolvePlain<CTextAnnot>},
        {"Link", &ResolvePlain<CLinkAnnot>},
        {"FreeText", &ResolvePlain<CFreeTextAnnot>},
        {"Line", &ResolvePlain<CLineAnnot>},
        {"Square", &ResolvePlain<CSquareAnnot>},
        {"Circle", &ResolvePlain<CCircleAnnot>},
        {"Polygon", &ResolvePlain<CPolygonAnnot>},
        {"PolyLine", &ResolvePlain<CPolyLineAnnot>},
        {"Highlight", &ResolvePlain<CHighlightAnnot>},
        {"Underline", &ResolvePlain<CUnderlineAnnot>},
        {"Squiggly", &ResolvePlain<CSquigglyAnnot>},
        {"StrikeOut", &ResolvePlain<CStrikeOutAnnot>},
        {"Stamp", &ResolvePlain<CStampAnnot>},
        {"Caret", &ResolvePlain<CCaretAnnot>},
        {"Ink", &ResolvePlain<CInkAnnot>},
        {"Popup", &ResolvePlain<CPopupAnnot>},
        {"FileAttachment", &ResolvePlain<CFileAttachmentAnnot>},
        {"Sound", &ResolvePlain<CSoundAnnot>},
        {"Movie", &ResolvePlain<CMovieAnnot>},
        {"Widget", &CWidgetAnnot::GetType},
        {"Screen", &ResolvePlain<CScreenAnnot>},
        {"PrinterMark", &ResolvePlain<CPrinterMarkAnnot>},
        {"TrapNet", &ResolvePlain<CTrapNetAnnot>},
        {"Watermark", &ResolvePlain<CWatermarkAnnot>},
        {"3D", &ResolvePlain<C3DAnnot>},
        {"RichMedia", &ResolvePlain<CRichMediaAnnot>},
    };
    if (const char* sz = ResolveNameOf(ResolveEntry(value, "Subtype"))) {
        for (const SSubtype& s : kSubtypes)
            if (std::strcmp(sz, s.szName) == 0)
                return s.pGet(value);
    }
    // Reached with a missing Subtype as well as with one that is not in the table, such as Redact.
    // An annotation that is present thus never ends without this last choice being asked.
    return ResolvePlain<CUnknownAnnot>(value);
}

// Tells three cases apart, the most precise first: the widget of a signature field, the widget of
// another form field, and a widget that shows no sign of a field.
const IContext* CWidgetAnnot::GetType(const PDF::CObject* value) {
    if (IsDictionary(value)) {
        // The field type is inherited from the Parent chain (a loop ends the search).
        const PDF::CObjectPtr pFT = PDF::GetInheritableFieldAttribute(ResolveMutable(value), "FT", nullptr);
        // This must come before the general field test, which a signature widget would usually
        // pass too. A widget with only a Parent becomes CSigFieldWidgetAnnot if the parent's FT is
        // Sig, and CFormFieldWidgetAnnot if it is Tx.
        if (ResolveIsName(pFT, "Sig"))
            return ResolvePlain<CSigFieldWidgetAnnot>(value);
    }
    // One of the three entries is enough, and only the widget's own dictionary is read here. A
    // value that is no dictionary fails all three and gets the plain widget class.
    if (IsString(ResolveEntry(value, "T").Get()) || IsName(ResolveEntry(value, "FT").Get()) ||
        IsDictionary(ResolveEntry(value, "Parent").Get()))
        return ResolvePlain<CFormFieldWidgetAnnot>(value);
    return ResolveProto<CWidgetAnnot>();
}

// The order of the tests is the rule: widget first, then signature, then the look at the kids. A
// field merged with its widget is therefore typed as a widget annotation.
const IContext* CFormField::GetType(const PDF::CObject* value) {
    if (ResolveIsName(ResolveEntry(value, "Subtype"), "Widget"))
        return CWidgetAnnot::GetType(value);
    // FT is read from this dictionary only, not from its parents as in the widget resolver. Since
    // this comes before the kids, a signature field keeps its class whatever Kids holds.
    if (ResolveIsName(ResolveEntry(value, "FT"), "Sig"))
        return ResolvePlain<CSignatureFormField>(value);
    const PDF::CObjectPtr pKids = ResolveEntry(value, "Kids");
    if (IsArray(pKids.Get())) {
        const int n = GetSize(pKids.Get());
        for (int i = 0; i < n; ++i) {
            const PDF::CObjectPtr pKid = ResolveElement(pKids.Get(), i);
            // A kid with a T string is itself a field, so one such kid is enough to make this an
            // inner node of the field tree. Kids without a partial name are only the widgets of
            // this field.
            if (IsString(ResolveEntry(pKid.Get(), "T").Get()))
                return ResolveProto<CFormField>();
        }
    }
    // No Kids, an empty array, or kids without names: the field is terminal.
    return CTerminalFormField::GetType(value);
}

const IContext* CTerminalFormField::GetType(const PDF::CObject* value) {
    // CFormField has already dealt with Widget before it calls this, so the test matters only to
    // other callers. They get the form field widget class at once, without a look at FT.
    if (ResolveIsName(ResolveEntry(value, "Subtype"), "Widget"))
        return ResolvePlain<CFormFieldWidgetAnnot>(value);
    return ResolveProto<CTerminalFormField>();
}

// ---------------------------------------------------------------------------------------------
// Structure tree.

const IContext* CStructElemKid::GetType(const PDF::CObject* value) {
    // A bare integer among the kids is a marked-content identifier; the other kids are
    // dictionaries told apart by Type.
    if (IsInteger(value))
        return ResolvePlain<CMCID>(value);
    if (!IsDictionary(value))
        return nullptr;
    const char* sz = ResolveNameOf(ResolveEntry(value, "Type"));
    // Type is optional in a structure element, so a dictionary without one counts as an element. A
    // Type that is not a name is treated the same way, because ResolveNameOf gives null for both.
    if (!sz || std::strcmp(sz, "StructElem") == 0)
        return ResolvePlain<CStructElem>(value);
    if (std::strcmp(sz, "MCR") == 0)
        return ResolvePlain<CMCR>(value);
    if (std::strcmp(sz, "OBJR") == 0)
        return ResolvePlain<COBJR>(value);
    return nullptr;
}

// Resolves the link from a structure element up to its parent, so the answers are weak references
// to the element or the tree root and not those classes themselves.
const IContext* CStructElemP::GetType(const PDF::CObject* value) {
    if (!IsDictionary(value))
        return nullptr;
    const PDF::CObjectPtr pType = ResolveEntry(value, "Type");
    // Stricter than the resolver for kids: a Type that is present but not a name passes neither
    // test and gives null.
    if (pType.IsNull() || ResolveIsName(pType, "StructElem"))
        return ResolveProto<CWeakRef<CStructElem>>();
    if (ResolveIsName(pType, "StructTreeRoot"))
        return ResolveProto<CWeakRef<CStructTreeRoot>>();
    return nullptr;
}

// Any typed dictionary may be referred to, so the general lookup by Type and Subtype decides, and
// it gives null where neither is known.
const IContext* CStructTreeObjRef::GetType(const PDF::CObject* value) { return CTypedObject::GetType(value); }

// ---------------------------------------------------------------------------------------------
// Patterns, functions, shadings, decode parameters, encryption and signatures.

const IContext* CPattern::GetType(const PDF::CObject* value) {
    // A missing or non-numeric PatternType arrives as 0 and falls into the default, so it needs no
    // test of its own.
    switch (ResolveInteger(ResolveEntry(value, "PatternType"))) {
    case 1: return ResolvePlain<CTilingPattern>(value);
    case 2: return ResolvePlain<CShadingPattern>(value);
    default: return nullptr;
    }
}

const IContext* CFunction::GetType(const PDF::CObject* value) {
    if (IsAbsent(value))
        return ResolveProto<CNull>();
    // A value without a numeric FunctionType is no function: an array of functions, or any
    // other dictionary, is not taken for a sampled function.
    const PDF::CObjectPtr pFunctionType = ResolveEntry(value, "FunctionType");
    if (!IsInteger(pFunctionType.Get()) && !IsReal(pFunctionType.Get()))
        return nullptr;
    // Case 0 is a real function type, and ResolveInteger gives 0 for a missing entry too; without
    // the kind test above, such a value would come out as CType0Function. Type 1 does not exist
    // and gives null.
    switch (ResolveInteger(pFunctionType)) {
    case 0: return ResolvePlain<CType0Function>(value);
    case 2: return ResolvePlain<CType2Function>(value);
    case 3: return ResolvePlain<CType3Function>(value);
    case 4: return ResolvePlain<CType4Function>(value);
    default: return nullptr;
    }
}

// The valid types start at 1, so the 0 that stands for a missing ShadingType gives null. The value
// may be a dictionary or a stream, since ResolveEntry reads both.
const IContext* CShading::GetType(const PDF::CObject* value) {
    switch (ResolveInteger(ResolveEntry(value, "ShadingType"))) {
    case 1: return ResolvePlain<CType1Shading>(value);
    case 2: return ResolvePlain<CType2Shading>(value);
    case 3: return ResolvePlain<CType3Shading>(value);
    case 4: return ResolvePlain<CType4Shading>(value);
    case 5: return ResolvePlain<CType5Shading>(value);
    case 6: return ResolvePlain<CType6Shading>(value);
    case 7: return ResolvePlain<CType7Shading>(value);
    default: return nullptr;
    }
}

// The parameters do not name their filter, so the one telling entry is used. JBIG2 parameters
// without a globals stream get the general class.
const IContext* CDecodeParms::GetType(const PDF::CObject* value) {
    if (IsStream(ResolveEntry(value, "JBIG2Globals").Get()))
        return ResolvePlain<CJBIG2DecodeParms>(value);
    return ResolveProto<CDecodeParms>();
}

// Only the Standard handler has a class of its own; another Filter, or none, gives the general
// one.
const IContext* CEncrypt::GetType(const PDF::CObject* value) {
    if (ResolveIsName(ResolveEntry(value, "Filter"), "Standard"))
        return ResolvePlain<CEncryptStandard>(value);
    return ResolveProto<CEncrypt>();
}

const IContext* CSig::GetType(const PDF::CObject* value) {
    if (IsAbsent(value))
        return ResolveProto<CNull>();
    const PDF::CObjectPtr pReference = ResolveEntry(value, "Reference");
    if (IsArray(pReference.Get())) {
        const int n = GetSize(pReference.Get());
        // The references are read in order and the first known method wins: UR followed by DocMDP
        // gives CUR. Other methods, such as FieldMDP, and elements that are no dictionaries are
        // passed over.
        for (int i = 0; i < n; ++i) {
            const PDF::CObjectPtr pMethod = ResolveEntry(ResolveElement(pReference.Get(), i).Get(), "TransformMethod");
            if (ResolveIsName(pMethod, "DocMDP"))
                return ResolvePlain<CDocMDP>(value);
            if (ResolveIsName(pMethod, "UR"))
                return ResolvePlain<CUR>(value);
        }
    }
    // A signature without references, or with none of the two methods, is an ordinary document
    // signature.
    return ResolvePlain<CDocumentSig>(value);
}

// ---------------------------------------------------------------------------------------------
// Optional content, property lists and actions.

const IContext* CProperties::GetType(const PDF::CObject* value) {
    const PDF::CObjectPtr pType = ResolveEntry(value, "Type");
    if (ResolveIsName(pType, "OCG"))
        return ResolvePlain<COCGroup>(value);
    if (ResolveIsName(pType, "OCMD"))
        return ResolvePlain<COCMD>(value);
    // Metadata is recognised by its Subtype, and only after the two optional content types have
    // failed. Property lists are otherwise free in form, so anything else keeps the general class.
    if (ResolveIsName(ResolveEntry(value, "Subtype"), "XML"))
        return ResolvePlain<CMetadata>(value);
    return ResolveProto<CProperties>();
}

// Makes the same two tests as CProperties but has no metadata case; an unknown Type leaves the
// general class COC.
const IContext* COC::GetType(const PDF::CObject* value) {
    const PDF::CObjectPtr pType = ResolveEntry(value, "Type");
    if (ResolveIsName(pType, "OCG"))
        return ResolvePlain<COCGroup>(value);
    if (ResolveIsName(pType, "OCMD"))
        return ResolvePlain<COCMD>(value);
    return ResolveProto<COC>();
}

// Only actions with a class of their own are listed. Others, such as GoTo or Named, and an action
// without S get CAction, so null is not used for an unknown action.
const IContext* CAction::GetType(const PDF::CObject* value) {
    const char* sz = ResolveNameOf(ResolveEntry(value, "S"));
    if (!sz)
        return ResolveProto<CAction>();
    if (std::strcmp(sz, "GoToE") == 0)
        return ResolvePlain<CGoToEAction>(value);
    if (std::strcmp(sz, "URI") == 0)
        return ResolvePlain<CURIAction>(value);
    if (std::strcmp(sz, "JavaScript") == 0)
        return ResolvePlain<CJavaScriptAction>(value);
    if (std::strcmp(sz, "Hide") == 0)
        return ResolvePlain<CHideAction>(value);
    if (std::strcmp(sz, "SubmitForm") == 0)
        return ResolvePlain<CSubmitFormAction>(value);
    if (std::strcmp(sz, "ResetForm") == 0)
        return ResolvePlain<CResetFormAction>(value);
    return ResolveProto<CAction>();
}

// ---------------------------------------------------------------------------------------------
// Any dictionary, by its Type and then its Subtype.

const IContext* CTypedObject::GetType(const PDF::CObject* value) {
    struct SRow {
        const char* szName;
        const IContext* (*pGet)(const PDF::CObject*);
    };
    // Where Type alone does not settle the class, the row holds a resolver that reads more
    // entries. Pages and Page go by their name here and not by Kids as in CPageNode. Group leads
    // to CGroupAttrs because the value is then the group dictionary itself.
    static const SRow kTypes[] = {
        {"Catalog", &ResolvePlain<CCatalog>},
        {"Pages", &ResolvePlain<CPages>},
        {"Page", &ResolvePlain<CPage>},
        {"Filespec", &CFileSpecDict::GetType},
        {"EmbeddedFile", &ResolvePlain<CEmbeddedFile>},
        {"ExtGState", &ResolvePlain<CExtGState>},
        {"Pattern", &CPattern::GetType},
        {"XObject", &CXObject::GetType},
        {"Group", &CGroupAttrs::GetType},
        {"OCG", &ResolvePlain<COCGroup>},
        {"OCMD", &ResolvePlain<COCMD>},
        {"Font", &CFont::GetType},
        {"Encoding", &ResolvePlain<CDifferenceEncoding>},
        {"CMap", &ResolvePlain<CEmbeddedCMap>},
        {"FontDescriptor", &ResolvePlain<CFontDescriptor>},
        {"Mask", &ResolvePlain<CSMaskDict>},
        {"Outlines", &ResolvePlain<COutline>},
        {"Thread", &ResolvePlain<CThread>},
        {"Bead", &ResolvePlain<CBead>},
        {"Annot", &CAnnot::GetType},
        {"Border", &ResolvePlain<CBorderStyle>},
        {"Action", &CAction::GetType},
        {"Sig", &CSig::GetType},
        {"DocTimeStamp", &CSig::GetType},
        {"SigRef", &ResolvePlain<CSigRef>},
        {"DSS", &ResolvePlain<CDSS>},
        {"Metadata", &ResolvePlain<CMetadata>},
        {"StructTreeRoot", &ResolvePlain<CStructTreeRoot>},
        {"StructElem", &ResolvePlain<CStructElem>},
        {"MCR", &ResolvePlain<CMCR>},
        {"OBJR", &ResolvePlain<COBJR>},
        {"OutputIntent", &ResolvePlain<COutputIntent>},
        {"OPI", &ResolvePlain<COPI>},
    };
    // Used when Type does not help. The annotation rows lead to CAnnot, which reads Subtype again;
    // Redact and Projection are missing from its own table, so they come out as CUnknownAnnot and
    // not as null.
    static const SRow kSubtypes[] = {
        {"Image", &CImage::GetType},
        {"Form", &CForm::GetType},
        {"Type1", &ResolvePlain<CType1Font>},
        {"Type3", &ResolvePlain<CType3Font>},
        {"CIDFontType0", &CCIDFont::GetType},
        {"CIDFontType2", &CCIDFont::GetType},
        {"Type0", &ResolvePlain<CType0Font>},
        {"Text", &CAnnot::GetType},
        {"Link", &CAnnot::GetType},
        {"FreeText", &CAnnot::GetType},
        {"Line", &CAnnot::GetType},
        {"Square", &CAnnot::GetType},
        {"Circle", &CAnnot::GetType},
        {"Polygon", &CAnnot::GetType},
        {"PolyLine", &CAnnot::GetType},
        {"Highlight", &CAnnot::GetType},
        {"Underline", &CAnnot::GetType},
        {"Squiggly", &CAnnot::GetType},
        {"StrikeOut", &CAnnot::GetType},
        {"Caret", &CAnnot::GetType},
        {"Stamp", &CAnnot::GetType},
        {"Ink", &CAnnot::GetType},
        {"Popup", &CAnnot::GetType},
        {"FileAttachment", &CAnnot::GetType},
        {"Sound", &CAnnot::GetType},
        {"Movie", &CAnnot::GetType},
        {"Screen", &CAnnot::GetType},
        {"Widget", &CAnnot::GetType},
        {"PrinterMark", &CAnnot::GetType},
        {"TrapNet", &CAnnot::GetType},
        {"Watermark", &CAnnot::GetType},
        {"3D", &CAnnot::GetType},
        {"Redact", &CAnnot::GetType},
        {"Projection", &CAnnot::GetType},
        {"RichMedia", &CAnnot::GetType},
        {"XML", &ResolvePlain<CMetadata>},
    };
    // A known Type is final even if its function answers null: an XObject with Subtype PS gets no
    // type, and the second table is not tried. Only a Type that is missing, not a name or not
    // listed goes on to Subtype, so an unlisted Type with Subtype Link still gives CLinkAnnot.
    if (const char* sz = ResolveNameOf(ResolveEntry(value, "Type"))) {
        for (const SRow& r : kTypes)
            if (std::strcmp(sz, r.szName) == 0)
                return r.pGet(value);
    }
    if (const char* sz = ResolveNameOf(ResolveEntry(value, "Subtype"))) {
        for (const SRow& r : kSubtypes)
            if (std::strcmp(sz, r.szName) == 0)
                return r.pGet(value);
    }
    return nullptr;
}

}  // namespace CTX
