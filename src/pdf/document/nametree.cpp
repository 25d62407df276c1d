/*
 * Searches name and number trees from the root down, and builds a name tree bottom-up from pairs
 * held in a map. The two recursive searches share one pattern: leave out a node by its Limits,
 * answer from a leaf array if there is one, otherwise try the kids in order until one gives a
 * non-null value. CNumberTreeIndex must give the same answers as the number search, so its walk
 * mirrors that search step by step; a change to FindNumber needs the matching change in SWalk.
 * COutputNameTree owns one reference per stored value, and Save sorts the pairs before it writes
 * nodes.
 */
#include "pdf/document/nametree.h"

#include <algorithm>
#include <cstdio>
#include <climits>
#include <cstring>
#include <iterator>
#include <map>
#include <unordered_set>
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
    // memcmp must not be given a null pointer even for zero bytes, and an empty string may have
    // one. Bytes compare unsigned: "ab" comes before "abc", and 0x7F before 0x80.
    const size_t n = std::min(na, nb);
    const int r = n == 0 ? 0 : std::memcmp(a, b, n);
    if (r != 0)
        return r;
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

// Gives the map a non-null address even for a string without data; the length passed beside it
// stays 0.
const void* KeyData(const CString& s) {
    return s.GetData() != nullptr ? static_cast<const void*>(s.GetData()) : static_cast<const void*>("");
}

int CompareKeys(const CString& a, const CString& b) {
    return CompareKeys(a.GetData(), static_cast<size_t>(a.GetLength()), b.GetData(),
                       static_cast<size_t>(b.GetLength()));
}

// The string value of an element (the empty string for a missing one or another kind).
const CString& StringOf(const CObjectPtr& p) {
    // Static because a reference to it is returned.
    static const CString empty;
    return !p.IsNull() && p->IsString() ? p->GetStringValue() : empty;
}

// A key or limit that is not a number counts as 0, so it takes part in the comparisons like a real
// 0.
int64_t IntegerOf(const CObjectPtr& p) {
    return !p.IsNull() && (p->IsInteger() || p->IsReal()) ? p->GetIntegerValue() : 0;
}

// The visited set is shared by the whole recursion, so a node entered below one kid is not entered
// again below another. The root has depth 0, and nodes down to depth kMaxTreeDepth are still
// searched.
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
        // With Limits (b) and (d) the key "c" passes, while "da" is left out because it sorts
        // after "d". A limit that is not a string reads as empty, and an empty upper limit shuts
        // out every key but the empty one.
        if (CompareKeys(StringOf(pLimits[0]), key) > 0 || CompareKeys(StringOf(pLimits[1]), key) < 0)
            return CObjectPtr();
    }
    CObjectPtr pNames = pNode["Names"];
    if (!pNames.IsNull() && pNames->IsArray()) {
        const int n = pNames->GetSize();
        // A linear scan rather than a binary search, so names in the wrong order are still found;
        // of repeated names the first answers.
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
            // A null answer does not end the search: siblings may have overlapping Limits, and an
            // entry found with a null value looks the same as no entry.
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
            // An entry covers the numbers from its key up to just before the next key. In [3 a 7
            // b] the number 5 gives a with nFoundKey 3. Of two equal neighbouring keys the first
            // covers nothing, so the second answers.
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

// One walk of the whole tree, as each lookup walks it but without leaving out the nodes whose
// Limits exclude the key: a node's keys are bounded by the Limits on its path instead. A lookup
// ends at the first leaf in which an entry is in force for its key (the entry of the greatest
// key not above it, before the next entry's key) unless that entry's value is null: such keys
// are decided, and the keys of entries whose key is the one the lookup reports are the index.
struct CNumberTreeIndex::SWalk {
    // Disjoint ranges of integers (both ends included), merged as they are added.
    class CIntervals {
    public:
        // The ranges are disjoint, so only the last one that starts at or below n can hold it.
        bool Contains(int64_t n) const {
            auto it = m_ranges.upper_bound(n);
            return it != m_ranges.begin() && std::prev(it)->second >= n;
        }
        // Also joins ranges that merely touch: with 1..3 held, adding 4..6 leaves the single range
        // 1..6. The bounds stay near the int range, so the steps of one cannot overflow 64 bits.
        void Add(int64_t nFirst, int64_t nLast) {
            auto it = m_ranges.upper_bound(nFirst);
            if (it != m_ranges.begin() && std::prev(it)->second >= nFirst - 1) {
                --it;
                nFirst = it->first;
            }
            while (it != m_ranges.end() && it->first <= nLast + 1) {
                nLast = std::max(nLast, it->second);
                it = m_ranges.erase(it);
            }
            m_ranges.emplace(nFirst, nLast);
        }
        // Calls f(first, last) for each range of numbers within [nFirst, nLast] not held.
        template <class F> void ForEachGap(int64_t nFirst, int64_t nLast, F f) const {
            // With 3..5 and 8..9 held, a query for 1..10 calls f for 1..2, 6..7 and 10..10. f must
            // not change this set, since the iterator stays in use across the calls.
            auto it = m_ranges.upper_bound(nFirst);
            int64_t n = nFirst;
            if (it != m_ranges.begin())
                n = std::max(n, std::prev(it)->second + 1);
            for (; n <= nLast; ++it) {
                if (it == m_ranges.end() || it->first > nLast) {
                    f(n, nLast);
                    return;
                }
                if (it->first > n)
                    f(n, it->first - 1);
                n = std::max(n, it->second + 1);
            }
        }

    private:
        std::map<int64_t, int64_t> m_ranges; // first -> last
    };

    CNumberTreeIndex& m_index;
    // Numbers for which an earlier leaf already gives a non-null value; later leaves cannot change
    // their answer.
    CIntervals m_decided;
    std::unordered_set<uintptr_t> m_entered; // ObjectKey of the nodes walked
    std::vector<uintptr_t> m_path; // ObjectKey of the node walked and those above it

    // The null, kind and depth tests come before the node is marked as entered, in the order
    // FindNumber has them. Once m_bPerLookup is set the rest of the walk is pointless and every
    // call returns at once.
    void Node(const CObjectPtr& pNode, int nDepth, int64_t nLow, int64_t nHigh) {
        if (m_index.m_bPerLookup || pNode.IsNull() || !pNode->IsDictionary() || nDepth > kMaxTreeDepth)
            return;
        const uintptr_t nKey = ObjectKey(pNode.Get());
        // A node that is its own ancestor can be skipped for good: a lookup that reaches it again
        // has already entered it on the way down.
        if (!m_entered.insert(nKey).second) {
            // Met again through shared kids (not a cycle back up the path): a lookup skips it or
            // not depending on the path the key led it along before.
            if (std::find(m_path.begin(), m_path.end(), nKey) == m_path.end())
                m_index.m_bPerLookup = true;
            return;
        }
        CObjectPtr pLimits = pNode["Limits"];
        if (!pLimits.IsNull() && pLimits->IsArray() && pLimits->GetSize() == 2) {
            // A lookup reaches a leaf only if every Limits on the path admits the number, hence
            // the intersection. An empty one (nLow above nHigh) does not stop the walk, because
            // shared kids must still be noticed.
            nLow = std::max(nLow, IntegerOf(pLimits[0]));
            nHigh = std::min(nHigh, IntegerOf(pLimits[1]));
        }
        CObjectPtr pNums = pNode["Nums"];
        if (!pNums.IsNull() && pNums->IsArray()) {
            Leaf(pNums, nLow, nHigh);
            return;
        }
        CObjectPtr pKids = pNode["Kids"];
        if (pKids.IsNull() || !pKids->IsArray())
            return;
        m_path.push_back(nKey);
        const int n = pKids->GetSize();
        for (int i = 0; i < n; ++i)
            Node(pKids[i], nDepth + 1, nLow, nHigh);
        m_path.pop_back();
    }

    void Leaf(const CObjectPtr& pNums, int64_t nLow, int64_t nHigh) {
        // Only int keys can be asked for, whereas limits read from the tree may be wider.
        nLow = std::max<int64_t>(nLow, INT_MIN);
        nHigh = std::min<int64_t>(nHigh, INT_MAX);
        CIntervals inForce; // the keys of the entries before
        // The position this leaf will have if it is kept; it is appended only when an entry refers
        // to it, after the loop.
        const auto nLeaf = static_cast<uint32_t>(m_index.m_leaves.size());
        bool bUsed = false;
        const int s = pNums->GetSize();
        for (int i = 0; i < s && nLow <= nHigh; i += 2) {
            const int64_t k = IntegerOf(pNums[i]);
            const int64_t next = i + 2 < s ? IntegerOf(pNums[i + 2]) : INT_MAX;
            // For [1 a 5 b] within 1..9 the entries cover 1..4 and 5..9. Both keys are indexed,
            // and Find(3) gives null because the entry covering 3 has key 1.
            const int64_t nFirst = std::max(k, nLow), nLast = std::min(next - 1, nHigh);
            if (nFirst > nLast)
                continue;
            // A null value leaves its numbers undecided, as the lookup then goes on to later
            // leaves. They still join inForce below, because within this leaf the first covering
            // entry ends the scan.
            if (!pNums[i + 1].IsNull()) {
                // Narrowed as FindNumber narrows nFoundKey, since the index has to hold the key a
                // lookup would report.
                const int nReported = static_cast<int>(k);
                if (nReported >= nFirst && nReported <= nLast && !inForce.Contains(nReported) &&
                    !m_decided.Contains(nReported)) {
                    m_index.m_entries.push_back({nReported, nLeaf, static_cast<uint32_t>(i)});
                    bUsed = true;
                }
                inForce.ForEachGap(nFirst, nLast, [&](int64_t a, int64_t b) { m_decided.Add(a, b); });
            }
            inForce.Add(nFirst, nLast);
        }
        if (bUsed)
            m_index.m_leaves.push_back(pNums);
    }
};

CNumberTreeIndex::CNumberTreeIndex(const CObjectPtr& pRoot) : m_pRoot(pRoot) {
    SWalk walk{*this, {}, {}, {}};
    walk.Node(pRoot, 0, INT64_MIN, INT64_MAX);
    // The walk stopped part way, so what it collected is incomplete and must not be used.
    if (m_bPerLookup) {
        m_leaves.clear();
        m_entries.clear();
        return;
    }
    // No key occurs twice, because an indexed key is decided at once; the unstable sort therefore
    // has no ties to settle.
    std::sort(m_entries.begin(), m_entries.end(), [](const SEntry& a, const SEntry& b) { return a.m_nKey < b.m_nKey; });
    m_entries.shrink_to_fit();
    m_leaves.shrink_to_fit();
}

CObjectPtr CNumberTreeIndex::Find(int nKey) {
    if (m_bPerLookup) {
        int nFound = 0;
        CObjectPtr p = FindNumberTreeEntry(m_pRoot, nKey, nFound);
        // The plain lookup also returns entries with a lower key, which do not count as a match
        // here.
        return !p.IsNull() && nFound == nKey ? p : CObjectPtr();
    }
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), nKey,
                               [](const SEntry& e, int n) { return e.m_nKey < n; });
    if (it == m_entries.end() || it->m_nKey != nKey)
        return CObjectPtr();
    return m_leaves[it->m_nLeaf][static_cast<int>(it->m_nPosition) + 1];
}

bool CNumberTreeIndex::IsOf(const CObjectPtr& pRoot) const {
    return m_pRoot.IsNull() ? pRoot.IsNull() : IsSameObject(m_pRoot.Get(), pRoot.Get());
}

PDF::CObject* COutputNameTree::Lookup(const CString& name) const {
    return static_cast<PDF::CObject*>(m_map.Lookup(KeyData(name), static_cast<size_t>(name.GetLength())));
}

// The new reference is taken before the old one is released, so storing the same object again
// cannot destroy it. A null value still occupies the name, though Lookup then answers null.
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

// Tests positions rather than values, so a name stored with null counts as taken. If "Fig" is
// taken, "Fig (0)" is tried, then "Fig (1)"; each round first cuts the name back to its original
// length. After false the name keeps the last suffix tried.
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

// The map holds bare pointers, so the references taken by SetAt have to be given back before it is
// emptied.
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
    // Keys and values are borrowed from the map, which must not change while the tree is written.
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
    // The map's order is no key order, while the Limits below take the first and last entry of a
    // run as its bounds.
    std::sort(entries.begin(), entries.end(), [](const SEntry& a, const SEntry& b) {
        return CompareKeys(a.m_pKey, a.m_nLength, b.m_pKey, b.m_nLength) < 0;
    });
    auto keyObject = [&](int i) {
        return CObjectPtr(new CStringObject(entries[static_cast<size_t>(i)].m_pKey,
                                            static_cast<int>(entries[static_cast<size_t>(i)].m_nLength)));
    };
    constexpr int kLevels = 20;
    constexpr int kFanOut = 64;
    // One slot more than the levels used, because closing a node looks at the level above it.
    CObjectPtr stack[kLevels + 1];
    int first[kLevels + 1] = {}; // the index of the first entry below the open node of a level
    int i = 0;
    int L = 0;
    // stack[L] is the open node of level L, with leaves at level 0; the loop climbs to hand a
    // finished node to its parent and descends for more. With 130 entries it writes leaves of 64,
    // 64 and 2, each added to the same level 1 node, which becomes the root. With 10 entries the
    // single leaf is the root.
    for (;;) {
        // All entries are written and no node is open here, so the node just finished one level
        // below holds everything.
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
            // A root carries no Limits. The leaf is the root only if it takes the last entries and
            // no parent was opened for earlier leaves.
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
            // Marks the lower level as free, so that the next node there is created anew.
            stack[L - 1] = nullptr;
        }
        // A node is closed when it has 64 kids or nothing is left to add; otherwise the loop goes
        // down for another kid. The last node without an open parent is the root and gets no
        // Limits.
        if (pKids->GetSize() == kFanOut || i == N) {
            if (!(i == N && stack[L + 1].IsNull())) {
                CObjectPtr pLimits(new CArrayObject());
                pLimits->Add(keyObject(first[L]));
                pLimits->Add(keyObject(i - 1));
                stack[L]->AddEntry("Limits", pLimits);
            }
            // Flushed only when complete: no kid or Limits is added to the node afterwards.
            stack[L]->Flush(true);
            ++L;
        } else {
            --L;
        }
    }
    // The member keeps the root alive for the caller, who receives a bare pointer.
    m_pObject = m_pRoot;
    return m_pRoot.Get();
}

} // namespace PDF
