#include "linearizer/pdobj.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "linearizer/pdfile.h"
#include "linearizer/pdinput.h"
#include "base/limits.h"
#include "linearizer/pdscan.h"
#include "linearizer/pdstream.h"

PDCryptor::~PDCryptor() {
    std::free(m_key);
}

PDObj::PDObj(int kind, PDValue* value, PDFile* file)
    : PDCryptor(file), m_value(value), m_kind(static_cast<unsigned char>(kind)) {
    if (file != nullptr && value != nullptr)
        PDResolveIndirectNumbers(file, value);
}

PDObj::~PDObj() {
    PDValue::Free(m_value);
}

void PDObj::SetValue(PDValue* v) {
    if (v == m_value)
        return;
    PDValue::Free(m_value);
    m_value = v;
}

int PDObj::KindOf(const char* type) {
    if (type == nullptr)
        return eOther;
    if (std::strcmp(type, "/Pages") == 0)
        return ePages;
    if (std::strcmp(type, "/Page") == 0)
        return ePage;
    return eOther;
}

PDObj* PDObj::MakeNew(PDValue* value) {
    return new PDObj(eOther, value, m_file);
}

int PDObj::Read(PDFile* file, std::int64_t number) {
    if (file == nullptr || number <= 0 || number >= kPDMaxObjectNumber)
        return 0;
    if (!file->EnterRead(number))
        return 0;
    m_file = file;
    const std::int64_t saved = file->TellLow();
    int result = 0;
    if (!file->PositionAt(number)) {
        result = file->LoadFromObjectStream(number, this) ? 2 : 0;
    } else {
        const std::int64_t offset = file->TellLow();
        PDFileInput input(file);
        PDParser parser(&input);
        parser.m_file = file;
        std::int64_t found = parser.ReadObject(file->HeaderOnly());
        bool ok = found == number;
        if (!ok) {
            PDReport("Read failed for id %ld\n", number);
            PDReport("found %ld\n", found);
            if (number == file->Root() && number == found + 1 && file->RepairShiftedTable(number, false)) {
                // The table was off by one: the object stands at the next number's offset.
                PDFileInput again(file);
                PDParser second(&again);
                second.m_file = file;
                found = second.ReadObject(file->HeaderOnly());
                if (found == number && !second.m_error) {
                    m_generation = second.m_generation;
                    m_kind = static_cast<unsigned char>(KindOf(second.m_type));
                    SetValue(second.TakeValue());
                    m_number = number;
                    m_offset = file->TellLow();
                    m_end = again.Tell();
                    PDResolveIndirectNumbers(file, m_value);
                    file->RepairShiftedTable(number, true);
                    result = 1;
                }
            }
        } else if (!parser.m_error) {
            m_number = number;
            m_generation = parser.m_generation;
            m_kind = static_cast<unsigned char>(KindOf(parser.m_type));
            SetValue(parser.TakeValue());
            m_offset = offset;
            m_end = input.Tell();
            PDResolveIndirectNumbers(file, m_value);
            result = 1;
        }
    }
    if (result == 1)
        file->DecryptLoaded(m_value, m_number, m_generation);
    file->SeekLow(saved);
    file->LeaveRead();
    return result;
}

namespace {

void ResolveAt(PDFile* file, PDValue* value, int depth,
               std::unordered_map<std::int64_t, std::pair<bool, std::int64_t>>& memo);

void ResolveArray(PDFile* file, PDValue* array, int depth,
                  std::unordered_map<std::int64_t, std::pair<bool, std::int64_t>>& memo) {
    for (PDValue* e = array->First(); e != nullptr; e = e->Next()) {
        PDValue* i = e->Next();
        PDValue* r = i != nullptr ? i->Next() : nullptr;
        if (e->Type() != PDValue::eReference || i == nullptr || i->Type() != PDValue::eInteger ||
            r == nullptr || r->Type() != PDValue::eToken || r->Text().Compare("R") != 0)
            continue;
        auto it = memo.find(e->Number());
        if (it == memo.end()) {
            std::int64_t n = 0;
            const bool ok = file->ResolveInteger(e->Number(), n);
            it = memo.emplace(e->Number(), std::make_pair(ok, n)).first;
        }
        if (!it->second.first)
            continue;
        e->SetNumber(it->second.second);
        e->SetNext(r->Next());
        i->SetNext(nullptr);
        r->SetNext(nullptr);
        PDValue::Free(i);
        PDValue::Free(r);
        array->SetNumber(array->Number() - 2);
        array->ForgetTail();
    }
    (void)depth;
}

void ResolveAt(PDFile* file, PDValue* value, int depth,
               std::unordered_map<std::int64_t, std::pair<bool, std::int64_t>>& memo) {
    if (value == nullptr || depth > kPDMaxDepth)
        return;
    if (value->Type() == PDValue::eArray) {
        ResolveArray(file, value, depth, memo);
        return;
    }
    if (value->Type() != PDValue::eDictionary)
        return;
    PDDict* d = value->Dict();
    PDValue* v;
    const char* key;
    int index;
    for (int i = 0; d->GetEntry(i, v, key, index); ++i) {
        if (v == nullptr)
            continue;
        if (v->Type() == PDValue::eArray) {
            ResolveArray(file, v, depth + 1, memo);
            // Dictionaries inside the array are resolved too; arrays in arrays are not.
            for (PDValue* e = v->First(); e != nullptr; e = e->Next())
                if (e->Type() == PDValue::eDictionary)
                    ResolveAt(file, e, depth + 2, memo);
        } else if (v->Type() == PDValue::eDictionary) {
            ResolveAt(file, v, depth + 1, memo);
        }
    }
}

// Whether a tree holds a token "R" at all: the common case needs no resolving.
bool HasR(const PDValue* v, int depth) {
    if (v == nullptr || depth > kPDMaxDepth)
        return false;
    if (v->Type() == PDValue::eToken)
        return v->Text().Compare("R") == 0;
    if (v->Type() == PDValue::eArray) {
        for (const PDValue* e = v->First(); e != nullptr; e = e->Next())
            if (HasR(e, depth + 1))
                return true;
        return false;
    }
    if (v->Type() == PDValue::eDictionary) {
        PDValue* e;
        const char* key;
        int index;
        for (int i = 0; v->Dict()->GetEntry(i, e, key, index); ++i)
            if (HasR(e, depth + 1))
                return true;
    }
    return false;
}

} // namespace

void PDResolveIndirectNumbers(PDFile* file, PDValue* value) {
    if (file == nullptr || !HasR(value, 0))
        return;
    std::unordered_map<std::int64_t, std::pair<bool, std::int64_t>> memo;
    ResolveAt(file, value, 0, memo);
}

// ---------------------------------------------------------------------------------------------

namespace {

std::int64_t IntOf(const PDValue* v, std::int64_t fallback) {
    return v != nullptr && (v->Type() == PDValue::eInteger || v->Type() == PDValue::eToken) ? v->GetInt64()
                                                                                            : fallback;
}

} // namespace

bool PDXSObj::Build(PDFile* file) {
    m_entries.clear();
    m_entryWidth = 0;
    const PDValue* v = m_value;
    if (v == nullptr || v->Type() != PDValue::eDictionary)
        return false;
    const PDDict* d = v->Dict();
    m_prev = IntOf(d->Get("/Prev"), 0);
    if (m_prev < 0)
        m_prev = 0;
    const std::int64_t size = IntOf(d->Get("/Size"), 0);
    const PDValue* w = d->Get("/W");
    if (w == nullptr || w->Type() != PDValue::eArray) {
        PDReport("cross-reference stream without /W\n");
        return false;
    }
    int n = 0;
    for (const PDValue* e = w->First(); e != nullptr && n < 3; e = e->Next(), ++n) {
        const std::int64_t width = IntOf(e, -1);
        if (width < 0 || width > kPDMaxXrefFieldBytes) {
            PDReport("cross-reference stream field width %ld refused\n", width);
            return false;
        }
        m_widths[n] = static_cast<int>(width);
    }
    m_entryWidth = m_widths[0] + m_widths[1] + m_widths[2];
    if (n < 3 || m_entryWidth == 0) {
        PDReport("cross-reference stream /W refused\n");
        m_entryWidth = 0;
        return false;
    }
    PDStream data;
    if (!data.Decode(v, file))
        PDReport("cross-reference stream not fully decoded\n");
    const unsigned char* p = data.m_data.Bytes() != nullptr
                                 ? data.m_data.Bytes()
                                 : reinterpret_cast<const unsigned char*>(data.m_data.Data());
    const std::int64_t length = data.m_data.Length();

    std::vector<std::pair<std::int64_t, std::int64_t>> sections;
    const PDValue* index = d->Get("/Index");
    if (index != nullptr && index->Type() == PDValue::eArray) {
        for (const PDValue* e = index->First(); e != nullptr && e->Next() != nullptr; e = e->Next()->Next())
            sections.emplace_back(IntOf(e, -1), IntOf(e->Next(), -1));
    } else {
        sections.emplace_back(0, size);
    }
    std::int64_t pos = 0, highest = 0;
    for (const auto& [first, count] : sections) {
        if (first < 0 || count < 0)
            break;
        // The count is bounded by the data: the loop ends with them.
        for (std::int64_t k = 0; k < count && pos + m_entryWidth <= length; ++k, pos += m_entryWidth) {
            std::uint64_t fields[3] = {0, 0, 0};
            std::int64_t at = pos;
            for (int f = 0; f < 3; ++f)
                for (int b = 0; b < m_widths[f]; ++b)
                    fields[f] = fields[f] << 8 | p[at++];
            const std::uint64_t type = m_widths[0] == 0 ? 1 : fields[0];
            const std::int64_t number = first + k;
            if (number >= kPDMaxObjectNumber || fields[1] > static_cast<std::uint64_t>(INT64_MAX))
                continue;
            if (number + 1 > highest)
                highest = number + 1;
            if (type == 1)
                m_entries[number] = SEntry{static_cast<std::int64_t>(fields[1]), -1};
            else if (type == 2 && fields[2] <= static_cast<std::uint64_t>(INT32_MAX))
                m_entries[number] =
                    SEntry{static_cast<std::int64_t>(fields[1]), static_cast<std::int32_t>(fields[2])};
        }
        if (pos + m_entryWidth > length)
            break;
    }
    // Bounded by the entries the data hold, whatever /Size says.
    m_size = highest;
    return true;
}

void PDXSObj::Merge(const PDXSObj& older) {
    for (const auto& [number, entry] : older.m_entries)
        m_entries.emplace(number, entry);
    if (older.m_size > m_size)
        m_size = older.m_size;
}

const PDXSObj::SEntry* PDXSObj::Find(std::int64_t number) const {
    const auto it = m_entries.find(number);
    return it == m_entries.end() ? nullptr : &it->second;
}

std::int64_t PDXSObj::Lookup(std::int64_t number) const {
    const SEntry* e = Find(number);
    return e != nullptr && e->m_index < 0 ? e->m_field : 0;
}

void PDXSObj::AppendNumbers(std::vector<std::int64_t>& out) const {
    for (const auto& [number, entry] : m_entries)
        out.push_back(number);
}

// ---------------------------------------------------------------------------------------------

int PDOSObj::Read(PDFile* file, std::int64_t number) {
    if (file == nullptr)
        return 0;
    // The objects are in the stream data: they are read also while the file reads headers only.
    const bool headerOnly = file->HeaderOnly();
    file->SetHeaderOnly(false);
    const int read = PDObj::Read(file, number);
    file->SetHeaderOnly(headerOnly);
    if (read != 1)
        return 0;
    PDValue* v = m_value;
    if (v == nullptr || v->Type() != PDValue::eDictionary || !v->HasStream())
        return 0;
    std::int64_t n = IntOf(v->Dict()->Get("/N"), 0);
    m_first = IntOf(v->Dict()->GetAt(17), 0);
    PDStream data;
    if (!data.Decode(v, file)) {
        PDReport("cannot decode object stream %ld\n", number);
        return 0;
    }
    v->AssignStream(data.m_data.Data(), data.m_data.Length(), nullptr);
    const std::int64_t length = v->StreamLength();
    if (n < 0)
        n = 0;
    // Every pair needs at least two bytes: /N is bounded by the data.
    if (n > length / 2 + 1)
        n = length / 2 + 1;
    m_n = static_cast<int>(n);
    m_numbers.assign(static_cast<std::size_t>(n), 0);
    m_offsets.assign(static_cast<std::size_t>(n), 0);
    const unsigned char* p = v->StreamData();
    std::int64_t at = 0;
    auto next = [&](std::int64_t& out) {
        while (at < length && p[at] < 33)
            ++at;
        bool negative = false;
        if (at < length && p[at] == '-') {
            negative = true;
            ++at;
        }
        std::int64_t x = 0;
        while (at < length && p[at] >= '0' && p[at] <= '9') {
            x = x > (INT64_MAX - 9) / 10 ? INT64_MAX : x * 10 + (p[at] - '0');
            ++at;
        }
        out = negative ? -x : x;
    };
    for (int i = 0; i < m_n && at < length; ++i) {
        std::int64_t offset = 0;
        next(m_numbers[static_cast<std::size_t>(i)]);
        next(offset);
        m_offsets[static_cast<std::size_t>(i)] =
            static_cast<std::int32_t>(offset < 0 || offset > INT32_MAX ? -1 : offset);
    }
    for (int i = m_n - 1; i >= 0; --i)
        m_byNumber[m_numbers[static_cast<std::size_t>(i)]] = i;
    return 2;
}

int PDOSObj::IndexOf(std::int64_t number) const {
    const auto it = m_byNumber.find(number);
    return it == m_byNumber.end() ? -1 : it->second;
}

bool PDOSObj::ObjectAt(PDFile* file, int i, PDObj* obj) const {
    if (i < 0 || i >= m_n || m_value == nullptr || obj == nullptr)
        return false;
    const std::int64_t length = m_value->StreamLength();
    const std::int64_t offset = m_offsets[static_cast<std::size_t>(i)];
    if (offset < 0 || m_first < 0 || offset + m_first >= length)
        return false;
    const std::int64_t start = offset + m_first;
    PDBufferInput input(m_value->StreamData() + start, length - start);
    PDParser parser(&input);
    parser.m_file = file;
    PDValue* v = parser.ReadValue();
    if (parser.m_error || v == nullptr || v->Type() == PDValue::eNone) {
        PDValue::Free(v);
        return false;
    }
    obj->m_number = m_numbers[static_cast<std::size_t>(i)];
    obj->m_generation = 0;
    obj->m_kind = static_cast<unsigned char>(KindOf(parser.m_type));
    obj->m_offset = 0;
    obj->m_end = start + input.Tell();
    obj->m_file = file;
    obj->SetValue(v);
    PDResolveIndirectNumbers(file, v);
    return true;
}

// ---------------------------------------------------------------------------------------------

PDObjHandle::PDObjHandle(PDFile* file, std::int64_t number) : m_file(file) {
    Set(number);
}

PDObjHandle::~PDObjHandle() {
    Release();
}

void PDObjHandle::Release() {
    if (m_owned)
        delete m_obj;
    m_obj = nullptr;
    m_owned = false;
}

void PDObjHandle::Set(std::int64_t number) {
    Release();
    if (m_file == nullptr || number <= 0)
        return;
    if (m_file->KeepObjects()) {
        m_obj = m_file->GetObject(number);
        return;
    }
    m_obj = m_file->LoadObject(number);
    m_owned = m_obj != nullptr;
}
