// Classification of the objects of a linearized rewrite by the pages and catalog entries that
// use them.
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_set>

#include "linearizer/pdfile.h"
#include "base/limits.h"

namespace {

// The text of a name token keeps its slash, so the name to compare is passed with it, as in
// "/Page". A null value is no match.
bool IsName(const PDValue* v, const char* name) {
    return v != nullptr && v->Type() == PDValue::eToken && v->Text().Compare(name) == 0;
}

// The entry is returned as stored: a /Type given by reference stays a reference, which IsName does
// not match.
const PDValue* TypeOf(const PDValue* dict) {
    return dict != nullptr && dict->Type() == PDValue::eDictionary ? dict->Dict()->Get("/Type") : nullptr;
}

// The catalog entries whose objects a viewer needs to open the document.
bool IsOpenDocumentKey(const char* key) {
    return std::strcmp(key, "/ViewerPreferences") == 0 || std::strcmp(key, "/PageMode") == 0 ||
           std::strcmp(key, "/Threads") == 0 || std::strcmp(key, "/OpenAction") == 0 ||
           std::strcmp(key, "/AcroForm") == 0;
}

// These are the entries followed in a /Pages node. What a node passes on, such as /Resources, is
// credited to the pages through CompletePage instead.
bool IsStructureKey(const char* key) {
    return std::strcmp(key, "/Kids") == 0 || std::strcmp(key, "/Parent") == 0 ||
           std::strcmp(key, "/Type") == 0 || std::strcmp(key, "/Count") == 0;
}

const char* const kInherited[] = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};

} // namespace

// An object that no walk of Classify reached has class kPDLNone and so counts as missing, even
// when the file holds it.
bool PDLInput::IsMissing(std::int64_t number) const {
    if (number < 1 || number >= static_cast<std::int64_t>(m_records.size()))
        return true;
    return m_records[static_cast<std::size_t>(number)].m_class == kPDLNone;
}

// The pointer goes into m_records, which Classify assigns anew; it must not be kept across that
// call.
const PDLObjInfo* PDLInput::Record(std::int64_t number) const {
    if (number < 1 || number >= static_cast<std::int64_t>(m_records.size()))
        return nullptr;
    return &m_records[static_cast<std::size_t>(number)];
}

int PDLInput::ClassOf(std::int64_t number) const {
    const PDLObjInfo* info = Record(number);
    return info != nullptr ? static_cast<int>(info->m_class) : static_cast<int>(kPDLNone);
}

// A page-tree node's inheritable attributes, read once: a node with many kids is not parsed
// again for every page.
const PDLInput::SNode* PDLInput::Node(std::int64_t number) {
    // A null result is stored as well, so a parent that cannot be read or is no dictionary is
    // tried once and not again for each page.
    const auto it = m_nodes.find(number);
    if (it != m_nodes.end())
        return it->second.get();
    std::unique_ptr<SNode> node;
    std::unique_ptr<PDObj> obj(LoadObject(number));
    if (obj != nullptr && obj->Value() != nullptr && obj->Value()->Type() == PDValue::eDictionary) {
        node = std::make_unique<SNode>();
        PDDict* nd = obj->Value()->Dict();
        // The values are copied because the loaded object is deleted when this function returns.
        // Position k stands for the same key here and in CompletePage.
        for (std::size_t k = 0; k < std::size(kInherited); ++k)
            if (const PDValue* v = nd->Get(kInherited[k]))
                node->m_values[k].reset(PDValue::Copy(v));
        const PDValue* p = nd->Get("/Parent");
        node->m_parent = p != nullptr && p->Type() == PDValue::eReference ? p->Number() : 0;
    }
    // Taken before the move, which leaves node empty; the SNode itself stays where it is and now
    // belongs to m_nodes.
    const SNode* result = node.get();
    m_nodes.emplace(number, std::move(node));
    return result;
}

// Changes the page value in place. Walk calls it before collecting references, so that inherited
// entries count as used by the page.
void PDLInput::CompletePage(PDValue* page) {
    if (page == nullptr || page->Type() != PDValue::eDictionary)
        return;
    PDDict* d = page->Dict();
    std::unordered_set<std::int64_t> seen;
    const PDValue* p = d->Get("/Parent");
    std::int64_t parent = p != nullptr && p->Type() == PDValue::eReference ? p->Number() : 0;
    for (int depth = 0; parent > 0 && depth <= kPDMaxDepth; ++depth) {
        if (!seen.insert(parent).second)
            break; // a repeated ancestor
        const SNode* node = Node(parent);
        if (node == nullptr)
            break;
        for (std::size_t k = 0; k < std::size(kInherited); ++k) {
            // The climb goes from the nearest ancestor up and a present entry is not replaced, so
            // the nearest value wins: with /Rotate 90 on the parent and 0 above it, the page gets
            // 90.
            if (node->m_values[k] == nullptr || d->Get(kInherited[k]) != nullptr)
                continue;
            PDValue* copy = PDValue::Copy(node->m_values[k].get());
            if (copy != nullptr)
                d->SaveAttrVal(d->AddKey(kInherited[k]), copy);
        }
        parent = node->m_parent;
    }
    if (!IsName(d->Get("/Type"), "/Page"))
        d->SaveAttrVal(d->AddKey("/Type"), new PDValue("/Page"));
    // Defaults come after the climb; set earlier, this 0 would hide an inherited /Rotate.
    if (d->Get("/Rotate") == nullptr)
        d->SaveAttrVal(d->AddKey("/Rotate"), PDValue::NewInteger(0));
    const PDValue* media = d->Get("/MediaBox");
    // By now /MediaBox may be an inherited one, and an inherited /CropBox has already taken
    // precedence. Without either box nothing is added.
    if (d->Get("/CropBox") == nullptr && media != nullptr) {
        PDValue* copy = PDValue::Copy(media);
        if (copy != nullptr)
            d->SaveAttrVal(d->AddKey("/CropBox"), copy);
    }
}

// The references of a value as the rewritten file holds it: not into direct page
// dictionaries, not up a page's /Parent, a page's /Thumb apart, a page-tree node's structure
// entries only, and a stream's /Length not at all (the writer gives it directly).
void PDLInput::CollectReferences(const PDValue* value, bool topPage, std::vector<std::int64_t>& refs,
                                 std::vector<std::int64_t>& thumbs) {
    // m_top marks the dictionary of the page being walked. Whatever is pushed from inside a value
    // has it false.
    struct SItem {
        const PDValue* m_v;
        int m_depth;
        bool m_top;
    };
    std::vector<SItem> stack;
    // The stack reverses the order of elements: [5 0 R 6 0 R] gives refs 6, 5. Results are
    // appended, so callers clear both lists between values.
    stack.push_back({value, 0, topPage});
    while (!stack.empty()) {
        const SItem item = stack.back();
        stack.pop_back();
        const PDValue* v = item.m_v;
        if (v == nullptr || item.m_depth > kPDMaxDepth)
            continue;
        switch (v->Type()) {
        case PDValue::eReference:
            refs.push_back(v->Number());
            break;
        case PDValue::eArray:
            for (const PDValue* e = v->First(); e != nullptr; e = e->Next())
                stack.push_back({e, item.m_depth + 1, false});
            break;
        case PDValue::eDictionary: {
            const PDValue* type = TypeOf(v);
            // Applies to a page dictionary nested directly in another value. A page reached by
            // reference is stopped in Walk.
            if (!item.m_top && item.m_depth > 0 && IsName(type, "/Page"))
                break; // another page
            const bool node = IsName(type, "/Pages");
            PDDict* d = v->Dict();
            for (int i = 0; i < d->Count(); ++i) {
                PDValue* e = nullptr;
                const char* key = nullptr;
                int index = 0;
                if (!d->GetEntry(i, e, key, index) || key == nullptr)
                    continue;
                if (node && !IsStructureKey(key))
                    continue;
                // Following /Parent would make the page a user of the page-tree nodes above it.
                if (item.m_top && std::strcmp(key, "/Parent") == 0)
                    continue;
                // Only the outermost value is tested for a stream, so a /Length entry in a nested
                // dictionary is still followed.
                if (item.m_depth == 0 && v->HasStream() && std::strcmp(key, "/Length") == 0)
                    continue;
                // Kept apart so that Walk can count the thumbnail's objects under their own kind
                // and not as page content.
                if (item.m_top && std::strcmp(key, "/Thumb") == 0) {
                    if (e->Type() == PDValue::eReference)
                        thumbs.push_back(e->Number());
                    continue;
                }
                stack.push_back({e, item.m_depth + 1, false});
            }
            break;
        }
        default:
            break;
        }
    }
}

// Records one use of an object by one user. Walk calls it at most once per object and walk, and
// only for numbers inside m_records.
void PDLInput::Visit(const SUser& user, std::int64_t number) {
    PDLObjInfo& info = m_records[static_cast<std::size_t>(number)];
    if ((info.m_flags & kFlagReached) == 0) {
        info.m_flags |= kFlagReached;
        // Each object enters once, at its first use. Classify later fills its outline,
        // open-document and other lists in this order.
        m_reachOrder.push_back(number);
    }
    switch (user.m_kind) {
    case 0:
        // Pages count from 1, and use by page 1 is a flag outside m_otherPages. For the rest
        // m_page remembers the last page counted: an object used by pages 1, 2 and 5 ends with the
        // flag, m_otherPages 2 and m_page 5.
        if (user.m_page == 1) {
            info.m_flags |= kFlagFirstPage;
        } else if (info.m_page != user.m_page) {
            info.m_page = user.m_page;
            ++info.m_otherPages;
        }
        break;
    case 1:
        // Counts pages, not visits: several thumbnail walks for the same page add one.
        if (info.m_lastThumb != user.m_page) {
            info.m_lastThumb = user.m_page;
            ++info.m_thumbs;
        }
        break;
    default:
        // Flags accumulate, so one object can be marked by several catalog entries; Classify
        // decides which of them wins.
        info.m_flags |= user.m_flag;
        break;
    }
}

// One user's walk: from an object (top) or from a direct value; every object is visited once
// per walk. The numbers visited are appended to visits when asked.
void PDLInput::Walk(const SUser& user, std::int64_t top, const PDValue* directValue,
                    std::vector<std::int64_t>* visits) {
    // A new stamp makes the marks of earlier walks invalid without clearing the records.
    ++m_stamp;
    std::vector<std::int64_t> pending;
    std::vector<std::int64_t> refs, thumbs, thumbnails;
    if (directValue != nullptr) {
        CollectReferences(directValue, false, refs, thumbs);
        thumbs.clear();
        // Reversed so that popping from the back gives the references in the order they were
        // collected.
        pending.insert(pending.end(), refs.rbegin(), refs.rend());
    } else {
        pending.push_back(top);
    }
    while (!pending.empty()) {
        const std::int64_t n = pending.back();
        pending.pop_back();
        if (n < 1 || n >= static_cast<std::int64_t>(m_records.size()))
            continue;
        PDLObjInfo& info = m_records[static_cast<std::size_t>(n)];
        // The missing flag outlasts the walk, so an object found unreadable or null is not loaded
        // again by later users.
        if (info.m_stamp == m_stamp || (info.m_flags & kFlagMissing) != 0)
            continue;
        // Only a page's own walk may enter a page object. A link from page 2 to page 7 therefore
        // does not make page 2 a user of page 7's contents.
        const bool isTop = n == top && user.m_kind == 0;
        if (!isTop && m_pageIndex.count(n) != 0) {
            info.m_stamp = m_stamp;
            continue; // pages are reached from the page tree only
        }
        std::unique_ptr<PDObj> obj(LoadObject(n));
        // An object that is null is no object to the checkers: references to it are dropped
        // like references to missing objects (both mean null).
        if (obj == nullptr || obj->Value() == nullptr ||
            (obj->Value()->Type() == PDValue::eToken && obj->Value()->Text().Compare("null") == 0)) {
            info.m_flags |= kFlagMissing;
            continue;
        }
        // This can be tested only after loading: such a page is not in m_pageIndex, and its /Type
        // alone tells what it is.
        if (!isTop && IsName(TypeOf(obj->Value()), "/Page")) {
            info.m_stamp = m_stamp;
            continue; // a page outside the page tree is not written
        }
        info.m_stamp = m_stamp;
        Visit(user, n);
        if (visits != nullptr)
            visits->push_back(n);
        if (isTop)
            CompletePage(obj->Value());
        refs.clear();
        thumbs.clear();
        // Only numbers are taken out of the value, so the object can be released right after and
        // the walk holds one loaded object at a time.
        CollectReferences(obj->Value(), isTop, refs, thumbs);
        obj.reset();
        if (pending.size() + refs.size() > kMaxWalkStack)
            continue; // the bound of the explicit stack: the rest of this chain stays unplaced
        pending.insert(pending.end(), refs.rbegin(), refs.rend());
        thumbnails.insert(thumbnails.end(), thumbs.begin(), thumbs.end());
    }
    // Thumbnails wait until the main loop is done, because the nested Walk advances m_stamp and
    // would spoil the marks of a walk still running.
    for (const std::int64_t t : thumbnails)
        Walk({1, user.m_page, 0}, t, nullptr, nullptr);
}

// Walks the pages first, then the catalog entries and /Info, and only then gives classes, since a
// class depends on the full set of users. On false, m_refusal holds the reason.
bool PDLInput::Classify() {
    m_refusal.clear();
    // Saved because each return path, refusals included, must put the caller's setting back.
    const bool headerOnly = m_headerOnly;
    m_headerOnly = true; // stream data are not needed to find references
    m_pageObjects.clear();
    m_pageIndex.clear();
    ReadPageTree();
    // After the page tree: its page copies take numbers above the file's.
    m_records.assign(static_cast<std::size_t>(m_objectCount + 2), PDLObjInfo());
    for (int i = 0; i < m_pages.Count(); ++i) {
        const std::int64_t n = m_pages[i];
        if (n < 1 || n >= static_cast<std::int64_t>(m_records.size()))
            continue;
        if (m_pageIndex.count(n) != 0) {
            // One object cannot be two pages of a linearized file.
            m_refusal = "a page appears more than once in the page tree";
            m_headerOnly = headerOnly;
            return false;
        }
        // The stored page number is one above the position in m_pageObjects: pages 12 and 15 give
        // 12 the number 1 and 15 the number 2. Visit relies on 1 being the first page.
        m_pageIndex.emplace(n, static_cast<std::int64_t>(m_pageObjects.size()) + 1);
        m_pageObjects.push_back(n);
    }
    const std::size_t pages = m_pageObjects.size();
    PDValue* catalog = m_catalog;
    // The code below counts on this: it indexes m_records with m_root and reads the visits of page
    // 0.
    if (pages == 0 || catalog == nullptr || catalog->Type() != PDValue::eDictionary || m_root < 1 ||
        m_root >= static_cast<std::int64_t>(m_records.size())) {
        m_refusal = "the document has no catalog or no pages";
        m_headerOnly = headerOnly;
        return false;
    }
    if (const PDValue* o = catalog->Dict()->Get("/Outlines");
        o != nullptr && o->Type() == PDValue::eDictionary) {
        // The outline hint table locates the outlines by their first object.
        m_refusal = "the catalog's /Outlines is no indirect object";
        m_headerOnly = headerOnly;
        return false;
    }
    m_pageVisits.assign(pages, {});
    for (std::size_t i = 0; i < pages; ++i) {
        // A page that cannot be read stays out with everything only it uses.
        Walk({0, static_cast<std::int32_t>(i + 1), 0}, m_pageObjects[i], nullptr, &m_pageVisits[i]);
    }
    // The catalog's entries, and the trailer's /Info.
    m_outlinesFirst = false;
    bool hasOutlines = false;
    PDDict* cd = catalog->Dict();
    for (int i = 0; i < cd->Count(); ++i) {
        PDValue* e = nullptr;
        const char* key = nullptr;
        int index = 0;
        if (!cd->GetEntry(i, e, key, index) || key == nullptr)
            continue;
        unsigned char flag = kFlagOther;
        if (std::strcmp(key, "/Outlines") == 0) {
            flag = kFlagOutline;
            // Only a reference counts, which is why the number of /Outlines can be read further
            // down without another type test.
            hasOutlines = e->Type() == PDValue::eReference;
        } else if (IsOpenDocumentKey(key)) {
            flag = kFlagOpenDocument;
        }
        if (std::strcmp(key, "/PageMode") == 0)
            m_outlinesFirst = IsName(e, "/UseOutlines");
        // An indirect entry is walked from its object, a direct one from the references inside it;
        // in both cases what is reached gets the flag of the entry's key.
        if (e->Type() == PDValue::eReference)
            Walk({2, 0, flag}, e->Number(), nullptr, nullptr);
        else
            Walk({2, 0, flag}, 0, e, nullptr);
    }
    if (m_info > 0 && m_info < static_cast<std::int64_t>(m_records.size()))
        Walk({2, 0, kFlagOther}, m_info, nullptr, nullptr);
    // Combined after the loop because /PageMode may come before /Outlines in the dictionary.
    m_outlinesFirst = m_outlinesFirst && hasOutlines;
    m_headerOnly = headerOnly;

    // Classes.
    PDLObjInfo& root = m_records[static_cast<std::size_t>(m_root)];
    // The order of the tests is the priority. An object used by the outlines and by page 1 becomes
    // kPDLOutline; one used by pages 1 and 3 becomes kPDLFirstPage.
    for (const std::int64_t n : m_reachOrder) {
        PDLObjInfo& info = m_records[static_cast<std::size_t>(n)];
        // Use by another catalog entry or /Info keeps an object from being private to a page: used
        // by page 4 and /Info it is kPDLOther, but used by pages 4 and 6 as well as /Info it is
        // kPDLShared.
        const bool others = (info.m_flags & kFlagOther) != 0;
        if (&info == &root)
            info.m_class = kPDLCatalog;
        else if ((info.m_flags & kFlagOutline) != 0)
            info.m_class = kPDLOutline;
        else if ((info.m_flags & kFlagOpenDocument) != 0)
            info.m_class = kPDLOpenDocument;
        else if ((info.m_flags & kFlagFirstPage) != 0)
            info.m_class = kPDLFirstPage;
        else if (info.m_otherPages == 1 && !others)
            info.m_class = kPDLPagePrivate;
        else if (info.m_otherPages > 1)
            info.m_class = kPDLShared;
        else
            info.m_class = kPDLOther;
    }
    // The walks start from the catalog's entries, not the catalog, so it may be unreached; without
    // a class IsMissing would report it as missing.
    if (root.m_class == kPDLNone) {
        root.m_class = kPDLCatalog;
        root.m_flags |= kFlagReached;
    }

    // Lists.
    m_firstPage.clear();
    m_private.assign(pages, {});
    m_pageShared.assign(pages, {});
    m_shared.clear();
    m_outlineList.clear();
    m_openDocument.clear();
    m_other.clear();
    m_sharedOrder.clear();
    // The list keeps the order of the first page's walk, without the objects that went to a class
    // of higher priority.
    for (const std::int64_t n : m_pageVisits[0])
        if (m_records[static_cast<std::size_t>(n)].m_class == kPDLFirstPage)
            m_firstPage.push_back(n);
    for (std::size_t i = 1; i < pages; ++i) {
        for (const std::int64_t n : m_pageVisits[i]) {
            PDLObjInfo& info = m_records[static_cast<std::size_t>(n)];
            if (info.m_class == kPDLPagePrivate && info.m_page == static_cast<std::int32_t>(i + 1))
                m_private[i].push_back(n);
            else if (info.m_class == kPDLShared && info.m_sharedId == -1) {
                // Keeps an object used by pages 2 and 3 from being listed twice. The mark is
                // temporary: addShared replaces it with the position.
                info.m_sharedId = -2; // listed
                m_shared.push_back(n);
            }
        }
    }
    const std::int64_t outlines = hasOutlines ? cd->Get("/Outlines")->Number() : 0;
    // The outline's top object goes to the front of the list; the loop below adds the remaining
    // outline objects and leaves this one out.
    if (outlines > 0 && ClassOf(outlines) == kPDLOutline)
        m_outlineList.push_back(outlines);
    for (const std::int64_t n : m_reachOrder) {
        const int c = m_records[static_cast<std::size_t>(n)].m_class;
        if (c == kPDLOutline && n != outlines)
            m_outlineList.push_back(n);
        else if (c == kPDLOpenDocument)
            m_openDocument.push_back(n);
        else if (c == kPDLOther)
            m_other.push_back(n);
    }
    // The shared-object order.
    auto addShared = [&](const std::vector<std::int64_t>& list) {
        for (const std::int64_t n : list) {
            // The identifier is the position in m_sharedOrder: if the first page has 4 objects
            // they get 0 to 3, and the next list starts at 4.
            m_records[static_cast<std::size_t>(n)].m_sharedId =
                static_cast<std::int64_t>(m_sharedOrder.size());
            m_sharedOrder.push_back(n);
        }
    };
    // The order of these calls fixes the identifiers. Outline objects get one only when the
    // document opens with its outlines shown.
    addShared(m_firstPage);
    if (m_outlinesFirst)
        addShared(m_outlineList);
    addShared(m_shared);
    // Runs after numbering, since it copies the identifiers. First-page objects have them too: if
    // page 3 uses one with 2 and a shared one with 7, its list holds both, in the order of its
    // walk.
    for (std::size_t i = 1; i < pages; ++i) {
        for (const std::int64_t n : m_pageVisits[i]) {
            const PDLObjInfo& info = m_records[static_cast<std::size_t>(n)];
            if (info.m_sharedId >= 0 && info.m_class != kPDLPagePrivate)
                m_pageShared[i].push_back(info.m_sharedId);
        }
        // The visits of this page are not needed any more, so their memory is given back before
        // the next page's list grows.
        m_pageVisits[i].clear();
        m_pageVisits[i].shrink_to_fit();
    }
    m_pageVisits.clear();
    return true;
}
