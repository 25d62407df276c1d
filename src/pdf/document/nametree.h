// Name trees and number trees: lookups by key, and a name tree collected in memory and
// written into a document's file.
//
// Keys compare as byte strings (memcmp over the common length, then the shorter first);
// nothing is decoded or case-folded.
//
// The lookups follow Kids at most kMaxTreeDepth levels deep and enter no node twice in one
// lookup (a node reached again, through a Kids cycle or shared kids, is skipped), so any
// tree, however hostile, is searched in time bounded by its number of nodes.
//
// A tree looked up once per object (the structure's parent tree, once per annotation, page
// and form) is read through a CNumberTreeIndex: one walk of the tree, then a binary search per
// lookup.
#pragma once

#include <cstdint>
#include <vector>

#include "base/map.h"
#include "pdf/document/semantic.h"
#include "pdf/objects/string.h"
#include "pdf/objects/textstring.h"

namespace PDF {

constexpr int kMaxTreeDepth = 64;

// The value stored for the key below the root, or null. A node whose two-element Limits
// exclude the key answers null; a node with Names is answered from them alone.
CObjectPtr FindNameTreeEntry(const CObjectPtr& pRoot, const CString& key);
// The value of the entry with the greatest key not above the number within the leaf whose
// Limits admit it; its key goes to nFoundKey. Null when none.
CObjectPtr FindNumberTreeEntry(const CObjectPtr& pRoot, int nNumber, int& nFoundKey);

// The entries of one number tree by key, made by one walk of the tree: Find answers what
// FindNumberTreeEntry answers when the entry it finds has the key asked for, and null
// otherwise (no entry in force, or one of a lower key), for every tree and key: unsorted or
// repeated keys, Limits that exclude keys, null values and Kids deeper than kMaxTreeDepth
// included. A tree whose walk reaches a node a second time other than through a cycle back to
// a node above it (shared kids) is looked up by FindNumberTreeEntry each time instead, since
// which path such a lookup takes depends on the key. The tree is read when the index is made:
// a tree changed afterwards needs a new index.
class CNumberTreeIndex {
public:
    explicit CNumberTreeIndex(const CObjectPtr& pRoot);

    CObjectPtr Find(int nKey);
    // Whether the index was made of this root (both null, or the same object).
    bool IsOf(const CObjectPtr& pRoot) const;

private:
    struct SEntry {
        int m_nKey;
        uint32_t m_nLeaf; // in m_leaves
        uint32_t m_nPosition; // of the key in the leaf's Nums
    };
    struct SWalk; // the walk that makes the index

    CObjectPtr m_pRoot;
    bool m_bPerLookup = false; // looked up by FindNumberTreeEntry
    std::vector<CObjectPtr> m_leaves; // the Nums arrays with entries in force
    std::vector<SEntry> m_entries; // sorted by key
};

// Name and value pairs collected in memory, written as a balanced name tree of at most 64
// pairs per leaf and 64 kids per node.
class COutputNameTree : public CSemanticObject {
public:
    COutputNameTree() = default;

    // The value stored under the name (borrowed), or null.
    PDF::CObject* Lookup(const CString& name) const;
    // Stores the value (a reference taken; a value stored before under the name released).
    bool SetAt(const CString& name, PDF::CObject* pValue);
    // Stores under the name, or when it is taken under the first free "name (n)" for
    // n = 0 .. 32768; the name then holds the form used. False when every form is taken.
    bool AddUnique(CTextString& name, PDF::CObject* pValue);
    // Takes the name out together with its value; false when it is not there.
    bool Remove(const CString& name);
    // Releases every value, empties the map and forgets the document.
    void RemoveAll();
    int GetCount() const { return m_map.GetCount(); }

    // Not supported: traced, false.
    bool Load(PDF::CObject* pObject, CDocument* pDocument) override;
    // Writes the whole map as a name tree into the document's file (the one remembered when
    // none is given); the root (borrowed), or null for an empty map or without a document.
    PDF::CObject* Save(CDocument* pDocument) override;

protected:
    ~COutputNameTree() override { RemoveAll(); }

private:
    BSE::CBasicMap m_map;
    CDocument* m_pDocument = nullptr;
    CObjectPtr m_pRoot; // the last root written
};

} // namespace PDF
