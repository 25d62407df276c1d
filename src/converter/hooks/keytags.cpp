// The role tables of the converter (constant data).
#include "converter/hooks/keytags.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "base/limits.h"
#include "pdf/objects/utilities.h"

namespace PDF {

// Each Tag table down to MeasureTag has nothing but the terminator row, so its contents tell
// nothing and its address is its identity. Code must compare the pointer, as IsNumbersRole does.
// FindKeyTag on such a table finds no row and returns null, so a tag names a role without giving
// any keys to follow.
const KeyTableEntry NumberTag[] = {{nullptr, nullptr}};
const KeyTableEntry IntegerTag[] = {{nullptr, nullptr}};
const KeyTableEntry NumberArrayTag[] = {{nullptr, nullptr}};
const KeyTableEntry PathTag[] = {{nullptr, nullptr}};
// Has the same contents as NumberArrayTag but another address, so page boxes can be told from
// other number arrays. IsNumbersRole accepts both.
const KeyTableEntry PageBoxTag[] = {{nullptr, nullptr}};
const KeyTableEntry ColorSpaceTag[] = {{nullptr, nullptr}};
const KeyTableEntry ICCProfileTag[] = {{nullptr, nullptr}};
const KeyTableEntry XObjectTag[] = {{nullptr, nullptr}};
const KeyTableEntry PatternTag[] = {{nullptr, nullptr}};
const KeyTableEntry ImageMaskTag[] = {{nullptr, nullptr}};
const KeyTableEntry ImageSoftMaskTag[] = {{nullptr, nullptr}};
const KeyTableEntry AlternateImagesTag[] = {{nullptr, nullptr}};
const KeyTableEntry OPITag[] = {{nullptr, nullptr}};
const KeyTableEntry ReferenceXObjectTag[] = {{nullptr, nullptr}};
const KeyTableEntry GroupAttributesTag[] = {{nullptr, nullptr}};
const KeyTableEntry ThumbnailTag[] = {{nullptr, nullptr}};
const KeyTableEntry DestTag[] = {{nullptr, nullptr}};
const KeyTableEntry RemoteDestTag[] = {{nullptr, nullptr}};
const KeyTableEntry FileSpecTag[] = {{nullptr, nullptr}};
const KeyTableEntry AssociatedFilesTag[] = {{nullptr, nullptr}};
const KeyTableEntry ActionTargetTag[] = {{nullptr, nullptr}};
const KeyTableEntry AppearanceTag[] = {{nullptr, nullptr}};
const KeyTableEntry FieldValueTag[] = {{nullptr, nullptr}};
const KeyTableEntry BorderEffectTag[] = {{nullptr, nullptr}};
const KeyTableEntry FixedPrintTag[] = {{nullptr, nullptr}};
const KeyTableEntry WidthsTag[] = {{nullptr, nullptr}};
const KeyTableEntry VerticalWidthsTag[] = {{nullptr, nullptr}};
const KeyTableEntry EncodingTag[] = {{nullptr, nullptr}};
// Kept apart from EncodingTag and CIDFontEncodingTag: the encoding of a simple font maps codes to
// glyph names, while that of a composite font is a CMap.
const KeyTableEntry SimpleFontEncodingTag[] = {{nullptr, nullptr}};
const KeyTableEntry CIDFontEncodingTag[] = {{nullptr, nullptr}};
const KeyTableEntry CIDSystemInfoTag[] = {{nullptr, nullptr}};
const KeyTableEntry CharProcsTag[] = {{nullptr, nullptr}};
const KeyTableEntry FDTag[] = {{nullptr, nullptr}};
const KeyTableEntry FontStyleTag[] = {{nullptr, nullptr}};
const KeyTableEntry FontFileTag[] = {{nullptr, nullptr}};
const KeyTableEntry PropertyListTag[] = {{nullptr, nullptr}};
const KeyTableEntry OcgArrayTag[] = {{nullptr, nullptr}};
const KeyTableEntry SignatureReferencesTag[] = {{nullptr, nullptr}};
const KeyTableEntry SignatureReferenceTag[] = {{nullptr, nullptr}};
const KeyTableEntry StructTextTag[] = {{nullptr, nullptr}};
const KeyTableEntry StructContentObjectTag[] = {{nullptr, nullptr}};
const KeyTableEntry OutlinesTag[] = {{nullptr, nullptr}};
const KeyTableEntry OutlineItemTag[] = {{nullptr, nullptr}};
const KeyTableEntry DocumentInfoTag[] = {{nullptr, nullptr}};
const KeyTableEntry CollectionTag[] = {{nullptr, nullptr}};
const KeyTableEntry MarkInfoTag[] = {{nullptr, nullptr}};
const KeyTableEntry ThreadsTag[] = {{nullptr, nullptr}};
const KeyTableEntry SpiderInfoTag[] = {{nullptr, nullptr}};
const KeyTableEntry ViewerPreferencesTag[] = {{nullptr, nullptr}};
const KeyTableEntry DestsTag[] = {{nullptr, nullptr}};
const KeyTableEntry DestsNamesTag[] = {{nullptr, nullptr}};
const KeyTableEntry PageLabelsTag[] = {{nullptr, nullptr}};
const KeyTableEntry PieceInfoTag[] = {{nullptr, nullptr}};
const KeyTableEntry BeadsTag[] = {{nullptr, nullptr}};
const KeyTableEntry TransitionTag[] = {{nullptr, nullptr}};
const KeyTableEntry BoxColorInfoTag[] = {{nullptr, nullptr}};
const KeyTableEntry MeasureTag[] = {{nullptr, nullptr}};

// A row pairs a dictionary key with the role of the value under it. Links hold plain addresses, so
// a table may point to one defined further down, given an earlier declaration. Pages leads to
// PageKeys, so MediaBox or Resources on a page tree node gets the same role as on a page.
const KeyTableEntry CatalogKeys[] = {
    {"Pages", PageKeys},
    {"PageLabels", PageLabelsTag},
    {"Names", NamesKeys},
    {"Dests", DestsTag},
    {"ViewerPreferences", ViewerPreferencesTag},
    {"Outlines", OutlinesTag},
    {"Threads", ThreadsTag},
    {"AA", AdditionalActionsKeys},
    {"OpenAction", ActionKeys},
    {"AcroForm", AcroFormKeys},
    {"StructTreeRoot", StructTreeRootKeys},
    {"MarkInfo", MarkInfoTag},
    {"SpiderInfo", SpiderInfoTag},
    {"OutputIntents", OutputIntentKeys},
    {"PieceInfo", PieceInfoTag},
    {"Perms", PermsKeys},
    {"OCProperties", OptionalContentKeys},
    {"Collection", CollectionTag},
    {nullptr, nullptr},
};
// Annots leads to AnnotationKeys, whose P row leads back here. The role graph has cycles, so code
// that follows links through a document needs its own way to stop.
const KeyTableEntry PageKeys[] = {
    {"MediaBox", PageBoxTag},
    {"CropBox", PageBoxTag},
    {"BleedBox", PageBoxTag},
    {"TrimBox", PageBoxTag},
    {"ArtBox", PageBoxTag},
    {"Resources", ResourcesKeys},
    {"BoxColorInfo", BoxColorInfoTag},
    {"Group", GroupAttributesTag},
    {"B", BeadsTag},
    {"Trans", TransitionTag},
    {"Annots", AnnotationKeys},
    {"AA", AdditionalActionsKeys},
    {"PieceInfo", PieceInfoTag},
    {"SeparationInfo", SeparationInfoKeys},
    {"Thumb", ThumbnailTag},
    {"VP", ViewportKeys},
    {nullptr, nullptr},
};
// One table covers the different annotation subtypes, and also field entries such as V and DV,
// since a widget may be merged with its form field in PDF. Popup, Parent and IRT point back to
// this table because their values are treated as annotations too.
const KeyTableEntry AnnotationKeys[] = {
    {"BS", BorderStyleKeys},
    {"AP", AppearanceTag},
    {"A", ActionKeys},
    {"AA", AdditionalActionsKeys},
    {"DR", ResourcesKeys},
    {"Popup", AnnotationKeys},
    {"Parent", AnnotationKeys},
    {"IRT", AnnotationKeys},
    {"PA", ActionKeys},
    {"BE", BorderEffectTag},
    {"MK", AppearanceCharacteristicsKeys},
    {"FixedPrint", FixedPrintTag},
    {"Dest", DestTag},
    {"RO", FormKeys},
    {"FS", FileSpecTag},
    {"Rect", NumberArrayTag},
    {"P", PageKeys},
    {"V", FieldValueTag},
    {"DV", FieldValueTag},
    {"C", NumberArrayTag},
    {"Border", NumberArrayTag},
    {"QuadPoints", NumberArrayTag},
    {"CL", NumberArrayTag},
    {"RD", NumberArrayTag},
    {"L", NumberArrayTag},
    {"IC", NumberArrayTag},
    {"LL", NumberTag},
    {"LLE", NumberTag},
    {"LLO", NumberTag},
    {"CO", NumberArrayTag},
    {"Vertices", NumberArrayTag},
    {"Path", PathTag},
    {"InkList", PathTag},
    {"BC", NumberArrayTag},
    {"BG", NumberArrayTag},
    {nullptr, nullptr},
};
const KeyTableEntry BorderStyleKeys[] = {
    {"W", NumberTag},
    {"D", NumberArrayTag},
    {nullptr, nullptr},
};
const KeyTableEntry AppearanceCharacteristicsKeys[] = {
    {"I", FormKeys},
    {nullptr, nullptr},
};
// A key has meaning only within its table: D is a destination here, a dash array in
// BorderStyleKeys, a configuration in OptionalContentKeys and an integer in NumberFormatKeys. Look
// a key up in the table of the dictionary that holds it.
const KeyTableEntry ActionKeys[] = {
    {"D", DestTag},
    {"T", ActionTargetTag},
    {"F", FileSpecTag},
    {"Fields", FieldKeys},
    {nullptr, nullptr},
};
// The row "*" matches whatever key is asked for, so each trigger event in the dictionary leads to
// ActionKeys without being named.
const KeyTableEntry AdditionalActionsKeys[] = {
    {"*", ActionKeys},
    {nullptr, nullptr},
};
const KeyTableEntry AcroFormKeys[] = {
    {"DR", ResourcesKeys},
    {"Fields", FieldKeys},
    {nullptr, nullptr},
};
const KeyTableEntry FieldKeys[] = {
    {"Kids", FieldKeys},
    {"AA", AdditionalActionsKeys},
    {"V", FieldValueTag},
    {"DV", FieldValueTag},
    {nullptr, nullptr},
};
// Resources are reached in two steps, because the names in each category are chosen by the
// document. For example, Font gives FontResourceKeys, then F1 matches its "*" row and gives
// FontKeys, where FontDescriptor gives FontDescriptorKeys. A category without a row, such as
// ProcSet, gives null.
const KeyTableEntry ResourcesKeys[] = {
    {"ExtGState", ExtGStateResourceKeys},
    {"ColorSpace", ColorSpaceResourceKeys},
    {"Pattern", PatternResourceKeys},
    {"Shading", ShadingResourceKeys},
    {"XObject", XObjectResourceKeys},
    {"Font", FontResourceKeys},
    {"Properties", PropertiesResourceKeys},
    // (A form's default resources may name encodings that its fonts take.)
    {"Encoding", EncodingResourceKeys},
    {nullptr, nullptr},
};
const KeyTableEntry EncodingResourceKeys[] = {
    {"*", SimpleFontEncodingTag},
    {nullptr, nullptr},
};
const KeyTableEntry ExtGStateResourceKeys[] = {
    {"*", ExtGStateKeys},
    {nullptr, nullptr},
};
const KeyTableEntry ColorSpaceResourceKeys[] = {
    {"*", ColorSpaceTag},
    {nullptr, nullptr},
};
const KeyTableEntry PatternResourceKeys[] = {
    {"*", PatternTag},
    {nullptr, nullptr},
};
const KeyTableEntry ShadingResourceKeys[] = {
    {"*", ShadingKeys},
    {nullptr, nullptr},
};
const KeyTableEntry XObjectResourceKeys[] = {
    {"*", XObjectTag},
    {nullptr, nullptr},
};
const KeyTableEntry FontResourceKeys[] = {
    {"*", FontKeys},
    {nullptr, nullptr},
};
const KeyTableEntry PropertiesResourceKeys[] = {
    {"*", PropertyListTag},
    {nullptr, nullptr},
};
const KeyTableEntry ExtGStateKeys[] = {
    {"SMask", SoftMaskKeys},
    {nullptr, nullptr},
};
const KeyTableEntry SoftMaskKeys[] = {
    {"G", XObjectTag},
    {nullptr, nullptr},
};
const KeyTableEntry TransparencyGroupKeys[] = {
    {"CS", ColorSpaceTag},
    {nullptr, nullptr},
};
// PatternTag has no keys of its own, as the two kinds of pattern hold different entries. This
// table and TilingPatternKeys supply them, and the choice depends on the pattern object, not on
// the key that led to it.
const KeyTableEntry ShadingPatternKeys[] = {
    {"Shading", ShadingKeys},
    {"ExtGState", ExtGStateKeys},
    {"Matrix", NumberArrayTag},
    {nullptr, nullptr},
};
const KeyTableEntry TilingPatternKeys[] = {
    {"BBox", NumberArrayTag},
    {"Matrix", NumberArrayTag},
    {nullptr, nullptr},
};
const KeyTableEntry ShadingKeys[] = {
    {"ColorSpace", ColorSpaceTag},
    {"Function", FunctionKeys},
    {"Domain", NumberArrayTag},
    {"Matrix", NumberArrayTag},
    {"Coords", NumberArrayTag},
    {nullptr, nullptr},
};
// A stitching function holds further functions under Functions, hence the link to itself, which
// covers nesting of any depth.
const KeyTableEntry FunctionKeys[] = {
    {"Functions", FunctionKeys},
    {nullptr, nullptr},
};
// Mask and SMask have different tags because in PDF a Mask may be an array of colour ranges as
// well as an image, while SMask is an image.
const KeyTableEntry ImageKeys[] = {
    {"ColorSpace", ColorSpaceTag},
    {"Mask", ImageMaskTag},
    {"Alternates", AlternateImagesTag},
    {"SMask", ImageSoftMaskTag},
    {"OPI", OPITag},
    {nullptr, nullptr},
};
const KeyTableEntry FormKeys[] = {
    {"FormType", IntegerTag},
    {"BBox", NumberArrayTag},
    {"Matrix", NumberArrayTag},
    {"Resources", ResourcesKeys},
    {"Group", GroupAttributesTag},
    {"Ref", ReferenceXObjectTag},
    {"PieceInfo", PieceInfoTag},
    {"OPI", OPITag},
    {nullptr, nullptr},
};
// Serves composite fonts, their descendants and simple fonts alike, so DescendantFonts links back
// here. Widths is a flat array and takes NumberArrayTag, whereas W and W2 mix numbers with nested
// arrays and have tags of their own.
const KeyTableEntry FontKeys[] = {
    {"FontDescriptor", FontDescriptorKeys},
    {"CharProcs", CharProcsTag},
    {"FontBBox", NumberArrayTag},
    {"FontMatrix", NumberArrayTag},
    {"Resources", ResourcesKeys},
    {"CIDSystemInfo", CIDSystemInfoTag},
    {"Encoding", EncodingTag},
    {"DescendantFonts", FontKeys},
    {"Widths", NumberArrayTag},
    {"DW", NumberTag},
    {"W", WidthsTag},
    {"DW2", NumberArrayTag},
    {"W2", VerticalWidthsTag},
    {nullptr, nullptr},
};
// A Type 3 font is a simple font, so its Encoding can take SimpleFontEncodingTag at once. FontKeys
// has the general EncodingTag there, because it also covers composite fonts.
const KeyTableEntry Type3FontKeys[] = {
    {"FontDescriptor", FontDescriptorKeys},
    {"Resources", ResourcesKeys},
    {"Encoding", SimpleFontEncodingTag},
    {"FontMatrix", NumberArrayTag},
    {"FontBBox", NumberArrayTag},
    {"Widths", NumberArrayTag},
    {nullptr, nullptr},
};
const KeyTableEntry FontDescriptorKeys[] = {
    {"FontBBox", NumberArrayTag},
    {"FontWeight", NumberTag},
    {"ItalicAngle", NumberTag},
    {"Ascent", NumberTag},
    {"Descent", NumberTag},
    {"Leading", NumberTag},
    {"CapHeight", NumberTag},
    {"XHeight", NumberTag},
    {"StemV", NumberTag},
    {"StemH", NumberTag},
    {"AvgWidth", NumberTag},
    {"MaxWidth", NumberTag},
    {"MissingWidth", NumberTag},
    {"FontFile", FontFileTag},
    {"FontFile2", FontFileTag},
    {"FontFile3", FontFileTag},
    {"Style", FontStyleTag},
    {"FD", FDTag},
    {nullptr, nullptr},
};
const KeyTableEntry DeviceNAttributesKeys[] = {
    {"Colorants", ColorantsKeys},
    {nullptr, nullptr},
};
const KeyTableEntry ColorantsKeys[] = {
    {"*", ColorSpaceTag},
    {nullptr, nullptr},
};
const KeyTableEntry SeparationInfoKeys[] = {
    {"ColorSpace", ColorSpaceTag},
    {nullptr, nullptr},
};
const KeyTableEntry OutputIntentKeys[] = {
    {"DestOutputProfile", ICCProfileTag},
    {nullptr, nullptr},
};
const KeyTableEntry OptionalContentKeys[] = {
    {"D", OptionalContentConfigKeys},
    {"Configs", OptionalContentConfigKeys},
    {nullptr, nullptr},
};
// Has no keys but is still a role: its address tells a configuration dictionary from an unknown
// value, for which the lookup gives null.
const KeyTableEntry OptionalContentConfigKeys[] = {
    {nullptr, nullptr},
};
const KeyTableEntry PermsKeys[] = {
    {"DocMDP", DocMDPKeys},
    {nullptr, nullptr},
};
const KeyTableEntry DocMDPKeys[] = {
    {"Reference", SignatureReferencesTag},
    {nullptr, nullptr},
};
const KeyTableEntry SignatureKeys[] = {
    {"Reference", SignatureReferencesTag},
    {nullptr, nullptr},
};
const KeyTableEntry StructTreeRootKeys[] = {
    {"K", StructElemKeys},
    {"IDTree", IdTreeKeys},
    {"ParentTree", NumberTreeKeys},
    {nullptr, nullptr},
};
// K and P link to this same table, so the tree can be followed down and up. In PDF, K may also
// hold marked-content and object references. Those carry a Type, MCR or OBJR, by which
// ClassifyObject gives them their own tables.
const KeyTableEntry StructElemKeys[] = {
    {"K", StructElemKeys},
    {"P", StructElemKeys},
    {"Alt", StructTextTag},
    {"ActualText", StructTextTag},
    {nullptr, nullptr},
};
// In PDF, Names alternates ID strings with structure elements, so the role given here concerns the
// second item of each pair. Kids stays in this table for deeper nodes.
const KeyTableEntry IdTreeKeys[] = {
    {"Names", StructElemKeys},
    {"Kids", IdTreeKeys},
    {nullptr, nullptr},
};
const KeyTableEntry ObjectReferenceKeys[] = {
    {"Pg", PageKeys},
    {"Obj", StructContentObjectTag},
    {nullptr, nullptr},
};
const KeyTableEntry MarkedContentReferenceKeys[] = {
    {"Pg", PageKeys},
    {"Stm", FormKeys},
    {"StmOwn", StructContentObjectTag},
    {nullptr, nullptr},
};
// The order of rows matters: FindKeyTag takes the first match, so Dests must stand before "*".
// With the two swapped, Dests would get NameTreeKeys like the other name trees.
const KeyTableEntry NamesKeys[] = {
    {"Dests", DestsTreeKeys},
    {"*", NameTreeKeys},
    {nullptr, nullptr},
};
// The root of the tree and its nodes have separate tables. From here any key leads to
// DestsTreeNodeKeys, which then links to itself, so the role stays the same at every depth below
// the root. NameTreeKeys and NumberTreeKeys have the same shape, and only the addresses tell the
// kinds of tree apart.
const KeyTableEntry DestsTreeKeys[] = {
    {"*", DestsTreeNodeKeys},
    {nullptr, nullptr},
};
const KeyTableEntry DestsTreeNodeKeys[] = {
    {"*", DestsTreeNodeKeys},
    {nullptr, nullptr},
};
const KeyTableEntry NameTreeKeys[] = {
    {"*", NameTreeNodeKeys},
    {nullptr, nullptr},
};
const KeyTableEntry NameTreeNodeKeys[] = {
    {"*", NameTreeNodeKeys},
    {nullptr, nullptr},
};
const KeyTableEntry NumberTreeKeys[] = {
    {"*", NumberTreeNodeKeys},
    {nullptr, nullptr},
};
const KeyTableEntry NumberTreeNodeKeys[] = {
    {"*", NumberTreeNodeKeys},
    {nullptr, nullptr},
};
const KeyTableEntry ViewportKeys[] = {
    {"BBox", NumberArrayTag},
    {"Measure", MeasureTag},
    {nullptr, nullptr},
};
// MeasureTag lists no keys, since a measure dictionary is either geospatial or rectilinear. This
// table and RectilinearMeasureKeys hold the entries of the two kinds.
const KeyTableEntry GeoMeasureKeys[] = {
    {"Bounds", NumberArrayTag},
    {"GPTS", NumberArrayTag},
    {"LPTS", NumberArrayTag},
    {"PCSM", NumberArrayTag},
    {nullptr, nullptr},
};
const KeyTableEntry RectilinearMeasureKeys[] = {
    {"X", NumberFormatKeys},
    {"Y", NumberFormatKeys},
    {"D", NumberFormatKeys},
    {"A", NumberFormatKeys},
    {"T", NumberFormatKeys},
    {"S", NumberFormatKeys},
    {"O", NumberArrayTag},
    {"CYX", NumberTag},
    {nullptr, nullptr},
};
const KeyTableEntry NumberFormatKeys[] = {
    {"C", NumberTag},
    {"D", IntegerTag},
    {nullptr, nullptr},
};

// Scans the table from the top and returns the link of the first matching row. Names are compared
// exactly, with case. Null means a null argument or no match, which is also the result for every
// key of a bare tag. For example, NamesKeys with "Dests" gives DestsTreeKeys, and with
// "JavaScript" gives NameTreeKeys through "*".
const KeyTableEntry* FindKeyTag(const void* pTable, const char* szKey) {
    if (pTable == nullptr || szKey == nullptr)
        return nullptr;
    // The row with a null key is the only end mark, as the size of the table is not known here. A
    // table without it would be read past its end.
    for (const KeyTableEntry* p = static_cast<const KeyTableEntry*>(pTable); p->key != nullptr; ++p) {
        // Only the first character is tested for the wildcard, so a row whose key begins with an
        // asterisk matches everything, and rows after it cannot be reached.
        if (p->key[0] == '*' || std::strcmp(p->key, szKey) == 0)
            return p->link;
    }
    return nullptr;
}

namespace {

// Pairs a Type or Subtype name with its role. The name must not be null, because ClassifyObject
// passes it to strcmp, but the tag may be. These arrays are walked by range, so they need no
// terminator row.
struct SClassEntry {
    const char* name;
    const KeyTableEntry* tag;
};

// Searched before the subtypes. XObject is not listed, so an image or form with that Type goes on
// to kRolesBySubtype and gets its role there.
const SClassEntry kRolesByType[] = {
    {"Catalog", CatalogKeys}, {"Page", PageKeys}, {"Filespec", FileSpecTag}, {"ExtGState", ExtGStateKeys},
    {"Pattern", PatternTag}, {"OCG", OcgArrayTag}, {"Font", FontKeys}, {"Encoding", SimpleFontEncodingTag},
    {"CMap", CIDFontEncodingTag}, {"FontDescriptor", FontDescriptorKeys}, {"Mask", SoftMaskKeys},
    {"Outlines", OutlinesTag}, {"Thread", ThreadsTag}, {"Bead", BeadsTag}, {"Annot", AnnotationKeys},
    {"Action", ActionKeys}, {"Sig", SignatureKeys}, {"DocTimeStamp", SignatureKeys},
    {"SigRef", SignatureReferencesTag}, {"StructTreeRoot", StructTreeRootKeys}, {"StructElem", StructElemKeys},
    {"MCR", MarkedContentReferenceKeys}, {"OBJR", ObjectReferenceKeys}, {"OutputIntent", OutputIntentKeys},
    {"OPI", OPITag},
};

// The two CIDFont rows have a null tag, so Subtype alone gives such a font no role. With Type set
// to Font, it has already got FontKeys from kRolesByType.
const SClassEntry kRolesBySubtype[] = {
    {"Image", ImageKeys}, {"Form", FormKeys}, {"Type1", FontKeys}, {"Type3", FontKeys},
    {"CIDFontType0", nullptr}, {"CIDFontType2", nullptr}, {"Type0", FontKeys},
};

// Needed because Type is optional in an annotation dictionary, so often the Subtype is all there
// is to recognise one by.
const char* const kAnnotationSubtypes[] = {
    "Text", "Link", "FreeText", "Line", "Square", "Circle", "Polygon", "PolyLine", "Highlight", "Underline",
    "Squiggly", "StrikeOut", "Caret", "Stamp", "Ink", "Popup", "FileAttachment", "Sound", "Movie", "Screen",
    "Widget", "PrinterMark", "TrapNet", "Watermark", "3D", "Redact", "Projection", "RichMedia",
};

} // namespace

bool IsAnnotationSubtype(const char* szSubtype) {
    for (const char* szName : kAnnotationSubtypes)
        if (szSubtype != nullptr && std::strcmp(szName, szSubtype) == 0)
            return true;
    return false;
}

// Compares addresses, as the tags all have equal contents. PathTag is not among them, so InkList
// and Path do not count as number roles here. A null role gives false.
bool IsNumbersRole(const void* pRole) {
    return pRole == NumberTag || pRole == IntegerTag || pRole == NumberArrayTag || pRole == PageBoxTag ||
           pRole == WidthsTag || pRole == VerticalWidthsTag;
}

// True only if Type is absent and S names one of the listed action types. So S GoTo alone gives
// true, while the same dictionary with Type Action gives false, as does an S outside the list.
bool IsActionWithoutType(CObject* pObject) {
    static const char* const kActionTypes[] = {
        "GoTo",      "GoToR",       "GoToE",     "GoToDp", "Launch", "Thread",      "URI",
        "Sound",     "Movie",       "Hide",      "Named",  "SubmitForm", "ResetForm", "ImportData",
        "JavaScript", "SetOCGState", "Rendition", "Trans",  "GoTo3DView", "RichMediaExecute", "SetState",
        "NOP",
    };
    if (pObject == nullptr || !GetEntry(pObject, "Type").IsNull())
        return false;
    CObjectPtr pS = GetEntry(pObject, "S");
    const char* szS = pS.IsNull() ? nullptr : pS->GetName();
    if (szS == nullptr)
        return false;
    for (const char* szType : kActionTypes)
        if (std::strcmp(szType, szS) == 0)
            return true;
    return false;
}

// These are the forms a PDF destination can take: an explicit array, or a string or name for a
// named destination. Only the kind of object is tested, not whether the array is well formed or
// the name exists.
bool IsDestinationValue(CObject* pObject) {
    return pObject != nullptr && (pObject->IsArray() || pObject->IsString() || pObject->IsName());
}

// Looser than IsActionWithoutType: any name will do for S, and Type may be absent or Action. A
// different Type rules the object out, since other dictionaries use an S entry too.
bool IsActionDictionary(CObject* pObject) {
    if (pObject == nullptr || !pObject->IsDictionary() || pObject->IsStream())
        return false;
    CObjectPtr pS = DirectValue(GetEntry(pObject, "S").Get());
    CObjectPtr pType = DirectValue(GetEntry(pObject, "Type").Get());
    return !pS.IsNull() && pS->IsName() && (pType.IsNull() || IsName(pType.Get(), "Action"));
}

// Stops at the first key outside the list: with entries S and D and the list {"S"}, it returns
// true at D. An empty dictionary gives false, and so does a null or non-dictionary object, so
// false alone does not prove that a dictionary was given.
bool HasEntriesBeside(CObject* pDictionary, std::initializer_list<const char*> keys) {
    if (pDictionary == nullptr || !pDictionary->IsDictionary())
        return false;
    // Positions come from GetNext and are compared with GetEnd for inequality, so nothing here
    // relies on them being consecutive.
    for (int nPos = pDictionary->GetBegin(); nPos != pDictionary->GetEnd(); nPos = pDictionary->GetNext(nPos)) {
        const char* szKey = pDictionary->GetKey(nPos);
        if (szKey != nullptr &&
            std::none_of(keys.begin(), keys.end(), [szKey](const char* sz) { return std::strcmp(sz, szKey) == 0; }))
            return true;
    }
    return false;
}

// Tries Type, then Subtype, then the annotation subtypes. An unlisted Type does not end the
// search: Type XObject with Subtype Form gives FormKeys. Null means that no role is known, so
// callers must test for it.
const KeyTableEntry* ClassifyObject(CObject* pObject) {
    if (pObject == nullptr)
        return nullptr;
    CObjectPtr pType = GetEntry(pObject, "Type");
    if (const char* szType = pType.IsNull() ? nullptr : pType->GetName()) {
        for (const SClassEntry& entry : kRolesByType)
            if (std::strcmp(entry.name, szType) == 0)
                return entry.tag;
    }
    CObjectPtr pSubtype = GetEntry(pObject, "Subtype");
    const char* szSubtype = pSubtype.IsNull() ? nullptr : pSubtype->GetName();
    if (szSubtype == nullptr)
        return nullptr;
    for (const SClassEntry& entry : kRolesBySubtype)
        if (std::strcmp(entry.name, szSubtype) == 0)
            return entry.tag;
    // Comes last, so a name in kRolesBySubtype is settled before the annotation list is consulted.
    return IsAnnotationSubtype(szSubtype) ? AnnotationKeys : nullptr;
}

// Returns the array element as it stands, which may be a reference, so HasCIDFontDescendant passes
// it through DirectValue. The size is checked first because an empty array has no element 0. A
// missing or empty array gives a null pointer.
CObjectPtr FirstDescendant(CObject* pFont) {
    CObjectPtr pArray = DirectValue(GetEntry(pFont, "DescendantFonts").Get());
    if (pArray.IsNull() || !pArray->IsArray() || pArray->GetSize() == 0)
        return CObjectPtr();
    return (*pArray)[0];
}

bool IsCIDFontSubtype(CObject* pSubtype) {
    return IsName(pSubtype, "CIDFontType0") || IsName(pSubtype, "CIDFontType2");
}

// Looks at the first descendant only, as a composite font has just one in PDF. The comparison with
// pFont rejects a font that lists itself as its own descendant.
bool HasCIDFontDescendant(CObject* pFont) {
    CObjectPtr pDescendant = DirectValue(FirstDescendant(pFont).Get());
    if (pDescendant.IsNull() || !pDescendant->IsDictionary() || pDescendant->IsStream() || pDescendant.Get() == pFont)
        return false;
    return IsCIDFontSubtype(DirectValue(GetEntry(pDescendant.Get(), "Subtype").Get()).Get());
}

// Returns the last reference, not the value it points to, so the caller keeps the indirect object.
// For a -> b -> 5 the result is b. A direct object is returned unchanged, and null stays null.
CObjectPtr LastOfReferenceChain(CObject* pObject) {
    CObjectPtr p(pObject);
    for (int nLinks = 0; !p.IsNull() && p->GetType() == eIndirect; ++nLinks) {
        CObjectPtr pValue = p->GetValueObject();
        // Tested before the limit, so a chain that ends exactly there still succeeds. Were the
        // limit 3, four references in a row would give the fourth, and a fifth would give null.
        if (pValue.IsNull() || pValue->GetType() != eIndirect)
            return p;
        // Ends a chain that loops, such as a -> b -> a, which would otherwise keep this running
        // for ever.
        if (nLinks == kMaxReferenceChain)
            return CObjectPtr();
        p = pValue;
    }
    return p;
}

// PaintType 2 marks an uncoloured tiling pattern in PDF, whose colour is given where it is used. A
// real number is accepted beside an integer, so 2.0 counts too. A shading pattern has no PaintType
// and gives false.
bool IsUncolouredTilingPattern(CObject* pPattern) {
    CObjectPtr pPaintType = DirectValue(GetEntry(DirectValue(pPattern).Get(), "PaintType").Get());
    return !pPaintType.IsNull() && (pPaintType->GetType() == eInteger || pPaintType->GetType() == eReal) &&
           pPaintType->GetIntegerValue() == 2;
}

// Follows one reference at most. A direct object comes back as it is, and a reference to a direct
// value gives that value. A reference to another reference gives null, unlike in
// LastOfReferenceChain. The result is therefore never itself a reference, but it can be null and
// must be tested.
CObjectPtr DirectValue(CObject* pObject) {
    if (pObject == nullptr)
        return CObjectPtr();
    if (pObject->GetType() != eIndirect)
        return CObjectPtr(pObject);
    CObjectPtr pValue = pObject->GetValueObject();
    if (!pValue.IsNull() && pValue->GetType() == eIndirect)
        return CObjectPtr();
    return pValue;
}

bool IsStandardRenderingIntent(const char* szName) {
    if (szName == nullptr)
        return false;
    for (const char* sz : {"RelativeColorimetric", "AbsoluteColorimetric", "Perceptual", "Saturation"})
        if (std::strcmp(szName, sz) == 0)
            return true;
    return false;
}

// The reverse of DeviceFamilyOfName. Its -1 for an unknown name falls outside the range and gives
// null here, so the two can be chained without a check between them.
const char* DeviceNameOfFamily(int nFamily) {
    static const char* const kNames[3] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
    return nFamily >= 0 && nFamily < 3 ? kNames[nFamily] : nullptr;
}

// Accepts the short names that inline images use as well as the full ones. G gives 0, which
// DeviceNameOfFamily turns into DeviceGray, so a round trip expands the abbreviation. The numbers
// must keep to the order of kNames there.
int DeviceFamilyOfName(CObject* pName) {
    if (pName == nullptr || !pName->IsName())
        return -1;
    const char* sz = pName->GetName();
    if (std::strcmp(sz, "G") == 0 || std::strcmp(sz, "DeviceGray") == 0)
        return 0;
    if (std::strcmp(sz, "RGB") == 0 || std::strcmp(sz, "DeviceRGB") == 0)
        return 1;
    if (std::strcmp(sz, "CMYK") == 0 || std::strcmp(sz, "DeviceCMYK") == 0)
        return 2;
    return -1;
}

// Resolves a reference, then hands the name to the overload for strings, which does the
// comparison. A literal nullptr would fit both overloads equally, so such a call needs a typed
// pointer to compile.
bool IsStandardRenderingIntent(CObject* pValue) {
    CObjectPtr pName = DirectValue(pValue);
    return !pName.IsNull() && pName->IsName() && IsStandardRenderingIntent(pName->GetName());
}

} // namespace PDF
