// Actions in the copy: actions that would run something or are not allowed are removed with
// an event, go-to actions become their destinations, and actions that open an address are
// rebuilt as plain URI actions with an escaped web or mail address. Actions of annotations
// and form fields follow the rules of their owners.
#include <cstring>
#include <string>
#include <vector>

#include "annotations/action.h"
#include "base/limits.h"
#include "base/text.h"
#include "converter/converter.h"
#include "converter/hooks/actions.h"
#include "base/messagecodes.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

bool IsOneOfNames(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* sz : names)
        if (name == sz)
            return true;
    return false;
}

// The address text as UTF-16: Unicode strings as they are, 8-bit strings with a byte of 0x80
// or more as UTF-8 when they decode, else through PDFDocEncoding.
std::u16string AddressUnits(CTextString& text) {
    if (!text.IsUnicode()) {
        const unsigned char* p = text.GetData();
        const auto n = static_cast<std::size_t>(text.GetLength());
        bool bHigh = false;
        for (std::size_t i = 0; i < n && p != nullptr; ++i)
            bHigh = bHigh || p[i] >= 0x80;
        if (bHigh) {
            std::vector<unsigned short> units(n + 1, 0);
            const std::size_t nUnits =
                BSE::Utf8ToUtf16(reinterpret_cast<const char*>(p), n, units.data(), units.size());
            if (nUnits > 0)
                return std::u16string(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(nUnits));
        }
    }
    const unsigned short* pUnits = text.GetUnicode();
    return pUnits == nullptr ? std::u16string() : std::u16string(reinterpret_cast<const char16_t*>(pUnits));
}

} // namespace

void CConverter::ReportRemovedAction(const char* szType) {
    ReportEvent(0x400, 1, MSG::kRemoveAction, "action", szType);
}

bool CConverter::IsActionEntry(CObject* pValue, const char* szKey) {
    CObjectPtr pAction = DirectValue(pValue);
    if (pAction.IsNull() || pAction->GetType() == 0)
        return false;
    if (pAction->IsDictionary() && !pAction->IsStream() && !(pValue->GetType() == eIndirect && pValue->IsStream())) {
        CObjectPtr pType = DirectValue(GetEntry(pAction.Get(), "S").Get());
        if (!pType.IsNull() && pType->IsName())
            return true;
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "S");
        AddConversionEvent(2, 1, ErrorMessage(&text));
        return false;
    }
    BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", szKey);
    text.Add("type", "dictionary");
    AddConversionEvent(2, 1, ErrorMessage(&text));
    return false;
}

CObjectPtr CConverter::ConvertAction(CObject* pAction) {
    // Chains of Next entries are bounded by the copier (indirect objects) and the parser's
    // nesting limit (direct dictionaries).
    if (pAction == nullptr)
        return CObjectPtr();
    CObjectPtr pType = DirectValue(GetEntry(pAction, "S").Get());
    const char* szType = pType.IsNull() ? nullptr : pType->GetName();
    if (szType == nullptr)
        return CObjectPtr();
    const std::string type(szType);
    if (type == "GoTo") {
        CObjectPtr pDestination = (*pAction)["D"];
        if (pDestination.IsNull())
            return CObjectPtr();
        // A destination of another kind than an array, a name, a string or a dictionary (a
        // damaged file's number, or a stream: a page's content that a damaged reference names)
        // goes nowhere: the action is removed.
        if (CObjectPtr pDirect = DirectValue(pDestination.Get());
            pDirect.IsNull() || pDestination->IsStream() || pDirect->IsStream() ||
            !(pDirect->IsArray() || pDirect->IsName() || pDirect->GetType() == eString || pDirect->IsDictionary())) {
            if (!pDirect.IsNull() && (pDestination->IsStream() || pDirect->IsStream()))
                ReportValueOfAnotherKind("D", "stream");
            ReportRemovedAction(szType);
            return CObjectPtr();
        }
        ScopedObjectAssignment<const void*> role(m_keyTag, static_cast<const void*>(DestTag));
        CObjectPtr pResult = Traverse(pDestination.Get());
        // A destination that names no page leaves the action nothing to go to: it is removed.
        if (DirectValue(pResult.Get()).IsNull()) {
            ReportRemovedAction(szType);
            return pResult;
        }
        return GoToActionCopy(pAction, pResult);
    }
    if (type == "Named") {
        CObjectPtr pName = DirectValue(GetEntry(pAction, "N").Get());
        const char* szName = pName.IsNull() ? nullptr : pName->GetName();
        if (szName != nullptr && IsOneOfNames(szName, {"FirstPage", "NextPage", "PrevPage", "LastPage"}))
            return CopyAction(pAction, type);
        if (szName != nullptr)
            ReportEvent(0x400, 1, MSG::kRemoveNamedAction, "action", szName);
        return CObjectPtr();
    }
    if (type == "Launch") {
        // A launched file may be a program or a document that runs one: never kept.
        ReportRemovedAction(szType);
        return CObjectPtr();
    }
    if (type == "JavaScript") {
        // Only the address a script opens with app.launchURL survives.
        CObjectPtr pScriptOnly(new CDictionaryObject());
        pScriptOnly->AddEntry("S", pType);
        CObjectPtr pScript = GetEntry(pAction, "JS");
        if (!pScript.IsNull())
            pScriptOnly->AddEntry("JS", pScript);
        CTextString target = GetActionTarget(pScriptOnly);
        return RebuildUriAction(pAction, target, szType, CObjectPtr());
    }
    if (type == "URI") {
        CObjectPtr pURI = DirectValue(GetEntry(pAction, "URI").Get());
        CTextString target;
        if (!pURI.IsNull() && pURI->IsString())
            target = CTextString(pURI->GetStringValue());
        CObjectPtr pIsMap;
        if (CObjectPtr pValue = (*pAction)["IsMap"]; !pValue.IsNull()) {
            ScopedObjectAssignment<const void*> role(m_keyTag, nullptr);
            pIsMap = Traverse(pValue.Get());
        }
        return RebuildUriAction(pAction, target, szType, pIsMap);
    }
    if (type == "GoToE") {
        if (IsEmbeddedFileDropped(GetEntry(pAction, "F").Get()))
            return CObjectPtr();
        return CopyAction(pAction, type);
    }
    if (IsOneOfNames(type, {"SetState", "NOP", "ImportData", "Movie", "ResetForm", "Sound", "Hide", "SetOCGState",
                            "Rendition", "Trans", "GoTo3DView", "GoToDp", "RichMediaExecute"})) {
        ReportRemovedAction(szType);
        return CObjectPtr();
    }
    return CopyAction(pAction, type);
}

CObjectPtr CConverter::RebuildUriAction(CObject* pAction, CTextString& target, const char* szType,
                                        const CObjectPtr& pIsMap) {
    const std::u16string address = AddressUnits(target);
    // Only a web or mail address is opened; every other scheme could run something.
    if (address.empty() || !IsOpenableAddress(address)) {
        ReportRemovedAction(szType);
        return CObjectPtr();
    }
    std::vector<char> buffer(address.size() * 12 + 1, 0);
    if (!EscapeUriText(buffer.data(), buffer.size(), address.c_str())) {
        ReportRemovedAction(szType);
        return CObjectPtr();
    }
    // An address longer than a string may be (a damaged file's string that ran on over the
    // objects after it) opens nothing it named, and a part of it neither: the action goes.
    const size_t nLength = std::strlen(buffer.data());
    if (nLength > MaxPdfAStringBytes(m_compliance.GetPart())) {
        ReportStringCut();
        ReportRemovedAction(szType);
        return CObjectPtr();
    }
    CObjectPtr pResult(new CDictionaryObject());
    pResult->AddEntry("S", CObjectPtr(new CNameObject("URI")));
    pResult->AddEntry("URI", CObjectPtr(new CStringObject(buffer.data(), static_cast<int>(nLength))));
    CObjectPtr pResolvedIsMap = DirectValue(pIsMap.Get());
    if (!pResolvedIsMap.IsNull() && pResolvedIsMap->GetType() == eBoolean)
        pResult->AddEntry("IsMap", pResolvedIsMap);
    CObjectPtr pNext = ConvertNextActions((*pAction)["Next"].Get());
    if (!pNext.IsNull())
        pResult->AddEntry("Next", pNext);
    return pResult;
}

// The actions that follow an action, each converted in the action role; null when none stays.
// An element that is no action (a number, a page, a dictionary without S) is left out, reported.
// A go-to action, which the action role turns into its destination, stays a go-to action to that
// destination in the chain; a copy that is no action (an object another role copied before) goes.
CObjectPtr CConverter::ConvertNextActions(CObject* pNext) {
    CObjectPtr pValue = DirectValue(pNext);
    if (pValue.IsNull())
        return CObjectPtr();
    ScopedObjectAssignment<const void*> role(m_keyTag, static_cast<const void*>(ActionKeys));
    auto convert = [&](CObject* pElement) {
        if (!IsActionEntry(pElement, "Next"))
            return CObjectPtr();
        CObjectPtr pResult = Traverse(pElement);
        CObjectPtr pResolved = DirectValue(pResult.Get());
        if (pResolved.IsNull() || pResolved->GetType() == 0)
            return CObjectPtr();
        if (IsDestinationValue(pResolved.Get()))
            return GoToActionCopy(nullptr, pResolved);
        if (!IsActionDictionary(pResolved.Get())) {
            CObjectPtr pType = DirectValue(GetEntry(DirectValue(pElement).Get(), "S").Get());
            ReportRemovedAction(pType->GetName());
            return CObjectPtr();
        }
        return pResult;
    };
    if (!pValue->IsArray())
        return convert(pNext);
    CObjectPtr pArray(new CArrayObject());
    for (int i = 0; i < pValue->GetSize(); ++i) {
        CObjectPtr pResult = convert((*pValue)[i].Get());
        if (!pResult.IsNull())
            pArray->Add(pResult);
    }
    return pArray->GetSize() > 0 ? pArray : CObjectPtr();
}

CObjectPtr CConverter::GoToActionCopy(CObject* pAction, const CObjectPtr& pDestination) {
    // (The actions that follow go through the action rules; a chain of which none stays leaves
    // the destination alone.)
    CObjectPtr pNext = pAction != nullptr ? ConvertNextActions(GetEntry(pAction, "Next").Get()) : CObjectPtr();
    if (pAction != nullptr && pNext.IsNull())
        return pDestination;
    CObjectPtr pGoTo(new CDictionaryObject());
    pGoTo->AddEntry("S", CObjectPtr(new CNameObject("GoTo")));
    pGoTo->AddEntry("D", pDestination);
    if (!pNext.IsNull())
        pGoTo->AddEntry("Next", pNext);
    return pGoTo;
}

// An allowed action copied entry by entry, then checked for the entries its kind needs.
CObjectPtr CConverter::CopyAction(CObject* pAction, const std::string& type) {
    const bool bRemote = type == "GoToR" || type == "GoToE";
    const bool bPart2 = m_compliance.GetPart() >= 2;
    CObjectPtr pCopy(new CDictionaryObject());
    for (int nPos = pAction->GetBegin(); nPos != pAction->GetEnd(); nPos = pAction->GetNext(nPos)) {
        const char* szKey = pAction->GetKey(nPos);
        if (szKey == nullptr)
            continue;
        const std::string key(szKey);
        CObjectPtr pValue = pAction->GetValue(nPos);
        CObjectPtr pResult;
        if (key == "SD") {
            continue;
        } else if (key == "Type") {
            pResult = new CNameObject("Action");
        } else if (key == "D") {
            ScopedObjectAssignment<const void*> role(
                m_keyTag, static_cast<const void*>(bRemote ? RemoteDestTag : DestTag));
            pResult = Traverse(pValue.Get());
        } else if (key == "Next") {
            // The actions that follow go through the same rules.
            pResult = ConvertNextActions(pValue.Get());
        } else {
            pResult = TraverseEntry(key.c_str(), pValue.Get());
        }
        if (pResult.IsNull())
            continue;
        std::string repaired;
        pCopy->AddEntry(bPart2 && RepairNameText(key, repaired) ? repaired.c_str() : key.c_str(), pResult);
    }
    // An action without what its kind needs is removed.
    const bool bDestination = !GetEntry(pCopy.Get(), "D").IsNull();
    if (type == "GoToR" && (!bDestination || GetEntry(pCopy.Get(), "F").IsNull()))
        return CObjectPtr();
    if (type == "GoToE" &&
        (!bDestination || (GetEntry(pCopy.Get(), "F").IsNull() && GetEntry(pCopy.Get(), "T").IsNull())))
        return CObjectPtr();
    return pCopy;
}

bool CConverter::ConvertActionEntry(const void* pRole, CObject* pOwner, const std::string& key, CObject* pValue,
                                    CObject* pCopy) {
    if (pRole != AnnotationKeys && pRole != FieldKeys)
        return false;
    if (key == "AA") {
        const BSE::CError text(MSG::kRemoveAdditionalActions);
        AddConversionEvent(0x400, 1, ErrorMessage(&text));
        return true;
    }
    if (key != "A" && key != "PA")
        return false;
    CObjectPtr pInput = DirectValue(pValue);
    CObjectPtr pInputType = DirectValue(GetEntry(pInput.Get(), "S").Get());
    const char* szInputType = pInputType.IsNull() ? nullptr : pInputType->GetName();
    if (pRole == FieldKeys) {
        // Fields do not act.
        if (key == "A" && szInputType != nullptr)
            ReportRemovedAction(szInputType);
        return key == "A";
    }
    if (key == "A" && !IsActionEntry(pValue))
        return true;
    CObjectPtr pResult = TraverseEntry(key.c_str(), pValue);
    CObjectPtr pResolved = DirectValue(pResult.Get());
    if (pResolved.IsNull() || pResolved->GetType() == 0)
        return true;
    if (!pResolved->IsDictionary()) {
        // A go-to action became its destination.
        if (key == "A")
            pCopy->AddEntry("Dest", pResult);
        return true;
    }
    if (key == "A" && (IsName(GetEntry(pOwner, "Subtype").Get(), "Widget") || !GetEntry(pOwner, "Parent").IsNull())) {
        if (szInputType != nullptr)
            ReportRemovedAction(szInputType);
        return true;
    }
    pCopy->AddEntry(key.c_str(), pResult);
    return true;
}

} // namespace PDF
