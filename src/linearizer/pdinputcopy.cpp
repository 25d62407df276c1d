// The page copies of the input document by the walk they take: the page tree with its
// structure (CopyPageTree), the pages by index (CopyPagesByIndex) and the flattened pages in
// the order of a tree walk (CopyPagesByTree). The per-page writing is WritePage
// (pdinputdoc.cpp): an object is written only after its references were resolved.
//
// A walk of the tree is first checked against the page list (the pages the page-tree reader
// found, which also decides page lookups): only when the walk reaches exactly the pages of the
// list, in its order, does a copy follow the tree; otherwise the pages are copied flat by index
// ("page tree and page list differ: pages copied by index\n").
#include <algorithm>
#include <unordered_set>

#include "linearizer/pdcopyobj.h"
#include "linearizer/pddiag.h"
#include "linearizer/pdinputdoc.h"
#include "base/limits.h"

namespace {

constexpr int kParent = 4, kCount = 6, kKids = 3;

} // namespace

struct PDFInput::STreeWalk {
    enum EMode { eCheck, eFlat, eTree };
    // A walk from the root over the page-list indexes [first, last).
    STreeWalk(PDFInput* input, PDFile* target, EMode mode, int first, int last, std::int64_t root)
        : m_mode(mode), m_first(first), m_last(last), m_copy(input, target, 0) {
        m_walked.insert(root);
    }
    EMode m_mode;
    // Page-list indexes of the range: [m_first, m_last).
    int m_first = 0;
    int m_last = 0;
    int m_position = 0;
    // The tree agrees with the page list so far.
    bool m_agrees = true;
    std::vector<std::int64_t> m_path;
    std::unordered_set<std::int64_t> m_walked;
    PDCopyObj m_copy;
    int m_written = 0;
};

namespace {

// The kids of a node as the page-tree reader takes them: the references of its /Kids array
// (a /Kids reference to an array stands for that array).
std::vector<std::int64_t> KidsOf(PDPage* node) {
    std::vector<std::int64_t> kids;
    for (const PDValue* e = node != nullptr ? node->FirstKid() : nullptr; e != nullptr; e = e->Next())
        if (e->Type() == PDValue::eReference)
            kids.push_back(e->Number());
    return kids;
}

} // namespace

void PDFInput::ForgetWritten(std::int64_t number) {
    if (m_target == nullptr)
        return;
    for (std::int64_t n : m_written)
        if (n == number)
            m_target->ForgetMapping(number, m_source);
}

bool PDFInput::WasWritten(std::int64_t number) const {
    return std::find(m_written.begin(), m_written.end(), number) != m_written.end();
}

// Walks the node's subtree in the order of the page-tree reader (a kid met before, the node
// itself or one of its ancestors is passed over). Check: compares the pages met with the page
// list. Flat: writes the pages of the range with the entries the walk's ancestors pass on.
// False when a write failed.
bool PDFInput::CopySubtree(std::int64_t number, STreeWalk& w, int depth) {
    if (depth > kPDMaxDepth) {
        w.m_agrees = false;
        return true;
    }
    const std::vector<std::int64_t> kids = KidsOf(GetPage(number));
    w.m_path.push_back(number);
    bool ok = true;
    for (std::int64_t kid : kids) {
        if (!w.m_agrees || (w.m_mode != STreeWalk::eCheck && w.m_position >= w.m_last))
            break;
        if (kid == number || std::find(w.m_path.begin(), w.m_path.end(), kid) != w.m_path.end() ||
            !w.m_walked.insert(kid).second)
            continue;
        if (IsPageObject(kid)) {
            if (w.m_position >= PageList().Count() || PageList()[w.m_position] != kid) {
                w.m_agrees = false;
                break;
            }
            if (w.m_mode == STreeWalk::eFlat && w.m_position >= w.m_first &&
                !WritePage(FindPage(w.m_position), &w.m_path, eInheritAll, true, 0, w.m_copy, w.m_written)) {
                ok = false;
                break;
            }
            ++w.m_position;
            continue;
        }
        PDPage* node = GetPage(kid);
        if (node == nullptr || node->m_kind != PDObj::ePages) {
            w.m_agrees = false;
            break;
        }
        if (!CopySubtree(kid, w, depth + 1)) {
            ok = false;
            break;
        }
    }
    w.m_path.pop_back();
    return ok;
}

// Copies the node's subtree keeping its structure: the pages of the range under their nodes,
// each node written after its kids with the kids kept and their page count, or not at all when
// it keeps none. parent: the output number of the node's parent, 0 at the top of the walk
// (the node becomes a kid of the target's page tree). count: the pages kept below the node.
bool PDFInput::CopyTreeNode(std::int64_t number, STreeWalk& w, int depth, std::int64_t parent,
                            std::int64_t& count) {
    count = 0;
    if (depth > kPDMaxDepth)
        return true;
    const std::vector<std::int64_t> kids = KidsOf(GetPage(number));
    ForgetWritten(number);
    const std::int64_t self = m_target->MapNumber(number, m_source);
    std::vector<std::int64_t> kept;
    w.m_path.push_back(number);
    bool ok = true;
    for (std::int64_t kid : kids) {
        if (w.m_position >= w.m_last)
            break;
        if (kid == number || std::find(w.m_path.begin(), w.m_path.end(), kid) != w.m_path.end() ||
            !w.m_walked.insert(kid).second)
            continue;
        if (IsPageObject(kid)) {
            if (w.m_position >= w.m_first) {
                const int before = w.m_written;
                if (!WritePage(FindPage(w.m_position), nullptr, eInheritNone, false, self, w.m_copy, w.m_written)) {
                    ok = false;
                    break;
                }
                if (w.m_written > before) {
                    kept.push_back(m_target->MapNumber(kid, m_source));
                    ++count;
                }
            }
            ++w.m_position;
            continue;
        }
        std::int64_t below = 0;
        if (!CopyTreeNode(kid, w, depth + 1, self, below)) {
            ok = false;
            break;
        }
        if (below > 0) {
            kept.push_back(m_target->MapNumber(kid, m_source));
            count += below;
        }
    }
    w.m_path.pop_back();
    if (!ok)
        return false;
    if (count == 0) {
        // Pruned: nothing refers to the node's number.
        m_target->ForgetMapping(number, m_source);
        m_target->ReleaseNumber(self);
        return true;
    }
    PDPage* node = GetPage(number);
    PDValue* value = node != nullptr && node->Dict() != nullptr ? PDValue::Copy(node->Value()) : nullptr;
    if (value == nullptr) {
        m_target->SetError(kPDErrObject);
        return false;
    }
    for (int key : {kKids, kParent, kCount})
        value->Dict()->RemoveAt(key);
    PDObj out(PDObj::eOther, w.m_copy.Prepare(value, number), nullptr);
    PDValue::Free(value);
    if (out.Value() == nullptr) {
        m_target->SetError(kPDErrObject);
        return false;
    }
    PDAttr* d = out.Value()->Dict();
    PDValue* array = PDValue::NewArray();
    for (std::int64_t k : kept)
        AppendEl(array, PDValue::NewReference(k));
    d->SaveAttrVal(kKids, array);
    d->SaveAttrVal(kCount, PDValue::NewInteger(count));
    if (parent == 0)
        parent = m_target->RegisterPageNode(self, count);
    d->SaveAttrVal(kParent, PDValue::NewReference(parent));
    out.m_number = number;
    SetCopied(number, 1);
    if (!out.Write(m_target, m_source) || !CopyReachable(w.m_copy))
        return false;
    m_written.push_back(number);
    return true;
}

bool PDFInput::CopyByIndex(int first, int last, EInherit inherit, bool directContents, int mode, bool followParent,
                           int& written) {
    PDCopyObj scan(this, m_target, mode);
    for (int i = first; i <= last; ++i)
        if (!WritePage(FindPage(i - 1), nullptr, inherit, directContents, 0, scan, written))
            return false;
    FlushHeld(followParent);
    return true;
}

bool PDFInput::TreeMatchesPageList() {
    const std::int64_t root = PagesRoot();
    STreeWalk check(this, m_target, STreeWalk::eCheck, 0, 0, root);
    if (root > 0)
        CopySubtree(root, check, 0);
    if (root > 0 && check.m_agrees && check.m_position == PageList().Count())
        return true;
    PDReport("page tree and page list differ: pages copied by index\n");
    return false;
}

bool PDFInput::CopyPagesByIndex(PDFile* target, int first, int last) {
    int written = 0;
    return BeginCopy(target, first, last, true) &&
           CopyByIndex(first, last, eInheritAll, false, 1, false, written) && written > 0;
}

bool PDFInput::CopyPagesByTree(PDFile* target, int first, int last) {
    if (!BeginCopy(target, first, last, true))
        return false;
    const bool all = first == 1 && last == PDFile::GetPageCount();
    if (!TreeMatchesPageList()) {
        int written = 0;
        return CopyByIndex(first, last, eInheritAll, true, 1, all, written);
    }
    STreeWalk w(this, target, STreeWalk::eFlat, first - 1, last, PagesRoot());
    const bool ok = CopySubtree(PagesRoot(), w, 0);
    FlushHeld(all);
    return ok;
}

bool PDFInput::CopyPageTree(PDFile* target, int first, int last) {
    if (first < 1)
        first = 1;
    if (!BeginCopy(target, first, last, true))
        return false;
    if (!TreeMatchesPageList()) {
        int written = 0;
        return CopyByIndex(first, last, eInheritAttributes, false, 1, true, written);
    }
    // A root of nothing but /Type, /Kids and /Count over one node: that node is the top.
    std::int64_t top = PagesRoot();
    STreeWalk w(this, target, STreeWalk::eTree, first - 1, last, top);
    PDPage* root = GetPage(top);
    const std::vector<std::int64_t> kids = KidsOf(root);
    if (root != nullptr && root->Dict() != nullptr && root->Dict()->Count() == 3 && kids.size() == 1 &&
        kids[0] != top) {
        PDPage* kid = GetPage(kids[0]);
        if (kid != nullptr && kid->m_kind == PDObj::ePages) {
            top = kids[0];
            w.m_walked.insert(top);
        }
    }
    std::int64_t count = 0;
    const bool ok = CopyTreeNode(top, w, 0, 0, count);
    FlushHeld(true);
    return ok && target->Error() == 0;
}
