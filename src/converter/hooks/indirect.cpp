// The converter's indirect-object hook: the role an object has of its own, the objects that are
// replaced or dropped as a whole, and the one copy of every other input object with the fixes
// made to it after its value is copied.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "annotations/annotation.h"
#include "streams/jpx.h"
#include "streams/memorystream.h"
#include "converter/converter.h"
#include "converter/hooks/catalog.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "images/filters/channelfilters.h"
#include "pdf/document/btree.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/filterfactory.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "validator/contextdesc.h"
#include "validator/sharedchecks.h"
#include "validator/validator.h"

namespace PDF {

namespace {

// Flags of the pre-analysis read here.
constexpr uint32_t kFlagClassified = 0x01000000;
constexpr uint32_t kFlagProfileUnusable = 0x08;
constexpr uint32_t kFlagProfileNotAllowed = 0x10;
constexpr uint32_t kFlagProfileComponents = 0x07;
constexpr uint32_t kFlagProfileN = 0x20;
constexpr uint32_t kFlagProfileAlternate = 0x40;
constexpr uint32_t kFlagCheckedImage = 0x1000;
constexpr uint32_t kFlagCheckedMask = 0x2000;
constexpr uint32_t kFlagCheckedSoftMask = 0x4000;
constexpr uint32_t kFlagStructElement = 0x20000;

// The role of an image reached under none of its own that the analysis checked as a mask of
// images alone (a soft mask's copy keeps its gray samples); null for other images.
const KeyTableEntry* MaskRoleOfImage(uint32_t nFlags) {
    if ((nFlags & kFlagCheckedImage) == 0 && (nFlags & kFlagCheckedSoftMask) != 0)
        return ImageSoftMaskTag;
    if ((nFlags & kFlagCheckedImage) == 0 && (nFlags & kFlagCheckedMask) != 0)
        return ImageMaskTag;
    return nullptr;
}

bool IsTrueEntry(CObject* pDictionary, const char* szKey) {
    CObjectPtr p = GetEntry(pDictionary, szKey);
    return !p.IsNull() && p->GetType() == eBoolean && p->GetBooleanValue();
}

bool HasEntry(CObject* pDictionary, const char* szKey) {
    return !GetEntry(pDictionary, szKey).IsNull();
}

// The device family of an ICC profile stream's N.
int StreamNFamily(CObject* pProfile) {
    CObjectPtr pN = GetEntry(pProfile, "N");
    return CConverter::DeviceFamilyOf(!pN.IsNull() && pN->IsInteger() ? pN->GetIntegerValue() : 0);
}

} // namespace

bool HasUsableFormBox(CObject* pForm);
bool HasProfileOfNoComponents(CObject* pSpace);
void ReportUnusableFormBox(CConverter* pConverter, CObject* pForm);

// A new, empty form in the output: a single space as its content, stored without a filter.
CObjectPtr CConverter::CreateEmptyForm(bool bResources, const BSE::CRect& box, const char* szData, CObject* pGroup) {
    CObjectPtr pForm = GetOutputFile()->CreateIndirectObject(0, 0, 3);
    if (pForm.IsNull())
        return pForm;
    CObjectPtr pValue(new CDictionaryObject());
    pValue->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    pValue->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
    pValue->AddEntry("FormType", CObjectPtr(new CIntegerObject(1)));
    pValue->AddEntry("BBox", CreateRectArray(box));
    if (bResources)
        pValue->AddEntry("Resources", CObjectPtr(new CDictionaryObject()));
    if (pGroup != nullptr)
        pValue->AddEntry("Group", CObjectPtr(pGroup));
    pForm->SetValueObject(pValue);
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(szData, std::strlen(szData)));
    pForm->Encode(pData.Get(), nullptr, nullptr);
    // (A group's copy may name objects still being filled, such as a colour space made for
    // it: the form is written with them.)
    if (GetFlush() && pGroup == nullptr)
        pForm->Flush();
    return pForm;
}

CObjectPtr CConverter::CreateStandInForm(CObject* pReplaced) {
    const int nPart = m_compliance.GetPart();
    CObjectPtr pGroup;
    CObjectPtr pGiven = DirectValue(GetEntry(DirectValue(pReplaced).Get(), "Group").Get());
    CObjectPtr pSpace = GetEntry(pGiven.Get(), "CS");
    // (As a luminosity soft mask's group, which needs its colour space, a group that names one
    // but whose S a damaged file lost stands for a transparency group: the kind that has one.)
    const bool bTransparency = IsName(GetEntry(pGiven.Get(), "S").Get(), "Transparency") ||
                               (m_copyingLuminosityMask && !DirectValue(pSpace.Get()).IsNull());
    // Elsewhere an empty form draws nothing and needs no group: one would make its page one with
    // transparency, which the input's page was not.
    if (nPart != 1 && bTransparency && m_copyingLuminosityMask) {
        CObjectPtr pAttributes(new CDictionaryObject());
        pAttributes->AddEntry("S", CObjectPtr(new CNameObject("Transparency")));
        if (!pSpace.IsNull())
            pAttributes->AddEntry("CS", pSpace);
        ScopedObjectAssignment<const void*> role(m_keyTag, static_cast<const void*>(TransparencyGroupKeys));
        pGroup = Traverse(pAttributes.Get());
    }
    return CreateEmptyForm(nPart >= 2, BSE::CRect(0, 0, 0, 0), " ", pGroup.Get());
}

CObjectPtr CConverter::ReplaceUndrawnForm(CObject* pForm, bool bStream) {
    if (HasUsableFormBox(pForm)) {
        if (bStream)
            return CObjectPtr();
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "Length");
        AddConversionEvent(2, 1, ErrorMessage(&text));
    } else {
        ReportUnusableFormBox(this, pForm);
    }
    return CreateStandInForm(pForm);
}

CObjectPtr CConverter::ReplaceUndrawnXObject(CObject* pXObject, bool bOfNoKind, const char* szMissing) {
    CObjectPtr pSubtype = DirectValue(GetEntry(pXObject, "Subtype").Get());
    if (bOfNoKind && !pSubtype.IsNull()) {
        BSE::CError text(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "Subtype");
        text.Add("v1", pSubtype->IsName() ? pSubtype->GetName() : "");
        text.Add("v2", "Form or Image");
        AddConversionEvent(2, 1, ErrorMessage(&text));
    } else {
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", szMissing);
        AddConversionEvent(2, 1, ErrorMessage(&text));
    }
    return CreateStandInForm(pXObject);
}

int64_t CConverter::PatternTypeOf(CObject* pPattern) {
    CObjectPtr pType = GetEntry(pPattern, "PatternType");
    return pType.IsNull() || pType->GetType() != eInteger ? 0 : pType->GetIntegerValue();
}

CObjectPtr CConverter::ReplaceUnknownPattern(CObject* pPattern) {
    CObjectPtr pType = DirectValue(GetEntry(pPattern, "PatternType").Get());
    if (pType.IsNull()) {
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "PatternType");
        AddConversionEvent(2, 1, ErrorMessage(&text));
    } else {
        BSE::CError text(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "PatternType");
        text.Add("v1", std::to_string(PatternTypeOf(pPattern)).c_str());
        text.Add("v2", "1 or 2");
        AddConversionEvent(2, 1, ErrorMessage(&text));
    }
    return CreateEmptyTilingPattern(pPattern);
}

CObjectPtr CConverter::CreateEmptyTilingPattern(CObject* pReplaced) {
    CObjectPtr pPattern = GetOutputFile()->CreateIndirectObject(0, 0, 3);
    if (pPattern.IsNull())
        return pPattern;
    // ISO 19005-1 asks no output intent of a file that paints with a Pattern colour space, but
    // PDFBox Preflight rejects one without: a PDF/A-1 output that paints with a pattern of its
    // own making, which paints nothing, gets the generic RGB output intent. (Outputs that paint
    // with their input's patterns get none: readers draw their colours through it otherwise.)
    if (m_compliance.GetPart() == 1 && m_outputIntentColorSpace == nullptr)
        CreateGenericOutputIntent(1);
    CObjectPtr pValue(new CDictionaryObject());
    pValue->AddEntry("Type", CObjectPtr(new CNameObject("Pattern")));
    pValue->AddEntry("PatternType", CObjectPtr(new CIntegerObject(1)));
    pValue->AddEntry("PaintType", CObjectPtr(new CIntegerObject(IsUncolouredTilingPattern(pReplaced) ? 2 : 1)));
    pValue->AddEntry("TilingType", CObjectPtr(new CIntegerObject(1)));
    pValue->AddEntry("BBox", CreateRectArray(BSE::CRect(0, 0, 1, 1)));
    pValue->AddEntry("XStep", CObjectPtr(new CIntegerObject(1)));
    pValue->AddEntry("YStep", CObjectPtr(new CIntegerObject(1)));
    pValue->AddEntry("Resources", CObjectPtr(new CDictionaryObject()));
    pPattern->SetValueObject(pValue);
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(" ", 1));
    pPattern->Encode(pData.Get(), nullptr, nullptr);
    if (GetFlush())
        pPattern->Flush();
    return pPattern;
}

// Whether the output object is a field copy whose Kids list the kid.
bool CConverter::IsKidOfCopy(CObject* pField, CObject* pKid) {
    if (pField == nullptr || pField->GetType() != eIndirect || pField->GetFile() == static_cast<CFile*>(GetInputFile()))
        return false;
    CObjectPtr pKids = DirectValue(GetEntry(pField->GetValueObject().Get(), "Kids").Get());
    const int n = !pKids.IsNull() && pKids->IsArray() ? pKids->GetSize() : 0;
    for (int i = 0; i < n; ++i)
        if (CObjectPtr pListed = (*pKids)[i]; !pListed.IsNull() && pListed->GetType() == eIndirect &&
                                              pListed->GetObjNumber() == pKid->GetObjNumber())
            return true;
    return false;
}

bool CConverter::IsOfAnotherKindThanAction(CObject* pObject, uint32_t nFlags) {
    if ((nFlags & kFlagStructElement) != 0 || IsFieldTreeNode(pObject->GetObjNumber()) ||
        IsFieldTreeWidget(pObject->GetObjNumber()))
        return true;
    const KeyTableEntry* pKind = ClassifyObject(pObject);
    return pKind != nullptr && pKind != ActionKeys;
}

bool CConverter::IsOfAPaintingKind(CObject* pObject) {
    const KeyTableEntry* pKind = ClassifyObject(pObject);
    return pKind == XObjectTag || pKind == FormKeys || pKind == ImageKeys || pKind == PageKeys ||
           pKind == AnnotationKeys || pKind == FontKeys || pKind == PatternTag;
}

bool CConverter::IsArrayOfAFamilyName(CObject* pValue) {
    CObjectPtr pFirst = pValue != nullptr && pValue->GetType() == eArray && pValue->GetSize() > 0
                            ? DirectValue((*pValue)[0].Get())
                            : CObjectPtr();
    return !pFirst.IsNull() && pFirst->GetType() == eName;
}

bool CConverter::IsInputCatalogOrPage(CObject* pObject) {
    if (pObject == nullptr || pObject->GetType() != eIndirect || pObject->GetFile() != static_cast<CFile*>(GetInputFile()) ||
        GetInput() == nullptr)
        return false;
    // (The catalog is known by its number too: a file whose table was rebuilt holds the root its
    // trailer named as an object apart from the one that references of that number reach.)
    CObjectPtr pRoot = GetInput()->GetCatalog();
    if (!pRoot.IsNull() && pRoot->GetType() == eIndirect && pRoot->GetObjNumber() > 0 &&
        pRoot->GetObjNumber() == pObject->GetObjNumber() && pRoot->GetGenNumber() == pObject->GetGenNumber())
        return true;
    CObjectPtr pCatalog = DirectValue(pRoot.Get());
    return (!pCatalog.IsNull() && pCatalog.Get() == DirectValue(pObject).Get()) || IsInputPage(pObject);
}

bool CConverter::IsInputPage(CObject* pObject) {
    CBTree* pTree = GetInput()->GetPageTree();
    if (pTree == nullptr)
        return false;
    pTree->BuildIndex();
    return pTree->GetIndexOf(CObjectPtr(pObject)) != 0;
}

CObjectPtr CConverter::TraverseIndirectObject(CObject* pObject) {
    if (pObject == nullptr)
        return CObjectPtr();
    const bool bInput = pObject->GetFile() == static_cast<CFile*>(GetInputFile());
    // An object of a painting kind that a colour space or a profile names (a damaged reference:
    // a DeviceN space's attributes, an Indexed space's lookup, a profile's key or Alternate) is
    // none of its parts: it is left out there, and its own role copies it. Copied from inside the
    // space's copy, a form that paints in that space found it without its components (a profile
    // without its N yet), and its colours were lost ("/C cs scn"). (One reached as a profile, a
    // space or a function is judged by that role, which reads it as what it stands for there: a
    // profile that cannot be read, say.)
    if (m_colourSpaceCopyDepth > 0 && bInput && m_keyTag != ICCProfileTag && m_keyTag != ColorSpaceTag &&
        m_keyTag != FunctionKeys && IsOfAPaintingKind(pObject))
        return CObjectPtr();
    // So is one that a pattern names by a key of no role (a damaged pattern's key of its own):
    // copied inside the pattern's copy, a form that paints with that pattern found it without its
    // copy, and its fill was lost. (The pattern's resources name what it paints in their roles.)
    if (m_patternCopyDepth > 0 && bInput && m_keyTag == nullptr && IsOfAPaintingKind(pObject))
        return CObjectPtr();
    // The catalog or a page of the page tree named as an annotation (a damaged page's Annots) is
    // none: left out, reported as the analysis names its Type (copied as an annotation, the
    // catalog's or the page's copy was the annotation's).
    if (m_keyTag == AnnotationKeys && bInput && IsReportedCatalogOrPageAsAnnotation(pObject))
        return CObjectPtr();
    const uint32_t nFlags = bInput ? GetObjectFlags(pObject) : 0;
    const void* pRole = m_keyTag;
    // A node of the form's field tree is a field wherever it is first reached, and a widget of
    // the tree an annotation, as a page copies the widgets it lists: the catalog completes that
    // copy as the form's widget (its Parent, or a top-level field's entries).
    if (pRole == nullptr && bInput && IsFieldTreeNode(pObject->GetObjNumber()))
        pRole = FieldKeys;
    else if (pRole == nullptr && bInput && IsFieldTreeWidget(pObject->GetObjNumber()))
        pRole = AnnotationKeys;
    const bool bXObjectEntry = pRole == XObjectTag;
    // (Whether the object is reached as a soft mask's group: nested objects are not.)
    const bool bSoftMaskGroup = std::exchange(m_softMaskGroupEntry, false);
    // A value that is itself a reference has no entries to look at (a chain of references may
    // loop): it is copied as it is. A value loaded here only to find the role is dropped again
    // once its copy is complete (a clean source reads the same value from its file again).
    const bool bLoadedHere = bInput && IsUnloadedIndirect(pObject);
    // An object reached first without a role of its own (through a damaged reference: a key of
    // no role, or one of numbers, naming a dictionary or stream) is copied in the role its Type
    // gives it where that role converts what the copy as it is would keep (a pattern's content, a
    // graphics state's parameters, a soft mask, an action, a /Filespec dictionary's embedded
    // files, a transparency group's colour space), and an image in the role the analysis checked
    // it in: the object's own role finds that copy later. (The value is read only for an object
    // without a copy, which the copy reads anyway.)
    const bool bNumbersRole = IsNumbersRole(pRole);
    // An object copied as it was where a reference of no role reached it first (a damaged
    // reference naming a font descriptor, a graphics state without Type or a composite font's
    // descendant) is copied again for the painting role that reaches it now, as a clone: the
    // first copy serves that reference alone, and the role converts what it must. So is an
    // action reached that way first (one of a type no viewer knows: its copy as it was kept the
    // Next it names as that key's copy made it, a go-to action's destination say), for the action
    // role to convert it and its chain, and a font's encoding or character collection (one such a
    // reference reached itself, or within a font's part copied as it was): its role completes it.
    // (Objects whose copy must stay one, such as fields, annotations and optional content groups,
    // take the copy they were given.) So is an object copied as a form (an annotation's
    // appearance, a form a page draws) that a painting role of another kind reaches now (a
    // damaged reference naming it as a shading a later page paints): the form's copy lacks
    // what that role needs (a shading's colour space). So is a resource dictionary or one of
    // its categories (a page's reached through a damaged key of another page, copied as it was,
    // that the form's default resources name): copied as it was, it kept the fonts its role
    // leaves out (an empty dictionary, which the analysis rejects as a font without Subtype). So
    // is a file specification without Type (a damaged key of a page naming it, or the file
    // attachment that names it): copied as it was, the EmbeddedFiles tree or an annotation's FS
    // took it without the names, Type and embedded files its role completes or leaves out.
    const bool bConvertingRole =
        pRole == FontDescriptorKeys || pRole == ExtGStateKeys || pRole == PatternTag || pRole == ShadingKeys ||
        pRole == FunctionKeys || pRole == SoftMaskKeys || pRole == TransparencyGroupKeys || pRole == XObjectTag ||
        pRole == ImageKeys || pRole == FormKeys || pRole == FontKeys || pRole == ActionKeys || pRole == CIDSystemInfoTag ||
        pRole == EncodingTag || pRole == SimpleFontEncodingTag || pRole == CIDFontEncodingTag || pRole == ColorSpaceTag ||
        pRole == ResourcesKeys || pRole == ExtGStateResourceKeys || pRole == ColorSpaceResourceKeys ||
        pRole == PatternResourceKeys || pRole == ShadingResourceKeys || pRole == XObjectResourceKeys ||
        pRole == FontResourceKeys || pRole == PropertiesResourceKeys || pRole == EncodingResourceKeys ||
        pRole == FileSpecTag;
    if (bConvertingRole && bInput && pObject->GetObjNumber() > 0 &&
        ((!m_copiedWithoutRole.empty() && m_copiedWithoutRole.count(pObject->GetObjNumber()) != 0) ||
         (pRole != FormKeys && pRole != XObjectTag && !m_formCopies.empty() &&
          m_formCopies.count(pObject->GetObjNumber()) != 0)) &&
        !IsRoleClone(pObject)) {
        CObjectPtr pReached = pObject->GetValueObject();
        if (!pReached.IsNull() &&
            (pReached->GetType() == eDictionary || (pRole == ColorSpaceTag && pReached->GetType() == eArray)))
            if (CObjectPtr pClone = RoleClone(pObject, pReached.Get(), "-Role"))
                return Traverse(pClone.Get());
    }
    bool bDamagedReach = false;
    bool bCIDFont = false;
    if ((pRole == nullptr || bNumbersRole) && bInput &&
        !GetOutputFile()->GetCopyMaps().IsCopied(GetInputFile(), pObject->GetObjNumber())) {
        CObjectPtr pReached = pObject->GetValueObject();
        // A reference of that kind to a structure element of the tree (one the analysis met
        // there) or to a structure tree root (a damaged page's key naming an element) is left
        // out: the structure's copy writes the element where its parent lists it. Copied as it
        // was here first, it kept the input's links, and the tree's copy took that copy (an
        // element that lost its P was written without one, or left out of the tree).
        const KeyTableEntry* pKind = pReached.IsNull() || pReached->GetType() != eDictionary ? nullptr : ClassifyObject(pObject);
        if (!pReached.IsNull() && pReached->GetType() == eDictionary &&
            ((nFlags & kFlagStructElement) != 0 || pKind == StructTreeRootKeys || pKind == StructElemKeys))
            return CObjectPtr();
        if (!pReached.IsNull() && pReached->GetType() == eDictionary) {
            bDamagedReach = true;
            pRole = nullptr; // (the role of numbers says nothing of it; one the analysis classified
                             // takes its class below)
            bCIDFont = IsCIDFontSubtype(DirectValue(GetEntry(pReached.Get(), "Subtype").Get()).Get());
            const KeyTableEntry* pTyped = (nFlags & kFlagClassified) == 0 ? ClassifyObject(pObject) : nullptr;
            // (Not a CIDFont, which its composite font converts: copied here as a font of its
            // own, it was the copy the composite font took, written before the font's repair
            // gave its descriptor the program made for its widths.)
            if (pTyped == FontKeys && bCIDFont)
                pTyped = nullptr;
            if (pTyped == PatternTag || pTyped == ExtGStateKeys || pTyped == SoftMaskKeys || pTyped == ActionKeys ||
                pTyped == FileSpecTag || pTyped == FontKeys)
                pRole = pTyped;
            else if (pTyped == ImageKeys)
                pRole = MaskRoleOfImage(nFlags);
            else if (pTyped == nullptr && (nFlags & kFlagClassified) == 0 && IsActionWithoutType(pReached.Get()))
                pRole = ActionKeys; // (an action without Type: its S says it)
            else if (pTyped == nullptr && IsName(GetEntry(pReached.Get(), "Type").Get(), "Group") &&
                     IsName(GetEntry(pReached.Get(), "S").Get(), "Transparency"))
                pRole = TransparencyGroupKeys;
            else if (pTyped == nullptr && IsPreparedFontWithoutType(pObject, pReached.Get()))
                pRole = FontKeys; // (a font that lost its Type and Subtype: the font's role completes them)
            // An annotation a page lists is one wherever it is reached first (a damaged key of
            // another annotation, such as a popup's Parent, or one of numbers): copied as it was
            // there, it was the copy the page's list took, its Type, Subtype and entries of
            // another kind unconverted.
            else if ((pTyped == nullptr || pTyped == AnnotationKeys) && IsConvertedPageAnnotation(pObject))
                pRole = AnnotationKeys;
            // So is a node of the form's field tree a field (reached by a key of numbers).
            else if (pTyped == nullptr && IsFieldTreeNode(pObject->GetObjNumber()))
                pRole = FieldKeys;
        } else if (pRole == nullptr && IsArrayOfAFamilyName(pReached.Get())) {
            // So is a colour space's array copied as it was (within a resource dictionary that a
            // damaged key named, say): its profile kept as it was, one that cannot be read, was
            // the copy the space's role found.
            bDamagedReach = true;
        }
    }
    // Without a role of its own, and as a page of the input's page tree, an object is copied as
    // it is whatever its value holds: the value is not read for the role (a structure element
    // naming a page copied before would parse the page again at each reference).
    const bool bValueFree =
        (pRole == nullptr && (nFlags & kFlagClassified) == 0) || (pRole == PageKeys && bInput && IsInputPage(pObject));
    CObjectPtr pValue = bValueFree ? CObjectPtr() : pObject->GetValueObject();
    // A colour space of the input that reads as nothing (null, an object the cross-reference
    // table places where another object's number stands, one whose data are cut, a chain of
    // references to such an object) is named by nothing, as one the file lost is: named, the
    // null written for it was a space the analysis finds and builds none from (a default space:
    // "The color space is invalid."). (Resources of other kinds keep their names: the content
    // that names them reads them as known.)
    if (pRole == ColorSpaceTag && bInput && IsReportedSpaceOfNothing(pValue.Get()))
        return CObjectPtr();
    if (!pValue.IsNull() && pValue->GetType() == eIndirect) {
        // An XObject named through a chain of references that ends in a stream is drawn by no
        // reader (none reads a stream there), and the analysis reads it as the stream's
        // dictionary without its data: it is copied as that dictionary, which becomes the empty
        // form that stands for an XObject not drawn, reported. (Copied as it was, the copy
        // wrote the dictionary of the stream's copy without its data.)
        CObjectPtr pLast = pRole == XObjectTag && bInput ? LastOfReferenceChain(pObject) : CObjectPtr();
        if (!pLast.IsNull() && pLast->IsStream()) {
            m_referringObject = CObjectPtr();
            return Traverse(pLast->GetValueObject().Get());
        }
        return CSigner::TraverseIndirectObject(pObject);
    }
    // The role from the object itself.
    if (pRole == StructContentObjectTag || (pRole == nullptr && (nFlags & kFlagClassified) != 0)) {
        pRole = ClassifyObject(pObject);
        if (const KeyTableEntry* pMask = pRole == ImageKeys ? MaskRoleOfImage(nFlags) : nullptr)
            pRole = pMask;
        if (pRole == FontKeys && bCIDFont)
            pRole = nullptr; // (nor one the analysis classified, as above)
    }
    if (pRole == PatternTag) {
        const int64_t nType = PatternTypeOf(pValue.Get());
        if (nType == 1)
            pRole = TilingPatternKeys;
        else if (nType == 2)
            pRole = ShadingPatternKeys;
        else if (bInput && !pValue.IsNull() && pValue->GetType() == eDictionary)
            return ReplaceUnknownPattern(pValue.Get());
    } else if (pRole == XObjectTag) {
        CObjectPtr pSubtype = GetEntry(pValue.Get(), "Subtype");
        if (IsName(pSubtype.Get(), "Image"))
            pRole = ImageKeys;
        else if (IsName(pSubtype.Get(), "Form"))
            pRole = FormKeys;
        else if (pSubtype.IsNull() && HasEntry(pValue.Get(), "BBox") && bSoftMaskGroup)
            pRole = FormKeys;
        // (One without Subtype that has an image's Width is an image no viewer draws: it keeps
        // the role of an XObject of no known kind, below. So does one with a form's BBox drawn
        // as a resource, which viewers draw nothing for either; as a soft mask's group, where
        // no other kind can stand, they draw it as a form.)
    }
    // (A stencil mask drawn as an XObject, not one that masks an image.)
    const bool bDrawnMask =
        pRole == ImageKeys && (IsTrueEntry(pValue.Get(), "ImageMask") || IsTrueEntry(pValue.Get(), "IM"));
    if (bDrawnMask)
        pRole = ImageMaskTag;
    ScopedObjectAssignment<const void*> role(m_keyTag, pRole);

    // Objects replaced or dropped as a whole.
    const int nPart = m_compliance.GetPart();
    // A destination in an object of its own is checked before its copy is looked for: another
    // role may have copied the array before, with whatever its first element names.
    if ((pRole == DestTag || pRole == ActionKeys) && bInput && !pValue.IsNull() && pValue->GetType() == eArray &&
        DestinationPage(pValue.Get()).IsNull())
        return CObjectPtr();
    if (pRole == DestTag && !pValue.IsNull() && pValue->GetType() == eDictionary && !pObject->IsStream())
        return ConvertDestinationDictionary(pValue.Get());
    if (pRole == XObjectTag && !pValue.IsNull() && pValue->GetType() == eDictionary &&
        IsName(GetEntry(pValue.Get(), "Subtype").Get(), "PS")) {
        // Each reference gets an empty form of its own (no copy is recorded).
        return CreateStandInForm(pValue.Get());
    }
    if (pRole == FormKeys && bInput && (pObject->IsStream() || bXObjectEntry) && !pValue.IsNull() &&
        pValue->GetType() == eDictionary) {
        if (CObjectPtr pEmpty = ReplaceUndrawnForm(pValue.Get(), pObject->IsStream()); !pEmpty.IsNull())
            return pEmpty;
    }
    if (pRole == TilingPatternKeys && bInput && !pObject->IsStream() && !pValue.IsNull() &&
        pValue->GetType() == eDictionary) {
        // A tiling pattern without its content (a damaged stream that kept only its dictionary)
        // is painted by no viewer: it becomes a pattern that paints nothing.
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "Length");
        AddConversionEvent(2, 1, ErrorMessage(&text));
        return CreateEmptyTilingPattern(pValue.Get());
    }
    if (pRole == ShadingPatternKeys && bInput && !pValue.IsNull() && pValue->GetType() == eDictionary) {
        // A shading pattern whose shading viewers cannot paint (its type or colour space lost)
        // paints nothing: it becomes a pattern that paints nothing.
        if (!IsPaintableShadingPattern(pValue.Get()))
            return CreateEmptyTilingPattern();
    }
    if ((pRole == ImageKeys || pRole == XObjectTag || bDrawnMask) && bInput && !pValue.IsNull() &&
        pValue->GetType() == eDictionary) {
        // An XObject of no known kind, or an image without its samples or the entries that say
        // how to read them, is drawn by no viewer: it becomes an empty form (a stencil mask
        // needs its samples only).
        const char* szMissing = pRole == XObjectTag ? "Subtype"
                                : bDrawnMask        ? (pObject->IsStream() ? nullptr : "Length")
                                                    : MissingImageEntry(pObject);
        if (szMissing != nullptr)
            return ReplaceUndrawnXObject(pValue.Get(), pRole == XObjectTag, szMissing);
        // So is an image whose soft mask or mask image lacks its bits (or a soft mask its colour
        // space): poppler and Ghostscript draw nothing of it (MuPDF draws it masked as by 8
        // bits of gray); and one whose mask has no size, which MuPDF draws nothing of either
        // (reported as lost, or as an image that cannot be repaired where the size is there).
        bool bLost = true;
        if (const char* szMaskMissing = pRole == ImageKeys ? MissingMaskKey(pValue.Get(), bLost) : nullptr) {
            const BSE::CError text = bLost ? BSE::CError(MSG::kKeyIsRequiredButMissing_80410604, "key", szMaskMissing)
                                           : BSE::CError(MSG::kRemoveCorruptImageThatCannotBe);
            AddConversionEvent(2, 1, ErrorMessage(&text));
            return CreateStandInForm(pValue.Get());
        }
        // So is an image of a depth no viewer reads.
        if (pRole == ImageKeys && ReportRejectedImageBits(pValue.Get()))
            return CreateStandInForm(pValue.Get());
        // So is an image in a space whose tint transform cannot be evaluated.
        if (pRole == ImageKeys && HasRejectedTintTransform(GetEntry(pValue.Get(), "ColorSpace").Get())) {
            const BSE::CError text(MSG::kFunctionIsInvalid);
            AddConversionEvent(2, 1, ErrorMessage(&text));
            return CreateStandInForm(pValue.Get());
        }
        // And one in a space viewers cannot read for how it is built (a space that names
        // itself as its base, a base that is a number, an alternate that leads back to it).
        if (pRole == ImageKeys && !IsTrueEntry(pValue.Get(), "ImageMask") &&
            ColorSpaceFault(GetEntry(pValue.Get(), "ColorSpace").Get()) != 0) {
            const BSE::CError text(MSG::kRemoveCorruptImageThatCannotBe);
            AddConversionEvent(2, 1, ErrorMessage(&text));
            return CreateEmptyForm(nPart >= 2);
        }
        // And one in a DeviceN space the copy cannot keep (more colorants than the level
        // accepts, a colorant named All) nor paint through its alternate (one without alternate
        // or tint transform, one whose colour-key mask gives ranges of the colorants' tints).
        if (pRole == ImageKeys && !IsTrueEntry(pValue.Get(), "ImageMask")) {
            CObjectPtr pSpace = GetEntry(pValue.Get(), "ColorSpace");
            bool bIndexed = false;
            uint32_t nFault = 0;
            CObjectPtr pMask = DirectValue(GetEntry(pValue.Get(), "Mask").Get());
            CDeviceNColorSpace* pThrough = ImageOrShadingThroughAlternate(pSpace.Get(), &bIndexed, &nFault);
            if (pThrough != nullptr && !bIndexed && !pMask.IsNull() && pMask->IsArray()) {
                ReportDeviceNNotKept(pThrough, nFault, 2);
                return CreateStandInForm(pValue.Get());
            }
            if (ReportDeviceNLeftOut(pSpace.Get(), true, false))
                return CreateStandInForm(pValue.Get());
        }
        // And one in an ICC-based space whose profile, N and Alternate are all lost.
        if (pRole == ImageKeys && HasProfileOfNoComponents(GetEntry(pValue.Get(), "ColorSpace").Get())) {
            const BSE::CError text(MSG::kColorSpaceIsInvalid);
            AddConversionEvent(2, 1, ErrorMessage(&text));
            return CreateStandInForm(pValue.Get());
        }
    }
    if (pRole == SignatureReferencesTag && nPart >= 2 && bInput) {
        CObjectPtr pReferences = DirectValue(
            GetEntry(DirectValue(GetEntry(DirectValue(GetEntry(GetInput()->GetCatalog().Get(), "Perms").Get()).Get(),
                                          "DocMDP")
                                     .Get())
                         .Get(),
                     "Reference")
                .Get());
        const int nCount = !pReferences.IsNull() && pReferences->IsArray() ? pReferences->GetSize() : 0;
        for (int i = 0; i < nCount; ++i)
            if ((*pReferences)[i].Get() == pObject)
                m_keyTag = SignatureReferenceTag;
    } else if (pRole == ICCProfileTag) {
        // A profile that the pre-analysis did not read (a default space no content used) and
        // that cannot be read is reported; ProfileStandInFamily says what stands in for a
        // profile the copy cannot keep.
        const bool bUnread = bInput && pObject->IsStream() &&
                             (nFlags & (kFlagProfileUnusable | kFlagProfileNotAllowed)) == 0 &&
                             ReadableProfileFamily(pObject) < 0;
        if (bUnread) {
            const BSE::CError text(MSG::kEmbeddedICCProfileCouldntBeRead);
            AddConversionEvent(2, 1, ErrorMessage(&text));
        }
        const int nFamily = ProfileStandInFamily(pObject, nFlags, bUnread);
        if (nFamily == kProfileLeftOut)
            return CObjectPtr();
        if (nFamily >= 0) {
            CObjectPtr pReplacement = GetDeviceProfile(nFamily);
            if (!pReplacement.IsNull())
                return pReplacement;
            if (bUnread)
                return CObjectPtr();
        }
    } else if (pRole == PageKeys && bInput) {
        // Objects found outside the page tree once are not searched for again.
        if (m_pagesOutsideTree.first != GetInputFile()) {
            m_pagesOutsideTree.first = GetInputFile();
            m_pagesOutsideTree.second.clear();
        }
        const int nNumber = pObject->GetObjNumber();
        if (m_pagesOutsideTree.second.count(nNumber) != 0)
            return CObjectPtr();
        if (!IsInputPage(pObject)) {
            m_pagesOutsideTree.second.insert(nNumber);
            return CObjectPtr();
        }
        // A page of another kind (the tree names a font, say) is the empty page made for it; the
        // object's own copy stays its kind's. (Judged also as the output's tree judges it when it
        // copies the page: by what the object is, where the input tree's walks recorded nothing.)
        if (GetInput()->GetPageTree()->IsPageOfAnotherKind(pObject) || CBTree::IsOfAnotherKindThanPage(pObject))
            return GetOutput()->GetPageTree()->PageObjectOfAnotherKind(CObjectPtr(pObject));
    } else if (pRole == ActionKeys && bInput && IsInputPage(pObject)) {
        // An object that the page tree uses as a page is no action (a damaged file's action that
        // names a page): the action goes with its event, and the page stays a page.
        CActionContextDescription description(&m_contextDescription);
        CObjectPtr pType = DirectValue(GetEntry(pValue.Get(), "S").Get());
        if (!pType.IsNull() && pType->IsName()) {
            ReportRemovedAction(pType->GetName());
        } else {
            const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "S");
            AddConversionEvent(2, 1, ErrorMessage(&text));
        }
        return CObjectPtr();
    } else if (pRole == ActionKeys && bInput && IsOfAnotherKindThanAction(pObject, nFlags)) {
        // So is an object of another kind (an annotation, a font, the catalog, a page outside the
        // tree, a node of the form's field tree, a structure element: a damaged reference),
        // whatever S it holds: the action goes, reported as the analysis names its Type, and the
        // object's own kind copies it. (Copied as an action, it was the copy its own kind found,
        // or the copy the action found was that kind's.)
        CActionContextDescription description(&m_contextDescription);
        CObjectPtr pType = DirectValue(GetEntry(pValue.Get(), "Type").Get());
        ReportTypeOfAnotherName(!pType.IsNull() && pType->IsName() ? pType->GetName() : "", "Action");
        return CObjectPtr();
    } else if ((pRole == ImageMaskTag || pRole == ImageSoftMaskTag) && bInput) {
        // An image that is also the mask of another image gets a copy of its own in that role.
        const bool bImage = (nFlags & kFlagCheckedImage) != 0, bSoft = (nFlags & kFlagCheckedSoftMask) != 0;
        const bool bSeparate = (bImage && bSoft && (HasEntry(pValue.Get(), "SMask") || HasEntry(pValue.Get(), "Mask"))) ||
                               ((nFlags & kFlagCheckedMask) != 0 && (bImage || bSoft));
        if (bSeparate && pObject->GetObjNumber() > 0)
            if (CObjectPtr pClone = RoleClone(pObject, pValue.Get(), pRole == ImageMaskTag ? "-Mask" : "-SMask"))
                return Traverse(pClone.Get());
    } else if (pRole == FileSpecTag && bInput && !pValue.IsNull() && pValue->GetType() == eDictionary &&
               (pObject->IsStream() || !IsFileSpecKept(pValue.Get()))) {
        // A stream, or a dictionary without a file's name (an outline item or a page that a
        // damaged reference names), specifies no file: the entry that names it is left out (the
        // object's own kind copies it), reported as a file specification that lost its names.
        ReportFileSpecWithoutName();
        return CObjectPtr();
    } else if ((pRole == SimpleFontEncodingTag || pRole == EncodingTag || pRole == CIDFontEncodingTag ||
                pRole == CIDSystemInfoTag || pRole == FieldValueTag || pRole == FileSpecTag) &&
               bInput && pObject->GetObjNumber() > 0 && !pValue.IsNull() && pValue->GetType() == eDictionary &&
               !IsRoleClone(pObject)) {
        // An encoding, a character collection, a field's value or a file specification that is
        // an object of another kind by its Type (a damaged reference naming a font, a page, an
        // annotation) is mended or copied as that role takes it, which the object's own kind must
        // not find: the role gets a copy of its own. So does an encoding or character collection
        // without Type holding entries of another kind (a font descriptor, an action or a
        // graphics state without Type): the encoding's Type went into that object's copy. So
        // does a field's value that is a node of the form's field tree (a damaged reference
        // naming a field): copied as the value first, the field's copy was the value's, which
        // gave the field's kids no Parent.
        // A simple font's encoding given as a stream (a damaged file that joined the encoding
        // with the stream after it) is read as the stream's dictionary, as the font was read and
        // as MuPDF reads it: its copy is an encoding dictionary of the stream's encoding entries
        // (not its Length, Filter or a form's entries), reported.
        if (pRole == SimpleFontEncodingTag && pObject->IsStream()) {
            ReportValueOfAnotherKind("Encoding", "stream");
            CObjectPtr pEntries(new CDictionaryObject());
            for (const char* szKey : {"Type", "BaseEncoding", "Differences"})
                if (CObjectPtr pEntry = GetEntry(pValue.Get(), szKey))
                    pEntries->AddEntry(szKey, pEntry);
            if (CObjectPtr pClone = RoleClone(pObject, pEntries.Get(), "-Encoding", false))
                return Traverse(pClone.Get());
            return CObjectPtr();
        }
        const KeyTableEntry* pKind = ClassifyObject(pObject);
        const bool bEncoding = pRole == SimpleFontEncodingTag || pRole == EncodingTag;
        const bool bOtherEntries =
            pKind == nullptr &&
            ((bEncoding && HasEntriesBeside(pValue.Get(), {"Type", "BaseEncoding", "Differences"})) ||
             (pRole == CIDSystemInfoTag && HasEntriesBeside(pValue.Get(), {"Registry", "Ordering", "Supplement"})) ||
             (pRole == FieldValueTag && IsFieldTreeNode(pObject->GetObjNumber())));
        if (bOtherEntries || (pKind != nullptr && pKind != SimpleFontEncodingTag && pKind != CIDFontEncodingTag &&
                              pKind != SignatureKeys && pKind != FileSpecTag))
            if (CObjectPtr pClone = RoleClone(pObject, pValue.Get(), "-Value"))
                return Traverse(pClone.Get());
    } else if (pRole == FontDescriptorKeys && bInput && pObject->GetObjNumber() > 0 && !pValue.IsNull() &&
               pValue->GetType() == eDictionary && !IsRoleClone(pObject)) {
        // A font's descriptor that is an object of another kind by its Type (and holds the
        // font's program: ConvertFontEntryRule) gets a copy of its own, which the object's own
        // kind does not find. So does one given as a stream (ConvertFontEntryRule): its copy is
        // the dictionary of the stream's entries. So does the catalog or a page of the page tree
        // (one without Type that a damaged Kids entry lists): the tree's copy of that page, made
        // a page, was the descriptor the font named.
        const KeyTableEntry* pKind = ClassifyObject(pObject);
        if ((pKind != nullptr && pKind != FontDescriptorKeys) || pObject->IsStream() || IsInputCatalogOrPage(pObject))
            if (CObjectPtr pClone = RoleClone(pObject, pValue.Get(), "-Descriptor", false))
                return Traverse(pClone.Get());
    } else if (pRole == FontKeys && bInput && pObject->GetObjNumber() > 0 && !pValue.IsNull() &&
               pValue->GetType() == eDictionary && !pObject->IsStream() && !IsRoleClone(pObject)) {
        // A font resource of a font's Subtype whose Type is that of another kind (a damaged file
        // that joined the catalog or a page with the font before it) is a font the document
        // reads, and viewers draw its text: reported as the analysis names its Type, the font is
        // converted in a copy of its own, which the object's own kind does not find. (Copied as
        // what it is, the resource named the catalog's or the page's copy: no font, and one
        // without the program the font was given.) So is one whose Subtype is damaged too (a name
        // of no font's) where the object's own kind has no Subtype (the catalog, a page): the
        // Subtype is the font's, and the font's copy writes the kind the font is read as. So is
        // the catalog or a page of the page tree that the document reads as a font whatever its
        // Type and Subtype (one without either, a damaged Kids entry listing the font): the
        // tree's copy, made a page, was the font the resource named.
        if (CObjectPtr pClone = FontCopyOfItsOwn(pObject, pValue.Get()))
            return Traverse(pClone.Get());
    } else if (pRole == ColorSpaceTag && pObject->IsStream() && !pObject->IsArray()) {
        // An ICC profile standing for a colour space on its own (not an array that ran on into
        // stream data: that is the space, see FillCopyInRole).
        CObjectPtr pArray(new CArrayObject());
        pArray->Add(CObjectPtr(new CNameObject("ICCBased")));
        pArray->Add(CObjectPtr(pObject));
        return Traverse(pArray.Get());
    }
    if (pRole == FieldKeys && bInput && IsNamelessWidgetGroup(pObject) && DissolveWidgetGroup(pObject))
        return CObjectPtr();
    // (A copy as it is, which a role reaching the object later does not take: see above.)
    if (bDamagedReach && pRole == nullptr && pObject->GetObjNumber() > 0)
        m_copiedWithoutRole.insert(pObject->GetObjNumber());
    // A font or form named that way while a font is converted (a damaged length of that font's
    // program naming it, a key of the font's own naming a form the page draws) is converted as
    // one of its own: the context of the font's conversion does not hold for it (copied in it,
    // the font was copied as it was, the form's fonts as that font's entries). So is a font the
    // preparation prepared that the converted font reaches in a font's role (a damaged font
    // holding a widget's Parent, whose fields name the font in their default resources): copied
    // as that font's entry, it was written without the program it was given.
    const bool bOfItsOwn = (bDamagedReach && (pRole == FontKeys || pRole == FormKeys)) ||
                           (pRole == FontKeys && m_convertingFont && bInput && IsOtherPreparedFont(pObject));
    ScopedObjectAssignment<bool> converting(m_convertingFont, m_convertingFont && !bOfItsOwn);
    ScopedObjectAssignment<CFont*> copied(m_pCopiedFont, bOfItsOwn ? nullptr : m_pCopiedFont);
    ScopedObjectAssignment<bool> type3(m_rebuildingType3, m_rebuildingType3 && !bOfItsOwn);
    ScopedObjectAssignment<int> space(m_colourSpaceCopyDepth, m_colourSpaceCopyDepth + (pRole == ICCProfileTag ? 1 : 0));
    ScopedObjectAssignment<int> pattern(m_patternCopyDepth,
                                        m_patternCopyDepth + (pRole == TilingPatternKeys || pRole == ShadingPatternKeys ? 1 : 0));
    // (Such a form is painted by none of the content being converted.)
    CObjectPtr pCopy = bOfItsOwn && pRole == FormKeys ? TraverseFormOfItsOwn(pObject)
                                                      : CSigner::TraverseIndirectObject(pObject);
    // A copy that could not be written stops the copy (CopyAndConvert ends with 2).
    if (HasLostOutput())
        throw new BSE::CErrnoError(EIO);
    if (bLoadedHere && !pCopy.IsNull() && !pCopy->IsLocked())
        pObject->Unload(); // leaves a dirty or locked source alone
    if (!pCopy.IsNull() && !m_removedImageCopies.empty() && m_removedImageCopies.count(pCopy->GetObjNumber()) != 0)
        return CObjectPtr();
    // A file specification that its conversion left out (every name lost) is named by nothing.
    if (pRole == FileSpecTag && !pCopy.IsNull() && !pCopy->IsLocked() && pCopy->GetValueObject().IsNull())
        return CObjectPtr();
    return pCopy;
}

CConverter::CPaintedByNone::CPaintedByNone(CConverter& c)
    : m_font(c.m_convertingFont, false), m_type3(c.m_rebuildingType3, false), m_content(c.m_currentContent, nullptr),
      m_parser(c.m_currentParserContext, nullptr), m_generator(c.m_currentGeneratorContext, nullptr),
      m_inputResources(c.m_currentInputResources, nullptr), m_outputResources(c.m_currentOutputResources, nullptr),
      m_group(c.m_inTransparencyGroup, false) {}

CObjectPtr CConverter::TraverseFormOfItsOwn(CObject* pObject) {
    const CPaintedByNone unpainted(*this);
    return CSigner::TraverseIndirectObject(pObject);
}

CObjectPtr CConverter::FontCopyOfItsOwn(CObject* pObject, CObject* pValue) {
    const KeyTableEntry* pKind = ClassifyObject(pObject);
    CObjectPtr pType = DirectValue(GetEntry(pValue, "Type").Get());
    CObjectPtr pSubtype = DirectValue(GetEntry(pValue, "Subtype").Get());
    const char* szType = NameOrNull(pType.Get());
    const bool bCatalogOrPage = IsInputCatalogOrPage(pObject);
    // (An object joined with a font: of another kind by its Type, with a font's Subtype, or the
    // catalog's or a page's Subtype, which the font's entries read past. So is an annotation by
    // its Type or its Subtype alone, the other lost or damaged: the page lists it as one, and
    // its copy as an annotation was the font the resource named.)
    const bool bJoined = pKind == AnnotationKeys ||
                         (pKind != nullptr && pKind != FontKeys && pKind != Type3FontKeys && szType != nullptr &&
                          !pSubtype.IsNull() && pSubtype->IsName() &&
                          (IsFontResourceSubtype(pSubtype->GetName()) || bCatalogOrPage));
    if ((!bJoined && !bCatalogOrPage) || GetInput()->GetFont(pObject) == nullptr)
        return CObjectPtr();
    CObjectPtr pClone = RoleClone(pObject, pValue, "-Font");
    // (The Type of the object's own kind is reported as the analysis names it; without Type, the
    // font is completed as any font is.)
    if (!pClone.IsNull() && m_fontCloneSources.emplace(pClone.Get(), CObjectPtr(pObject)).second && szType != nullptr &&
        std::strcmp(szType, "Font") != 0)
        ReportTypeOfAnotherName(szType, "Font");
    return pClone;
}

bool CConverter::IsReportedSpaceOfNothing(CObject* pValue) {
    if (pValue != nullptr && (pValue->GetType() != eIndirect || !DirectValue(pValue).IsNull()))
        return false;
    BSE::ReportError(m_pErrorContext, new CError(MSG::kColorSpaceIsInvalid));
    return true;
}

bool CConverter::IsReportedCatalogOrPageAsAnnotation(CObject* pObject) {
    if (!IsInputCatalogOrPage(pObject))
        return false;
    const char* szType = NameOrNull(DirectValue(GetEntry(DirectValue(pObject).Get(), "Type").Get()).Get());
    ReportTypeOfAnotherName(szType != nullptr ? szType : "", "Annot");
    return true;
}

void CConverter::LeaveOutProfileAlternate(CObject* pCopyValue) {
    // The repair is reported as the analysis words it for a space of the profile's count.
    pCopyValue->DeleteEntry("Alternate");
    CObjectPtr pN = DirectValue(GetEntry(pCopyValue, "N").Get());
    const int64_t nN = !pN.IsNull() && pN->GetType() == eInteger ? pN->GetIntegerValue() : 0;
    const std::string type = "color space with " + std::to_string(nN > 0 ? nN : 0) + " components";
    BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", "Alternate");
    text.Add("type", type.c_str());
    AddConversionEvent(2, 1, ErrorMessage(&text));
}

CObjectPtr CConverter::RoleClone(CObject* pObject, CObject* pValue, const char* szRole, bool bStream) {
    const std::string key = std::to_string(pObject->GetObjNumber()) + szRole;
    if (auto it = m_roleClones.find(key); it != m_roleClones.end())
        return it->second;
    CObjectPtr pClone = GetInputFile()->CreateIndirectObject(0, 0, 3);
    if (pClone.IsNull())
        return pClone;
    pClone->SetValueObject(CObjectPtr(pValue));
    if (bStream)
        pClone->SetStreamObject(pObject->GetStreamObject());
    m_roleClones[key] = pClone;
    m_roleCloneObjects[pClone.Get()] = CObjectPtr(pObject);
    if (IsInputCatalogOrPage(pObject))
        m_catalogOrPageClones.insert(pClone.Get());
    return pClone;
}

bool CConverter::IsPreparedFontWithoutType(CObject* pObject, CObject* pValue) {
    // (Only a dictionary with a font's name or widths is asked: asking makes a font of it.)
    CObjectPtr pName = DirectValue(GetEntry(pValue, "BaseFont").Get());
    if (GetInput() == nullptr || !GetEntry(pValue, "Type").IsNull() || !GetEntry(pValue, "Subtype").IsNull() ||
        ((pName.IsNull() || !pName->IsName()) && GetEntry(pValue, "Widths").IsNull()))
        return false;
    CFont* pFont = GetInput()->GetFont(pObject);
    return pFont != nullptr && FindFontRef(pFont) != nullptr;
}

bool CConverter::IsOtherPreparedFont(CObject* pObject) {
    // (A CIDFont is converted by its composite font, never on its own.)
    CObjectPtr pValue = pObject->GetValueObject();
    if (pValue.IsNull() || pValue->GetType() != eDictionary ||
        IsCIDFontSubtype(DirectValue(GetEntry(pValue.Get(), "Subtype").Get()).Get()))
        return false;
    CFont* pFont = InputFontOf(pObject);
    return pFont != nullptr && pFont != m_pCopiedFont && LookUpFontRef(pFont) != nullptr;
}

bool CConverter::IsRoleClone(CObject* pObject) const {
    return m_roleCloneObjects.count(pObject) != 0;
}

CFont* CConverter::InputFontOf(CObject* pObject) {
    // A font's clone for a role (one copied as it was for a reference of no role first, that
    // the font's role reaches now) is the font the analysis read and prepared at the object it
    // clones: read at the clone, the font was a new one, neither repaired nor embedded.
    if (auto it = m_fontCloneSources.find(pObject); it != m_fontCloneSources.end())
        pObject = it->second.Get();
    else if (auto at = m_roleCloneObjects.find(pObject); at != m_roleCloneObjects.end())
        pObject = at->second.Get();
    return GetInput() != nullptr ? GetInput()->GetFont(pObject) : nullptr;
}

int CConverter::ProfileStandInFamily(CObject* pProfile, uint32_t nFlags, bool bUnread) const {
    if (bUnread) {
        // A profile that cannot be read (its data do not decode, or are no profile a transform
        // can be made from) is read by viewers as the device space of its N, or (MuPDF) of its
        // Alternate: no content paints in it (the pre-analysis would have read it), and the
        // device profile of that family stands in. One of neither family is left out.
        const int nFamily = StreamNFamily(pProfile);
        const int nAlternate = DeviceFamilyOfName(DirectValue(GetEntry(pProfile, "Alternate").Get()).Get());
        return nFamily >= 0 ? nFamily : nAlternate >= 0 ? nAlternate : kProfileLeftOut;
    }
    if ((nFlags & (kFlagProfileUnusable | kFlagProfileNotAllowed)) != 0) {
        // A replaced profile whose stream's N differs from its own component count is replaced
        // by N's family, for the reason given below. One of no components (a profile that cannot
        // be read, without a usable N) is no space poppler and Ghostscript paint in (MuPDF
        // alone takes its Alternate): it is left out.
        int nFamily = (nFlags & kFlagProfileN) != 0 ? StreamNFamily(pProfile) : -1;
        if (nFamily < 0)
            nFamily = CConverter::DeviceFamilyOf(nFlags & kFlagProfileComponents);
        return nFamily >= 0 ? nFamily : kProfileLeftOut;
    }
    if ((nFlags & kFlagProfileN) != 0) {
        // The profile has another number of components than the stream's N, by which the
        // images and the content using the colour space were written: setting N to the
        // profile's would make their samples and operands wrong. The device profile of the
        // stream's N stands in for the profile, where there is one.
        const int nFamily = StreamNFamily(pProfile);
        return nFamily >= 0 ? nFamily : kProfileKept;
    }
    return kProfileKept;
}

bool CConverter::IsProfileLeftOut(CObject* pProfile) {
    if (pProfile == nullptr || !pProfile->IsStream() || pProfile->GetFile() != static_cast<CFile*>(GetInputFile()))
        return false;
    const uint32_t nFlags = GetObjectFlags(pProfile);
    // (One of a usable N is never left out: its data need not be read to tell.)
    const bool bUnread = (nFlags & (kFlagProfileUnusable | kFlagProfileNotAllowed)) == 0 &&
                         StreamNFamily(pProfile) < 0 && ReadableProfileFamily(pProfile) < 0;
    return ProfileStandInFamily(pProfile, nFlags, bUnread) == kProfileLeftOut;
}

void CConverter::FillCopyContent(CObject* pSource, CObject* pCopy, const void* pContext) {
    if (m_pendingFontRepairs.empty() || !ResumeFontRepair(pSource, pCopy, pContext))
        FillCopyInRole(pSource, pCopy, pContext);
    if (!m_waitingLinks.empty())
        CompleteWaitingLinks(pCopy);
    if (auto it = m_fieldsAwaitingKids.find(pCopy->GetObjNumber()); it != m_fieldsAwaitingKids.end()) {
        std::vector<CObjectPtr> fields = std::move(it->second);
        m_fieldsAwaitingKids.erase(it);
        for (const CObjectPtr& pField : fields) {
            if (!AdoptFieldKid(pField.Get(), pCopy)) {
                CObjectPtr pFieldValue = pField->GetValueObject();
                CObjectPtr pKids = GetEntry(pFieldValue.Get(), "Kids");
                const int nKids = !pKids.IsNull() && pKids->IsArray() ? pKids->GetSize() : 0;
                std::vector<int> claimed;
                for (int i = 0; i < nKids; ++i)
                    if (CObjectPtr pListed = (*pKids)[i]; !pListed.IsNull() && pListed.Get() == pCopy)
                        claimed.push_back(i);
                RemoveClaimedKids(pFieldValue.Get(), claimed);
                pField->SetDirty(true);
            }
            pField->Unlock();
            if (GetFlush() && !pField->IsLocked())
                pField->Flush(true);
        }
    }
}

bool CConverter::AdoptFieldKid(CObject* pField, CObject* pKid) {
    CObjectPtr pKidValue = pKid->GetValueObject();
    if (pKidValue.IsNull() || !pKidValue->IsDictionary())
        return true;
    CObjectPtr pParent = (*pKidValue)["Parent"];
    if (pParent.Get() == pField)
        return true;
    if (IsKidOfCopy(pParent.Get(), pKid) ||
        (!m_rootFieldCopies.empty() && m_rootFieldCopies.count(pKid->GetObjNumber()) != 0))
        return false;
    pKidValue->AddEntry("Parent", CObjectPtr(pField));
    pKid->SetDirty(true);
    if (GetFlush() && !pKid->IsLocked())
        pKid->Flush();
    return true;
}

void CConverter::RemoveClaimedKids(CObject* pFieldValue, const std::vector<int>& claimed) {
    if (claimed.empty())
        return;
    CObjectPtr pKids = GetEntry(pFieldValue, "Kids");
    for (size_t i = claimed.size(); i-- > 0;)
        pKids->Delete(claimed[i]);
    BSE::CError text(MSG::kKeyHasAValueWhichIsProhibited_80410609, "key", "Kids");
    text.Add("val", "<kid of another field>");
    AddConversionEvent(2, 1, ErrorMessage(&text));
}

void CConverter::CompleteWaitingLinks(CObject* pFilled) {
    std::vector<CObjectPtr> filled{CObjectPtr(pFilled)};
    while (!filled.empty()) {
        CObjectPtr pTarget = filled.back();
        filled.pop_back();
        auto it = m_waitingLinks.find(pTarget->GetObjNumber());
        if (it == m_waitingLinks.end())
            continue;
        std::vector<CObjectPtr> links = std::move(it->second);
        m_waitingLinks.erase(it);
        CObjectPtr pValue = pTarget->GetValueObject();
        auto next = m_waitingLinkTargets.find(pTarget->GetObjNumber());
        if (pValue.IsNull() && next != m_waitingLinkTargets.end()) {
            // The target waits itself: its links wait with it.
            for (CObjectPtr& pLink : links) {
                m_waitingLinkTargets[pLink->GetObjNumber()] = next->second;
                m_waitingLinks[next->second].push_back(std::move(pLink));
            }
            continue;
        }
        for (const CObjectPtr& pLink : links) {
            m_waitingLinkTargets.erase(pLink->GetObjNumber());
            pLink->SetValueObject(pValue);
            pLink->Unlock();
            if (!m_pendingFontRepairs.empty())
                ContinueFontRepair(pLink.Get());
            if (GetFlush() && !pLink->IsLocked())
                pLink->Flush(true);
            filled.push_back(pLink);
        }
    }
}

namespace {

// The most bytes of decoded JPEG 2000 samples that the recoding of an image holds, so that the
// data are decoded once for the check of the copy, its writing and the soft mask.
constexpr int64_t kMaxHeldJPXSamples = int64_t(32) << 20;

// The colour channels (colours, one flag a channel) and the opacity channel (nOpacity, or none
// for -1) of decoded JPEG 2000 data of 8 or 16 bits, read once row by row into streams of their
// own, as SelectChannels selects them; null when the samples exceed kMaxHeldJPXSamples (nothing
// is read then) or the data end early. False when the data were read but not held: the decoder
// is to be reset.
bool HoldChannels(BSE::CJPXDecodeFilter* pJPX, const std::vector<bool>& colours, int nOpacity, int nDepth,
                  BSE::CObjectPtr<BSE::CMemoryStream>& pColours, BSE::CObjectPtr<BSE::CMemoryStream>& pAlpha) {
    const int64_t nWidth = std::max(pJPX->GetParameters().m_iWidth, 0);
    const int64_t nHeight = std::max(pJPX->GetParameters().m_iHeight, 0);
    const size_t nChannels = colours.size(), nSample = static_cast<size_t>(nDepth / 8);
    const int64_t nRow = nWidth * static_cast<int64_t>(nChannels * nSample);
    if (nRow <= 0 || nHeight <= 0 || nRow * nHeight > kMaxHeldJPXSamples)
        return true;
    std::vector<unsigned char> row(static_cast<size_t>(nRow)), colourRow, alphaRow;
    BSE::CObjectPtr<BSE::CMemoryStream> pHeldColours(new BSE::CMemoryStream());
    BSE::CObjectPtr<BSE::CMemoryStream> pHeldAlpha(new BSE::CMemoryStream());
    for (int64_t y = 0; y < nHeight; ++y) {
        if (pJPX->ReadAll(row.data(), row.size()) != row.size())
            return false;
        colourRow.clear();
        alphaRow.clear();
        for (size_t at = 0; at < row.size(); at += nChannels * nSample)
            for (size_t c = 0; c < nChannels; ++c) {
                const unsigned char* p = row.data() + at + c * nSample;
                if (colours[c])
                    colourRow.insert(colourRow.end(), p, p + nSample);
                else if (static_cast<int>(c) == nOpacity)
                    alphaRow.insert(alphaRow.end(), p, p + nSample);
            }
        if (!pHeldColours->WriteAll(colourRow.data(), colourRow.size()) ||
            !pHeldAlpha->WriteAll(alphaRow.data(), alphaRow.size()))
            return false;
    }
    if (!pHeldColours->Reset() || !pHeldAlpha->Reset())
        return false;
    pColours = pHeldColours;
    if (nOpacity >= 0)
        pAlpha = pHeldAlpha;
    return true;
}

} // namespace

// A JPEG 2000 image whose decoded data its dictionary does not describe: sYCC data of an image
// without a colour space (no PDF colour space stands for sYCC: the decoder gives RGB), more
// channels than the colour space has components (an opacity channel), or another depth than
// the dictionary's BitsPerComponent (which readers of JPEG 2000 data ignore). The copy gets the
// colour channels as the decoder gives them, at their depth, compressed with Flate, with the
// colour space of the image (or, without one, of the data); an opacity channel that
// /SMaskInData tells to use and no /SMask overrides becomes the copy's soft mask (in PDF/A-1 the
// stencil mask made of it stays), other opacity channels are left out as readers leave them
// out. The result is the image as an object of the input that holds these samples, for the
// further treatment of the copy; null when the image is no such image (or cannot be decoded),
// and the copy is then left as it is.
CObjectPtr CConverter::RecodeJPXImage(CObject* pSource, CObject* pCopy) {
    CObjectPtr pEntries = pSource->GetValueObject();
    CObjectPtr pValue = pCopy->GetValueObject();
    if (pEntries.IsNull() || !pEntries->IsDictionary() || pValue.IsNull() || !pValue->IsDictionary())
        return CObjectPtr();
    CObjectPtr pFilter = DirectValue(GetEntry(pEntries.Get(), "Filter").Get());
    if (!pFilter.IsNull() && pFilter->IsArray() && pFilter->GetSize() == 1)
        pFilter = DirectValue((*pFilter)[0].Get());
    if (pFilter.IsNull() || !pFilter->IsName() || std::strcmp(pFilter->GetName(), "JPXDecode") != 0)
        return CObjectPtr();
    const char* szSpaceKey = !GetEntry(pEntries.Get(), "ColorSpace").IsNull() ? "ColorSpace"
                             : !GetEntry(pEntries.Get(), "CS").IsNull()       ? "CS"
                                                                              : nullptr;
    auto integer = [&](const char* szKey) {
        CObjectPtr p = DirectValue(GetEntry(pEntries.Get(), szKey).Get());
        return p.IsNull() || p->GetType() != eInteger ? int64_t(0) : p->GetIntegerValue();
    };
    BSE::CObjectPtr<IByteStream> pRaw(pSource->GetStream());
    if (!pRaw)
        return CObjectPtr();
    // (Without a colour space or depth of its own, the dictionary gains those of the data.)
    BSE::CObjectPtr<IByteStream> pDecoder(CreateDecodeFilter(pRaw.Get(), "JPXDecode", pSource, nullptr));
    auto* pJPX = dynamic_cast<BSE::CJPXDecodeFilter*>(pDecoder.Get());
    if (pJPX == nullptr || !pJPX->IsValid() || pJPX->GetParameters().m_iPaletteEntries > 0)
        return CObjectPtr();
    const int64_t nGivenBits = !GetEntry(pEntries.Get(), "BitsPerComponent").IsNull() ? integer("BitsPerComponent")
                                                                                      : integer("BPC");
    const int nChannels = pJPX->GetChannelCount();
    const int nDepth = pJPX->GetParameters().m_iBitDepth;
    const bool bYCC = szSpaceKey == nullptr && pJPX->GetParameters().m_bYCCAsRGB;
    CObjectPtr pSourceSpace = bYCC ? CObjectPtr(new CNameObject("DeviceRGB"))
                                   : GetEntry(pEntries.Get(), szSpaceKey != nullptr ? szSpaceKey : "ColorSpace");
    const int nSourceColours = pSourceSpace.IsNull() ? 0 : GetColorSpaceComponents(pSourceSpace.Get());
    // The samples go with the copy's colour space, which may count other components than the
    // source's (a profile whose damaged N the copy took from the profile).
    CObjectPtr pCopySpace = szSpaceKey != nullptr ? GetEntry(pValue.Get(), szSpaceKey) : CObjectPtr();
    const int nCopyColours = pCopySpace.IsNull() ? 0 : GetColorSpaceComponents(pCopySpace.Get());
    const int nColours = nCopyColours > 0 ? nCopyColours : nSourceColours;
    if (nColours < 1 || nColours > nChannels || (!bYCC && nChannels == nColours && nGivenBits == nDepth))
        return CObjectPtr();
    CObjectPtr pSoftMask = GetEntry(pEntries.Get(), "SMask");
    const bool bHasSoftMask = !pSoftMask.IsNull() && pSoftMask->IsStream();
    const bool bAlphaUsed = nChannels > nColours && integer("SMaskInData") > 0 && !bHasSoftMask;
    // The colour channels: the first ones that are not the opacity channel.
    int nOpacity = pJPX->GetOpacityChannel();
    if (nOpacity < 0 || nOpacity >= nChannels)
        nOpacity = nChannels - 1;
    std::vector<bool> colours(static_cast<size_t>(nChannels), false);
    for (int c = 0, nKept = 0; c < nChannels && nKept < nColours; ++c)
        if (c != nOpacity || nChannels == nColours) {
            colours[static_cast<size_t>(c)] = true;
            ++nKept;
        }
    // The data are decoded once for the copy, which checks the samples and then writes them, and
    // for the soft mask made of the opacity channel: the colours (and that opacity) are held, up
    // to kMaxHeldJPXSamples in all (beyond that, or for data that end early, they are decoded
    // again for each).
    const bool bMaskWanted = bAlphaUsed && m_compliance.GetPart() != 1;
    BSE::CObjectPtr<BSE::CMemoryStream> pHeldColours, pHeldAlpha;
    if ((nDepth == 8 || nDepth == 16) &&
        !HoldChannels(pJPX, colours, bMaskWanted ? nOpacity : -1, nDepth, pHeldColours, pHeldAlpha) &&
        !pDecoder->Reset())
        return CObjectPtr();
    BSE::CObjectPtr<IByteStream> pColours =
        pHeldColours        ? BSE::CObjectPtr<IByteStream>(pHeldColours.Get())
        : nChannels == nColours ? pDecoder
                                : BSE::CObjectPtr<IByteStream>(SelectChannels(pJPX, colours, nDepth, false));
    if (!pColours)
        return CObjectPtr();

    CObjectPtr pSpace = GetEntry(pValue.Get(), szSpaceKey != nullptr ? szSpaceKey : "ColorSpace");
    if (szSpaceKey == nullptr) {
        ScopedObjectAssignment<const void*> role(m_keyTag, ColorSpaceTag);
        pSpace = Traverse(pSourceSpace.Get());
    }
    CObjectPtr pClone = GetInputFile()->CreateIndirectObject(0, 0, 3);
    if (pSpace.IsNull() || pClone.IsNull())
        return CObjectPtr();
    CObjectPtr pShallow(new CDictionaryObject());
    for (int nPos = pEntries->GetBegin(); nPos != pEntries->GetEnd(); nPos = pEntries->GetNext(nPos))
        if (const char* szKey = pEntries->GetKey(nPos))
            if (std::strcmp(szKey, "Filter") != 0 && std::strcmp(szKey, "DecodeParms") != 0 &&
                std::strcmp(szKey, "SMaskInData") != 0 && std::strcmp(szKey, "Length") != 0 &&
                std::strcmp(szKey, "CS") != 0 && std::strcmp(szKey, "BPC") != 0)
                pShallow->AddEntry(szKey, pEntries->GetValue(nPos));
    CObjectPtr pBits(new CIntegerObject(static_cast<int64_t>(nDepth)));
    if (const char* szDevice = DeviceNameOfFamily(DeviceFamilyOf(nColours)); nSourceColours != nColours && szDevice)
        pShallow->AddEntry("ColorSpace", CObjectPtr(new CNameObject(szDevice)));
    else
        pShallow->AddEntry("ColorSpace", pSourceSpace);
    pShallow->AddEntry("BitsPerComponent", pBits);
    pClone->SetValueObject(pShallow);
    if (!pClone->Encode(pColours.Get(), "FlateDecode", nullptr))
        return CObjectPtr();
    CObjectPtr pMask;
    if (bAlphaUsed && m_compliance.GetPart() != 1) {
        std::vector<bool> alpha(static_cast<size_t>(nChannels), false);
        alpha[static_cast<size_t>(nOpacity)] = true;
        BSE::CObjectPtr<IByteStream> pRawAgain(pHeldAlpha ? nullptr : pSource->GetStream());
        BSE::CObjectPtr<IByteStream> pAgain(
            pRawAgain ? CreateDecodeFilter(pRawAgain.Get(), "JPXDecode", pSource, nullptr) : nullptr);
        auto* pSecond = dynamic_cast<BSE::CJPXDecodeFilter*>(pAgain.Get());
        BSE::CObjectPtr<IImageStream> pAlpha =
            pHeldAlpha ? BSE::CObjectPtr<IImageStream>(pHeldAlpha.Get())
            : pSecond != nullptr && pSecond->IsValid() ? SelectChannels(pSecond, alpha, nDepth, false)
                                                       : BSE::CObjectPtr<IImageStream>();
        pMask = pAlpha ? GetOutputFile()->CreateIndirectObject(0, 0, 3) : CObjectPtr();
        if (pMask.IsNull())
            return CObjectPtr();
        CObjectPtr pMaskEntries(new CDictionaryObject());
        pMaskEntries->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
        pMaskEntries->AddEntry("Subtype", CObjectPtr(new CNameObject("Image")));
        for (const char* szKey : {"Width", "Height"})
            pMaskEntries->AddEntry(szKey, CObjectPtr(new CIntegerObject(integer(szKey))));
        pMaskEntries->AddEntry("ColorSpace", CObjectPtr(new CNameObject("DeviceGray")));
        pMaskEntries->AddEntry("BitsPerComponent", pBits);
        // Colours preblended with the background: with the image's own Matte colour when it
        // gives one number a colour component, else premultiplied by the opacity (blended with
        // a matte of zeros).
        if (integer("SMaskInData") == 2) {
            CObjectPtr pGiven = DirectValue(GetEntry(pEntries.Get(), "Matte").Get());
            bool bGiven = !pGiven.IsNull() && pGiven->IsArray() && pGiven->GetSize() == nColours;
            for (int c = 0; bGiven && c < nColours; ++c) {
                CObjectPtr v = DirectValue((*pGiven)[c].Get());
                bGiven = !v.IsNull() && (v->GetType() == eInteger || v->GetType() == eReal);
            }
            CObjectPtr pMatte(new CArrayObject());
            for (int c = 0; c < nColours; ++c)
                pMatte->Add(bGiven ? CObjectPtr(new CRealObject(DirectValue((*pGiven)[c].Get())->GetRealValue()))
                                   : CObjectPtr(new CIntegerObject(0)));
            pMaskEntries->AddEntry("Matte", pMatte);
        }
        pMask->SetValueObject(pMaskEntries);
        if (!pMask->Encode(pAlpha.Get(), "FlateDecode", nullptr))
            return CObjectPtr();
        if (GetFlush())
            pMask->Flush();
    }
    for (const char* szKey : {"Filter", "DecodeParms", "SMaskInData", "CS", "BPC"})
        pValue->DeleteEntry(szKey);
    pValue->AddEntry("Filter", CObjectPtr(new CNameObject("FlateDecode")));
    pValue->AddEntry("ColorSpace", pSpace);
    pValue->AddEntry("BitsPerComponent", pBits);
    if (!pMask.IsNull())
        pValue->AddEntry("SMask", pMask);
    pCopy->SetStreamObject(pClone->GetStreamObject());
    return pClone;
}

void CConverter::FillCopyInRole(CObject* pSource, CObject* pCopy, const void* pContext) {
    ScopedObjectAssignment<const void*> role(m_keyTag, pContext);
    const void* pRole = pContext;
    const uint32_t nFlags = pSource->GetFile() == static_cast<CFile*>(GetInputFile()) ? GetObjectFlags(pSource) : 0;

    // Where the events recorded meanwhile lie.
    std::optional<CStaticContextDescription> staticDescription;
    std::optional<CTilingPatternContextDescription> tilingDescription;
    std::optional<CFormContextDescription> formDescription;
    std::optional<CImageContextDescription> imageDescription;
    std::optional<CFormFieldContextDescription> fieldDescription;
    std::optional<CAnnotContextDescription> annotationDescription;
    if (pRole == TilingPatternKeys)
        tilingDescription.emplace(&m_contextDescription);
    else if (pRole == FormKeys)
        formDescription.emplace(&m_contextDescription);
    else if (pRole == ImageKeys || pRole == ImageMaskTag || pRole == ImageSoftMaskTag || pRole == ThumbnailTag)
        imageDescription.emplace(&m_contextDescription, pSource,
                                 pRole == ImageKeys ? 0 : pRole == ImageMaskTag ? 1 : pRole == ImageSoftMaskTag ? 2 : 3);
    else if (pRole == FieldKeys)
        fieldDescription.emplace(&m_contextDescription);
    else if (pRole == AnnotationKeys)
        annotationDescription.emplace(&m_contextDescription, pSource);
    else if (pRole == OutlinesTag)
        staticDescription.emplace(&m_contextDescription, "outlines");

    // (An appearance takes the copy of an object copied as a form: ConvertAppearanceStream.)
    if (pRole == FormKeys && pSource->GetFile() == static_cast<CFile*>(GetInputFile()) &&
        pSource->GetObjNumber() > 0)
        m_formCopies.insert(pSource->GetObjNumber());
    CObjectPtr pValue = pSource->GetValueObject();
    if (pRole == OutlinesTag && !pValue.IsNull() && pValue->GetType() == eDictionary)
        return CopyOutlineItem(pSource, pCopy);
    if (!pValue.IsNull() && pValue->GetType() == eDictionary)
        m_referringObject = CObjectPtr(pSource);
    CObjectPtr pResult = Traverse(pValue.Get());
    m_referringObject = CObjectPtr();
    // A value that is itself a reference stands for the value at the end of the chain; a chain
    // that comes back to an object it passed gives null.
    // A chain that ends at a copy still to be filled (queued by the copier, or being filled)
    // waits for it: this copy stays locked and takes its value then.
    std::vector<CObject*> passed;
    while (!pResult.IsNull() && pResult->GetType() == eIndirect) {
        bool bSeen = pResult.Get() == pCopy;
        for (CObject* p : passed)
            bSeen = bSeen || p == pResult.Get();
        if (bSeen) {
            pResult = CObjectPtr();
            break;
        }
        passed.push_back(pResult.Get());
        CObjectPtr pNext = pResult->GetValueObject();
        if (pNext.IsNull() && pResult->IsLocked() && pResult->GetObjNumber() > 0 && pCopy->GetObjNumber() > 0) {
            int nTarget = pResult->GetObjNumber();
            auto it = m_waitingLinkTargets.find(nTarget);
            if (it != m_waitingLinkTargets.end())
                nTarget = it->second;
            if (nTarget != pCopy->GetObjNumber()) {
                pCopy->Lock();
                m_waitingLinkTargets[pCopy->GetObjNumber()] = nTarget;
                m_waitingLinks[nTarget].push_back(CObjectPtr(pCopy));
            }
        }
        pResult = pNext;
    }
    pCopy->SetValueObject(pResult);
    CObjectPtr pStream = pSource->GetStreamObject();
    // A colour space whose object ran on into stream data after its array (a damaged object) is
    // the array, as the analysis and the colour layer read it (and poppler, where a bracket
    // closes the array): the data are left out, which the copy would write as a stream of its
    // own dictionary in the array's place.
    if (pRole == ColorSpaceTag && !pResult.IsNull() && pResult->IsArray())
        pStream = CObjectPtr();
    pCopy->SetStreamObject(Traverse(pStream.Get()));
    // The content of forms and tiling patterns is converted like page content.
    if ((pRole == FormKeys || pRole == TilingPatternKeys) && pCopy->IsStream() && pSource->IsStream())
        ConvertFormContent(pSource, pCopy, pRole);
    else if (pCopy->IsStream()) {
        CObjectPtr pRecoded = pRole == ImageKeys ? RecodeJPXImage(pSource, pCopy) : CObjectPtr();
        // What the analysis found of the input's data does not hold for recoded ones.
        if (!ReencodeStreamCopy(pRecoded.IsNull() ? pSource : pRecoded.Get(), pCopy,
                                pRecoded.IsNull() ? nFlags : nFlags & ~kObjectDecodesCleanly))
            m_removedImageCopies.insert(pCopy->GetObjNumber());
        else if (pRole == ImageKeys || pRole == ImageSoftMaskTag || pRole == ImageMaskTag)
            ResampleInterpolatedImage(pSource, pCopy);
    }

    CObjectPtr pCopyValue = pCopy->GetValueObject();
    if (pCopy->IsStream() && !pCopyValue.IsNull() && pCopyValue->IsDictionary()) {
        // The data of the copy lies in the copy itself.
        pCopyValue->DeleteEntry("F");
        pCopyValue->DeleteEntry("FFilter");
    }
    // Fixes after the copy.
    if ((pRole == FieldKeys || pRole == AnnotationKeys) && !m_rootFields.empty() &&
        pSource->GetFile() == static_cast<CFile*>(GetInputFile()) && m_rootFields.count(pSource->GetObjNumber()) != 0)
        m_rootFieldCopies.insert(pCopy->GetObjNumber());
    if (pRole == AnnotationKeys && IsName(GetEntry(pCopyValue.Get(), "Subtype").Get(), "Widget")) {
        CObjectPtr pType = CopiedFieldAttribute(pSource, "FT");
        if (!IsName(pType.Get(), "Sig")) {
            // The copy stays in memory until the catalog adds its field (or the AcroForm has).
            pCopy->Lock();
            m_pendingWidgets.push_back(CObjectPtr(pSource));
        }
    } else if (pRole == FieldKeys) {
        if (!m_dissolvedGroups.empty() && !pCopyValue.IsNull() && pCopyValue->IsDictionary())
            SpliceDissolvedKids(pSource, pCopyValue.Get());
        CObjectPtr pKids = GetEntry(pCopyValue.Get(), "Kids");
        const int nKids = !pKids.IsNull() && pKids->IsArray() ? pKids->GetSize() : 0;
        std::vector<int> claimed; // kids another field's copy holds already
        for (int i = 0; i < nKids; ++i) {
            CObjectPtr pKid = (*pKids)[i];
            if (pKid.IsNull() || pKid->GetType() != eIndirect)
                continue;
            // A kid still waiting to be filled (queued by the copier, or being filled) takes its
            // Parent once filled: this copy waits for it, locked. (A widget kept locked for the
            // catalog has its value already.)
            if (pKid->IsLocked() && pKid->GetValueObject().IsNull()) {
                if (pKid->GetObjNumber() > 0 && pKid->GetObjNumber() != pCopy->GetObjNumber()) {
                    pCopy->Lock();
                    m_fieldsAwaitingKids[pKid->GetObjNumber()].push_back(CObjectPtr(pCopy));
                }
                continue;
            }
            if (!AdoptFieldKid(pCopy, pKid.Get()))
                claimed.push_back(i);
        }
        RemoveClaimedKids(pCopyValue.Get(), claimed);
    } else if (pRole == ICCProfileTag && !pCopyValue.IsNull() && pCopyValue->IsDictionary()) {
        if ((nFlags & kFlagProfileN) != 0) {
            // The profile's own number of components, where the stream's N is none viewers read
            // for it (lost, of another kind, a count of no device family): reported as the
            // analysis words it, a repair of the input (MuPDF reads the profile so; poppler and
            // Ghostscript may paint nothing in the space).
            const int64_t nComponents = static_cast<int64_t>(nFlags & kFlagProfileComponents);
            CObjectPtr pN = DirectValue(GetEntry(pSource->GetValueObject().Get(), "N").Get());
            BSE::CError text(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "N");
            const int64_t nGiven = !pN.IsNull() && pN->GetType() == eInteger ? pN->GetIntegerValue() : 0;
            text.Add("v1", std::to_string(nGiven).c_str());
            text.Add("v2", std::to_string(nComponents).c_str());
            AddConversionEvent(2, 1, ErrorMessage(&text));
            pCopyValue->AddEntry("N", CObjectPtr(new CIntegerObject(nComponents)));
        }
        // So does an Alternate that viewers cannot use in the profile's stead: one the analysis
        // finds of another number of components, one they cannot read (a Separation space whose
        // tint transform is a form), as a default space of N's family is checked, and an array of
        // a device family with more elements (a damaged one's [/DeviceGray 4 0 R]), which the
        // analysis rejects and the copy of the profile's entries keeps as it is.
        CObjectPtr pAlternate = GetEntry(pSource->GetValueObject().Get(), "Alternate");
        CObjectPtr pGiven = DirectValue(pAlternate.Get());
        const bool bDeviceArray = !pGiven.IsNull() && pGiven->IsArray() && pGiven->GetSize() > 1 &&
                                  DeviceFamilyOfName(DirectValue((*pGiven)[0].Get()).Get()) >= 0;
        if (((nFlags & kFlagProfileAlternate) != 0 || bDeviceArray ||
             (!pAlternate.IsNull() && pSource->GetFile() == static_cast<CFile*>(GetInputFile()) &&
              IsUnusableDefaultSpace(pAlternate.Get(), StreamNFamily(pSource)))) &&
            !GetEntry(pCopyValue.Get(), "Alternate").IsNull())
            LeaveOutProfileAlternate(pCopyValue.Get());
    }
}

} // namespace PDF
