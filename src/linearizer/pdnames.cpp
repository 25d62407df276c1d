#include "linearizer/pdnames.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

char* CopyKey(const char* key) {
    const std::size_t n = std::strlen(key) + 1;
    char* k = static_cast<char*>(std::malloc(n));
    if (k == nullptr)
        throw std::bad_alloc();
    std::memcpy(k, key, n);
    return k;
}

} // namespace

void PDBasicMap::Position::Init(PDBasicMap* m, int start) {
    map = m;
    if (start == -1)
        index = 0;
    else if (m != nullptr && start >= 0 && start < m->m_size && m->m_entries[start].key == nullptr)
        index = m->m_size;
    else
        index = start;
}

void PDBasicMap::Position::Skip() {
    if (map == nullptr)
        return;
    while (index < map->m_size && map->m_entries[index].value == nullptr)
        ++index;
}

PDBasicMap::PDBasicMap() {
    SetSize(32);
}

PDBasicMap::~PDBasicMap() {
    RemoveAll();
}

void PDBasicMap::SetSize(int n) {
    SEntry* old = m_entries;
    const int oldSize = m_size;
    m_entries = new SEntry[static_cast<std::size_t>(n)];
    m_size = n;
    for (int i = 0; i < oldSize; ++i)
        if (old[i].key != nullptr)
            m_entries[Index(old[i].key)] = old[i];
    delete[] old;
}

int PDBasicMap::Index(const char* key) const {
    if (m_size == 0)
        return 0;
    std::uint32_t hash = 0;
    for (const char* p = key; *p != 0; ++p)
        hash = ((hash << 1) ^ static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(*p)))) ^
               0xFFu;
    int i = static_cast<int>(hash & static_cast<std::uint32_t>(m_size - 1));
    while (m_entries[i].key != nullptr && std::strcmp(m_entries[i].key, key) != 0)
        i = (i + 1) & (m_size - 1);
    return i;
}

void** PDBasicMap::Add(const char* key) {
    if (m_size == 0)
        SetSize(256);
    int i = Index(key);
    if (m_entries[i].key == nullptr) {
        if (m_count > m_size / 2) {
            SetSize(m_size * 2);
            i = Index(key);
        }
        m_entries[i].key = CopyKey(key);
        m_entries[i].value = nullptr;
        ++m_count;
    }
    return &m_entries[i].value;
}

void* PDBasicMap::Find(const char* key) const {
    if (m_size == 0)
        return nullptr;
    const SEntry& e = m_entries[Index(key)];
    return e.key != nullptr ? e.value : nullptr;
}

void PDBasicMap::Remove(const char* key) {
    if (m_size == 0)
        return;
    int i = Index(key);
    if (m_entries[i].key == nullptr)
        return;
    std::free(m_entries[i].key);
    m_entries[i] = SEntry();
    // The keys of the rest of the run move to where a probe finds them.
    for (int j = (i + 1) & (m_size - 1); m_entries[j].key != nullptr; j = (j + 1) & (m_size - 1)) {
        const SEntry e = m_entries[j];
        m_entries[j] = SEntry();
        m_entries[Index(e.key)] = e;
    }
}

void PDBasicMap::RemoveAll() {
    for (int i = 0; i < m_size; ++i)
        std::free(m_entries[i].key);
    delete[] m_entries;
    m_entries = nullptr;
    m_size = 0;
    m_count = 0;
}

PDPtrMap<pvtNamedDest*>::~PDPtrMap() {
    if (m_ownsValues)
        FreeAll();
}

pvtNamedDest* PDPtrMap<pvtNamedDest*>::GetAt(int n) {
    if (n == 0 || n < m_position || m_cursor.map == nullptr) {
        m_position = 0;
        m_cursor.Init(this, -1);
        m_cursor.Skip();
    }
    while (m_position < n && m_cursor.index < m_size) {
        ++m_cursor.index;
        m_cursor.Skip();
        ++m_position;
    }
    return m_cursor.index < m_size ? static_cast<pvtNamedDest*>(m_entries[m_cursor.index].value) : nullptr;
}

void PDPtrMap<pvtNamedDest*>::FreeAll() {
    for (int i = 0; i < m_size; ++i) {
        auto* d = static_cast<pvtNamedDest*>(m_entries[i].value);
        if (d != nullptr) {
            PDValue::Free(d->m_value);
            delete d;
        }
        m_entries[i].value = nullptr;
    }
    RemoveAll();
    m_position = 0;
    m_cursor = Position();
}

PDString PDNameKey(const PDString& name) {
    PDString key;
    PDEncodeString(name.Bytes(), name.Length(), 2, key);
    for (std::int32_t i = 0; i < key.Length(); ++i)
        if (key[i] >= 'A' && key[i] <= 'F')
            key.Bytes()[i] = static_cast<unsigned char>(key[i] - 'A' + 'a');
    return key;
}

int PDCompareValueText(const void* a, const void* b) {
    const PDValue* x = *static_cast<PDValue* const*>(a);
    const PDValue* y = *static_cast<PDValue* const*>(b);
    const PDString empty;
    const int c = (x != nullptr ? x->Text() : empty).Compare(y != nullptr ? y->Text() : empty);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int PDCompareNamedDest(const void* a, const void* b) {
    const pvtNamedDest* x = *static_cast<pvtNamedDest* const*>(a);
    const pvtNamedDest* y = *static_cast<pvtNamedDest* const*>(b);
    const int c = x->m_name.Compare(y->m_name);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}
