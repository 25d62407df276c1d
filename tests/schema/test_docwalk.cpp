// The schema walk at the document level, judged by qpdf's reading of the same file: outline
// items with their weak Prev and Last links (also those qpdf's outline list names), structure
// kids by kind and Type with every P weak, parent-tree values, each page label qpdf lists,
// optional-content groups and configurations, output intents with their profiles, the
// information dictionary's volatile entries and text strings, threads and beads with their weak
// back links. On a file the test writes, on qpdf's outline loop and on a sample of the corpus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pdf/objects/pdffile.h"
#include "schema/schema.h"
#include "streams/filestream.h"
#include "tests/pdf/objects/reader_test_util.h"
#include "tests/pdf/objects/tool_test_util.h"
#include "tools/pdfschema/walker.h"
#include "walk_test_util.h"

namespace docwalk {

using schematest::CQpdfJson;
using schematest::CWalkLines;
using tooltest::SJson;

// Adds access to two parts of the JSON that the judge needs besides the objects: keys at the top
// level, used for qpdf's own lists of outlines and page labels, and the trailer, from which Run
// starts.
class CDocJson : public CQpdfJson {
public:
    // Answers null for a key that is not in the output. The callers take this as having nothing to
    // compare with, so the keys they ask for have to be requested in CompareDoc.
    const SJson* Top(const char* szKey) const { return m_root.Find(szKey); }
    const SJson* Trailer() const { return m_pTrailer; }
};

// qpdf's JSON has no separate type for names: they are strings that begin with a slash, while text
// carries a prefix. The first character is what tells /False from a text string, and the test for
// an empty string has to come before it is read.
bool IsName(const SJson* p) { return p && p->m_type == SJson::eString && !p->m_text.empty() && p->m_text[0] == '/'; }
// Text strings are written as "u:" followed by Unicode text, or "b:" followed by hexadecimal
// bytes. Names and references such as "5 0 R" are JSON strings too but have neither prefix, so
// they are not taken for text.
bool IsText(const SJson* p) {
    return p && p->m_type == SJson::eString && (p->m_text.rfind("u:", 0) == 0 || p->m_text.rfind("b:", 0) == 0);
}
bool IsInteger(const SJson* p) {
    return p && p->m_type == SJson::eNumber && p->m_text.find_first_of(".eE") == std::string::npos;
}

// The result of one file. Faults are collected as text and not reported at once, because
// CompareDoc has no test context of its own; the tests turn them into failures and can add the
// path of the file.
struct SDocAgreement {
    bool bJudged = false;  // qpdf read the file cleanly and our walk ran
    int nCompared = 0;
    // The kinds of place that were compared at least once. Without them a judge that returns early
    // from a section would look like full agreement, so the tests require certain kinds to be
    // present.
    std::set<std::string> kinds;
    std::vector<std::string> faults;
};

// Compares the walk of one file with qpdf's objects, place by place.
class CDocJudge {
public:
    // Only references are stored, so the walk, the JSON and the result must outlive the judge.
    // CompareDoc keeps to this by using it as a temporary within one statement.
    CDocJudge(const CWalkLines& walk, const CDocJson& json, SDocAgreement& a) : m_walk(walk), m_json(json), m_a(a) {}

    // The sections share the record of visited objects, so their order matters when one object
    // turns up in two of them: the first section to enter it judges its entries, and Drain in a
    // later section skips it.
    void Run() {
        const SJson* pTrailer = m_json.Trailer();
        if (!pTrailer)
            return;
        // Deref fills this with the place where the walk lists the entries of the catalog. For the
        // written file it is "1", so the outline entry is looked up at "1/Outlines". Every section
        // builds its paths on this, and an empty one leaves nothing to build on.
        std::string catalog;
        const SJson* pRoot = m_json.Deref(pTrailer->Find("/Root"), catalog);
        if (!pRoot || catalog.empty())
            return;
        Outlines(pRoot, catalog);
        Structure(pRoot, catalog);
        PageLabels(pRoot, catalog);
        OptionalContent(pRoot, catalog);
        OutputIntents(pRoot, catalog);
        Threads(pRoot, catalog);
        if (const SJson* pInfo = pTrailer->Find("/Info"))
            Info(pInfo);
    }

private:
    // The path the walk lists the entries or elements of the value p (listed at path) under.
    static std::string Base(const std::string& path, const SJson* p) {
        // An indirect object has its entries listed under its number, a direct value under the
        // path that leads to it. In the written file the item at 5/First is object 6, so its title
        // is at 6/Title, while the direct MarkInfo of the catalog gives 1/MarkInfo/Marked. RefOf
        // answers 0 for a direct value.
        const int n = CQpdfJson::RefOf(p);
        return n ? std::to_string(n) : path;
    }

    // The path is that of the link, not of the target: the outline root is expected at 1/Outlines
    // although its own entries are under 5. Weakness and volatility default to none, so a link
    // that is weak without being announced as such is a fault too.
    void Expect(const char* szKind, const std::string& path, const std::string& type, bool bWeak = false,
                int nVolatile = 0) {
        // The place and its kind are recorded before the line is looked up, so a missing line
        // counts as a comparison that failed and the kind still counts as judged.
        ++m_a.nCompared;
        m_a.kinds.insert(szKind);
        const schematest::SWalkEntry* e = m_walk.At(path);
        if (!e) {
            m_a.faults.push_back(std::string(szKind) + ": no line at " + path);
            return;
        }
        // The three properties are compared together and reported as one fault that shows both
        // sides, so a line with the right class but without its weak mark can be told from one
        // with a wrong class.
        if (e->type != type || e->bWeak != bWeak || e->nVolatile != nVolatile)
            m_a.faults.push_back(std::string(szKind) + " at " + path + ": " + e->type + (e->bWeak ? " weak" : "") +
                                 " volatile=" + std::to_string(e->nVolatile) + ", expected " + type +
                                 (bWeak ? " weak" : "") + " volatile=" + std::to_string(nVolatile));
    }

    // True the first time an indirect object (or a direct value) is seen.
    bool FirstVisit(const SJson* pRef, const SJson* pValue) {
        // An indirect object is known by its number, because several references to it are separate
        // JSON values. A direct value has no number and is known by the address of its JSON node,
        // which stays put while the document is read only. The call also records the visit, so
        // asking twice about one value gives true and then false.
        const int n = CQpdfJson::RefOf(pRef);
        return n ? m_objects.insert(n).second : m_direct.insert(pValue).second;
    }

    // Values still to judge: each one's JSON (a reference or the value) and the path the walk lists
    // it at.
    using TWork = std::vector<std::pair<const SJson*, std::string>>;

    // Hands each value of work (and each value visit adds to it) of the JSON type to visit once,
    // with the path the walk lists its entries or elements under.
    template <class Visit>
    void Drain(TWork& work, SJson::EType type, Visit&& visit) {
        // The list is used as a stack, so nesting in the document does not become nesting of
        // calls, and a long chain of Next links cannot exhaust the call stack. The loop ends on
        // cycles because FirstVisit lets each object in once.
        while (!work.empty()) {
            // The entry is moved out and removed before visit runs. The visitors append to this
            // same vector, which may reallocate it, so a reference to the last entry would not
            // survive the call.
            auto [pRef, at] = std::move(work.back());
            work.pop_back();
            const SJson* pValue = m_json.Deref(pRef);
            // The type is tested before FirstVisit, and the order counts: a value of another type
            // is not marked as visited, so it can still be entered by a section that expects that
            // type.
            if (pValue && pValue->m_type == type && FirstVisit(pRef, pValue))
                visit(pRef, pValue, Base(at, pRef));
        }
    }

    void Outlines(const SJson* pCatalog, const std::string& catalog) {
        const SJson* pRef = pCatalog->Find("/Outlines");
        // The base starts as the path of a direct value, and Deref replaces it when the value is a
        // reference. In the written file it goes from 1/Outlines to 5. The line of the root itself
        // is still looked up at the first path, which is why that path is spelled out again below.
        std::string base = catalog + "/Outlines";
        const SJson* pOutlines = m_json.Deref(pRef, base);
        if (!pOutlines || pOutlines->m_type != SJson::eObject)
            return;
        Expect("outline root", catalog + "/Outlines", "COutline");
        TWork items;
        if (const SJson* p = pOutlines->Find("/First")) {
            Expect("outline item", base + "/First", "COutlineItem");
            items.emplace_back(p, base + "/First");
        }
        // Last is judged as a link but not added to the work. An item that can be reached through
        // Last alone is therefore not entered, which matches the rule that only First and Next own
        // items.
        if (pOutlines->Find("/Last"))
            Expect("outline weak link", base + "/Last", "CWeakRef<COutlineItem>", true);
        // The numbers of the items entered through First and Next, for the comparison with qpdf's
        // list below. Direct items have no number and cannot be recorded here.
        std::set<int> typed;
        Drain(items, SJson::eObject, [&](const SJson* pItemRef, const SJson* pItem, const std::string& itemBase) {
            if (const int n = CQpdfJson::RefOf(pItemRef))
                typed.insert(n);
            for (const char* szKey : {"/Prev", "/Last"})
                if (pItem->Find(szKey))
                    Expect("outline weak link", itemBase + szKey, "CWeakRef<COutlineItem>", true);
            // Each link is judged, even one that leads to an item already seen; only the entries
            // of the target are skipped the second time. In a loop the closing Next is thus still
            // expected to be typed COutlineItem. First is pushed after Next and so is taken first:
            // item 6 leads to 7 and then to 8.
            for (const char* szKey : {"/Next", "/First"})
                if (const SJson* p = pItem->Find(szKey)) {
                    Expect("outline item", itemBase + szKey, "COutlineItem");
                    items.emplace_back(p, itemBase + szKey);
                }
            // Only the link is judged here. The element behind it is not entered, so its parent
            // and kids remain for Structure.
            if (pItem->Find("/SE"))
                Expect("outline structure element", itemBase + "/SE", "CStructElem");
        });
        // Every item of qpdf's outline list was reached as an item.
        std::vector<const SJson*> list;
        // The list holds pointers to qpdf's nested arrays of items. Each "kids" array is appended
        // while the loop runs, so one flat loop covers all levels of the outline.
        if (const SJson* p = m_json.Top("outlines"))
            list.push_back(p);
        // The size is read again on each round because the list grows inside the loop. An index is
        // used since appending would invalidate an iterator, and the limit of 100000 bounds the
        // number of arrays that are read.
        for (size_t i = 0; i < list.size() && i < 100000; ++i) {
            for (const SJson& item : list[i]->m_elements) {
                const int n = CQpdfJson::RefOf(item.Find("object"));
                ++m_a.nCompared;
                m_a.kinds.insert("qpdf outline item");
                // Two separate questions are asked about each listed item. This one compares
                // qpdf's list with the judge's own steps along First and Next; the next one asks
                // whether our walk gave the object the class COutlineItem at some place.
                if (n && !typed.count(n))
                    m_a.faults.push_back("qpdf lists outline item " + std::to_string(n) + ", not reached by First and Next");
                if (n && !m_walk.TypesOf(n).count("COutlineItem"))
                    m_a.faults.push_back("outline item " + std::to_string(n) + " not typed COutlineItem");
                if (const SJson* pKids = item.Find("kids"))
                    list.push_back(pKids);
            }
        }
    }

    // The type kid resolution gives a structure kid.
    std::string KidType(const SJson* pKid) const {
        // Tested on the kid as written, before it is resolved. Only a direct integer is a CMCID; a
        // reference to an integer falls through to the test for a dictionary below and has no
        // class.
        if (IsInteger(pKid))
            return "CMCID";
        const SJson* p = m_json.Deref(pKid);
        if (!p || p->m_type != SJson::eObject)
            return "-";
        const SJson* pType = p->Find("/Type");
        // An element need not state its Type: without one, or with one that is not a name, a
        // dictionary counts as a CStructElem. Object 12 of the written file depends on this, as it
        // has only /S /Link. A name other than the three tested here gives no class.
        if (!IsName(pType) || pType->m_text == "/StructElem")
            return "CStructElem";
        if (pType->m_text == "/MCR")
            return "CMCR";
        if (pType->m_text == "/OBJR")
            return "COBJR";
        return "-";
    }

    void Structure(const SJson* pCatalog, const std::string& catalog) {
        const SJson* pRef = pCatalog->Find("/StructTreeRoot");
        std::string base = catalog + "/StructTreeRoot";
        const SJson* pRoot = m_json.Deref(pRef, base);
        if (!pRoot || pRoot->m_type != SJson::eObject)
            return;
        Expect("structure root", catalog + "/StructTreeRoot", "CStructTreeRoot");
        TWork elements;
        // The kids of the root are treated more simply than those of an element. Only dictionaries
        // are judged, each is expected to be a CStructElem, and KidType is not asked, so content
        // numbers and references play no part at this level.
        if (const SJson* pK = pRoot->Find("/K")) {
            const SJson* pValue = m_json.Deref(pK);
            if (pValue && pValue->m_type == SJson::eObject) {
                Expect("structure element", base + "/K", "CStructElem");
                elements.emplace_back(pK, base + "/K");
            } else if (pValue && pValue->m_type == SJson::eArray) {
                // An array that is an object of its own gets its elements listed under its number.
                // A direct /K [10 0 R] in root 9 gives 9/K[0]; were the array object 40, the same
                // element would be at 40[0].
                const std::string arrayBase = Base(base + "/K", pK);
                for (size_t i = 0; i < pValue->m_elements.size(); ++i) {
                    const std::string at = arrayBase + "[" + std::to_string(i) + "]";
                    const SJson* pElem = m_json.Deref(&pValue->m_elements[i]);
                    if (!pElem || pElem->m_type != SJson::eObject)
                        continue;
                    Expect("structure element", at, "CStructElem");
                    elements.emplace_back(&pValue->m_elements[i], at);
                }
            }
        }
        Drain(elements, SJson::eObject, [&](const SJson*, const SJson* pElem, const std::string& elemBase) {
            // The parent is only looked at, never added to the work, so judging P cannot lead back
            // up the tree. Its Type decides the class of the weak link: element 10 has root 9 as
            // parent and expects CWeakRef<CStructTreeRoot>, while 11 has 10 and expects
            // CWeakRef<CStructElem>. A parent with another Type is not judged.
            if (const SJson* pP = m_json.Deref(pElem->Find("/P")); pP && pP->m_type == SJson::eObject) {
                const SJson* pType = pP->Find("/Type");
                if (!pType || (IsName(pType) && pType->m_text == "/StructElem"))
                    Expect("structure parent", elemBase + "/P", "CWeakRef<CStructElem>", true);
                else if (IsName(pType) && pType->m_text == "/StructTreeRoot")
                    Expect("structure parent", elemBase + "/P", "CWeakRef<CStructTreeRoot>", true);
            }
            const SJson* pK = pElem->Find("/K");
            const SJson* pKids = m_json.Deref(pK);
            if (!pKids)
                return;
            // Shared by the array form and the single form of K. Only elements go on the work
            // list; content numbers, marked-content references and object references have no
            // structure kids to follow.
            auto kid = [&](const SJson* pKid, const std::string& kidAt) {
                const std::string type = KidType(pKid);
                Expect(type == "CStructElem" ? "structure element" : "structure kid", kidAt, type);
                if (type == "CStructElem")
                    elements.emplace_back(pKid, kidAt);
            };
            // The array has a line and a class of its own, and the kids come below it. Element 11
            // gives CStructElemKids at 11/K, CMCID at 11/K[0] and CMCR at 11/K[1].
            if (pKids->m_type == SJson::eArray) {
                Expect("structure kid", elemBase + "/K", "CStructElemKids");
                const std::string kidsBase = Base(elemBase + "/K", pK);
                for (size_t i = 0; i < pKids->m_elements.size(); ++i)
                    kid(&pKids->m_elements[i], kidsBase + "[" + std::to_string(i) + "]");
            } else if (IsInteger(pK) || pKids->m_type == SJson::eObject) {
                // A single kid stands directly at K, with no index and no CStructElemKids line. In
                // element 12 the object reference is therefore expected at 12/K. The kid is passed
                // as written, because KidType and the visited record both need to see whether it
                // is a reference.
                kid(pK, elemBase + "/K");
            }
        });
        if (pRoot->Find("/ParentTree"))
            NumberTree(pRoot->Find("/ParentTree"), base + "/ParentTree", true);
    }

    // A number tree's nodes: the parent tree (values an element or an array of them) or the
    // page-label tree (values page labels). Answers the number of values.
    int NumberTree(const SJson* pRootRef, const std::string& at, bool bParentTree) {
        // The class expected of the nodes below the root. The root itself is not judged in this
        // function: for page labels it has the class CPageLabels, which PageLabels checks before
        // it calls here.
        const std::string node =
            bParentTree ? "CNumberTree<CAltType<CStructElem, CStructElemParents>>" : "CNumberTree<CPageLabel>";
        int nValues = 0;
        TWork nodes{{pRootRef, at}};
        Drain(nodes, SJson::eObject, [&](const SJson*, const SJson* pNode, const std::string& nodeBase) {
            if (const SJson* pNums = m_json.Deref(pNode->Find("/Nums")); pNums && pNums->m_type == SJson::eArray) {
                const std::string numsBase = Base(nodeBase + "/Nums", pNode->Find("/Nums"));
                // Keys stand at even places and values at odd ones, so the loop starts at 1 and
                // steps by 2. For [0 13 0 R 1 12 0 R] it looks at places 1 and 3: object 13 is an
                // array and expects CStructElemParents, object 12 is a dictionary and expects
                // CStructElem. A last key without a value is not reached.
                for (size_t i = 1; i < pNums->m_elements.size(); i += 2) {
                    const SJson* pValue = m_json.Deref(&pNums->m_elements[i]);
                    const std::string valueAt = numsBase + "[" + std::to_string(i) + "]";
                    if (!pValue)
                        continue;
                    // Counted before the kind is looked at, so a label that is no dictionary still
                    // counts towards the total compared with qpdf's list. Values that do not
                    // resolve are left out.
                    ++nValues;
                    if (!bParentTree)
                        Expect("page label", valueAt, pValue->m_type == SJson::eObject ? "CPageLabel" : "-");
                    else if (pValue->m_type == SJson::eObject)
                        Expect("parent tree value", valueAt, "CStructElem");
                    else if (pValue->m_type == SJson::eArray)
                        Expect("parent tree value", valueAt, "CStructElemParents");
                }
            }
            // A node may have Kids as well as Nums, so this is not an alternative to the block
            // above. Each kid has its line judged even if the node was seen before, but Drain
            // enters it once, so the values of a shared node are not counted twice.
            if (const SJson* pKids = m_json.Deref(pNode->Find("/Kids")); pKids && pKids->m_type == SJson::eArray) {
                const std::string kidsBase = Base(nodeBase + "/Kids", pNode->Find("/Kids"));
                for (size_t i = 0; i < pKids->m_elements.size(); ++i) {
                    const std::string kidAt = kidsBase + "[" + std::to_string(i) + "]";
                    Expect(bParentTree ? "parent tree node" : "page label node", kidAt, node);
                    nodes.emplace_back(&pKids->m_elements[i], kidAt);
                }
            }
        });
        return nValues;
    }

    void PageLabels(const SJson* pCatalog, const std::string& catalog) {
        const SJson* pRef = pCatalog->Find("/PageLabels");
        if (!pRef)
            return;
        Expect("page label tree", catalog + "/PageLabels", "CPageLabels");
        // The walk over the tree gives the number of labels as a by-product. In the written file
        // the nodes 16 and 17 hold one label each, so the total is 2, and qpdf has to list 2.
        const int nLabels = NumberTree(pRef, catalog + "/PageLabels", false);
        // qpdf lists as many labels as the tree holds.
        if (const SJson* pList = m_json.Top("pagelabels")) {
            // Counted by hand because this comparison has no path in the walk and so cannot go
            // through Expect.
            ++m_a.nCompared;
            m_a.kinds.insert("qpdf page labels");
            if (static_cast<int>(pList->m_elements.size()) != nLabels)
                m_a.faults.push_back("qpdf lists " + std::to_string(pList->m_elements.size()) +
                                     " page labels, the tree holds " + std::to_string(nLabels));
        }
    }

    // An array whose every element is an optional-content group.
    void Groups(const SJson* pRef, const std::string& at, const char* szType) {
        // Callers pass the result of Find directly, so a key that is missing arrives as a null
        // reference. It must end here without a fault, as these arrays are optional.
        const SJson* pArray = m_json.Deref(pRef);
        if (!pArray || pArray->m_type != SJson::eArray)
            return;
        // The array is judged at the path of its link and its elements under Base, which differ
        // when the array is an object of its own. Elements that are not dictionaries are passed
        // over.
        Expect("optional-content group array", at, szType);
        const std::string base = Base(at, pRef);
        for (size_t i = 0; i < pArray->m_elements.size(); ++i) {
            const SJson* p = m_json.Deref(&pArray->m_elements[i]);
            if (p && p->m_type == SJson::eObject)
                Expect("optional-content group", base + "[" + std::to_string(i) + "]", "COCGroup");
        }
    }

    void Order(const SJson* pRef, const std::string& at) {
        // Order arrays can contain further arrays to any depth, so they go through the same work
        // list as the trees. An array object that contains itself is entered only once.
        TWork arrays{{pRef, at}};
        Drain(arrays, SJson::eArray, [&](const SJson*, const SJson* pArray, const std::string& base) {
            // For [18 0 R [(Layers) 19 0 R [18 0 R]]] the places are a group at [0] and a
            // COCGOrder at [1]; inside that, the label at [1][0], a group at [1][1] and another
            // COCGOrder at [1][2]. The position counts for text: only at index 0 is it a
            // CTextString, and later in the array it has no class.
            for (size_t i = 0; i < pArray->m_elements.size(); ++i) {
                const SJson* pElem = &pArray->m_elements[i];
                const SJson* pValue = m_json.Deref(pElem);
                const std::string elemAt = base + "[" + std::to_string(i) + "]";
                if (pValue && pValue->m_type == SJson::eObject) {
                    Expect("order", elemAt, "COCGroup");
                } else if (pValue && pValue->m_type == SJson::eArray) {
                    Expect("order", elemAt, "COCGOrder");
                    arrays.emplace_back(pElem, elemAt);
                } else if (IsText(pValue)) {
                    Expect("order label", elemAt, i == 0 ? "CTextString" : "-");
                }
            }
        });
    }

    // Serves the default configuration and those in Configs alike. Its callers judge the line of
    // the dictionary themselves, because the class differs there, and this function judges the
    // entries, which have the same classes in both.
    void Configuration(const SJson* pRef, const std::string& at) {
        const SJson* pConf = m_json.Deref(pRef);
        if (!pConf || pConf->m_type != SJson::eObject)
            return;
        const std::string base = Base(at, pRef);
        if (const SJson* p = pConf->Find("/Order")) {
            Expect("order", base + "/Order", "COCGOrder");
            Order(p, base + "/Order");
        }
        for (const char* szKey : {"/ON", "/OFF", "/Locked"})
            Groups(pConf->Find(szKey), base + szKey, "CArrayImpRep<COCGroup>");
        // RBGroups is an array of arrays. The outer one is judged here and each inner one is
        // handed to Groups, so [[18 0 R 19 0 R]] gives an array of groups at RBGroups[0] and the
        // groups at RBGroups[0][0] and RBGroups[0][1].
        if (const SJson* pRb = m_json.Deref(pConf->Find("/RBGroups")); pRb && pRb->m_type == SJson::eArray) {
            Expect("radio-button groups", base + "/RBGroups", "CArrayImpRep<CArrayImpRep<COCGroup>>");
            const std::string rbBase = Base(base + "/RBGroups", pConf->Find("/RBGroups"));
            for (size_t i = 0; i < pRb->m_elements.size(); ++i)
                Groups(&pRb->m_elements[i], rbBase + "[" + std::to_string(i) + "]", "CArrayImpRep<COCGroup>");
        }
    }

    void OptionalContent(const SJson* pCatalog, const std::string& catalog) {
        const SJson* pRef = pCatalog->Find("/OCProperties");
        std::string base = catalog + "/OCProperties";
        const SJson* pProps = m_json.Deref(pRef, base);
        if (!pProps || pProps->m_type != SJson::eObject)
            return;
        Expect("optional-content properties", catalog + "/OCProperties", "COCProperties");
        // A single dictionary is allowed in place of the array and is then judged as a group at
        // OCGs itself, with no index. Everything else goes to Groups, which returns quietly when
        // the value is missing or is not an array.
        const SJson* pOCGs = m_json.Deref(pProps->Find("/OCGs"));
        if (pOCGs && pOCGs->m_type == SJson::eObject)
            Expect("optional-content group", base + "/OCGs", "COCGroup");
        else
            Groups(pProps->Find("/OCGs"), base + "/OCGs", "CArrayImpRep<COCGroup>");
        if (const SJson* pD = pProps->Find("/D")) {
            Expect("configuration", base + "/D", "CDefaultOCConf");
            Configuration(pD, base + "/D");
        }
        if (const SJson* pConfigs = m_json.Deref(pProps->Find("/Configs")); pConfigs && pConfigs->m_type == SJson::eArray) {
            Expect("configuration", base + "/Configs", "CArrayImpRep<COCConf>");
            const std::string configsBase = Base(base + "/Configs", pProps->Find("/Configs"));
            // Unlike D, each element here is expected to be COCConf. The line is expected whether
            // or not the element is a dictionary; Configuration then makes its own check before it
            // looks at entries.
            for (size_t i = 0; i < pConfigs->m_elements.size(); ++i) {
                const std::string at = configsBase + "[" + std::to_string(i) + "]";
                Expect("configuration", at, "COCConf");
                Configuration(&pConfigs->m_elements[i], at);
            }
        }
    }

    void OutputIntents(const SJson* pCatalog, const std::string& catalog) {
        const SJson* pRef = pCatalog->Find("/OutputIntents");
        const SJson* pArray = m_json.Deref(pRef);
        if (!pArray || pArray->m_type != SJson::eArray)
            return;
        Expect("output intents", catalog + "/OutputIntents", "CArrayImpRep<COutputIntent>");
        const std::string base = Base(catalog + "/OutputIntents", pRef);
        for (size_t i = 0; i < pArray->m_elements.size(); ++i) {
            const SJson* pIntentRef = &pArray->m_elements[i];
            const SJson* pIntent = m_json.Deref(pIntentRef);
            if (!pIntent || pIntent->m_type != SJson::eObject)
                continue;
            const std::string at = base + "[" + std::to_string(i) + "]";
            Expect("output intent", at, "COutputIntent");
            // The line of the intent is judged each time it is listed, but its profile only on the
            // first visit, since the walk enters an object once. The test for a stream comes
            // first, so an intent without a profile stream is not recorded as visited.
            if (m_json.IsStreamRef(pIntent->Find("/DestOutputProfile")) && FirstVisit(pIntentRef, pIntent))
                Expect("output profile", Base(at, pIntentRef) + "/DestOutputProfile", "CICCProfile");
        }
    }

    void Threads(const SJson* pCatalog, const std::string& catalog) {
        const SJson* pRef = pCatalog->Find("/Threads");
        const SJson* pArray = m_json.Deref(pRef);
        if (!pArray || pArray->m_type != SJson::eArray)
            return;
        Expect("threads", catalog + "/Threads", "CArrayImpRep<CThread>");
        const std::string base = Base(catalog + "/Threads", pRef);
        TWork beads;
        for (size_t i = 0; i < pArray->m_elements.size(); ++i) {
            const SJson* pThreadRef = &pArray->m_elements[i];
            const SJson* pThread = m_json.Deref(pThreadRef);
            const std::string at = base + "[" + std::to_string(i) + "]";
            // Here FirstVisit guards the line of the thread as well as its entries: a thread
            // listed a second time in the array is passed over altogether. A value that is no
            // dictionary fails the earlier test and is not recorded.
            if (!pThread || pThread->m_type != SJson::eObject || !FirstVisit(pThreadRef, pThread))
                continue;
            Expect("thread", at, "CThread");
            if (const SJson* pF = pThread->Find("/F")) {
                Expect("bead", Base(at, pThreadRef) + "/F", "CBead");
                beads.emplace_back(pF, Base(at, pThreadRef) + "/F");
            }
        }
        // The ring is followed through N alone. Starting from 21/F the beads are entered as 22, 23
        // and 24; the N of 24 leads back to 22, which is still expected as a CBead at 24/N but is
        // not entered again. T, V and P are weak in each bead.
        Drain(beads, SJson::eObject, [&](const SJson*, const SJson* pBead, const std::string& beadBase) {
            if (pBead->Find("/T"))
                Expect("bead link", beadBase + "/T", "CWeakRef<CThread>", true);
            if (pBead->Find("/V"))
                Expect("bead link", beadBase + "/V", "CWeakRef<CBead>", true);
            if (pBead->Find("/P"))
                Expect("bead link", beadBase + "/P", "CWeakRef<CPage>", true);
            if (const SJson* pN = pBead->Find("/N")) {
                Expect("bead", beadBase + "/N", "CBead");
                beads.emplace_back(pN, beadBase + "/N");
            }
        });
    }

    void Info(const SJson* pRef) {
        const int n = CQpdfJson::RefOf(pRef);
        // The dictionary hangs on the trailer, which has no number to build a path from. A direct
        // one is listed as "Info" and an indirect one simply by its number, so the written file
        // has 27 and entries such as 27/Creator.
        const std::string at = n ? std::to_string(n) : "Info";
        const SJson* pInfo = m_json.Deref(pRef);
        if (!pInfo || pInfo->m_type != SJson::eObject)
            return;
        Expect("information dictionary", at, "CInfo");
        // The keys in the JSON keep their slash, so number and key join into a path without a
        // separator. All members are visited, not just known keys, because any other entry that
        // holds text is expected to be a CTextString.
        for (const auto& [key, value] : pInfo->m_members) {
            const std::string path = at + key;
            // The number in the class and the number reported by the walk must agree, so both are
            // given: 2 for Creator and CreationDate, 1 for Producer and ModDate. These entries and
            // Trapped are expected by key, whatever the value; the last branch looks at the value.
            // Entries with other values, such as /Pages 3, are not judged here.
            if (key == "/Creator")
                Expect("information volatile", path, "CVolatile<2, CTextString>", false, 2);
            else if (key == "/CreationDate")
                Expect("information volatile", path, "CVolatile<2, CDate>", false, 2);
            else if (key == "/Producer")
                Expect("information volatile", path, "CVolatile<1, CTextString>", false, 1);
            else if (key == "/ModDate")
                Expect("information volatile", path, "CVolatile<1, CDate>", false, 1);
            else if (key == "/Trapped")
                Expect("information name", path, "CName");
            else if (IsText(m_json.Deref(&value)))
                Expect("information text", path, "CTextString");
        }
    }

    const CWalkLines& m_walk;
    const CDocJson& m_json;
    SDocAgreement& m_a;
    // Kept for the whole run and not per section. Direct values need the second set because they
    // have no number, and a pointer is enough there as the JSON does not change while the judge
    // lives.
    std::set<int> m_objects;
    std::set<const SJson*> m_direct;
};

// Our walk of a file, in this process; empty when the file does not open.
std::string DocWalkOf(const std::string& path) {
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, nullptr));
    PDF::CFileImpl file(nullptr);
    // The tests go from left to right, so the file is opened only from valid input and asked about
    // encryption only once it is open. An encrypted file gives an empty text as well, which
    // CompareDoc takes as not judged and not as a disagreement.
    if (!pInput->IsValid() || !file.Open(pInput) || file.IsEncrypted()) {
        file.Close();
        return std::string();
    }
    std::ostringstream out;
    // The walk has to finish before Close, since it reads objects through the trailer of the open
    // file. The text in the stream no longer depends on the file, so it can be returned
    // afterwards.
    pdfschema::WalkDocument(file.GetTrailer().Get(), out);
    file.Close();
    return out.str();
}

SDocAgreement CompareDoc(const std::string& path) {
    SDocAgreement a;
    CDocJson json;
    // Adds the two top-level lists that Outlines and PageLabels look up with Top; without these
    // arguments their comparison with qpdf's lists would be skipped. If the read fails, the result
    // keeps bJudged false and no faults.
    if (!json.Read(path, "--json-key=outlines --json-key=pagelabels"))
        return a;
    const std::string text = DocWalkOf(path);
    if (text.empty())
        return a;
    // Set only when both sides have produced something to compare. It says nothing about
    // agreement, which is decided by the list of faults.
    a.bJudged = true;
    const CWalkLines walk(text);
    CDocJudge(walk, json, a).Run();
    return a;
}

// The exit status is all that counts, so the output is thrown away. The time limit keeps a hanging
// program from blocking the tests.
bool DocQpdfAvailable() { return tooltest::Shell("timeout 30 qpdf --version >/dev/null 2>&1").m_nExit == 0; }

std::string DocTempPath(const char* szName) {
    // The process number in the directory name keeps test programs that run at the same time
    // apart. The directory is created on demand and left in place; the test that uses it removes
    // it.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("schema-doc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / szName).string();
}

std::string DocStream(const std::string& dict, const std::string& data) {
    // Length counts the data alone: the line break before endstream is not part of it, so "icc"
    // gives /Length 3. Taking it from the string keeps the two in step when the data is changed.
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A document with every kind the judge knows: two pages, a three-item outline, a structure
// tree with content, reference and element kids and a parent tree, page labels split over two
// nodes, optional content with two configurations, an output intent, a thread of three beads in
// a ring, and an information dictionary.
std::string DocFixture() {
    // Objects are numbered by their place in this list, starting at 1, and the references inside
    // the strings rely on that. An insertion in the middle shifts all later numbers; the "null" at
    // place 14 holds its number in the same way. Adjacent literals without a comma between them
    // form one object, as in the catalog, so a stray comma would shift the numbers too.
    return readertest::MakePdf({
        // 1 catalog
        "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R /StructTreeRoot 9 0 R /PageLabels 15 0 R"
        " /OCProperties << /OCGs [18 0 R 19 0 R] /D << /Order [18 0 R [(Layers) 19 0 R [18 0 R]]]"
        " /ON [18 0 R] /OFF [19 0 R] /RBGroups [[18 0 R 19 0 R]] /Locked [19 0 R] >>"
        " /Configs [<< /Name (Print) /OFF [18 0 R] /Order [19 0 R] >>] >>"
        " /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 20 0 R >>]"
        " /Threads [21 0 R] /MarkInfo << /Marked true >> >>",
        // 2 page tree, 3 and 4 pages
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /B [22 0 R 23 0 R] /StructParents 0 /Contents 25 0 R >>",
        "<< /Type /Page /Parent 2 0 R /B [24 0 R] /Annots [26 0 R] >>",
        // 5 outline root, 6 to 8 items (7 a child of 6)
        "<< /Type /Outlines /First 6 0 R /Last 8 0 R /Count 3 >>",
        "<< /Title (One) /Parent 5 0 R /Next 8 0 R /First 7 0 R /Last 7 0 R /Count 1 /Dest [3 0 R /Fit] /SE 10 0 R >>",
        "<< /Title (One.One) /Parent 6 0 R /A << /S /URI /URI (http://example.org/) >> >>",
        "<< /Title (Two) /Parent 5 0 R /Prev 6 0 R /Dest (two) >>",
        // 9 structure root, 10 to 12 elements, 13 and 14 parent-tree arrays
        "<< /Type /StructTreeRoot /K [10 0 R] /ParentTree << /Nums [0 13 0 R 1 12 0 R] >> /ParentTreeNextKey 2"
        " /RoleMap << /Heading /H1 >> >>",
        "<< /Type /StructElem /S /Document /P 9 0 R /K [11 0 R 12 0 R] >>",
        "<< /Type /StructElem /S /P /P 10 0 R /Pg 3 0 R /K [0 << /Type /MCR /Pg 3 0 R /MCID 1 >>] >>",
        "<< /S /Link /P 10 0 R /K << /Type /OBJR /Obj 26 0 R /Pg 4 0 R >> >>",
        "[11 0 R 11 0 R]",
        "null",
        // 15 page-label root, 16 and 17 its kids
        "<< /Kids [16 0 R 17 0 R] >>",
        "<< /Limits [0 0] /Nums [0 << /S /r >>] >>",
        "<< /Limits [1 1] /Nums [1 << /S /D /P (A-) /St 3 >>] >>",
        // 18 and 19 groups, 20 profile
        "<< /Type /OCG /Name (Text) >>",
        "<< /Type /OCG /Name (Art) >>",
        DocStream("/N 3", "icc"),
        // 21 thread, 22 to 24 beads in a ring
        "<< /Type /Thread /F 22 0 R /I << /Title (Story) >> >>",
        "<< /Type /Bead /T 21 0 R /N 23 0 R /V 24 0 R /P 3 0 R /R [0 0 10 10] >>",
        "<< /Type /Bead /T 21 0 R /N 24 0 R /V 22 0 R /P 3 0 R /R [0 10 10 20] >>",
        "<< /Type /Bead /T 21 0 R /N 22 0 R /V 23 0 R /P 4 0 R /R [0 0 10 10] >>",
        // 25 content, 26 link annotation, 27 information dictionary
        DocStream("", "/P <</MCID 0>> BDC EMC /P <</MCID 1>> BDC EMC"),
        "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /P 4 0 R /StructParent 1 >>",
        "<< /Title (Doc) /Author <FEFF0041> /Creator (Writer) /Producer (Maker) /CreationDate (D:20200101)"
        " /ModDate (D:20210101) /Trapped /False /Pages 3 /Custom (x) >>",
    }, "/Info 27 0 R");
}

TEST(SchemaDocumentWalk, WrittenFileAgreesWithQpdf) {
    if (!DocQpdfAvailable())
        GTEST_SKIP() << "qpdf missing";
    const std::string path = DocTempPath("document.pdf");
    {
        // The inner block closes the stream, and so writes out its buffer, before qpdf and our
        // reader open the file by name.
        std::ofstream out(path, std::ios::binary);
        out << DocFixture();
    }
    const SDocAgreement a = CompareDoc(path);
    ASSERT_TRUE(a.bJudged) << "qpdf does not read the written file cleanly";
    // All faults are reported, not just the first, because one wrong class in the schema usually
    // shows at several places and the pattern helps to find it.
    for (const std::string& f : a.faults)
        ADD_FAILURE() << f;
    // Guards against silent agreement. The sections of the judge return early when a value is
    // missing or has an unexpected type, so an entry lost from the fixture would otherwise reduce
    // the comparisons without failing. A new kind in the judge needs an entry here and a matching
    // object in the fixture.
    for (const char* szKind :
         {"outline root", "outline item", "outline weak link", "outline structure element", "qpdf outline item",
          "structure root", "structure element", "structure kid", "structure parent", "parent tree value",
          "page label tree", "page label node", "page label", "qpdf page labels", "optional-content properties",
          "optional-content group array", "optional-content group", "configuration", "order", "order label",
          "radio-button groups", "output intents", "output intent", "output profile", "threads", "thread", "bead",
          "bead link", "information dictionary", "information volatile", "information name", "information text"})
        EXPECT_TRUE(a.kinds.count(szKind)) << szKind << " not judged";
    // Exact lines where the judge reads no kind of its own.
    const CWalkLines walk(DocWalkOf(path));
    // These places are expected by hand, as the judge does not look at all of them or covers them
    // only under a general kind. Those with "-" state that the entry is listed but has no class,
    // for example 27/Pages, whose value 3 is no text.
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"11/K[0]", "CMCID"},
        {"11/K[1]", "CMCR"},
        {"11/K[1]/Pg", "CPage"},
        {"12/K", "COBJR"},
        {"12/K/Obj", "CLinkAnnot"},
        {"9/ParentTreeNextKey", "CParentTreeNextKey"},
        {"9/RoleMap", "CRoleMap"},
        {"9/RoleMap/Heading", "-"},
        {"1/MarkInfo/Marked", "-"},
        {"7/A", "CURIAction"},
        {"8/Dest", "CNamedDestinationString"},
        {"6/Dest", "CDestinationArray"},
        {"6/Count", "-"},
        {"21/I", "-"},
        {"22/R", "-"},
        {"27/Pages", "-"},
        {"3/B", "CArrayImpRep<CBead>"},
        {"3/StructParents", "CStructParents"},
    };
    for (const auto& [p, type] : lines)
        EXPECT_EQ(walk.TypeAt(p), type) << p;
    // Each object is entered once: the outline items, the elements and the beads of the ring.
    for (const char* szPath : {"6/Title", "7/Title", "8/Title", "10/P", "11/P", "22/P", "23/P", "24/P"})
        EXPECT_EQ(walk.Count(szPath), 1) << szPath;
    // Removes the whole directory that DocTempPath made, not just the file. An earlier ASSERT that
    // fails leaves it behind for inspection.
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

// A direct information dictionary is listed under "Info"; one that is no dictionary is not walked.
TEST(SchemaDocumentWalk, DirectInformationDictionary) {
    // The document is built in memory and needs neither qpdf nor a temporary file, so this test
    // also runs where the others are skipped. If the document does not open, the answer is empty
    // and the comparison with the expected text fails.
    auto walkOf = [](const std::string& trailerExtra) {
        auto input = readertest::MemoryOf(readertest::MakePdf({"<< /Type /Catalog >>"}, trailerExtra));
        PDF::CFileImpl file(nullptr);
        std::ostringstream out;
        if (file.Open(input.Get()))
            pdfschema::WalkDocument(file.GetTrailer().Get(), out);
        file.Close();
        return out.str();
    };
    // The whole output is compared, so an extra line fails as well as a missing one. After the
    // path comes the object number, or "-" for a direct value, and then the class, or "-" for
    // none. Trapped is CName although its value here is the boolean true, since its class comes
    // from the key and not from the value.
    EXPECT_EQ(walkOf("/Info << /Producer (p) /Subject <FEFF0041> /Trapped true >>"),
              "1 1 CCatalog\n"
              "1/Type - -\n"
              "Info - CInfo\n"
              "Info/Producer - CVolatile<1, CTextString> volatile=1\n"
              "Info/Subject - CTextString\n"
              "Info/Trapped - CName\n");
    // With an array in place of the dictionary neither an Info line nor one for its element
    // appears; only the two lines of the catalog are left.
    EXPECT_EQ(walkOf("/Info [(p)]"), "1 1 CCatalog\n1/Type - -\n");
}

// qpdf's outline loop: the walk ends and types every item qpdf lists.
TEST(SchemaDocumentWalk, OutlineLoopEnds) {
    const std::string path = std::string(PDFA_SHARED_DIR) + "/corpus/qpdf/qtest/outlines-with-loop.pdf";
    // The sample file and qpdf are both optional, so the test is skipped, not failed, where one of
    // them is absent.
    if (!std::filesystem::exists(path) || !DocQpdfAvailable())
        GTEST_SKIP() << "no outline loop file or no qpdf";
    const auto start = std::chrono::steady_clock::now();
    const SDocAgreement a = CompareDoc(path);
    // The time covers the whole comparison, qpdf's reading included, not only our walk. Builds
    // with sanitizers run much slower and get 30 seconds instead of 5.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(tooltest::kSanitized ? 30 : 5));
    ASSERT_TRUE(a.bJudged);
    for (const std::string& f : a.faults)
        ADD_FAILURE() << f;
    // An outline that was not found at all would also end quickly and without faults. These two
    // checks make sure that items were really compared with qpdf's list and that weak links were
    // met on the way.
    EXPECT_TRUE(a.kinds.count("qpdf outline item"));
    EXPECT_TRUE(a.kinds.count("outline weak link"));
}

// The corpus files where the document-level kinds are: the tagged and optional-content veraPDF
// files, qpdf's outline and page-label files, every file whose bytes name optional content or
// page labels, and every 16th other file (outlines, output intents, information dictionaries).
std::vector<std::string> DocCorpusFiles() {
    std::vector<std::string> files;
    size_t nOther = 0;
    for (const std::string& path : schematest::CorpusPdfFiles()) {
        const std::string name = std::filesystem::path(path).filename().string();
        bool bPick = path.find("/PDF_A-1a/") != std::string::npos || path.find("/PDF_A-2a/") != std::string::npos ||
                     path.find("Optional content") != std::string::npos || name.find("outline") != std::string::npos ||
                     name.find("label") != std::string::npos;
        // Only files not yet picked by path or name are read, and only below 4 MiB, which keeps
        // the selection quick. The search is over raw bytes, so a key inside a compressed object
        // stream is not found; such a file can still come in through the 1 in 16 selection.
        if (!bPick && std::filesystem::file_size(path) < (4u << 20)) {
            std::ifstream in(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            bPick = bytes.find("/OCProperties") != std::string::npos || bytes.find("/PageLabels") != std::string::npos;
        }
        // The counter moves only for files that were not picked, because the right side is not
        // evaluated otherwise. The others are therefore taken at counts 0, 16, 32 and so on,
        // regardless of how many picked files lie between them. The result stays the same as long
        // as the corpus and its order do.
        if (bPick || nOther++ % 16 == 0)
            files.push_back(path);
    }
    return files;
}

TEST(SchemaDocumentWalk, CorpusAgreesWithQpdf) {
    if (!DocQpdfAvailable())
        GTEST_SKIP() << "qpdf missing";
    const std::vector<std::string> files = DocCorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    const size_t nStride = tooltest::CorpusStride(2, 16);
    SDocAgreement total;
    int nJudged = 0;
    // CompareDoc does the work for each sampled file, and the second function adds its result to
    // the totals. Files that were not judged come through as well, with nothing compared and no
    // faults, so they count in nFiles but not in nJudged.
    const int nFiles = schematest::ForEachSampled(files, nStride, &CompareDoc, [&](const std::string& path, const SDocAgreement& a) {
        total.nCompared += a.nCompared;
        nJudged += a.bJudged;
        total.kinds.insert(a.kinds.begin(), a.kinds.end());
        // The path is added here, since the faults themselves name only places within a document
        // and would be of no use across a whole corpus.
        for (const std::string& f : a.faults)
            ADD_FAILURE() << path << ": " << f;
    });
    // Prints the extent of the run even when it passes, so that a fall in the number of files
    // judged or places compared can be noticed before it drops below the limit checked next.
    std::printf("%d files, %d read by qpdf without warnings: %d places agree (%zu kinds)\n", nFiles, nJudged,
                total.nCompared, total.kinds.size());
    // A lower limit on the work done, so that a run in which almost no file could be judged does
    // not pass as agreement. A build with sanitizers that does not use the full corpus samples
    // less and needs more than 20 places; the other runs need more than 200.
    EXPECT_GT(total.nCompared, tooltest::kSanitized && !tooltest::kFullCorpus ? 20 : 200);
    // Certain kinds are required only where the sample is large enough to contain them. A thin
    // sample under sanitizers may well have no output profile or parent tree, and that would not
    // be a fault of the schema.
    if (!tooltest::kSanitized || tooltest::kFullCorpus) {
        for (const char* szKind : {"outline item", "structure kid", "structure parent", "parent tree value", "page label",
                                   "optional-content group", "output profile", "information volatile"})
            EXPECT_TRUE(total.kinds.count(szKind)) << szKind << " not judged";
    }
}

}  // namespace docwalk
