/*
 * Implements the PDF value tree, its dictionaries and the conversions between bytes, numbers and
 * PDF text. A value owns its array elements, its dictionary and its stream bytes; a dictionary
 * owns its values and the keys added to it. A dictionary keeps keys and values in parallel arrays,
 * and a separate order array lists the slots that hold a value, in the order they were filled.
 * Adding is done in two steps, AddKey for the slot and SaveAttrVal for the value, and the order
 * array must be kept in step with every value set or taken away.
 */
#include "linearizer/pdvalue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/limits.h"
#include "streams/codecchars.h"

// The position of a name here is its slot in every dictionary. AssignStream relies on slot 0 being
// /Length and slot 14 being /Filter, so the list must not be reordered.
const char* const PDDict::kPreset[PDDict::kPresetKeys] = {
    "/Length", "/Pages", "/Outlines", "/Kids",  "/Parent", "/Type",    "/Count", "/Resources", "/Dest",  "/Contents",
    "/Annots", "/Font",  "/MediaBox", "/XObject", "/Filter", "/Name", "/ProcSet", "/First",   "/Next", "/Prev"};

namespace {

// Must be at least the number of preset keys, because the constructor fills those in without
// growing.
constexpr int kInitialKeys = 30;
// Above this many keys exact lookups go through a hash index.
constexpr int kIndexedKeys = 32;

int HexDigit(int c) { return BSE::HexDigitValue(static_cast<unsigned char>(c)); }

} // namespace

// ---------------------------------------------------------------------------------------------
// PDDict

PDDict::PDDict() {
    m_keys = static_cast<char**>(std::calloc(kInitialKeys, sizeof(char*)));
    m_values = static_cast<PDValue**>(std::calloc(kInitialKeys, sizeof(PDValue*)));
    m_order = static_cast<int*>(std::calloc(kInitialKeys, sizeof(int)));
    // The destructor does not run for an object whose constructor throws, so whatever was
    // allocated is released here. The thrown object is a plain string, which is why Copy catches
    // everything.
    if (m_keys == nullptr || m_values == nullptr || m_order == nullptr) {
        std::free(m_keys);
        std::free(m_values);
        std::free(m_order);
        throw "new returns 0";
    }
    m_keyCapacity = kInitialKeys;
    m_orderCapacity = kInitialKeys;
    // Preset keys point at constants and have no value yet. They are in no order entry, so a new
    // dictionary counts as empty.
    for (int i = 0; i < kPresetKeys; ++i)
        m_keys[i] = const_cast<char*>(kPreset[i]);
    m_keyCount = kPresetKeys;
}

PDDict::~PDDict() {
    for (int i = 0; i < m_keyCount; ++i) {
        if (m_values[i] != nullptr)
            PDValue::Free(m_values[i]);
        // Only the keys behind the preset ones were allocated with strdup.
        if (i >= kPresetKeys)
            std::free(m_keys[i]);
    }
    std::free(m_keys);
    std::free(m_values);
    std::free(m_order);
}

// Adds half of the keys in use, at least 10, up to the limit: a full dictionary of 30 slots grows
// to 45. The order array is not touched here; SaveAttrVal grows it when needed.
bool PDDict::Grow() {
    if (m_keyCapacity >= kPDMaxDictKeys)
        return false;
    int add = m_keyCount / 2;
    if (add < 10)
        add = 10;
    int cap = m_keyCapacity + add;
    if (cap > kPDMaxDictKeys)
        cap = kPDMaxDictKeys;
    char** keys = static_cast<char**>(std::realloc(m_keys, sizeof(char*) * static_cast<std::size_t>(cap)));
    if (keys == nullptr)
        return false;
    // Stored at once, because realloc has already given up the old block. The capacity changes
    // only after both arrays have grown, so a failure in between leaves a usable dictionary of the
    // old size.
    m_keys = keys;
    PDValue** values = static_cast<PDValue**>(std::realloc(m_values, sizeof(PDValue*) * static_cast<std::size_t>(cap)));
    if (values == nullptr)
        return false;
    m_values = values;
    // Empty slots are recognised by a null value, so the new ones have to be cleared.
    for (int i = m_keyCapacity; i < cap; ++i) {
        m_keys[i] = nullptr;
        m_values[i] = nullptr;
    }
    m_keyCapacity = cap;
    return true;
}

// Called with the count already raised. The 33rd key builds the index over all keys, later ones
// are added singly. The index holds views of the key strings, which stay valid because growing
// moves the pointer array and not the strings.
void PDDict::IndexKey(int index) {
    if (m_index == nullptr) {
        if (m_keyCount <= kIndexedKeys)
            return;
        m_index = std::make_unique<std::unordered_map<std::string_view, int>>();
        for (int i = 0; i < m_keyCount; ++i)
            m_index->emplace(m_keys[i], i);
        return;
    }
    m_index->emplace(m_keys[index], index);
}

int PDDict::FindKey(const char* name) const {
    if (name == nullptr)
        return -1;
    if (m_index != nullptr) {
        const auto it = m_index->find(std::string_view(name));
        return it == m_index->end() ? -1 : it->second;
    }
    for (int i = 0; i < m_keyCount; ++i)
        if (std::strcmp(m_keys[i], name) == 0)
            return i;
    return -1;
}

// Returns the slot of the name, the existing one if it is known, so names stay unique. When the
// dictionary is full the result is the limit itself, which is never a valid slot; SaveAttrVal then
// rejects it and frees the value.
int PDDict::AddKey(const char* name) {
    if (name == nullptr)
        name = "";
    const int found = FindKey(name);
    if (found >= 0)
        return found;
    if (m_keyCount == m_keyCapacity && !Grow()) {
        PDReport("SaveAttrVal: too many entries\n");
        return kPDMaxDictKeys;
    }
    char* copy = strdup(name);
    if (copy == nullptr)
        throw std::bad_alloc();
    m_keys[m_keyCount] = copy;
    IndexKey(m_keyCount++);
    return m_keyCount - 1;
}

// Takes over the value in every case: it is stored, or freed when false is returned. Callers must
// not use it after a failure.
bool PDDict::SaveAttrVal(int index, PDValue* value) {
    if (index < 0 || index >= m_keyCapacity || index >= m_keyCount) {
        PDReport("SaveAttrVal: internal error\n");
        PDValue::Free(value);
        return false;
    }
    // A replaced value keeps its place in the order; only a slot that was empty is added at the
    // end.
    if (m_values[index] != nullptr) {
        PDValue::Free(m_values[index]);
        m_values[index] = value;
        return true;
    }
    if (m_orderCount == m_orderCapacity) {
        int add = m_orderCount / 2;
        if (add < 10)
            add = 10;
        int cap = m_orderCapacity + add;
        if (cap > kPDMaxDictKeys)
            cap = kPDMaxDictKeys;
        int* order = cap > m_orderCapacity
                         ? static_cast<int*>(std::realloc(m_order, sizeof(int) * static_cast<std::size_t>(cap)))
                         : nullptr;
        if (order == nullptr) {
            PDReport("SaveAttrVal: too many entries\n");
            PDValue::Free(value);
            return false;
        }
        m_order = order;
        m_orderCapacity = cap;
    }
    m_order[m_orderCount++] = index;
    m_values[index] = value;
    return true;
}

PDValue* PDDict::Get(const char* key) const {
    if (key == nullptr)
        return nullptr;
    // A key with its slash is compared as written. Without one it is compared with the decoded
    // names, so "Type" also finds a key written "/Ty#70e". That path decodes every key that has a
    // value and is much slower.
    if (key[0] == '/')
        return GetAt(FindKey(key));
    PDString decoded;
    for (int i = 0; i < m_keyCount; ++i) {
        if (m_values[i] == nullptr)
            continue;
        PDNameDecode(m_keys[i], -1, decoded);
        if (decoded.Compare(key) == 0)
            return m_values[i];
    }
    return nullptr;
}

PDValue* PDDict::GetAt(int index) const {
    return index >= 0 && index < m_keyCount ? m_values[index] : nullptr;
}

int PDDict::GetType(int index) const {
    const PDValue* v = GetAt(index);
    return v == nullptr ? PDValue::eNone : v->Type();
}

std::int64_t PDDict::GetNumber(int index) const {
    const PDValue* v = GetAt(index);
    return v == nullptr ? 0 : v->Number();
}

// Here i is a position in the order, while index receives the slot, which is what GetAt, RemoveAt
// and Detach expect. The value and the key still belong to the dictionary.
bool PDDict::GetEntry(int i, PDValue*& value, const char*& key, int& index) const {
    if (i < 0 || i >= m_orderCount)
        return false;
    index = m_order[i];
    key = m_keys[index];
    value = m_values[index];
    return true;
}

void PDDict::RemoveAt(int index) {
    PDValue* v = Detach(index);
    if (v != nullptr)
        PDValue::Free(v);
}

// Hands the value to the caller, who must free it or store it elsewhere. The key keeps its slot,
// so slot numbers stay valid; a value saved there later goes to the end of the order.
PDValue* PDDict::Detach(int index) {
    if (index < 0 || index >= m_keyCount || m_values[index] == nullptr)
        return nullptr;
    PDValue* v = m_values[index];
    m_values[index] = nullptr;
    for (int i = 0; i < m_orderCount; ++i)
        if (m_order[i] == index) {
            std::memmove(m_order + i, m_order + i + 1, sizeof(int) * static_cast<std::size_t>(m_orderCount - i - 1));
            --m_orderCount;
            break;
        }
    return v;
}

void PDDict::Remove(const char* key) { RemoveAt(FindKey(key)); }

// Gives the entry at position i another name without changing its place. An entry that already has
// the new name is removed, and the old key stays behind as an empty slot.
bool PDDict::Rename(int i, const char* name) {
    if (i < 0 || i >= m_orderCount)
        return false;
    const int oldIndex = m_order[i];
    const int newIndex = AddKey(name);
    if (newIndex == oldIndex)
        return true;
    // AddKey found no room; nothing has been changed so far.
    if (newIndex >= m_keyCount)
        return false;
    if (m_values[newIndex] != nullptr) {
        for (int k = 0; k < m_orderCount; ++k)
            if (m_order[k] == newIndex) {
                RemoveAt(newIndex);
                // Removing an entry in front shifts this one down. Renaming C to A in the order A,
                // B, C removes A, moves i from 2 to 1 and leaves B, A.
                if (k < i)
                    --i;
                break;
            }
    }
    // The value is moved directly, since SaveAttrVal would append a second order entry for it.
    m_values[newIndex] = m_values[oldIndex];
    m_values[oldIndex] = nullptr;
    m_order[i] = newIndex;
    return true;
}

// Moves ownership of the value to the target, where it replaces a value of the same name. A
// dictionary cannot be its own target. If the target is full, SaveAttrVal frees the value and the
// result is false.
bool PDDict::MoveEntry(int i, PDDict& target) {
    if (i < 0 || i >= m_orderCount || &target == this)
        return false;
    const int index = m_order[i];
    const std::string name(m_keys[index]);
    PDValue* v = Detach(index);
    return target.SaveAttrVal(target.AddKey(name.c_str()), v);
}

// A known key without a value has no order entry and gives false, as does an unknown key, whose -1
// matches no entry.
bool PDDict::MoveEntry(const char* key, PDDict& target) {
    const int index = FindKey(key);
    for (int i = 0; i < m_orderCount; ++i)
        if (m_order[i] == index)
            return MoveEntry(i, target);
    return false;
}

// Frees the values only; keys, slots and the index stay for reuse.
void PDDict::Clear() {
    for (int i = 0; i < m_orderCount; ++i) {
        PDValue::Free(m_values[m_order[i]]);
        m_values[m_order[i]] = nullptr;
    }
    m_orderCount = 0;
}

// ---------------------------------------------------------------------------------------------
// PDValue

PDValue::PDValue(const char* text) : m_type(text != nullptr && text[0] == '(' ? eString : eToken), m_text(text) {}

// The text is kept with its delimiters and not decoded. Only a leading '(' makes it a string; a
// name such as "/DeviceRGB" or a hexadecimal text becomes a token.
PDValue::PDValue(const PDString& text) : m_type(text.Length() > 0 && text[0] == '(' ? eString : eToken), m_text(text) {}

PDValue::PDValue(double real) : m_type(eToken) { SetReal(real); }

void PDValue::Release() {
    // Everything below goes into a work list and is deleted from there, so that neither deep
    // nesting nor long arrays make the destruction recurse.
    std::vector<PDValue*> work;
    // Moves the direct children of a node to the work list and leaves the node empty. The
    // destructor of an emptied node then has nothing to release, which is what stops the
    // recursion.
    auto detach = [&work](PDValue* node) {
        for (PDValue* e = node->m_first; e != nullptr;) {
            PDValue* next = e->m_next;
            e->m_next = nullptr;
            work.push_back(e);
            e = next;
        }
        node->m_first = node->m_last = nullptr;
        if (node->m_dict != nullptr) {
            PDDict* d = node->m_dict;
            for (int i = 0; i < d->m_orderCount; ++i) {
                PDValue*& slot = d->m_values[d->m_order[i]];
                if (slot != nullptr)
                    work.push_back(slot);
                slot = nullptr;
            }
            d->m_orderCount = 0;
        }
    };
    detach(this);
    while (!work.empty()) {
        PDValue* node = work.back();
        work.pop_back();
        detach(node);
        delete node;
    }
}

// Values without children skip the work list. After Release the dictionary holds no values, so
// deleting it frees just its keys and arrays.
PDValue::~PDValue() {
    if (m_first != nullptr || (m_dict != nullptr && m_dict->m_orderCount > 0))
        Release();
    delete m_dict;
    std::free(m_data);
}

void PDValue::Free(PDValue* v) { delete v; }

PDValue* PDValue::NewInteger(std::int64_t v) {
    PDValue* p = new PDValue(eInteger);
    p->m_number = v;
    return p;
}

PDValue* PDValue::NewReference(std::int64_t number) {
    PDValue* p = new PDValue(eReference);
    p->m_number = number;
    return p;
}

PDValue* PDValue::NewArray() { return new PDValue(eArray); }

PDValue* PDValue::NewDictionary() {
    PDValue* p = new PDValue(eDictionary);
    p->m_dict = new PDDict();
    return p;
}

// An existing dictionary is kept with its entries; only a value that has none gets a new one.
PDDict* PDValue::MakeDictionary() {
    m_type = eDictionary;
    if (m_dict == nullptr)
        m_dict = new PDDict();
    return m_dict;
}

void PDValue::SetText(const char* text) {
    m_text = text;
    m_type = text != nullptr && text[0] == '/' ? eToken : eString;
}

void PDValue::SetText(const PDString& text) {
    m_text = text;
    m_type = text.Length() > 0 && text[0] == '/' ? eToken : eString;
}

void PDValue::SetReal(double v) {
    char buffer[48];
    m_text = PDFormatReal(v, buffer);
    m_type = eToken;
}

// Numbers outside the range are kept as text so that no digit is lost. For 4294967296 the value
// becomes a token: GetInt64 returns the full number and GetInt clamps it to INT32_MAX. Both ends
// of the range are one short of the 32-bit limits.
void PDValue::SetIntegerFromText(const PDString& text) {
    const std::int64_t v = PDParseInt(text.Data(), text.Length());
    if (v < -2147483647 || v > 2147483646) {
        m_text = text;
        m_number = kBigInteger;
        m_type = eToken;
        return;
    }
    m_number = v;
    m_type = eInteger;
}

int PDValue::GetInt() const {
    if (m_type == eToken) {
        const std::int64_t v = PDParseInt(m_text.Data(), m_text.Length());
        return static_cast<int>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    }
    return static_cast<int>(m_number < INT32_MIN ? INT32_MIN : m_number > INT32_MAX ? INT32_MAX : m_number);
}

std::int64_t PDValue::GetInt64() const {
    if (m_type == eToken || (m_type == eInteger && m_number == kBigInteger && m_text.Length() > 0))
        return PDParseInt(m_text.Data(), m_text.Length());
    return m_number;
}

double PDValue::GetReal() const {
    if (m_type == eInteger)
        return static_cast<double>(m_number);
    return PDParseReal(m_text.Data(), m_text.Length());
}

// Takes ownership of the buffer, which must come from malloc because it is released with free. Any
// earlier stream is freed, and a null buffer leaves a length of 0.
void PDValue::TakeStream(unsigned char* data, std::int64_t length) {
    std::free(m_data);
    m_data = data;
    m_streamLength = data != nullptr ? length : 0;
}

void PDValue::ClearStream() { TakeStream(nullptr, 0); }

// Copies the bytes into the dictionary value and makes /Length and /Filter agree with them. When
// false is returned the value is unchanged.
bool PDValue::AssignStream(const void* data, std::int64_t length, const char* filter) {
    if (m_type != eDictionary || m_dict == nullptr) {
        PDReport("PDValue::AssignStream: not a dictionary\n");
        return false;
    }
    if (length < 0)
        length = 0;
    // One byte more than the length, for a closing zero that the length does not count. The copy
    // is made before TakeStream frees the old stream, so the data may lie in that stream.
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(length) + 1));
    if (copy == nullptr)
        return false;
    if (length > 0)
        std::memcpy(copy, data, static_cast<std::size_t>(length));
    copy[length] = 0;
    TakeStream(copy, length);
    PDValue* l = m_dict->GetAt(0);
    // An existing /Length is rewritten in place, which also turns a reference into a direct number
    // and keeps its place in the order.
    if (l != nullptr) {
        l->m_type = eInteger;
        l->m_number = length;
        l->m_text.Clear();
    } else {
        m_dict->SaveAttrVal(0, NewInteger(length));
    }
    // Slot 14 is /Filter. SaveAttrVal frees the earlier value; without a filter the entry is
    // removed, so that no old filter name stays with the new bytes.
    if (filter != nullptr)
        m_dict->SaveAttrVal(14, new PDValue(filter));
    else
        m_dict->RemoveAt(14);
    return true;
}

// Returns a deep copy owned by the caller, or null for a null value, nesting beyond the limit or
// lack of memory. References are copied as numbers and not followed.
PDValue* PDValue::Copy(const PDValue* v) {
    if (v == nullptr)
        return nullptr;
    try {
        return CopyAt(v, 0);
    } catch (...) {
        PDReport("new returns NULL\n");
        return nullptr;
    }
}

PDValue* PDValue::CopyAt(const PDValue* v, int depth) {
    if (depth > kPDMaxDepth) {
        PDReport("PDValue::Copy: nesting deeper than %d\n", kPDMaxDepth);
        return nullptr;
    }
    // Held by a smart pointer, so each early return or exception below frees the part copied so
    // far. The link to the next element is not copied; AppendEl sets it for array elements.
    std::unique_ptr<PDValue> c(new PDValue(v->m_type));
    c->m_number = v->m_number;
    c->m_text = v->m_text;
    if (v->m_data != nullptr) {
        unsigned char* d = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(v->m_streamLength) + 1));
        if (d == nullptr)
            throw std::bad_alloc();
        std::memcpy(d, v->m_data, static_cast<std::size_t>(v->m_streamLength));
        d[v->m_streamLength] = 0;
        c->TakeStream(d, v->m_streamLength);
    }
    if (v->m_type == eArray) {
        for (const PDValue* e = v->m_first; e != nullptr; e = e->m_next) {
            PDValue* ce = CopyAt(e, depth + 1);
            // One element that cannot be copied fails the whole copy, so the caller never gets a
            // shortened array.
            if (ce == nullptr)
                return nullptr;
            AppendEl(c.get(), ce);
        }
        // AppendEl has counted the elements itself; the count of the source is put back over that.
        c->m_number = v->m_number;
    }
    if (v->m_dict != nullptr) {
        c->MakeDictionary();
        // Going through the order array gives the copy the same entry order and leaves out keys
        // without a value.
        for (int i = 0; i < v->m_dict->m_orderCount; ++i) {
            const int index = v->m_dict->m_order[i];
            PDValue* ce = CopyAt(v->m_dict->m_values[index], depth + 1);
            if (ce == nullptr)
                return nullptr;
            c->m_dict->SaveAttrVal(c->m_dict->AddKey(v->m_dict->m_keys[index]), ce);
        }
    }
    return c.release();
}

void SetFirstEl(PDValue* array, PDValue* element) {
    if (array == nullptr) {
        PDReport("SetFirstEl to NULL");
        return;
    }
    if (array->m_type != PDValue::eArray) {
        PDReport("element assignment to non-array\n");
        return;
    }
    // The element also becomes the hint for AppendEl, which follows its chain if it has one. A
    // null element leaves the array empty.
    array->m_first = element;
    array->m_last = element;
}

// The array takes over the element, so it must not belong to another container. Null elements are
// ignored.
void AppendEl(PDValue* array, PDValue* element) {
    if (array == nullptr) {
        PDReport("AppendEl to NULL");
        return;
    }
    if (element == nullptr)
        return;
    std::int64_t count = 1;
    if (array->m_first == nullptr) {
        array->m_first = element;
    } else {
        // The hint is the last element appended; the chain is followed from there (it may
        // have grown through SetNext), so appending stays linear.
        PDValue* last = array->m_last != nullptr ? array->m_last : array->m_first;
        while (last->m_next != nullptr)
            last = last->m_next;
        last->m_next = element;
        count = array->m_number + 1;
    }
    array->m_last = element;
    array->m_number = count;
}

// Removes the first direct element that refers to the number and frees it; later duplicates stay
// and nested arrays are not searched. True means that one was removed.
bool DeleteRef(PDValue* array, std::int64_t number) {
    if (array == nullptr) {
        PDReport("DeleteRef from NULL");
        return false;
    }
    PDValue* previous = nullptr;
    for (PDValue* e = array->First(); e != nullptr; previous = e, e = e->m_next) {
        if (e->m_type != PDValue::eReference || e->m_number != number)
            continue;
        if (previous == nullptr)
            array->m_first = e->m_next;
        else
            previous->m_next = e->m_next;
        // The append hint must not point at the freed element. It steps back to the one before, or
        // to null when the array is now empty.
        if (array->m_last == e)
            array->m_last = previous;
        e->m_next = nullptr;
        PDValue::Free(e);
        --array->m_number;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Text conversions

void PDEncodeString(const void* bytes, std::int64_t length, int mode, PDString& out) {
    // Writes the bytes as PDF string text, delimiters included: mode 2 gives hexadecimal, other
    // modes give a literal with escapes. Null bytes give "()" or "<>". The output is cleared
    // first, so it must not be the source of the bytes.
    out.Clear();
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    if (p == nullptr)
        length = 0;
    if (mode == 2) {
        out.AppendChar('<');
        for (std::int64_t i = 0; i < length; ++i) {
            out.AppendChar("0123456789abcdef"[p[i] >> 4]);
            out.AppendChar("0123456789abcdef"[p[i] & 15]);
        }
        out.AppendChar('>');
        return;
    }
    out.AppendChar('(');
    for (std::int64_t i = 0; i < length; ++i) {
        const unsigned char c = p[i];
        switch (c) {
        case '(':
        case ')':
            out.AppendChar('\\');
            out.AppendChar(static_cast<char>(c));
            break;
        case '\\':
            out.AppendChar('\\');
            // In mode 0 a backslash before a digit from 0 to 3 is taken as the start of an octal
            // escape and stays single. The bytes \101 come out unchanged in mode 0 and as \\101 in
            // mode 1.
            if (!(mode == 0 && i + 1 < length && p[i + 1] >= '0' && p[i + 1] <= '3'))
                out.AppendChar('\\');
            break;
        case 0:
            // All three octal digits are written, so that a digit following in the text is not
            // read as part of the escape.
            out.Append("\\000");
            break;
        case 8:
            out.Append("\\b");
            break;
        case 9:
            out.Append("\\t");
            break;
        case 10:
            out.Append("\\n");
            break;
        case 12:
            out.Append("\\f");
            break;
        case 13:
            out.Append("\\r");
            break;
        default:
            out.AppendChar(static_cast<char>(c));
        }
    }
    out.AppendChar(')');
}

namespace {

// Reads from behind the opening parenthesis to the one that balances it, or to the end of the
// text. Nested parentheses are part of the content and are only counted, so "(a(b)c)" gives
// "a(b)c".
void DecodeLiteral(const unsigned char* p, std::int64_t n, PDString& out) {
    int depth = 0;
    for (std::int64_t i = 1; i < n; ++i) {
        const unsigned char c = p[i];
        if (c == '(') {
            ++depth;
            out.AppendChar('(');
            continue;
        }
        if (c == ')') {
            if (depth == 0)
                return;
            --depth;
            out.AppendChar(')');
            continue;
        }
        // A backslash as the very last byte has nothing to escape and is copied like any other
        // byte.
        if (c != '\\' || i + 1 >= n) {
            out.AppendChar(static_cast<char>(c));
            continue;
        }
        const unsigned char e = p[++i];
        switch (e) {
        case '\r':
            // A backslash before a line break joins the lines and writes nothing. CR LF counts as
            // one break, so its second byte is skipped as well.
            if (i + 1 < n && p[i + 1] == '\n')
                ++i;
            break;
        case '\n':
            break;
        case 'r':
            out.AppendChar('\r');
            break;
        case 'n':
            out.AppendChar('\n');
            break;
        case 't':
            out.AppendChar('\t');
            break;
        case 'b':
            out.AppendChar('\b');
            break;
        case 'f':
            out.AppendChar('\f');
            break;
        default:
            if (e >= '0' && e <= '3') {
                // Three octal digits make one byte: \101 gives 1 * 64 + 0 * 8 + 1 = 65, the letter
                // A. With a first digit of at most 3 the value does not exceed 255.
                if (i + 2 < n && p[i + 1] >= '0' && p[i + 1] <= '7' && p[i + 2] >= '0' && p[i + 2] <= '7') {
                    out.AppendChar(static_cast<char>((e - '0') * 64 + (p[i + 1] - '0') * 8 + (p[i + 2] - '0')));
                    i += 2;
                } else {
                    // Kept as written: the backslash and the octal digits read so far.
                    out.AppendChar('\\');
                    out.AppendChar(static_cast<char>(e));
                    if (i + 1 < n && p[i + 1] >= '0' && p[i + 1] <= '7')
                        out.AppendChar(static_cast<char>(p[++i]));
                }
            } else {
                out.AppendChar(static_cast<char>(e));
            }
        }
    }
}

// Characters that are not hexadecimal digits, such as spaces, are skipped. A single last digit
// counts as the high half of a byte, so "<414>" gives 0x41 and 0x40.
void DecodeHex(const unsigned char* p, std::int64_t n, PDString& out) {
    int high = -1;
    for (std::int64_t i = 1; i < n && p[i] != '>'; ++i) {
        const int d = HexDigit(p[i]);
        if (d < 0)
            continue;
        if (high < 0) {
            high = d;
        } else {
            out.AppendChar(static_cast<char>(high * 16 + d));
            high = -1;
        }
    }
    if (high >= 0)
        out.AppendChar(static_cast<char>(high * 16));
}

} // namespace

// The first character chooses the form: literal, hexadecimal or name. A negative length means
// zero-terminated text. For other text the output is left empty and a message is reported.
void PDDecodeString(const char* text, std::int64_t length, bool raw, PDString& out) {
    out.Clear();
    if (text == nullptr)
        text = "";
    if (length < 0)
        length = static_cast<std::int64_t>(std::strlen(text));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    if (length > 0 && p[0] == '(') {
        DecodeLiteral(p, length, out);
    } else if (length > 0 && p[0] == '<') {
        DecodeHex(p, length, out);
    } else if (length > 0 && p[0] == '/') {
        PDNameDecode(text, length, out);
    } else {
        PDReport("Encoded PDF string must start with '('\n");
        PDReport("\"%s\"\n", text);
        return;
    }
    // Unless raw bytes are wanted, UTF-16 text with the mark FE FF is narrowed to one byte per
    // character, provided all its high bytes are zero. FE FF 00 41 becomes "A"; a single unit
    // above 0xFF keeps the whole string as it is. ReadDest asks for raw bytes because it pairs
    // them itself.
    if (raw || out.Length() < 2 || out[0] != 0xFE || out[1] != 0xFF)
        return;
    for (std::int32_t i = 2; i < out.Length(); i += 2)
        if (out[i] != 0)
            return;
    PDString narrow;
    for (std::int32_t i = 3; i < out.Length(); i += 2)
        narrow.AppendChar(static_cast<char>(out[i]));
    out = narrow;
}

// Writes the slash and replaces bytes that cannot stand in a name by '#' and two hexadecimal
// digits, so "A B" becomes "/A#20B". The number sign itself is escaped too, otherwise decoding
// would take it for an escape.
void PDNameEncode(const void* bytes, std::int64_t length, PDString& out) {
    out.Clear();
    out.AppendChar('/');
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (std::int64_t i = 0; p != nullptr && i < length; ++i) {
        const unsigned char c = p[i];
        if (c <= 32 || c >= 127 || std::strchr("#%()/[]", c) != nullptr) {
            out.AppendChar('#');
            out.AppendChar("0123456789ABCDEF"[c >> 4]);
            out.AppendChar("0123456789ABCDEF"[c & 15]);
        } else {
            out.AppendChar(static_cast<char>(c));
        }
    }
}

void PDNameDecode(const char* text, std::int64_t length, PDString& out) {
    out.Clear();
    if (text == nullptr)
        return;
    if (length < 0)
        length = static_cast<std::int64_t>(std::strlen(text));
    // Text without a leading slash is not an encoded name and is copied unchanged, number signs
    // included.
    if (length == 0 || text[0] != '/') {
        out.Append(text, length);
        return;
    }
    for (std::int64_t i = 1; i < length; ++i) {
        if (text[i] != '#') {
            out.AppendChar(text[i]);
            continue;
        }
        int d1 = i + 1 < length ? HexDigit(static_cast<unsigned char>(text[i + 1])) : -1;
        int d2 = i + 2 < length ? HexDigit(static_cast<unsigned char>(text[i + 2])) : -1;
        if (d1 < 0)
            d1 = 15;
        if (d2 < 0)
            d2 = 255;
        out.AppendChar(static_cast<char>((d1 * 16 + d2) & 0xFF));
        i += 2;
    }
}

// Reads a decimal number and stops at the first character that does not belong to it, so "12 0 R"
// gives 12. Spaces are skipped only before the first digit. Null or text without digits gives 0.
std::int64_t PDParseInt(const char* text, std::int64_t length) {
    if (text == nullptr)
        return 0;
    if (length < 0)
        length = static_cast<std::int64_t>(std::strlen(text));
    bool negative = false, digits = false;
    std::int64_t v = 0;
    for (std::int64_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '-') {
            negative = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            // Stays at INT64_MAX instead of overflowing. The bound leaves room for any last digit,
            // and since the value never passes INT64_MAX, negating it below cannot overflow
            // either.
            v = v > (INT64_MAX - 9) / 10 ? INT64_MAX : v * 10 + (c - '0');
        } else if (c == ' ' && !digits) {
        } else {
            break;
        }
    }
    return negative ? -v : v;
}

double PDParseReal(const char* text, std::int64_t length) {
    if (text == nullptr)
        return 0;
    if (length < 0)
        length = static_cast<std::int64_t>(std::strlen(text));
    bool negative = false, fraction = false;
    double v = 0, scale = 1;
    for (std::int64_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '-') {
            negative = true;
        } else if (c >= '0' && c <= '9') {
            if (fraction) {
                // Each digit behind the point counts a tenth of the one before: "2.75" adds 7 *
                // 0.1 and 5 * 0.01 to 2. A second point ends the number.
                scale /= 10;
                v += (c - '0') * scale;
            } else {
                v = v * 10 + (c - '0');
            }
        } else if (c == '.') {
            if (fraction)
                break;
            fraction = true;
        } else if (c != ' ') {
            break;
        }
    }
    return negative ? -v : v;
}

// Fills the buffer from its end and returns the start of the text, which without zero fill usually
// lies inside the buffer. The width includes the closing zero: 42 with width 5 and zero fill gives
// "0042". The buffer must hold width bytes, and at least 2.
char* PDFormatInt(std::int64_t v, char* buffer, int width, bool zeroFill) {
    if (width < 2)
        width = 2;
    char* p = buffer + width - 1;
    *p = 0;
    const bool negative = v < 0;
    // The magnitude is formed in unsigned arithmetic, because negating INT64_MIN as a signed
    // number would overflow.
    std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0 && p > buffer);
    if (zeroFill) {
        while (p > buffer)
            *--p = '0';
        return buffer;
    }
    if (negative && p > buffer)
        *--p = '-';
    return p;
}

// Works like PDFormatInt with upper-case hexadecimal digits: 255 with width 5 and zero fill gives
// "00FF".
char* PDFormatHex(std::uint64_t v, char* buffer, int width, bool zeroFill) {
    if (width < 2)
        width = 2;
    char* p = buffer + width - 1;
    *p = 0;
    do {
        *--p = "0123456789ABCDEF"[v & 15];
        v >>= 4;
    } while (v != 0 && p > buffer);
    if (zeroFill)
        while (p > buffer)
            *--p = '0';
    return p;
}

// Writes at most three decimals and never an exponent, which PDF numbers do not allow. Infinities
// and NaN are written as 0. SetReal passes a buffer of 48 bytes.
char* PDFormatReal(double v, char* buffer) {
    if (!std::isfinite(v))
        v = 0;
    const bool negative = std::signbit(v) && v != 0;
    // Half of the last decimal is added so that the truncation below rounds: 2.0006 becomes 2.0011
    // and is written as 2.001.
    const double a = std::fabs(v) + 0.0005;
    char* p = buffer;
    if (negative)
        *p++ = '-';
    // Below this bound the value times 1000 still fits into 64 bits; larger ones are written as
    // whole numbers.
    if (a >= 1e15) {
        std::snprintf(p, 32, "%.0f", std::floor(a));
        return buffer;
    }
    const std::int64_t t = static_cast<std::int64_t>(a * 1000);
    std::int64_t whole = t / 1000;
    int frac = static_cast<int>(t % 1000);
    char digits[24];
    PDFormatInt(whole, digits, sizeof digits, false);
    const char* d = PDFormatInt(whole, digits, sizeof digits, false);
    std::strcpy(p, d);
    p += std::strlen(d);
    if (frac != 0) {
        *p++ = '.';
        *p++ = static_cast<char>('0' + frac / 100);
        *p++ = static_cast<char>('0' + frac / 10 % 10);
        *p++ = static_cast<char>('0' + frac % 10);
        // Drops trailing zeros, so 1.5 is written from 1 and 500 as "1.5". The loop stops before
        // the point, because a fraction other than 0 has a digit that is not zero.
        while (p[-1] == '0')
            --p;
    }
    *p = 0;
    return buffer;
}
