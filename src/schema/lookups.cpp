// The field lookups written by hand: the page, the annotation base, the form-field base, the
// catalog, the document information and the optional-content order. Their rules go beyond a
// field list: keys sharing a type, a type chosen by the value's kind or by the form of a
// string, an index-dependent element type, a type for every unlisted string entry.
#include <cstring>

#include "pdf/objects/string.h"
#include "schema/schema.h"

namespace CTX {

namespace {

// Exact, case-sensitive comparison. Neither pointer may be null, which is why each keyed lookup
// below returns on a null key before its first test.
bool LookupKeyIs(const char* key, const char* szName) { return std::strcmp(key, szName) == 0; }

// For keys that share one type. The key must not be null, since strcmp reads it at once.
bool LookupKeyIn(const char* key, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (std::strcmp(key, n) == 0)
            return true;
    return false;
}

// Passes the value to GetType of T's wrapper, so the answer may depend on the value. LookupProto
// is the counterpart that never sees the value.
template <class T>
const IContext* LookupPlain(const PDF::CObject* value) {
    return CUnique<T>::GetType(value);
}

// Answers the instance of T whatever the value is; used where the key alone settles the type.
template <class T>
const IContext* LookupProto() {
    return CUnique<T>::GetInstance();
}

// The ranges are spelled out so that the result does not follow the C locale, as isalnum would.
// Letters beyond f pass too, so the identifier test is not limited to hexadecimal digits.
bool LookupIsAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A string of the 8-4-4-4-12 form of a generated unique identifier: 36 bytes, hyphens at 8, 13,
// 18 and 23, ASCII letters or digits elsewhere.
bool LookupIsIdentifierForm(const PDF::CObject* value) {
    if (!IsString(value))
        return false;
    // Static, so that the reference s stays valid after the call even if it is bound to this
    // fallback.
    static const PDF::CString kEmpty;
    const PDF::CString& s = GetStringValue(value, kEmpty);
    // Must precede the loop, which reads positions 0 to 35 without a further bounds check. The
    // number is 8+4+4+4+12 = 32 characters plus 4 hyphens.
    if (s.GetLength() != 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        const unsigned char c = static_cast<unsigned char>(*s.GetAt(i));
        const bool bHyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        // Each position has one permitted class. A hyphen at position 9, say, fails because
        // LookupIsAlnum rejects it, and a letter at position 8 fails because a hyphen is required
        // there.
        if (bHyphenPlace ? c != '-' : !LookupIsAlnum(c))
            return false;
    }
    return true;
}

}  // namespace

// The page's own keys are tested first and the remaining ones go to CPageNode. A key listed here
// therefore hides any type CPageNode would give it, even when the answer here is null.
const IContext* CPage::GetFieldType(const char* key, const PDF::CObject* value) const {
    if (!key)
        return nullptr;
    // Typed as a volatile CString, whereas the annotation's M and the information dictionary's
    // ModDate are typed as CDate.
    if (LookupKeyIs(key, "LastModified"))
        return LookupPlain<CVolatile<eVolatileOnSave, CString>>(value);
    // The other page boxes are not listed here, so a key such as MediaBox reaches CPageNode at the
    // end.
    if (LookupKeyIn(key, {"BleedBox", "TrimBox", "ArtBox"}))
        return LookupPlain<CRectangle>(value);
    if (LookupKeyIs(key, "BoxColorInfo"))
        return LookupPlain<CBoxColorInfo>(value);
    // Page content may be one stream or an array, and the two have different types. A value of
    // another kind ends here with null and is not passed on to CPageNode.
    if (LookupKeyIs(key, "Contents")) {
        if (IsStream(value))
            return LookupPlain<CContent>(value);
        if (IsArray(value))
            return LookupPlain<CContents>(value);
        return nullptr;
    }
    // CGroupAttrs::GetType is asked directly instead of through CUnique, so the choice of the type
    // rests with that class. The annotation's OC and a dictionary OpenAction are handled the same
    // way.
    if (LookupKeyIs(key, "Group"))
        return CGroupAttrs::GetType(value);
    if (LookupKeyIs(key, "Thumb"))
        return LookupPlain<CThumbnail>(value);
    if (LookupKeyIs(key, "B"))
        return LookupPlain<CArrayImpRep<CBead>>(value);
    if (LookupKeyIs(key, "Trans"))
        return LookupPlain<CTransition>(value);
    if (LookupKeyIs(key, "Annots"))
        return LookupPlain<CAnnotArray>(value);
    if (LookupKeyIs(key, "AA"))
        return LookupPlain<CAdditionalActions>(value);
    if (LookupKeyIs(key, "Metadata"))
        return LookupPlain<CMetadata>(value);
    if (LookupKeyIs(key, "PieceInfo"))
        return LookupPlain<CPagePiece>(value);
    if (LookupKeyIs(key, "SeparationInfo"))
        return LookupPlain<CSeparation>(value);
    if (LookupKeyIs(key, "AF"))
        return LookupPlain<CAssociatedFilesArray>(value);
    if (LookupKeyIs(key, "StructParent"))
        return LookupPlain<CStructParent>(value);
    if (LookupKeyIs(key, "StructParents"))
        return LookupPlain<CStructParents>(value);
    return CPageNode::GetFieldType(key, value);
}

// Unlike the page lookup, this one has no base to fall back on: a key that is not listed gives
// null.
const IContext* CAnnot::GetFieldType(const char* key, const PDF::CObject* value) const {
    if (!key)
        return nullptr;
    if (LookupKeyIs(key, "Rect"))
        return LookupPlain<CRectangle>(value);
    if (LookupKeyIs(key, "StructParent"))
        return LookupPlain<CStructParent>(value);
    if (LookupKeyIs(key, "Contents"))
        return LookupPlain<CTextString>(value);
    // The page reaches its annotations through Annots and this key leads back to the page, so the
    // pair forms a cycle; the reference is typed as weak. The value is not examined.
    if (LookupKeyIs(key, "P"))
        return LookupProto<CWeakRef<CPage>>();
    if (LookupKeyIs(key, "M"))
        return LookupProto<CVolatile<eVolatileOnEdit, CDate>>();
    if (LookupKeyIs(key, "F"))
        return LookupPlain<CAnnotFlags>(value);
    if (LookupKeyIs(key, "AP"))
        return LookupPlain<CAppearance>(value);
    if (LookupKeyIs(key, "OC"))
        return COC::GetType(value);
    // Answered without looking at the value, while the page and the catalog pass the value on for
    // the same key.
    if (LookupKeyIs(key, "AF"))
        return LookupProto<CAssociatedFilesArray>();
    // The form of the string decides whether the name is volatile. A value like
    // a1b2c3d4-0000-1111-2222-0123456789ab has 36 bytes with hyphens in place and is typed
    // volatile on edit; Button1 has 7 bytes, fails the length test and stays an ordinary text
    // string. A value that is not a string also takes the second path.
    if (LookupKeyIs(key, "NM")) {
        if (LookupIsIdentifierForm(value))
            return LookupProto<CVolatile<eVolatileOnEdit, CTextString>>();
        return LookupProto<CTextString>();
    }
    return nullptr;
}

const IContext* CFormField::GetFieldType(const char* key, const PDF::CObject* value) const {
    if (!key)
        return nullptr;
    // Kids leads down the field tree and Parent back up, so the upward link is the weak one.
    if (LookupKeyIs(key, "Parent"))
        return LookupProto<CWeakRef<CFormField>>();
    if (LookupKeyIs(key, "Kids"))
        return LookupPlain<CFormFields>(value);
    if (LookupKeyIs(key, "T"))
        return LookupPlain<CTextString>(value);
    if (LookupKeyIs(key, "Ff"))
        return LookupPlain<CFieldFlags>(value);
    // The current and the default value share one rule, and the kind of the value decides. An
    // array is typed as a list of text strings, as a choice field with several selections holds.
    // Other kinds, a dictionary or a number for instance, give null here.
    if (LookupKeyIn(key, {"V", "DV"})) {
        if (IsString(value))
            return LookupPlain<CTextString>(value);
        if (IsName(value))
            return LookupPlain<CName>(value);
        if (IsStream(value))
            return LookupPlain<CStream>(value);
        if (IsArray(value))
            return LookupPlain<CArrayImpRep<CTextString>>(value);
        return nullptr;
    }
    if (LookupKeyIs(key, "AA"))
        return LookupPlain<CAdditionalActions>(value);
    // Typed as CString, not as the CTextString used for T: the default appearance holds
    // content-stream operators, not text for display.
    if (LookupKeyIs(key, "DA"))
        return LookupPlain<CString>(value);
    // Rich text may be stored as a string or as a stream, each with its own type; other kinds give
    // null.
    if (LookupKeyIs(key, "RV")) {
        if (IsString(value))
            return LookupPlain<CRichTextString>(value);
        if (IsStream(value))
            return LookupPlain<CRichTextStream>(value);
        return nullptr;
    }
    return nullptr;
}

// The keys are mutually exclusive, so the order of the tests does not affect the answer. A key
// that is not listed gives null.
const IContext* CCatalog::GetFieldType(const char* key, const PDF::CObject* value) const {
    if (!key)
        return nullptr;
    if (LookupKeyIs(key, "Pages"))
        return LookupPlain<CPages>(value);
    if (LookupKeyIs(key, "PageLabels"))
        return LookupPlain<CPageLabels>(value);
    if (LookupKeyIs(key, "Names"))
        return LookupPlain<CNames>(value);
    if (LookupKeyIs(key, "Dests"))
        return LookupPlain<CDests>(value);
    if (LookupKeyIs(key, "ViewerPreferences"))
        return LookupPlain<CViewerPreferences>(value);
    if (LookupKeyIs(key, "Outlines"))
        return LookupPlain<COutline>(value);
    if (LookupKeyIs(key, "Threads"))
        return LookupPlain<CArrayImpRep<CThread>>(value);
    // The entry holds either an action or a destination. A dictionary is an action, and
    // CAction::GetType picks its type; a name or a string refers to a named destination, and an
    // array is an explicit destination. Other kinds give null.
    if (LookupKeyIs(key, "OpenAction")) {
        if (IsDictionary(value))
            return CAction::GetType(value);
        if (IsName(value))
            return LookupPlain<CNamedDestinationName>(value);
        if (IsString(value))
            return LookupPlain<CNamedDestinationString>(value);
        if (IsArray(value))
            return LookupPlain<CDestinationArray>(value);
        return nullptr;
    }
    if (LookupKeyIs(key, "AA"))
        return LookupPlain<CAdditionalActions>(value);
    if (LookupKeyIs(key, "AcroForm"))
        return LookupPlain<CAcroForm>(value);
    // The document's metadata has a type of its own, distinct from the CMetadata a page gets under
    // the same key; PieceInfo below differs from the page's in the same way.
    if (LookupKeyIs(key, "Metadata"))
        return LookupPlain<CDocumentMetadata>(value);
    if (LookupKeyIs(key, "StructTreeRoot"))
        return LookupPlain<CStructTreeRoot>(value);
    if (LookupKeyIs(key, "MarkInfo"))
        return LookupPlain<CMarkInfo>(value);
    if (LookupKeyIs(key, "SpiderInfo"))
        return LookupPlain<CWebCaptureInfo>(value);
    if (LookupKeyIs(key, "OutputIntents"))
        return LookupPlain<CArrayImpRep<COutputIntent>>(value);
    if (LookupKeyIs(key, "PieceInfo"))
        return LookupPlain<CCatalogPiece>(value);
    if (LookupKeyIs(key, "OCProperties"))
        return LookupPlain<COCProperties>(value);
    if (LookupKeyIs(key, "Perms"))
        return LookupPlain<CPerms>(value);
    if (LookupKeyIs(key, "Collection"))
        return LookupPlain<CCollection>(value);
    if (LookupKeyIs(key, "AF"))
        return LookupPlain<CAssociatedFilesArray>(value);
    if (LookupKeyIs(key, "DSS"))
        return LookupPlain<CDSS>(value);
    return nullptr;
}

// Creator and CreationDate are typed volatile on creation, Producer and ModDate volatile on save.
const IContext* CInfo::GetFieldType(const char* key, const PDF::CObject* value) const {
    if (!key)
        return nullptr;
    if (LookupKeyIs(key, "Creator"))
        return LookupPlain<CVolatile<eVolatileOnCreate, CTextString>>(value);
    if (LookupKeyIs(key, "Producer"))
        return LookupPlain<CVolatile<eVolatileOnSave, CTextString>>(value);
    if (LookupKeyIs(key, "CreationDate"))
        return LookupPlain<CVolatile<eVolatileOnCreate, CDate>>(value);
    if (LookupKeyIs(key, "ModDate"))
        return LookupPlain<CVolatile<eVolatileOnSave, CDate>>(value);
    if (LookupKeyIs(key, "Trapped"))
        return LookupPlain<CName>(value);
    // Must stay behind the named keys, or a string ModDate would become plain text instead of a
    // volatile date. A string under Title or under a custom key is typed here; a number under such
    // a key gives null.
    if (IsString(value))
        return LookupPlain<CTextString>(value);
    return nullptr;
}

// The type refers to itself, so nested arrays are typed to whatever depth they have. In an array
// of a label, a group and an inner array, index 0 gives a text string, index 1 a group and index 2
// another order.
const IContext* COCGOrder::GetFieldType(int index, const PDF::CObject* value) const {
    if (IsDictionary(value))
        return LookupPlain<COCGroup>(value);
    if (IsArray(value))
        return LookupPlain<COCGOrder>(value);
    // A string counts as a label only in first place; at a later index it gives null.
    if (index == 0 && IsString(value))
        return LookupPlain<CTextString>(value);
    return nullptr;
}

}  // namespace CTX
