// Form fields of the output document: storing fields and widgets of the copied pages, joining
// fields of one full name, the write-time fix-up of the field tree and the /AcroForm
// dictionary.
#include "linearizer/pdform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "linearizer/pdaction.h"
#include "linearizer/pddiag.h"
#include "linearizer/pdinputdoc.h"
#include "base/limits.h"
#include "linearizer/pdoutputdoc.h"

namespace {

// Collects the form fields of copied pages in two lists, m_rootFields for top-level fields and
// m_fieldNodes for fields and widgets under a parent, and writes them as one tree with its
// /AcroForm dictionary. StoreField is the way in: it skips repeated widgets, maps source object
// numbers to output numbers and then hangs the field under its parent or joins it with a root of
// the same number or name. Lookups share indexes by number, name, position and /Kids array, which
// have to follow each change of a node. WriteFields comes after the last StoreField and after
// CopyFormResources, because it rearranges the tree and then writes it.
constexpr int kKids = 3, kParent = 4;
constexpr int kMaxStoreDepth = 64;

// Gives 0 for null and for a value that is not a reference, so callers use 0 as "no object" and
// can look it up without a separate type test.
std::int64_t RefNumber(const PDValue* v) {
    return v != nullptr && v->Type() == PDValue::eReference ? v->Number() : 0;
}

PDAttr* DictOf(const PDValue* v) {
    return v != nullptr && v->Type() == PDValue::eDictionary ? v->Dict() : nullptr;
}

// Accepts a direct array only; a /Kids entry of another type, a reference included, counts as no
// kids.
PDValue* Kids(PDAttr* d) {
    PDValue* k = d != nullptr ? d->GetAt(kKids) : nullptr;
    return k != nullptr && k->Type() == PDValue::eArray ? k : nullptr;
}

// Returns null only for a null dictionary. The new array belongs to the dictionary once saved, so
// the returned pointer lasts no longer than that entry.
PDValue* KidsOrNew(PDAttr* d) {
    PDValue* k = Kids(d);
    if (k == nullptr && d != nullptr) {
        k = PDValue::NewArray();
        d->SaveAttrVal(kKids, k);
    }
    return k;
}

bool HasRef(const PDValue* array, std::int64_t n) {
    for (const PDValue* e = array != nullptr ? array->First() : nullptr; e != nullptr; e = e->Next())
        if (e->Type() == PDValue::eReference && e->Number() == n)
            return true;
    return false;
}

// With unique set, the whole array is scanned before appending. Without it the caller has to know
// that n is not listed yet.
void AppendRef(PDValue* array, std::int64_t n, bool unique) {
    if (array != nullptr && (!unique || !HasRef(array, n)))
        AppendEl(array, PDValue::NewReference(n));
}

std::int64_t ParentOf(PDAttr* d) {
    return d != nullptr ? RefNumber(d->GetAt(kParent)) : 0;
}

void SetParent(PDAttr* d, std::int64_t n) {
    if (d != nullptr)
        d->SaveAttrVal(kParent, PDValue::NewReference(n));
}

// The dictionary takes over v, so a value that already belongs to another dictionary has to be
// copied first. Unlike most helpers here, d must not be null.
void Put(PDAttr* d, const char* key, PDValue* v) {
    d->SaveAttrVal(d->AddKey(key), v);
}

PDValue* CopyOf(PDAttr* d, const char* key) {
    const PDValue* v = d != nullptr ? d->Get(key) : nullptr;
    return v != nullptr ? PDValue::Copy(v) : nullptr;
}

// 0 means that the dictionary has no /P. The number is in source or output numbering, whichever
// the dictionary itself is in, so StoreField maps it before comparing it with stored nodes.
std::int64_t PageNumber(PDAttr* d) {
    const PDValue* p = d != nullptr ? d->Get("/P") : nullptr;
    return p != nullptr ? p->Number() : 0;
}

// The presence of /Rect alone decides, whatever /Subtype says. A field merged with its widget
// therefore counts as a widget too.
bool IsWidget(PDAttr* d) {
    return d != nullptr && d->Get("/Rect") != nullptr;
}

// Looks at the dictionary's own /FT and /Ff and does not climb to a parent. A flag value of 49152
// (0xC000) has the tested bit, 65536 (0x10000) does not. d must not be null.
bool IsRadio(PDAttr* d) {
    const PDValue* ft = d->Get("/FT");
    const PDValue* ff = d->Get("/Ff");
    return ft != nullptr && ft->Text() == "/Btn" && ff != nullptr && (ff->GetInt64() & 0x8000) != 0;
}

// The name cut before its last dot (empty without one).
PDString ParentName(const PDString& name) {
    // For "a.b.c" the last dot is at index 3, which gives "a.b"; "a" leaves cut at -1 and gives an
    // empty name.
    std::int32_t cut = -1;
    for (std::int32_t i = 0; i < name.Length(); ++i)
        if (name[i] == '.')
            cut = i;
    return cut < 0 ? PDString() : name.Mid(0, cut);
}

// The on-state of a widget: the first key of /AP /N, its second when the first is /Off.
PDString OnState(const PDValue* value, PDFile* file) {
    // Two holders are needed because /AP and /N can each be a reference: the dictionary found
    // through h1 is still being read while h2 loads the next object.
    PDObjHolder h1(file, 0), h2(file, 0);
    auto resolve = [](const PDValue* v, PDObjHolder& h) -> const PDValue* {
        if (v != nullptr && v->Type() == PDValue::eReference) {
            h.Set(v->Number());
            v = h.Get() != nullptr ? h->Value() : nullptr;
        }
        return v;
    };
    PDAttr* ap = DictOf(resolve(DictOf(value) != nullptr ? DictOf(value)->Get("AP") : nullptr, h1));
    PDAttr* n = DictOf(resolve(ap != nullptr ? ap->Get("N") : nullptr, h2));
    if (n == nullptr)
        return PDString();
    PDValue* v = nullptr;
    const char* key = nullptr;
    int index = 0;
    if (!n->GetEntry(0, v, key, index))
        return PDString();
    // The second GetEntry overwrites key, so with /Off first and /Yes second the decoding below
    // gets /Yes. A dictionary holding nothing but /Off gives an empty state.
    if (std::strcmp(key, "/Off") == 0 && !n->GetEntry(1, v, key, index))
        return PDString();
    PDString out;
    PDNameDecode(key, static_cast<std::int64_t>(std::strlen(key)), out);
    return out;
}

// A linear search that skips the null slots left by deleted nodes. It reads the list as it stands,
// so it also finds nodes that an index built earlier does not hold.
PDFormFieldObj* FindByNumber(const std::vector<std::unique_ptr<PDFormFieldObj>>& list, std::int64_t n) {
    for (const auto& f : list)
        if (f != nullptr && f->m_number == n)
            return f.get();
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Nodes

PDFormFieldObj::PDFormFieldObj(std::int64_t number, PDValue* value, const PDString& name, PDFile* source)
    : PDObj(eFormField, value, nullptr), m_fullName(name) {
    m_kind = eFormField;
    m_number = number;
    if (source != nullptr)
        ResolveRect(source);
}

PDFormFieldObj::PDFormFieldObj(const PDObj& field, PDFOutput& output, PDFInput* source)
    : PDObj(eFormField, PDValue::Copy(field.Value()), nullptr) {
    m_kind = eFormField;
    // The rectangle is resolved before the renumbering: its reference is looked up in the source
    // file, and RenumberValue turns source numbers into output numbers.
    ResolveRect(source);
    const int slot = source != nullptr ? source->SourceSlot() : 0;
    output.RenumberValue(m_value, slot);
    m_number = output.MapNumber(field.m_number, slot);
    // The name is built from the original field, whose /Parent still holds a source number; the
    // copy in m_value has been renumbered by now.
    BuildFieldName(field, source, m_fullName);
}

// Replaces an indirect /Rect with a direct array, because Corner and the duplicate test of
// StoreField read nothing but direct arrays from stored nodes. If the object can't be loaded or is
// no array, the reference stays.
void PDFormFieldObj::ResolveRect(PDFile* source) {
    PDAttr* d = Dict();
    PDValue* rect = d != nullptr ? d->Get("Rect") : nullptr;
    if (rect == nullptr || rect->Type() != PDValue::eReference || source == nullptr)
        return;
    PDObjHolder holder(source, rect->Number());
    if (holder.Get() == nullptr || holder->Value() == nullptr || holder->Value()->Type() != PDValue::eArray)
        return;
    // Works on a copy so that the object held by the source file keeps its own references.
    PDValue* copy = PDValue::Copy(holder->Value());
    for (PDValue* e = copy != nullptr ? copy->First() : nullptr; e != nullptr; e = e->Next()) {
        if (e->Type() != PDValue::eReference)
            continue;
        PDObjHolder element(source, e->Number());
        const PDValue* v = element.Get() != nullptr ? element->Value() : nullptr;
        if (v != nullptr && (v->Type() == PDValue::eInteger || v->Type() == PDValue::eToken)) {
            // The element is turned into a number in place, which keeps its link to the next
            // element. A reference to anything but an integer or token stays a reference.
            e->SetType(v->Type());
            e->SetNumber(v->Number());
            e->Text() = v->Text();
        }
    }
    Put(d, "/Rect", copy);
}

// Climbs the /Parent chain and puts each title found in front of the name: a field "c" under an
// untitled parent under "a" becomes "a.c". An untitled widget gets exactly the name of the field
// above it, and FixPass relies on that to group them.
void BuildFieldName(const PDObj& field, PDFile* source, PDString& name) {
    PDAttr* d = DictOf(field.Value());
    name = PDDecodedText(d != nullptr ? d->Get("/T") : nullptr);
    std::int64_t parent = ParentOf(d);
    // The field's own number is entered first, so a chain that leads back to the field, or to any
    // parent already visited, ends the climb. The depth limit bounds long chains that have no
    // loop.
    std::unordered_set<std::int64_t> seen{field.m_number};
    for (int depth = 0; parent > 0 && source != nullptr && depth < kMaxStoreDepth; ++depth) {
        if (!seen.insert(parent).second)
            break;
        PDObjHolder holder(source, parent);
        PDAttr* p = holder.Get() != nullptr ? DictOf(holder->Value()) : nullptr;
        if (p == nullptr)
            break;
        if (const PDValue* t = p->Get("/T"); t != nullptr) {
            PDString joined = PDDecodedText(t);
            if (!name.IsEmpty()) {
                joined.AppendChar('.');
                joined.Append(name);
            }
            name = joined;
        }
        parent = ParentOf(p);
    }
}

// /Subtype decides when /Type is absent or /Annot, so a /Link annotation is refused even if it has
// a title. Otherwise the dictionary has to look like a parent field, with a direct /Kids array and
// a string /T.
bool PDIsFieldValue(const PDValue* value) {
    PDAttr* d = DictOf(value);
    if (d == nullptr)
        return false;
    const PDValue* subtype = d->Get("/Subtype");
    const PDValue* type = d->Get("/Type");
    if (subtype != nullptr && (type == nullptr || type->Text() == "/Annot"))
        return subtype->Text() == "/Widget";
    const PDValue* t = d->Get("/T");
    return Kids(d) != nullptr && t != nullptr && t->Type() == PDValue::eString;
}

// ---------------------------------------------------------------------------------------------
// Storing

namespace {

// The cell of a widget for the duplicate test: name, page and the first corner in steps of 0.01.
bool Corner(const PDValue* rect, double& x, double& y) {
    const PDValue* a = rect != nullptr && rect->Type() == PDValue::eArray ? rect->First() : nullptr;
    if (a == nullptr || a->Next() == nullptr)
        return false;
    x = a->GetReal();
    y = a->Next()->GetReal();
    // The bound of 1e12 keeps the coordinate times 100 within 64 bits, so the casts to cell
    // numbers are defined. Infinite and not-a-number values are refused for the same reason.
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x) < 1e12 && std::fabs(y) < 1e12;
}

std::string CellKey(const PDString& name, std::int64_t page, std::int64_t cx, std::int64_t cy) {
    std::string key(name.Data(), static_cast<std::size_t>(name.Length()));
    // The zero byte keeps name and page apart. Without it, name "a1" on page 2 and name "a" on
    // page 12 would both start with "a12".
    key += '\0';
    key += std::to_string(page) + ' ' + std::to_string(cx) + ' ' + std::to_string(cy);
    return key;
}

} // namespace

// Takes ownership and returns a plain pointer that stays valid while the list grows, since the
// vector moves the owners and not the nodes. The node needs its final number, name and output page
// number before the call, because the indexes are filled from them here.
PDFormFieldObj* PDFOutput::AddNode(std::unique_ptr<PDFormFieldObj> node) {
    PDFormFieldObj* n = node.get();
    // emplace keeps an existing entry, so when a number is stored twice the index goes on pointing
    // to the first node.
    m_nodeIndex.emplace(n->m_number, n);
    double x = 0, y = 0;
    const std::int64_t page = PageNumber(n->Dict());
    // A corner at x = 72.345 falls into cell 7234. Nodes without a page or a usable direct
    // rectangle stay out of the cells and are not found by the position test.
    if (page != 0 && Corner(n->Dict()->Get("/Rect"), x, y))
        m_widgetCells[CellKey(n->m_fullName, page, static_cast<std::int64_t>(std::floor(x * 100)),
                              static_cast<std::int64_t>(std::floor(y * 100)))]
            .push_back(n);
    m_fieldNodes.push_back(std::move(node));
    return n;
}

// Appends a reference unless the array has it, using a set of numbers kept for each array in place
// of a scan. The set is filled from the array on first use and then follows AppendKid alone, so
// code that edits, replaces or frees such an array by other means has to clear m_kidSets.
void PDFOutput::AppendKid(PDValue* kids, std::int64_t number) {
    if (kids == nullptr)
        return;
    auto [it, created] = m_kidSets.try_emplace(kids);
    if (created)
        for (const PDValue* e = kids->First(); e != nullptr; e = e->Next())
            if (e->Type() == PDValue::eReference)
                it->second.insert(e->Number());
    if (it->second.insert(number).second)
        AppendEl(kids, PDValue::NewReference(number));
}

// Registers a root under its current number and title; oldNumber is 0 for a new root. Call it
// after the number and value are final.
void PDFOutput::IndexRoot(PDFormFieldObj* root, std::int64_t oldNumber) {
    if (oldNumber != 0) {
        const auto it = m_rootIndex.find(oldNumber);
        // The old entry goes only if it still points to this root, since another root may have
        // been registered under that number.
        if (it != m_rootIndex.end() && it->second == root)
            m_rootIndex.erase(it);
    }
    m_rootIndex.emplace(root->m_number, root);
    // A name already present keeps its first root. That makes the call harmless for a joined root,
    // whose title stays the same.
    m_rootNames.emplace(PDDecodedText(root->Dict()->Get("/T")).Data(), root);
}

// With parent 0 the roots are searched by number or title, otherwise the nodes by number, or by
// title together with the parent's number. The first entry that meets either test wins, so a title
// match early in the list comes before a number match further on.
PDFormFieldObj* PDFOutput::FindField(std::int64_t number, const PDString& name, std::int64_t parent) {
    if (parent == 0) {
        for (const auto& r : m_rootFields)
            if (r->m_number == number || PDDecodedText(r->Dict()->Get("/T")).Compare(name) == 0)
                return r.get();
        return nullptr;
    }
    for (const auto& f : m_fieldNodes) {
        if (f == nullptr)
            continue;
        if (f->m_number == number)
            return f.get();
        // An empty name is not compared here, or an untitled widget under the same parent would
        // match it.
        if (!name.IsEmpty() && PDDecodedText(f->Dict()->Get("/T")).Compare(name) == 0 &&
            ParentOf(f->Dict()) == parent)
            return f.get();
    }
    return nullptr;
}

// Searches from the newest entry back, roots before nodes. A node that is a widget gives null even
// though its number matches, so the caller gets a field and not one of its appearances on a page.
PDFormFieldObj* PDFOutput::FindStoredField(const PDObj& field, PDFInput& source) {
    const std::int64_t n = MapNumber(field.m_number, source.SourceSlot());
    for (auto it = m_rootFields.rbegin(); it != m_rootFields.rend(); ++it)
        if ((*it)->m_number == n)
            return it->get();
    for (auto it = m_fieldNodes.rbegin(); it != m_fieldNodes.rend(); ++it)
        if (*it != nullptr && (*it)->m_number == n)
            return IsWidget((*it)->Dict()) ? nullptr : it->get();
    return nullptr;
}

// Both joining and the later passes can give up the same number. The list check makes the second
// call do nothing, so a number is released once.
void PDFOutput::FreeFieldNumber(std::int64_t number) {
    if (std::find(m_freedObjNums.begin(), m_freedObjNums.end(), number) != m_freedObjNums.end())
        return;
    m_freedObjNums.push_back(number);
    ReleaseNumber(number);
}

// Order matters here: duplicates are dropped first, then the parent is examined, and only then is
// the field stored as a node or as a root. Along the way the field's own dictionary may lose
// /Parent or gain a /VM key; this happens before the copy is made, so the stored copy shows it.
void PDFOutput::StoreField(PDObj* field, PDFInput* source) {
    PDAttr* d = field != nullptr ? DictOf(field->Value()) : nullptr;
    if (d == nullptr)
        return;
    const PDString t = PDDecodedText(d->Get("/T"));
    // Without a source the field already carries output numbers, so its value is copied without
    // renumbering and it becomes a root as it is.
    if (source == nullptr) {
        m_rootFields.push_back(
            std::make_unique<PDFormFieldObj>(field->m_number, PDValue::Copy(field->Value()), t, nullptr));
        m_rootIndex.emplace(field->m_number, m_rootFields.back().get());
        return;
    }
    const int slot = source->SourceSlot();
    PDString name;
    BuildFieldName(*field, source, name);
    const std::int64_t n = MapNumber(field->m_number, slot);
    // Duplicates: the same widget again, or one of the same name and page at the same place
    // (looked for among the widgets of the neighbouring cells only).
    if (d->Get("/AP") != nullptr || d->Get("/Rect") != nullptr) {
        // Number and full name both have to agree; the same number under another name goes on to
        // the tests below.
        if (const auto it = m_nodeIndex.find(n); it != m_nodeIndex.end() && it->second->m_fullName.Compare(name) == 0)
            return;
        // Stored nodes carry output page numbers, so the page of the incoming field is mapped
        // before it is used in the cell key.
        const std::int64_t p1 = PageNumber(d) != 0 ? MapNumber(PageNumber(d), slot) : 0;
        PDObjHolder h1(source, 0);
        const PDValue* r1 = d->Get("/Rect");
        if (r1 != nullptr && r1->Type() == PDValue::eReference) {
            h1.Set(r1->Number());
            r1 = h1.Get() != nullptr ? h1->Value() : nullptr;
        }
        double x = 0, y = 0;
        if (p1 != 0 && r1 != nullptr && r1->Type() == PDValue::eArray && Corner(r1, x, y)) {
            const auto cx = static_cast<std::int64_t>(std::floor(x * 100));
            const auto cy = static_cast<std::int64_t>(std::floor(y * 100));
            // Corners less than 0.01 apart can lie on two sides of a cell border: 10.009 is in
            // cell 1000 and 10.011 in cell 1001. They are never more than one cell apart, so the
            // nine cells around the corner are enough.
            for (std::int64_t dx = -1; dx <= 1; ++dx)
                for (std::int64_t dy = -1; dy <= 1; ++dy) {
                    const auto cell = m_widgetCells.find(CellKey(name, p1, cx + dx, cy + dy));
                    if (cell == m_widgetCells.end())
                        continue;
                    for (const PDFormFieldObj* w : cell->second) {
                        const PDValue* r2 = w->Dict() != nullptr ? w->Dict()->Get("/Rect") : nullptr;
                        if (r2 == nullptr || r2->Type() != PDValue::eArray || PageNumber(w->Dict()) != p1)
                            continue;
                        const PDValue* a = r1->First();
                        const PDValue* b = r2->First();
                        bool same = true;
                        for (; a != nullptr && b != nullptr; a = a->Next(), b = b->Next())
                            if (std::fabs(a->GetReal() - b->GetReal()) >= 0.01)
                                same = false;
                        // a is null only when each element of the new rectangle had a partner, so
                        // a new rectangle with more elements than the stored one is not a
                        // duplicate.
                        if (same && a == nullptr)
                            return;
                    }
                }
        }
    }
    const std::int64_t q = ParentOf(d);
    bool hasParent = d->GetAt(kParent) != nullptr;
    std::unique_ptr<PDValue, void (*)(PDValue*)> own(nullptr, PDValue::Free);
    // Looks at the parent only when the full name has a single part, and loads it only when q is a
    // source number; numbers from kOutputNumber up belong to the output and can't be read from the
    // source.
    if (hasParent && name.FindChar('.') < 0 && q > 0 && q < kOutputNumber) {
        PDObjHolder parent(source, q);
        PDAttr* p = parent.Get() != nullptr ? DictOf(parent->Value()) : nullptr;
        if (p != nullptr && p->Get("/T") == nullptr && p->Get("/Parent") == nullptr) {
            // A parent with neither title nor parent adds nothing to the name, so the field is cut
            // loose from it and goes on as a root.
            d->RemoveAt(kParent);
            hasParent = false;
        } else if (p != nullptr && IsRadio(p) && p->Get("/Opt") != nullptr) {
            // The option a radio-button widget stands for.
            const PDValue* opt = p->Get("/Opt");
            const PDValue* kids = Kids(p);
            const PDValue* o = opt->Type() == PDValue::eArray ? opt->First() : nullptr;
            // Options and kids are walked in step, because the option at a position belongs to the
            // kid at the same position. The walk ends with the shorter list.
            for (const PDValue* k = kids != nullptr ? kids->First() : nullptr; k != nullptr && o != nullptr;
                 k = k->Next(), o = o->Next()) {
                std::int64_t kn = RefNumber(k), fn = field->m_number;
                // One number can be a source number while the other is an output number. Then both
                // are mapped, so that two numbers of the same kind are compared.
                if ((kn >= kOutputNumber) != (fn >= kOutputNumber)) {
                    kn = MapNumber(kn, slot);
                    fn = MapNumber(fn, slot);
                }
                if (kn != fn)
                    continue;
                const PDString x = PDDecodedText(o);
                const PDString a = OnState(field->Value(), source);
                // The key records whether the on-state already equals the option text (/VMApValue)
                // or differs from it (/VMExportValue). WriteFields uses this to decide whether the
                // root still needs an /Opt array, and removes both keys from the nodes before they
                // are written.
                Put(d, a.Compare(x) == 0 ? "/VMApValue" : "/VMExportValue", PDValue::Copy(o));
                break;
            }
        }
    }
    if (hasParent) {
        if (m_nodeIndex.count(n) != 0)
            return;
        // The node is stored before its parent is settled; its /Parent holds the plainly mapped
        // number until SetParent below replaces it.
        PDFormFieldObj* stored = AddNode(std::make_unique<PDFormFieldObj>(*field, *this, source));
        std::int64_t pn = MapNumber(q, slot);
        // A parent joined into another root under its number.
        for (int i = 0; i < kMaxStoreDepth; ++i) {
            // Follows the chain of joined roots: with the pairs (12, 7) and (7, 5), a kid of 12
            // ends up under 5. The step limit bounds the walk should the pairs form a loop.
            const auto r = std::find_if(m_joined.begin(), m_joined.end(),
                                        [pn](const std::pair<std::int64_t, std::int64_t>& e) { return e.first == pn; });
            if (r == m_joined.end())
                break;
            pn = r->second;
        }
        if (pn != 0)
            SetParent(stored->Dict(), pn);
        // Roots are asked before nodes. AppendKid is needed here because the parent's copied /Kids
        // may already list this number.
        if (const auto root = m_rootIndex.find(pn); root != m_rootIndex.end())
            AppendKid(KidsOrNew(root->second->Dict()), n); // a root without /Kids gets them
        else if (const auto parent = m_nodeIndex.find(pn); parent != m_nodeIndex.end())
            AppendKid(KidsOrNew(parent->second->Dict()), n);
        // Otherwise the parent is stored when the copy reaches it; its /Kids name this node.
        return;
    }
    // Without a parent the title is the whole name, so a field that has neither can't be placed
    // and is reported and left out.
    if (d->Get("/T") == nullptr) {
        PDReport("assertion failed in StoreField\n");
        return;
    }
    // Gives a fresh copy in output numbering each time; the caller owns it and has to hand it to a
    // node or root.
    auto mappedCopy = [&]() {
        PDValue* v = PDValue::Copy(field->Value());
        RenumberValue(v, slot);
        return v;
    };
    if (const auto same = m_rootIndex.find(n); same != m_rootIndex.end()) {
        // The same field stored again: its kids join.
        PDValue* kids = KidsOrNew(same->second->Dict());
        // Only the kids are merged; the other entries of the stored root stay as they were first
        // stored.
        for (const PDValue* k = Kids(d) != nullptr ? Kids(d)->First() : nullptr; k != nullptr; k = k->Next())
            if (k->Type() == PDValue::eReference)
                AppendKid(kids, MapNumber(k->Number(), slot));
        return;
    }
    // A root has no parent, so its title is its full name and a title match means the same field.
    // Which of the two has /Kids selects one of four ways to join them.
    if (const auto named = m_rootNames.find(t.Data()); named != m_rootNames.end()) {
        PDFormFieldObj* r = named->second;
        PDAttr* rd = r->Dict();
        const std::int64_t oldNumber = r->m_number;
        const bool fieldKids = Kids(d) != nullptr, rootKids = Kids(rd) != nullptr;
        if (fieldKids && !rootKids) {
            // The sets are keyed by the address of the array. They are cleared around a change of
            // value because a freed array's address can be used again by a new one, which would
            // then inherit a wrong set.
            m_kidSets.clear();
            // The root was a single field with its own widget. Its value moves to a new node under
            // the old number, and the root object then takes over the incoming field's value and
            // number, with that node added to its kids.
            auto w = std::make_unique<PDFormFieldObj>(r->m_number, r->TakeValue(), r->m_fullName, nullptr);
            SetParent(w->Dict(), n);
            w->Dict()->Remove("/T");
            const std::int64_t wn = w->m_number;
            AddNode(std::move(w));
            m_kidSets.clear();
            r->SetValue(mappedCopy());
            r->m_number = n;
            AppendKid(KidsOrNew(r->Dict()), wn);
        } else if (fieldKids && rootKids) {
            // The smaller number survives: joining field 40 into root 25 keeps 25 and gives up 40.
            // Nodes that named 40 as their parent are turned to 25 first.
            const std::int64_t m = std::min(n, r->m_number), x = std::max(n, r->m_number);
            for (const auto& f : m_fieldNodes)
                if (f != nullptr && ParentOf(f->Dict()) == x)
                    SetParent(f->Dict(), m);
            PDValue* kids = Kids(rd);
            // Kids that the source reports as uncopied are left out, so the merged array gets no
            // reference to them from here.
            for (const PDValue* k = Kids(d)->First(); k != nullptr; k = k->Next())
                if (k->Type() == PDValue::eReference && !source->IsUncopied(k->Number()))
                    AppendKid(kids, MapNumber(k->Number(), slot));
            // Remembered for kids that arrive later and still name the given-up number as their
            // parent; the node branch above looks it up.
            m_joined.emplace_back(x, m);
            FreeFieldNumber(x);
            r->m_number = m;
        } else if (rootKids) {
            // The root already has kids, so the incoming field becomes one more. It loses its
            // title because it now takes its name from the root.
            PDValue* v = mappedCopy();
            v->Dict()->Remove("/T");
            SetParent(v->Dict(), r->m_number);
            AddNode(std::make_unique<PDFormFieldObj>(n, v, r->m_fullName, nullptr));
            AppendKid(Kids(rd), n);
        } else {
            // Two terminal fields of one name: a new parent over the two widgets.
            const std::int64_t p = NewObjectNumber();
            PDValue* v1 = mappedCopy();
            v1->Dict()->Remove("/T");
            SetParent(v1->Dict(), p);
            auto w1 = std::make_unique<PDFormFieldObj>(n, v1, r->m_fullName, nullptr);
            m_kidSets.clear();
            auto w2 = std::make_unique<PDFormFieldObj>(r->m_number, r->TakeValue(), r->m_fullName, nullptr);
            w2->Dict()->Remove("/T");
            SetParent(w2->Dict(), p);
            PDValue* parent = PDValue::NewDictionary();
            PDAttr* pd = parent->Dict();
            PDValue* kids = PDValue::NewArray();
            AppendRef(kids, n, false);
            AppendRef(kids, w2->m_number, false);
            pd->SaveAttrVal(kKids, kids);
            const PDValue* tv = d->Get("/T");
            PDValue* title = new PDValue(tv->Text());
            // The first character of the raw text decides the type, so a title written with
            // brackets is stored as a string and anything else as a token.
            title->SetType(tv->Text().Length() > 0 && (tv->Text()[0] == '(' || tv->Text()[0] == '<')
                               ? PDValue::eString
                               : PDValue::eToken);
            Put(pd, "/T", title);
            PDAttr* w1d = w1->Dict();
            Put(pd, "/FT", w1d->Get("/FT") != nullptr ? PDValue::Copy(w1d->Get("/FT")) : new PDValue("null"));
            // These entries are copied from the incoming field and also stay in its widget. /AA is
            // different: it moves up to the parent and is removed from the widget.
            for (const char* key : {"/DA", "/Ff", "/V", "/DV", "/Opt"})
                if (PDValue* c = CopyOf(w1d, key); c != nullptr)
                    Put(pd, key, c);
            if (w1d->Get("/AA") != nullptr) {
                Put(pd, "/AA", PDValue::Copy(w1d->Get("/AA")));
                w1d->Remove("/AA");
            }
            r->SetValue(parent);
            r->m_number = p;
            // The root's old number moves to the second widget before it is indexed.
            m_rootIndex.erase(oldNumber);
            AddNode(std::move(w1));
            AddNode(std::move(w2));
        }
        // Reached by all four ways of joining, since each may have changed the root's number.
        IndexRoot(r, oldNumber);
        return;
    }
    m_rootFields.push_back(std::make_unique<PDFormFieldObj>(n, mappedCopy(), t, source));
    IndexRoot(m_rootFields.back().get(), 0);
}

// ---------------------------------------------------------------------------------------------
// Fix-up

namespace {

using NodeList = std::vector<std::unique_ptr<PDFormFieldObj>>;

// Sorts by full name, then page, then falling number, with null entries behind all nodes. A
// parent's name is a prefix of its kids' names, so it comes before them, and a field without /P
// (page 0) comes before its widgets of the same name. FixPass joins into the first of a run, so on
// one page the highest number is kept.
bool CompareNodes(const std::unique_ptr<PDFormFieldObj>& a, const std::unique_ptr<PDFormFieldObj>& b) {
    if (a == nullptr || b == nullptr)
        return a != nullptr && b == nullptr;
    const int c = std::strcmp(a->m_fullName.Data(), b->m_fullName.Data());
    if (c != 0)
        return c < 0;
    const std::int64_t pa = PageNumber(a->Dict()), pb = PageNumber(b->Dict());
    if (pa != pb)
        return pa < pb;
    return a->m_number > b->m_number;
}

} // namespace

// Repeats FixPass until it returns false. The kid sets are cleared first because the passes edit
// /Kids arrays directly, past AppendKid.
void PDFOutput::FixFieldTree() {
    m_kidSets.clear();
    if (m_fieldNodes.size() < 2)
        return;
    // Bounds the number of passes: 6 nodes allow 22. Reaching the limit sets an error and leaves
    // the tree as the last pass made it. Nodes added by the passes do not raise it.
    const std::size_t limit = 2 * m_fieldNodes.size() + 10;
    for (std::size_t pass = 0;; ++pass) {
        if (pass == limit) {
            SetError(kPDErrMissing);
            return;
        }
        if (!FixPass())
            return;
    }
}

// One pass over the sorted nodes, taking each run of equal full names in turn. A result of true
// asks for another pass, since joining and new nodes can disturb the order this one started from.
bool PDFOutput::FixPass() {
    NodeList& nodes = m_fieldNodes;
    std::stable_sort(nodes.begin(), nodes.end(), CompareNodes);
    // Numbers to nodes and roots for this pass (nodes made by the pass are added).
    std::unordered_map<std::int64_t, PDFormFieldObj*> byNumber;
    // Nodes go in before roots, so a number held by both leads to the node.
    for (auto& f : nodes)
        if (f != nullptr)
            byNumber.emplace(f->m_number, f.get());
    for (auto& r : m_rootFields)
        byNumber.emplace(r->m_number, r.get());
    // Deletes the node at the index.
    auto drop = [&](std::size_t index) {
        // The slot is emptied and not erased, which keeps the indexes i, c and j valid for the
        // rest of the run. Pointers to the node are dead afterwards, so drop has to be the last
        // step on it.
        if (const auto it = byNumber.find(nodes[index]->m_number); it != byNumber.end() && it->second == nodes[index].get())
            byNumber.erase(it);
        nodes[index].reset();
    };
    // A node's reference is dropped from the /Kids of its parent (where the tree lists it).
    auto detach = [&](std::int64_t x) {
        // Finds the list through the node's own /Parent, so it has to run before that entry is
        // changed.
        const auto self = byNumber.find(x);
        if (self == byNumber.end() || self->second->Dict() == nullptr)
            return;
        const auto parent = byNumber.find(ParentOf(self->second->Dict()));
        if (parent != byNumber.end() && Kids(parent->second->Dict()) != nullptr)
            DeleteRef(Kids(parent->second->Dict()), x);
    };
    // The kids of X get P as their parent.
    auto reparent = [&](std::int64_t x, std::int64_t p) {
        const auto self = byNumber.find(x);
        const PDValue* kids = self != byNumber.end() ? Kids(self->second->Dict()) : nullptr;
        // Kids that already name another parent are left alone; only those still pointing to x
        // follow the move.
        for (const PDValue* k = kids != nullptr ? kids->First() : nullptr; k != nullptr; k = k->Next())
            if (const auto kid = byNumber.find(RefNumber(k)); kid != byNumber.end() && kid->second->Dict() != nullptr &&
                                                              ParentOf(kid->second->Dict()) == x)
                SetParent(kid->second->Dict(), p);
    };
    auto adopt = [&](PDFormFieldObj* x, PDFormFieldObj* p, bool unique) {
        const std::int64_t xn = x->m_number;
        // The old reference goes before the new one is added. If p was already the parent, this
        // order also avoids listing x twice when unique is false.
        detach(xn);
        AppendRef(KidsOrNew(p->Dict()), xn, unique);
        x->Dict()->Remove("/T");
        SetParent(x->Dict(), p->m_number);
        reparent(xn, p->m_number);
    };
    // Removes x and gives its kids to p. x must have a /Kids array. The kids are moved and the
    // references to x deleted while x can still be looked up; its number is released and the node
    // dropped at the end.
    auto dissolve = [&](std::size_t xi, PDFormFieldObj* p) {
        PDFormFieldObj* x = nodes[xi].get();
        const std::int64_t xn = x->m_number;
        for (const PDValue* k = Kids(x->Dict())->First(); k != nullptr; k = k->Next())
            if (k->Type() == PDValue::eReference)
                AppendRef(KidsOrNew(p->Dict()), k->Number(), false);
        reparent(xn, p->m_number);
        for (auto& r : m_rootFields)
            if (Kids(r->Dict()) != nullptr)
                DeleteRef(Kids(r->Dict()), xn);
        detach(xn);
        FreeFieldNumber(xn);
        drop(xi);
    };
    auto nonEmptyKids = [](PDFormFieldObj* f) {
        const PDValue* k = Kids(f->Dict());
        return k != nullptr && k->First() != nullptr;
    };
    bool changed = false;
    std::size_t i = 0;
    while (i < nodes.size()) {
        if (nodes[i] == nullptr)
            return true; // a null entry at the start of a run ends the pass
        PDFormFieldObj* f = nodes[i].get();
        std::size_t c = i;
        // c becomes the last index of the run. Names a, a, a, b give i = 0 and c = 2 if the first
        // three are all widgets or all plain fields; a change between the two kinds starts a new
        // run, unless the numbers are equal.
        while (c + 1 < nodes.size() && nodes[c + 1] != nullptr &&
               nodes[c + 1]->m_fullName.Compare(f->m_fullName) == 0 &&
               (nodes[c + 1]->m_number == f->m_number || IsWidget(nodes[c + 1]->Dict()) == IsWidget(f->Dict())))
            ++c;
        if (c == i) {
            ++i;
            continue;
        }
        const bool widget = IsWidget(f->Dict());
        bool named = false;
        for (std::size_t j = i; j < c; ++j)
            named = named || nodes[j]->Dict()->Get("/T") != nullptr;
        std::size_t searchFrom = i;
        bool searched = false;
        if (widget && named) {
            // Rule C: widgets of one name under one field.
            if (Kids(f->Dict()) != nullptr) {
                // The first widget has kids and so acts as the field. Others with kids of their
                // own are dissolved into it, the rest are added whole.
                for (std::size_t j = i + 1; j <= c; ++j)
                    if (nodes[j] != nullptr) {
                        if (nonEmptyKids(nodes[j].get()))
                            dissolve(j, f);
                        else
                            adopt(nodes[j].get(), f, false);
                    }
                changed = true;
            } else {
                const std::int64_t pn = ParentOf(f->Dict());
                PDFormFieldObj* p = FindByNumber(m_rootFields, pn);
                if (p == nullptr)
                    p = FindByNumber(nodes, pn);
                // Without a parent there is nowhere to hang a new field, so the run is left as it
                // is and an error is set.
                if (p == nullptr || p->Dict() == nullptr) {
                    SetError(kPDErrMissing);
                } else {
                    // No widget of the run can serve as the field, so a new one takes its title
                    // and /Parent from the first widget and is put between the old parent and the
                    // run.
                    const std::int64_t yn = NewObjectNumber();
                    auto y = std::make_unique<PDFormFieldObj>(yn, PDValue::NewDictionary(), f->m_fullName, nullptr);
                    PDAttr* yd = y->Dict();
                    Put(yd, "/T", f->Dict()->Get("/T") != nullptr ? PDValue::Copy(f->Dict()->Get("/T"))
                                                                  : new PDValue("null"));
                    if (PDValue* pv = CopyOf(f->Dict(), "/Parent"); pv != nullptr)
                        yd->SaveAttrVal(kParent, pv);
                    PDValue* kidList = PDValue::NewArray();
                    for (std::size_t j = i; j <= c; ++j) {
                        PDFormFieldObj* x = nodes[j].get();
                        if (x == nullptr)
                            continue;
                        // The first widget of the run that has the key supplies it; later ones do
                        // not overwrite it.
                        for (const char* key : {"/FT", "/AA", "/Ff"})
                            if (yd->Get(key) == nullptr && x->Dict()->Get(key) != nullptr)
                                Put(yd, key, PDValue::Copy(x->Dict()->Get(key)));
                        x->Dict()->Remove("/T");
                        SetParent(x->Dict(), yn);
                        if (Kids(p->Dict()) != nullptr)
                            DeleteRef(Kids(p->Dict()), x->m_number);
                        // A member with kids is only a layer in between: its stored kids go
                        // straight under the new field and it is deleted. A member without kids
                        // becomes a kid itself.
                        if (Kids(x->Dict()) != nullptr) {
                            for (const PDValue* k = Kids(x->Dict())->First(); k != nullptr; k = k->Next())
                                if (PDFormFieldObj* kn = FindByNumber(nodes, RefNumber(k)); kn != nullptr) {
                                    AppendRef(kidList, kn->m_number, false);
                                    SetParent(kn->Dict(), yn);
                                }
                            FreeFieldNumber(x->m_number);
                            drop(j);
                        } else {
                            AppendRef(kidList, x->m_number, false);
                        }
                    }
                    AppendRef(KidsOrNew(p->Dict()), yn, false);
                    yd->SaveAttrVal(kKids, kidList);
                    // Entered at once so that detach and reparent can find the new field later in
                    // this pass. The pointer has to be taken before the node is moved into the
                    // list.
                    byNumber.emplace(yn, y.get());
                    nodes.push_back(std::move(y));
                    changed = true;
                }
            }
            i = c + 1;
            continue;
        }
        if (!widget) {
            // Rule A: fields of one name joined into the first.
            if (Kids(f->Dict()) != nullptr) {
                for (std::size_t j = i + 1; j <= c; ++j) {
                    PDFormFieldObj* x = nodes[j].get();
                    if (x == nullptr)
                        continue;
                    if (nonEmptyKids(x)) {
                        // The kids of the later field go to the first one, with unique set because
                        // both arrays may name the same kid.
                        for (const PDValue* k = Kids(x->Dict())->First(); k != nullptr; k = k->Next())
                            if (k->Type() == PDValue::eReference)
                                AppendRef(Kids(f->Dict()), k->Number(), true);
                        reparent(x->m_number, f->m_number);
                        for (auto& r : m_rootFields)
                            if (Kids(r->Dict()) != nullptr)
                                DeleteRef(Kids(r->Dict()), x->m_number);
                        // The sort puts deeper names behind the run. After a run of "a", the nodes
                        // "a.b" and "a.c" are taken over by the first field, and "a.c.d" ends the
                        // loop because its parent name is "a.c".
                        for (std::size_t k = c + 1; k < nodes.size() && nodes[k] != nullptr &&
                                                    ParentName(nodes[k]->m_fullName).Compare(f->m_fullName) == 0;
                             ++k) {
                            AppendRef(Kids(f->Dict()), nodes[k]->m_number, true);
                            SetParent(nodes[k]->Dict(), f->m_number);
                        }
                        detach(x->m_number);
                        FreeFieldNumber(x->m_number);
                        drop(j);
                    } else {
                        adopt(x, f, false);
                    }
                }
                changed = true;
            }
        } else if (i > 0) {
            // Rule B: unnamed widgets under the field before them.
            PDFormFieldObj* p = FindByNumber(m_rootFields, ParentOf(f->Dict()));
            if (p == nullptr || p->Dict() == nullptr) {
                p = nullptr;
                for (std::size_t j = i; j-- > 0;)
                    if (nodes[j] != nullptr) {
                        p = nodes[j].get();
                        searchFrom = j;
                        searched = true;
                        break;
                    }
            }
            if (p != nullptr) {
                // The value of the last widget in the run goes up to the field and replaces the
                // one it had.
                if (PDValue* v = CopyOf(nodes[c]->Dict(), "/V"); v != nullptr)
                    Put(p->Dict(), "/V", v);
                if (Kids(p->Dict()) != nullptr)
                    for (std::size_t j = i; j <= c; ++j)
                        if (nodes[j] != nullptr) {
                            if (nonEmptyKids(nodes[j].get()))
                                dissolve(j, p);
                            else
                                adopt(nodes[j].get(), p, false);
                        }
            }
        }
        // Rule D: a pair of one page, the one its parent does not list goes.
        if (nodes[i] != nullptr && nodes[c] != nullptr) {
            const std::int64_t page = PageNumber(nodes[i]->Dict());
            if (page != 0 && page == PageNumber(nodes[c]->Dict())) {
                // The parent name and both numbers are copied out first, since drop may delete the
                // very nodes they come from.
                const PDString parentName = ParentName(f->m_fullName);
                const std::int64_t firstNumber = nodes[i]->m_number, lastNumber = nodes[c]->m_number;
                // Walks backwards, starting at the node found by rule B if there was a search,
                // otherwise just before the run: with searchFrom 4 the first j is 4, with i at 6
                // it is 5.
                for (std::size_t j = searched ? searchFrom + 1 : i; j-- > 0;) {
                    if (nodes[j] == nullptr || nodes[j]->m_fullName.Compare(parentName) != 0)
                        continue;
                    for (const PDValue* k = Kids(nodes[j]->Dict()) != nullptr ? Kids(nodes[j]->Dict())->First()
                                                                              : nullptr;
                         k != nullptr; k = k->Next()) {
                        if (RefNumber(k) == lastNumber) {
                            drop(i);
                            break;
                        }
                        if (RefNumber(k) == firstNumber) {
                            drop(c);
                            break;
                        }
                    }
                    changed = true;
                    break;
                }
            }
        }
        i = c + 1;
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Writing

bool PDFOutput::WriteFields() {
    // Has to come first: it can still delete nodes and change numbers, and the two lookups below
    // are built from the result.
    FixFieldTree();
    std::unordered_map<std::int64_t, PDFormFieldObj*> nodes;
    std::unordered_set<std::int64_t> roots;
    for (const auto& f : m_fieldNodes)
        if (f != nullptr)
            nodes.emplace(f->m_number, f.get());
    for (const auto& r : m_rootFields)
        roots.insert(r->m_number);
    bool ok = true;
    for (auto& r : m_rootFields) {
        PDAttr* rd = r->Dict();
        if (PDValue* kids = Kids(rd); kids != nullptr) {
            const PDValue* opt = rd->Get("/Opt");
            const bool radio = IsRadio(rd) && opt != nullptr;
            PDValue* rebuilt = opt != nullptr ? PDValue::NewArray() : nullptr;
            bool needed = false;
            PDValue* previous = nullptr;
            for (PDValue* k = kids->First(); k != nullptr;) {
                // Read before k can be unlinked and freed.
                PDValue* next = k->Next();
                const std::int64_t kn = RefNumber(k);
                // A kid that is itself a root stays in the list and is written with the roots.
                if (roots.count(kn) != 0) {
                    previous = k;
                    k = next;
                    continue;
                }
                const auto found = nodes.find(kn);
                PDFormFieldObj* node = found != nodes.end() ? found->second : nullptr;
                if (node == nullptr) {
                    // A kid that is no stored node.
                    if (previous == nullptr)
                        SetFirstEl(kids, next);
                    else
                        previous->SetNext(next);
                    // The array may remember k as its last element, so that memory is dropped
                    // before k is freed. Cutting k's own link keeps the rest of the list out of
                    // the deletion.
                    kids->ForgetTail();
                    k->SetNext(nullptr);
                    PDValue::Free(k);
                    k = next;
                    continue;
                }
                // Builds the new options in the order of the kept nodes. A node with neither key
                // gets the text (NA) as a placeholder, so that the options after it do not move up
                // one place.
                if (radio) {
                    PDAttr* kd = node->Dict();
                    if (const PDValue* e = kd->Get("/VMExportValue"); e != nullptr) {
                        AppendEl(rebuilt, PDValue::Copy(e));
                        needed = true;
                    } else if (const PDValue* a = kd->Get("/VMApValue"); a != nullptr) {
                        AppendEl(rebuilt, PDValue::Copy(a));
                    } else {
                        PDValue* na = new PDValue("(NA)");
                        na->SetType(PDValue::eString);
                        AppendEl(rebuilt, na);
                        SetError(kPDErrMissing);
                    }
                }
                previous = k;
                k = next;
            }
            if (radio) {
                // The old array is dropped in any case. A new one is written only if at least one
                // kid had /VMExportValue; if each on-state equals its option, /Opt would add
                // nothing.
                rd->Remove("/Opt");
                if (needed) {
                    Put(rd, "/Opt", rebuilt);
                    rebuilt = nullptr;
                }
            }
            // Frees the array when it was not handed to the root; after the hand-over the pointer
            // is null.
            PDValue::Free(rebuilt);
        }
        // Write stands before ok so that the remaining roots are still written after one has
        // failed; the failure stays in the result.
        ok = r->Write(this, 0) && ok;
    }
    for (auto& f : m_fieldNodes) {
        if (f == nullptr)
            continue;
        // The roots have read these helper keys by now, so they are removed here and do not reach
        // the output.
        f->Dict()->Remove("/VMExportValue");
        f->Dict()->Remove("/VMApValue");
        ok = f->Write(this, 0) && ok;
    }
    return WriteAcroForm() && ok;
}

bool PDFOutput::WriteAcroForm() {
    // No fields or no catalog is not an error: nothing is written and the result is true.
    if (m_rootFields.empty() || Catalog() == nullptr)
        return true;
    const std::int64_t a = NewObjectNumber();
    PDAttr* catalog = Catalog()->Dict();
    // Changes the catalog's dictionary in memory, so it shows in the output only if the catalog is
    // written after this call.
    catalog->SaveAttrVal(catalog->AddKey("/AcroForm"), PDValue::NewReference(a));
    if (!BeginObject(a))
        return false;
    // From here on ok stops the output at the first failed write. Two dictionaries are open inside
    // the outer one, /DR and its /Font, and each is closed by its own ">>" below.
    bool ok = WriteToken("<< /Fields [");
    for (const auto& r : m_rootFields)
        ok = ok && WriteReference(r->m_number);
    ok = ok && WriteToken("]") && WriteToken("/DR << /Font") && WriteToken("<<");
    for (const auto& [name, number] : m_formFonts)
        ok = ok && WriteToken(name.c_str()) && WriteReference(number);
    ok = ok && WriteToken(">>");
    if (m_formEncoding != 0)
        ok = ok && WriteToken("/Encoding") && WriteReference(m_formEncoding);
    ok = ok && WriteToken(">>") && WriteToken("/DA") && PDWriteString(this, PDString("/Helv 0 Tf 0 g"));
    if (!m_calcOrder.empty()) {
        ok = ok && WriteEol() && WriteToken("/CO [");
        for (const std::int64_t n : m_calcOrder)
            ok = ok && WriteReference(n);
        ok = ok && WriteToken("]") && WriteEol();
    }
    // Keys and values are written as stored, so each value has to be finished PDF syntax.
    for (const auto& [key, value] : m_formExtras)
        ok = ok && WriteToken(key.c_str()) && WriteToken(value.c_str());
    return ok && WriteToken(">>") && WriteEol() && EndObject();
}

bool PDFOutput::HasFormFont(const char* name) const {
    return std::any_of(m_formFonts.begin(), m_formFonts.end(),
                       [name](const std::pair<std::string, std::int64_t>& e) { return e.first == name; });
}

// The first font under a name wins; false tells the caller that nothing was added. The name is
// compared and later written as given, so it needs its leading slash.
bool PDFOutput::AddFormFont(const char* name, std::int64_t number) {
    if (name == nullptr || HasFormFont(name))
        return false;
    m_formFonts.emplace_back(name, number);
    return true;
}

// Copies the fonts and the encoding of the source's form resources into the output; a null
// fontName means all fonts. If the catalog, form or /DR can't be read, it returns without adding
// anything.
void CopyFormResources(PDFInput& source, PDFOutput& output, const char* fontName) {
    PDObjHolder root(&source, source.Root());
    PDAttr* catalog = root.Get() != nullptr ? DictOf(root->Value()) : nullptr;
    if (catalog == nullptr)
        return;
    // One holder for each step, because the dictionaries of the earlier steps have to stay loaded
    // while the later ones are read.
    PDObjHolder h1(&source, 0), h2(&source, 0), h3(&source, 0);
    auto resolve = [](const PDValue* v, PDObjHolder& h) -> const PDValue* {
        if (v != nullptr && v->Type() == PDValue::eReference) {
            h.Set(v->Number());
            v = h.Get() != nullptr ? h->Value() : nullptr;
        }
        return v;
    };
    PDAttr* form = DictOf(resolve(catalog->Get("/AcroForm"), h1));
    PDAttr* dr = form != nullptr ? DictOf(resolve(form->Get("/DR"), h2)) : nullptr;
    if (dr == nullptr)
        return;
    if (const PDValue* encoding = dr->Get("/Encoding"); encoding != nullptr) {
        const std::int64_t n = RefNumber(encoding);
        // The encoding is taken once, from the first source that supplies one by reference; later
        // calls leave it alone.
        if (n != 0 && output.FormEncoding() == 0) {
            const std::int64_t out = source.CopyObject(n);
            if (out != 0)
                output.SetFormEncoding(out);
        }
    }
    PDAttr* fonts = DictOf(resolve(dr->Get("/Font"), h3));
    for (int i = 0; fonts != nullptr && i < fonts->Count(); ++i) {
        PDValue* v = nullptr;
        const char* key = nullptr;
        int index = 0;
        if (!fonts->GetEntry(i, v, key, index) || v == nullptr || key == nullptr)
            continue;
        // Tested before CopyObject, so a font that is not wanted, or whose name is already taken,
        // is not copied into the output.
        if ((fontName != nullptr && std::strcmp(fontName, key) != 0) || output.HasFormFont(key))
            continue;
        const std::int64_t n = RefNumber(v);
        // A font dictionary written directly in /Font has no object number, so n is 0 and the font
        // is skipped.
        const std::int64_t out = n != 0 ? source.CopyObject(n) : 0;
        if (out != 0)
            output.AddFormFont(key, out);
    }
}
