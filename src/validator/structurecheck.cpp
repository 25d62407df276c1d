// The logical structure: the structure tree walked by a work list (breadth first, each element
// once), the standard structure types with the role map, and the look-ups that tie pages,
// annotations and XObjects to the tree through the ParentTree.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/messagecodes.h"
#include "pdf/document/btree.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/name.h"
#include "pdf/objects/utilities.h"
#include "validator/contentchecks.h"
#include "validator/structurecheck.h"
#include "validator/validator.h"

namespace PDF {

using namespace checkkinds;

namespace {

// Joined to the type bits of Pg, Stm, StmOwn and Obj in the tables below, the keys whose values
// the reference look-ups compare by object number.
constexpr uint32_t kIndirectKind = 0x10000;

// K is not required here: a root without it passes this table and leaves m_bStructTreeUsable
// false. ParentTree is not listed, as OnStructTreeRoot hands it to the number tree check.
const CValidator::KeySpec kStructTreeRootKeys[] = {
    {"Type", kName | kRequired, 0, "StructTreeRoot"},
    {"K", kDict | kArray, 0, nullptr},
    {"ParentTreeNextKey", kInteger, 0, nullptr},
    {"RoleMap", kDict, 0, nullptr},
    {"ClassMap", kDict, 0, nullptr},
};
// P is left out because CheckStructElem tests it itself: its value must be the very parent through
// which the element was reached, which a table of types cannot express.
const CValidator::KeySpec kStructElemKeys[] = {
    {"Type", kName, 0, "StructElem"}, {"S", kName | kRequired, 0, nullptr}, {"ID", kString, 0, nullptr},
    {"Ref", kArray, 0x2000, nullptr}, {"Pg", kDict | kIndirectKind, 0, nullptr},
};
const CValidator::KeySpec kMCRKeys[] = {
    {"Type", kName | kRequired, 0, "MCR"},          {"Pg", kDict | kIndirectKind, 0, nullptr},
    {"Stm", kStream | kIndirectKind, 0, nullptr},   {"StmOwn", kDict | kStream | kIndirectKind, 0, nullptr},
    {"MCID", kInteger | kRequired, 0, nullptr},
};
const CValidator::KeySpec kOBJRKeys[] = {
    {"Type", kName | kRequired, 0, "OBJR"},
    {"Pg", kDict | kIndirectKind, 0, nullptr},
    {"Obj", kDict | kStream | kRequired | kIndirectKind, 0, nullptr},
};

// Not const, since SortTypesOnce reorders it in place; new rows may be added anywhere. Ruby and
// Warichu stand twice with equal fields, so it does not matter which of the two rows a search
// reaches.
CStandardStructTypes::SRow g_types[] = {
    {"Document", 0x1400, nullptr},  {"Part", 0x1400, nullptr},      {"Art", 0x1400, nullptr},
    {"Sect", 0x1400, nullptr},      {"Div", 0x1400, nullptr},       {"BlockQuote", 0x1400, nullptr},
    {"Caption", 0x1400, nullptr},   {"TOC", 0x1400, nullptr},       {"TOCI", 0x1400, nullptr},
    {"Index", 0x1400, nullptr},     {"NonStruct", 0x1400, nullptr}, {"Private", 0x1400, nullptr},
    {"P", 0x1400, nullptr},         {"H", 0x1400, nullptr},         {"H1", 0x1400, nullptr},
    {"H2", 0x1400, nullptr},        {"H3", 0x1400, nullptr},        {"H4", 0x1400, nullptr},
    {"H5", 0x1400, nullptr},        {"H6", 0x1400, nullptr},        {"L", 0x1400, nullptr},
    {"LI", 0x1400, nullptr},        {"Lbl", 0x1400, nullptr},       {"LBody", 0x1400, nullptr},
    {"Table", 0x1400, nullptr},     {"TR", 0x1400, nullptr},        {"TH", 0x1400, nullptr},
    {"TD", 0x1400, nullptr},        {"Span", 0x1400, nullptr},      {"Quote", 0x1400, nullptr},
    {"Note", 0x1400, nullptr},      {"Reference", 0x1400, nullptr}, {"BibEntry", 0x1400, nullptr},
    {"Code", 0x1400, nullptr},      {"Link", 0x1400, nullptr},      {"Figure", 0x1400, nullptr},
    {"Formula", 0x1400, nullptr},   {"Form", 0x1400, nullptr},      {"THead", 0x1500, "TR"},
    {"TBody", 0x1500, "TR"},        {"TFoot", 0x1500, "TR"},        {"Annot", 0x1500, "Span"},
    {"Ruby", 0x1500, "Span"},       {"Warichu", 0x1500, "Span"},    {"Ruby", 0x1500, "Span"},
    {"RB", 0x1500, "Span"},         {"RT", 0x1500, "Span"},         {"RP", 0x1500, "Span"},
    {"Warichu", 0x1500, "Span"},    {"WT", 0x1500, "Span"},         {"WP", 0x1500, "Span"},
};

// The once flag makes concurrent first callers wait until the table is sorted. After that it is
// only read, so Find needs no lock.
void SortTypesOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::sort(std::begin(g_types), std::end(g_types),
                  [](const CStandardStructTypes::SRow& a, const CStandardStructTypes::SRow& b) {
                      return std::strcmp(a.m_szName, b.m_szName) < 0;
                  });
    });
}

// Identity for the structure checks: two nulls are the same, then the same pointer, then the same
// object number of two indirect objects. Two separate handles of object 12 match; two direct
// dictionaries with equal content do not. The generation is not compared.
bool SameObject(const CObjectPtr& a, const CObjectPtr& b) {
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();
    if (a.Get() == b.Get())
        return true;
    return a->IsIndirect() && b->IsIndirect() && a->GetObjNumber() == b->GetObjNumber();
}

// The key under which SameObject finds a value the same as another: 0 for null, the number of
// an indirect object; -1 for any other (a direct object is the same as itself only).
int64_t ReferenceKey(const CObjectPtr& p) {
    if (p.IsNull())
        return 0;
    // The test for a number above 0 keeps the 0 of null apart from every real object.
    return p->IsIndirect() && p->GetObjNumber() > 0 ? p->GetObjNumber() : -1;
}

// In an element's marked-content references: a stream or owner that a reference leaves open
// (any one), and the stream and owner of an MCID kid (content of the element's page itself).
constexpr int64_t kAnyObject = -2;
// Like kAnyObject this is negative and differs from the -1 of ReferenceKey, so a key built with it
// cannot collide with an object number, with null or with a direct object.
constexpr int64_t kPlainMcid = -3;

// "K" as an array (a single kid wrapped), or null.
CObjectPtr KidsOf(const CObjectPtr& p) {
    // Anything but a dictionary gives null, which the callers treat as an element without kids.
    CObjectPtr pK = p.IsNull() || !p->IsDictionary() ? CObjectPtr() : p["K"];
    if (pK.IsNull())
        return pK;
    return pK->IsArray() ? pK : MakeArrayOf(pK);
}

} // namespace

const CStandardStructTypes::SRow* CStandardStructTypes::Find(const char* szName) {
    if (szName == nullptr)
        return nullptr;
    // Must come before the search: lower_bound needs the strcmp order that the table does not have
    // as written.
    SortTypesOnce();
    auto it = std::lower_bound(std::begin(g_types), std::end(g_types), szName,
                               [](const SRow& row, const char* sz) { return std::strcmp(row.m_szName, sz) < 0; });
    // lower_bound gives the first row not less than the name, so equality is tested too: "Pa"
    // lands on "Part" and is turned down.
    return it != std::end(g_types) && std::strcmp(it->m_szName, szName) == 0 ? &*it : nullptr;
}

CObjectPtr MakeArrayOf(const CObjectPtr& pObject) {
    CObjectPtr pArray(new CArrayObject());
    pArray->Add(pObject);
    return pArray;
}

// Tells whether a structure type is standard, directly or through the RoleMap. The first call
// resolves every name of the role map and caches 1 for standard or 2 for not; later calls are
// mostly a look-up. The answers depend on the document and the compliance code, and neither is
// stored with the cache.
bool CValidator::IsStandardStructType(const char* szName) {
    if (szName == nullptr)
        return false;
    const int nCode = m_Compliance.GetCode();
    // A row counts from its own compliance code upward: with code 0x1400 "P" (0x1400) is standard
    // and "THead" (0x1500) is not.
    auto standard = [nCode](const char* sz) {
        const CStandardStructTypes::SRow* pRow = CStandardStructTypes::Find(sz);
        return pRow != nullptr && pRow->m_nMinCompliance <= nCode;
    };
    // Names enter m_StructTypes whether standard or not. CheckStructElem relies on this when it
    // calls the method with m_bMarkErrorObjects set and drops the result.
    auto remember = [this](const std::string& name, int nResult) {
        m_StructTypeCache[name] = nResult;
        m_StructTypes.insert(name);
    };
    auto it = m_StructTypeCache.find(szName);
    if (it != m_StructTypeCache.end())
        return it->second == 1;
    // An empty cache means the role map has not been read. Even without a usable map the end of
    // this method stores the asked name, so this block is not entered again until the cache is
    // emptied.
    if (m_StructTypeCache.empty()) {
        CObjectPtr pRoot = m_pDocument->GetCatalog()["StructTreeRoot"];
        CObjectPtr pRoleMap = pRoot.IsNull() || !pRoot->IsDictionary() ? CObjectPtr() : pRoot["RoleMap"];
        if (!pRoleMap.IsNull() && pRoleMap->IsDictionary()) {
            // The names passed on the way from one key of the map. With Heading mapped to Title
            // and Title to H1, the chain is Heading, Title, H1, and all three are cached as 1.
            std::vector<std::string> chain;
            for (int pos = pRoleMap->GetBegin(); pos != pRoleMap->GetEnd(); pos = pRoleMap->GetNext(pos)) {
                chain.clear();
                std::string current = pRoleMap->GetKey(pos);
                // Stays 2 when the chain ends at a name without a mapping, at a value that is no
                // name, or in a loop.
                int nResult = 2;
                for (;;) {
                    chain.push_back(current);
                    // A later name that an earlier chain resolved settles this chain too. The
                    // first name is exempt and is followed through the map.
                    auto known = m_StructTypeCache.find(current);
                    if (known != m_StructTypeCache.end() && chain.size() > 1) {
                        nResult = known->second;
                        break;
                    }
                    // Tested before the mapping is followed, so a standard type stays standard
                    // even if the map gives it another role.
                    if (standard(current.c_str())) {
                        nResult = 1;
                        break;
                    }
                    CObjectPtr pMapped = pRoleMap[current.c_str()];
                    if (pMapped.IsNull() || !pMapped->IsName())
                        break;
                    const std::string next = pMapped->GetName();
                    // Stops at a loop: with A mapped to B and B to A, the second step finds A in
                    // the chain, and both get 2. Without this test the loop would not end.
                    if (std::find(chain.begin(), chain.end(), next) != chain.end())
                        break;
                    current = next;
                }
                for (const std::string& name : chain)
                    if (m_StructTypeCache.find(name) == m_StructTypeCache.end())
                        remember(name, nResult);
            }
            // The asked name may have been a key or a target in the map; if it was neither, the
            // standard table alone decides below.
            it = m_StructTypeCache.find(szName);
            if (it != m_StructTypeCache.end())
                return it->second == 1;
        }
    }
    const int nResult = standard(szName) ? 1 : 2;
    remember(szName, nResult);
    return nResult == 1;
}

// Checks the root, then its elements breadth first, then the ParentTree. It returns true on all
// paths: findings go out as issues, in m_iStructureFlags and in m_bStructTreeUsable.
// LookupParentTree with conversion hints needs the marks this walk leaves on the elements, so the
// walk has to run before it.
bool CValidator::OnStructTreeRoot(const CObjectPtr& pRoot) {
    if (pRoot.IsNull() || !pRoot->IsDictionary())
        return true;
    CStaticContextDescription desc(&m_pContextDesc, "structure tree root");
    CObjectScope scope(this, pRoot.Get());
    // Clears the flag on every way out of the method, also when an exception passes through.
    struct SInTree {
        bool& m_b;
        explicit SInTree(bool& b) : m_b(b) { m_b = true; }
        ~SInTree() { m_b = false; }
    } inTree(m_bInStructTree);
    // Element marks of an earlier run would make this one skip the elements.
    m_ObjectFlags.AndAll(~uint32_t(0x60000));
    if (!CheckKeys(MakeKeyTable(kStructTreeRootKeys), pRoot.Get(), 0x20000))
        m_iStructureFlags |= 2;
    CObjectPtr pK = pRoot["K"];
    // A single dictionary or a non-empty array makes the tree usable; null, an empty array or
    // another type does not, and the element walk is skipped.
    m_bStructTreeUsable = !pK.IsNull() && (pK->IsDictionary() || (pK->IsArray() && pK->GetSize() > 0));
    if (m_bStructTreeUsable) {
        if (!pK->IsArray())
            pK = MakeArrayOf(pK);
        // Tasks left by a walk that ended early must not enter this one.
        m_StructElemTasks.clear();
        // The kids of the root start at depth 0, and the root is the parent their P has to name.
        for (int i = 0, n = pK->GetSize(); i < n; ++i)
            m_StructElemTasks.push_back({pK[i], pRoot, 0});
        int nDepth = 0;
        // Ends on cyclic references too, because CheckStructElem marks an indirect element and
        // does not queue its kids a second time.
        while (!m_StructElemTasks.empty()) {
            // Taken off the list first: the check appends to it.
            StructElemTask task = std::move(m_StructElemTasks.front());
            m_StructElemTasks.pop_front();
            nDepth = std::max(nDepth, task.m_nDepth);
            CheckStructElem(task.m_pElement, task.m_pParent, task.m_nDepth);
            OnCheckpoint();
        }
        // Depth counts from 0, so a chain of 401 elements reaches depth 400 and passes, while one
        // of 402 reaches 401 and is reported once, with the greatest depth found.
        if (m_bConversionHints && nDepth > kMaxStructDepthHint) {
            m_iStructureFlags |= 2;
            BSE::CError* p = NewIssue(MSG::kUnsupportedStructureTreeNestingDepth, 0x20000);
            p->Add("n", nDepth);
            BSE::ReportError(this, p);
        }
    }
    // Looked at even when K was unusable, as the tree of parents is a separate entry of the root.
    CObjectPtr pParentTree = pRoot["ParentTree"];
    if (!pParentTree.IsNull())
        CheckNumberTreeNode(pParentTree, pParentTree);
    return true;
}

// Checks one element and appends its element kids to m_StructElemTasks instead of calling itself,
// so the stack does not grow with the depth of the tree. pParent is the object whose K led here.
// The result is true on all paths; problems are reported as issues.
bool CValidator::CheckStructElem(const CObjectPtr& pElement, const CObjectPtr& pParent, int nDepth) {
    // Asked before the type test, since reading the element may load it and the answer would then
    // be lost.
    const bool bLoadedHere = IsUnloadedIndirect(pElement.Get());
    if (pElement.IsNull() || !pElement->IsDictionary())
        return true;
    const int nObjNo = ObjectNumber(pElement.Get());
    // The 0x20000 mark means already checked. An element listed under two parents is therefore
    // compared with the first one reached, and its kids are queued once.
    if (nObjNo != 0 && (GetObjectFlags(nObjNo) & 0x20000))
        return true;
    // Unloaded after the lock is released if this check loaded it, so memory follows the
    // width of the tree; an element someone else holds keeps its value.
    struct SUnload {
        CObject* m_p;
        bool m_bUnload;
        ~SUnload() {
            if (m_bUnload && m_p->IsIndirect() && !m_p->IsLocked())
                m_p->Unload();
        }
    } unload{pElement.Get(), bLoadedHere};
    // Declared after unload on purpose: destructors run in reverse order, so this lock is gone
    // when IsLocked is asked and only other holders count. Swapped, the element's own lock would
    // keep it loaded.
    CScopedLock lock(pElement.Get());
    CStaticContextDescription desc(&m_pContextDesc, "structure element");
    CObjectScope scope(this, pElement.Get());
    if (!CheckKeys(MakeKeyTable(kStructElemKeys), pElement.Get(), 0x20000))
        m_iStructureFlags |= 2;
    // A missing or differing P is reported but leaves m_iStructureFlags as it is, unlike a failed
    // key table.
    CObjectPtr pP = pElement["P"];
    if (pP.IsNull())
        Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x20000, "key", "P");
    else if (!SameObject(pP, pParent)) {
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x20000, "key", "P");
        p->Add("v1", ReferenceText(pP.Get()).GetData());
        p->Add("v2", ReferenceText(pParent.Get()).GetData());
        BSE::ReportError(this, p);
    }
    // Only a string counts. The 0x40000 bit is then set along with the checked mark, and
    // OnStructTreeRoot clears both together at its next run.
    CObjectPtr pActualText = pElement["ActualText"];
    // A direct element cannot be marked; it is checked every time it is reached.
    if (nObjNo != 0)
        SetObjectFlags(nObjNo, 0x20000 | (!pActualText.IsNull() && pActualText->IsString() ? 0x40000 : 0));
    CBTree* pTree = m_pDocument->GetPageTree();
    // Tells whether a Pg value is a page that the page tree lists. m_pageTypes keeps the answer by
    // page index: 0 not yet known, 1 a page, 2 not a page. Index 0 means the answer can be neither
    // read from there nor kept.
    auto isPage = [this, pTree](const CObjectPtr& pPg) {
        if (pPg.IsNull())
            return false;
        // The answer for a page the tree lists is kept by its number: elements naming the page
        // do not each parse it again.
        int nIndex = 0;
        if (pTree != nullptr && pTree->IsKnownPage(pPg.Get())) {
            nIndex = pTree->GetIndexOf(pPg);
            CObjectPtr pListed = nIndex > 0 ? pTree->GetPage(nIndex) : CObjectPtr();
            // A reference with another generation than the listed page must neither use nor
            // overwrite the answer kept for that page, so it gets the full look.
            if (pListed.IsNull() || pListed->GetGenNumber() != pPg->GetGenNumber())
                nIndex = 0;
        }
        if (nIndex > 0 && static_cast<size_t>(nIndex) < m_pageTypes.size() && m_pageTypes[static_cast<size_t>(nIndex)] != 0)
            return m_pageTypes[static_cast<size_t>(nIndex)] == 1;
        bool bPage;
        {
            // A page loaded only for this look is released again; one held elsewhere stays.
            CObjectLoadGuard guard(pPg.Get(), IsUnloadedIndirect(pPg.Get()));
            // Both are required: the Type must be Page and the tree must list the object. A page
            // dictionary outside the tree is refused.
            bPage = pPg->IsDictionary() && IsName(pPg["Type"].Get(), "Page") && pTree != nullptr &&
                    pTree->GetIndexOf(pPg) != 0;
        }
        if (nIndex > 0) {
            // Grown to the whole page count at once rather than page by page. Indices start at 1,
            // hence the extra entry: page 3 of 10 gives 11 entries, with entry 0 unused.
            if (static_cast<size_t>(nIndex) >= m_pageTypes.size())
                m_pageTypes.resize(static_cast<size_t>(std::max(nIndex, pTree->GetCount())) + 1, 0);
            m_pageTypes[static_cast<size_t>(nIndex)] = bPage ? 1 : 2;
        }
        return bPage;
    };
    auto wrongPage = [this]() {
        m_iStructureFlags |= 2;
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x20000, "key", "Pg");
        p->Add("type", "page");
        BSE::ReportError(this, p);
    };
    // An absent Pg is no problem yet; it becomes one below when an MCR or OBJR kid has no Pg of
    // its own to fall back on.
    CObjectPtr pPg = pElement["Pg"];
    if (!pPg.IsNull() && !isPage(pPg))
        wrongPage();
    // Null when S gives no name; the type test then answers false and the issue shows "missing".
    const char* szS = NameOf(pElement["S"]);
    if (m_Compliance.IsPDFA() && m_Compliance.GetLevel() == 3) {
        // Type is optional for an element; when given it must be StructElem.
        if (m_Compliance.GetPart() == 1 && !pElement["Type"].IsNull() &&
            !IsName(pElement["Type"].Get(), "StructElem")) {
            const char* szType = NameOf(pElement["Type"]);
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x20000, "key", "Type");
            p->Add("v1", szType != nullptr ? szType : "missing");
            p->Add("v2", "StructElem");
            BSE::ReportError(this, p);
        }
        if (!IsStandardStructType(szS)) {
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x20000, "key", "S");
            if (szS != nullptr) {
                // Long names are cut for the message: the last of the 129 units is set to 0, so at
                // most 128 are shown.
                unsigned short buffer[129];
                DecodeName(buffer, 129, szS);
                buffer[128] = 0;
                p->Add("v1", buffer);
            } else
                p->Add("v1", "missing");
            p->Add("v2", "a standard type");
            BSE::ReportError(this, p);
        }
        CheckLanguage(pElement["Lang"]);
    } else if (m_bMarkErrorObjects)
        IsStandardStructType(szS);
    // Elements go to the work list, while MCR and OBJR kids are leaves and are checked on the
    // spot.
    CObjectPtr pKids = KidsOf(pElement);
    for (int i = 0, n = pKids.IsNull() ? 0 : pKids->GetSize(); i < n; ++i) {
        CObjectPtr pKid = pKids[i];
        if (pKid.IsNull())
            continue;
        if (pKid->IsDictionary()) {
            CObjectPtr pType = pKid["Type"];
            // A kid without a Type, or with one that is no name, is taken as an element, because
            // Type is optional there.
            if (pType.IsNull() || !pType->IsName() || IsName(pType.Get(), "StructElem")) {
                m_StructElemTasks.push_back({pKid, pElement, nDepth + 1});
            } else if (IsName(pType.Get(), "MCR") || IsName(pType.Get(), "OBJR")) {
                // Issues from here on belong to the kid rather than to the element around it.
                CObjectScope kidScope(this, pKid.Get());
                const CValidator::KeyTable table =
                    IsName(pType.Get(), "MCR") ? MakeKeyTable(kMCRKeys) : MakeKeyTable(kOBJRKeys);
                if (!CheckKeys(table, pKid.Get(), 0x20000))
                    m_iStructureFlags |= 2;
                // The kid's own Pg takes precedence over the element's, in the same order as in
                // the reference look-ups.
                CObjectPtr pKidPg = pKid["Pg"];
                if (!pKidPg.IsNull()) {
                    if (!isPage(pKidPg))
                        wrongPage();
                } else if (pPg.IsNull()) {
                    m_iStructureFlags |= 2;
                    Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x20000, "key", "Pg");
                }
            } else {
                // A dictionary of any other type is reported and not followed further.
                BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x20000, "key", "Type");
                p->Add("v1", pType->GetName());
                p->Add("v2", "StructElem, MCR or OBJR");
                BSE::ReportError(this, p);
            }
        } else if (!pKid->IsInteger()) {
            // Integers are marked-content ids and need no check here; what arrives at this point
            // is neither a dictionary nor an integer.
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x20000, "key", "K");
            p->Add("type", "dictionary of integer");
            BSE::ReportError(this, p);
        }
    }
    CObjectPtr pAF = pElement["AF"];
    if (!pAF.IsNull())
        CheckAssociatedFiles(pAF);
    return true;
}

// Reads the ParentTree entry for a key. With bArray the result is an array of elements; otherwise
// it is the single element holding pObject. Null means there is no usable entry. With
// m_bConversionHints a single entry must also be an element the tree walk has checked, and it must
// refer back to pObject on the current page.
CObjectPtr CValidator::LookupParentTree(int nKey, const CObjectPtr& pObject, bool bArray) {
    CObjectPtr pValue = m_pDocument->GetParentTree(nKey);
    if (pValue.IsNull()) {
        if (m_bConversionHints) {
            BSE::CError* p = NewIssue(MSG::kKeyForTheParentTreeIsInvalid, 0x20000);
            p->Add("key", nKey);
            BSE::ReportError(this, p);
        }
        return CObjectPtr();
    }
    // 40 characters are enough: the longest int takes 11, the text 14 and the terminator 1.
    char szKey[40];
    std::snprintf(szKey, sizeof szKey, "%d in ParentTree", nKey);
    auto wrongType = [&](const char* szType) {
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_83420603, 0x20000, "key", szKey);
        p->Add("type", szType);
        BSE::ReportError(this, p);
    };
    if (!bArray) {
        if (!pValue->IsDictionary()) {
            if (m_bConversionHints) {
                m_iStructureFlags |= 2;
                wrongType("dictionary");
            }
            return CObjectPtr();
        }
        // Without conversion hints any dictionary is taken as it is, with no look at the opposite
        // direction.
        if (!m_bConversionHints)
            return pValue;
        // The mark comes from CheckStructElem, so a dictionary the walk never reached from the
        // root is refused further down.
        if (GetObjectFlags(ObjectNumber(pValue.Get())) & 0x20000) {
            if (HasObjectReference(pValue, CurrentPage(), pObject)) {
                // Bit 4 records an entry that holds in both directions; the failures around it set
                // bit 2 instead.
                m_iStructureFlags |= 4;
                return pValue;
            }
            m_iStructureFlags |= 2;
            BSE::CError* p = NewIssue(MSG::kStructureElementIsMissingTheChildForObject, 0x20000);
            p->Add("obj", ObjectNumber(pValue.Get()));
            BSE::ReportError(this, p);
            return CObjectPtr();
        }
        m_iStructureFlags |= 2;
        BSE::ReportError(this, NewIssue(MSG::kStructuralParentEntryIsNotA, 0x20000));
        return CObjectPtr();
    }
    if (pValue->IsArray())
        return pValue;
    if (m_bConversionHints)
        wrongType("array");
    // A lone dictionary is accepted as an array of one, although with conversion hints its type
    // has been reported just before.
    if (pValue->IsDictionary())
        return MakeArrayOf(pValue);
    m_iStructureFlags |= 2;
    return CObjectPtr();
}

// Pages count from 1, so a page number of 0 or less gives null, which in the look-ups matches only
// references that name no page.
CObjectPtr CValidator::CurrentPage() {
    CBTree* pTree = m_pDocument->GetPageTree();
    return pTree != nullptr && m_iPageNo > 0 ? pTree->GetPage(m_iPageNo) : CObjectPtr();
}

// Looks for an OBJR kid that ties pObject to pPage. Elements with an index are answered from it,
// others by a scan of the kids; both ways must give the same answer, so a change to one belongs in
// the other too.
bool CValidator::HasObjectReference(const CObjectPtr& pElement, const CObjectPtr& pPage, const CObjectPtr& pObject) {
    const int64_t nPage = ReferenceKey(pPage), nObject = ReferenceKey(pObject);
    const SElementReferences* pReferences = ElementReferences(pElement);
    // A key of -1 is a direct object, which only the pointer comparison of the scan can recognise.
    if (pReferences != nullptr && nPage >= 0 && nObject >= 0)
        return pReferences->m_objects.count({nPage, nObject}) > 0;
    CObjectPtr pKids = KidsOf(pElement);
    CObjectPtr pElementPg = pElement["Pg"];
    for (int i = 0, n = pKids.IsNull() ? 0 : pKids->GetSize(); i < n; ++i) {
        CObjectPtr pKid = pKids[i];
        if (pKid.IsNull() || !pKid->IsDictionary() || !IsName(pKid["Type"].Get(), "OBJR"))
            continue;
        CObjectPtr pPg = pKid["Pg"];
        if (pPg.IsNull())
            pPg = pElementPg;
        if (SameObject(pPg, pPage) && SameObject(pKid["Obj"], pObject))
            return true;
    }
    return false;
}

// Looks for a kid that refers to the marked content nMcid of a page, stream and owner. A null
// pStream and pOwner mean content of the page itself, the only content an integer kid can stand
// for. As with objects, index and scan must agree.
bool CValidator::HasMarkedContentReference(const CObjectPtr& pElement, const CObjectPtr& pPage,
                                           const CObjectPtr& pStream, const CObjectPtr& pOwner, int64_t nMcid) {
    const int64_t nPage = ReferenceKey(pPage), nStream = ReferenceKey(pStream), nOwner = ReferenceKey(pOwner);
    const SElementReferences* pReferences = ElementReferences(pElement);
    if (pReferences != nullptr && nPage >= 0 && nStream >= 0 && nOwner >= 0) {
        // For page 5, id 3, stream 12 and no owner, the keys tried are {5, 3, any, any} and {5, 3,
        // 12, any}. A null stream or owner is not tried as a value, since a reference that names
        // one cannot mean null.
        const auto& marked = pReferences->m_marked;
        if (nStream == 0 && nOwner == 0 && marked.count({nPage, nMcid, kPlainMcid, kPlainMcid}) > 0)
            return true;
        // A reference without Stm (or StmOwn) is one of any stream (or owner), one with it only
        // of that one.
        for (const int64_t s : {kAnyObject, nStream})
            for (const int64_t o : {kAnyObject, nOwner})
                if ((s == kAnyObject || s > 0) && (o == kAnyObject || o > 0) && marked.count({nPage, nMcid, s, o}) > 0)
                    return true;
        return false;
    }
    CObjectPtr pKids = KidsOf(pElement);
    CObjectPtr pElementPg = pElement["Pg"];
    for (int i = 0, n = pKids.IsNull() ? 0 : pKids->GetSize(); i < n; ++i) {
        CObjectPtr pKid = pKids[i];
        if (pKid.IsNull())
            continue;
        if (pKid->IsInteger()) {
            if (pKid->GetIntegerValue() == nMcid && pStream.IsNull() && pOwner.IsNull() &&
                SameObject(pElementPg, pPage))
                return true;
            continue;
        }
        if (!pKid->IsDictionary() || !IsName(pKid["Type"].Get(), "MCR"))
            continue;
        CObjectPtr pPg = pKid["Pg"];
        if (pPg.IsNull())
            pPg = pElementPg;
        CObjectPtr pId = pKid["MCID"];
        if (!SameObject(pPg, pPage) || pId.IsNull() || !pId->IsInteger() || pId->GetIntegerValue() != nMcid)
            continue;
        CObjectPtr pStm = pKid["Stm"];
        CObjectPtr pStmOwn = pKid["StmOwn"];
        // An absent Stm or StmOwn accepts any stream or owner; one that is present must be the
        // same object.
        if ((pStm.IsNull() || SameObject(pStm, pStream)) && (pStmOwn.IsNull() || SameObject(pStmOwn, pOwner)))
            return true;
    }
    return false;
}

// Elements of at least this many kids are checked through their references by key.
constexpr int kIndexedKids = 16;

// Builds, once per element, the sets of references by key that replace a scan of its kids for
// every query. Null tells the caller to scan. The sets are a picture of the kids at the first call
// and do not follow later changes.
const CValidator::SElementReferences* CValidator::ElementReferences(const CObjectPtr& pElement) {
    CObjectPtr pKids = KidsOf(pElement);
    // Few kids are cheap to scan, and a direct element has no number under which its sets could be
    // kept.
    if (pKids.IsNull() || pKids->GetSize() < kIndexedKids || !pElement->IsIndirect() || pElement->GetObjNumber() <= 0)
        return nullptr;
    // An entry that already exists is final: either complete sets, or m_bScanned as a note not to
    // try again.
    auto [it, bNew] = m_ElementReferences.try_emplace(pElement->GetObjNumber());
    SElementReferences& r = it->second;
    if (!bNew)
        return r.m_bScanned ? nullptr : &r;
    // The kids as the scans above read them.
    CObjectPtr pElementPg = pElement["Pg"];
    const int64_t nElementPage = ReferenceKey(pElementPg);
    // Inserts nothing itself: it sets m_bScanned when a key is -1, as no number can stand for a
    // direct object.
    auto add = [&](std::initializer_list<int64_t> keys) {
        for (const int64_t n : keys)
            if (n < 0 && n != kAnyObject && n != kPlainMcid)
                r.m_bScanned = true;
    };
    for (int i = 0, n = pKids->GetSize(); i < n && !r.m_bScanned; ++i) {
        CObjectPtr pKid = pKids[i];
        if (pKid.IsNull())
            continue;
        if (pKid->IsInteger()) {
            add({nElementPage});
            r.m_marked.insert({nElementPage, pKid->GetIntegerValue(), kPlainMcid, kPlainMcid});
            continue;
        }
        if (!pKid->IsDictionary())
            continue;
        CObjectPtr pType = pKid["Type"];
        const bool bObject = IsName(pType.Get(), "OBJR");
        if (!bObject && !IsName(pType.Get(), "MCR"))
            continue;
        CObjectPtr pPg = pKid["Pg"];
        // With no Pg on the kid or the element the key is 0, equal to that of a null page, just as
        // SameObject takes two nulls as the same.
        const int64_t nPage = pPg.IsNull() ? nElementPage : ReferenceKey(pPg);
        if (bObject) {
            const int64_t nObject = ReferenceKey(pKid["Obj"]);
            add({nPage, nObject});
            r.m_objects.insert({nPage, nObject});
            continue;
        }
        CObjectPtr pId = pKid["MCID"];
        // A reference without an integer MCID can match no query; the scan passes over it too.
        if (pId.IsNull() || !pId->IsInteger())
            continue;
        CObjectPtr pStm = pKid["Stm"];
        CObjectPtr pStmOwn = pKid["StmOwn"];
        // An absent Stm must not become the 0 of a null stream: it means any stream, not none.
        const int64_t nStream = pStm.IsNull() ? kAnyObject : ReferenceKey(pStm);
        const int64_t nOwner = pStmOwn.IsNull() ? kAnyObject : ReferenceKey(pStmOwn);
        add({nPage, nStream, nOwner});
        r.m_marked.insert({nPage, pId->GetIntegerValue(), nStream, nOwner});
    }
    // The loop stopped at the first kid without a key, so the sets are incomplete and would deny
    // later kids. They are emptied, and the entry stays as the note to scan.
    if (r.m_bScanned) {
        r.m_objects.clear();
        r.m_marked.clear();
        return nullptr;
    }
    return &r;
}

} // namespace PDF
