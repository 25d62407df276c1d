// The page tree of a document: counts pages, finds page n and the number of a page object,
// and appends pages to a tree kept balanced with a fan-out of 20.
//
// What the walks learn stays in the tree's own tables, never in the user data of the PDF
// objects (which belongs to the colour spaces and fonts built over them): the object number
// of each page by index, and the kind each indirect node was found to be (page leaf or
// intermediate node). A page leaf known as such is not asked for Kids again. A document's tree
// is counted by one walk that mends it (Counts, Kids, Parents); a node listed twice, by one
// parent or by two, is walked each time, so its pages count twice as viewers read them, while
// a node met again on its own path closes a cycle: it is reported with 0x80410403 by the
// lookups and dropped by the counting walk. Walks go at most kMaxPageTreeDepth levels deep and
// visit at most a few kids per object of the file, so a Kids cycle, a node shared by many
// parents or a tree that repeats its kids level by level ends in bounded time.
//
// A node of the last level that appends filled lies complete until the tree is written: its
// Kids are the pages appended into it, so the tree keeps only the index of its first page and
// empties the array (which would hold a handle of each page), and fills it again from the page
// numbers before a walk or the write reads it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "pdf/objects/compliance.h"
#include "pdf/objects/object.h"

namespace PDF {

class CDocument;
class CFileImpl;

constexpr int kMaxPageTreeDepth = 256;

class CBTree {
public:
    // Counts the pages (repairing the tree when the root has no usable Count) and sizes the
    // page-number table.
    CBTree(CFileImpl* pFile, CDocument* pDocument, const CCompliance* pCompliance);
    virtual ~CBTree();
    CBTree(const CBTree&) = delete;
    CBTree& operator=(const CBTree&) = delete;

    // The root's Count when it is an integer between 0 and the file's object count; otherwise
    // the pages are counted, every intermediate node gets its Count and the root's is stored.
    // 0 without Pages. Found once; appends add to it.
    int GetCount();
    // Counts a document's tree by walking it whatever its root's Count says, mending what the
    // walk finds wrong (a node's Count, Kids naming no node, a Parent, a Kids cycle), so that
    // every page it counts can be found; each kind of repair is reported once. Nothing for a
    // tree without Kids at its root, or one not of a document.
    void Mend();
    // Page number n (from 1), or null.
    CObjectPtr GetPage(int nIndex);
    // The number of a page object, 0 when it is no page of this tree. A tree read from a file
    // answers from its index (built when first asked, by one walk) without reading any object;
    // a tree appended to searches for what its index does not hold until it is indexed again.
    int GetIndexOf(const CObjectPtr& pPage);
    // The sorted index by object number that GetIndexOf searches first, made by one walk of the
    // tree that records every page's number; always true.
    bool BuildIndex();
    // True when the object is a page the tree lists, answered from the object numbers the
    // tree's walks have recorded, without loading anything (a listed page is a dictionary, no
    // stream); false when it is not listed or not every page's number is known yet.
    bool IsKnownPage(CObject* pObject);
    // A new locked page dictionary (Type /Page; Tabs /S for PDF/A-2a and -3a).
    CObjectPtr CreatePageObject();
    // The same for the copy target of a page of another file. A source that is an object of
    // another kind (IsOfAnotherKindThanPage) gets a page object of its own, not its copy
    // (PageObjectOfAnotherKind's).
    CObjectPtr CreatePageObject(const CObjectPtr& pSourcePage);
    // The page object made for a source page of another kind, made (locked) on the first
    // request: destinations naming the source before its page is copied go to it.
    CObjectPtr PageObjectOfAnotherKind(const CObjectPtr& pSourcePage);
    // Whether a page of the tree is an object of another kind (a damaged tree naming a font, a
    // descriptor, an image: a stream, or another Type), which viewers read as an empty page
    // while it stays what it is wherever else it is named.
    static bool IsOfAnotherKindThanPage(CObject* pPage);
    // The same for a page of this tree, from what its walks recorded (without loading the page
    // where they did).
    bool IsPageOfAnotherKind(CObject* pPage);
    // Appends after the last page (a Pages root is made when the catalog has none), gives the
    // page a MediaBox and Resources when it inherits none, writes it out; positive on
    // success, 0 on failure.
    int AppendPage(const CObjectPtr& pPage);
    // Writes the changed part of the tree.
    void Flush();
    // Fetches every page not yet known, from the last to the first; always true.
    bool LoadAllPages();

    // The root node (the catalog's Pages), or null.
    CObjectPtr GetRoot();

private:
    // A complete last-level node: its number and the index of its first page (0 once filled
    // again).
    struct SParked {
        int m_nNode;
        int m_nFirst;
    };
    // (A leaf of another kind is one IsOfAnotherKindThanPage tells.)
    enum ENodeKind : uint8_t { eUnknown = 0, ePageLeaf = 1, eTreeNode = 2, eLeafOfAnotherKind = 3 };
    static bool IsLeafKind(uint8_t nKind) { return nKind == ePageLeaf || nKind == eLeafOfAnotherKind; }
    // The kind of a leaf that the walks reach (its value loaded), kept where it was known.
    uint8_t LeafKind(CObject* pNode) const;
    struct SWalk; // the state of one walk
    class CEntered;

    CObjectPtr GetCatalog();
    // The number of the page, found by walking the tree (a null page: the whole tree, recording
    // every page's number); 0 when the tree does not list it.
    int Search(const CObjectPtr& pPage);
    // The index holds every page's number for the count as it is.
    bool IsIndexCurrent() const;
    // The object of page nIndex, whose number is known.
    CObjectPtr KnownPage(int nIndex);
    // The node's Kids, filled again first when the node was parked.
    CObjectPtr KidsOf(CObject* pNode);
    // Empties the Kids of a full last-level node when they are the last pages appended.
    void Park(CObject* pNode);
    // The first record of m_parked with that node number or a larger one.
    std::vector<SParked>::iterator FindParked(int nNode);
    uint8_t GetKind(CObject* pNode) const;
    void SetKind(CObject* pNode, uint8_t nKind);
    void RecordPage(int nIndex, CObject* pPage, bool bGrow);
    void ReportInvalidNode(CObject* pNode);
    // Tells the file's listeners that an entry of the kind of nCode was mended.
    void ReportRepair(uint32_t nCode);
    // A kid that is an object the file holds but cannot read becomes an empty page under
    // pParent, reported; false (nothing changed) for any other kid.
    bool ReadAsLostPage(CObject* pKid, CObject* pParent);
    // A page whose Parent is missing or no dictionary takes the node that lists it as its
    // parent (what it inherits comes from there, as viewers read the tree), reported.
    void RepairPageParent(CObject* pPage, CObject* pParent);
    // Counts the tree by walking it, mending what it finds wrong; the number of pages.
    int Recount(CObject* pRoot);
    // An intermediate node (met by the walk) whose Kids array is empty.
    bool IsEmptyNode(CObject* pNode);
    // Counts one kid's visit against the walk's bound; false once the walk has made too many.
    bool Step(SWalk& walk);
    bool Locate(SWalk& walk, CObject* pKid, CObject* pParent, int nFirst, int& nCount);
    void CountSubtree(SWalk& walk, CObject* pKid, CObject* pParent, int nFirst, int& nCount);
    CObjectPtr Insert(CObject* pNode, int nLevel);
    CObjectPtr NewNode(CObject* pParent);
    void FlushNode(CObject* pNode, std::vector<uint8_t>& flushed, int nDepth);
    int GetObjectCount();

    CFileImpl* m_pFile;
    CDocument* m_pDocument;
    const CCompliance* m_pCompliance;
    std::vector<int> m_pageNumbers;   // entry i: object number of page i (0 unknown)
    int m_nSearchIndex = 0;
    CObjectPtr m_pCurrentPage;
    std::vector<std::pair<int, int>> m_sortedIndex; // {object number, page index}
    int m_nDepth = 1;
    int m_nCount = -1; // the page count once found
    int m_nNumbersKnown = 0; // pages 1 .. this have a recorded object number (IsKnownPage)
    bool m_bIndexComplete = false; // m_sortedIndex holds the number of every page it counts
    bool m_bAppended = false;      // pages were appended (the tree of a new document)
    bool m_bWalkedWhole = false;   // one walk of the whole tree has recorded every page it reached
    unsigned m_nRepairsReported = 0; // the kinds of mended entries told to the file's listeners
    // The kind of each object number, two bits each.
    static constexpr unsigned kKindsPerByte = 4;
    std::vector<uint8_t> m_kinds;
    // The page objects made for source pages of another kind, by source object number (one
    // source file per target tree).
    std::unordered_map<int, CObjectPtr> m_pagesOfAnotherKind;
    std::vector<SParked> m_parked;    // by node number (appended nodes come in rising numbers)
};

} // namespace PDF
