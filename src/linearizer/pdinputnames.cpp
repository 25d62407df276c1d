// Named destinations of an input document: the old-style /Dests dictionary and the /Dests
// name tree, and their copy into an output document.
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "linearizer/pdinputdoc.h"
#include "base/limits.h"
#include "linearizer/pdoutputdoc.h"

namespace {

// Null comes back for a null object, a missing value or another type, so callers need one test.
// The result points into the object, so a holder that supplied it must outlive its use.
PDAttr* DictOf(PDObj* o) {
    return o != nullptr && o->Value() != nullptr && o->Value()->Type() == PDValue::eDictionary
               ? o->Value()->Dict()
               : nullptr;
}

PDString Decoded(const PDValue* v, bool raw) {
    PDString out;
    if (v != nullptr)
        PDDecodeString(v->Text().Data(), v->Text().Length(), raw, out);
    return out;
}

// The value an entry of a name tree stands for: a referenced object's value, a dictionary's /D.
const PDValue* Destination(const PDValue* v, PDObjHolder& holder) {
    // One level of reference is followed. The result points into the object the holder keeps, so
    // it must not be used after the holder is gone or set to another number.
    if (v != nullptr && v->Type() == PDValue::eReference) {
        holder.Set(v->Number());
        v = holder.Get() != nullptr ? holder->Value() : nullptr;
    }
    if (v != nullptr && v->Type() == PDValue::eDictionary)
        v = v->Dict()->Get("/D");
    return v;
}

} // namespace

std::int64_t PDFInput::GetDestsTree() {
    if (m_destsTreeKnown)
        return m_destsTree;
    // Set before the lookup, so that an answer of 0 is remembered too and a document without a
    // tree is not searched on each call.
    m_destsTreeKnown = true;
    m_destsTree = 0;
    PDAttr* catalog = DictOf(GetObject(Root()));
    PDValue* names = catalog != nullptr ? catalog->Get("/Names") : nullptr;
    if (names != nullptr && names->Type() == PDValue::eReference) {
        PDObj* o = GetObject(names->Number());
        names = o != nullptr ? o->Value() : nullptr;
    }
    if (names == nullptr || names->Type() != PDValue::eDictionary)
        return 0;
    const int key = names->Dict()->AddKey("/Dests");
    PDValue* dests = names->Dict()->GetAt(key);
    if (dests == nullptr)
        return 0;
    if (dests->Type() == PDValue::eReference) {
        m_destsTree = dests->Number();
        return m_destsTree;
    }
    // The tree walks address nodes by object number, so a direct tree needs a number of its own.
    // The value is copied first because the entry under key is then replaced by a reference.
    PDPage* added = AddObject(PDValue::Copy(dests));
    m_destsTree = added->m_number;
    names->Dict()->SaveAttrVal(key, PDValue::NewReference(m_destsTree));
    return m_destsTree;
}

PDValue* PDFInput::FindInNameTree(const char* key, std::int64_t root) {
    std::unordered_set<std::int64_t> seen;
    std::vector<std::pair<std::int64_t, int>> stack{{root, 0}};
    const std::size_t keyLength = std::strlen(key);
    while (!stack.empty()) {
        const auto [number, depth] = stack.back();
        stack.pop_back();
        // A node already seen is dropped, which ends loops in /Kids; so is one nested deeper than
        // kPDMaxDepth.
        if (number <= 0 || depth > kPDMaxDepth || !seen.insert(number).second)
            continue;
        PDObjHolder holder(this, 0);
        PDAttr* node = nullptr;
        // The qualified call asks the base class, not this class's override. Numbers from that
        // count on belong to added objects, such as the tree GetDestsTree makes of a direct
        // dictionary.
        if (PDPage* added = GetPage(number); added != nullptr && number >= PDFile::GetIdCount())
            node = added->Dict();
        else {
            holder.Set(number);
            node = DictOf(holder.Get());
        }
        if (node == nullptr)
            continue;
        const PDValue* limits = node->Get("/Limits");
        // Without at least two elements, the second a string, the limits are ignored and the node
        // is searched in full.
        if (limits != nullptr && limits->Type() == PDValue::eArray && limits->First() != nullptr &&
            limits->First()->Next() != nullptr && limits->First()->Next()->Type() == PDValue::eString) {
            const PDString low = Decoded(limits->First(), false),
                           high = Decoded(limits->First()->Next(), false);
            // Both ends are inclusive and compared by bytes: with limits (b) and (d), the key "d"
            // is searched for here, while "e" skips the node with its kids.
            if (std::strcmp(key, low.Data()) < 0 || std::strcmp(key, high.Data()) > 0)
                continue;
        }
        const PDValue* names = node->Get("/Names");
        PDObjHolder namesHolder(this, 0);
        if (names != nullptr && names->Type() == PDValue::eReference) {
            namesHolder.Set(names->Number());
            names = namesHolder.Get() != nullptr ? namesHolder->Value() : nullptr;
        }
        if (names != nullptr && names->Type() == PDValue::eArray) {
            // Keys and values alternate, so the step is two elements; a last key without a value
            // is not looked at.
            for (const PDValue* e = names->First(); e != nullptr && e->Next() != nullptr;
                 e = e->Next()->Next()) {
                const PDString k = Decoded(e, false);
                // Comparing the length as well keeps "ab" from matching "abc". The value is copied
                // because the holders let go of the node on return.
                if (static_cast<std::size_t>(k.Length()) == keyLength &&
                    std::memcmp(k.Data(), key, keyLength) == 0)
                    return PDValue::Copy(e->Next());
            }
        }
        const PDValue* kids = node->Get("/Kids");
        if (kids != nullptr && kids->Type() == PDValue::eArray) {
            std::vector<std::int64_t> list;
            for (const PDValue* k = kids->First(); k != nullptr; k = k->Next())
                if (k->Type() == PDValue::eReference)
                    list.push_back(k->Number());
            // Pushed in reverse so that the first kid is popped first: kids 7, 8, 9 go on as 9, 8,
            // 7.
            for (auto it = list.rbegin(); it != list.rend(); ++it)
                stack.emplace_back(*it, depth + 1);
        }
    }
    return nullptr;
}

PDValue* PDFInput::FindNamedDest(const char* name) {
    if (DestsNumber() != 0) {
        PDAttr* d = DictOf(GetObject(DestsNumber()));
        // When the number is the catalog's own, the object read is the catalog, and the
        // destinations are the dictionary directly under its /Dests.
        if (d != nullptr && DestsNumber() == Root()) {
            PDValue* inner = d->Get("/Dests");
            d = inner != nullptr && inner->Type() == PDValue::eDictionary ? inner->Dict() : nullptr;
        }
        if (d != nullptr) {
            // The entries are scanned one by one because the name must match the decoded key,
            // without its leading slash, and not the key as written.
            for (int i = 0; i < d->Count(); ++i) {
                PDValue* v = nullptr;
                const char* key = nullptr;
                int index = 0;
                if (!d->GetEntry(i, v, key, index) || key == nullptr || v == nullptr)
                    continue;
                PDString decoded;
                PDNameDecode(key, static_cast<std::int64_t>(std::strlen(key)), decoded);
                const char* bare = decoded.Data()[0] == '/' ? decoded.Data() + 1 : decoded.Data();
                if (std::strcmp(bare, name) == 0)
                    return PDValue::Copy(v);
            }
        }
    }
    const std::int64_t tree = GetDestsTree();
    if (tree == 0)
        return nullptr;
    PDValue* v = FindInNameTree(name, tree);
    // A reference found in the tree is replaced by a copy of the value it refers to, made while
    // the holder has the object; an unreadable object gives none.
    if (v != nullptr && v->Type() == PDValue::eReference) {
        PDObjHolder h(this, v->Number());
        PDValue* copy = h.Get() != nullptr && h->Value() != nullptr ? PDValue::Copy(h->Value()) : nullptr;
        PDValue::Free(v);
        v = copy;
    }
    return v;
}

std::int64_t PDFInput::GetNamedDestPage(const char* name) {
    std::unique_ptr<PDValue, void (*)(PDValue*)> v(FindNamedDest(name), PDValue::Free);
    const PDValue* d = v.get();
    // A dictionary without /D stays a dictionary and so fails the array test below, giving -1.
    if (d != nullptr && d->Type() == PDValue::eDictionary)
        d = d->Dict()->Get("/D") != nullptr ? d->Dict()->Get("/D") : d;
    if (d == nullptr || d->Type() != PDValue::eArray || d->First() == nullptr)
        return -1;
    const PDValue* first = d->First();
    if (first->Type() == PDValue::eReference)
        return PageIndex(first->Number());
    // An integer is taken as the page index itself, with no range check here: [3 /Fit] gives 3.
    // CopyNamedDest leaves the range to OutputPage.
    if (first->Type() == PDValue::eInteger)
        return first->Number();
    return -1;
}

// Needs the page map of a finished copy: until CopyPages has filled it, OutputPage answers -1 and
// no name is added.
void PDFInput::CopyNamedDests(PDFOutput* output) {
    const std::int64_t root = GetDestsTree();
    if (output == nullptr || root <= 0)
        return;
    std::unordered_map<std::int64_t, std::int64_t> pageIndex; // the first position counts
    // Counting down lets the lowest index overwrite the others: a list of 12, 15, 12 leaves 12
    // mapped to 0.
    for (int i = PageList().Count() - 1; i >= 0; --i)
        pageIndex[PageList()[i]] = i;
    std::unordered_set<std::int64_t> seen;
    std::vector<std::pair<std::int64_t, int>> stack{{root, 0}};
    while (!stack.empty()) {
        const auto [number, depth] = stack.back();
        stack.pop_back();
        if (number <= 0 || depth > kPDMaxDepth || !seen.insert(number).second)
            continue;
        PDPage* nodeObject = GetPage(number);
        PDAttr* node = nodeObject != nullptr ? nodeObject->Dict() : nullptr;
        if (node == nullptr)
            continue;
        const PDValue* kids = node->Get("/Kids");
        if (kids != nullptr && kids->Type() == PDValue::eArray) {
            std::vector<std::int64_t> list;
            for (const PDValue* k = kids->First(); k != nullptr; k = k->Next())
                if (k->Type() == PDValue::eReference)
                    list.push_back(k->Number());
            for (auto it = list.rbegin(); it != list.rend(); ++it)
                stack.emplace_back(*it, depth + 1);
        }
        const PDValue* names = node->Get("/Names");
        if (names == nullptr || names->Type() != PDValue::eArray)
            continue;
        const PDValue* key = names->First();
        while (key != nullptr && key->Next() != nullptr) {
            const PDValue* value = key->Next();
            // In [(a) (b) 5 0 R] the key (a) is passed over and (b) is paired with 5 0 R, so one
            // gap does not shift the later pairs.
            if (value->Type() == PDValue::eString) { // a key without a value: the next key
                key = value;
                continue;
            }
            PDObjHolder holder(this, 0);
            const PDValue* dest = Destination(value, holder);
            if (dest != nullptr && dest->Type() == PDValue::eArray && dest->First() != nullptr &&
                dest->First()->Type() == PDValue::eReference) {
                const auto found = pageIndex.find(dest->First()->Number());
                // A page that is not in the list or was not copied gives -1, and its name is left
                // out.
                const std::int64_t out = found != pageIndex.end() ? OutputPage(found->second) : -1;
                if (out >= 0)
                    output->AddNamedDestXYZ(Decoded(key, true), out, 0, 0, 0);
            }
            key = value->Next();
        }
    }
}

bool PDFInput::CopyNamedDest(PDFOutput* output, const char* name) {
    if (output == nullptr || name == nullptr)
        return false;
    // Goes through FindNamedDest, so old-style entries and integer page indexes count here too,
    // unlike in CopyNamedDests.
    const std::int64_t page = GetNamedDestPage(name);
    const std::int64_t out = page >= 0 ? OutputPage(page) : -1;
    return out >= 0 && output->AddNamedDestXYZ(name, out, 0, 0, 0);
}
