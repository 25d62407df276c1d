#include "pdf/document/nametree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/document/visited.h"
#include "pdf/objects/array.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

// Byte order: the common length by memcmp, then the shorter first.
int CompareKeys(const void* a, size_t na, const void* b, size_t nb) {
    const size_t n = std::min(na, nb);
    const int r = n == 0 ? 0 : std::memcmp(a, b, n);
    if (r != 0)
        return r;
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

const void* KeyData(const CString& s) {
    return s.GetData() != nullptr ? static_cast<const void*>(s.GetData()) : static_cast<const void*>("");
}

int CompareKeys(const CString& a, const CString& b) {
    return CompareKeys(a.GetData(), static_cast<size_t>(a.GetLength()), b.GetData(),
                       static_cast<size_t>(b.GetLength()));
}

// The string value of an element (the empty string for a missing one or another kind).
const CString& StringOf(const CObjectPtr& p) {
    static const CString empty;
    return !p.IsNull() && p->IsString() ? p->GetStringValue() : empty;
}

int64_t IntegerOf(const CObjectPtr& p) {
    return !p.IsNull() && (p->IsInteger() || p->IsReal()) ? p->GetIntegerValue() : 0;
}

CObjectPtr FindName(const CObjectPtr& pNode, const CString& key, int nDepth, CVisitedSet& visited) {
    if (pNode.IsNull() || !pNode->IsDictionary())
        return CObjectPtr();
    if (nDepth > kMaxTreeDepth) {
        BSE_TRACE("E", "PDF Document", "Name tree nested too deeply.");
        return CObjectPtr();
    }
    if (!visited.Enter(pNode)) {
        BSE_TRACE("E", "PDF Document", "Name tree node reached twice.");
        return CObjectPtr();
    }
    CObjectPtr pLimits = pNode["Limits"];
    if (!pLimits.IsNull() && pLimits->IsArray() && pLimits->GetSize() == 2) {
        if (CompareKeys(StringOf(pLimits[0]), key) > 0 || CompareKeys(StringOf(pLimits[1]), key) < 0)
            return CObjectPtr();
    }
    CObjectPtr pNames = pNode["Names"];
    if (!pNames.IsNull() && pNames->IsArray()) {
        const int n = pNames->GetSize();
        for (int i = 0; i < n; i += 2) {
            CObjectPtr pKey = pNames[i];
            if (!pKey.IsNull() && pKey->IsString() && CompareKeys(pKey->GetStringValue(), key) == 0)
                return pNames[i + 1];
        }
        return CObjectPtr();
    }
    CObjectPtr pKids = pNode["Kids"];
    if (!pKids.IsNull() && pKids->IsArray()) {
        const int n = pKids->GetSize();
        for (int i = 0; i < n; ++i) {
            CObjectPtr p = FindName(pKids[i], key, nDepth + 1, visited);
            if (!p.IsNull())
                return p;
        }
    }
    return CObjectPtr();
}

CObjectPtr FindNumber(const CObjectPtr& pNode, int nNumber, int& nFoundKey, int nDepth, CVisitedSet& visited) {
    if (pNode.IsNull() || !pNode->IsDictionary())
        return CObjectPtr();
    if (nDepth > kMaxTreeDepth) {
        BSE_TRACE("E", "PDF Document", "Number tree nested too deeply.");
        return CObjectPtr();
    }
    if (!visited.Enter(pNode)) {
        BSE_TRACE("E", "PDF Document", "Number tree node reached twice.");
        return CObjectPtr();
    }
    CObjectPtr pLimits = pNode["Limits"];
    if (!pLimits.IsNull() && pLimits->IsArray() && pLimits->GetSize() == 2) {
        if (IntegerOf(pLimits[1]) < nNumber || nNumber < IntegerOf(pLimits[0]))
            return CObjectPtr();
    }
    CObjectPtr pNums = pNode["Nums"];
    if (!pNums.IsNull() && pNums->IsArray()) {
        const int s = pNums->GetSize();
        for (int i = 0; i < s; i += 2) {
            const int64_t k = IntegerOf(pNums[i]);
            const int64_t next = i + 2 < s ? IntegerOf(pNums[i + 2]) : 2147483647;
            if (nNumber < next && k <= nNumber) {
                nFoundKey = static_cast<int>(k);
                return pNums[i + 1];
            }
        }
        return CObjectPtr();
    }
    CObjectPtr pKids = pNode["Kids"];
    if (!pKids.IsNull() && pKids->IsArray()) {
        const int n = pKids->GetSize();
        for (int i = 0; i < n; ++i) {
            CObjectPtr p = FindNumber(pKids[i], nNumber, nFoundKey, nDepth + 1, visited);
            if (!p.IsNull())
                return p;
        }
    }
    return CObjectPtr();
}

} // namespace

CObjectPtr FindNameTreeEntry(const CObjectPtr& pRoot, const CString& key) {
    CVisitedSet visited;
    return FindName(pRoot, key, 0, visited);
}

CObjectPtr FindNumberTreeEntry(const CObjectPtr& pRoot, int nNumber, int& nFoundKey) {
    CVisitedSet visited;
    return FindNumber(pRoot, nNumber, nFoundKey, 0, visited);
}

PDF::CObject* COutputNameTree::Lookup(const CString& name) const {
    return static_cast<PDF::CObject*>(m_map.Lookup(KeyData(name), static_cast<size_t>(name.GetLength())));
}

bool COutputNameTree::SetAt(const CString& name, PDF::CObject* pValue) {
    if (!BSE::IsNull(pValue))
        pValue->AddRef();
    const size_t n = static_cast<size_t>(name.GetLength());
    const int nPos = m_map.LookupPosition(KeyData(name), n);
    if (nPos >= 0) {
        auto* pOld = static_cast<PDF::CObject*>(m_map.GetValueAt(nPos));
        m_map.SetValueAt(nPos, BSE::IsNull(pValue) ? nullptr : pValue);
        if (pOld != nullptr)
            pOld->Release();
    } else {
        m_map.SetAt(KeyData(name), n, BSE::IsNull(pValue) ? nullptr : pValue);
    }
    return true;
}

bool COutputNameTree::AddUnique(CTextString& name, PDF::CObject* pValue) {
    if (m_map.LookupPosition(KeyData(name), static_cast<size_t>(name.GetLength())) < 0)
        return SetAt(name, pValue);
    const int nLength = name.GetLength();
    for (int n = 0; n <= 32768; ++n) {
        name.SetLength(nLength);
        char szSuffix[16];
        std::snprintf(szSuffix, sizeof szSuffix, " (%d)", n);
        name.Append(szSuffix);
        if (m_map.LookupPosition(KeyData(name), static_cast<size_t>(name.GetLength())) < 0)
            return SetAt(name, pValue);
    }
    return false;
}

bool COutputNameTree::Remove(const CString& name) {
    const size_t n = static_cast<size_t>(name.GetLength());
    if (m_map.LookupPosition(KeyData(name), n) < 0)
        return false;
    auto* pOld = static_cast<PDF::CObject*>(m_map.RemoveKey(KeyData(name), n));
    if (pOld != nullptr)
        pOld->Release();
    return true;
}

void COutputNameTree::RemoveAll() {
    for (int i = m_map.GetStartPosition(); i < m_map.GetEndPosition(); i = m_map.GetNextPosition(i)) {
        auto* p = static_cast<PDF::CObject*>(m_map.GetValueAt(i));
        if (p != nullptr)
            p->Release();
    }
    m_map.RemoveAll();
    m_pDocument = nullptr;
    m_pRoot = nullptr;
}

bool COutputNameTree::Load(PDF::CObject* pObject, CDocument* pDocument) {
    (void)pObject, (void)pDocument;
    BSE_TRACE("D", "Output name tree", "TODO: COutputNameTree::Load()");
    return false;
}

PDF::CObject* COutputNameTree::Save(CDocument* pDocument) {
    if (pDocument != nullptr)
        m_pDocument = pDocument;
    CSemanticObject::Save(pDocument);
    m_pRoot = nullptr;
    CFileImpl* pFile = m_pDocument != nullptr ? m_pDocument->GetFile() : nullptr;
    struct SEntry {
        const unsigned char* m_pKey;
        size_t m_nLength;
        PDF::CObject* m_pValue;
    };
    std::vector<SEntry> entries;
    entries.reserve(static_cast<size_t>(m_map.GetCount()));
    for (int i = m_map.GetStartPosition(); i < m_map.GetEndPosition(); i = m_map.GetNextPosition(i)) {
        size_t n = 0;
        const void* pKey = m_map.GetKeyAt(i, &n);
        if (pKey != nullptr)
            entries.push_back({static_cast<const unsigned char*>(pKey), n, static_cast<PDF::CObject*>(m_map.GetValueAt(i))});
    }
    const int N = static_cast<int>(entries.size());
    if (N == 0 || pFile == nullptr)
        return nullptr;
    std::sort(entries.begin(), entries.end(), [](const SEntry& a, const SEntry& b) {
        return CompareKeys(a.m_pKey, a.m_nLength, b.m_pKey, b.m_nLength) < 0;
    });
    auto keyObject = [&](int i) {
        return CObjectPtr(new CStringObject(entries[static_cast<size_t>(i)].m_pKey,
                                            static_cast<int>(entries[static_cast<size_t>(i)].m_nLength)));
    };
    constexpr int kLevels = 20;
    constexpr int kFanOut = 64;
    CObjectPtr stack[kLevels + 1];
    int first[kLevels + 1] = {}; // the index of the first entry below the open node of a level
    int i = 0;
    int L = 0;
    for (;;) {
        if (i == N && stack[L].IsNull()) {
            m_pRoot = L > 0 ? stack[L - 1] : CObjectPtr();
            break;
        }
        if (L == 0) {
            CObjectPtr pLeaf = pFile->CreateIndirectObject(0, 0, 3);
            if (pLeaf.IsNull())
                return nullptr;
            const int e = std::min(N, i + kFanOut);
            CObjectPtr pNames(new CArrayObject());
            pNames->SetSize(2 * (e - i));
            for (int k = i; k < e; ++k) {
                pNames->SetAt(2 * (k - i), keyObject(k));
                pNames->SetAt(2 * (k - i) + 1, CObjectPtr(entries[static_cast<size_t>(k)].m_pValue));
            }
            pLeaf->AddEntry("Names", pNames);
            if (e < N || !stack[1].IsNull()) {
                CObjectPtr pLimits(new CArrayObject());
                pLimits->Add(keyObject(i));
                pLimits->Add(keyObject(e - 1));
                pLeaf->AddEntry("Limits", pLimits);
            }
            first[0] = i;
            i = e;
            pLeaf->Flush(true);
            stack[0] = pLeaf;
            L = 1;
            continue;
        }
        if (L >= kLevels)
            return nullptr; // cannot happen: 64^20 entries
        if (stack[L].IsNull()) {
            stack[L] = pFile->CreateIndirectObject(0, 0, 3);
            if (stack[L].IsNull())
                return nullptr;
            stack[L]->AddEntry("Kids", CObjectPtr(new CArrayObject()));
            first[L] = first[L - 1];
        }
        CObjectPtr pKids = stack[L]["Kids"];
        if (!stack[L - 1].IsNull()) {
            pKids->Add(stack[L - 1]);
            stack[L - 1] = nullptr;
        }
        if (pKids->GetSize() == kFanOut || i == N) {
            if (!(i == N && stack[L + 1].IsNull())) {
                CObjectPtr pLimits(new CArrayObject());
                pLimits->Add(keyObject(first[L]));
                pLimits->Add(keyObject(i - 1));
                stack[L]->AddEntry("Limits", pLimits);
            }
            stack[L]->Flush(true);
            ++L;
        } else {
            --L;
        }
    }
    m_pObject = m_pRoot;
    return m_pRoot.Get();
}

} // namespace PDF
