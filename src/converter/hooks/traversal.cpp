// The converter's traversal: the role of every visited object (the key path through which it
// was reached), the repairs made by role before the dispatch, and the scalar hooks that keep
// numbers, strings and names within the limits of the target.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "annotations/annotation.h"
#include "base/error.h"
#include "base/limits.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "colour/indexed.h"
#include "converter/converter.h"
#include "converter/hooks/catalog.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "pdf/document/btree.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "validator/contextdesc.h"
#include "validator/sharedchecks.h"

namespace PDF {

namespace {

// Restores the role on every way out of a nested visit.
class CKeyTagScope {
public:
    CKeyTagScope(const void*& tag, const void* pNew) : m_tag(tag), m_saved(tag) { m_tag = pNew; }
    ~CKeyTagScope() { m_tag = m_saved; }
    CKeyTagScope(const CKeyTagScope&) = delete;
    CKeyTagScope& operator=(const CKeyTagScope&) = delete;

private:
    const void*& m_tag;
    const void* m_saved;
};

// The context description of a dictionary of the role, while the dictionary is copied.
class CDictionaryDescription {
public:
    CDictionaryDescription(CContextDescription*& slot, const void* pRole) {
        struct SStatic {
            const KeyTableEntry* role;
            const char* text;
        };
        static const SStatic kStatic[] = {{CatalogKeys, "catalog"},
                                          {ShadingPatternKeys, "shading pattern"},
                                          {ShadingKeys, "shading"},
                                          {FileSpecTag, "file specification"},
                                          {AcroFormKeys, "form fields"},
                                          {OptionalContentKeys, "optional content properties"},
                                          {CollectionTag, "collection"},
                                          {StructTreeRootKeys, "structure tree root"},
                                          {StructElemKeys, "structure element"}};
        for (const SStatic& entry : kStatic)
            if (pRole == entry.role) {
                m_pDescription = std::make_unique<CStaticContextDescription>(&slot, entry.text);
                return;
            }
        if (pRole == FontDescriptorKeys)
            m_pDescription = std::make_unique<CFontDescriptorContextDescription>(&slot);
        else if (pRole == FontFileTag)
            m_pDescription = std::make_unique<CFontFileContextDescription>(&slot);
        else if (pRole == SoftMaskKeys)
            m_pDescription = std::make_unique<CSMaskContextDescription>(&slot);
        else if (pRole == ActionKeys)
            m_pDescription = std::make_unique<CActionContextDescription>(&slot);
        else if (pRole == ExtGStateKeys)
            m_pDescription = std::make_unique<CExtGStateContextDescription>(&slot);
    }

private:
    std::unique_ptr<CContextDescription> m_pDescription;
};

bool IsNumberObject(CObject* pObject) {
    return pObject != nullptr && (pObject->GetType() == eInteger || pObject->GetType() == eReal);
}

// An object of a kind of its own (a page, a font, a form, a pattern: a damaged reference) named as
// a graphics state, which viewers apply for the parameters it happens to hold: a dictionary of
// those, or null for a graphics state or a dictionary of no other kind. Its own copy stays what
// it is (copied as a graphics state, it lost the entries that are no parameter, its Shading say);
// the graphics state, which would share it, is reported as the analysis names its Type.
CObjectPtr GraphicsStateOfAnotherKind(CConverter* pConverter, CObject* pValue) {
    CObjectPtr pObject = DirectValue(pValue);
    if (pObject.IsNull() || !pObject->IsDictionary())
        return CObjectPtr();
    CObjectPtr pType = DirectValue(GetEntry(pObject.Get(), "Type").Get());
    const char* szType = pType.IsNull() ? nullptr : pType->GetName();
    if (szType != nullptr && std::strcmp(szType, "ExtGState") == 0)
        return CObjectPtr();
    // (A group and a page tree node are objects of a kind of their own too, which the table of
    // kinds leaves to their roles; without Type, a pattern or shading is one by the entry of its
    // type, an annotation or XObject by its Subtype.)
    // (So is the document's catalog or a page, also where a damage changed its Type: its role
    // repairs that, and the graphics state would share the repaired copy.)
    const bool bOther =
        pValue->IsStream() || ClassifyObject(pObject.Get()) != nullptr || pConverter->IsInputCatalogOrPage(pValue) ||
        (szType != nullptr && (std::strcmp(szType, "Group") == 0 || std::strcmp(szType, "Pages") == 0)) ||
        (szType == nullptr && (!GetEntry(pObject.Get(), "PatternType").IsNull() ||
                               !GetEntry(pObject.Get(), "ShadingType").IsNull()));
    if (!bOther)
        return CObjectPtr();
    if (szType != nullptr)
        pConverter->ReportTypeOfAnotherName(szType, "ExtGState");
    CObjectPtr pParameters(new CDictionaryObject());
    for (int nPos = pObject->GetBegin(); nPos != pObject->GetEnd(); nPos = pObject->GetNext(nPos))
        if (const char* szKey = pObject->GetKey(nPos); IsGraphicsStateParameter(szKey))
            pParameters->AddEntry(szKey, pObject->GetValue(nPos));
    return pParameters;
}

// Whether Colorants are an object of another kind that a damaged reference makes them (the
// catalog, a page, a font): they are read as a dictionary of its entries (TraverseEntriesOf), of
// which the colorants' copy keeps the Separations, and the object's own copy stays what it is
// (taken as the Colorants, the DeviceN space's copy added its colorants to the catalog being
// written). (Not inlined, as TraverseEntriesOf: the traversal that calls them recurses through
// nested arrays, and their locals would enlarge each of its frames.)
[[gnu::noinline]] bool IsColorantsOfAnotherKind(CConverter* pConverter, CObject* pObject) {
    if (pObject == nullptr || pObject->GetType() != eIndirect)
        return false;
    CObjectPtr pValue = DirectValue(pObject);
    return !pValue.IsNull() && pValue->IsDictionary() &&
           (pObject->IsStream() || pValue->IsStream() || ClassifyObject(pValue.Get()) != nullptr ||
            pConverter->IsInputCatalogOrPage(pObject));
}

// A group attributes dictionary as viewers apply it, for the copy. A dictionary without a
// subtype S (a damaged file's other object, as its catalog's viewer preferences, named by a
// damaged reference) is no group a viewer applies: bDrop, reported as the analysis names the
// missing S; but as the group of a luminosity soft mask's own form, one with a colour space is
// a transparency group, its S written so (reported alike). One of another Type (the other object of a sound S) or with flags of another kind
// gives a dictionary of its group entries (the flags that are flags) in its place, reported as
// the analysis names them; its own copy stays what it is. Null for a group as it should be.
CObjectPtr GroupOfAnotherKind(CConverter* pConverter, CObject* pValue, bool& bDrop) {
    bDrop = false;
    CObjectPtr pObject = DirectValue(pValue);
    if (pObject.IsNull() || !pObject->IsDictionary())
        return CObjectPtr();
    CObjectPtr pSubtype = DirectValue(GetEntry(pObject.Get(), "S").Get());
    const bool bSubtype = pSubtype.IsNull() || pSubtype->GetType() == 0 || !pSubtype->IsName();
    if (bSubtype) {
        if (pSubtype.IsNull() || pSubtype->GetType() == 0) {
            const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "S");
            pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
        } else {
            pConverter->IsMistypedEntry("S", pSubtype.Get(), {{"S", CConverter::EEntryKind::kName}});
        }
        // (Viewers take that mask's luminosity in the group's colour space whatever its S
        // says; the analysis requires the space there.)
        CObjectPtr pSpace = GetEntry(pObject.Get(), "CS");
        if (!pConverter->m_copyingLuminosityMask || pConverter->m_luminosityMaskFormDepth != 1 ||
            DirectValue(pSpace.Get()).IsNull()) {
            bDrop = true;
            return CObjectPtr();
        }
        pSubtype = new CNameObject("Transparency");
    }
    CObjectPtr pType = DirectValue(GetEntry(pObject.Get(), "Type").Get());
    const char* szType = pType.IsNull() || pType->GetType() == 0 ? nullptr : pType->GetName();
    bool bOther = !pType.IsNull() && pType->GetType() != 0 && (szType == nullptr || std::strcmp(szType, "Group") != 0);
    if (bOther) {
        pConverter->ReportTypeOfAnotherName(szType != nullptr ? szType : ValueKindName(pType.Get()), "Group");
    }
    bool bFlags = false;
    for (const char* szFlag : {"I", "K"})
        bFlags = pConverter->IsMistypedEntry(szFlag, GetEntry(pObject.Get(), szFlag).Get(),
                                             {{szFlag, CConverter::EEntryKind::kBoolean}}) ||
                 bFlags;
    if (!bOther && !bFlags && !bSubtype)
        return CObjectPtr();
    CObjectPtr pGroup(new CDictionaryObject());
    pGroup->AddEntry("Type", CObjectPtr(new CNameObject("Group")));
    for (const char* szKey : {"S", "CS", "I", "K"}) {
        CObjectPtr pEntry = bSubtype && std::strcmp(szKey, "S") == 0 ? pSubtype : GetEntry(pObject.Get(), szKey);
        CObjectPtr pDirect = DirectValue(pEntry.Get());
        if (pDirect.IsNull() || pDirect->GetType() == 0)
            continue;
        if ((std::strcmp(szKey, "I") == 0 || std::strcmp(szKey, "K") == 0) &&
            !CConverter::IsOfEntryKind(pDirect.Get(), CConverter::EEntryKind::kBoolean))
            continue;
        pGroup->AddEntry(szKey, pEntry);
    }
    return pGroup;
}

} // namespace

CObjectPtr CConverter::MendedSoftMask(CObject* pMask) {
    CObjectPtr pS = GetEntry(pMask, "S");
    CObjectPtr pType = DirectValue(GetEntry(pMask, "Type").Get());
    CObjectPtr pBC = GetEntry(pMask, "BC");
    CObjectPtr pBCValue = DirectValue(pBC.Get());
    bool bBCElements = false;
    for (int i = 0; !pBCValue.IsNull() && pBCValue->IsArray() && i < pBCValue->GetSize(); ++i)
        bBCElements = bBCElements || !IsNumberObject(DirectValue((*pBCValue)[i].Get()).Get());
    const bool bNoS = DirectValue(pS.Get()).IsNull();
    const bool bType = !pType.IsNull() && pType->GetType() != 0 && !IsName(pType.Get(), "Mask");
    const bool bSName = bNoS || DirectValue(pS.Get())->IsName();
    if (bSName && !bNoS && !bType && !bBCElements && (pBCValue.IsNull() || pBCValue->IsArray()))
        return CObjectPtr();
    CObjectPtr pMended(new CDictionaryObject());
    for (int nPos = pMask->GetBegin(); nPos != pMask->GetEnd(); nPos = pMask->GetNext(nPos))
        if (const char* szKey = pMask->GetKey(nPos); szKey != nullptr)
            pMended->AddEntry(szKey, pMask->GetValue(nPos));
    // A mask without a subtype, or with one of another kind (a damaged file's lost or mistyped
    // S), is drawn by its luminosity (as poppler draws it: it names no Alpha).
    if (bNoS) {
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "S");
        AddConversionEvent(2, 1, ErrorMessage(&text));
    }
    if (bNoS || IsMistypedEntry("S", pS.Get(), {{"S", EEntryKind::kName}}))
        pMended->AddEntry("S", CObjectPtr(new CNameObject("Luminosity")));
    // A Type of another name (the mask's own is optional) goes.
    if (bType) {
        ReportTypeOfAnotherName(pType->IsName() ? pType->GetName() : ValueKindName(pType.Get()), "Mask");
        pMended->DeleteEntry("Type");
    }
    // A backdrop that is no array is one viewers pass over; an element that is no number is
    // taken as 0, as poppler takes it.
    if (IsMistypedEntry("BC", pBC.Get(), {{"BC", EEntryKind::kArray}})) {
        pMended->DeleteEntry("BC");
    } else if (bBCElements) {
        CObjectPtr pBackdrop(new CArrayObject());
        for (int i = 0; i < pBCValue->GetSize(); ++i) {
            CObjectPtr pElement = DirectValue((*pBCValue)[i].Get());
            if (IsNumberObject(pElement.Get())) {
                pBackdrop->Add(pElement);
                continue;
            }
            BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key",
                             ("BC[" + std::to_string(i) + "]").c_str());
            text.Add("type", "number");
            AddConversionEvent(2, 1, ErrorMessage(&text));
            pBackdrop->Add(CObjectPtr(new CIntegerObject(static_cast<int64_t>(0))));
        }
        pMended->AddEntry("BC", pBackdrop);
    }
    return pMended;
}

CObjectPtr CConverter::Traverse(CObject* pObject) {
    if (pObject == nullptr)
        return CObjectPtr();
    if (m_keyTag == ActionKeys) {
        CObjectPtr pValue = DirectValue(pObject);
        if (pValue.IsNull() || !(pValue->IsDictionary() || pValue->IsArray()))
            return CObjectPtr();
    } else if (m_keyTag == NumberTag) {
        CObjectPtr pValue = DirectValue(pObject);
        if (pValue.IsNull())
            return pValue;
        if (IsNumberObject(pValue.Get())) {
            const bool bPart1 = m_compliance.GetCode() < kCompliancePDF15;
            const double dLimit = bPart1 ? 32767.0 : 2147483647.0;
            const double v = pValue->GetRealValue();
            if (v > dLimit)
                return CObjectPtr(new CIntegerObject(bPart1 ? 32767 : 2147483647));
            if (v < -dLimit)
                return CObjectPtr(new CIntegerObject(bPart1 ? -32767 : static_cast<int64_t>(-2147483648LL)));
            return pValue;
        }
        // Something other than a number is copied as it is.
    } else if (m_keyTag == IntegerTag) {
        CObjectPtr pValue = DirectValue(pObject);
        if (pValue.IsNull())
            return pValue;
        if (IsNumberObject(pValue.Get())) {
            const int64_t n = pValue->GetIntegerValue();
            if (n >= 2147483648LL)
                return CObjectPtr(new CIntegerObject(static_cast<int64_t>(2147483647)));
            if (n < -2147483648LL)
                return CObjectPtr(new CIntegerObject(static_cast<int64_t>(-2147483648LL)));
            return pValue;
        }
    } else if (m_keyTag == SoftMaskKeys) {
        CObjectPtr pValue = DirectValue(pObject);
        // A soft mask whose group is no form (a dictionary without content, a number) masks
        // nothing in a viewer: it is left out.
        const bool bMask = !pValue.IsNull() && pValue->IsDictionary() && !pValue->IsStream();
        // A soft mask that is neither a name nor a dictionary (a damaged file's number, an image
        // that a damaged reference names) is none a viewer applies: it is left out.
        if (!bMask && !pValue.IsNull() && pValue->GetType() != 0 && !pValue->IsName()) {
            ReportValueOfAnotherKind("SMask", pValue->IsStream() ? "stream" : ValueKindName(pValue.Get()));
            return CObjectPtr();
        }
        CObjectPtr pForm = bMask ? GetEntry(pValue.Get(), "G") : CObjectPtr();
        // So does one whose group is missing or names nothing (an object the file lost).
        if (bMask && DirectValue(pForm.Get()).IsNull()) {
            const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "G");
            AddConversionEvent(2, 1, ErrorMessage(&text));
            return CObjectPtr();
        }
        if (!pForm.IsNull() && !DirectValue(pForm.Get()).IsNull() && !pForm->IsStream()) {
            BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", "G");
            text.Add("type", "stream");
            AddConversionEvent(2, 1, ErrorMessage(&text));
            return CObjectPtr();
        }
        if (bMask) {
            if (CObjectPtr pMended = MendedSoftMask(pValue.Get()); !pMended.IsNull())
                return Traverse(pMended.Get());
        }
        if (!pValue.IsNull() && pValue->IsDictionary() && IsName(GetEntry(pValue.Get(), "S").Get(), "Luminosity")) {
            CObjectPtr pGroup = GetEntry(GetEntry(pValue.Get(), "G").Get(), "Group");
            CObjectPtr pSpace = GetEntry(pGroup.Get(), "CS");
            if (pSpace.IsNull())
                return CObjectPtr();
            // (A group space that can be no blending space gives way to DeviceRGB, in which
            // viewers take the mask's luminosity then: see ConvertPaintingEntry.)
            ScopedObjectAssignment<bool> mask(m_copyingLuminosityMask, true);
            ScopedObjectAssignment<int> depth(m_luminosityMaskFormDepth, 0);
            // Where that space is none viewers read (a name of none, a number, an ICC-based space
            // of a lost profile or of no count), poppler masks by what the group paints over a
            // white backdrop (Ghostscript does not mask, MuPDF masks over black): the copy's
            // backdrop is white.
            if (IsUnreadableGroupSpace(pSpace.Get())) {
                CObjectPtr pWhite(new CDictionaryObject());
                for (int nPos = pValue->GetBegin(); nPos != pValue->GetEnd(); nPos = pValue->GetNext(nPos))
                    if (const char* szKey = pValue->GetKey(nPos); szKey != nullptr && std::strcmp(szKey, "BC") != 0)
                        pWhite->AddEntry(szKey, pValue->GetValue(nPos));
                CObjectPtr pBackdrop(new CArrayObject());
                for (int i = 0; i < 3; ++i)
                    pBackdrop->Add(CObjectPtr(new CIntegerObject(1)));
                pWhite->AddEntry("BC", pBackdrop);
                return CSigner::Traverse(pWhite.Get());
            }
            return CSigner::Traverse(pObject);
        }
    } else if (m_keyTag == ExtGStateKeys) {
        if (CObjectPtr pParameters = GraphicsStateOfAnotherKind(this, pObject); !pParameters.IsNull())
            return CSigner::Traverse(pParameters.Get());
    } else if (m_keyTag == ColorantsKeys && IsColorantsOfAnotherKind(this, pObject)) {
        return TraverseEntriesOf(pObject);
    }
    return CSigner::Traverse(pObject);
}

CObjectPtr CConverter::TraverseEntriesOf(CObject* pObject) {
    CObjectPtr pValue = DirectValue(pObject);
    CObjectPtr pEntries(new CDictionaryObject());
    for (int nPos = pValue->GetBegin(); nPos != pValue->GetEnd(); nPos = pValue->GetNext(nPos))
        if (const char* szKey = pValue->GetKey(nPos))
            pEntries->AddEntry(szKey, pValue->GetValue(nPos));
    return CSigner::Traverse(pEntries.Get());
}

CObjectPtr CConverter::CopyOfInputObject(CObject* pObject) {
    if (pObject == nullptr || pObject->GetType() != eIndirect || pObject->GetObjNumber() <= 0 ||
        pObject->GetFile() != static_cast<CFile*>(GetInputFile()))
        return CObjectPtr();
    return GetOutputFile()->GetCopyMaps().GetCopiedObject(GetInputFile(), pObject->GetObjNumber());
}

bool CConverter::NamesCopyWithoutValueYet(CObject* pValue) {
    CObjectPtr pCopy = CopyOfInputObject(pValue);
    return !pCopy.IsNull() && pCopy->IsLocked() && pCopy->GetValueObject().IsNull();
}

bool CConverter::IsTilingPatternBeingConverted(CObject* pPattern) {
    CObjectPtr pCopy = CopyOfInputObject(pPattern);
    return !pCopy.IsNull() && IsCopyToBeFilledIn(pCopy.Get(), TilingPatternKeys);
}

CObjectPtr CConverter::TraverseEntry(const char* szKey, CObject* pValue) {
    const void* pOwn = m_keyTag;
    const void* pChild = FindKeyTag(pOwn, szKey);
    CObject* pDictionary = m_currentDictionary;
    // An entry of a graphics state that is no parameter and names a dictionary or stream (a
    // resource dictionary that a damaged reference names as the graphics state) is applied by
    // no viewer: it is not copied, so that what it names (forms, fonts) is not copied as it is
    // before the role of its own finds it.
    if (pOwn == ExtGStateKeys && pChild == nullptr && pValue != nullptr && !IsGraphicsStateParameter(szKey)) {
        CObjectPtr pNamed = DirectValue(pValue);
        if (!pNamed.IsNull() && pNamed->IsDictionary())
            return CObjectPtr();
    }
    // So is a profile's N, Range or Alternate that names a dictionary or stream: it holds no
    // number or space (the copy's N is the profile's own, written after its entries), and
    // followed, it reached the object's kind from inside the profile's copy (an annotation whose
    // appearance paints in that profile's space found the space unusable there).
    if (pOwn == ICCProfileTag && pValue != nullptr && pValue->GetType() == eIndirect &&
        (std::strcmp(szKey, "N") == 0 || std::strcmp(szKey, "Range") == 0 || std::strcmp(szKey, "Alternate") == 0)) {
        CObjectPtr pNamed = DirectValue(pValue);
        if (!pNamed.IsNull() && pNamed->IsDictionary()) // (a stream's value is its dictionary)
            return CObjectPtr();
    }
    if ((pOwn == FontResourceKeys || pOwn == XObjectResourceKeys || pOwn == PatternResourceKeys) && pValue != nullptr &&
        LeavesResourceThatIsAList(szKey, pValue, pOwn == XObjectResourceKeys))
        return CObjectPtr();
    if (pOwn == ResourcesKeys && pChild != nullptr && pValue != nullptr && LeavesCategoryOfAKindOfItsOwn(szKey, pValue))
        return CObjectPtr();
    // A composite font's descendant that is a font of another kind (a damaged reference naming
    // a simple font the page uses too) is copied for the composite font in a copy of its own:
    // copied as the composite font's part, it was the copy the simple font's own role found.
    // So is the array of descendants that a damaged reference (a colour space's lookup) reached
    // first, copied as it was with a CIDFont copied as it was: the composite font's array of its
    // own reaches the CIDFont in the font's role, which converts it in a copy of its own. (The
    // copy as it was lacked the font's repairs: a Type or CIDToGIDMap lost, its program copied
    // as it was when it needed writing anew.) So is a descendant that is the catalog or a page of
    // the page tree (one without Type that a damaged Kids entry lists): the tree's copy, made a
    // page, was the descendant the composite font named.
    if (pOwn == FontKeys && pValue != nullptr && std::strcmp(szKey, "DescendantFonts") == 0) {
        CObjectPtr pArray = DirectValue(pValue);
        const int n = !pArray.IsNull() && pArray->IsArray() ? pArray->GetSize() : 0;
        const bool bArrayCopied = !CopyOfInputObject(pValue).IsNull();
        CObjectPtr pOwnArray;
        for (int i = 0; i < n; ++i) {
            CObjectPtr pElement = (*pArray)[i];
            CObjectPtr pNamed = DirectValue(pElement.Get());
            CObjectPtr pSubtype = pNamed.IsNull() || !pNamed->IsDictionary() ? CObjectPtr()
                                                                             : DirectValue(GetEntry(pNamed.Get(), "Subtype").Get());
            const bool bCopiedWithoutRole = bArrayCopied && pElement && pElement->GetType() == eIndirect &&
                                            m_copiedWithoutRole.count(pElement->GetObjNumber()) != 0;
            if (!bCopiedWithoutRole &&
                (pElement.IsNull() || pElement->GetType() != eIndirect || IsRoleClone(pElement.Get()) ||
                 ((pSubtype.IsNull() || !IsFontResourceSubtype(pSubtype->GetName())) &&
                  !IsInputCatalogOrPage(pElement.Get()))))
                continue;
            if (pOwnArray.IsNull()) {
                pOwnArray = CObjectPtr(new CArrayObject());
                for (int k = 0; k < n; ++k)
                    pOwnArray->Add((*pArray)[k]);
            }
            // (The element copied without a role is cloned where the font's role reaches it.)
            if (bCopiedWithoutRole)
                continue;
            if (CObjectPtr pClone = RoleClone(pElement.Get(), pNamed.Get(), "-Descendant"))
                pOwnArray->SetAt(i, pClone);
        }
        if (!pOwnArray.IsNull()) {
            CKeyTagScope scope(m_keyTag, pChild);
            return CSigner::TraverseEntry(szKey, pOwnArray.Get());
        }
    }
    // A resource category that is no dictionary (a form or a number that a damaged reference
    // names as a form field's fonts) names no resources a viewer finds: it is left out,
    // reported. (Copied, the form was written as a dictionary of fonts, its own entries taken
    // for fonts; its content, which its own role converts, was not.)
    if (pOwn == ResourcesKeys && pChild != nullptr && pValue != nullptr &&
        IsMistypedEntry(szKey, pValue, {{szKey, EEntryKind::kDictionary}}))
        return CObjectPtr();
    if (pChild == nullptr && pValue != nullptr && std::strcmp(szKey, "ColorSpace") == 0) {
        // A colour space under a dictionary of no known role (a property list's style) is
        // converted as one: its copy is what the images and content that share it take. (A
        // dictionary there is a resource dictionary of colour spaces, not one.)
        CObjectPtr pSpace = DirectValue(pValue);
        if (!pSpace.IsNull() && (pSpace->IsArray() || pSpace->IsName()))
            pChild = ColorSpaceTag;
    }
    if (pChild == EncodingTag && pDictionary != nullptr) {
        // (Of the kind the font is written as: a font whose Subtype was lost is written with the
        // kind it was read as, and its encoding completed as that kind's.)
        const std::string subtype = WrittenFontSubtype(pDictionary, nullptr);
        if (BSE::IsOneOf(subtype.c_str(), {"Type1", "MMType1", "TrueType", "Type3"}))
            pChild = SimpleFontEncodingTag;
        else if (BSE::IsOneOf(subtype.c_str(), {"CIDFontType0", "CIDFontType2"}))
            pChild = CIDFontEncodingTag;
    } else if (pChild == GroupAttributesTag && pValue != nullptr) {
        // A group of another kind than a dictionary (a damaged file's number) is none a viewer
        // applies: it is left out, reported.
        if (IsMistypedEntry(szKey, pValue, {{szKey, EEntryKind::kDictionary}}))
            return CObjectPtr();
        // (A page's group of no subtype goes too, whether the output has an output intent or
        // not: kept, it was written as it was.)
        bool bDrop = false;
        CObjectPtr pRepaired = GroupOfAnotherKind(this, pValue, bDrop);
        if (bDrop)
            return CObjectPtr();
        CObjectPtr pGroup = pRepaired.IsNull() ? DirectValue(pValue) : pRepaired;
        if (IsName(GetEntry(pGroup.Get(), "S").Get(), "Transparency"))
            pChild = TransparencyGroupKeys;
        if (!pRepaired.IsNull()) {
            CKeyTagScope scope(m_keyTag, pChild);
            return CSigner::TraverseEntry(szKey, pRepaired.Get());
        }
    }
    if (IsNumbersRole(pChild) && NamesCopyWithoutValueYet(pValue)) {
        // A key of numbers naming an object whose copy has no value yet (the dictionary being
        // copied, one around it, a page reserved: a damaged reference) holds no numbers, and the
        // checks of the copy would read nothing there: it is left out, reported as the analysis
        // names its kind.
        ReportValueOfAnotherKind(szKey, ValueKindName(pValue));
        return CObjectPtr();
    }
    if ((pOwn == NameTreeKeys || pOwn == NameTreeNodeKeys) && std::string(szKey) == "Names")
        pChild = nullptr;
    if ((pOwn == DestsTreeKeys || pOwn == DestsTreeNodeKeys) && std::string(szKey) == "Names")
        pChild = DestsNamesTag;
    // The values of the catalog's Dests are named destinations, as the Dests name tree's are.
    if (pOwn == DestsTag)
        return ConvertNamedDestination(pValue);
    if ((pOwn == NumberTreeKeys || pOwn == NumberTreeNodeKeys) && std::string(szKey) == "Nums")
        pChild = nullptr;
    if (pOwn == CatalogKeys && std::string(szKey) == "OutputIntents") {
        // The output intents of the output are chosen before the copy.
        return GetEntry(GetOutput()->GetCatalog().Get(), "OutputIntents");
    }
    if (pOwn == DocumentInfoTag) {
        // The Info entries kept are text strings (and the name of Trapped): each is text.
        pChild = DocumentInfoTag;
    }
    if (pChild == FileSpecTag && pValue != nullptr) {
        // A file specification that is neither a string nor a dictionary (a damaged file's
        // number) names no file a viewer opens: it is left out, reported as the analysis names
        // it (an action that needs it goes with it).
        CObjectPtr pSpec = DirectValue(pValue);
        if (!pSpec.IsNull() && pSpec->GetType() != 0 && !pSpec->IsString() && !pSpec->IsDictionary()) {
            BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", "file specification");
            text.Add("type", "string or dictionary");
            AddConversionEvent(2, 1, ErrorMessage(&text));
            return CObjectPtr();
        }
    }
    // An annotation's popup, parent or the one it replies to that is an object of another kind (a
    // font, a colour space's profile: a damaged reference) is none a viewer links to: left out,
    // reported. (Copied as an annotation, it lost what its own kind needs. A stream or a value
    // of no dictionary goes before, as a mistyped entry. An object whose value is a reference
    // again is judged as the object at the chain's end, as its copy is.)
    if (pOwn == AnnotationKeys && pChild == AnnotationKeys && pValue != nullptr &&
        IsReportedAsOfAnotherKindThanAnnotation(DirectValue(LastOfReferenceChain(pValue).Get()).Get()))
        return CObjectPtr();
    // The Parent of an annotation that is no widget (one whose Subtype a damaged file changed)
    // naming a node of the form's field tree is that field: copied as an annotation, the kids
    // of the nodes above it got no Parent.
    if (pOwn == AnnotationKeys && pChild == AnnotationKeys && pValue != nullptr && std::strcmp(szKey, "Parent") == 0 &&
        pValue->GetType() == eIndirect && pValue->GetFile() == static_cast<CFile*>(GetInputFile()) &&
        IsFieldTreeNode(pValue->GetObjNumber()))
        pChild = FieldKeys;
    if (pChild == FontKeys && pValue != nullptr) {
        // A stream named as a font (a damaged reference) is no font viewers draw with: it is
        // left out, reported.
        // (A stream is asked as the entry, or as the last object of a chain of references: the
        // value of its object is the stream's dictionary.)
        CObjectPtr pLast = LastOfReferenceChain(pValue);
        if (!pLast.IsNull() && pLast->IsStream()) {
            BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", szKey);
            text.Add("type", "dictionary");
            AddConversionEvent(2, 1, ErrorMessage(&text));
            return CObjectPtr();
        }
        // So is an object of another kind (a widget, a form: a damaged reference or Type) named
        // as a font, which the input reads as none: left out, reported as the analysis names
        // its Subtype. Its own copy stays what it is. (An object whose value is a reference
        // again is judged as the object at the chain's end, whose value its copy writes.)
        CObjectPtr pNamed = DirectValue(pLast.Get());
        CObjectPtr pSubtype = pNamed.IsNull() || !pNamed->IsDictionary() ? CObjectPtr()
                                                                         : DirectValue(GetEntry(pNamed.Get(), "Subtype").Get());
        const char* szSubtype = !pSubtype.IsNull() && pSubtype->IsName() ? pSubtype->GetName() : nullptr;
        // (A CIDFont named as a font, a composite font's descendant that a damaged reference
        // names, is read as a font, but viewers draw nothing with it.)
        if (szSubtype != nullptr && std::strcmp(szKey, "DescendantFonts") != 0 && !IsFontResourceSubtype(szSubtype) &&
            GetInput() != nullptr && (IsCIDFontSubtype(pSubtype.Get()) || GetInput()->GetFont(pValue) == nullptr)) {
            BSE::CError text(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "Subtype");
            text.Add("v1", szSubtype);
            text.Add("v2", "Type1 or MMType1 or TrueType or Type3 or Type0");
            AddConversionEvent(2, 1, ErrorMessage(&text));
            return CObjectPtr();
        }
        // And an object without Subtype whose Type is that of another kind (the catalog, a
        // page): reported as the analysis names its Type.
        CObjectPtr pType = szSubtype != nullptr || pNamed.IsNull() || !pNamed->IsDictionary()
                               ? CObjectPtr()
                               : DirectValue(GetEntry(pNamed.Get(), "Type").Get());
        const KeyTableEntry* pKind = pType.IsNull() ? nullptr : ClassifyObject(pNamed.Get());
        if (pKind != nullptr && pKind != FontKeys && pType->IsName() && pType->GetName() != nullptr &&
            GetInput() != nullptr && GetInput()->GetFont(pValue) == nullptr) {
            ReportTypeOfAnotherName(pType->GetName(), "Font");
            return CObjectPtr();
        }
        // And a composite font that no text shows whose descendant is no CIDFont (its
        // DescendantFonts lost, or naming the font itself or a stream: a damaged reference):
        // the copy has no font to write of it. (One that text shows is converted.)
        if (szSubtype != nullptr && std::strcmp(szSubtype, "Type0") == 0 && std::strcmp(szKey, "DescendantFonts") != 0 &&
            !HasCIDFontDescendant(pNamed.Get()) && GetInput() != nullptr) {
            CFont* pFont = GetInput()->GetFont(pValue);
            if (pFont == nullptr || (pFont->m_nProblems & fontproblems::kUsed) == 0) {
                const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "DescendantFonts");
                AddConversionEvent(2, 1, ErrorMessage(&text));
                return CObjectPtr();
            }
        }
        // And a dictionary of neither that no reader takes for a font, left out as an empty one
        // is (below, where its dictionary is copied): named by a damaged reference, it may be
        // the form's dictionary whose copy is being made, which no font's conversion sees.
        if (szSubtype == nullptr && !pNamed.IsNull() && pNamed->IsDictionary() && (pKind == nullptr || pKind == FontKeys) &&
            std::strcmp(szKey, "DescendantFonts") != 0 && GetInput() != nullptr && GetInput()->GetFont(pValue) == nullptr) {
            BSE_TRACE("W", "CNV", "Font dictionary without Subtype removed.");
            return CObjectPtr();
        }
        if (std::strcmp(szKey, "DescendantFonts") != 0)
            NoteFontResourceOfLostSubtype(pNamed.Get());
    }
    // A page boundary that is no array (a damaged file's lone number) is none a viewer uses:
    // it is left out, reported.
    if (pChild == PageBoxTag && IsMistypedEntry(szKey, pValue, {{szKey, EEntryKind::kArray}}))
        return CObjectPtr();
    // So is a font program's length that is no integer (a damaged reference naming another
    // object, a font's descendant say): no reader takes it, and a font that needs it gets its
    // program written anew with it. Followed, it copied the object named without its role, the
    // copy that object's own role then found (a CIDFont written without its repairs).
    if (pOwn == FontFileTag && IsMistypedEntry(szKey, pValue,
                                               {{"Length1", EEntryKind::kInteger},
                                                {"Length2", EEntryKind::kInteger},
                                                {"Length3", EEntryKind::kInteger}}))
        return CObjectPtr();
    CKeyTagScope scope(m_keyTag, pChild);
    ScopedObjectAssignment<bool> maskGroup(m_softMaskGroupEntry, pOwn == SoftMaskKeys && std::strcmp(szKey, "G") == 0);
    if (pChild == ColorSpaceTag && pValue != nullptr && pValue->GetType() == eIndirect) {
        // An indirect name stands for the name itself.
        CObjectPtr pName = pValue->GetValueObject();
        if (!pName.IsNull() && pName->GetType() == eName)
            return Traverse(pName.Get());
    }
    return CSigner::TraverseEntry(szKey, pValue);
}

CObjectPtr CConverter::TraverseDictionary(CObject* pObject) {
    if (pObject == nullptr)
        return CObjectPtr();
    const void* pRole = m_keyTag;
    if (pRole == StructContentObjectTag)
        pRole = ClassifyObject(pObject);
    // (So is a field's kid of another Subtype with a Rect and no kids, an annotation whose
    // Subtype a damaged file changed: copied as a field, it kept what the annotation's role
    // converts.)
    const char* szSubtype = pRole == FieldKeys ? NameOrNull(DirectValue(GetEntry(pObject, "Subtype").Get()).Get()) : nullptr;
    if (szSubtype != nullptr && (std::strcmp(szSubtype, "Widget") == 0 ||
                                 (!GetEntry(pObject, "Rect").IsNull() && GetEntry(pObject, "Kids").IsNull())))
        pRole = AnnotationKeys;
    else if (pRole == XObjectTag) {
        pRole = ClassifyObject(pObject);
        // A form given as a dictionary has no content: no viewer draws it. Nor do they draw
        // anything for another dictionary (an image's without its samples, an empty one): each
        // becomes the empty form that stands for an XObject not drawn, reported.
        if (m_referringObject.IsNull() || !m_referringObject->IsStream()) {
            CObjectPtr pSubtype = DirectValue(GetEntry(pObject, "Subtype").Get());
            if (pRole == FormKeys || (pSubtype.IsNull() && !GetEntry(pObject, "BBox").IsNull()))
                return ReplaceUndrawnForm(pObject, false);
            return ReplaceUndrawnXObject(pObject, !IsName(pSubtype.Get(), "Image"),
                                         pSubtype.IsNull() ? "Subtype" : "Length");
        }
    } else if (pRole == PatternTag) {
        const int64_t nType = PatternTypeOf(pObject);
        if (nType != 1 && nType != 2)
            return ReplaceUnknownPattern(pObject);
        pRole = nType == 1 ? TilingPatternKeys : ShadingPatternKeys;
        if (pRole == TilingPatternKeys && (m_referringObject.IsNull() || !m_referringObject->IsStream())) {
            // A tiling pattern given as a dictionary has no content: no viewer paints it.
            const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "Length");
            AddConversionEvent(2, 1, ErrorMessage(&text));
            return CreateEmptyTilingPattern(pObject);
        }
        // So is a shading pattern given as a dictionary whose shading viewers cannot paint
        // (one given as an object is replaced where its object is copied).
        if (pRole == ShadingPatternKeys && !IsPaintableShadingPattern(pObject))
            return CreateEmptyTilingPattern();
    } else if (pRole == ViewportKeys) {
        // A viewport (a region of the page that a measure applies to) draws nothing either: one
        // the analysis rejects (an entry lost, of another kind, a box of another length) is left
        // out, reported.
        if (BSE::CError* pFault = RejectedViewportEntry(pObject, m_compliance.GetCode()); pFault != nullptr) {
            ReportEvent(2, 1, pFault);
            return CObjectPtr();
        }
    } else if (pRole == CollectionTag) {
        // A portfolio's presentation of its files draws nothing on a page: one the analysis
        // rejects (an entry lost, of another kind, a Type of another name) is left out, reported.
        if (BSE::CError* pFault = RejectedCollectionEntry(pObject, m_compliance.GetCode()); pFault != nullptr) {
            ReportEvent(2, 1, pFault);
            return CObjectPtr();
        }
    } else if (pRole == MeasureTag) {
        // A measure serves a viewer's measuring tools only, and draws nothing: one that is
        // damaged (an entry lost, of another kind, a wrong Type, an array of another length) is
        // left out, reported.
        if (BSE::CError* pFault = RejectedMeasureEntry(pObject); pFault != nullptr) {
            ReportEvent(2, 1, pFault);
            return CObjectPtr();
        }
        pRole = IsName(GetEntry(pObject, "Subtype").Get(), "GEO") ? GeoMeasureKeys : RectilinearMeasureKeys;
    }
    if (pRole == FontKeys && !m_convertingFont && GetInput() != nullptr) {
        CFont* pFont = InputFontOf(m_referringObject.IsNull() ? pObject : m_referringObject.Get());
        // A font whose text is not written (reported so) draws nothing in the output: a
        // resource that names it (such as the form's default resources) leaves it out rather
        // than copying a font that cannot be converted.
        if (const CFontRef* pRef = pFont != nullptr ? FindFontRef(pFont) : nullptr; pRef != nullptr && pRef->m_bTextDropped)
            return CObjectPtr();
        if (CObjectPtr pFontCopy = ConvertFont(pObject, pFont); !pFontCopy.IsNull())
            return pFontCopy;
        // A dictionary without a font type (such as an empty one) is no font that anything could
        // draw with: it is left out rather than copied as a font PDF/A rejects.
        CObjectPtr pSubtype = DirectValue(GetEntry(pObject, "Subtype").Get());
        if (pFont == nullptr && (pSubtype.IsNull() || !pSubtype->IsName())) {
            BSE_TRACE("W", "CNV", "Font dictionary without Subtype removed.");
            return CObjectPtr();
        }
    }
    CKeyTagScope scope(m_keyTag, pRole);
    ScopedObjectAssignment<int> maskFormDepth(m_luminosityMaskFormDepth,
                                              m_luminosityMaskFormDepth + (pRole == FormKeys ? 1 : 0));
    // The indirect object whose value this is; nested dictionaries see none.
    CObjectPtr pReferring = m_referringObject;
    m_referringObject = CObjectPtr();
    CObject* pSavedDictionary = m_currentDictionary;
    m_currentDictionary = pObject;
    struct SRestore {
        CObject*& ref;
        CObject* saved;
        ~SRestore() { ref = saved; }
    } restore{m_currentDictionary, pSavedDictionary};
    CDictionaryDescription description(m_contextDescription, pRole);
    if (pRole == ActionKeys)
        return ConvertAction(pObject);
    if (pRole == DestTag)
        return ConvertDestinationDictionary(pObject);
    if (pRole == AnnotationKeys && m_signedFieldsToStamps && IsSignedSignatureWidget(pObject))
        return ConvertSignedFieldToStamp(pObject);
    if (pRole == ColorantsKeys)
        return ConvertColorants(pObject);
    if (pRole == FileSpecTag)
        return ConvertFileSpec(pObject, pReferring.Get());
    if (pRole == OutlinesTag)
        return CopyDirectOutlines(pObject);

    const bool bPart2 = m_compliance.GetPart() >= 2;
    const bool bStructParentRole = pRole == ImageKeys || pRole == XObjectTag || pRole == ImageMaskTag ||
                                   pRole == FormKeys || pRole == AnnotationKeys;
    int nStreamTest = -1;
    CObjectPtr pCopy(new CDictionaryObject());
    PrepareDocumentDictionary(pRole, pObject, pCopy.Get());
    CObjectPtr pStructureStandIn;
    const bool bStructure = CopyStructureKids(pRole, pObject, pReferring.Get(), pCopy.Get(), pStructureStandIn);
    // A Fields entry out of a broken hierarchy is copied as a top-level field (its parent not
    // copied along).
    const bool bTopLevelField = pRole == FieldKeys && !m_topLevelFields.empty() && !pReferring.IsNull() &&
                                pReferring->GetFile() == static_cast<CFile*>(GetInputFile()) &&
                                m_topLevelFields.count(pReferring->GetObjNumber()) != 0;
    // A group of the document's optional content (as PDF/A-2 on keeps them).
    const bool bListedOcg = bPart2 && (pRole == nullptr || pRole == PropertyListTag || pRole == OcgArrayTag) &&
                            IsListedInputOcg(pReferring.Get());
    for (int nPos = pObject->GetBegin(); nPos != pObject->GetEnd(); nPos = pObject->GetNext(nPos)) {
        const char* szKey = pObject->GetKey(nPos);
        if (szKey == nullptr)
            continue;
        const std::string key(szKey);
        CObjectPtr pValue = pObject->GetValue(nPos);
        // A group's name or usage of another kind (a damaged file's number) is none a viewer
        // reads: left out, reported.
        if (bListedOcg &&
            IsMistypedEntry(key, pValue.Get(), {{"Name", EEntryKind::kString}, {"Usage", EEntryKind::kDictionary}}))
            continue;
        // (A field's Parent that names no dictionary, such as an object the file lost, or a
        // stream is none: FieldParent.)
        if ((bStructure && key == "K") ||
            (pRole == FieldKeys && key == "Parent" && (bTopLevelField || FieldParent(pObject).IsNull())))
            continue;
        if (key == "F" || key == "FFilter" || key == "FDecodeParms") {
            if (nStreamTest < 0)
                nStreamTest = !pReferring.IsNull() && pReferring->IsStream() ? 1 : 0;
            if (nStreamTest == 1) {
                // Stream data lies in the stream itself.
                if (key == "F") {
                    const BSE::CError text(MSG::kRemoveExternalStreamDataReference);
                    AddConversionEvent(0x10, 1, ErrorMessage(&text));
                }
                continue;
            }
        }
        if (bStructParentRole && key.compare(0, 12, "StructParent") == 0 &&
            !IsStructParentKept(key, pValue.Get(), pReferring.Get()))
            continue;
        // A field's type or name of another kind (a widget's type too) is none a viewer reads:
        // left out, reported. So are kids that are no list (a damaged file that lost the
        // bracket before the first kid names that kid alone): copied, the kid was written as
        // the field's Kids.
        if ((pRole == FieldKeys || (pRole == AnnotationKeys && key == "FT" && IsName(GetEntry(pObject, "Subtype").Get(), "Widget"))) &&
            IsMistypedEntry(key, pValue.Get(),
                            {{"FT", EEntryKind::kName}, {"T", EEntryKind::kString}, {"Kids", EEntryKind::kArray}}))
            continue;
        // A field's value that lists dictionaries (a damaged reference naming the form's Fields,
        // a field's Kids) is none a viewer reads: left out, reported. Copied as the value first,
        // the list was the copy the form's Fields or the field's Kids took, holding each field
        // as a value of its own: the kids had no Parent, and buttons kept their states without
        // a field.
        if ((pRole == FieldKeys || pRole == AnnotationKeys) && IsFieldValueListOfObjects(key, pValue.Get()))
            continue;
        // A form's or image's web capture identifier and date of change are strings: a value of
        // another kind (a damaged file's number) is none a reader takes, left out, reported.
        if ((pRole == FormKeys || pRole == ImageKeys || pRole == ImageMaskTag || pRole == ImageSoftMaskTag) &&
            IsMistypedEntry(key, pValue.Get(), {{"ID", EEntryKind::kString}, {"LastModified", EEntryKind::kString}}))
            continue;
        if ((pRole == FormKeys || pRole == TilingPatternKeys) && IsStrayResourceCategory(szKey))
            continue;
        if (ConvertActionEntry(pRole, pObject, key, pValue.Get(), pCopy.Get()))
            continue;
        if (ConvertAssociatedFilesEntry(pRole, key, pValue.Get(), pCopy.Get()))
            continue;
        if (pRole == AnnotationKeys && ConvertAnnotationEntry(pObject, pReferring.Get(), key, pValue.Get(), pCopy.Get()))
            continue;
        // (Kids that another role copied before get a copy of their own: FieldListOfItsOwn.)
        if (pRole == FieldKeys && key == "Kids")
            pValue = FieldListOfItsOwn(pValue.Get(), "-Kids");
        CObjectPtr pResult;
        int nRule = ConvertDocumentEntry(pRole, key, pValue.Get(), pResult);
        if (nRule == 0)
            nRule = ConvertFontEntry(pRole, pObject, pReferring.Get(), key, pValue.Get(), pResult);
        if (nRule == 0)
            nRule = ConvertPaintingEntry(pRole, key, pValue.Get(), pObject, pReferring.Get(), pCopy.Get(), pResult);
        if (nRule == 1)
            continue;
        if (nRule == 0)
            pResult = key == "Metadata" ? ConvertObjectMetadata(pValue.Get()) : TraverseEntry(key.c_str(), pValue.Get());
        if (pResult.IsNull())
            continue;
        if (key == "DA" && (pRole == AcroFormKeys || pRole == FieldKeys || pRole == AnnotationKeys))
            pResult = DefaultAppearanceOfTextNames(pResult);
        std::string repaired;
        if (bPart2 && RepairNameText(key, repaired))
            pCopy->AddEntry(repaired.c_str(), pResult);
        else
            pCopy->AddEntry(key.c_str(), pResult);
    }
    if (pRole == AnnotationKeys)
        FinishAnnotation(pObject, pReferring.Get(), pCopy.Get());
    if (bTopLevelField)
        MakeTopLevelField(pReferring.Get(), pCopy.Get());
    CompletePaintingDictionary(pRole, pObject, pCopy.Get());
    CompleteDocumentDictionary(pRole, pObject, pCopy.Get());
    // A group the optional content properties list is one, whatever its damaged entries say.
    if ((pRole == nullptr || pRole == PropertyListTag || pRole == OcgArrayTag) && IsListedInputOcg(pReferring.Get()))
        CompleteOcg(pCopy.Get());
    CompleteFontDictionary(pRole, pObject, pReferring.Get(), pCopy.Get());
    CompleteStructureDictionary(pRole, pObject, pCopy.Get());
    if (pStructureStandIn.IsNull())
        return pCopy;
    pStructureStandIn->Unlock();
    return pStructureStandIn;
}

// Whether a StructParent or StructParents entry stays: the structure is copied, the value is
// an integer with an entry of the right kind in the parent tree, and the object's content was
// not found unfit for it by the analysis.
bool CConverter::IsStructParentKept(const std::string& key, CObject* pValue, CObject* pReferring) {
    if (m_dropStructure)
        return false;
    CObjectPtr pNumber = DirectValue(pValue);
    if (pNumber.IsNull() || pNumber->GetType() != eInteger)
        return false;
    const int64_t nKey = pNumber->GetIntegerValue();
    if (nKey < 0 || nKey > 0x7FFFFFFF)
        return false;
    CObjectPtr pEntry = DirectValue(GetInput()->GetParentTree(static_cast<int>(nKey)).Get());
    if (pEntry.IsNull())
        return false;
    if (key == "StructParent" ? pEntry->GetType() != eDictionary
                              : pEntry->GetType() != eArray && pEntry->GetType() != eDictionary)
        return false;
    return (GetObjectFlags(pReferring) & 0x10000) == 0;
}

// A page boundary normalised and kept within the sizes a viewer accepts; null for an empty box.
CObjectPtr CConverter::ConvertPageBox(CObject* pObject) {
    if (pObject->GetSize() < 4)
        return CObjectPtr();
    double v[4];
    for (int i = 0; i < 4; ++i) {
        CObjectPtr pValue = DirectValue((*pObject)[i].Get());
        if (!IsNumberObject(pValue.Get()))
            return CObjectPtr();
        v[i] = pValue->GetRealValue();
    }
    if (v[0] > v[2])
        std::swap(v[0], v[2]);
    if (v[1] > v[3])
        std::swap(v[1], v[3]);
    if (v[2] - v[0] == 0 || v[3] - v[1] == 0)
        return CObjectPtr();
    bool bOversized = false;
    for (int i = 0; i < 2; ++i) {
        const double d = v[i + 2] - v[i];
        if (d > 14399.9) {
            v[i + 2] = v[i] + 14399.9;
            bOversized = bOversized || d > 14400.0;
        } else if (d < 3.0) {
            v[i + 2] = v[i] + 3.0;
        }
    }
    if (bOversized) {
        const BSE::CError text(MSG::kReduceOversizedPageBoundary);
        AddConversionEvent(1, 1, ErrorMessage(&text));
    }
    // A box placed beyond the numbers the target allows is moved within them, its size kept:
    // reducing its size alone leaves its corners out of range.
    const double dLimit = NumberLimit(m_compliance.GetPart() == 1);
    bool bMoved = false;
    for (int i = 0; i < 2; ++i) {
        const double dSize = v[i + 2] - v[i];
        if (v[i + 2] > dLimit) {
            v[i + 2] = dLimit;
            v[i] = dLimit - dSize;
            bMoved = true;
        } else if (v[i] < -dLimit) {
            v[i] = -dLimit;
            v[i + 2] = dSize - dLimit;
            bMoved = true;
        }
    }
    if (bMoved) {
        const BSE::CError text(MSG::kClipNumberValueThatExceedsThe);
        AddConversionEvent(1, 1, ErrorMessage(&text));
    }
    CObjectPtr pBox(new CArrayObject());
    for (double d : v)
        pBox->Add(CObjectPtr(new CRealObject(d)));
    return pBox;
}

CObjectPtr CConverter::RepairedHival(CObject* pArray) {
    CObjectPtr pHival = DirectValue(GetElement(DirectValue(pArray).Get(), 2).Get());
    if (pHival.IsNull() || (!pHival->IsReal() && !pHival->IsInteger()) || GetInput() == nullptr)
        return CObjectPtr();
    const int64_t nGiven = pHival->GetIntegerValue();
    auto* pRead = dynamic_cast<CIndexedColorSpace*>(CreateColorSpace(GetInput(), pArray));
    if (pRead == nullptr || (pHival->IsInteger() && pRead->GetHighestIndex() == nGiven))
        return CObjectPtr();
    BSE::CError text(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "hival");
    if (!pHival->IsReal())
        text.Add("v1", std::to_string(nGiven).c_str());
    else if (pHival->GetRealValue() == static_cast<double>(nGiven))
        text.Add("v1", (std::to_string(nGiven) + ".0").c_str());
    else
        text.Add("v1", pHival->GetRealValue());
    text.Add("v2", "an integer from 0 to 255");
    AddConversionEvent(2, 1, ErrorMessage(&text));
    return CObjectPtr(new CIntegerObject(pRead->GetHighestIndex()));
}

// A colour-space array with the roles of its elements by family.
CObjectPtr CConverter::ConvertColorSpaceArray(CObject* pObject) {
    // (What paints is none of a space's parts: TraverseIndirectObject.)
    ScopedObjectAssignment<int> depth(m_colourSpaceCopyDepth, m_colourSpaceCopyDepth + 1);
    const int n = pObject->GetSize();
    CObjectPtr pFamily = n > 0 ? DirectValue((*pObject)[0].Get()) : CObjectPtr();
    const char* szFamily = pFamily.IsNull() ? nullptr : pFamily->GetName();
    if (szFamily == nullptr) {
        CKeyTagScope scope(m_keyTag, nullptr);
        return CSigner::TraverseArray(pObject);
    }
    const std::string family(szFamily);
    // (A tint transform the analysis would reject is not copied: a function giving the black of
    // DeviceGray stands in for it, with DeviceGray for the alternate.)
    const CObjectPtr pTintStandIn =
        family == "Separation" || family == "DeviceN" ? RejectedTintTransformStandIn(pObject) : CObjectPtr();
    auto element = [&](int i, const void* pRole) {
        if (i == 3 && !pTintStandIn.IsNull())
            return pTintStandIn;
        CKeyTagScope scope(m_keyTag, pRole);
        if (i == 2 && !pTintStandIn.IsNull()) {
            CObjectPtr pGray(new CNameObject("DeviceGray"));
            return Traverse(pGray.Get());
        }
        return i < n ? Traverse((*pObject)[i].Get()) : CObjectPtr();
    };
    // (An array that lost its alternate and tint transform gets them.)
    const int nElements = pTintStandIn.IsNull() ? n : std::max(n, 4);
    // The element at nHeld (when given) is copied with the write-through flag cleared, so that
    // an indirect copy is not written before it is complete.
    auto build = [&](const std::vector<const void*>& roles, const char* szFirst, int nHeld = -1) {
        CObjectPtr pArray(new CArrayObject());
        pArray->Add(szFirst != nullptr ? CObjectPtr(new CNameObject(szFirst)) : element(0, nullptr));
        for (int i = 1; i < nElements; ++i) {
            const void* pRole = static_cast<size_t>(i) < roles.size() ? roles[static_cast<size_t>(i)] : nullptr;
            const bool bFlush = GetFlush();
            if (i == nHeld)
                SetFlush(false);
            CObjectPtr pValue = element(i, pRole);
            SetFlush(bFlush);
            pArray->Add(pValue);
        }
        return pArray;
    };
    const bool bPart1 = m_compliance.GetPart() == 1;
    if (family == "Indexed" || family == "I") {
        CObjectPtr pArray(new CArrayObject());
        pArray->Add(CObjectPtr(new CNameObject("Indexed")));
        CObjectPtr pBase = n > 1 ? DirectValue((*pObject)[1].Get()) : CObjectPtr();
        const char* szBase = pBase.IsNull() ? nullptr : pBase->GetName();
        static const char* const kShort[3][2] = {{"G", "DeviceGray"}, {"RGB", "DeviceRGB"}, {"CMYK", "DeviceCMYK"}};
        CObjectPtr pBaseCopy;
        for (const auto& entry : kShort)
            if (szBase != nullptr && std::string(szBase) == entry[0]) {
                CObjectPtr pFull(new CNameObject(entry[1]));
                CKeyTagScope scope(m_keyTag, ColorSpaceTag);
                pBaseCopy = Traverse(pFull.Get());
            }
        if (pBaseCopy.IsNull())
            pBaseCopy = element(1, ColorSpaceTag);
        pArray->Add(pBaseCopy);
        // The colour table written as a stream of its own, or null where that fails.
        auto lookupStream = [&](const unsigned char* pBytes, size_t nBytes) {
            CObjectPtr pStream = GetOutputFile()->CreateIndirectObject(0, 0, 3);
            if (pStream.IsNull())
                return pStream;
            pStream->SetValueObject(CObjectPtr(new CDictionaryObject()));
            BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(pBytes, nBytes));
            return pStream->Encode(pData.Get(), "FlateDecode", nullptr) ? pStream : CObjectPtr();
        };
        for (int i = 2; i < n; ++i) {
            if (CObjectPtr pHival = i == 2 ? RepairedHival(pObject) : CObjectPtr(); !pHival.IsNull()) {
                pArray->Add(pHival);
                continue;
            }
            CObjectPtr pLookup = i == 3 ? DirectValue((*pObject)[i].Get()) : CObjectPtr();
            if (!pLookup.IsNull() && pLookup->GetType() == eString &&
                static_cast<size_t>(pLookup->GetStringValue().GetLength()) > MaxPdfAStringBytes(m_compliance.GetPart())) {
                // A colour table beyond the string limit goes into a stream, which has none. (Should
                // that fail, the string hook keeps the bytes that fit, more than any table uses.)
                const CString& bytes = pLookup->GetStringValue();
                if (CObjectPtr pStream = lookupStream(bytes.GetData(), static_cast<size_t>(bytes.GetLength()));
                    !pStream.IsNull()) {
                    pArray->Add(pStream);
                    continue;
                }
            }
            if (CObject* pTable = i == 3 ? (*pObject)[i].Get() : nullptr;
                pTable != nullptr && pTable->IsStream() && IsOfAPaintingKind(pTable)) {
                // A table that is a form or an image (a damaged reference) is read by viewers as
                // its data: the copy writes the bytes a table can use (256 entries of 32
                // components at most) as a table of its own. Copied as what it is, the form was
                // copied inside the space's copy and lost its colours there.
                std::vector<unsigned char> bytes(256 * 32);
                BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pTable));
                bytes.resize(pData && pData->IsValid() ? pData->ReadAll(bytes.data(), bytes.size()) : 0);
                pArray->Add(lookupStream(bytes.data(), bytes.size()));
                continue;
            }
            CObjectPtr pValue = element(i, nullptr);
            pArray->Add(pValue);
        }
        return pArray;
    }
    if (family == "Separation") {
        // A Separation space whose alternate is a Separation or DeviceN space (which may name the
        // Separation's own colorant, whose Colorants entry would then hold the space again) is
        // written over the first alternate that is none, as poppler draws it through each tint
        // transform in turn (MuPDF refuses the page, Ghostscript paints nothing in it); reported.
        if (CObjectPtr pFlat = SeparationThroughItsAlternates(pObject); !pFlat.IsNull())
            return ConvertColorSpaceArray(pFlat.Get());
        // The colorants All and None are painted on every plate, which the analysis checks as
        // DeviceCMYK whatever alternate the array names. Without an output intent yet (the
        // analysis of the input may not have seen them painted: content it read as a glyph's
        // after a stray d1), the output gets the CMYK one, as for DeviceCMYK.
        CObjectPtr pNamed = n > 1 ? DirectValue((*pObject)[1].Get()) : CObjectPtr();
        if ((IsName(pNamed.Get(), "All") || IsName(pNamed.Get(), "None")) && m_outputIntentColorSpace == nullptr)
            CreateGenericOutputIntent(2);
        // With an output intent of another family, None is written as the DeviceN space of that
        // one colorant, the same alternate and tint transform, which paints nothing as the
        // Separation does and which the analysis checks by its alternate. (All is painted
        // through its alternate where it is used: PaintedThroughAlternate.)
        if (bool bAll = false; IsEveryPlateUncovered(pObject, &bAll) && !bAll) {
            CObjectPtr pNames(new CArrayObject());
            pNames->Add(pNamed);
            CObjectPtr pDeviceN(new CArrayObject());
            pDeviceN->Add(CObjectPtr(new CNameObject("DeviceN")));
            pDeviceN->Add(pNames);
            // (Elements after the tint transform, which a Separation array has none of, are not
            // taken for the DeviceN space's attributes.)
            for (int i = 2; i < n && i < 4; ++i)
                pDeviceN->Add((*pObject)[i]);
            const BSE::CError text(MSG::kDeviceSpecificColorSpaceWithoutAn, "cs", "DeviceCMYK");
            AddConversionEvent(1, 1, ErrorMessage(&text));
            return ConvertColorSpaceArray(pDeviceN.Get());
        }
        if (bPart1)
            return build({nullptr, nullptr, ColorSpaceTag, FunctionKeys}, nullptr);
        CObjectPtr pName = element(1, nullptr);
        if (pName.IsNull() || !pName->IsName())
            pName = GenerateColorantName(pObject);
        const char* szColorant = pName.IsNull() ? nullptr : pName->GetName();
        if (szColorant == nullptr)
            return build({nullptr, nullptr, ColorSpaceTag, FunctionKeys}, nullptr);
        CObjectPtr pArray(new CArrayObject());
        pArray->Add(element(0, nullptr));
        pArray->Add(pName);
        CObjectPtr pKnown = GetEntry(m_separationsByColorant.Get(), szColorant);
        if (!pKnown.IsNull() && pKnown->IsArray()) {
            for (int i = 2; i < pKnown->GetSize(); ++i)
                pArray->Add((*pKnown)[i]);
            return pArray;
        }
        CObject* pSavedResources = m_currentInputResources;
        m_currentInputResources = nullptr;
        for (int i = 2; i < nElements; ++i) {
            CObjectPtr pValue = element(i, i == 2 ? ColorSpaceTag : i == 3 ? FunctionKeys : nullptr);
            pArray->Add(pValue);
        }
        m_currentInputResources = pSavedResources;
        m_separationsByColorant->AddEntry(szColorant, pArray);
        return pArray;
    }
    if (family == "DeviceN") {
        // An NChannel space whose process colour space is none of a device, CIE-based or
        // ICC-based family (a Separation or DeviceN space, which the colour layer builds the
        // process colorants over and whose colorants' Separations then name the space again, a
        // name of no space) is painted by viewers as any DeviceN space is: its attributes lose
        // the Subtype and the Process, reported.
        CObjectPtr pGiven = n > 4 ? DirectValue((*pObject)[4].Get()) : CObjectPtr();
        CObjectPtr pProcess = DirectValue(GetEntry(pGiven.Get(), "Process").Get());
        CObjectPtr pProcessSpace = DirectValue(GetEntry(pProcess.Get(), "ColorSpace").Get());
        if (IsName(DirectValue(GetEntry(pGiven.Get(), "Subtype").Get()).Get(), "NChannel") &&
            !pProcessSpace.IsNull() && DeviceFamilyOfName(pProcessSpace.Get()) < 0 &&
            !(pProcessSpace->IsArray() &&
              IsNameOneOf(DirectValue(GetElement(pProcessSpace.Get(), 0).Get()).Get(),
                          {"CalGray", "CalRGB", "CalCMYK", "Lab", "ICCBased"}))) {
            CObjectPtr pDeviceN(new CArrayObject());
            for (int i = 0; i < 4 && i < n; ++i)
                pDeviceN->Add((*pObject)[i]);
            CObjectPtr pKept(new CDictionaryObject());
            for (int nPos = pGiven->GetBegin(); nPos != pGiven->GetEnd(); nPos = pGiven->GetNext(nPos))
                if (const char* szKey = pGiven->GetKey(nPos); szKey != nullptr && std::strcmp(szKey, "Subtype") != 0 &&
                                                                   std::strcmp(szKey, "Process") != 0)
                    pKept->AddEntry(szKey, pGiven->GetValue(nPos));
            if (pKept->GetSize() > 0)
                pDeviceN->Add(pKept);
            BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", "process color space");
            text.Add("type", "device or CIE-based color space");
            AddConversionEvent(2, 1, ErrorMessage(&text));
            return ConvertColorSpaceArray(pDeviceN.Get());
        }
        if (bPart1)
            return build({nullptr, nullptr, ColorSpaceTag, nullptr, DeviceNAttributesKeys}, nullptr);
        CObjectPtr pArray = build({nullptr, nullptr, ColorSpaceTag, FunctionKeys, DeviceNAttributesKeys}, nullptr, 4);
        while (pArray->GetSize() < 4)
            pArray->Add(CObjectPtr());
        CObjectPtr pAttributes = pArray->GetSize() > 4 ? DirectValue((*pArray)[4].Get()) : CObjectPtr();
        if (pAttributes.IsNull() || !pAttributes->IsDictionary())
            pAttributes = new CDictionaryObject();
        CObjectPtr pColorants = DirectValue(GetEntry(pAttributes.Get(), "Colorants").Get());
        if (pColorants.IsNull() || !pColorants->IsDictionary())
            pColorants = new CDictionaryObject();
        const int nColorantsBefore = pColorants->GetSize();
        CObjectPtr pNames = DirectValue((*pArray)[1].Get());
        const int nNames = !pNames.IsNull() && pNames->IsArray() ? pNames->GetSize() : 0;
        for (int i = 0; i < nNames; ++i) {
            CObjectPtr pColorant = DirectValue((*pNames)[i].Get());
            const char* szName = pColorant.IsNull() ? nullptr : pColorant->GetName();
            if (szName == nullptr)
                continue;
            const std::string name(szName);
            if (name == "Cyan" || name == "Magenta" || name == "Yellow" || name == "Black" || name == "None" ||
                !GetEntry(pColorants.Get(), szName).IsNull())
                continue;
            // The colorant's Separation of the document, when it has one, as ConvertColorants
            // writes it: over the device space of its tint transform's outputs where its
            // alternate is no space. (The document keeps none the copy cannot write, whose copy
            // as it was the analysis rejected: ResolveColorants makes the colorant's Separation
            // from a DeviceN space's tint transform instead.)
            CObjectPtr pSeparation = GetEntry(GetInput()->GetColorants().Get(), szName);
            if (!pSeparation.IsNull())
                pSeparation = ColorantSeparation(pSeparation.Get());
            CObjectPtr pCopy;
            if (!pSeparation.IsNull()) {
                CKeyTagScope scope(m_keyTag, ColorSpaceTag);
                pCopy = Traverse(pSeparation.Get());
            }
            if (!pCopy.IsNull()) {
                pColorants->AddEntry(szName, pCopy);
            } else if (nNames == 1) {
                // A single colorant without a definition is written as a Separation.
                CObjectPtr pResult(new CArrayObject());
                pResult->Add(CObjectPtr(new CNameObject("Separation")));
                pResult->Add(pColorant);
                pResult->Add((*pArray)[2]);
                pResult->Add((*pArray)[3]);
                return pResult;
            }
        }
        if (pColorants->GetSize() > nColorantsBefore) {
            // The entries added go into a dictionary of this colour space alone.
            CObjectPtr pNewAttributes(new CDictionaryObject());
            for (int nPos = pAttributes->GetBegin(); nPos != pAttributes->GetEnd(); nPos = pAttributes->GetNext(nPos))
                if (const char* szKey = pAttributes->GetKey(nPos))
                    pNewAttributes->AddEntry(szKey, pAttributes->GetValue(nPos));
            pNewAttributes->AddEntry("Colorants", pColorants);
            pAttributes = pNewAttributes;
        }
        // An NChannel space that names a process colorant its Process components do not list,
        // or the colorant None, which only a DeviceN space may name, is painted by viewers as
        // any DeviceN space is (through its alternate): its attributes lose the Subtype,
        // reported.
        if (IsName(DirectValue(GetEntry(pAttributes.Get(), "Subtype").Get()).Get(), "NChannel")) {
            CObjectPtr pComponents =
                DirectValue(GetEntry(DirectValue(GetEntry(pAttributes.Get(), "Process").Get()).Get(), "Components").Get());
            const char* szFault = nullptr;
            for (int i = 0; i < nNames && szFault == nullptr; ++i) {
                CObjectPtr pColorant = DirectValue((*pNames)[i].Get());
                const char* szName = pColorant.IsNull() ? nullptr : pColorant->GetName();
                if (szName == nullptr)
                    continue;
                if (std::strcmp(szName, "None") == 0) {
                    szFault = szName;
                } else if (BSE::IsOneOf(szName, {"Cyan", "Magenta", "Yellow", "Black"})) {
                    bool bListed = false;
                    const int nComponents = !pComponents.IsNull() && pComponents->IsArray() ? pComponents->GetSize() : 0;
                    for (int k = 0; k < nComponents && !bListed; ++k)
                        bListed = IsName(DirectValue((*pComponents)[k].Get()).Get(), szName);
                    if (!bListed)
                        szFault = szName;
                }
            }
            if (szFault != nullptr) {
                CObjectPtr pNewAttributes(new CDictionaryObject());
                for (int nPos = pAttributes->GetBegin(); nPos != pAttributes->GetEnd(); nPos = pAttributes->GetNext(nPos))
                    if (const char* szKey = pAttributes->GetKey(nPos); szKey != nullptr && std::strcmp(szKey, "Subtype") != 0)
                        pNewAttributes->AddEntry(szKey, pAttributes->GetValue(nPos));
                pAttributes = pNewAttributes;
                BSE::CError text(MSG::kKeyHasAValueWhichIsProhibited_80410609, "key", "Subtype");
                text.Add("val", "NChannel");
                AddConversionEvent(2, 1, ErrorMessage(&text));
            }
        }
        if (pAttributes->GetSize() > 0) {
            pArray->SetSize(5);
            if (pArray->GetSize() > 4 && DirectValue((*pArray)[4].Get()).Get() != pAttributes.Get())
                pArray->SetAt(4, pAttributes);
        } else {
            pArray->SetSize(4);
        }
        return pArray;
    }
    if (family == "ICCBased") {
        CObjectPtr pArray(new CArrayObject());
        pArray->Add(CObjectPtr(new CNameObject("ICCBased")));
        // (A profile element that names nothing, null or an object the file lost, is none.)
        const CObjectPtr pNamedProfile = n < 2 ? CObjectPtr() : DirectValue((*pObject)[1].Get());
        const bool bProfileLost = pNamedProfile.IsNull() || pNamedProfile->GetType() == 0;
        if (n >= 2 && !(bProfileLost && m_nDefaultSpaceFamily >= 0)) {
            // A profile that is no stream (a damaged stream, its data lost) is read as the
            // device space of its N, or of its Alternate, as viewers read it: the device
            // profile of that family stands in for it, reported.
            CObjectPtr pGiven = (*pObject)[1];
            // A profile whose Alternate is this space again (an ICC-based array of the same
            // profile) is read as the device space of its N, as viewers read it: the device
            // profile of N stands in for it, reported.
            if (!pGiven.IsNull() && pGiven->IsStream() && pGiven->IsIndirect()) {
                CObjectPtr pAlternate = DirectValue(GetEntry(pGiven.Get(), "Alternate").Get());
                CObjectPtr pAgain = !pAlternate.IsNull() && pAlternate->IsArray() && pAlternate->GetSize() > 1 &&
                                            IsName(DirectValue((*pAlternate)[0].Get()).Get(), "ICCBased")
                                        ? (*pAlternate)[1]
                                        : CObjectPtr();
                CObjectPtr pN = DirectValue(GetEntry(pGiven.Get(), "N").Get());
                const int nFamily =
                    !pN.IsNull() && pN->GetType() == eInteger ? DeviceFamilyOf(pN->GetIntegerValue()) : -1;
                if (!pAgain.IsNull() && pAgain->IsIndirect() && pAgain->GetObjNumber() == pGiven->GetObjNumber())
                    if (CObjectPtr pDevice = GetDeviceProfile(nFamily); !pDevice.IsNull()) {
                        BSE::CError text(MSG::kKeyHasAValueWhichIsProhibited_80410609, "key", "Alternate");
                        CObjectPtr pReference = GetEntry(pGiven.Get(), "Alternate");
                        const std::string reference =
                            pReference->IsIndirect() ? std::to_string(pReference->GetObjNumber()) + " 0 R" : "";
                        text.Add("val", reference.c_str());
                        AddConversionEvent(2, 1, ErrorMessage(&text));
                        pArray->Add(pDevice);
                        return pArray;
                    }
            }
            // (So is one named through a chain of references, which no reader reads as a stream
            // whatever its end: the analysis reads the dictionary at its end.)
            if (!pGiven.IsNull() && !pGiven->IsStream()) {
                CObjectPtr pDictionary = DirectValue(LastOfReferenceChain(pGiven.Get()).Get());
                CObjectPtr pN = DirectValue(GetEntry(pDictionary.Get(), "N").Get());
                int nFamily = !pN.IsNull() && pN->GetType() == eInteger ? DeviceFamilyOf(pN->GetIntegerValue()) : -1;
                if (nFamily < 0)
                    nFamily = DeviceFamilyOfName(DirectValue(GetEntry(pDictionary.Get(), "Alternate").Get()).Get());
                // A default space without either is read as the device space it stands for.
                if (nFamily < 0)
                    nFamily = m_nDefaultSpaceFamily;
                if (CObjectPtr pDevice = GetDeviceProfile(nFamily); !pDevice.IsNull()) {
                    BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", "ICC Profile");
                    text.Add("type", "stream");
                    AddConversionEvent(2, 1, ErrorMessage(&text));
                    pArray->Add(pDevice);
                    return pArray;
                }
            }
            CObjectPtr pProfile = element(1, ICCProfileTag);
            pArray->Add(pProfile);
        } else if (CObjectPtr pDevice = bProfileLost ? GetDeviceProfile(m_nDefaultSpaceFamily) : CObjectPtr();
                   !pDevice.IsNull()) {
            // So is a default space whose profile is lost, as the device space it stands for.
            BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", "ICC Profile");
            text.Add("type", "stream");
            AddConversionEvent(2, 1, ErrorMessage(&text));
            pArray->Add(pDevice);
        }
        return pArray;
    }
    if (family == "Pattern")
        return build({nullptr, ColorSpaceTag}, nullptr);
    if (family == "CalGray" || family == "CalRGB" || family == "CalCMYK" || family == "Lab")
        return build({}, nullptr);
    // A name where an array belongs: the array stands for its first element.
    return element(0, ColorSpaceTag);
}

// A destination: the page as the copied page object, the fit type and its parameters.
CObjectPtr CConverter::ConvertDestination(CObject* pObject) {
    const void* pRole = m_keyTag;
    const int n = pObject->GetSize();
    CObjectPtr pArray(new CArrayObject());
    pArray->SetSize(n);
    CObjectPtr pPage = n > 0 ? (*pObject)[0] : CObjectPtr();
    if (pRole == RemoteDestTag) {
        CObjectPtr pNumber = DirectValue(pPage.Get());
        if (pNumber.IsNull() || pNumber->GetType() != eInteger || pNumber->GetIntegerValue() < 0)
            return CObjectPtr();
        pArray->SetAt(0, CObjectPtr(new CIntegerObject(pNumber->GetIntegerValue())));
    } else {
        pPage = DestinationPage(pObject);
        if (pPage.IsNull())
            return CObjectPtr();
        CObjectPtr pPageCopy;
        {
            CKeyTagScope scope(m_keyTag, PageKeys);
            pPageCopy = Traverse(pPage.Get());
        }
        if (pPageCopy.IsNull() || pPageCopy->GetType() != eIndirect)
            return CObjectPtr();
        pArray->SetAt(0, pPageCopy);
    }
    CKeyTagScope scope(m_keyTag, nullptr);
    CObjectPtr pFit = n > 1 ? DirectValue((*pObject)[1].Get()) : CObjectPtr();
    const char* szFit = pFit.IsNull() ? nullptr : pFit->GetName();
    struct SFit {
        const char* name;
        int length;
    };
    static const SFit kFits[] = {{"XYZ", 5}, {"Fit", 2},  {"FitH", 3},  {"FitV", 3},
                                 {"FitR", 6}, {"FitB", 2}, {"FitBH", 3}, {"FitBV", 3}};
    int nLength = 0;
    for (const SFit& fit : kFits)
        if (szFit != nullptr && std::string(szFit) == fit.name)
            nLength = fit.length;
    if (nLength == 0) {
        pFit = new CNameObject("Fit");
        nLength = 2;
    }
    pArray->SetSize(nLength);
    pArray->SetAt(1, Traverse(pFit.Get()));
    for (int i = 2; i < nLength; ++i) {
        CObjectPtr pValue = i < n ? (*pObject)[i] : CObjectPtr();
        CObjectPtr pResolved = DirectValue(pValue.Get());
        if (pResolved.IsNull() || pResolved->GetType() == 0 || IsNumberObject(pResolved.Get())) {
            CKeyTagScope number(m_keyTag, NumberTag);
            pArray->SetAt(i, pResolved.IsNull() || pResolved->GetType() == 0 ? CObjectPtr() : Traverse(pValue.Get()));
        }
    }
    return pArray;
}

CObjectPtr CConverter::DestinationPage(CObject* pDestination) {
    CObjectPtr pPage = pDestination != nullptr && pDestination->GetSize() > 0 ? (*pDestination)[0] : CObjectPtr();
    // (Asked of the reference: a page whose value is a reference to another object is a page of
    // the tree by its own number, and an object outside it is none by its value.)
    if (!pPage.IsNull() && pPage->GetType() == eIndirect && pPage->GetFile() == static_cast<CFile*>(GetInputFile()) &&
        IsInputPage(pPage.Get()))
        return pPage;
    // An index in place of the page (as other documents' destinations give it) names the page it
    // counts to, the nearest one where it counts past the tree.
    CObjectPtr pNumber = DirectValue(pPage.Get());
    const int nCount = !pNumber.IsNull() && pNumber->GetType() == eInteger ? GetInput()->GetPageCount() : 0;
    CBTree* pTree = nCount > 0 ? GetInput()->GetPageTree() : nullptr;
    if (pTree != nullptr) {
        int64_t nIndex = pNumber->GetIntegerValue() + 1;
        nIndex = nIndex < 1 ? 1 : nIndex > nCount ? nCount : nIndex;
        if (CObjectPtr pCounted = pTree->GetPage(static_cast<int>(nIndex)); !pCounted.IsNull())
            return pCounted;
    }
    const BSE::CError text(MSG::kPageReferenceInADestinationIs);
    AddConversionEvent(2, 1, ErrorMessage(&text));
    return CObjectPtr();
}

CObjectPtr CConverter::ConvertNamedDestination(CObject* pValue) {
    CObjectPtr pDirect = DirectValue(pValue);
    CObjectPtr pGiven = !pDirect.IsNull() && pDirect->IsDictionary() && !pDirect->IsStream()
                            ? DirectValue(GetEntry(pDirect.Get(), "D").Get())
                            : CObjectPtr();
    CObjectPtr pDestination;
    if (!pDirect.IsNull() && pDirect->IsArray()) {
        CKeyTagScope scope(m_keyTag, DestTag);
        pDestination = Traverse(pValue);
    } else if (pGiven.IsNull() || !pGiven->IsArray() || !DestinationPage(pGiven.Get()).IsNull()) {
        // A destination dictionary keeps its form (its object may be another's destination too,
        // which takes its D) once its D is checked as every destination is; a value of another
        // kind (a damaged reference) is copied as it is.
        CKeyTagScope scope(m_keyTag, nullptr);
        pDestination = Traverse(pValue);
    }
    return DirectValue(pDestination.Get()).IsNull() ? CObjectPtr() : pDestination;
}

CObjectPtr CConverter::ConvertDestinationDictionary(CObject* pDictionary) {
    CObjectPtr pDestination = GetEntry(pDictionary, "D");
    CObjectPtr pArray = DirectValue(pDestination.Get());
    if (pArray.IsNull() || !pArray->IsArray())
        return CObjectPtr();
    CKeyTagScope scope(m_keyTag, DestTag);
    return Traverse(pDestination.Get());
}

bool CConverter::IsOfAnotherKindThanAnnotation(CObject* pValue) {
    if (pValue == nullptr || !pValue->IsDictionary())
        return false;
    CObjectPtr pSubtype = DirectValue(GetEntry(pValue, "Subtype").Get());
    const char* szSubtype = pSubtype.IsNull() || !pSubtype->IsName() ? nullptr : pSubtype->GetName();
    const KeyTableEntry* pKind = IsAnnotationSubtype(szSubtype) ? nullptr : ClassifyObject(pValue);
    return pKind != nullptr && pKind != AnnotationKeys;
}

bool CConverter::IsReportedAsOfAnotherKindThanAnnotation(CObject* pValue) {
    if (!IsOfAnotherKindThanAnnotation(pValue))
        return false;
    CObjectPtr pSubtype = DirectValue(GetEntry(pValue, "Subtype").Get());
    const char* szSubtype = pSubtype.IsNull() || !pSubtype->IsName() ? nullptr : pSubtype->GetName();
    CObjectPtr pType = DirectValue(GetEntry(pValue, "Type").Get());
    const char* szType = pType.IsNull() || !pType->IsName() ? nullptr : pType->GetName();
    BSE::CError text(MSG::kKeyHasAValueWhichIsProhibited_80410609, "key", szSubtype != nullptr ? "Subtype" : "Type");
    text.Add("val", szSubtype != nullptr ? szSubtype : szType != nullptr ? szType : "");
    AddConversionEvent(2, 1, ErrorMessage(&text));
    return true;
}

CObjectPtr CConverter::WidthsReadAsViewersRead(CObject* pValue, bool bVertical, int nElement) {
    CObjectPtr pWidths(new CArrayObject());
    for (int k = 0; k < pValue->GetSize(); ++k) {
        CObjectPtr pNumber = DirectValue((*pValue)[k].Get());
        if (!pNumber.IsNull() && (pNumber->GetType() == eInteger || pNumber->GetType() == eReal)) {
            CKeyTagScope scope(m_keyTag, NumberTag);
            pWidths->Add(Traverse(pNumber.Get()));
            continue;
        }
        const std::string key = std::string(bVertical ? "W2" : "W") + "[" + std::to_string(nElement + 1) + "][" +
                                std::to_string(k + 1) + "]";
        BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", key.c_str());
        text.Add("type", "number");
        AddConversionEvent(2, 1, ErrorMessage(&text));
        pWidths->Add(CObjectPtr(new CIntegerObject(0)));
    }
    return pWidths;
}

namespace {

// Whether the list is the Kids of the dictionary (a field's Kids, not the form's Fields).
[[gnu::noinline]] bool IsKidsOf(CObject* pOwner, CObject* pList) {
    return pOwner != nullptr && DirectValue(GetEntry(pOwner, "Kids").Get()).Get() == pList;
}

} // namespace

bool CConverter::LeavesResourceThatIsAList(const char* szKey, CObject* pValue, bool bXObject) {
    // A font, XObject or pattern resource that is a list (a damaged reference naming an array,
    // such as the form's Fields) is none viewers paint with: left out, reported. Followed, its
    // entries were copied as fonts, forms or patterns, and the form's fields among them were
    // lost to the Fields that share the list.
    CObjectPtr pNamed = DirectValue(LastOfReferenceChain(pValue).Get());
    if (pNamed.IsNull() || !pNamed->IsArray())
        return false;
    BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", szKey);
    text.Add("type", bXObject ? "stream" : "dictionary");
    AddConversionEvent(2, 1, ErrorMessage(&text));
    return true;
}

bool CConverter::LeavesCategoryOfAKindOfItsOwn(const char* szKey, CObject* pValue) {
    // A category of resources that names an object of a kind of its own (a font under Font: a
    // damaged file's "/Font << /F1 5 0 R >>" that lost its "<< /F1") holds no resources: no
    // viewer finds its name there. Left out, reported. Copied, it was the font's copy, whose
    // descriptor the analysis then read as a font of that category.
    // (One that holds an object of that kind too is a category that also has a Type, say: kept.
    // One that is a stream is of another kind than a dictionary: the copy's key check says so.)
    CObjectPtr pLast = LastOfReferenceChain(pValue);
    CObjectPtr pNamed = pLast.IsNull() || pLast->IsStream() ? CObjectPtr() : DirectValue(pLast.Get());
    const KeyTableEntry* pKind = pNamed.IsNull() || !pNamed->IsDictionary() ? nullptr : ClassifyObject(pNamed.Get());
    if (pKind == nullptr)
        return false;
    for (int nPos = pNamed->GetBegin(); nPos != pNamed->GetEnd(); nPos = pNamed->GetNext(nPos)) {
        CObjectPtr pEntry = DirectValue(pNamed->GetValue(nPos).Get());
        if (!pEntry.IsNull() && pEntry->IsDictionary() && ClassifyObject(pEntry.Get()) == pKind)
            return false;
    }
    CObjectPtr pType = DirectValue(GetEntry(pNamed.Get(), "Type").Get());
    CObjectPtr pSubtype = DirectValue(GetEntry(pNamed.Get(), "Subtype").Get());
    const char* szKind = NameOrNull(pType.Get()) != nullptr ? NameOrNull(pType.Get()) : NameOrNull(pSubtype.Get());
    BSE::CError text(MSG::kKeyHasAValueWhichIsProhibited_80410609, "key", szKey);
    text.Add("val", szKind != nullptr ? szKind : "");
    AddConversionEvent(2, 1, ErrorMessage(&text));
    return true;
}

bool CConverter::LeavesKidOfAnotherField(CObject* pKid, CObject* pOwner) {
    // A kid whose Parent is another field that lists it too (a damaged file's kid listed by two
    // fields) is that field's kid, as viewers and the annotation's copy take it (its type and
    // value are that field's): left out here, reported. Listed by the first field copied, it
    // lost the type its appearance was made for.
    CObjectPtr pOwnParent = pKid != nullptr ? FieldParent(pKid) : CObjectPtr();
    if (pOwnParent.IsNull() || DirectValue(pOwnParent.Get()).Get() == pOwner || !IsListedByItsParent(pKid))
        return false;
    BSE::CError text(MSG::kKeyHasAValueWhichIsProhibited_80410609, "key", "Kids");
    text.Add("val", "<kid of another field>");
    AddConversionEvent(2, 1, ErrorMessage(&text));
    return true;
}

CObjectPtr CConverter::TraverseArray(CObject* pObject) {
    if (pObject == nullptr)
        return CObjectPtr();
    // The referring object is consumed here; the elements see none.
    m_referringObject = CObjectPtr();
    const void* pRole = m_keyTag;
    if (pRole == PageBoxTag)
        return ConvertPageBox(pObject);
    if (pRole == ColorSpaceTag) {
        CColorSpaceContextDescription description(&m_contextDescription, GetInput(), pObject);
        return ConvertColorSpaceArray(pObject);
    }
    if (pRole == DestTag || pRole == ActionKeys || pRole == RemoteDestTag)
        return ConvertDestination(pObject);
    const int n = pObject->GetSize();
    if (pRole == DestsNamesTag) {
        // The named destinations: each key with its destination (ConvertNamedDestination); one
        // that names no page goes with its key. An element where a key stands that is no key is
        // copied as it is, for the node's completion to drop (DropElementsWithoutKey): the pairs
        // after it keep the keys it reads.
        CObjectPtr pArray(new CArrayObject());
        for (int i = 0; i < n; ++i) {
            CObjectPtr pKey = (*pObject)[i];
            CObjectPtr pKeyValue = DirectValue(pKey.Get());
            CKeyTagScope scope(m_keyTag, nullptr);
            pKey = Traverse(pKey.Get());
            if (pKeyValue.IsNull() || !pKeyValue->IsString() || i + 1 == n) {
                pArray->Add(pKey);
                continue;
            }
            CObjectPtr pDestination = ConvertNamedDestination((*pObject)[++i].Get());
            if (pDestination.IsNull())
                continue;
            pArray->Add(pKey);
            pArray->Add(pDestination);
        }
        return pArray;
    }
    if (pRole == AnnotationKeys || pRole == FieldKeys) {
        // (The dictionary whose list this is, as the input holds it.)
        CObject* pOwner = m_currentDictionary;
        // (Whether this is a field's Kids, not the form's Fields.)
        const bool bFieldKids = pRole == FieldKeys && IsKidsOf(pOwner, pObject);
        CObjectPtr pArray(new CArrayObject());
        for (int i = 0; i < n; ++i) {
            CObjectPtr pElement = (*pObject)[i];
            // An object whose value is a reference stands for the object at the end of the chain
            // (as its copy does).
            CObjectPtr pNamed = LastOfReferenceChain(pElement.Get());
            CObjectPtr pValue = DirectValue(pNamed.Get());
            // Annotations and fields are dictionaries: a stream (also one without a dictionary),
            // a number or an array that a damaged list names (an object stream, a lost object's
            // neighbour) is none.
            if ((!pNamed.IsNull() && pNamed->IsStream()) ||
                (!pValue.IsNull() && pValue->GetType() != 0 && !pValue->IsDictionary())) {
                BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key",
                                 pRole == AnnotationKeys ? "Annots" : "Kids");
                text.Add("type", "dictionary");
                AddConversionEvent(2, 1, ErrorMessage(&text));
                continue;
            }
            if ((!m_signedFieldsToStamps || pRole == FieldKeys) && !pValue.IsNull() && pValue->IsDictionary() &&
                IsName(GetEntry(pValue.Get(), "Subtype").Get(), "Widget")) {
                CObjectPtr pSigned = GetEntry(pValue.Get(), "V");
                if (IsName(CopiedFieldAttribute(pValue.Get(), "FT").Get(), "Sig") &&
                    !pSigned.IsNull() && pSigned->IsDictionary())
                    continue;
            }
            if (bFieldKids && LeavesKidOfAnotherField(pNamed.Get(), pOwner))
                continue;
            // An annotation without a subtype is no annotation a viewer shows: it is left out.
            CObjectPtr pSubtype =
                pValue.IsNull() ? CObjectPtr() : DirectValue(GetEntry(pValue.Get(), "Subtype").Get());
            if (pRole == AnnotationKeys && !pValue.IsNull() && pValue->IsDictionary() &&
                (pSubtype.IsNull() || !pSubtype->IsName())) {
                const BSE::CError text(MSG::kRemoveAnnotationWithoutSubtype);
                AddConversionEvent(2, 1, ErrorMessage(&text));
                continue;
            }
            // An object of another kind (a font or an image that a damaged reference names) is
            // no annotation or field either.
            if (!(pRole == FieldKeys && HasFieldTypeAndKids(pValue.Get())) &&
                IsReportedAsOfAnotherKindThanAnnotation(pValue.Get()))
                continue;
            // (The list takes the object at the chain's end, whose copy is the one annotation or
            // field with one parent: a copy of each object on the chain would repeat it.)
            if (pNamed.IsNull())
                continue;
            CKeyTagScope scope(m_keyTag, pRole);
            CObjectPtr pResult = Traverse(pNamed.Get());
            // (A field's kid whose copy is still being filled as an annotation, where a damaged
            // reference of the annotation reached its field, is the dictionary its source is: it
            // keeps its place; so does one being filled as a field whose Parent is this node,
            // which its fill reached first. Another still to be filled as a field is a field
            // above: a cycle.)
            const bool bToBeFilled =
                pRole == FieldKeys && !pResult.IsNull() && pResult->GetType() == eIndirect && pResult->IsLocked() &&
                pResult->GetValueObject().IsNull() && !pValue.IsNull() && pValue->IsDictionary() &&
                (!IsCopyToBeFilledIn(pResult.Get(), FieldKeys) ||
                 (pOwner != nullptr && DirectValue(GetEntry(pValue.Get(), "Parent").Get()).Get() == pOwner));
            if (pResult.IsNull() || (!bToBeFilled && !pResult->IsDictionary()))
                continue;
            if (pResult->GetType() != eIndirect) {
                CObjectPtr pIndirect = GetOutputFile()->CreateIndirectObject(0, 0, 3);
                if (pIndirect.IsNull())
                    continue;
                pIndirect->SetValueObject(pResult);
                pResult = pIndirect;
            }
            pArray->Add(pResult);
        }
        return pArray;
    }
    if (pRole == AssociatedFilesTag) {
        CObjectPtr pArray(new CArrayObject());
        for (int i = 0; i < n; ++i) {
            CObjectPtr pElement = (*pObject)[i];
            if (IsEmbeddedFileDropped(pElement.Get()))
                continue;
            CKeyTagScope scope(m_keyTag, FileSpecTag);
            CObjectPtr pResult = Traverse(pElement.Get());
            // A file specification that names no file is removed, also when it was indirect.
            CObjectPtr pResultValue = DirectValue(pResult.Get());
            if (!pResultValue.IsNull() && pResultValue->IsDictionary())
                pArray->Add(pResult);
        }
        return pArray->GetSize() > 0 ? pArray : CObjectPtr();
    }
    if (pRole == ViewportKeys) {
        // The viewports that are left out leave no place behind.
        CObjectPtr pArray(new CArrayObject());
        for (int i = 0; i < n; ++i) {
            CKeyTagScope scope(m_keyTag, ViewportKeys);
            if (CObjectPtr pResult = Traverse((*pObject)[i].Get()); !pResult.IsNull())
                pArray->Add(pResult);
        }
        return pArray;
    }
    // Every other array element by element, with the roles of the elements by the array's role.
    CObjectPtr pArray(new CArrayObject());
    pArray->SetSize(n);
    for (int i = 0; i < n; ++i) {
        CObjectPtr pElement = (*pObject)[i];
        const void* pElementRole = pRole;
        if (pRole == NumberArrayTag)
            pElementRole = NumberTag;
        else if (pRole == PathTag)
            pElementRole = NumberArrayTag;
        else if (pRole == WidthsTag || pRole == VerticalWidthsTag) {
            CObjectPtr pValue = DirectValue(pElement.Get());
            pElementRole = !pValue.IsNull() && pValue->IsArray() ? NumberArrayTag : IntegerTag;
        }
        // A dictionary or stream in an array of numbers (a damaged array that ran on over the
        // entries after it, or a damaged reference among a font's widths) is no number, and the
        // copy's repair leaves it out: it is not copied, so that the objects it names are not
        // written with it. (An array stays: a border's dash array, a width range's widths.)
        // So is an array object holding other than numbers (a damaged reference naming a colour
        // space among a font's widths): copied as numbers, it was the copy its own role found.
        // Among a CIDFont's widths, viewers read it as the widths of the CIDs from the one before
        // it all the same, each element of another kind as 0, and read the entries after it so:
        // the copy writes those widths in its place, each repair reported. (Left out, the widths
        // were cut there, and the CIDs of the entries after it lost theirs.)
        if (pRole == NumberArrayTag || pRole == WidthsTag || pRole == VerticalWidthsTag) {
            CObjectPtr pValue = DirectValue(pElement.Get());
            if (!pValue.IsNull() && pValue->IsDictionary())
                continue;
            if (!pValue.IsNull() && pValue->IsArray() && !pElement.IsNull() && pElement->GetType() == eIndirect) {
                const bool bNumbers = IsOfEntryKind(pValue.Get(), EEntryKind::kNumbers);
                if (!bNumbers && pRole == NumberArrayTag)
                    continue;
                if (!bNumbers) {
                    pArray->SetAt(i, WidthsReadAsViewersRead(pValue.Get(), pRole == VerticalWidthsTag, i));
                    continue;
                }
            }
        }
        CKeyTagScope scope(m_keyTag, pElementRole);
        CObjectPtr pResult = Traverse(pElement.Get());
        if (i < pArray->GetSize())
            pArray->SetAt(i, pResult);
        else
            pArray->Add(pResult);
    }
    return pArray;
}

CObjectPtr CConverter::CopyXObject(CObject* pXObject) {
    CKeyTagScope scope(m_keyTag, XObjectTag);
    return CSigner::CopyXObject(pXObject);
}

CObjectPtr CConverter::CopyResource(CObject* pObject) {
    CKeyTagScope scope(m_keyTag, nullptr);
    return CSigner::CopyResource(pObject);
}

CObjectPtr CConverter::CopyColorSpace(CObject* pObject) {
    CKeyTagScope scope(m_keyTag, ColorSpaceTag);
    return Traverse(pObject);
}

// Scalar hooks ----------------------------------------------------------------------------

CObjectPtr CConverter::ConvertInteger(CObject* pObject) {
    const int64_t n = pObject->GetIntegerValue();
    if (m_compliance.GetPart() > 0 && (n > INT32_MAX || n < INT32_MIN))
        return CObjectPtr(new CIntegerObject(static_cast<int64_t>(n > 0 ? INT32_MAX : INT32_MIN)));
    return CObjectPtr(pObject);
}

CObjectPtr CConverter::ConvertReal(CObject* pObject) {
    const double v = pObject->GetRealValue();
    if (m_compliance.GetCode() <= kCompliancePDFA1a) {
        if (v > 32767.0)
            return CObjectPtr(new CIntegerObject(v > 2147483647.0 ? static_cast<int64_t>(2147483647)
                                                                   : static_cast<int64_t>(std::trunc(v))));
        if (v < -32767.0)
            return CObjectPtr(new CIntegerObject(v < -2147483648.0 ? static_cast<int64_t>(-2147483648LL)
                                                                   : static_cast<int64_t>(std::trunc(v))));
        return CObjectPtr(pObject);
    }
    if (v > 3.403e38)
        return CObjectPtr(new CRealObject(3.4e38));
    if (v < -3.403e38)
        return CObjectPtr(new CRealObject(-3.4e38));
    if (IsBelowSmallestReal(v))
        return CObjectPtr(new CRealObject(0.0));
    return CObjectPtr(pObject);
}

namespace {

// Whether the bytes begin with a byte-order mark of a text string (UTF-16 either way, UTF-8).
bool HasTextMark(const CString& bytes) {
    const unsigned char* p = bytes.GetData();
    const int n = bytes.GetLength();
    return (n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) ||
           (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF);
}

// A text string cut to the limit at a whole character; bytes that do not read as text are cut
// at the limit.
CString CutTextString(const CString& bytes, size_t nLimit) {
    CString text = ReencodeTextString(bytes, nLimit);
    if (static_cast<size_t>(text.GetLength()) <= nLimit)
        return text;
    return CString(bytes.GetData(), static_cast<int>(nLimit));
}

} // namespace

CObjectPtr CConverter::ConvertString(CObject* pObject) {
    const size_t nLimit = MaxPdfAStringBytes(m_compliance.GetPart());
    const CString& bytes = pObject->GetStringValue();
    const auto nLength = static_cast<size_t>(bytes.GetLength());
    if (nLength > nLimit) {
        if (m_keyTag == FieldValueTag || m_keyTag == OutlineItemTag || m_keyTag == StructTextTag ||
                   m_keyTag == DocumentInfoTag || HasTextMark(bytes)) {
            return CObjectPtr(new CStringObject(CutTextString(bytes, nLimit)));
        }
        // A string of bytes (or of PDFDocEncoding, one byte a character) keeps what fits.
        return CObjectPtr(new CStringObject(bytes.GetData(), static_cast<int>(nLimit)));
    }
    const unsigned char* p = bytes.GetData();
    if (nLength >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        CString text = ReencodeTextString(bytes, nLimit);
        if (text.GetLength() > 0 || nLength == 3)
            return CObjectPtr(new CStringObject(text));
    }
    return CObjectPtr(pObject);
}

CObjectPtr CConverter::ConvertName(CObject* pObject) {
    const char* szName = pObject->GetName();
    if (szName == nullptr)
        return CObjectPtr(pObject);
    const std::string name(szName);
    if (m_keyTag == ColorSpaceTag) {
        const int nFamily = DeviceFamilyOfName(pObject);
        if (nFamily < 0 && name != "Pattern")
            BSE::ReportError(m_pErrorContext, new CError(MSG::kColorSpaceIsInvalid));
        if (nFamily >= 0) {
            static const char* const kDefaults[3] = {"DefaultGray", "DefaultRGB", "DefaultCMYK"};
            CObjectPtr pDefault;
            if (m_currentInputResources != nullptr)
                pDefault = GetEntry(GetEntry(m_currentInputResources, "ColorSpace").Get(), kDefaults[nFamily]);
            CObjectPtr pResolvedDefault = DirectValue(pDefault.Get());
            // A default space viewers do not use is left out, reported.
            if (!pResolvedDefault.IsNull() && !pResolvedDefault->IsName() && IsUnusableDefaultSpace(pDefault.Get(), nFamily)) {
                BSE::ReportError(m_pErrorContext, new CError(MSG::kColorSpaceIsInvalid));
                pResolvedDefault = CObjectPtr();
            } else if (!pResolvedDefault.IsNull() && !pResolvedDefault->IsName() &&
                       IsDefaultSpaceNotKept(pDefault.Get())) {
                pResolvedDefault = CObjectPtr();
            }
            if (!pResolvedDefault.IsNull() && !pResolvedDefault->IsName()) {
                if (m_currentOutputResources != nullptr) {
                    CObjectPtr pSpaces = GetEntry(m_currentOutputResources, "ColorSpace");
                    if (pSpaces.IsNull() || !pSpaces->IsDictionary()) {
                        pSpaces = new CDictionaryObject();
                        m_currentOutputResources->AddEntry("ColorSpace", pSpaces);
                    }
                    if (GetEntry(pSpaces.Get(), kDefaults[nFamily]).IsNull()) {
                        ScopedObjectAssignment<int> standsFor(m_nDefaultSpaceFamily, nFamily);
                        CObjectPtr pCopy = Traverse(pDefault.Get());
                        if (!pCopy.IsNull())
                            pSpaces->AddEntry(kDefaults[nFamily], pCopy);
                    }
                }
            } else if (!IsDeviceFamilyCovered(nFamily)) {
                const auto nIndex = static_cast<size_t>(nFamily);
                if (m_substitutes[nIndex].IsNull())
                    GetSubstituteColorSpace(nFamily);
                if (!m_substitutes[nIndex].IsNull())
                    return m_substitutes[nIndex];
            }
        }
    }
    if (m_compliance.GetPart() >= 2) {
        std::string repaired;
        if (RepairNameText(name, repaired))
            return CObjectPtr(new CNameObject(repaired.c_str()));
    }
    return CObjectPtr(pObject);
}

} // namespace PDF
