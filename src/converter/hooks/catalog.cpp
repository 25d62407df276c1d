// The catalog hook: the output catalog built entry by entry from the input's, with what PDF/A
// forbids left out, then the threads, the document's files, the form fields of widgets that the
// AcroForm did not bring, the structure tree and the outlines. Also the root and the flat name
// of a form field, and the groups of widgets without a name that the copy leaves out, giving
// their widgets to the field above.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <functional>
#include <unordered_set>
#include <vector>

#include "annotations/annotation.h"
#include "base/error.h"
#include "base/limits.h"
#include "base/trace.h"
#include "converter/converter.h"
#include "converter/hooks/catalog.h"
#include "base/messagecodes.h"
#include "converter/fonts/fontwriter.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "pdf/document/btree.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/lexer.h"
#include "pdf/objects/name.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "validator/contextdesc.h"

namespace PDF {

namespace {

// The identity of an object along a Parent chain (a damaged list's entry may be none).
const void* ChainKey(CObject* pObject, std::unordered_set<int>& numbers, bool& bSeen) {
    const int n = pObject != nullptr && pObject->GetType() == eIndirect ? pObject->GetObjNumber() : 0;
    bSeen = n > 0 && !numbers.insert(n).second;
    return pObject;
}

// Whether the Kids of the parent list the field (the same object).
bool KidsListField(CObject* pParent, CObject* pField) {
    CObjectPtr pKids = DirectValue(GetEntry(DirectValue(pParent).Get(), "Kids").Get());
    const int n = !pKids.IsNull() && pKids->IsArray() ? pKids->GetSize() : 0;
    const int nField = pField->GetType() == eIndirect ? pField->GetObjNumber() : 0;
    for (int i = 0; i < n; ++i) {
        // (A damaged entry may be no object at all.)
        CObjectPtr pKid = (*pKids)[i];
        if (!pKid.IsNull() &&
            (pKid.Get() == pField || (nField > 0 && pKid->GetType() == eIndirect && pKid->GetObjNumber() == nField)))
            return true;
    }
    return false;
}

} // namespace

std::vector<CObjectPtr> ParentChain(CObject* pField, bool& bLoop, bool& bTooLong) {
    bLoop = bTooLong = false;
    std::vector<CObjectPtr> chain{CObjectPtr(pField)};
    std::unordered_set<int> numbers;
    std::unordered_set<const void*> objects;
    bool bSeen = false;
    objects.insert(ChainKey(pField, numbers, bSeen));
    for (;;) {
        CObjectPtr pParent = FieldParent(chain.back().Get());
        if (pParent.IsNull())
            return chain;
        if (static_cast<int>(chain.size()) > kMaxFieldChain) {
            bTooLong = true;
            return chain;
        }
        const void* pKey = ChainKey(pParent.Get(), numbers, bSeen);
        if (bSeen || !objects.insert(pKey).second) {
            bLoop = true;
            return chain;
        }
        chain.push_back(pParent);
    }
}

namespace {

// The field entries that kids inherit and that a widget taken out of its hierarchy is given.
constexpr const char* kInheritedFieldKeys[] = {"FT", "Ff", "V", "DV", "DA"};

bool IsWidget(CObject* pValue) {
    return pValue != nullptr && pValue->IsDictionary() && IsName(GetEntry(pValue, "Subtype").Get(), "Widget");
}

std::u16string FieldText(CObject* pField) {
    CObjectPtr pT = DirectValue(GetEntry(DirectValue(pField).Get(), "T").Get());
    if (pT.IsNull() || !pT->IsString())
        return std::u16string();
    CTextString text(pT->GetStringValue());
    const unsigned short* p = text.GetUnicode();
    return p == nullptr ? std::u16string() : std::u16string(reinterpret_cast<const char16_t*>(p));
}

// Whether the object is a node of a field tree above a field: a dictionary that is no widget,
// stream or object of a Type (such as a page-tree node).
bool IsFieldParentNode(CObject* pNode) {
    CObjectPtr pValue = DirectValue(pNode);
    return pNode != nullptr && pNode->GetType() == eIndirect && !pValue.IsNull() && pValue->IsDictionary() &&
           !pNode->IsStream() && !pValue->IsStream() && !IsWidget(pValue.Get()) && GetEntry(pValue.Get(), "Type").IsNull();
}

// Whether the node of a field tree (a Fields entry, or a kid of a field) is a field of another
// Type than none: a dictionary that is no widget, with kids or a field's type or name (or listed
// in Fields), whose Type names no object of a structure that copies it (a structure element,
// the outlines; the caller leaves out the catalog and the pages of the tree).
bool IsFieldNodeOfAnotherType(CObject* pNode, bool bEntry) {
    CObjectPtr pValue = DirectValue(pNode);
    if (pNode == nullptr || pNode->GetType() != eIndirect || pNode->IsStream() || pValue.IsNull() ||
        !pValue->IsDictionary() || pValue->IsStream() || IsWidget(pValue.Get()))
        return false;
    CObjectPtr pKids = DirectValue(GetEntry(pValue.Get(), "Kids").Get());
    if (!bEntry && (pKids.IsNull() || !pKids->IsArray()) && GetEntry(pValue.Get(), "FT").IsNull() &&
        GetEntry(pValue.Get(), "T").IsNull())
        return false;
    const KeyTableEntry* pKind = ClassifyObject(pValue.Get());
    return pKind != StructElemKeys && pKind != StructTreeRootKeys && pKind != OutlinesTag;
}

// The root of the field's hierarchy when every node above the field is a field node that lists
// the one below in its Kids; null otherwise.
CObjectPtr SoundFieldRoot(CObject* pField) {
    bool bLoop = false, bTooLong = false;
    const std::vector<CObjectPtr> chain = ParentChain(pField, bLoop, bTooLong);
    if (bLoop || bTooLong)
        return CObjectPtr();
    for (size_t i = 1; i < chain.size(); ++i)
        if (!IsFieldParentNode(chain[i].Get()) || !KidsListField(chain[i].Get(), chain[i - 1].Get()))
            return CObjectPtr();
    return chain.back();
}

} // namespace

bool HasFieldTypeAndKids(CObject* pNode) {
    CObjectPtr pKids = DirectValue(GetEntry(pNode, "Kids").Get());
    return !GetEntry(pNode, "FT").IsNull() && !pKids.IsNull() && pKids->IsArray();
}

CObjectPtr FieldParent(CObject* pField) {
    CObjectPtr pParent = GetEntry(DirectValue(pField).Get(), "Parent");
    CObjectPtr pValue = DirectValue(pParent.Get());
    // (A stream, a damaged file's field whose dictionary runs into data, is no field viewers
    // read. Nor is a node of the page tree or the catalog, which a damaged file's field names as
    // its Parent: its Kids are pages, and the copy writes it as the page tree's.)
    if (pValue.IsNull() || !pValue->IsDictionary() || pParent->IsStream() || pValue->IsStream())
        return CObjectPtr();
    CObjectPtr pType = DirectValue(GetEntry(pValue.Get(), "Type").Get());
    return IsName(pType.Get(), "Pages") || IsName(pType.Get(), "Catalog") ? CObjectPtr() : pParent;
}

CObjectPtr FieldAttributeAlong(CObject* pField, const char* szKey, const std::function<CObjectPtr(CObject*)>& parent,
                               const std::function<bool(CObject*)>& inheritsInInput) {
    const bool bType = std::string(szKey) == "FT";
    std::unordered_set<int> numbers;
    CObjectPtr pNode(pField);
    for (int nDepth = 0; !pNode.IsNull() && nDepth <= kMaxFieldChain; ++nDepth) {
        if (pNode->GetType() == eIndirect && !numbers.insert(pNode->GetObjNumber()).second)
            break;
        if (inheritsInInput && inheritsInInput(pNode.Get()))
            return CopiedFieldAttribute(pNode.Get(), szKey);
        CObjectPtr pValue = GetEntry(DirectValue(pNode.Get()).Get(), szKey);
        if (!pValue.IsNull() && (!bType || NameOrNull(DirectValue(pValue.Get()).Get()) != nullptr))
            return pValue;
        pNode = parent(pNode.Get());
    }
    return CObjectPtr();
}

CObjectPtr CopiedFieldAttribute(CObject* pField, const char* szKey) {
    return FieldAttributeAlong(pField, szKey, [](CObject* p) { return FieldParent(p); });
}

CObjectPtr FindFieldRoot(CObject* pField) {
    if (pField == nullptr)
        return CObjectPtr();
    bool bLoop = false, bTooLong = false;
    const std::vector<CObjectPtr> chain = ParentChain(pField, bLoop, bTooLong);
    if (bTooLong) {
        BSE_TRACE("E", "CNV", "Form field hierarchy deeper than %d levels.", kMaxFieldChain);
        return CObjectPtr();
    }
    // A widget above the field lists no kids in the copy (its copy is an annotation's): the
    // hierarchy ends below it, at its kid (IsKidOfWidget), whatever the chain does above.
    size_t nEnd = chain.size();
    for (size_t i = 1; i < chain.size() && nEnd == chain.size(); ++i)
        if (IsWidget(DirectValue(chain[i].Get()).Get()))
            nEnd = i;
    if (nEnd < chain.size() && !KidsListField(chain[nEnd].Get(), chain[nEnd - 1].Get()))
        return CObjectPtr();
    if (nEnd == chain.size() && bLoop)
        return CObjectPtr();
    // (A Parent that is a dictionary of its own, no object, is no node the copy's kids can name:
    // the chain is broken there.)
    for (size_t i = 1; i < nEnd; ++i)
        if (chain[i]->GetType() != eIndirect || !KidsListField(chain[i].Get(), chain[i - 1].Get()))
            return CObjectPtr();
    return chain[nEnd - 1];
}

bool IsKidOfWidget(CObject* pField) {
    CObjectPtr pParent = FieldParent(pField);
    return !pParent.IsNull() && IsWidget(DirectValue(pParent.Get()).Get()) && KidsListField(pParent.Get(), pField);
}

void GetFlatFieldName(CObject* pField, std::u16string& text) {
    if (pField == nullptr)
        return;
    bool bLoop = false, bTooLong = false;
    const std::vector<CObjectPtr> chain = ParentChain(pField, bLoop, bTooLong);
    // The names from the field upwards, as many as the length limit takes.
    std::vector<std::u16string> names;
    size_t nLength = 0;
    for (size_t i = 0; i < chain.size() && nLength <= kMaxFlatFieldName; ++i) {
        std::u16string name = FieldText(chain[i].Get());
        if (name.empty())
            continue;
        nLength += name.size() + 1;
        names.push_back(std::move(name));
    }
    std::u16string flat;
    for (size_t i = names.size(); i-- > 0;) {
        if (!flat.empty())
            flat += u'_';
        flat += names[i];
    }
    if (flat.size() > kMaxFlatFieldName) {
        // The end of the name, not starting inside a surrogate pair.
        size_t nCut = flat.size() - kMaxFlatFieldName;
        if (flat[nCut] >= 0xDC00 && flat[nCut] <= 0xDFFF)
            ++nCut;
        flat.erase(0, nCut);
    }
    if (!text.empty() && !flat.empty())
        text += u'_';
    text += flat;
}

std::vector<CObjectPtr> CConverter::FieldEntries(CObject* pInputCatalog) {
    CObjectPtr pFields = DirectValue(GetEntry(DirectValue(GetEntry(pInputCatalog, "AcroForm").Get()).Get(), "Fields").Get());
    std::vector<CObjectPtr> entries;
    for (int i = 0; !pFields.IsNull() && pFields->IsArray() && i < pFields->GetSize(); ++i) {
        // (An entry whose object's value is a reference again stands for the object at the
        // chain's end, as in the copy's Fields.)
        CObjectPtr pEntry = LastOfReferenceChain((*pFields)[i].Get());
        std::string what;
        if (IsFieldEntry(pEntry.Get(), what)) // (others are left out of the copy's Fields)
            entries.push_back(pEntry);
    }
    return entries;
}

void CConverter::WalkFieldTree(const std::vector<CObjectPtr>& entries, std::unordered_set<int>& listed,
                               std::unordered_set<int>& visited) {
    // A node that is no widget is a field the form lists also where it has an annotation's Type
    // (a damaged file's field that lost its Subtype, or one that kept it with its Kids) or that
    // of another kind (a font's, a form's, a graphics state's): copied as it was, or in the role
    // of its Type, where no role reached it first (an entry of the form, or a node with kids or a
    // field's entries that a damaged object's key names), it kept what a field's copy leaves out,
    // and its widgets were of no field. (A node of the document's structure, a page or a
    // structure element say, is copied by that structure.)
    const std::unordered_set<const CObject*> entryNodes = [&entries] {
        std::unordered_set<const CObject*> nodes;
        for (const CObjectPtr& pEntry : entries)
            nodes.insert(pEntry.Get());
        return nodes;
    }();
    std::vector<CObjectPtr> stack(entries.begin(), entries.end());
    while (!stack.empty() && visited.size() < kMaxFieldNodes) {
        CObjectPtr pNode = stack.back();
        stack.pop_back();
        if (pNode.IsNull() || pNode->GetType() != eIndirect || !visited.insert(pNode->GetObjNumber()).second)
            continue;
        CObjectPtr pValue = DirectValue(pNode.Get());
        CObjectPtr pKids = DirectValue(GetEntry(pValue.Get(), "Kids").Get());
        if (IsFieldParentNode(pNode.Get()) ||
            (IsFieldNodeOfAnotherType(pNode.Get(), entryNodes.count(pNode.Get()) != 0) && !IsInputCatalogOrPage(pNode.Get())))
            m_fieldNodes.insert(pNode->GetObjNumber());
        for (int i = 0; !pKids.IsNull() && pKids->IsArray() && i < pKids->GetSize(); ++i) {
            // (A kid whose object's value is a reference lists the object at the chain's end, as
            // the copy's Kids do.)
            CObjectPtr pKid = LastOfReferenceChain((*pKids)[i].Get());
            if (!pKid.IsNull() && pKid->GetType() == eIndirect && listed.insert(pKid->GetObjNumber()).second)
                stack.push_back(pKid);
        }
    }
}

bool CConverter::IsFieldTreeNode(int nNumber) {
    if (!m_fieldTreeWalked) {
        // (Walked on the first question, which the pages may ask before the catalog is copied.)
        m_fieldTreeWalked = true;
        std::unordered_set<int> listed, visited;
        CObjectPtr pCatalog = DirectValue(GetInputFile()->GetRoot().Get());
        if (!pCatalog.IsNull() && pCatalog->IsDictionary()) {
            const std::vector<CObjectPtr> entries = FieldEntries(pCatalog.Get());
            WalkFieldTree(entries, listed, visited);
            AddFieldNodesAbove(entries);
        }
    }
    return !m_fieldNodes.empty() && m_fieldNodes.count(nNumber) != 0;
}

CObjectPtr CConverter::FieldListOfItsOwn(CObject* pList, const char* szRole) {
    if (pList == nullptr || pList->GetType() != eIndirect || pList->GetObjNumber() <= 0 ||
        pList->GetFile() != static_cast<CFile*>(GetInputFile()) || IsRoleClone(pList) ||
        !GetOutputFile()->GetCopyMaps().IsCopied(GetInputFile(), pList->GetObjNumber()))
        return CObjectPtr(pList);
    CObjectPtr pValue = pList->GetValueObject();
    if (pValue.IsNull() || !pValue->IsArray())
        return CObjectPtr(pList);
    CObjectPtr pClone = RoleClone(pList, pValue.Get(), szRole);
    return pClone.IsNull() ? CObjectPtr(pList) : pClone;
}

bool CConverter::IsFieldValueListOfObjects(const std::string& key, CObject* pValue) {
    if (key != "V" && key != "DV")
        return false;
    // (A list whose object's value is a reference again is judged as the object at the chain's
    // end, whose value its copy writes.)
    CObjectPtr pList = DirectValue(LastOfReferenceChain(pValue).Get());
    if (pList.IsNull() || !pList->IsArray())
        return false;
    for (int i = 0; i < pList->GetSize(); ++i) {
        CObjectPtr pElement = (*pList)[i];
        CObjectPtr pDirect = DirectValue(pElement.Get());
        if ((pElement.IsNull() || !pElement->IsStream()) && (pDirect.IsNull() || !pDirect->IsDictionary()))
            continue;
        const std::string element = key + "[" + std::to_string(i) + "]";
        BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", element.c_str());
        text.Add("type", "string");
        AddConversionEvent(2, 1, ErrorMessage(&text));
        return true;
    }
    return false;
}

void CConverter::AddFieldNodesAbove(const std::vector<CObjectPtr>& nodes) {
    // (Each walk ends at a node met before.)
    for (const CObjectPtr& pCandidate : nodes) {
        CObjectPtr pNode = pCandidate;
        for (int nDepth = 0; !pNode.IsNull() && nDepth < kMaxFieldChain; ++nDepth) {
            CObjectPtr pParent = GetEntry(DirectValue(pNode.Get()).Get(), "Parent");
            if (!IsFieldParentNode(pParent.Get()) || !m_fieldNodes.insert(pParent->GetObjNumber()).second)
                break;
            pNode = pParent;
        }
    }
}

void CConverter::RepairFieldParents(CObject* pInputCatalog) {
    // The nodes that no Kids lists: the entries of Fields and the widgets met on the pages.
    std::vector<CObjectPtr> candidates = FieldEntries(pInputCatalog);
    std::unordered_set<int> listed, visited;
    WalkFieldTree(candidates, listed, visited);
    m_fieldTreeWalked = true;
    candidates.insert(candidates.end(), m_pendingWidgets.begin(), m_pendingWidgets.end());
    // The nodes above the entries and the widgets are field nodes too.
    AddFieldNodesAbove(candidates);
    // The parents to repair in the order first met, each with the numbers its Kids list (read
    // once) and the nodes it gets.
    struct SParent {
        CObjectPtr m_pParent;
        std::unordered_set<int> m_kids;
        std::vector<CObjectPtr> m_added;
    };
    std::unordered_map<int, size_t> parentIndex;
    std::vector<SParent> parents;
    // A parent that no Kids lists either is a candidate in turn (each node is repaired once).
    for (size_t nCandidate = 0; nCandidate < candidates.size(); ++nCandidate) {
        const CObjectPtr pNode = candidates[nCandidate];
        if (pNode.IsNull() || pNode->GetType() != eIndirect || listed.count(pNode->GetObjNumber()) != 0)
            continue;
        // (A Parent that is a stream is none: FieldParent.)
        CObjectPtr pParent = FieldParent(pNode.Get());
        CObjectPtr pParentValue = DirectValue(pParent.Get());
        // A parent that is a field: a node of the form's tree or a dictionary with a field's
        // type or name, no widget and no object of a Type (such as a page-tree node).
        if (pParent.IsNull() || pParent->GetType() != eIndirect || pParentValue.IsNull() ||
            !pParentValue->IsDictionary() || IsWidget(pParentValue.Get()) ||
            !GetEntry(pParentValue.Get(), "Type").IsNull() ||
            (visited.count(pParent->GetObjNumber()) == 0 && GetEntry(pParentValue.Get(), "FT").IsNull() &&
             GetEntry(pParentValue.Get(), "T").IsNull()))
            continue;
        auto [it, bNew] = parentIndex.emplace(pParent->GetObjNumber(), parents.size());
        if (bNew) {
            SParent parent{pParent, {}, {}};
            CObjectPtr pKids = DirectValue(GetEntry(pParentValue.Get(), "Kids").Get());
            for (int i = 0; !pKids.IsNull() && pKids->IsArray() && i < pKids->GetSize(); ++i)
                if (CObjectPtr pKid = (*pKids)[i]; !pKid.IsNull() && pKid->GetType() == eIndirect)
                    parent.m_kids.insert(pKid->GetObjNumber());
            parents.push_back(std::move(parent));
        }
        SParent& parent = parents[it->second];
        if (parent.m_kids.count(pNode->GetObjNumber()) != 0)
            continue;
        bool bLoop = false, bTooLong = false;
        ParentChain(pNode.Get(), bLoop, bTooLong);
        if (bLoop || bTooLong)
            continue;
        parent.m_kids.insert(pNode->GetObjNumber());
        parent.m_added.push_back(pNode);
        m_repairedFieldKids.insert(pNode->GetObjNumber());
        listed.insert(pNode->GetObjNumber());
        if (parent.m_added.size() == 1)
            candidates.push_back(pParent);
    }
    for (const SParent& parent : parents) {
        if (parent.m_added.empty())
            continue;
        CObjectPtr pOldKids = DirectValue(GetEntry(DirectValue(parent.m_pParent.Get()).Get(), "Kids").Get());
        CObjectPtr pKids(new CArrayObject());
        for (int i = 0; !pOldKids.IsNull() && pOldKids->IsArray() && i < pOldKids->GetSize(); ++i)
            pKids->Add((*pOldKids)[i]);
        for (const CObjectPtr& pAdded : parent.m_added)
            pKids->Add(pAdded);
        parent.m_pParent->AddEntry("Kids", pKids);
        CFormFieldContextDescription field(&m_contextDescription);
        const BSE::CError text(MSG::kAddFormFieldToTheKids);
        AddConversionEvent(2, 1, ErrorMessage(&text));
    }
}

CObjectPtr CConverter::FieldOfEntry(CObject* pEntry, bool& bParent, bool& bTopLevel) {
    bParent = bTopLevel = false;
    if (pEntry == nullptr || pEntry->GetType() != eIndirect)
        return CObjectPtr(pEntry);
    if (m_repairedFieldKids.count(pEntry->GetObjNumber()) != 0) {
        CObjectPtr pRoot = FindFieldRoot(pEntry);
        return pRoot.IsNull() ? CObjectPtr(pEntry) : pRoot;
    }
    if (FieldParent(pEntry).IsNull()) {
        // An entry without Parent that a field node lists as its kid (one above the widgets the
        // pages list, out of the Fields) is that field's kid, as its annotation's copy is: the
        // root above the field stands in its place. So is an entry whose Parent names no field
        // (a damaged reference read as a number, a stream: FieldParent), which its copy leaves
        // out; without such a field, the entry is a top-level field that lost its Parent.
        CObjectPtr pListing = FindListingField(pEntry);
        CObjectPtr pRoot = pListing.IsNull() ? CObjectPtr() : FindFieldRoot(pListing.Get());
        if (!pRoot.IsNull())
            return pRoot;
        bParent = !DirectValue(GetEntry(DirectValue(pEntry).Get(), "Parent").Get()).IsNull();
        return CObjectPtr(pEntry);
    }
    bParent = true;
    CObjectPtr pRoot = SoundFieldRoot(pEntry);
    bTopLevel = pRoot.IsNull();
    return bTopLevel ? CObjectPtr(pEntry) : pRoot;
}

namespace {
std::vector<bool> FieldEntriesListedAsKids(CObject* pFields);
} // namespace

void CConverter::PrepareFormFields() {
    CObjectPtr pCatalog = DirectValue(GetInputFile()->GetRoot().Get());
    if (pCatalog.IsNull() || !pCatalog->IsDictionary())
        return;
    // (No widget is met yet: the parents of the Fields entries are repaired, and the catalog
    // finds the same.)
    RepairFieldParents(pCatalog.Get());
    // The nodes above the widgets the pages list are field nodes too: one that a page reaches
    // before the catalog (another key of a widget naming it, a note's Parent) is copied as a
    // field, which the catalog may list as the root of the widget's hierarchy. (The pages and
    // annotations loaded only for this are dropped again.)
    CBTree* pTree = GetInput() != nullptr ? GetInput()->GetPageTree() : nullptr;
    const int nPages = pTree != nullptr ? GetInput()->GetPageCount() : 0;
    std::unordered_set<int> widgetFieldNodes;
    for (int nPage = 1; nPage <= nPages; ++nPage) {
        CObjectPtr pPage = pTree->GetPage(nPage);
        CObjectLoadGuard page(pPage.Get(), IsUnloadedIndirect(pPage.Get()));
        CObjectPtr pAnnotsEntry = GetEntry(DirectValue(pPage.Get()).Get(), "Annots");
        CObjectLoadGuard annots(pAnnotsEntry.Get(), IsUnloadedIndirect(pAnnotsEntry.Get()));
        CObjectPtr pAnnots = DirectValue(pAnnotsEntry.Get());
        for (int i = 0; !pAnnots.IsNull() && pAnnots->IsArray() && i < pAnnots->GetSize(); ++i) {
            CObjectPtr pAnnotation = (*pAnnots)[i];
            if (pAnnotation.IsNull() || pAnnotation->GetType() != eIndirect)
                continue;
            CObjectLoadGuard annotation(pAnnotation.Get(), IsUnloadedIndirect(pAnnotation.Get()));
            // (The copy of the list takes the object at the end of an entry's reference chain.)
            m_pageAnnotations.insert(pAnnotation->GetObjNumber());
            CObjectPtr pNamed = LastOfReferenceChain(pAnnotation.Get());
            if (!pNamed.IsNull() && pNamed->GetType() == eIndirect)
                m_pageAnnotations.insert(pNamed->GetObjNumber());
            if (!IsWidget(DirectValue(pAnnotation.Get()).Get()))
                continue;
            AddFieldNodesAbove({pAnnotation});
            // The field nodes above the widget list the widgets FindListingField finds (each
            // node once: a chain ends at a node met before).
            bool bLoop = false, bTooLong = false;
            const std::vector<CObjectPtr> chain = ParentChain(pAnnotation.Get(), bLoop, bTooLong);
            for (size_t n = 1; n < chain.size(); ++n) {
                // (A widget above ends the hierarchy the copy writes: AddWidgetKidField.)
                if (IsWidget(DirectValue(chain[n].Get()).Get())) {
                    if (IsKidOfWidget(chain[n - 1].Get()))
                        AddWidgetKidField(chain[n - 1]);
                    break;
                }
                if (!IsFieldParentNode(chain[n].Get()) || !widgetFieldNodes.insert(chain[n]->GetObjNumber()).second)
                    break;
                m_widgetFieldNodes.push_back(chain[n]);
            }
        }
    }
    m_pageAnnotationsFound = true;
    // The widgets of the tree are known before the pages copy anything (IsFieldTreeWidget).
    WalkListingFields();
    // The fields the copy's Fields list, as RepairedFields finds them: each entry's field, once,
    // less those that another's tree lists as a kid.
    CObjectPtr pListed(new CArrayObject());
    std::unordered_set<int> listed;
    std::vector<CObjectPtr> roots;
    for (const CObjectPtr& pEntry : FieldEntries(pCatalog.Get())) {
        bool bParent = false, bTopLevel = false;
        CObjectPtr pField = FieldOfEntry(pEntry.Get(), bParent, bTopLevel);
        if (bTopLevel)
            m_topLevelFields.insert(pEntry->GetObjNumber());
        if (!pField.IsNull() && pField->GetType() == eIndirect && listed.insert(pField->GetObjNumber()).second)
            pListed->Add(pField);
        // (The field that stands for an entry, the root above the field whose Kids list it, is
        // a node of the form's tree too, copied as a field wherever it is first reached: as an
        // annotation's Parent, it was copied as an annotation, and its Kids kept a kid that the
        // copy's Fields list.)
        if (pField.Get() != pEntry.Get() && IsFieldParentNode(pField.Get())) {
            m_fieldNodes.insert(pField->GetObjNumber());
            roots.push_back(pField);
        }
    }
    // So are the roots above the entries of no field, which the copy's Fields list in their place.
    AddRootsAboveEntriesOfNoField(pCatalog.Get(), roots);
    // So are the nodes under such a root (the entry's siblings and their kids), which the walk
    // from the entries did not meet: reached first by a note's Parent, a damaged reference or a
    // key of numbers, one was copied as an annotation or as it was, with Kids of another kind.
    if (!roots.empty()) {
        std::unordered_set<int> kidsListed, visited;
        WalkFieldTree(roots, kidsListed, visited);
    }
    const std::vector<bool> kids = FieldEntriesListedAsKids(pListed.Get());
    for (int i = 0; i < pListed->GetSize(); ++i)
        if (!kids[static_cast<size_t>(i)])
            m_rootFields.insert((*pListed)[i]->GetObjNumber());
}

void CConverter::AddRootsAboveEntriesOfNoField(CObject* pInputCatalog, std::vector<CObjectPtr>& roots) {
    // A Fields entry of no field (an annotation that lost its Subtype) whose Parent is a node of
    // a sound hierarchy stands for the root above it, as the catalog lists that root for the
    // widgets below it (AddPendingWidgetFields): the root is a field node, copied as a field
    // wherever it is first reached, and so are the nodes under it (the entry's siblings). Reached
    // first by a key of no role (a damaged key of the AcroForm or of a widget), a node was copied
    // as it was: with a Parent of another kind (a damaged reference read as a number), and kids
    // without Parent. (The root above a top without Parent is, in turn, a kid that another field
    // lists: the field that lists it, then the root above that one.)
    CObjectPtr pFields = DirectValue(GetEntry(DirectValue(GetEntry(pInputCatalog, "AcroForm").Get()).Get(), "Fields").Get());
    for (int i = 0; !pFields.IsNull() && pFields->IsArray() && i < pFields->GetSize(); ++i) {
        CObjectPtr pEntry = LastOfReferenceChain((*pFields)[i].Get());
        std::string what;
        if (pEntry.IsNull() || pEntry->GetType() != eIndirect || IsFieldEntry(pEntry.Get(), what) ||
            m_entryOfNoFieldRoots.count(pEntry->GetObjNumber()) != 0)
            continue;
        CObjectPtr pRoot = SoundFieldRoot(pEntry.Get());
        if (pRoot.IsNull() || pRoot.Get() == pEntry.Get())
            continue;
        std::unordered_set<int> passed;
        for (int nDepth = 0; nDepth < kMaxFieldChain && passed.insert(pRoot->GetObjNumber()).second; ++nDepth) {
            bool bParent = false, bTopLevel = false;
            CObjectPtr pAbove = FieldOfEntry(pRoot.Get(), bParent, bTopLevel);
            if (pAbove.IsNull() || pAbove.Get() == pRoot.Get() || pAbove->GetType() != eIndirect)
                break;
            pRoot = pAbove;
        }
        if (!IsFieldParentNode(pRoot.Get()))
            continue;
        m_entryOfNoFieldRoots.emplace(pEntry->GetObjNumber(), pRoot);
        if (m_fieldNodes.insert(pRoot->GetObjNumber()).second)
            roots.push_back(pRoot);
    }
}

bool IsListedByItsParent(CObject* pField) {
    CObjectPtr pParent = FieldParent(pField);
    return !pParent.IsNull() && IsFieldParentNode(pParent.Get()) && KidsListField(pParent.Get(), pField);
}

CObjectPtr CConverter::ParentOfCopy(CObject* pField) {
    // (A root of the copy's Fields is no kid of another field's copy: AdoptFieldKid.)
    if (pField->GetType() == eIndirect && m_rootFields.count(pField->GetObjNumber()) != 0)
        return CObjectPtr();
    CObjectPtr pParent = FieldParent(pField);
    // (The field that lists a kid whose Parent is another node, the rare case, is looked for
    // first: a Parent's Kids are searched only then.)
    CObjectPtr pListing = FindListingField(pField);
    if (pListing.IsNull() || (!pParent.IsNull() && KidsListField(pParent.Get(), pField)))
        return pParent;
    return pListing;
}

CObjectPtr CConverter::FieldAttributeOfCopy(CObject* pField, const char* szKey) {
    // A top-level field of the copy holds what it inherits along its chain in the input
    // (MakeTopLevelField).
    return FieldAttributeAlong(
        pField, szKey, [this](CObject* p) { return ParentOfCopy(p); },
        [this](CObject* p) { return p->GetType() == eIndirect && m_topLevelFields.count(p->GetObjNumber()) != 0; });
}

void CConverter::AddWidgetKidField(const CObjectPtr& pField) {
    CObjectPtr pValue = DirectValue(pField.Get());
    if (pField.IsNull() || pField->GetType() != eIndirect || pField->IsStream() || pValue.IsNull() ||
        !pValue->IsDictionary() || pValue->IsStream())
        return;
    if (m_topLevelFields.insert(pField->GetObjNumber()).second)
        m_widgetKidFields.push_back(pField);
    m_rootFields.insert(pField->GetObjNumber());
}

bool CConverter::IsListedByAPage(CObject* pAnnotation) {
    return !m_pageAnnotationsFound || pAnnotation == nullptr || pAnnotation->GetType() != eIndirect ||
           m_pageAnnotations.count(pAnnotation->GetObjNumber()) != 0;
}

bool CConverter::IsConvertedPageAnnotation(CObject* pObject) {
    if (!m_pageAnnotationsFound || m_pageAnnotations.empty() || pObject == nullptr || pObject->GetType() != eIndirect ||
        pObject->IsStream() || pObject->GetFile() != static_cast<CFile*>(GetInputFile()) ||
        m_pageAnnotations.count(pObject->GetObjNumber()) == 0)
        return false;
    CObjectPtr pValue = pObject->GetValueObject();
    CObjectPtr pSubtype = pValue.IsNull() ? CObjectPtr() : DirectValue(GetEntry(pValue.Get(), "Subtype").Get());
    if (pValue.IsNull() || pValue->GetType() != eDictionary || pSubtype.IsNull() || !pSubtype->IsName() ||
        IsOfAnotherKindThanAnnotation(pValue.Get()))
        return false;
    return !IsInputPage(pObject);
}

bool CConverter::IsFieldEntry(CObject* pEntry, std::string& what) {
    CObjectPtr pValue = DirectValue(pEntry);
    if (pEntry == nullptr || pEntry->IsStream() || pValue.IsNull() || !pValue->IsDictionary() || pValue->IsStream()) {
        what = pEntry != nullptr && pEntry->IsStream() ? "stream" : ValueKindName(pValue.Get());
        return false;
    }
    // An object that the page tree uses as a page keeps that role.
    if (pEntry->GetType() == eIndirect && pEntry->GetFile() == static_cast<CFile*>(GetInputFile()) &&
        IsInputPage(pEntry)) {
        what = "page";
        return false;
    }
    CObjectPtr pType = DirectValue(GetEntry(pValue.Get(), "Type").Get());
    if (IsName(pType.Get(), "Page") || IsName(pType.Get(), "Pages") || IsName(pType.Get(), "Catalog")) {
        what = pType->GetName();
        return false;
    }
    CObjectPtr pSubtype = DirectValue(GetEntry(pValue.Get(), "Subtype").Get());
    if (!pSubtype.IsNull() && pSubtype->IsName() && !HasFieldTypeAndKids(pValue.Get())) {
        if (std::string(pSubtype->GetName()) == "Widget")
            return true;
        what = *pSubtype->GetName() != 0 ? std::string(pSubtype->GetName()) + " annotation" : "annotation";
        return false;
    }
    // A field has a type, a name, kids or a parent field (an encryption or other dictionary has
    // none of them).
    for (const char* szKey : {"FT", "T", "Kids", "Parent"})
        if (!GetEntry(pValue.Get(), szKey).IsNull())
            return true;
    what = "dictionary";
    return false;
}

namespace {

// The positions of the Fields entries that the Kids of another entry's tree list (each walk of
// the trees once, bounded): a kid there, which the copy gives that parent, is no top-level
// field. An entry that a later entry's tree lists is one too; the entry a walk starts from is
// not a kid of its own tree (a damaged file's Kids that loop). A kid whose object's value is a
// reference lists the object at the chain's end, as the copy's Kids do.
std::vector<bool> FieldEntriesListedAsKids(CObject* pFields) {
    const int n = pFields->GetSize();
    std::vector<bool> listed(static_cast<size_t>(n), false);
    std::unordered_map<int, size_t> entries;
    for (int i = 0; i < n; ++i)
        if (CObjectPtr pEntry = (*pFields)[i]; !pEntry.IsNull() && pEntry->GetType() == eIndirect)
            entries.emplace(pEntry->GetObjNumber(), static_cast<size_t>(i));
    std::unordered_set<int> visited;
    std::vector<CObjectPtr> stack;
    auto pushKids = [&stack](CObject* pNode) {
        // (A widget's copy lists no kids: AddWidgetKidField.)
        if (IsWidget(DirectValue(pNode).Get()))
            return;
        CObjectPtr pKids = DirectValue(GetEntry(DirectValue(pNode).Get(), "Kids").Get());
        for (int i = 0; !pKids.IsNull() && pKids->IsArray() && i < pKids->GetSize(); ++i)
            stack.push_back(LastOfReferenceChain((*pKids)[i].Get()));
    };
    for (int i = 0; i < n && visited.size() < kMaxFieldNodes; ++i) {
        CObjectPtr pStart = (*pFields)[i];
        if (pStart.IsNull() || pStart->GetType() != eIndirect || !visited.insert(pStart->GetObjNumber()).second)
            continue;
        stack.clear();
        pushKids(pStart.Get());
        while (!stack.empty() && visited.size() < kMaxFieldNodes) {
            CObjectPtr pNode = stack.back();
            stack.pop_back();
            if (pNode.IsNull() || pNode->GetType() != eIndirect || pNode->GetObjNumber() == pStart->GetObjNumber())
                continue;
            if (auto it = entries.find(pNode->GetObjNumber()); it != entries.end())
                listed[it->second] = true;
            if (visited.insert(pNode->GetObjNumber()).second)
                pushKids(pNode.Get());
        }
    }
    return listed;
}

} // namespace

CObjectPtr CConverter::RepairedFields(CObject* pFields) {
    CObjectPtr pArray = DirectValue(pFields);
    if (pArray.IsNull() || !pArray->IsArray())
        return CObjectPtr(pFields);
    CObjectPtr pRepaired(new CArrayObject());
    std::unordered_set<int> listed;
    bool bChanged = false;
    for (int i = 0; i < pArray->GetSize(); ++i) {
        // An entry whose object's value is a reference again (a damaged file's object that
        // names a widget of the tree) stands for the object at the chain's end, whose value its
        // copy writes: it is listed as that object (once, by the root above it). A chain that
        // loops names nothing.
        CObjectPtr pGiven = (*pArray)[i];
        CObjectPtr pField = LastOfReferenceChain(pGiven.Get());
        bChanged = bChanged || pField.Get() != pGiven.Get();
        // (A null entry names nothing and is left to the copy.)
        CObjectPtr pValue = DirectValue(pField.Get());
        std::string what;
        if (!pValue.IsNull() && pValue->GetType() != 0 && !IsFieldEntry(pField.Get(), what)) {
            CFormFieldContextDescription field(&m_contextDescription);
            BSE::CError text(MSG::kKeyHasAValueWhichIsProhibited_80410609, "key", "Fields");
            text.Add("val", what.c_str());
            AddConversionEvent(2, 1, ErrorMessage(&text));
            bChanged = true;
            // (The root above an entry of no field stands in its place: AddRootsAboveEntriesOfNoField.)
            auto it = pField->GetType() == eIndirect ? m_entryOfNoFieldRoots.find(pField->GetObjNumber())
                                                     : m_entryOfNoFieldRoots.end();
            if (it != m_entryOfNoFieldRoots.end() && listed.insert(it->second->GetObjNumber()).second)
                pRepaired->Add(it->second);
            continue;
        }
        bool bParent = false, bTopLevel = false;
        CObjectPtr pListed = FieldOfEntry(pField.Get(), bParent, bTopLevel);
        if (bParent) {
            // An entry with a parent is no top-level field: the root of a sound hierarchy above
            // it stands in its place (each node then has the parent that lists it), else the
            // entry is a top-level field without its parent. Reported either way.
            CFormFieldContextDescription field(&m_contextDescription);
            const BSE::CError text(MSG::kDictionaryMustNotContainTheKey, "key", "Parent");
            AddConversionEvent(2, 1, ErrorMessage(&text));
        }
        if (!bParent && pListed.Get() != pField.Get() && m_repairedFieldKids.count(pField->GetObjNumber()) == 0) {
            // An entry without Parent that a field lists as its kid stays that field's kid.
            CFormFieldContextDescription field(&m_contextDescription);
            BSE::CError text(MSG::kKeyHasAValueWhichIsProhibited_80410609, "key", "Fields");
            text.Add("val", "<kid of another field>");
            AddConversionEvent(2, 1, ErrorMessage(&text));
        }
        if (bTopLevel) {
            m_topLevelFields.insert(pField->GetObjNumber());
        } else if (pListed.Get() != pField.Get()) {
            pField = pListed;
            bChanged = true;
        }
        if (pField.IsNull() || (pField->GetType() == eIndirect && !listed.insert(pField->GetObjNumber()).second)) {
            bChanged = true;
            continue;
        }
        pRepaired->Add(pField);
    }
    // A node has one place in the tree: an entry that another entry's tree lists as a kid (a
    // field that lost its Parent while the parent, made a field, lists it) stays a kid there.
    const std::vector<bool> kids = FieldEntriesListedAsKids(pRepaired.Get());
    if (std::find(kids.begin(), kids.end(), true) != kids.end()) {
        CObjectPtr pTree(new CArrayObject());
        for (int i = 0; i < pRepaired->GetSize(); ++i)
            if (!kids[static_cast<size_t>(i)])
                pTree->Add((*pRepaired)[i]);
        CFormFieldContextDescription field(&m_contextDescription);
        BSE::CError text(MSG::kKeyHasAValueWhichIsProhibited_80410609, "key", "Fields");
        text.Add("val", "<kid of another field>");
        AddConversionEvent(2, 1, ErrorMessage(&text));
        pRepaired = pTree;
        bChanged = true;
    }
    // The kids of the form's widgets follow, top-level fields without their Parent (a widget's
    // copy lists no kids): else the copy wrote them nowhere, and a button among them or below
    // them lost its field, keeping its appearance states.
    for (const CObjectPtr& pKid : m_widgetKidFields) {
        if (!listed.insert(pKid->GetObjNumber()).second)
            continue;
        pRepaired->Add(pKid);
        bChanged = true;
        if (FieldParent(pKid.Get()).IsNull())
            continue;
        CFormFieldContextDescription field(&m_contextDescription);
        const BSE::CError text(MSG::kDictionaryMustNotContainTheKey, "key", "Parent");
        AddConversionEvent(2, 1, ErrorMessage(&text));
    }
    return bChanged ? pRepaired : CObjectPtr(pFields);
}

// The Type (or Subtype) of the object a catalog entry of dictionaries names when that object is
// of another known kind than the entry's (a damaged reference naming the catalog itself, a page,
// a font); empty otherwise.
namespace {

// The catalog's entries that hold dictionaries.
constexpr const char* kCatalogDictionaryKeys[] = {"PageLabels", "Names",          "Dests",    "ViewerPreferences",
                                                  "Outlines",   "StructTreeRoot", "MarkInfo", "AcroForm",
                                                  "OCProperties", "Collection",   "Legal",    "Perms"};

bool IsCatalogDictionaryKey(const std::string& key) {
    for (const char* szKey : kCatalogDictionaryKeys)
        if (key == szKey)
            return true;
    return false;
}

} // namespace

std::string CConverter::CatalogEntryOfAnotherKind(const std::string& key, CObject* pValue) {
    CObjectPtr pDirect = IsCatalogDictionaryKey(key) ? DirectValue(pValue) : CObjectPtr();
    if (pDirect.IsNull() || !pDirect->IsDictionary())
        return std::string();
    // (The catalog itself and the pages are so whatever a damaged Type of theirs says.)
    if (pValue->GetType() == eIndirect && pValue->GetFile() == static_cast<CFile*>(GetInputFile())) {
        CObjectPtr pRoot = GetInputFile()->GetRoot();
        if (!pRoot.IsNull() && pRoot->GetType() == eIndirect && pRoot->GetObjNumber() == pValue->GetObjNumber())
            return "Catalog";
        if (IsInputPage(pValue))
            return "Page";
    }
    const KeyTableEntry* pKind = ClassifyObject(pDirect.Get());
    if (pKind == nullptr || (key == "Outlines" && pKind == OutlinesTag) ||
        (key == "StructTreeRoot" && pKind == StructTreeRootKeys))
        return std::string();
    for (const char* szEntry : {"Type", "Subtype"})
        if (CObjectPtr pName = DirectValue(GetEntry(pDirect.Get(), szEntry).Get()); !pName.IsNull() && pName->IsName())
            return pName->GetName() != nullptr ? pName->GetName() : "";
    return std::string();
}

bool CConverter::ConvertCatalog() {
    RegisterFiles();
    m_releasedWidgets.clear();
    m_documentOcgs = CObjectPtr();
    m_keptOcgNumbers.clear();
    CStaticContextDescription description(&m_contextDescription, "catalog");
    ScopedObjectAssignment<const void*> role(m_keyTag, m_keyTag);
    CObjectPtr pInput = DirectValue(GetInputFile()->GetRoot().Get());
    CObjectPtr pOutput = GetOutput()->GetCatalog();
    if (pInput.IsNull() || !pInput->IsDictionary() || pOutput.IsNull())
        return true;
    RepairFieldParents(pInput.Get());
    const int nPart = m_compliance.GetPart();
    for (int nPos = pInput->GetBegin(); nPos != pInput->GetEnd(); nPos = pInput->GetNext(nPos)) {
        const char* szKey = pInput->GetKey(nPos);
        if (szKey == nullptr)
            continue;
        const std::string key(szKey);
        CObjectPtr pValue = pInput->GetValue(nPos);
        // Entries that must hold a dictionary, holding a value of another kind (a damaged
        // reference read as a number, say), which viewers ignore: left out, reported. (The
        // values of other keys are not read here: the page tree's root, whose Kids may name
        // every page, would stay loaded.)
        if (IsMistypedEntry(key, pValue.Get(),
                            {{"PageLabels", EEntryKind::kDictionary},
                             {"Names", EEntryKind::kDictionary},
                             {"Dests", EEntryKind::kDictionary},
                             {"ViewerPreferences", EEntryKind::kDictionary},
                             {"PageLayout", EEntryKind::kName},
                             {"PageMode", EEntryKind::kName},
                             {"Outlines", EEntryKind::kDictionary},
                             {"StructTreeRoot", EEntryKind::kDictionary},
                             {"MarkInfo", EEntryKind::kDictionary},
                             {"AcroForm", EEntryKind::kDictionary},
                             {"OCProperties", EEntryKind::kDictionary},
                             {"Collection", EEntryKind::kDictionary},
                             {"Legal", EEntryKind::kDictionary},
                             {"Perms", EEntryKind::kDictionary}}))
            continue;
        if (const std::string found = CatalogEntryOfAnotherKind(key, pValue.Get()); !found.empty()) {
            // An entry naming an object of another kind (a damaged reference naming the catalog
            // itself, a page, a font) is none viewers read as that entry: left out, reported as
            // the analysis names it.
            if (key == "Outlines" || key == "StructTreeRoot" || key == "Collection") {
                ReportTypeOfAnotherName(found.c_str(), key.c_str());
            } else {
                BSE::CError text(MSG::kKeyHasAValueWhichIsProhibited_80410609, "key", "Type");
                text.Add("val", found.c_str());
                AddConversionEvent(2, 1, ErrorMessage(&text));
            }
            continue;
        }
        if (key == "Pages" || key == "Type" || key == "Version" || key == "Threads" || key == "StructTreeRoot" ||
            key == "Outlines" || key == "DPartRoot" || key == "Metadata" || key == "Perms" || key == "XXCustom" ||
            key == "NeedsRendering")
            continue;
        // Requirements a viewer must meet to show the document (such as running its scripts)
        // are no part of an archive's document from PDF/A-2 on: left out, reported.
        if (key == "Requirements" && nPart >= 2) {
            const BSE::CError text(MSG::kDictionaryMustNotContainTheKey, "key", "Requirements");
            AddConversionEvent(0x400, 1, ErrorMessage(&text));
            continue;
        }
        if (key == "AA") {
            const BSE::CError text(MSG::kRemoveAdditionalActions);
            AddConversionEvent(0x400, 1, ErrorMessage(&text));
            continue;
        }
        if (key == "OCProperties") {
            CObjectPtr pProperties = DirectValue(pValue.Get());
            CObjectPtr pGroups = DirectValue(GetEntry(pProperties.Get(), "OCGs").Get());
            CObjectPtr pDefault = DirectValue(GetEntry(pProperties.Get(), "D").Get());
            if (pGroups.IsNull() || !pGroups->IsArray() || pGroups->GetSize() == 0 || pDefault.IsNull())
                continue;
            if (nPart == 1) {
                bool bUsed = ReferencesUsedOcg(GetEntry(pDefault.Get(), "Order").Get(), m_objectFlags);
                CObjectPtr pUsages = DirectValue(GetEntry(pDefault.Get(), "AS").Get());
                const int nUsages = !pUsages.IsNull() && pUsages->IsArray() ? pUsages->GetSize() : 0;
                for (int i = 0; i < nUsages && !bUsed; ++i)
                    bUsed = ReferencesUsedOcg(GetEntry(DirectValue((*pUsages)[i].Get()).Get(), "OCGs").Get(),
                                              m_objectFlags);
                if (bUsed) {
                    const BSE::CError text(MSG::kRemoveOptionalContentConfiguration);
                    AddConversionEvent(0x2000, 1, ErrorMessage(&text));
                }
                continue;
            }
        }
        if (key == "OutputIntents") {
            CopyOtherOutputIntents(pValue.Get(), pOutput.Get());
            continue;
        }
        if ((key == "Collection" && nPart == 1) || (key == "MarkInfo" && m_dropStructure))
            continue;
        // The default copy.
        m_keyTag = FindKeyTag(CatalogKeys, szKey);
        if (key == "AF") {
            if (nPart != 3) {
                MoveAssociatedFiles(pValue.Get());
                continue;
            }
            m_keyTag = AssociatedFilesTag;
        }
        if (key == "OpenAction") {
            // A destination or an action; a value of another kind (a number, a name) goes, reported.
            CObjectPtr pAction = DirectValue(pValue.Get());
            if (pAction.IsNull() || (!pAction->IsArray() && !IsActionEntry(pValue.Get(), "OpenAction")))
                continue;
            m_keyTag = pAction->IsArray() ? static_cast<const void*>(DestTag) : ActionKeys;
        }
        // A dictionary of the catalog's own (the form, the name dictionary, the viewer's
        // preferences) whose object another role copied before (a damaged reference naming a
        // function a page uses) gets a copy of its own: completed as the entry, that copy was
        // the other's, and the other's was the entry's. (The structure and outline roots and the
        // permissions are not copied in this loop.)
        CObjectPtr pOwn = pValue;
        if (!pValue.IsNull() && pValue->GetType() == eIndirect && pValue->GetObjNumber() > 0 &&
            IsCatalogDictionaryKey(key) &&
            GetOutputFile()->GetCopyMaps().IsCopied(GetInputFile(), pValue->GetObjNumber())) {
            CObjectPtr pDirect = pValue->GetValueObject();
            if (!pDirect.IsNull() && pDirect->GetType() == eDictionary)
                if (CObjectPtr pClone = RoleClone(pValue.Get(), pDirect.Get(), "-Catalog"))
                    pOwn = pClone;
        }
        CObjectPtr pResult;
        if (key == "AcroForm" && !m_pendingWidgets.empty()) {
            // The form stays in memory: the fields of widgets are added to it below.
            ScopedObjectAssignment<bool> flush(m_bFlush, false);
            pResult = Traverse(pOwn.Get());
        } else {
            pResult = Traverse(pOwn.Get());
        }
        if (pResult.IsNull())
            continue;
        // A go-to action stands as its destination, which a named one (a name or a string)
        // cannot be here: such a destination keeps its action.
        if (key == "OpenAction") {
            CObjectPtr pDirect = DirectValue(pResult.Get());
            if (!pDirect.IsNull() && (pDirect->IsName() || pDirect->GetType() == eString)) {
                CObjectPtr pGoTo(new CDictionaryObject());
                pGoTo->AddEntry("S", CObjectPtr(new CNameObject("GoTo")));
                pGoTo->AddEntry("D", pResult);
                pResult = pGoTo;
            }
        }
        std::string repaired;
        const char* szWritten = nPart >= 2 && RepairNameText(key, repaired) ? repaired.c_str() : szKey;
        if (key == "AF")
            AppendAssociatedFiles(pOutput.Get(), pResult);
        else
            pOutput->AddEntry(szWritten, pResult);
    }
    m_keyTag = nullptr;
    CObjectPtr pThreads = DirectValue(GetEntry(pInput.Get(), "Threads").Get());
    if (!GetEntry(pInput.Get(), "Threads").IsNull()) {
        CObjectPtr pArray = GetOutputFile()->CreateIndirectObject(0, 0, 3);
        if (!pArray.IsNull()) {
            pArray->SetValueObject(CObjectPtr(new CArrayObject()));
            const int n = !pThreads.IsNull() && pThreads->IsArray() ? pThreads->GetSize() : 0;
            for (int i = 0; i < n; ++i) {
                CObjectPtr pThread = CopyThread((*pThreads)[i].Get());
                if (!pThread.IsNull())
                    pArray->Add(pThread);
            }
            pOutput->AddEntry("Threads", pArray);
        }
    }
    AddDocumentFiles(pOutput.Get());
    AddPendingWidgetFields(pOutput.Get());
    // (An entry of the wrong kind was reported in the loop above.)
    auto dictionaryEntry = [this, &pInput](const char* szKey) {
        CObjectPtr pValue = GetEntry(pInput.Get(), szKey);
        if (!CatalogEntryOfAnotherKind(szKey, pValue.Get()).empty())
            return CObjectPtr();
        CObjectPtr pDirect = DirectValue(pValue.Get());
        return !pDirect.IsNull() && pDirect->IsDictionary() ? pValue : CObjectPtr();
    };
    if (!m_dropStructure) {
        m_keyTag = StructTreeRootKeys;
        CObjectPtr pResult = Traverse(dictionaryEntry("StructTreeRoot").Get());
        if (!pResult.IsNull())
            pOutput->AddEntry("StructTreeRoot", pResult);
    } else {
        AssociateFilesOfLeftOutStructure(dictionaryEntry("StructTreeRoot").Get(), pOutput.Get());
    }
    m_keyTag = OutlinesTag;
    CObjectPtr pOutlinesEntry = dictionaryEntry("Outlines");
    CObjectPtr pOutlines = Traverse(pOutlinesEntry.Get());
    // A root that another object named, copied before as that object's entry with the input's
    // links, gets a copy of its own built as the outline tree.
    if (!pOutlines.IsNull() && pOutlines->GetType() == eIndirect && !IsOutlineCopy(pOutlines.Get()) &&
        !pOutlines->IsLocked())
        pOutlines = CopyDirectOutlines(pOutlinesEntry.Get());
    if (!pOutlines.IsNull())
        pOutput->AddEntry("Outlines", pOutlines);
    return true;
}

// The input's output intents other than the PDF/A one, each a new intent of the output that
// takes every entry of the output's PDF/A intent (its profile among them) but its own S.
void CConverter::CopyOtherOutputIntents(CObject* pIntents, CObject* pOutputCatalog) {
    if (m_compliance.GetPart() == 1 || m_outputIntentColorSpace == nullptr)
        return;
    CObjectPtr pOutIntents = DirectValue(GetEntry(pOutputCatalog, "OutputIntents").Get());
    CObjectPtr pFirst = pOutIntents.IsNull() || !pOutIntents->IsArray() ? CObjectPtr()
                                                                         : DirectValue(ObjectAt(pOutIntents.Get(), 0).Get());
    CObjectPtr pInputIntents = DirectValue(pIntents);
    if (pFirst.IsNull() || !pFirst->IsDictionary() || pInputIntents.IsNull() || !pInputIntents->IsArray())
        return;
    for (int i = 0; i < pInputIntents->GetSize(); ++i) {
        CObjectPtr pIntent = DirectValue((*pInputIntents)[i].Get());
        CObjectPtr pType = GetEntry(pIntent.Get(), "S");
        if (pIntent.IsNull() || !pIntent->IsDictionary() || IsName(DirectValue(pType.Get()).Get(), "GTS_PDFA1"))
            continue;
        // An intent without a subtype name (a damaged file's S lost or of another kind) names no
        // condition of its own: it is left out, reported as the analysis words it.
        CObjectPtr pTypeValue = DirectValue(pType.Get());
        if (pTypeValue.IsNull() || pTypeValue->GetType() == 0) {
            const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "S");
            AddConversionEvent(2, 1, ErrorMessage(&text));
            continue;
        }
        if (!pTypeValue->IsName()) {
            ReportValueOfAnotherKind("S", ValueKindName(pTypeValue.Get()));
            continue;
        }
        CObjectPtr pNew = GetOutputFile()->CreateIndirectObject(0, 0, 3);
        if (pNew.IsNull())
            continue;
        CObjectPtr pValue(new CDictionaryObject());
        for (int nPos = pFirst->GetBegin(); nPos != pFirst->GetEnd(); nPos = pFirst->GetNext(nPos)) {
            const char* szKey = pFirst->GetKey(nPos);
            if (szKey != nullptr && std::string(szKey) != "S")
                pValue->AddEntry(szKey, pFirst->GetValue(nPos));
        }
        m_keyTag = nullptr;
        CObjectPtr pCopiedType = Traverse(pType.Get());
        if (!pCopiedType.IsNull())
            pValue->AddEntry("S", pCopiedType);
        pNew->SetValueObject(pValue);
        pOutIntents->Add(pNew);
    }
}

// The widgets whose field the AcroForm did not bring: their fields become fields of the output
// form (the hierarchy from its root, or the widget itself as a top-level field with a flat name
// when its hierarchy is broken).
void CConverter::AddPendingWidgetFields(CObject* pOutputCatalog) {
    if (m_pendingWidgets.empty())
        return;
    CObjectPtr pForm = GetEntry(pOutputCatalog, "AcroForm");
    if (pForm.IsNull() || DirectValue(pForm.Get()).IsNull() || !DirectValue(pForm.Get())->IsDictionary()) {
        pForm = GetOutputFile()->CreateIndirectObject(0, 0, 3);
        if (pForm.IsNull())
            return;
        pForm->SetValueObject(CObjectPtr(new CDictionaryObject()));
        pOutputCatalog->AddEntry("AcroForm", pForm);
    }
    CObjectPtr pFormValue = DirectValue(pForm.Get());
    CObjectPtr pFields = GetEntry(pFormValue.Get(), "Fields");
    if (pFields.IsNull() || DirectValue(pFields.Get()).IsNull() || !DirectValue(pFields.Get())->IsArray()) {
        pFields = new CArrayObject();
        pFormValue->AddEntry("Fields", pFields);
    }
    CObjectPtr pFieldsValue = DirectValue(pFields.Get());
    // A field is listed once, however many of its widgets lead to it.
    std::unordered_set<int> listed;
    for (int i = 0; i < pFieldsValue->GetSize(); ++i) {
        CObjectPtr pListed = (*pFieldsValue)[i];
        if (!pListed.IsNull() && pListed->GetType() == eIndirect)
            listed.insert(pListed->GetObjNumber());
    }
    std::vector<CObjectPtr> widgets;
    widgets.swap(m_pendingWidgets);
    // The fields above the widgets, each with the kids its Kids list (each node read once): the
    // field that lists a widget without Parent.
    std::unordered_map<int, CObjectPtr> listingNodes;
    std::unordered_set<int> nodesRead;
    for (const CObjectPtr& pWidget : widgets) {
        bool bLoop = false, bTooLong = false;
        const std::vector<CObjectPtr> chain = ParentChain(pWidget.Get(), bLoop, bTooLong);
        for (size_t i = 1; i < chain.size() && nodesRead.size() < kMaxFieldNodes; ++i) {
            if (!IsFieldParentNode(chain[i].Get()) || !nodesRead.insert(chain[i]->GetObjNumber()).second)
                break;
            CObjectPtr pKids = DirectValue(GetEntry(DirectValue(chain[i].Get()).Get(), "Kids").Get());
            for (int k = 0; !pKids.IsNull() && pKids->IsArray() && k < pKids->GetSize(); ++k)
                if (CObjectPtr pKid = (*pKids)[k]; !pKid.IsNull() && pKid->GetType() == eIndirect)
                    listingNodes.emplace(pKid->GetObjNumber(), chain[i]);
        }
    }
    for (const CObjectPtr& pWidget : widgets) {
        CObjectPtr pCopy = GetOutputFile()->GetCopiedObject(GetInputFile(), pWidget->GetObjNumber());
        if (pCopy.IsNull() || !pCopy->IsLocked() || m_releasedWidgets.count(pCopy->GetObjNumber()) != 0)
            continue;
        CObjectPtr pRoot = FindFieldRoot(pWidget.Get());
        CObjectPtr pAdd;
        CObjectPtr pCopyValue = pCopy->GetValueObject();
        const CObjectPtr pListing = AdoptWidgetCopy(pWidget.Get(), pCopy.Get(), &listingNodes);
        // A widget that is the kid of a field in the copy is no top-level field: the root above
        // that field stands for it (none when the hierarchy above is broken: the field's copy
        // holds the widget).
        if (!pCopyValue.IsNull() && pCopyValue->IsDictionary() && !GetEntry(pCopyValue.Get(), "Parent").IsNull() &&
            !pListing.IsNull() &&
            (pRoot.IsNull() || pRoot.Get() == pWidget.Get() || pRoot->GetObjNumber() == pWidget->GetObjNumber())) {
            pRoot = FindFieldRoot(pListing.Get());
            if (pRoot.IsNull()) {
                m_releasedWidgets.insert(pCopy->GetObjNumber());
                pCopy->Unlock();
                pCopy->Flush(true);
                continue;
            }
        }
        // A widget that a field lists (its Parent none or another object) while that field is
        // not copied yet becomes that field's kid when the field is copied (as the annotation's
        // copy was made): the root above the field stands for it too, not the widget itself.
        if (pListing.IsNull() &&
            (pRoot.IsNull() || pRoot.Get() == pWidget.Get() || pRoot->GetObjNumber() == pWidget->GetObjNumber())) {
            CObjectPtr pInputListing = ListingFieldOfWidget(pWidget.Get());
            if (auto it = listingNodes.find(pWidget->GetObjNumber()); pInputListing.IsNull() && it != listingNodes.end())
                pInputListing = it->second;
            if (!pInputListing.IsNull() && pInputListing->GetType() == eIndirect &&
                GetOutputFile()->GetCopiedObject(GetInputFile(), pInputListing->GetObjNumber()).IsNull())
                if (CObjectPtr pListingRoot = FindFieldRoot(pInputListing.Get()); !pListingRoot.IsNull())
                    pRoot = pListingRoot;
        }
        if (pRoot.IsNull()) {
            BSE_TRACE("E", "CNV", "Invalid AcroForm form field hierarchy.");
            if (!GetEntry(DirectValue(pWidget.Get()).Get(), "Parent").IsNull() && !pCopyValue.IsNull() &&
                pCopyValue->IsDictionary()) {
                MakeTopLevelField(pWidget.Get(), pCopyValue.Get());
                pCopy->SetDirty(true);
            }
            pAdd = pCopy;
        } else if (pRoot.Get() == pWidget.Get() || pRoot->GetObjNumber() == pWidget->GetObjNumber()) {
            // (The kid of a widget is a top-level field without its Parent: AddWidgetKidField.)
            if (m_topLevelFields.count(pWidget->GetObjNumber()) != 0 && !pCopyValue.IsNull() &&
                pCopyValue->IsDictionary()) {
                MakeTopLevelField(pWidget.Get(), pCopyValue.Get());
                pCopy->SetDirty(true);
            }
            pAdd = pCopy;
        } else {
            // A root without Parent that another field lists as its kid stays that field's kid,
            // as a Fields entry does (FieldOfEntry): the root above that field stands for it.
            bool bParent = false, bTopLevel = false;
            pRoot = FieldOfEntry(pRoot.Get(), bParent, bTopLevel);
            m_keyTag = FieldKeys;
            pAdd = Traverse(pRoot.Get());
        }
        m_releasedWidgets.insert(pCopy->GetObjNumber());
        pCopy->Unlock();
        pCopy->Flush(true);
        if (pAdd.IsNull() || (pAdd->GetType() == eIndirect && !listed.insert(pAdd->GetObjNumber()).second))
            continue;
        pFieldsValue->Add(pAdd);
        if (pFields->GetType() != eIndirect)
            pForm->SetDirty(true);
    }
    m_keyTag = nullptr;
    if (pFields->GetType() == eIndirect)
        pFields->Flush(true);
    pForm->Flush(true);
}

CObjectPtr CConverter::ListingFieldOfWidget(CObject* pWidget) {
    CObjectPtr pParent = GetEntry(DirectValue(pWidget).Get(), "Parent");
    if (!pParent.IsNull() && IsFieldParentNode(pParent.Get()) && KidsListField(pParent.Get(), pWidget))
        return pParent;
    return FindListingField(pWidget);
}

CObjectPtr CConverter::AdoptWidgetCopy(CObject* pWidget, CObject* pCopy,
                                       const std::unordered_map<int, CObjectPtr>* pListingNodes) {
    // The field whose Kids list the widget (ListingFieldOfWidget), else the field above another
    // widget that lists it.
    CObjectPtr pListing = ListingFieldOfWidget(pWidget);
    if (pListing.IsNull() && pListingNodes != nullptr)
        if (auto it = pListingNodes->find(pWidget->GetObjNumber()); it != pListingNodes->end())
            pListing = it->second;
    if (pListing.IsNull() || pListing->GetType() != eIndirect)
        return CObjectPtr();
    CObjectPtr pListingCopy = GetOutputFile()->GetCopiedObject(GetInputFile(), pListing->GetObjNumber());
    if (pListingCopy.IsNull())
        return CObjectPtr();
    // A field copied before the catalog added the widget to its Kids (a damaged reference in
    // them, the field reached through another annotation's Parent) lists it in the copy too:
    // else the widget's copy is of no field, and its states are of no button.
    if (!KidsListField(pListingCopy.Get(), pCopy) &&
        (m_repairedFieldKids.count(pWidget->GetObjNumber()) == 0 || !AppendFieldKid(pListingCopy.Get(), pCopy)))
        return CObjectPtr();
    // A widget whose field was copied before the form's tree reached it (another entry of an
    // annotation naming the field, as a damaged key does) has no Parent in the copy: the copy
    // of the field that lists it is its parent.
    CObjectPtr pCopyValue = pCopy->GetValueObject();
    if (!pCopyValue.IsNull() && pCopyValue->IsDictionary() && GetEntry(pCopyValue.Get(), "Parent").IsNull()) {
        pCopyValue->AddEntry("Parent", pListingCopy);
        pCopy->SetDirty(true);
    }
    return pListing;
}

bool CConverter::AppendFieldKid(CObject* pField, CObject* pKid) {
    CObjectPtr pFieldValue = pField->GetValueObject();
    if (pFieldValue.IsNull() || !pFieldValue->IsDictionary())
        return false;
    CObjectPtr pOldKids = DirectValue(GetEntry(pFieldValue.Get(), "Kids").Get());
    if (!pOldKids.IsNull() && !pOldKids->IsArray())
        return false;
    // The field gets Kids of its own (Kids that are an object of their own may be another's too,
    // and written already).
    CObjectPtr pKids(new CArrayObject());
    for (int i = 0; !pOldKids.IsNull() && i < pOldKids->GetSize(); ++i)
        pKids->Add((*pOldKids)[i]);
    pKids->Add(CObjectPtr(pKid));
    pFieldValue->AddEntry("Kids", pKids);
    pField->SetDirty(true);
    if (GetFlush() && !pField->IsLocked())
        pField->Flush(true);
    return true;
}

CObjectPtr CConverter::DefaultAppearanceOfTextNames(const CObjectPtr& pCopy) {
    CObjectPtr pText = DirectValue(pCopy.Get());
    if (m_compliance.GetPart() < 2 || pText.IsNull() || !pText->IsString())
        return pCopy;
    const CString& text = pText->GetStringValue();
    if (text.IsEmpty())
        return pCopy;
    BSE::CObjectPtr<BSE::CMemoryStream> pData(
        new BSE::CMemoryStream(text.GetData(), static_cast<size_t>(text.GetLength())));
    BSE::CObjectPtr<BSE::CBufferedInputStream> pInput(
        new BSE::CBufferedInputStream(pData.Get(), false, 4096));
    CScanner scanner(pInput.Get(), nullptr, 0);
    scanner.m_bRecordPosition = true;
    // The bytes between the names are kept as they are; a name is written anew only where the
    // repair changes it.
    const char* pBytes = reinterpret_cast<const char*>(text.GetData());
    std::string repairedText;
    int64_t nCopied = 0;
    // Where each name written anew stands in the repaired text.
    std::vector<std::pair<size_t, size_t>> writtenNames;
    while (scanner.NextToken()) {
        std::string repaired;
        if (scanner.m_nKind != eTokName ||
            !RepairNameText(std::string(scanner.GetText(), scanner.m_nTextLength), repaired))
            continue;
        repairedText.append(pBytes + nCopied, static_cast<size_t>(scanner.m_nTokenStart - nCopied));
        const size_t nStart = repairedText.size();
        repairedText += EscapedPdfName(repaired);
        writtenNames.emplace_back(nStart, repairedText.size());
        nCopied = scanner.Tell();
    }
    if (nCopied == 0)
        return pCopy;
    repairedText.append(pBytes + nCopied, static_cast<size_t>(text.GetLength() - nCopied));
    // A repaired name is longer than the bytes it stands for: the text keeps what fits in the
    // string limit, as the copy of any string does, and no name written anew is cut in two.
    if (const size_t nLimit = MaxPdfAStringBytes(m_compliance.GetPart()); repairedText.size() > nLimit) {
        size_t nCut = nLimit;
        for (const auto& [nStart, nEnd] : writtenNames) {
            if (nStart < nCut && nCut < nEnd)
                nCut = nStart;
        }
        repairedText.resize(nCut);
        ReportStringCut();
    }
    return CObjectPtr(new CStringObject(repairedText.data(), static_cast<int>(repairedText.size())));
}

void CConverter::ReportStringCut() {
    const BSE::CError text(MSG::kStringLengthExceedsTheLimitDefined);
    AddConversionEvent(2, 1, ErrorMessage(&text));
}

void CConverter::MakeTopLevelField(CObject* pField, CObject* pCopyValue) {
    ScopedObjectAssignment<const void*> role(m_keyTag, nullptr);
    for (const char* szKey : kInheritedFieldKeys) {
        if (!GetEntry(pCopyValue, szKey).IsNull())
            continue;
        CObjectPtr pInherited = CopiedFieldAttribute(pField, szKey);
        CObjectPtr pResult = pInherited.IsNull() ? CObjectPtr() : Traverse(pInherited.Get());
        if (!pResult.IsNull())
            pCopyValue->AddEntry(szKey, std::strcmp(szKey, "DA") == 0 ? DefaultAppearanceOfTextNames(pResult)
                                                                      : pResult);
    }
    std::u16string name;
    GetFlatFieldName(pField, name);
    if (!name.empty()) {
        CTextString text;
        text.SetUnicode(reinterpret_cast<const unsigned short*>(name.c_str()));
        pCopyValue->AddEntry("T", CObjectPtr(new CStringObject(text)));
    }
    // A top-level field has no parent.
    pCopyValue->DeleteEntry("Parent");
}

bool CConverter::IsNamelessWidgetGroup(CObject* pNode) {
    if (pNode == nullptr || pNode->GetType() != eIndirect || pNode->GetObjNumber() <= 0)
        return false;
    CObjectPtr pValue = DirectValue(pNode);
    if (pValue.IsNull() || !pValue->IsDictionary() || !GetEntry(pValue.Get(), "T").IsNull() || IsWidget(pValue.Get()))
        return false;
    CObjectPtr pKids = DirectValue(GetEntry(pValue.Get(), "Kids").Get());
    if (pKids.IsNull() || !pKids->IsArray() || pKids->GetSize() == 0)
        return false;
    for (int i = 0; i < pKids->GetSize(); ++i) {
        CObjectPtr pKid = DirectValue((*pKids)[i].Get());
        if (!IsWidget(pKid.Get()) || !GetEntry(pKid.Get(), "T").IsNull())
            return false;
    }
    CObjectPtr pParent = GetEntry(pValue.Get(), "Parent");
    CObjectPtr pParentValue = DirectValue(pParent.Get());
    if (pParent.IsNull() || pParent->GetType() != eIndirect || pParentValue.IsNull() || !pParentValue->IsDictionary() ||
        IsWidget(pParentValue.Get()) || !KidsListField(pParent.Get(), pNode))
        return false;
    auto [it, bNew] = m_namelessKidsFields.emplace(pParent->GetObjNumber(), true);
    if (bNew) {
        CObjectPtr pSiblings = DirectValue(GetEntry(pParentValue.Get(), "Kids").Get());
        const int nSiblings = !pSiblings.IsNull() && pSiblings->IsArray() ? pSiblings->GetSize() : 0;
        for (int i = 0; it->second && i < nSiblings; ++i)
            it->second = GetEntry(DirectValue((*pSiblings)[i].Get()).Get(), "T").IsNull();
    }
    return it->second;
}

bool CConverter::DissolveWidgetGroup(CObject* pNode) {
    CObjectPtr pValue = DirectValue(pNode);
    CObjectPtr pKids = DirectValue(GetEntry(pValue.Get(), "Kids").Get());
    std::vector<CObjectPtr> copies;
    for (int i = 0; i < pKids->GetSize(); ++i) {
        CObjectPtr pKid = (*pKids)[i];
        // A signed signature widget leaves the field's kids, as in any other Kids array.
        if (IsSignedSignatureWidget(DirectValue(pKid.Get()).Get()))
            continue;
        CObjectPtr pCopy = Traverse(pKid.Get());
        if (pCopy.IsNull())
            continue;
        if (pCopy->GetType() != eIndirect || pCopy->GetValueObject().IsNull() ||
            !pCopy->GetValueObject()->IsDictionary())
            return false;
        copies.push_back(pCopy);
    }
    ScopedObjectAssignment<const void*> role(m_keyTag, nullptr);
    for (const CObjectPtr& pCopy : copies) {
        CObjectPtr pCopyValue = pCopy->GetValueObject();
        for (const char* szKey : kInheritedFieldKeys) {
            CObjectPtr pEntry = GetEntry(pValue.Get(), szKey);
            if (pEntry.IsNull() || !GetEntry(pCopyValue.Get(), szKey).IsNull() ||
                (std::string(szKey) == "FT" && NameOrNull(DirectValue(pEntry.Get()).Get()) == nullptr))
                continue;
            CObjectPtr pResult = Traverse(pEntry.Get());
            if (!pResult.IsNull()) {
                pCopyValue->AddEntry(
                    szKey, std::strcmp(szKey, "DA") == 0 ? DefaultAppearanceOfTextNames(pResult) : pResult);
                pCopy->SetDirty(true);
            }
        }
    }
    m_dissolvedGroups[pNode->GetObjNumber()] = std::move(copies);
    return true;
}

void CConverter::SpliceDissolvedKids(CObject* pSource, CObject* pCopyValue) {
    CObjectPtr pInputKids = DirectValue(GetEntry(DirectValue(pSource).Get(), "Kids").Get());
    CObjectPtr pKids = DirectValue(GetEntry(pCopyValue, "Kids").Get());
    if (pInputKids.IsNull() || !pInputKids->IsArray() || pKids.IsNull() || !pKids->IsArray())
        return;
    bool bAny = false;
    for (int i = 0; i < pInputKids->GetSize() && !bAny; ++i) {
        CObjectPtr pKid = (*pInputKids)[i];
        bAny = !pKid.IsNull() && pKid->GetType() == eIndirect && m_dissolvedGroups.count(pKid->GetObjNumber()) != 0;
    }
    if (!bAny)
        return;
    std::unordered_set<int> copied, placed;
    for (int i = 0; i < pKids->GetSize(); ++i)
        if (CObjectPtr pKid = (*pKids)[i]; !pKid.IsNull() && pKid->GetType() == eIndirect)
            copied.insert(pKid->GetObjNumber());
    CObjectPtr pSpliced(new CArrayObject());
    auto place = [&](const CObjectPtr& pKid) {
        if (pKid.IsNull())
            return;
        if (pKid->GetType() != eIndirect || placed.insert(pKid->GetObjNumber()).second)
            pSpliced->Add(pKid);
    };
    for (int i = 0; i < pInputKids->GetSize(); ++i) {
        CObjectPtr pKid = (*pInputKids)[i];
        if (pKid.IsNull() || pKid->GetType() != eIndirect)
            continue;
        auto it = m_dissolvedGroups.find(pKid->GetObjNumber());
        if (it != m_dissolvedGroups.end()) {
            for (const CObjectPtr& pWidget : it->second)
                place(pWidget);
            continue;
        }
        CObjectPtr pCopy = GetOutputFile()->GetCopiedObject(GetInputFile(), pKid->GetObjNumber());
        if (!pCopy.IsNull() && copied.count(pCopy->GetObjNumber()) != 0)
            place(pCopy);
    }
    // Kids the input did not list as indirect objects keep their places after these.
    for (int i = 0; i < pKids->GetSize(); ++i)
        place((*pKids)[i]);
    pCopyValue->AddEntry("Kids", pSpliced);
}

} // namespace PDF
