// The input document: page objects with their inherited attributes, page lookup, copy flags
// and the page copy into an output file.
#include "linearizer/pdinputdoc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "linearizer/pdcopyobj.h"
#include "linearizer/pddiag.h"
#include "linearizer/pdform.h"
#include "base/limits.h"

namespace {

constexpr int kKids = 3, kParent = 4, kType = 5, kResources = 7, kContents = 9, kAnnots = 10, kMediaBox = 12;
// Cached objects above which a page copy drops the cache.
constexpr std::size_t kPurgeThreshold = 4096;

std::int64_t ReferenceOf(const PDValue* v) {
    return v != nullptr && v->Type() == PDValue::eReference ? v->Number() : 0;
}

bool TypeIs(const PDValue* v, const char* type) {
    if (v == nullptr || v->Type() != PDValue::eDictionary)
        return false;
    const PDValue* t = v->Dict()->GetAt(kType);
    return t != nullptr && t->Type() == PDValue::eToken && t->Text().Compare(type) == 0;
}

// Up to four reals of an array into the box; other values give four zeros.
void ReadBox(const PDValue* v, float box[4]) {
    if (v == nullptr || v->Type() != PDValue::eArray) {
        std::fill(box, box + 4, 0.0f);
        return;
    }
    int i = 0;
    for (const PDValue* e = v->First(); e != nullptr && i < 4; e = e->Next())
        box[i++] = static_cast<float>(e->GetReal());
}

// A box value: a number token when its first decimal is not 0, else the truncated integer.
PDValue* BoxNumber(float v) {
    const double d = v;
    if (static_cast<std::int64_t>(d * 10) % 10 != 0) {
        char buffer[40];
        PDValue* t = new PDValue(PDFormatReal(d, buffer));
        return t;
    }
    return PDValue::NewInteger(static_cast<std::int64_t>(d));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// PDPage

PDPage::PDPage(PDFInput* document, PDFile* target, PDValue* value)
    : PDObj(eOther, value, document), m_document(document), m_target(target) {}

PDPage::PDPage(PDValue* value) : PDObj(eOther, value, nullptr) {}

PDPage* PDPage::Clone(PDValue* value) {
    PDPage* p = new PDPage(value);
    p->m_file = m_file;
    p->m_document = m_document;
    p->m_target = m_target;
    return p;
}

PDPage* PDPage::GetParent() {
    if (m_parentLink != nullptr)
        return m_parentLink;
    PDAttr* d = Dict();
    if (d == nullptr || m_document == nullptr)
        return nullptr;
    const std::int64_t parent = ReferenceOf(d->GetAt(kParent));
    if (parent == 0 || parent == m_number)
        return nullptr;
    return m_document->GetPage(parent);
}

template <class F> bool PDPage::Climb(F&& visit) {
    std::unordered_set<PDPage*> seen;
    PDPage* level = this;
    for (int depth = 0; level != nullptr && depth <= kPDMaxDepth; ++depth) {
        if (!seen.insert(level).second)
            return false;
        if (visit(level))
            return true;
        level = level->GetParent();
    }
    return false;
}

PDValue* PDPage::FirstKid() {
    PDAttr* d = Dict();
    PDValue* kids = d != nullptr ? d->GetAt(kKids) : nullptr;
    if (kids != nullptr && kids->Type() == PDValue::eReference) {
        PDPage* o = m_document != nullptr ? m_document->GetPage(kids->Number()) : nullptr;
        kids = o != nullptr ? o->Value() : nullptr;
    }
    if (kids != nullptr && kids->Type() == PDValue::eArray)
        return kids->First();
    return kids;
}

PDValue* PDPage::GetCount() {
    PDAttr* d = Dict();
    PDValue* count = d != nullptr ? d->GetAt(6) : nullptr;
    if (count != nullptr && count->Type() == PDValue::eReference && m_document != nullptr) {
        PDPage* o = m_document->GetPage(count->Number());
        if (o != nullptr && o->Value() != nullptr && o->Value()->Type() == PDValue::eInteger) {
            count = PDValue::NewInteger(o->Value()->Number());
            d->SaveAttrVal(6, count);
        }
    }
    return count != nullptr && count->Type() == PDValue::eInteger ? count : nullptr;
}

PDValue* FindInherited(PDAttr* dict, const char* name, PDFile* document) {
    std::unordered_set<std::int64_t> seen;
    for (int depth = 0; dict != nullptr && depth <= kPDMaxDepth; ++depth) {
        if (PDValue* v = dict->Get(name); v != nullptr)
            return v;
        const std::int64_t parent = ReferenceOf(dict->GetAt(kParent));
        if (parent == 0 || document == nullptr || !seen.insert(parent).second)
            return nullptr;
        PDObj* o = document->GetObject(parent);
        dict = o != nullptr && o->Value() != nullptr && o->Value()->Type() == PDValue::eDictionary
                   ? o->Value()->Dict()
                   : nullptr;
    }
    return nullptr;
}

PDPage* PDPage::FindMediaBoxOwner() {
    PDPage* owner = nullptr;
    Climb([&](PDPage* level) {
        if (level->Dict() != nullptr && level->Dict()->GetAt(kMediaBox) != nullptr)
            owner = level;
        return owner != nullptr;
    });
    return owner;
}

PDValue* PDPage::FindResources() {
    if (Dict() == nullptr) {
        PDReport("no dictionary found on page object\n");
        return nullptr;
    }
    PDValue* found = nullptr;
    bool reported = false;
    Climb([&](PDPage* level) {
        PDAttr* d = level->Dict();
        PDValue* r = d != nullptr ? d->GetAt(kResources) : nullptr;
        if (r == nullptr) {
            if (level == this && d->GetAt(kParent) == nullptr) {
                PDReport("no /Resources and no /Parent");
                reported = true;
                return true;
            }
            return false;
        }
        if (r->Type() == PDValue::eReference) {
            PDPage* o = m_document != nullptr ? m_document->GetPage(r->Number()) : nullptr;
            if (o != nullptr && o->Value() != nullptr) {
                m_resourceOwner = o;
                found = o->Value();
            }
        } else if (r->Type() == PDValue::eDictionary) {
            m_resourceOwner = level;
            found = r;
        }
        return true;
    });
    (void)reported;
    return found;
}

PDAttr* PDPage::GetResources(bool create) {
    PDValue* r = FindResources();
    if (r == nullptr && create && Dict() != nullptr) {
        r = PDValue::NewDictionary();
        Dict()->SaveAttrVal(kResources, r);
        m_resourceOwner = this;
    }
    return r != nullptr && r->Type() == PDValue::eDictionary ? r->Dict() : nullptr;
}

void PDPage::AddResource(int category, const char* name, std::int64_t number) {
    PDAttr* resources = GetResources(true);
    if (m_resourceOwner != nullptr && m_document != nullptr && m_resourceOwner->m_number > 0 &&
        m_resourceOwner->m_number < PDFile::kOutputNumber)
        m_document->SetHeld(m_resourceOwner->m_number);
    if (resources == nullptr)
        return;
    PDValue* entry = resources->GetAt(category);
    if (entry == nullptr) {
        entry = number != 0 ? PDValue::NewDictionary() : PDValue::NewArray();
        resources->SaveAttrVal(category, entry);
    }
    if (entry->Type() == PDValue::eReference) {
        PDPage* o = m_document != nullptr ? m_document->GetPage(entry->Number()) : nullptr;
        if (o == nullptr || o->Value() == nullptr) {
            PDReport("object missing (%d)", entry->Number());
            return;
        }
        if (!m_document->IsUncopied(o->m_number)) {
            // Rewriting an object the target holds already needs its translation forgotten,
            // which the output does not offer: the resource is not added.
            PDReport("AddResource: resources already written (%d)\n", entry->Number());
            return;
        }
        m_document->SetHeld(o->m_number);
        entry = o->Value();
    }
    if (entry->Type() == PDValue::eDictionary) {
        PDAttr* d = entry->Dict();
        for (int i = 0; i < d->Count(); ++i) {
            PDValue* v = nullptr;
            const char* key = nullptr;
            int index = 0;
            if (!d->GetEntry(i, v, key, index) || key == nullptr || std::strcmp(key, name) != 0)
                continue;
            if (v != nullptr && v->Number() == number)
                return;
            PDReport("resource alias collision\n");
            if (m_target != nullptr)
                m_target->SetError(kPDErrPageTree);
            return;
        }
        if (number == 0) {
            PDReport("dictionary expected for /Resources\n");
            return;
        }
        d->SaveAttrVal(d->AddKey(name), PDValue::NewReference(number));
    } else if (entry->Type() == PDValue::eArray) {
        for (const PDValue* e = entry->First(); e != nullptr; e = e->Next())
            if (e->Text().Compare(name) == 0)
                return;
        if (number != 0) {
            PDReport("AddResource: null id expected for array type resource entry\n");
            return;
        }
        AppendEl(entry, new PDValue(name));
    } else {
        PDReport("AddResource: resource entry must be dictionary or array\n");
    }
}

void PDPage::AddResourceByName(const char* category, const char* name, std::int64_t number) {
    PDAttr* resources = GetResources(true);
    if (resources != nullptr)
        AddResource(resources->AddKey(category), name, number);
}

void PDPage::AddRef(int key, std::int64_t number, int atEnd) {
    PDAttr* d = Dict();
    if (d == nullptr)
        return;
    PDValue* entry = d->GetAt(key);
    if (entry == nullptr) {
        PDValue* a = PDValue::NewArray();
        AppendEl(a, PDValue::NewReference(number));
        d->SaveAttrVal(key, a);
        return;
    }
    if (entry->Type() == PDValue::eReference) {
        PDPage* o = m_document != nullptr ? m_document->GetPage(entry->Number()) : nullptr;
        if (o != nullptr && o->Value() != nullptr && o->Value()->Type() == PDValue::eArray) {
            entry = o->Value();
        } else {
            PDValue* a = PDValue::NewArray();
            PDValue* old = PDValue::NewReference(entry->Number());
            PDValue* added = PDValue::NewReference(number);
            AppendEl(a, atEnd == 1 ? old : added);
            AppendEl(a, atEnd == 1 ? added : old);
            d->SaveAttrVal(key, a);
            return;
        }
    }
    if (entry->Type() != PDValue::eArray) {
        PDReport("Unexpected type encountered during AddEntry\n");
        return;
    }
    if (atEnd == 1) {
        AppendEl(entry, PDValue::NewReference(number));
    } else {
        PDValue* first = PDValue::NewReference(number);
        first->SetNext(entry->First());
        SetFirstEl(entry, first);
        entry->ForgetTail();
    }
}

std::int64_t PDPage::AddContents(int atEnd, std::int64_t number) {
    if (number == 0 && m_target != nullptr)
        number = m_target->NewObjectNumber();
    AddRef(kContents, number, atEnd);
    return number;
}

void PDPage::RemoveKey(int key) {
    if (Dict() != nullptr)
        Dict()->RemoveAt(key);
}

void PDPage::GetOwnBox(const char* key, float box[4]) {
    PDValue* v = Dict() != nullptr ? Dict()->Get(key) : nullptr;
    if (v == nullptr) {
        std::fill(box, box + 4, 0.0f);
        return;
    }
    PDObjHolder holder(m_document, 0);
    if (v->Type() == PDValue::eReference) {
        holder.Set(v->Number());
        v = holder.Get() != nullptr ? holder->Value() : nullptr;
        if (v == nullptr) {
            std::fill(box, box + 4, 0.0f);
            return;
        }
    }
    if (v->Type() != PDValue::eArray) {
        PDReport("MediaBox: array expected\n");
        box[0] = static_cast<float>(v->GetReal());
        return;
    }
    int n = 0;
    for (const PDValue* e = v->First(); e != nullptr; e = e->Next())
        ++n;
    if (n != 4)
        PDReport("MediaBox: 4 values expected\n");
    ReadBox(v, box);
}

void PDPage::GetMediaBox(float box[4]) {
    GetOwnBox("/MediaBox", box);
}

void PDPage::GetCropBox(float box[4]) {
    Climb([&](PDPage* level) {
        PDAttr* d = level->Dict();
        PDValue* v = d != nullptr ? d->Get("/CropBox") : nullptr;
        if (v == nullptr && d != nullptr)
            v = d->GetAt(kMediaBox);
        if (v == nullptr)
            return false;
        PDObjHolder holder(m_document, 0);
        if (v->Type() == PDValue::eReference) {
            holder.Set(v->Number());
            if (holder.Get() == nullptr || holder->Value() == nullptr)
                return true;
            v = holder->Value();
        }
        ReadBox(v, box);
        return true;
    });
}

namespace {
void OwnOrCrop(PDPage* page, const char* key, float box[4]) {
    PDValue* v = page->Dict() != nullptr ? page->Dict()->Get(key) : nullptr;
    if (v == nullptr) {
        page->GetCropBox(box);
        return;
    }
    PDObjHolder holder(page->Document(), 0);
    if (v->Type() == PDValue::eReference) {
        holder.Set(v->Number());
        if (holder.Get() == nullptr || holder->Value() == nullptr)
            return;
        v = holder->Value();
    }
    ReadBox(v, box);
}
} // namespace

void PDPage::GetTrimBox(float box[4]) {
    OwnOrCrop(this, "/TrimBox", box);
}
void PDPage::GetArtBox(float box[4]) {
    OwnOrCrop(this, "/ArtBox", box);
}
void PDPage::GetBleedBox(float box[4]) {
    OwnOrCrop(this, "/BleedBox", box);
}

void PDPage::SetBox(const char* key, const char* message, const float box[4]) {
    PDAttr* d = Dict();
    if (d == nullptr)
        return;
    const int index = d->AddKey(key);
    PDValue* v = d->GetAt(index);
    if (v != nullptr && v->Type() == PDValue::eArray) {
        int n = 0;
        for (const PDValue* e = v->First(); e != nullptr; e = e->Next())
            ++n;
        if (n != 4)
            PDReport(message);
        // Rebuilt with the new numbers in the first four places, the rest kept.
        PDValue* a = PDValue::NewArray();
        int i = 0;
        for (const PDValue* e = v->First(); e != nullptr; e = e->Next(), ++i)
            AppendEl(a, i < 4 ? BoxNumber(box[i]) : PDValue::Copy(e));
        d->SaveAttrVal(index, a);
        return;
    }
    PDValue* a = PDValue::NewArray();
    for (int i = 0; i < 4; ++i) {
        char buffer[40];
        AppendEl(a, new PDValue(PDFormatReal(box[i], buffer)));
    }
    d->SaveAttrVal(index, a);
}

void PDPage::SetMediaBox(const float box[4]) {
    SetBox("/MediaBox", "MediaBox: 4 values expected\n", box);
}

void PDPage::SetCropBox(const float box[4]) {
    SetBox("/CropBox", "CropBox: 4 values expected\n", box);
}

std::int64_t PDPage::GetRotate() {
    std::int64_t rotate = 0;
    Climb([&](PDPage* level) {
        const PDValue* v = level->Dict() != nullptr ? level->Dict()->Get("/Rotate") : nullptr;
        if (v == nullptr)
            return false;
        if (v->Type() == PDValue::eInteger)
            rotate = v->Number();
        else
            PDReport("unexpected value for /Rotate attribute\n");
        return true;
    });
    return rotate;
}

float PDPage::GetUserUnit() {
    float unit = 1.0f;
    Climb([&](PDPage* level) {
        const PDValue* v = level->Dict() != nullptr ? level->Dict()->Get("/UserUnit") : nullptr;
        if (v == nullptr)
            return false;
        if (v->Type() == PDValue::eReference) {
            std::unique_ptr<PDObj> o(m_document != nullptr ? m_document->LoadObject(v->Number()) : nullptr);
            if (o != nullptr && o->Value() != nullptr)
                unit = static_cast<float>(o->Value()->GetReal());
        } else {
            unit = static_cast<float>(v->GetReal());
        }
        return true;
    });
    return unit;
}

bool PDPage::AddAnnot(PDStoredObj* annot) {
    std::unique_ptr<PDStoredObj> owned(annot);
    auto* output = dynamic_cast<PDFOutput*>(m_target);
    PDAttr* d = Dict();
    if (annot == nullptr || output == nullptr || d == nullptr)
        return false;
    if (const PDValue* annots = d->GetAt(kAnnots); annots != nullptr && annots->Type() == PDValue::eReference) {
        // An indirect /Annots becomes a direct copy the new reference can join.
        PDObjHolder holder(m_document != nullptr ? static_cast<PDFile*>(m_document) : m_file, annots->Number());
        const PDValue* v = holder.Get() != nullptr ? holder->Value() : nullptr;
        d->SaveAttrVal(kAnnots, v != nullptr && v->Type() == PDValue::eArray ? PDValue::Copy(v) : PDValue::NewArray());
    }
    annot->m_number = output->NewObjectNumber();
    AddRef(kAnnots, annot->m_number, 1);
    if (!annot->SetPage(this))
        return false;
    output->AddStoredObject(owned.release());
    return true;
}

void PDPage::RemoveAnnots() {
    if (PDAttr* d = Dict(); d != nullptr)
        d->RemoveAt(kAnnots);
}

bool PDPage::RemoveAnnot(std::int64_t number) {
    PDAttr* d = Dict();
    PDValue* annots = d != nullptr ? d->GetAt(kAnnots) : nullptr;
    if (annots == nullptr)
        return false;
    if (annots->Type() == PDValue::eReference) {
        PDObj* o = m_document != nullptr ? m_document->GetPage(annots->Number()) : nullptr;
        if (o == nullptr || o->Value() == nullptr || o->Value()->Type() != PDValue::eArray)
            return false;
        d->SaveAttrVal(kAnnots, PDValue::Copy(o->Value()));
        annots = d->GetAt(kAnnots);
    }
    if (annots == nullptr || annots->Type() != PDValue::eArray || !DeleteRef(annots, number))
        return false;
    if (annots->First() == nullptr)
        d->RemoveAt(kAnnots);
    return true;
}

// ---------------------------------------------------------------------------------------------
// PDFInput

PDFInput::PDFInput() {
    Init(nullptr);
}

PDFInput::PDFInput(PDFile* target) {
    Init(target);
}

void PDFInput::Init(PDFile* target) {
    m_target = target;
    m_prototypeObject = std::make_unique<PDPage>(this, target, nullptr);
    m_prototype = m_prototypeObject.get();
}

PDFInput::~PDFInput() {
    Close();
    m_prototype = nullptr;
}

int PDFInput::GetIdCount() const {
    return PDFile::GetIdCount() + static_cast<int>(m_added.size());
}

PDObj* PDFInput::FindObject(std::int64_t number) {
    const std::int64_t size = PDFile::GetIdCount();
    if (number >= size && number < size + static_cast<std::int64_t>(m_added.size()))
        return m_added[static_cast<std::size_t>(number - size)].get();
    if (PDObj* o = CachedObject(number); o != nullptr)
        return o;
    return m_current != nullptr && m_current->m_number == number ? m_current : nullptr;
}

PDPage* PDFInput::GetPage(std::int64_t number) {
    if (number < 1 || number >= kOutputNumber)
        return nullptr;
    const std::int64_t size = PDFile::GetIdCount();
    if (number >= size && number < size + static_cast<std::int64_t>(m_added.size()))
        return m_added[static_cast<std::size_t>(number - size)].get();
    return static_cast<PDPage*>(GetObject(number));
}

int PDFInput::PageCount() {
    if (Mode() != eInput)
        return -1;
    return PDFile::GetPageCount();
}

PDPage* PDFInput::FindPage(std::int64_t index) {
    if (Mode() != eInput || Root() <= 0) {
        SetError(kPDErrOutlinesTwice);
        return nullptr;
    }
    if (m_current != nullptr && index == m_currentIndex)
        return m_current;
    const int count = PDFile::GetPageCount();
    if (index < 0 || index >= count) {
        SetError(kPDErrPageTree);
        return nullptr;
    }
    PDPage* page = GetPage(PageList()[static_cast<int>(index)]);
    if (page == nullptr) {
        SetError(kPDErrObject);
        return nullptr;
    }
    m_current = page;
    m_currentIndex = index;
    return page;
}

PDPage* PDFInput::NextPage(PDPage* page) {
    if (page == nullptr)
        return nullptr;
    const std::int64_t i = PageIndex(page->m_number);
    return i < 0 ? nullptr : FindPage(i + 1);
}

std::int64_t PDFInput::GetPageId(int index) {
    const int before = Error();
    const std::int64_t id = PDFile::GetPageId(index);
    if (id != 0)
        return id;
    PDPage* p = FindPage(index);
    if (p == nullptr)
        return 0;
    SetError(before);
    return p->m_number;
}

PDPage* PDFInput::AddObject(PDValue* value) {
    auto p = std::make_unique<PDPage>(this, m_target, value);
    p->m_number = PDFile::GetIdCount() + static_cast<std::int64_t>(m_added.size());
    m_added.push_back(std::move(p));
    return m_added.back().get();
}

void PDFInput::StartFlags() {
    // Sized by the numbers the cross-reference tables really list, not by a claimed /Size.
    const std::vector<std::int64_t> numbers = EntryNumbers();
    const std::int64_t real = numbers.empty() ? 1 : numbers.back() + 1;
    const std::int64_t n = std::min<std::int64_t>(real, PDFile::GetIdCount()) + 1;
    m_copyFlags.assign(static_cast<std::size_t>(std::max<std::int64_t>(n, 1)), 0);
    m_holdFlags.assign(m_copyFlags.size(), 0);
}

bool PDFInput::IsUncopied(std::int64_t number) const {
    if (number < 1)
        return false;
    if (number < static_cast<std::int64_t>(m_copyFlags.size()))
        return m_copyFlags[static_cast<std::size_t>(number)] == 0;
    return number < GetIdCount();
}

void PDFInput::SetCopied(std::int64_t number, unsigned char value) {
    if (number > 0 && number < static_cast<std::int64_t>(m_copyFlags.size()))
        m_copyFlags[static_cast<std::size_t>(number)] = value;
}

void PDFInput::SetHeld(std::int64_t number) {
    if (m_holdFlags.empty())
        StartFlags();
    if (number > 0 && number < static_cast<std::int64_t>(m_holdFlags.size()))
        m_holdFlags[static_cast<std::size_t>(number)] = 1;
}

bool PDFInput::IsHeld(std::int64_t number) const {
    return number > 0 && number < static_cast<std::int64_t>(m_holdFlags.size()) &&
           m_holdFlags[static_cast<std::size_t>(number)] != 0;
}

// ---------------------------------------------------------------------------------------------
// Copying

bool PDFInput::IsPageTreeValue(const PDValue* v) {
    return TypeIs(v, "/Page") || TypeIs(v, "/Pages");
}

bool PDFInput::IsMergeableFont(const PDValue* v) {
    const PDAttr* d = v != nullptr && v->Type() == PDValue::eDictionary ? v->Dict() : nullptr;
    return d != nullptr && TypeIs(v, "/Font") && d->Get("/Widths") != nullptr && d->Get("/BaseFont") != nullptr;
}

bool PDFInput::IsFormWithFonts(const PDValue* v) {
    const PDAttr* d = v != nullptr && v->Type() == PDValue::eDictionary ? v->Dict() : nullptr;
    const PDValue* r = d != nullptr && d->Get("/Length") != nullptr && d->Get("/BBox") != nullptr ? d->Get("/Resources") : nullptr;
    const PDValue* f = r != nullptr && r->Type() == PDValue::eDictionary ? r->Dict()->Get("/Font") : nullptr;
    return f != nullptr && f->Type() == PDValue::eDictionary;
}

void PDFInput::RegisterFormFonts(const PDValue* v, PDFOutput* output) {
    // The fonts of an appearance stream become the form's default fonts.
    const PDAttr* fonts = v->Dict()->Get("/Resources")->Dict()->Get("/Font")->Dict();
    for (int i = 0; i < fonts->Count(); ++i) {
        PDValue* e = nullptr;
        const char* key = nullptr;
        int index = 0;
        if (fonts->GetEntry(i, e, key, index) && e != nullptr && e->Type() == PDValue::eReference)
            output->AddFormFont(key, m_target->MapNumber(e->Number(), m_source));
    }
}

bool PDFInput::IsPageObject(std::int64_t number) {
    if (m_allPages.empty())
        for (int i = 0; i < PageList().Count(); ++i)
            m_allPages.insert(PageList()[i]);
    return m_allPages.count(number) != 0;
}

bool PDFInput::CopyReachable(PDCopyObj& scan) {
    std::vector<std::int64_t>& queue = scan.Queue();
    while (!queue.empty()) {
        const std::int64_t n = queue.back();
        queue.pop_back();
        PDValue* prepared = nullptr;
        {
            PDObjHolder holder(this, n);
            if (holder.Get() == nullptr || holder->Value() == nullptr)
                continue;
            prepared = scan.Prepare(holder->Value(), n);
        }
        // A copied object is not needed again by the copy: memory stays flat in the file size.
        if (m_dropWritten && (m_current == nullptr || m_current->m_number != n))
            DropCachedObject(n);
        PDObj out(PDObj::eOther, prepared, nullptr);
        if (out.Value() == nullptr) {
            m_target->SetError(kPDErrObject);
            return false;
        }
        out.m_number = n;
        auto* output = dynamic_cast<PDFOutput*>(m_target);
        // Fields and widgets are kept by the output for its field tree.
        if (output != nullptr && PDIsFieldValue(out.Value())) {
            output->StoreField(&out, this);
            continue;
        }
        if (output != nullptr && IsFormWithFonts(out.Value()))
            RegisterFormFonts(out.Value(), output);
        // Simple fonts are merged by the output when it does not keep them.
        if (output != nullptr && !output->KeepFonts() && IsMergeableFont(out.Value())) {
            PDValue* font = out.TakeValue();
            for (const char* key : {"/Widths", "/BaseFont"}) {
                const PDValue* v = font->Dict()->Get(key);
                PDPage* o = v != nullptr && v->Type() == PDValue::eReference ? GetPage(v->Number()) : nullptr;
                if (o != nullptr && o->Value() != nullptr)
                    font->Dict()->SaveAttrVal(font->Dict()->AddKey(key), PDValue::Copy(o->Value()));
            }
            m_target->RenumberValue(font, m_source);
            output->StoreFont(font, m_target->MapNumber(n, m_source), this);
            continue;
        }
        if (!out.Write(m_target, m_source))
            return false;
    }
    return true;
}

bool PDFInput::BeginCopy(PDFile* target, int first, int& last, bool keep) {
    if (target == nullptr || target->Mode() != eOutput || Mode() != eInput) {
        SetError(kPDErrArgument);
        return false;
    }
    if (IsEncrypted() && Security() == nullptr) {
        // Without the password the objects cannot be decrypted: nothing is copied.
        SetError(kPDErrObject);
        return false;
    }
    const int count = PDFile::GetPageCount();
    if (last < 0 || last > count)
        last = count;
    if (first < 1 || first > last) {
        SetError(kPDErrPageTree);
        return false;
    }
    // A further copy into the same target goes on with its numbers and flags.
    const bool same = keep && m_target == target && m_source > 0 && m_serial == target->Serial() &&
                      !m_copyFlags.empty();
    m_target = target;
    if (!same) {
        m_source = target->AddSource();
        if (m_source < 0) {
            SetError(kPDErrArgument);
            return false;
        }
        StartFlags();
        m_written.clear();
        m_serial = target->Serial();
    }
    m_copiedPages.clear();
    m_outputPages.assign(static_cast<std::size_t>(count), -1);
    // The output index of every page to be copied is known before the first is written, so
    // that links can point to pages copied later.
    std::int64_t next = target->PageList().Count();
    for (int i = first; i <= last; ++i) {
        m_copiedPages.insert(PageList()[i - 1]);
        PDPage* page = FindPage(i - 1);
        if (page != nullptr && AcceptPage(page))
            m_outputPages[static_cast<std::size_t>(i - 1)] = next++;
    }
    return true;
}

namespace {

// Every entry of the ancestor that the page does not have itself (not the tree's own keys).
void InheritFrom(const PDAttr* from, PDAttr* d) {
    for (int i = 0; i < from->Count(); ++i) {
        PDValue* e = nullptr;
        const char* key = nullptr;
        int index = 0;
        if (!from->GetEntry(i, e, key, index) || e == nullptr || key == nullptr || index == kParent ||
            index == kKids || index == 6 || index == kType || d->Get(key) != nullptr)
            continue;
        d->SaveAttrVal(d->AddKey(key), PDValue::Copy(e));
    }
}

} // namespace

bool PDFInput::WritePage(PDPage* page, const std::vector<std::int64_t>* ancestors, EInherit inherit, bool directContents,
                         std::int64_t parent, PDCopyObj& scan, int& written) {
    PDFile* target = m_target;
    if (page == nullptr || page->Dict() == nullptr) {
        target->SetError(kPDErrObject);
        return false;
    }
    if (!AcceptPage(page))
        return true;
    const std::int64_t self = page->m_number;
    ForgetWritten(self);
    PDValue* value = PDValue::Copy(page->Value());
    if (value == nullptr) {
        target->SetError(kPDErrObject);
        return false;
    }
    PDAttr* d = value->Dict();
    if (inherit == eInheritAttributes) {
        static const char* const kInherited[] = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};
        for (const char* key : kInherited) {
            if (d->Get(key) != nullptr)
                continue;
            const PDValue* inherited = FindInherited(page->Dict(), key, this);
            if (inherited != nullptr)
                d->SaveAttrVal(d->AddKey(key), PDValue::Copy(inherited));
        }
    } else if (inherit == eInheritAll && ancestors != nullptr) {
        for (auto it = ancestors->rbegin(); it != ancestors->rend(); ++it)
            if (PDPage* a = GetPage(*it); a != nullptr && a->Dict() != nullptr)
                InheritFrom(a->Dict(), d);
    } else if (inherit == eInheritAll) {
        std::unordered_set<std::int64_t> seen{self};
        std::int64_t n = ReferenceOf(page->Dict()->GetAt(kParent));
        for (int depth = 0; n != 0 && depth <= kPDMaxDepth && seen.insert(n).second; ++depth) {
            PDPage* a = GetPage(n);
            if (a == nullptr || a->Dict() == nullptr)
                break;
            InheritFrom(a->Dict(), d);
            n = ReferenceOf(a->Dict()->GetAt(kParent));
        }
    }
    if (directContents) {
        const std::int64_t contents = ReferenceOf(d->GetAt(kContents));
        PDPage* o = contents != 0 && contents != self ? GetPage(contents) : nullptr;
        if (o != nullptr && o->Value() != nullptr && o->Value()->Type() == PDValue::eArray)
            d->SaveAttrVal(kContents, PDValue::Copy(o->Value()));
    }
    d->SaveAttrVal(d->AddKey("/Type"), new PDValue("/Page"));
    const std::int64_t number = target->MapNumber(self, m_source);
    if (parent == 0)
        parent = target->AddPage(number);
    else
        target->CountPage(number);
    d->RemoveAt(kParent);
    {
        PDPage copy(this, target, value);
        copy.m_number = self;
        OnCopyPage(page, &copy);
        value = copy.TakeValue();
    }
    PDObj out(PDObj::eOther, scan.Prepare(value, self), nullptr);
    PDValue::Free(value);
    if (out.Value() == nullptr) {
        target->SetError(kPDErrObject);
        return false;
    }
    out.Value()->Dict()->SaveAttrVal(kParent, PDValue::NewReference(parent));
    out.m_number = self;
    SetCopied(self, 1);
    m_dropWritten = true;
    const bool ok = out.Write(target, m_source) && CopyReachable(scan);
    m_dropWritten = false;
    if (!ok || target->Error() == kPDErrPageTree)
        return false;
    m_written.push_back(self);
    ++written;
    // Memory stays bounded: what the next pages need is read again.
    if (CachedCount() > kPurgeThreshold)
        Purge();
    return true;
}

bool PDFInput::CopyPages(PDFile* target, int first, int last) {
    int written = 0;
    return BeginCopy(target, first, last, false) &&
           CopyByIndex(first, last, eInheritAttributes, false, 0, false, written);
}

void PDFInput::ReleaseObj(PDObj*& slot, bool deep) {
    if (slot == nullptr)
        return;
    const std::int64_t n = slot->m_number;
    PDObj* cached = CachedObject(n);
    if (cached != nullptr && cached != slot)
        PDReport("PDFInput::ReleaseObj - wrong object\n");
    const std::int64_t size = PDFile::GetIdCount();
    const bool added = n >= size && n < size + static_cast<std::int64_t>(m_added.size());
    if (deep && slot->Value() != nullptr) {
        PDReleaseObj release(this);
        release.Release(slot->Value(), n);
    }
    if (slot == m_current || added) {
        slot = nullptr;
        return;
    }
    if (cached == slot)
        DropCachedObject(n);
    else
        delete slot;
    slot = nullptr;
}

void PDFInput::FlushHeld(bool followParent) {
    for (std::size_t i = 1; i < m_holdFlags.size(); ++i) {
        if (m_holdFlags[i] == 0)
            continue;
        const auto n = static_cast<std::int64_t>(i);
        m_holdFlags[i] = 0;
        PDObj* held = CachedObject(n);
        if (IsPageObject(n) || (held != nullptr && TypeIs(held->Value(), "/Pages")))
            continue; // pages and page-tree nodes are written by the page copy itself
        if (!IsUncopied(n)) {
            PDReport("should not have copied obj on hold\n");
        } else if (held != nullptr && held->Value() != nullptr && m_target != nullptr && m_target->Mode() == eOutput &&
                   !m_copyFlags.empty()) {
            PDCopyObjNoParent copy(this, m_target, 0, followParent);
            if (copy.CopyFrom(held))
                m_written.push_back(n);
        }
        if (m_current != nullptr && m_current->m_number == n) {
            m_current = nullptr;
            m_currentIndex = -1;
        }
        DropCachedObject(n);
    }
}

std::int64_t PDFInput::CopyObject(std::int64_t number) {
    if (m_target == nullptr || m_target->Mode() != eOutput || number <= 0 || m_copyFlags.empty())
        return 0;
    if (IsUncopied(number)) {
        PDPage* o = GetPage(number);
        if (o == nullptr || o->Value() == nullptr || IsPageObject(number) || TypeIs(o->Value(), "/Pages"))
            return 0;
        PDCopyObj scan(this, m_target, 1);
        if (!scan.CopyFrom(o))
            return 0;
    }
    return m_target->MapNumber(number, m_source);
}

void PDFInput::Purge() {
    m_current = nullptr;
    m_currentIndex = -1;
    DropCache();
}

void PDFInput::DropPageTree() {
    Purge();
    m_destsTreeKnown = false;
}
