/*
 * Collects named destinations, stored page objects and fonts in memory while an output document is
 * built, and writes them when it closes. The adders fill m_dests and StoreFont fills
 * m_storedFonts; nothing reaches the file until Close runs the writers, and PDFile::Close comes
 * last. WriteDests turns the destinations into a sorted, duplicate-free name tree and hooks it
 * into the catalog. WriteStoredFonts merges the width tables of fonts that share a base name
 * before writing them. The pending destinations and fonts are owned here and freed once they have
 * been written or dropped.
 */
#include "linearizer/pdoutputdoc.h"

#include "linearizer/pdform.h"
#include "linearizer/pddiag.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds a string value from the encoded bytes. The caller owns the result and has to release it
// with PDValue::Free.
PDValue* StringValue(const PDString& bytes) {
    PDString text;
    PDEncodeString(bytes.Bytes(), bytes.Length(), 1, text);
    PDValue* v = new PDValue(text);
    v->SetType(PDValue::eString);
    return v;
}

std::string Real(double v) {
    char buffer[40];
    return PDFormatReal(v, buffer);
}

} // namespace

PDFOutput::PDFOutput() = default;

// Close frees the destinations only in output mode, so whatever is left in any other mode is
// released afterwards.
PDFOutput::~PDFOutput() {
    Close();
    if (m_dests != nullptr)
        m_dests->FreeAll();
}

bool PDFOutput::AddNamedDest(const char* name, std::int64_t page, const char* target) {
    return AddNamedDest(PDString(name), page, target);
}

bool PDFOutput::AddNamedDest(const PDString& name, std::int64_t page, const char* target) {
    if (m_dests == nullptr)
        m_dests = std::make_unique<PDPtrMap<pvtNamedDest*>>();
    // Add yields the slot for the key. A filled slot means the name is taken: the call returns
    // false and the earlier destination stays unchanged.
    void** slot = m_dests->Add(PDNameKey(name).Data());
    if (*slot != nullptr)
        return false;
    auto* d = new pvtNamedDest;
    d->m_name = name;
    // The target is held as a PDF name token, so "Fit" becomes "/Fit" while "/Fit" stays as it is.
    // A null target leaves just "/".
    if (target == nullptr || target[0] != '/')
        d->m_target = "/";
    d->m_target.Append(target != nullptr ? target : "");
    // Page -1 is resolved now, not at close, so pages added later do not move the destination.
    // With no pages yet the result is still -1, which WriteDests writes as a null page.
    d->m_page = page == -1 ? static_cast<std::int64_t>(PageList().Count()) - 1 : page;
    *slot = d;
    return true;
}

bool PDFOutput::AddNamedDestXYZ(const char* name, std::int64_t page, int left, int top, float zoom) {
    return AddNamedDestXYZ(PDString(name), page, left, top, zoom);
}

bool PDFOutput::AddNamedDestXYZ(const PDString& name, std::int64_t page, int left, int top, float zoom) {
    const float l = static_cast<float>(static_cast<std::int16_t>(left));
    const float t = static_cast<float>(static_cast<std::int16_t>(top));
    std::string target = "/XYZ ";
    if (l == 0 || t == 0)
        target += "null null";
    else
        target += Real(l) + " " + Real(t);
    // A zoom of 0 becomes null, which in an /XYZ destination tells the viewer to keep its current
    // zoom.
    target += zoom != 0 ? " " + Real(zoom) : std::string(" null");
    return AddNamedDest(name, page, target.c_str());
}

bool PDFOutput::AddNamedDestValue(const char* name, PDValue* dest) {
    return AddNamedDestValue(PDString(name), dest);
}

// Stores a copy of the value, made only once the name has proved to be new. The value passed in is
// not freed here on either path, so it stays with the caller.
bool PDFOutput::AddNamedDestValue(const PDString& name, PDValue* dest) {
    if (m_dests == nullptr)
        m_dests = std::make_unique<PDPtrMap<pvtNamedDest*>>();
    void** slot = m_dests->Add(PDNameKey(name).Data());
    if (*slot != nullptr)
        return false;
    auto* d = new pvtNamedDest;
    d->m_name = name;
    d->m_value = PDValue::Copy(dest);
    *slot = d;
    return true;
}

// Divisions round down, so the last leaf takes the remainder. For n = 41 this gives size 20 and 2
// leaves, the second holding 21. For n = 1000 it starts with 20 and 50, then averages to size 35
// with 28 leaves and stops, because 45 is not below 28; the last leaf then holds 55 records.
void PDFOutput::LeafLayout(int n, int& size, int& leaves) {
    if (n <= 40) {
        size = n;
        leaves = 1;
        return;
    }
    size = 20;
    leaves = n / size;
    if (leaves > 30) {
        do {
            size = (size + leaves) / 2;
            leaves = n / size;
        } while (size + 10 < leaves);
    }
}

// Writes one name and value pair of a /Names array. A record without a direct value is written as
// a reference, so WriteDests must have assigned m_objNum and written that object before.
bool PDFOutput::WriteEntry(const pvtNamedDest* d) {
    PDValue* name = StringValue(d->m_name);
    bool ok = WriteValue(name);
    PDValue::Free(name);
    if (!ok)
        return false;
    if (d->m_value != nullptr)
        return WriteValue(d->m_value);
    return WriteReference(d->m_objNum) && WriteEol();
}

bool PDFOutput::WriteDests() {
    if (m_dests == nullptr || m_dests->Count() == 0 || Catalog() == nullptr)
        return true;
    std::vector<pvtNamedDest*> all;
    for (int i = 0; i < m_dests->Count(); ++i)
        if (pvtNamedDest* d = m_dests->GetAt(i); d != nullptr)
            all.push_back(d);
    // Readers search a name tree by order, so the records must be sorted. Sorting also puts equal
    // names side by side, which the loop below needs because it compares each name only with the
    // last one kept.
    std::stable_sort(all.begin(), all.end(),
                     [](pvtNamedDest* a, pvtNamedDest* b) { return PDCompareNamedDest(&a, &b) < 0; });
    std::vector<pvtNamedDest*> records;
    const PDString empty;
    const PDString* previous = &empty;
    for (pvtNamedDest* d : all) {
        if (d->m_name.Compare(*previous) == 0)
            continue; // a repeated (or the empty) name
        previous = &d->m_name;
        records.push_back(d);
    }
    const std::int64_t pageCount = PageList().Count();
    // These objects are finished before the tree is begun, since the tree's entries refer to their
    // numbers. Records with a direct value need no object of their own.
    for (pvtNamedDest* d : records) {
        if (d->m_value != nullptr)
            continue;
        d->m_objNum = NewObjectNumber();
        // The stored page is an index into the page list. An index outside the list gives 0, and
        // the destination is then written with null in place of a page reference.
        const std::int64_t page =
            d->m_page >= 0 && d->m_page < pageCount ? PageList()[static_cast<int>(d->m_page)] : 0;
        bool ok = BeginObject(d->m_objNum) && WriteToken("<</D [");
        ok = ok && (page != 0 ? WriteReference(page) : WriteToken("null"));
        ok = ok && WriteToken(d->m_target.Data()) && WriteToken("] >>") && WriteEol() && EndObject();
        if (!ok)
            return false;
    }
    if (records.empty())
        return true;
    const std::int64_t root = NewObjectNumber();
    PDAttr* catalog = Catalog()->Dict();
    PDValue* names = catalog->Get("/Names");
    // An existing /Names dictionary is extended rather than replaced, so its other name trees
    // survive.
    if (names == nullptr || names->Type() != PDValue::eDictionary) {
        names = PDValue::NewDictionary();
        catalog->SaveAttrVal(catalog->AddKey("/Names"), names);
    }
    names->Dict()->SaveAttrVal(names->Dict()->AddKey("/Dests"), PDValue::NewReference(root));
    const int n = static_cast<int>(records.size());
    int size = 0, leaves = 0;
    LeafLayout(n, size, leaves);
    if (!BeginObject(root))
        return false;
    // A single leaf is written as the root itself, holding /Names directly. It needs no /Limits,
    // which only nodes below the root carry.
    if (leaves == 1) {
        bool ok = WriteToken("<<") && WriteToken("/Names [");
        for (const pvtNamedDest* d : records)
            ok = ok && WriteEntry(d);
        return ok && WriteToken("] >>") && WriteEol() && EndObject();
    }
    // The leaf numbers are reserved while the root is written, because its /Kids array has to name
    // leaves that follow it in the file.
    std::vector<std::int64_t> numbers;
    bool ok = WriteToken("<< /Kids [");
    for (int i = 0; i < leaves && ok; ++i) {
        numbers.push_back(NewObjectNumber());
        ok = WriteReference(numbers.back());
    }
    ok = ok && WriteToken("] >>") && WriteEol() && EndObject();
    for (int i = 0; i < leaves && ok; ++i) {
        const int begin = i * size;
        // The last leaf runs to n, picking up the records left over by the rounding in LeafLayout.
        const int end = i + 1 == leaves ? n : begin + size;
        PDValue* low = StringValue(records[static_cast<std::size_t>(begin)]->m_name);
        PDValue* high = StringValue(records[static_cast<std::size_t>(end - 1)]->m_name);
        // /Limits holds the first and last name of the leaf, which lets a reader skip leaves that
        // cannot contain the name it wants. It is correct only because the records are sorted.
        ok = BeginObject(numbers[static_cast<std::size_t>(i)]) && WriteToken("<< /Limits [") &&
             WriteValue(low) && WriteValue(high) && WriteToken("]") && WriteEol() && WriteToken("/Names [");
        PDValue::Free(low);
        PDValue::Free(high);
        for (int j = begin; j < end && ok; ++j)
            ok = WriteEntry(records[static_cast<std::size_t>(j)]);
        ok = ok && WriteToken("] >>") && WriteEol() && EndObject();
    }
    return ok;
}

bool PDFOutput::Close() {
    bool ok = true;
    if (Mode() == eOutput) {
        ok = WriteStoredFonts();
        // The call stands to the left of && so that it runs even after an earlier failure; one
        // failing step does not keep the others from being written.
        ok = WriteStoredObjects() && ok;
        ok = WriteFields() && ok;
        ok = WriteDests() && ok;
        if (m_dests != nullptr) {
            m_dests->FreeAll();
            m_dests.reset();
        }
    }
    m_storedObjects.clear();
    // Frees fonts that were never written, as happens outside output mode. After WriteStoredFonts
    // the list is already empty, so nothing is freed twice.
    for (auto& group : m_storedFonts)
        for (auto& entry : group.second)
            PDValue::Free(entry.second);
    m_storedFonts.clear();
    m_keepFonts = true;
    m_rootFields.clear();
    m_fieldNodes.clear();
    m_freedObjNums.clear();
    m_formFonts.clear();
    m_joined.clear();
    m_nodeIndex.clear();
    m_rootIndex.clear();
    m_rootNames.clear();
    m_widgetCells.clear();
    m_kidSets.clear();
    return PDFile::Close() && ok;
}

bool PDFOutput::WriteStoredObjects() {
    bool ok = true;
    for (auto& obj : m_storedObjects)
        ok = obj->Write(this) && ok;
    m_storedObjects.clear();
    return ok;
}

// Owns the font from the call on: it is either kept in a group or freed here, including when it is
// rejected. A font that is null, not a dictionary or without /BaseFont is reported and dropped.
void PDFOutput::StoreFont(PDValue* font, std::int64_t number, PDFInput* /*source*/) {
    const PDValue* base = font != nullptr && font->Type() == PDValue::eDictionary ? font->Dict()->Get("/BaseFont") : nullptr;
    if (base == nullptr) {
        PDValue::Free(font);
        PDReport("StoreFont - error 1\n");
        return;
    }
    std::string name(base->Text().Data(), static_cast<std::size_t>(base->Text().Length()));
    // A subset tag is six characters and a plus, so with the leading slash the plus sits at index
    // 7: "/ABCDEF+Serif" is grouped under "/Serif".
    if (name.size() > 7 && name[7] == '+')
        name = "/" + name.substr(8); // without the subset tag
    auto group = std::find_if(m_storedFonts.begin(), m_storedFonts.end(),
                              [&name](const auto& g) { return g.first == name; });
    if (group == m_storedFonts.end()) {
        m_storedFonts.emplace_back(name, std::vector<std::pair<std::int64_t, PDValue*>>());
        // The iterator is fetched again because emplace_back may have moved the vector's storage.
        group = m_storedFonts.end() - 1;
    }
    // An output number is stored once per group; the first dictionary wins and a later one is
    // freed.
    for (const auto& entry : group->second)
        if (entry.first == number) {
            PDValue::Free(font);
            PDReport("StoreFont\n");
            return;
        }
    group->second.emplace_back(number, font);
}

// Works through each group twice. The first pass gathers the non-zero widths by character code and
// the largest code span; the second fills gaps from that table, renames where needed and writes.
// Writing during the first pass would miss widths supplied by later fonts.
bool PDFOutput::WriteStoredFonts() {
    bool ok = true;
    for (auto& group : m_storedFonts) {
        // The widths table covers the codes 0 to 255; codes outside it are left alone.
        std::int64_t widths[256] = {};
        std::int64_t span = 0;
        auto range = [](PDAttr* d, std::int64_t& first, std::int64_t& last) {
            const PDValue* f = d->Get("/FirstChar");
            const PDValue* l = d->Get("/LastChar");
            first = f != nullptr ? f->GetInt64() : 0;
            last = l != nullptr ? l->GetInt64() : 0;
        };
        for (const auto& entry : group.second) {
            PDAttr* d = entry.second->Dict();
            std::int64_t first = 0, last = 0;
            range(d, first, last);
            span = std::max(span, last - first);
            const PDValue* w = d->Get("/Widths");
            std::int64_t code = first;
            // The walk ends at /LastChar or at the end of the array, whichever comes first. When
            // several fonts give a width for one code, the last one read stays in the table.
            for (const PDValue* e = w != nullptr ? w->First() : nullptr; e != nullptr && code <= last; e = e->Next(), ++code)
                if (code >= 0 && code < 256 && e->GetInt() != 0)
                    widths[code] = e->GetInt();
        }
        for (auto& [number, font] : group.second) {
            PDAttr* d = font->Dict();
            std::int64_t first = 0, last = 0;
            range(d, first, last);
            PDValue* w = d->Get("/Widths");
            std::int64_t code = first;
            // Only zero widths are replaced. If one subset has 0 for code 65 and another has 722,
            // the first is given 722; widths that are already set remain.
            for (PDValue* e = w != nullptr ? w->First() : nullptr; e != nullptr && code <= last; e = e->Next(), ++code)
                if (code >= 0 && code < 256 && e->GetReal() == 0 && widths[code] != 0) {
                    e->SetType(PDValue::eInteger);
                    e->SetNumber(widths[code]);
                    e->Text().Clear();
                }
            // With a group span of 223 (codes 32 to 255), a font covering 65 to 90 has a span of
            // 25 and is renamed.
            if (!m_keepFonts && last - first != span) {
                const PDValue* base = d->Get("/BaseFont");
                std::string old = base != nullptr && base->Type() == PDValue::eToken ? base->Text().Data() : "/";
                if (old.empty())
                    old = " ";
                if (old.size() > 100)
                    old.resize(100);
                char tag[16];
                // The mask keeps the low 16 bits, so the tag is exactly four hex digits: 0x1A2B
                // turns "/Serif" into "/A1A2B+Serif".
                std::snprintf(tag, sizeof tag, "%04X", static_cast<unsigned>(MapNumber(number, 0) % kOutputNumber & 0xFFFF));
                const std::string renamed = "/A" + std::string(tag) + "+" + (old[0] == '/' ? old.substr(1) : old);
                d->SaveAttrVal(d->AddKey("/BaseFont"), new PDValue(renamed.c_str()));
            }
            if (BeginObject(number)) {
                ok = WriteValue(font) && EndObject() && ok;
            } else {
                PDReport("Write stored font - error\n");
            }
        }
    }
    for (auto& group : m_storedFonts)
        for (auto& entry : group.second)
            PDValue::Free(entry.second);
    m_storedFonts.clear();
    return ok;
}
