// The copy and release visitors (see pdcopyobj.h).
#include "linearizer/pdcopyobj.h"

#include <algorithm>

#include "linearizer/pdinputdoc.h"

namespace {

constexpr int kParent = 4, kDest = 8;

} // namespace

PDCopyObj::PDCopyObj(PDFInput* input, PDFile* output, int mode) : m_input(input), m_output(output), m_mode(mode) {}

void PDCopyObj::MakeNull(PDValue* ref) {
    ref->SetType(PDValue::eToken);
    ref->SetNumber(0);
    ref->SetText("null");
}

bool PDCopyObj::AcceptObject(PDObj*) {
    return true;
}

bool PDCopyObj::CopyFrom(PDObj* obj) {
    if (obj == nullptr || m_input == nullptr)
        return false;
    const std::int64_t n = obj->m_number;
    if (m_input->IsUncopied(n)) {
        m_input->SetCopied(n, 1);
        m_queue.push_back(n);
    }
    return m_input->CopyReachable(*this);
}

PDValue* PDCopyObj::Prepare(const PDValue* value, std::int64_t self) {
    PDValue* copy = PDValue::Copy(value);
    if (copy == nullptr)
        return nullptr;
    const std::int64_t before = m_self;
    const std::size_t queued = m_queue.size();
    m_self = self;
    Scan(copy, -1);
    m_self = before;
    // The queue is taken from its end: the objects are written in the order of their
    // references (a field's root before the kids that name it as their parent).
    std::reverse(m_queue.begin() + static_cast<std::ptrdiff_t>(queued), m_queue.end());
    return copy;
}

bool PDCopyObj::OnReference(int, PDValue* ref) {
    PDFInput& in = *m_input;
    const std::int64_t n = ref->Number();
    if (n == m_self || n >= PDFile::kOutputNumber || in.m_copiedPages.count(n) != 0)
        return true;
    if (n < static_cast<std::int64_t>(in.m_copyFlags.size()) && !in.IsUncopied(n))
        return true; // copied before: readable and no page
    PDPage* o = in.GetPage(n);
    // A reference the output could not resolve is not written: unreadable objects and pages or
    // page-tree nodes that this copy does not write.
    if (o == nullptr || o->Value() == nullptr || PDFInput::IsPageTreeValue(o->Value()) || in.IsPageObject(n)) {
        MakeNull(ref);
        return true;
    }
    if (in.IsHeld(n))
        return true; // written by FlushHeld after the pages
    if (!AcceptObject(o)) {
        MakeNull(ref);
        return true;
    }
    if (in.IsUncopied(n)) {
        in.SetCopied(n, 1);
        m_queue.push_back(n);
    }
    return true;
}

bool PDCopyObjNoParent::OnReference(int key, PDValue* ref) {
    if (key != kParent || m_followParent)
        return PDCopyObj::OnReference(key, ref);
    const std::int64_t n = ref->Number();
    PDFInput& in = *m_input;
    const bool written = n >= PDFile::kOutputNumber || in.m_copiedPages.count(n) != 0 ||
                         (n < static_cast<std::int64_t>(in.m_copyFlags.size()) && !in.IsUncopied(n));
    if (!written)
        MakeNull(ref);
    return true;
}

void PDReleaseObj::Release(PDValue* value, std::int64_t self) {
    m_seen.insert(self);
    m_pending.clear();
    std::vector<std::int64_t> order;
    Scan(value, -1);
    while (!m_pending.empty()) {
        const std::int64_t n = m_pending.back();
        m_pending.pop_back();
        order.push_back(n);
        if (PDObj* o = m_input->CachedObject(n); o != nullptr && o->Value() != nullptr)
            Scan(o->Value(), -1);
    }
    // What an object refers to goes before it.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        m_input->DropCachedObject(*it);
}

bool PDReleaseObj::OnReference(int key, PDValue* ref) {
    if (key == kDest || key == kParent)
        return true;
    const std::int64_t n = ref->Number();
    PDObj* o = m_input->CachedObject(n);
    if (o != nullptr && o != m_input->CurrentPage() && o->Value() != nullptr && !m_input->IsPageObject(n) &&
        !PDFInput::IsPageTreeValue(o->Value()) && m_seen.insert(n).second)
        m_pending.push_back(n);
    return true;
}
