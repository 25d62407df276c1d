// Annotations in the copy: subtypes the target does not allow become stamps, flags make them
// printable and visible, transparency entries go in PDF/A-1, and every annotation that needs
// one gets exactly one normal appearance (converted like a form, empty for hidden ones, or a
// blank fallback).
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "annotations/annotation.h"
#include "base/geometry.h"
#include "base/messagecodes.h"
#include "base/uuid.h"
#include "converter/converter.h"
#include "converter/hooks/catalog.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "pdf/document/filespec.h"
#include "pdf/document/visited.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "pdf/content/contentextractor.h"
#include "validator/annotservices.h"
#include "validator/contextdesc.h"

namespace PDF {

bool CutNumberArrayAfterItsCount(CConverter* pConverter, CObject* pCopy, const char* szKey, int nMust);

namespace {

// The kinds of value that annotation entries take (the others are converted by kind of their
// own or rebuilt).
enum : unsigned { kTextKind = 1, kNameKind = 2, kArrayKind = 4, kDictionaryKind = 8, kNumberKind = 16 };
struct SAnnotationEntryKind {
    const char* m_szKey;
    unsigned m_nKinds;
};
constexpr SAnnotationEntryKind kAnnotationEntryKinds[] = {
    {"Contents", kTextKind}, {"NM", kTextKind},        {"M", kTextKind},           {"T", kTextKind},
    {"AS", kNameKind},       {"Border", kArrayKind},   {"C", kArrayKind},          {"BS", kDictionaryKind},
    {"Popup", kDictionaryKind}, {"IRT", kDictionaryKind}, {"Parent", kDictionaryKind}, {"CA", kNumberKind},
    {"Kids", kArrayKind},
};

// Whether an annotation entry holds a value of a kind its key does not take (a damaged value
// read as another kind); keys not listed take any. An object whose value is a reference again
// stands for the object at the chain's end, as its copy does.
bool IsMistypedAnnotationEntry(const std::string& key, CObject* pValue) {
    for (const SAnnotationEntryKind& entry : kAnnotationEntryKinds) {
        if (key != entry.m_szKey)
            continue;
        // (A stream is asked as the entry: the value of its object is the stream's dictionary,
        // none for a stream without one.)
        CObjectPtr pLast = LastOfReferenceChain(pValue);
        if (!pLast.IsNull() && pLast->IsStream())
            return true;
        CObjectPtr pDirect = DirectValue(pLast.Get());
        if (pDirect.IsNull() || pDirect->GetType() == 0)
            return false;
        unsigned nKind = 0;
        if (pDirect->IsString())
            nKind = kTextKind;
        else if (pDirect->IsName())
            nKind = kNameKind;
        else if (pDirect->IsArray())
            nKind = kArrayKind;
        else if (pDirect->IsDictionary())
            nKind = kDictionaryKind;
        else if (pDirect->GetType() == eInteger || pDirect->GetType() == eReal)
            nKind = kNumberKind;
        return (nKind & entry.m_nKinds) == 0;
    }
    return false;
}

bool IsAnyName(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* sz : names)
        if (name == sz)
            return true;
    return false;
}

const char* NameOf(const CObjectPtr& pObject) {
    CObjectPtr p = DirectValue(pObject.Get());
    return p.IsNull() ? nullptr : p->GetName();
}

// The four numbers of a rectangle array; false when it has none.
bool ReadRect(CObject* pRect, double v[4]) {
    CObjectPtr pArray = DirectValue(pRect);
    if (pArray.IsNull() || !pArray->IsArray() || pArray->GetSize() < 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        CObjectPtr p = DirectValue((*pArray)[i].Get());
        if (p.IsNull() || (p->GetType() != eInteger && p->GetType() != eReal))
            return false;
        v[i] = p->GetRealValue();
    }
    return true;
}

// Each of the numbers clamped to the limit, in place.
void ClampNumbers(double* pValues, int n, double dLimit) {
    for (int i = 0; i < n; ++i)
        pValues[i] = std::clamp(pValues[i], -dLimit, dLimit);
}

constexpr int64_t kFlagInvisible = 1;
constexpr int64_t kFlagHidden = 2;
constexpr int64_t kFlagPrint = 4;
constexpr int64_t kFlagNoZoom = 8;
constexpr int64_t kFlagNoRotate = 16;
constexpr int64_t kFlagNoView = 32;
constexpr int64_t kFlagToggleNoView = 256;
// The object flag of an annotation whose appearance the analysis could not make.
constexpr uint32_t kFlagAppearanceFailed = 0x400000;
// The object flags of a stream the analysis checked as an image, a stencil mask or a soft mask.
constexpr uint32_t kFlagsCheckedAsImage = 0x1000 | 0x2000 | 0x4000;

// Whether the appearance dictionary has a normal, rollover or down appearance stream (of the
// state for a dictionary of states) that can be kept; with bNormalOnly the normal one alone.
bool HasAppearanceStream(CObject* pAP, const char* szState, bool bNormalOnly = false) {
    for (const char* szKind : {"N", "R", "D"}) {
        if (bNormalOnly && szKind[0] != 'N')
            break;
        CObjectPtr p = GetEntry(pAP, szKind);
        if (!p.IsNull() && !p->IsStream() && p->IsDictionary())
            p = szState != nullptr ? GetEntry(p.Get(), szState) : CObjectPtr();
        if (IsAppearanceForm(p.Get()))
            return true;
    }
    return false;
}

} // namespace

bool CConverter::IsAnnotationSubtypeAllowed(CObject* pAnnotation, const std::string& subtype) {
    if (IsAnyName(subtype, {"Text", "Link", "FreeText", "Line", "Square", "Circle", "Highlight", "Underline",
                            "Squiggly", "Stamp", "Ink", "Popup", "Widget", "StrikeOut", "PrinterMark", "TrapNet"}))
        return true;
    if (m_compliance.GetPart() < 2)
        return false;
    if (IsAnyName(subtype, {"Polygon", "PolyLine", "Caret", "Watermark", "Redact"}))
        return true;
    // An attachment whose file specification the copy drops would be left without its FS: one
    // whose FS is neither a file name nor a file specification dictionary, or a dictionary that
    // names no file and embeds none that stays.
    CObjectPtr pFS = GetEntry(pAnnotation, "FS");
    return subtype == "FileAttachment" && IsFileSpecNamingAFile(pFS.Get()) && IsFileSpecKept(pFS.Get()) &&
           !IsEmbeddedFileDropped(pFS.Get());
}

const char* CConverter::MissingAnnotationKey(CObject* pAnnotation) {
    CObjectPtr pDict = DirectValue(pAnnotation);
    if (pDict.IsNull() || !pDict->IsDictionary())
        return nullptr;
    CObjectPtr pSubtype = DirectValue(GetEntry(pDict.Get(), "Subtype").Get());
    if (IsName(pSubtype.Get(), "Widget"))
        return nullptr;
    double rect[4];
    if (!ReadRect(GetEntry(pDict.Get(), "Rect").Get(), rect))
        return "Rect";
    if ((pSubtype.IsNull() || !pSubtype->IsName()) &&
        !HasAppearanceStream(DirectValue(GetEntry(pDict.Get(), "AP").Get()).Get(), NameOf(GetEntry(pDict.Get(), "AS"))))
        return "Subtype";
    return nullptr;
}

void CConverter::ReportMissingAnnotationKey(CObject* pAnnotation, const char* szKey) {
    if (pAnnotation != nullptr && pAnnotation->GetType() == eIndirect &&
        !m_annotationsLeftOut.insert(pAnnotation->GetObjNumber()).second)
        return;
    CAnnotContextDescription description(&m_contextDescription, pAnnotation);
    const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", szKey);
    AddConversionEvent(2, 1, ErrorMessage(&text));
}

bool CConverter::ConvertAnnotationEntry(CObject* pAnnotation, CObject* pReferring, const std::string& key,
                                        CObject* pValue, CObject* pCopy) {
    const bool bPart1 = m_compliance.GetPart() == 1;
    const bool bWidget = IsName(GetEntry(pAnnotation, "Subtype").Get(), "Widget");
    if (key == "Subtype") {
        CObjectPtr pSubtype = DirectValue(pValue);
        const char* szSubtype = pSubtype.IsNull() ? nullptr : pSubtype->GetName();
        if (szSubtype == nullptr || IsAnnotationSubtypeAllowed(pAnnotation, szSubtype))
            return false;
        const std::string subtype(szSubtype);
        if (subtype == "FileAttachment") {
            CUtf16String name;
            CFileSpec::GetFileName(GetEntry(pAnnotation, "FS").Get(), name);
            const std::u16string file = name.GetData() == nullptr
                                            ? std::u16string()
                                            : std::u16string(reinterpret_cast<const char16_t*>(name.GetData()),
                                                             name.GetLength());
            ReportEvent(0x8000, 0x10000003, MSG::kConvertFileAttachmentAnnotationForTo, "file", file);
        } else {
            ReportEvent(subtype == "Movie" || subtype == "Sound" ? 0x200 : 0x100, 0x9000000, MSG::kConvertProhibitedAnnotationTypeToStamp, "type",
                        szSubtype);
        }
        pCopy->AddEntry("Subtype", CObjectPtr(new CNameObject("Stamp")));
        if ((GetObjectFlags(pReferring) & kFlagAppearanceFailed) != 0)
            ReportAppearanceFailed();
        return true;
    }
    if (key == "Type")
        return !IsName(DirectValue(pValue).Get(), "Annot");
    if (key == "P" && (pValue == nullptr || pValue->GetType() != eIndirect)) {
        // The page an annotation is on is an object of the page tree: a direct value (a damaged
        // reference read as a number) names none and is left out, reported.
        const BSE::CError text(MSG::kValueOfTheKeyMustBeAn, "key", "P");
        AddConversionEvent(2, 1, ErrorMessage(&text));
        return true;
    }
    // (A widget's Parent and Kids are its field's, which the form's copy reads. The Kids of
    // another annotation, a field's node that a damaged Subtype or an annotation's Parent made
    // one, are its kids as a field: a value that is no list, such as a number a damaged file
    // left, lists none.)
    if (!(bWidget && (key == "Parent" || key == "Kids")) && IsMistypedAnnotationEntry(key, pValue)) {
        // Such a value says nothing a viewer reads: it is left out, reported.
        CObjectPtr pLast = LastOfReferenceChain(pValue);
        ReportValueOfAnotherKind(key.c_str(),
                                 pLast->IsStream() ? "stream" : ValueKindName(DirectValue(pLast.Get()).Get()));
        return true;
    }
    if (key == "C") {
        // A colour whose components are not all numbers is none a viewer paints: left out,
        // reported as the analysis names its first other element.
        CObjectPtr pColour = DirectValue(pValue);
        for (int i = 0, n = pColour.IsNull() || !pColour->IsArray() ? 0 : pColour->GetSize(); i < n; ++i) {
            CObjectPtr pComponent = DirectValue((*pColour)[i].Get());
            if (!pComponent.IsNull() && (pComponent->GetType() == eInteger || pComponent->GetType() == eReal))
                continue;
            const std::string element = "C[" + std::to_string(i) + "]";
            BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", element.c_str());
            text.Add("type", "number");
            AddConversionEvent(2, 1, ErrorMessage(&text));
            return true;
        }
    }
    if (key == "Popup") {
        if (const char* szMissing = MissingAnnotationKey(pValue)) {
            ReportMissingAnnotationKey(pValue, szMissing);
            return true;
        }
    }
    if (key == "FS") {
        const bool bKept = !bPart1 && !IsEmbeddedFileDropped(pValue);
        CObjectPtr pResult = TraverseEntry(key.c_str(), pValue);
        if (bKept && !pResult.IsNull())
            pCopy->AddEntry("FS", pResult);
        return true;
    }
    if (key == "CA" || key == "ca" || key == "BM") {
        if (!bPart1)
            return false;
        CObjectPtr p = DirectValue(pValue);
        if (key == "BM") {
            if (!IsName(p.Get(), "Normal")) {
                const BSE::CError text(MSG::kRemoveTransparencyBlendModeFromGraphics);
                AddConversionEvent(0x80, 1, ErrorMessage(&text));
            }
        } else if (!p.IsNull() && (p->GetType() == eInteger || p->GetType() == eReal)) {
            const double d = p->GetRealValue();
            if (d >= 0.00196078431372549 && d <= 0.9980392156862745) {
                const BSE::CError text(MSG::kRemoveTransparencyConstantAlphaValueFrom);
                AddConversionEvent(0x80, 1, ErrorMessage(&text));
            }
        }
        return true;
    }
    if (key == "AP")
        return true;
    if ((key == "Parent" || key == "Kids") && bWidget)
        return true;
    // An annotation of another subtype that the copy's Fields list as a top-level field (the
    // kid of a widget, one whose Subtype a damaged file changed) has no parent there, as a
    // widget's copy has none (MakeTopLevelField).
    if (key == "Parent" && pReferring != nullptr && pReferring->GetType() == eIndirect &&
        pReferring->GetFile() == static_cast<CFile*>(GetInputFile()) &&
        m_topLevelFields.count(pReferring->GetObjNumber()) != 0)
        return true;
    if (IsAnyName(key, {"Movie", "Sound", "3DD", "3DV", "3DA", "3DI", "3DB", "ExData", "RichMediaContent",
                        "RichMediaSettings", "Resources", "StartResource", "AAPL:AKExtras"}))
        return true;
    if (key == "F") {
        // (Flags beyond 32 bits, a damaged file's, are the low 32 bits viewers read: so they
        // are written, within the integers the analysis takes.)
        int64_t nFlags = FlagsValue(DirectValue(pValue).Get());
        nFlags &= ~(kFlagInvisible | kFlagHidden | kFlagNoView);
        if (!bPart1)
            nFlags &= ~kFlagToggleNoView;
        nFlags |= kFlagPrint;
        if (IsName(GetEntry(pAnnotation, "Subtype").Get(), "Text"))
            nFlags |= kFlagNoZoom | kFlagNoRotate;
        pCopy->AddEntry("F", CObjectPtr(new CIntegerObject(nFlags)));
        return true;
    }
    if ((key == "C" || key == "IC") && bPart1)
        return ConvertPart1AnnotationColor(key, pValue, pCopy);
    return false;
}

// PDF/A-1 allows an annotation colour only with an RGB output intent. An output without any
// output intent gets the generic RGB one so that the colour stays (a gray colour as the same
// RGB one); a colour that cannot stay is removed with an event.
bool CConverter::ConvertPart1AnnotationColor(const std::string& key, CObject* pValue, CObject* pCopy) {
    if (m_outputIntentKind == 1)
        return false;
    CObjectPtr pArray = DirectValue(pValue);
    const int nComponents = !pArray.IsNull() && pArray->IsArray() ? pArray->GetSize() : -1;
    if (nComponents == 0)
        return true;
    double values[3] = {0, 0, 0};
    bool bNumbers = nComponents == 1 || nComponents == 3;
    for (int i = 0; bNumbers && i < nComponents; ++i) {
        CObjectPtr p = DirectValue((*pArray)[i].Get());
        bNumbers = !p.IsNull() && (p->GetType() == eInteger || p->GetType() == eReal);
        if (bNumbers)
            values[i] = std::clamp(p->GetRealValue(), 0.0, 1.0);
    }
    if (bNumbers && (m_outputIntentColorSpace != nullptr || !CreateGenericOutputIntent(1)))
        bNumbers = false;
    if (!bNumbers) {
        const BSE::CError text(MSG::kRemoveAnnotationColorThatTheOutput, "key", key.c_str());
        AddConversionEvent(1, 1, ErrorMessage(&text));
        return true;
    }
    CObjectPtr pColor(new CArrayObject());
    for (int i = 0; i < 3; ++i)
        pColor->Add(CObjectPtr(new CRealObject(values[nComponents == 1 ? 0 : i])));
    pCopy->AddEntry(key.c_str(), pColor);
    return true;
}

void CConverter::ReportAppearanceFailed() {
    const BSE::CError text(MSG::kUnableToGenerateTheAppearance);
    AddConversionEvent(1, 1, ErrorMessage(&text));
}

bool CConverter::IsSignedSignatureWidget(CObject* pAnnotation) {
    if (!IsName(GetEntry(pAnnotation, "Subtype").Get(), "Widget") ||
        !IsName(CopiedFieldAttribute(pAnnotation, "FT").Get(), "Sig"))
        return false;
    CObjectPtr pValue = DirectValue(GetInheritableFieldAttribute(pAnnotation, "V", nullptr).Get());
    return !pValue.IsNull() && pValue->IsDictionary();
}

namespace {

// The normal appearance that a signed signature widget shows: none when the widget is hidden
// and not printed, has an empty Rect or no appearance form.
CObjectPtr SignedWidgetAppearance(CObject* pAnnotation) {
    CObjectPtr pFlags = DirectValue(GetEntry(pAnnotation, "F").Get());
    if (!pFlags.IsNull() && pFlags->GetType() == eInteger && (pFlags->GetIntegerValue() & 6) == 2)
        return CObjectPtr();
    double rect[4];
    if (!ReadRect(GetEntry(pAnnotation, "Rect").Get(), rect) || rect[0] == rect[2] || rect[1] == rect[3])
        return CObjectPtr();
    CObjectPtr pAppearance = GetEntry(GetEntry(pAnnotation, "AP").Get(), "N");
    return IsAppearanceForm(pAppearance.Get()) ? pAppearance : CObjectPtr();
}

} // namespace

bool CConverter::ShowsSignedFieldAppearance(CObject* pField) {
    if (pField == nullptr || m_signedFieldsToStamps)
        return false;
    std::vector<CObjectPtr> widgets;
    if (IsName(GetEntry(pField, "Subtype").Get(), "Widget"))
        widgets.emplace_back(pField);
    CObjectPtr pKids = DirectValue(GetEntry(pField, "Kids").Get());
    for (int i = 0; !pKids.IsNull() && pKids->IsArray() && i < pKids->GetSize(); ++i) {
        CObjectPtr pKid = DirectValue((*pKids)[i].Get());
        if (!pKid.IsNull() && pKid->IsDictionary() && IsName(GetEntry(pKid.Get(), "Subtype").Get(), "Widget"))
            widgets.push_back(pKid);
    }
    for (const CObjectPtr& pWidget : widgets) {
        CObjectPtr pAppearance = SignedWidgetAppearance(pWidget.Get());
        if (pAppearance.IsNull())
            continue;
        BSE::CObjectPtr<IByteStream> pStream(GetDecodedStream(pAppearance.Get()));
        if (pStream.IsNull() || !pStream->IsValid())
            continue;
        CContentParser parser(GetInput(), pStream.Get(), ReadRect(GetEntry(pAppearance.Get(), "BBox").Get()), 0);
        CParserContext context(GetInput(), GetEntry(pAppearance.Get(), "Resources").Get());
        parser.Parse(&context, false);
        if (parser.HasPainted())
            return true;
    }
    return false;
}

// A signed signature field as a plain stamp showing its appearance; null when it is hidden, has
// no area or no usable appearance.
CObjectPtr CConverter::ConvertSignedFieldToStamp(CObject* pAnnotation) {
    CObjectPtr pAppearance = ConvertAppearanceStream(SignedWidgetAppearance(pAnnotation).Get(), pAnnotation);
    if (pAppearance.IsNull())
        return CObjectPtr();
    CObjectPtr pStamp(new CDictionaryObject());
    pStamp->AddEntry("Type", CObjectPtr(new CNameObject("Annot")));
    pStamp->AddEntry("Subtype", CObjectPtr(new CNameObject("Stamp")));
    {
        ScopedObjectAssignment<const void*> role(m_keyTag, static_cast<const void*>(NumberArrayTag));
        pStamp->AddEntry("Rect", Traverse((*pAnnotation)["Rect"].Get()));
    }
    CObjectPtr pName = (*pAnnotation)["NM"];
    if (pName.IsNull()) {
        BSE::CBasicString<char> uuid;
        BSE::GenerateUUID(uuid);
        pName = new CStringObject(CTextString(uuid.GetData()));
    }
    pStamp->AddEntry("NM", pName);
    if (CObjectPtr pPage = (*pAnnotation)["P"]; !pPage.IsNull()) {
        ScopedObjectAssignment<const void*> role(m_keyTag, static_cast<const void*>(PageKeys));
        CObjectPtr pPageCopy = Traverse(pPage.Get());
        if (!pPageCopy.IsNull())
            pStamp->AddEntry("P", pPageCopy);
    }
    CObjectPtr pSigner = GetEntry(DirectValue(GetInheritableFieldAttribute(pAnnotation, "V", nullptr).Get()).Get(), "Name");
    if (!pSigner.IsNull())
        pStamp->AddEntry("Subj", pSigner);
    pStamp->AddEntry("F", CObjectPtr(new CIntegerObject(static_cast<int64_t>(132))));
    CObjectPtr pParent = DirectValue(GetEntry(pAnnotation, "StructParent").Get());
    if (!m_dropStructure && !pParent.IsNull() && pParent->GetType() == eInteger)
        pStamp->AddEntry("StructParent", pParent);
    CObjectPtr pAP(new CDictionaryObject());
    pAP->AddEntry("N", pAppearance);
    pStamp->AddEntry("AP", pAP);
    return pStamp;
}

CObjectPtr CConverter::ConvertAppearanceStream(CObject* pAppearance, CObject* pAnnotation) {
    // Streams are indirect objects: the reference itself answers.
    if (!IsAppearanceForm(pAppearance))
        return CObjectPtr();
    double placement[6] = {1, 0, 0, 1, 0, 0};
    if (pAnnotation != nullptr)
        GetAppearancePlacement(pAnnotation, pAppearance, placement);
    ScopedObjectAssignment<const double*> state(m_pAppearancePlacement, placement);
    ScopedObjectAssignment<bool> widget(m_widgetAppearance,
                                        pAnnotation != nullptr && IsName(GetEntry(pAnnotation, "Subtype").Get(), "Widget"));
    ScopedObjectAssignment<const void*> role(m_keyTag, static_cast<const void*>(FormKeys));
    // An appearance is painted by no content and is part of no font, wherever it is reached (a
    // damaged font resource that holds a widget's entries, its Parent leading to the fields).
    const CPaintedByNone unpainted(*this);
    // An appearance is drawn by viewers as a form of its content whatever else its object is
    // (a damaged reference naming a pattern, a shading, a function, a profile, a font program or
    // an image as the appearance, or the appearance as one of those). One that is no form by its
    // Subtype (none, or another), a tiling pattern, one the analysis checked as an image (a
    // thumbnail the page's copy reaches later), or one whose object another role has copied gets
    // a copy of its own, converted as a form: the object's own copy stays its role's. (The
    // appearance took that copy, its data unconverted and without Subtype; or the form's
    // completion went into the copy the other role found.)
    CObjectPtr pOwn;
    if (pAppearance->GetType() == eIndirect && pAppearance->GetObjNumber() > 0 &&
        pAppearance->GetFile() == static_cast<CFile*>(GetInputFile()) && !IsRoleClone(pAppearance) &&
        (!IsName(GetEntry(pAppearance, "Subtype").Get(), "Form") ||
         !GetEntry(pAppearance, "PatternType").IsNull() || (GetObjectFlags(pAppearance) & kFlagsCheckedAsImage) != 0 ||
         IsCopiedInAnotherRoleThanForm(pAppearance)))
        pOwn = RoleClone(pAppearance, pAppearance->GetValueObject().Get(), "-Form");
    // It starts from the initial colour: a form that content painted first in a colour of its
    // own is converted again for it (its copy stated no colour there: unconverted DeviceGray).
    if (pOwn.IsNull() && pAppearance->GetType() == eIndirect)
        pOwn = CopyForInitialColors(pAppearance, InitialColorsOf(nullptr));
    CObjectPtr pResult = Traverse(pOwn.IsNull() ? pAppearance : pOwn.Get());
    // An appearance reached again while its copy is being filled as a form (a damaged reference
    // among its entries leads through the fields to the other widgets that share it) is that
    // copy: it holds the form once the walk that reached it first returns.
    if (!pResult.IsNull() && (pResult->IsStream() || IsCopyToBeFilledIn(pResult.Get(), FormKeys)))
        return pResult;
    return CObjectPtr();
}

bool CConverter::IsCopiedInAnotherRoleThanForm(CObject* pObject) {
    const int nNumber = pObject->GetObjNumber();
    if (m_formCopies.count(nNumber) != 0 || !GetOutputFile()->GetCopyMaps().IsCopied(GetInputFile(), nNumber))
        return false;
    // (A copy waiting to be filled as a form is one.)
    CObjectPtr pCopy = GetOutputFile()->GetCopyMaps().GetCopiedObject(GetInputFile(), nNumber);
    return !IsCopyToBeFilledIn(pCopy.Get(), FormKeys);
}

void CConverter::WalkListingFields() {
    if (!m_listingFieldsFound) {
        m_listingFieldsFound = true;
        CObjectPtr pFields = DirectValue(GetEntry(GetEntry(GetInput()->GetCatalog().Get(), "AcroForm").Get(), "Fields").Get());
        std::vector<CObjectPtr> stack;
        std::set<int> visited;
        if (!pFields.IsNull() && pFields->IsArray())
            for (int i = 0; i < pFields->GetSize(); ++i) {
                // (An entry whose object's value is a reference again stands for the object at
                // the chain's end, as in the copy's Fields.)
                CObjectPtr pEntry = LastOfReferenceChain((*pFields)[i].Get());
                stack.push_back(pEntry);
                // (And the nodes above an entry that names a parent field, whose Kids may list a
                // widget that names none.)
                bool bLoop = false, bTooLong = false;
                const std::vector<CObjectPtr> chain = ParentChain(pEntry.Get(), bLoop, bTooLong);
                stack.insert(stack.end(), chain.begin() + 1, chain.end());
            }
        // (And the field nodes above the widgets the pages list, whose Kids may list a widget
        // that names none while the Fields do not reach them: the catalog adopts such a widget
        // for the field, and its copy is made as the field's.) The walk takes the Fields first.
        stack.insert(stack.begin(), m_widgetFieldNodes.begin(), m_widgetFieldNodes.end());
        // Each field object once, and a bounded walk however the tree is broken.
        while (!stack.empty() && visited.size() < kMaxFieldNodes) {
            CObjectPtr pNode = stack.back();
            stack.pop_back();
            // (A stream is no field viewers read, nor are its Kids theirs.)
            if (pNode.IsNull() || pNode->IsStream() ||
                (pNode->GetType() == eIndirect && !visited.insert(pNode->GetObjNumber()).second))
                continue;
            if (pNode->GetType() == eIndirect && IsName(GetEntry(pNode.Get(), "Subtype").Get(), "Widget"))
                m_fieldWidgets.insert(pNode->GetObjNumber());
            CObjectPtr pKids = DirectValue(GetEntry(pNode.Get(), "Kids").Get());
            if (pKids.IsNull() || !pKids->IsArray())
                continue;
            for (int i = 0; i < pKids->GetSize(); ++i) {
                // (A kid whose object's value is a reference lists the object at the chain's
                // end, as the copy's Kids do.)
                CObjectPtr pKid = LastOfReferenceChain((*pKids)[i].Get());
                if (pKid.IsNull() || pKid->GetType() != eIndirect)
                    continue;
                // (A kid whose Parent is another object, a damaged reference, is this node's.)
                CObjectPtr pOwn = FieldParent(pKid.Get());
                const bool bOwn = !pOwn.IsNull() && pNode->GetType() == eIndirect && pOwn->GetType() == eIndirect &&
                                  pOwn->GetObjNumber() == pNode->GetObjNumber();
                // A widget's copy lists no kids: it is the field of none, and a kid that names it
                // as its Parent, or names none, is a top-level field of the copy.
                if (IsName(GetEntry(pNode.Get(), "Subtype").Get(), "Widget")) {
                    if (bOwn || pOwn.IsNull())
                        AddWidgetKidField(pKid);
                } else if (!bOwn) {
                    m_listingFields.emplace(pKid->GetObjNumber(), pNode);
                }
                stack.push_back(pKid);
            }
        }
    }
}

CObjectPtr CConverter::FindListingField(CObject* pReferring) {
    if (pReferring == nullptr || pReferring->GetType() != eIndirect)
        return CObjectPtr();
    WalkListingFields();
    auto it = m_listingFields.find(pReferring->GetObjNumber());
    return it == m_listingFields.end() ? CObjectPtr() : it->second;
}

bool CConverter::IsFieldTreeWidget(int nNumber) {
    // (PrepareFormFields walks the tree once the nodes above the pages' widgets are known.)
    return m_listingFieldsFound && !m_fieldWidgets.empty() && m_fieldWidgets.count(nNumber) != 0;
}

// A button whose copied states show none by AS, or without AS by its value or off state
// (ShownAppearanceState), is one the analysis of the output would make an appearance for, as a
// viewer makes one for a button without its appearance: where the input's could not be made, the
// copy shows what viewers show of the input. A state that AS names but the states lack shows
// nothing: it gets a blank appearance. Without AS, poppler shows a sole state (MuPDF nothing),
// which AS then names; of more states it shows none, and AS names a blank off state.
void CConverter::ShowStateAsViewersDo(CObject* pCopy, CObject* pStates, const char* szValue, const BSE::CRect& rect) {
    const bool bPart1 = m_compliance.GetPart() == 1;
    const char* szAS = NameOf(GetEntry(pCopy, "AS"));
    std::string value = szValue != nullptr ? szValue : "";
    std::string repaired;
    if (!bPart1 && RepairNameText(value, repaired))
        value = repaired;
    if (ShownAppearanceState(pStates, szAS, szValue != nullptr ? value.c_str() : nullptr) != nullptr)
        return;
    std::string state = szAS != nullptr ? szAS : "Off";
    if (szAS == nullptr && pStates->GetSize() == 1 && pStates->GetKey(pStates->GetBegin()) != nullptr)
        state = pStates->GetKey(pStates->GetBegin());
    else
        pStates->AddEntry(state.c_str(), CreateEmptyForm(!bPart1, rect));
    if (szAS == nullptr)
        pCopy->AddEntry("AS", CObjectPtr(new CNameObject(state.c_str())));
}

void CConverter::FinishAnnotation(CObject* pAnnotation, CObject* pReferring, CObject* pCopy) {
    const bool bPart1 = m_compliance.GetPart() == 1;
    const char* szInputSubtype = NameOf(GetEntry(pAnnotation, "Subtype"));
    const std::string inputSubtype = szInputSubtype == nullptr ? "" : szInputSubtype;
    CObjectPtr pFlags = DirectValue(GetEntry(pAnnotation, "F").Get());
    if (pFlags.IsNull())
        pCopy->AddEntry("F", CObjectPtr(new CIntegerObject(static_cast<int64_t>(inputSubtype == "Text" ? 28 : 4))));
    const char* szSubtype = NameOf(GetEntry(pCopy, "Subtype"));
    const std::string subtype = szSubtype == nullptr ? "" : szSubtype;
    CObjectPtr pInputAP = DirectValue(GetEntry(pAnnotation, "AP").Get());
    double rect[4] = {0, 0, 0, 0};
    bool bRect = ReadRect(GetEntry(pCopy, "Rect").Get(), rect);
    // A rectangle that ran on over the entries after it is the one of its first four numbers.
    if (bRect)
        CutNumberArrayAfterItsCount(this, pCopy, "Rect", 4);
    if (!bRect) {
        // A widget without a rectangle is not shown: it gets an empty one, where it is not shown
        // either (its appearance is then placed nowhere).
        pCopy->AddEntry("Rect", CreateRectArray(BSE::CRect(0, 0, 0, 0)));
        bRect = true;
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "Rect");
        AddConversionEvent(2, 1, ErrorMessage(&text));
    }
    // Every annotation that shows something gets its appearance (in PDF/A-1 too: an analysis
    // of the output makes and checks the one a viewer would make).
    bool bNeeded = subtype == "Stamp" ||
                   (subtype != "Popup" && subtype != "Link" && !(rect[0] == rect[2] && rect[1] == rect[3]));
    if (bPart1)
        bNeeded = bNeeded || !pInputAP.IsNull() || subtype == "Widget";
    if (!bNeeded)
        return;
    const int64_t nInputFlags = FlagsValue(pFlags.Get());
    CObjectPtr pEmpty;
    if ((nInputFlags & (kFlagHidden | kFlagNoView)) == 0 && (GetObjectFlags(pReferring) & kFlagAppearanceFailed) != 0)
        ReportAppearanceFailed();
    if ((nInputFlags & (kFlagHidden | kFlagNoView)) != 0) {
        if (subtype == "Widget" && bRect) {
            rect[2] = rect[0];
            rect[3] = rect[1];
            pCopy->AddEntry("Rect", CreateRectArray(BSE::CRect(rect[0], rect[1], rect[2], rect[3])));
        }
        pEmpty = CreateEmptyForm(!bPart1, BSE::CRect(rect[0], rect[1], rect[2], rect[3]), "% Empty appearance\n");
    }
    // A widget that a field lists as its kid while its Parent is none or another object (a
    // damaged reference) gets that field as its parent in the copy (AdoptWidgetCopy): its type
    // and value are the field's.
    CObjectPtr pListing = subtype == "Widget" ? ListingFieldOfWidget(pReferring) : CObjectPtr();
    if (!pListing.IsNull() && IsSameObject(pListing.Get(), FieldParent(pAnnotation).Get()))
        pListing = CObjectPtr();
    // (The widget's object, where it holds this dictionary: its place in the tree.)
    CObject* pWidgetNode = pReferring != nullptr && pReferring->GetType() == eIndirect &&
                                   DirectValue(pReferring).Get() == pAnnotation
                               ? pReferring
                               : pAnnotation;
    auto fieldAttribute = [&](const char* szKey) {
        if (pListing.IsNull())
            return FieldAttributeOfCopy(pWidgetNode, szKey);
        // The widget's own entry, else the listing field's (not its Parent's).
        CObjectPtr pOwn = GetEntry(pAnnotation, szKey);
        if (!pOwn.IsNull() && (std::string(szKey) != "FT" || NameOf(pOwn) != nullptr))
            return pOwn;
        return FieldAttributeOfCopy(pListing.Get(), szKey);
    };
    const bool bButton = subtype == "Widget" && IsName(fieldAttribute("FT").Get(), "Btn");
    CObjectPtr pAP(new CDictionaryObject());
    auto stateForm = [&](CObject* pInputStream) {
        return !pEmpty.IsNull() ? pEmpty : ConvertAppearanceStream(pInputStream, pAnnotation);
    };
    const char* szAS = NameOf(GetEntry(pAnnotation, "AS"));
    // Appearance states without AS: the annotation shows the state of its value, else its off
    // state, and keeps its appearances.
    if (CObjectPtr pNormalEntry = GetEntry(pInputAP.Get(), "N"); pEmpty.IsNull() && !pNormalEntry.IsNull() &&
                                                                 !pNormalEntry->IsStream()) {
        const char* szShown = ShownAppearanceState(DirectValue(pNormalEntry.Get()).Get(), szAS, NameOf(fieldAttribute("V")));
        if (szShown != nullptr && szShown != szAS) {
            szAS = szShown;
            pCopy->AddEntry("AS", CObjectPtr(new CNameObject(szShown)));
        }
    }
    // A visible annotation without an appearance gets one made from its entries. A button
    // keeps its normal appearances alone: a state that only a rollover or down appearance
    // shows is one a viewer makes from the entries, and so is made here. The analysis made the
    // appearances of the annotations the pages list before the fonts were prepared; one that no
    // page lists (a field's widget the form alone reaches) is shown nowhere, and the fonts of an
    // appearance made for it here were never prepared: it gets the blank appearance below.
    if (pEmpty.IsNull() && IsListedByAPage(pReferring) &&
        !HasAppearanceStream(pInputAP.Get(), szAS, bButton) &&
        GetAnnotationQueries().m_pfnCreateAppearance != nullptr &&
        GetAnnotationQueries().m_pfnCreateAppearance(
            GetInput(), pReferring != nullptr ? pReferring : pAnnotation, szAS)) {
        // The annotation's object may hold a new dictionary now.
        CObjectPtr pStored = pReferring != nullptr ? DirectValue(pReferring) : CObjectPtr(pAnnotation);
        pInputAP = DirectValue(GetEntry(pStored.Get(), "AP").Get());
        // The generator may have grown the rectangle to enclose what it draws: the copy places
        // the appearance there too.
        // (Its numbers beyond those the level allows, a damaged file's, are brought within them
        // as the copy brings the input's rectangle, number by number.)
        double stored[4];
        const bool bStored = ReadRect(GetEntry(pStored.Get(), "Rect").Get(), stored);
        if (bStored)
            ClampNumbers(stored, 4, NumberLimit(bPart1));
        if (bStored && !std::equal(stored, stored + 4, rect)) {
            std::copy(stored, stored + 4, rect);
            pCopy->AddEntry("Rect", CreateRectArray(BSE::CRect(rect[0], rect[1], rect[2], rect[3])));
        }
        szAS = NameOf(GetEntry(pAnnotation, "AS"));
        // Still without width and height, the annotation shows nothing of what was made. The
        // analysis makes no appearance for such an annotation, so the fonts of the one made here
        // were never prepared: written, they would stay as the input has them (not embedded, or
        // without the glyphs shown here). It gets the blank appearance below instead.
        if (rect[0] == rect[2] && rect[1] == rect[3])
            pInputAP = CObjectPtr();
    }
    CObjectPtr pNormal = GetEntry(pInputAP.Get(), "N");
    CObjectPtr pResolvedNormal = DirectValue(pNormal.Get());
    const char* szV = NameOf(fieldAttribute("V"));
    if (!bButton) {
        if (!pEmpty.IsNull()) {
            pAP->AddEntry("N", pEmpty);
        } else if (!pInputAP.IsNull() && pInputAP->IsDictionary()) {
            CObjectPtr pCandidate;
            for (const char* szKey : {"N", "R", "D"})
                if (pCandidate.IsNull())
                    pCandidate = GetEntry(pInputAP.Get(), szKey);
            if (pCandidate.IsNull() && pInputAP->GetBegin() != pInputAP->GetEnd())
                pCandidate = pInputAP->GetValue(pInputAP->GetBegin());
            CObjectPtr pResolved = DirectValue(pCandidate.Get());
            // (A state that AS names but the dictionary lacks shows nothing: a blank appearance
            // stands for it, as for a button's.)
            bool bStateLacking = false;
            if (!pCandidate.IsNull() && !pCandidate->IsStream() && !pResolved.IsNull() && pResolved->IsDictionary()) {
                CObjectPtr pState = szAS != nullptr ? GetEntry(pResolved.Get(), szAS) : CObjectPtr();
                bStateLacking = pState.IsNull() && szAS != nullptr;
                if (pState.IsNull() && pResolved->GetBegin() != pResolved->GetEnd())
                    pState = pResolved->GetValue(pResolved->GetBegin());
                pCandidate = pState;
            }
            // The transparency PDF/A-1 removes from an appearance is reported as from any other
            // content: a highlight that multiplied its colour onto the text now covers it.
            CObjectPtr pForm = bStateLacking ? CreateEmptyForm(!bPart1, BSE::CRect(rect[0], rect[1], rect[2], rect[3]))
                                             : ConvertAppearanceStream(pCandidate.Get(), pAnnotation);
            if (!pForm.IsNull())
                pAP->AddEntry("N", pForm);
        }
    } else if (!pNormal.IsNull() && pNormal->IsStream()) {
        const std::string state = szV != nullptr ? szV : szAS != nullptr ? szAS : "Yes";
        CObjectPtr pForm = stateForm(pNormal.Get());
        if (!pForm.IsNull()) {
            CObjectPtr pStates(new CDictionaryObject());
            pStates->AddEntry(state.c_str(), pForm);
            pAP->AddEntry("N", pStates);
            pCopy->AddEntry("AS", CObjectPtr(new CNameObject(state.c_str())));
        }
    } else if (!pResolvedNormal.IsNull() && pResolvedNormal->IsDictionary()) {
        // A dictionary of appearance states.
        CObjectPtr pStates(new CDictionaryObject());
        for (int nPos = pResolvedNormal->GetBegin(); nPos != pResolvedNormal->GetEnd();
             nPos = pResolvedNormal->GetNext(nPos)) {
            const char* szState = pResolvedNormal->GetKey(nPos);
            if (szState == nullptr)
                continue;
            CObjectPtr pForm = stateForm(pResolvedNormal->GetValue(nPos).Get());
            if (pForm.IsNull())
                continue;
            std::string name = szState;
            std::string repaired;
            if (!bPart1 && RepairNameText(name, repaired))
                name = repaired;
            pStates->AddEntry(name.c_str(), pForm);
        }
        if (pStates->GetSize() > 0) {
            ShowStateAsViewersDo(pCopy, pStates.Get(), szV, BSE::CRect(rect[0], rect[1], rect[2], rect[3]));
            pAP->AddEntry("N", pStates);
        }
    }
    if (GetEntry(pAP.Get(), "N").IsNull()) {
        // Nothing to show could be kept: a blank appearance.
        CObjectPtr pForm = CreateEmptyForm(!bPart1, BSE::CRect(rect[0], rect[1], rect[2], rect[3]));
        if (bButton) {
            const std::string state = szAS != nullptr ? szAS : szV != nullptr ? szV : "Yes";
            CObjectPtr pStates(new CDictionaryObject());
            pStates->AddEntry(state.c_str(), pForm);
            pForm = pStates;
            if (szAS == nullptr)
                pCopy->AddEntry("AS", CObjectPtr(new CNameObject(state.c_str())));
        }
        pAP->AddEntry("N", pForm);
    }
    pCopy->AddEntry("AP", pAP);
}

} // namespace PDF
