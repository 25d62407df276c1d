/*
 * Turns a 32-bit code and a list of named values into a message, and manages the memory of both. A
 * property stores its value as UTF-16 text when it is constructed; the list owns its properties
 * and keeps names unique; an error fetches the template of its code and lets FillTemplate splice
 * those texts in. Failed allocations throw, so constructors that already hold raw memory release
 * it by hand. One static error stands for lack of memory and is exempt from deletion and from
 * added properties.
 */
#include "base/error.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/format.h"
#include "base/messages.h"
#include "base/object.h"
#include "base/text.h"

namespace BSE {

namespace {

// Placeholder names longer than this are not looked for.
constexpr size_t kMaxPlaceholderName = 64;

// length leaves out the terminator, which is added here: 5 units take (5 + 1) * 2 = 12 bytes. The
// throwing helpers keep an oversized length from wrapping round to a small block that callers
// would write past.
unsigned short* NewText(size_t length) {
    return static_cast<unsigned short*>(
        AllocateOrThrow(MultiplyOrThrow(AddOrThrow(length, 1), sizeof(unsigned short))));
}

unsigned short* Copy16(const unsigned short* text, size_t length) {
    unsigned short* copy = NewText(length);
    if (length)
        std::memcpy(copy, text, length * sizeof(unsigned short));
    copy[length] = 0;
    return copy;
}

char* CopyName(const char* name) {
    size_t n = std::strlen(name);
    char* copy = static_cast<char*>(AllocateOrThrow(AddOrThrow(n, 1)));
    std::memcpy(copy, name, n + 1);
    return copy;
}

// 8-bit text to UTF-16: UTF-8 when it is valid, else byte by byte as Latin-1.
unsigned short* Decode8Bit(const char* text, size_t* length) {
    // The count includes the terminator, and 0 means no conversion. The bytes C3 A9 give one unit,
    // 0x00E9, so needed is 2 and the length 1.
    size_t needed = Utf8ToUtf16(text, kZeroTerminated, nullptr, 0);
    if (needed > 0) {
        unsigned short* copy = NewText(needed);
        if (Utf8ToUtf16(text, kZeroTerminated, copy, needed + 1) == needed) {
            *length = needed - 1;
            copy[needed - 1] = 0;
            return copy;
        }
        Free(copy);
    }
    size_t n = std::strlen(text);
    unsigned short* copy = NewText(n);
    // The inclusive bound copies the terminator too. The cast keeps byte 0xE9 at 0x00E9, where a
    // signed char would widen to 0xFFE9.
    for (size_t i = 0; i <= n; ++i)
        copy[i] = static_cast<unsigned char>(text[i]);
    *length = n;
    return copy;
}

// Widens an ASCII text into units (at most size - 1 and a terminator).
size_t WidenAscii(const char* text, unsigned short* out, size_t size) {
    size_t n = 0;
    for (; text[n] && n + 1 < size; ++n)
        out[n] = static_cast<unsigned char>(text[n]);
    out[n] = 0;
    return n;
}

// Walks a template and calls emit for each piece of the filled message: literal runs
// and the texts of the properties that "%name%" placeholders name.
template <class Emit>
void FillTemplate(const unsigned short* tmpl, const CErrorProperties& properties, Emit emit) {
    const unsigned short* p = tmpl;
    // Start of the literal text not emitted yet; p scans ahead of it until a placeholder can be
    // filled.
    const unsigned short* run = p;
    while (*p) {
        if (*p != '%') {
            ++p;
            continue;
        }
        // Look for the closing percent sign of a placeholder.
        const unsigned short* name = p + 1;
        const unsigned short* end = name;
        // The scan may go one unit past the limit, so a name of exactly 64 units still reaches its
        // closing sign while one of 65 fails the length test below.
        while (*end && *end != '%' && static_cast<size_t>(end - name) <= kMaxPlaceholderName)
            ++end;
        const CErrorProperty* property = nullptr;
        size_t length = static_cast<size_t>(end - name);
        if (*end == '%' && length > 0 && length <= kMaxPlaceholderName) {
            char key[kMaxPlaceholderName + 1];
            bool ascii = true;
            for (size_t i = 0; i < length; ++i) {
                if (name[i] > 0x7F) {
                    ascii = false;
                    break;
                }
                key[i] = static_cast<char>(name[i]);
            }
            key[length] = 0;
            if (ascii)
                property = properties.Lookup(key);
        }
        // Just the sign is skipped, since the one that ended this attempt may open the next
        // placeholder. In "100% of %file%" the first try reads " of " and finds no property, and
        // the scan still meets "%file%".
        if (property == nullptr) {
            ++p; // the percent sign stays as it is
            continue;
        }
        if (p > run)
            emit(run, static_cast<size_t>(p - run));
        emit(property->GetText(), property->GetTextLength());
        p = end + 1;
        run = p;
    }
    if (p > run)
        emit(run, static_cast<size_t>(p - run));
}

} // namespace

// A text of 5 units needs a size of 6 and answers 6; a size of 5 gets a lone terminator and 0.
// With size 0 the buffer is not touched, as not even the terminator has room.
size_t CopyErrorMessage(unsigned short* buffer, size_t size, const unsigned short* text,
                        size_t length) {
    if (buffer == nullptr)
        return length + 1;
    if (size == 0)
        return 0;
    if (length + 1 > size) {
        buffer[0] = 0;
        return 0;
    }
    if (length)
        std::memcpy(buffer, text, length * sizeof(unsigned short));
    buffer[length] = 0;
    return length + 1;
}

// The static error does not come from the heap, so delete would hand the allocator a foreign
// address. The test is by address: a clone of that error is an ordinary object and is deleted.
void DeleteError(IError* error) {
    if (IsNull(error) || error == static_cast<const IError*>(GetOutOfMemoryError()))
        return;
    delete error;
}

// ---- properties -----------------------------------------------------------------------

CErrorProperty::CErrorProperty(const char* name, EType type)
    : m_szName(CopyName(name ? name : "")), m_eType(type), m_pText(nullptr), m_nTextLength(0) {
    // No destructor runs for a constructor that throws, so the name has to be freed here. The
    // empty text keeps GetText non-null until the derived constructor sets the real one.
    try {
        m_pText = Copy16(nullptr, 0);
    } catch (...) {
        Free(m_szName);
        throw;
    }
}

// The unused int sets this apart from the deleted copy constructor; it lets a text property copy
// its finished units without decoding again.
CErrorProperty::CErrorProperty(const CErrorProperty& other, int)
    : m_szName(CopyName(other.m_szName)), m_eType(other.m_eType), m_pText(nullptr),
      m_nTextLength(other.m_nTextLength) {
    try {
        m_pText = Copy16(other.m_pText, other.m_nTextLength);
    } catch (...) {
        Free(m_szName);
        throw;
    }
}

CErrorProperty::~CErrorProperty() {
    Free(m_szName);
    Free(m_pText);
}

// Copying before freeing leaves the property unchanged when the allocation throws, and allows text
// to point into the current value.
void CErrorProperty::SetText(const unsigned short* text, size_t length) {
    unsigned short* copy = Copy16(text, length);
    Free(m_pText);
    m_pText = copy;
    m_nTextLength = length;
}

void CErrorProperty::Set8BitText(const char* text) {
    size_t length = 0;
    unsigned short* copy = Decode8Bit(text ? text : "", &length);
    Free(m_pText);
    m_pText = copy;
    m_nTextLength = length;
}

CStrErrorProperty::CStrErrorProperty(const char* name, const unsigned short* text)
    : CErrorProperty(name, eText) {
    SetText(text, StrLenU16(text));
}

CStrErrorProperty::CStrErrorProperty(const char* name, const char* text)
    : CErrorProperty(name, eText) {
    Set8BitText(text);
}

CErrorProperty* CStrErrorProperty::Clone() const { return new CStrErrorProperty(*this); }

CIntErrorProperty::CIntErrorProperty(const char* name, int64_t value)
    : CErrorProperty(name, eInteger), m_iValue(value) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    Set8BitText(text);
}

// Rebuilds the object from name and number, which formats the text afresh.
CErrorProperty* CIntErrorProperty::Clone() const {
    return new CIntErrorProperty(GetName(), m_iValue);
}

CSizeErrorProperty::CSizeErrorProperty(const char* name, uint64_t value)
    : CErrorProperty(name, eSize), m_uValue(value) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64, value);
    Set8BitText(text);
}

CErrorProperty* CSizeErrorProperty::Clone() const {
    return new CSizeErrorProperty(GetName(), m_uValue);
}

int64_t CSizeErrorProperty::GetIntegerValue() const {
    // Without the cut a size of 2^63 would come out negative; it gives INT64_MAX.
    return m_uValue > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(m_uValue);
}

CRealErrorProperty::CRealErrorProperty(const char* name, double value)
    : CErrorProperty(name, eReal), m_dValue(value) {
    char text[64];
    Set8BitText(FormatReal(text, sizeof text, -1, -1, value));
}

CErrorProperty* CRealErrorProperty::Clone() const {
    return new CRealErrorProperty(GetName(), m_dValue);
}

int64_t CRealErrorProperty::GetIntegerValue() const {
    // NaN is unequal to itself. Neither range test below would stop it, and converting it to an
    // integer is undefined.
    if (!(m_dValue == m_dValue))
        return 0;
    // The literal is 2^63, the first double beyond the range, as INT64_MAX has no exact double.
    // Values in range are cut towards zero: -2.7 gives -2.
    if (m_dValue >= 9.2233720368547758e18)
        return INT64_MAX;
    if (m_dValue <= -9.2233720368547758e18)
        return INT64_MIN;
    return static_cast<int64_t>(m_dValue);
}

CBoolErrorProperty::CBoolErrorProperty(const char* name, bool value)
    : CErrorProperty(name, eBool), m_bValue(value) {
    Set8BitText(value ? "true" : "false");
}

CErrorProperty* CBoolErrorProperty::Clone() const {
    return new CBoolErrorProperty(GetName(), m_bValue);
}

CPtrErrorProperty::CPtrErrorProperty(const char* name, const void* pointer)
    : CErrorProperty(name, ePointer), m_pPointer(pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
    Set8BitText(text);
}

CErrorProperty* CPtrErrorProperty::Clone() const {
    return new CPtrErrorProperty(GetName(), m_pPointer);
}

// ---- the property list ----------------------------------------------------------------

CErrorProperties::CErrorProperties(const CErrorProperties& other) {
    // The members are already null and zero, so the assignment starts from a valid empty list. If
    // it throws, the destructor does not run, hence the clean-up by hand.
    try {
        *this = other;
    } catch (...) {
        RemoveAll();
        Free(m_pItems);
        throw;
    }
}

// Clones each property, so the two lists share no property objects. If a clone throws, the list
// stays valid with the entries copied so far. Insert can skip the name check because names in the
// source are already unique.
CErrorProperties& CErrorProperties::operator=(const CErrorProperties& other) {
    if (this == &other)
        return *this;
    RemoveAll();
    for (int i = 0; i < other.m_nCount; ++i)
        Insert(other.m_pItems[i]->Clone());
    return *this;
}

CErrorProperties::~CErrorProperties() {
    RemoveAll();
    Free(m_pItems);
}

bool CErrorProperties::IsShared() const {
    // The static out-of-memory error is shared and must not allocate.
    return this == static_cast<const CErrorProperties*>(GetOutOfMemoryError());
}

// Owns property from the call on: it is stored or deleted on every path, also when growing throws.
// Capacity goes 4, 8, 16, so the fifth entry moves the pointers to an array of 8. Callers look for
// duplicate names first.
int CErrorProperties::Insert(CErrorProperty* property) {
    if (IsShared()) {
        delete property;
        return -1;
    }
    if (m_nCount == m_nCapacity) {
        int capacity = m_nCapacity ? m_nCapacity * 2 : 4;
        CErrorProperty** items;
        try {
            items = static_cast<CErrorProperty**>(
                AllocateOrThrow(static_cast<size_t>(capacity) * sizeof(CErrorProperty*)));
        } catch (...) {
            delete property;
            throw;
        }
        for (int i = 0; i < m_nCount; ++i)
            items[i] = m_pItems[i];
        Free(m_pItems);
        m_pItems = items;
        m_nCapacity = capacity;
    }
    m_pItems[m_nCount] = property;
    return m_nCount++;
}

int CErrorProperties::Add(CErrorProperty* property) {
    if (IsNull(property))
        return -1;
    int index = Find(property->GetName());
    if (index >= 0) {
        delete property;
        return index;
    }
    return Insert(property);
}

// The shared error is turned away before a property is built, because there may be no memory to
// build one. Looking the name up first also spares the allocation for a duplicate.
template <class TProperty, class TValue> int CErrorProperties::AddIfAbsent(const char* name, TValue value) {
    if (name == nullptr || IsShared())
        return -1;
    int index = Find(name);
    return index >= 0 ? index : Insert(new TProperty(name, value));
}

int CErrorProperties::Add(const char* name, int value) {
    return AddIfAbsent<CIntErrorProperty>(name, value);
}

int CErrorProperties::Add(const char* name, const char* value) {
    return AddIfAbsent<CStrErrorProperty>(name, value);
}

int CErrorProperties::Add(const char* name, const unsigned short* value) {
    return AddIfAbsent<CStrErrorProperty>(name, value);
}

int CErrorProperties::Add(const char* name, size_t value) {
    return AddIfAbsent<CSizeErrorProperty>(name, value);
}

int CErrorProperties::Add(const char* name, double value) {
    return AddIfAbsent<CRealErrorProperty>(name, value);
}

int CErrorProperties::Add(const char* name, bool value) {
    return AddIfAbsent<CBoolErrorProperty>(name, value);
}

int CErrorProperties::AddPointer(const char* name, const void* pointer) {
    return AddIfAbsent<CPtrErrorProperty>(name, pointer);
}

const CErrorProperty* CErrorProperties::GetAt(int index) const {
    return index >= 0 && index < m_nCount ? m_pItems[index] : nullptr;
}

int CErrorProperties::Find(const char* name) const {
    if (name == nullptr)
        return -1;
    for (int i = 0; i < m_nCount; ++i)
        if (std::strcmp(m_pItems[i]->GetName(), name) == 0)
            return i;
    return -1;
}

const CErrorProperty* CErrorProperties::Lookup(const char* name) const { return GetAt(Find(name)); }

const unsigned short* CErrorProperties::GetText(const char* name) const {
    const CErrorProperty* property = Lookup(name);
    return property ? property->GetText() : nullptr;
}

int64_t CErrorProperties::GetIntegerValue(const char* name, int64_t fallback) const {
    const CErrorProperty* property = Lookup(name);
    return property ? property->GetIntegerValue() : fallback;
}

const void* CErrorProperties::GetPointer(const char* name) const {
    const CErrorProperty* property = Lookup(name);
    // A name does not fix the kind of its value, so the type is tested before the downcast.
    if (property == nullptr || property->GetType() != CErrorProperty::ePointer)
        return nullptr;
    return static_cast<const CPtrErrorProperty*>(property)->GetPointer();
}

// Later entries move down one place to keep the order, so indexes obtained for them earlier are
// then one too high.
CErrorProperty* CErrorProperties::Remove(const char* name) {
    int index = Find(name);
    if (index < 0)
        return nullptr;
    CErrorProperty* property = m_pItems[index];
    for (int i = index + 1; i < m_nCount; ++i)
        m_pItems[i - 1] = m_pItems[i];
    --m_nCount;
    return property;
}

// Keeps the pointer array for reuse; the destructor frees it.
void CErrorProperties::RemoveAll() {
    for (int i = 0; i < m_nCount; ++i)
        delete m_pItems[i];
    m_nCount = 0;
}

// ---- errors ---------------------------------------------------------------------------

CContextError::~CContextError() = default;

// Runs the template twice, to measure and then to write, so a message that does not fit is never
// written in part. With the template "Open %file%" and file set to "a.txt" the length is 5 + 5 =
// 10: a null buffer answers 11, size 11 succeeds, size 10 gives an empty text and 0.
size_t CContextError::GetMessage(unsigned short* buffer, size_t size) const {
    const unsigned short* tmpl = GetMessageTemplate(m_uCode);
    if (tmpl == nullptr) {
        char text[40];
        std::snprintf(text, sizeof text, "Message 0x%08X not found.", m_uCode);
        unsigned short wide[40];
        size_t n = WidenAscii(text, wide, 40);
        return CopyErrorMessage(buffer, size, wide, n);
    }
    size_t length = 0;
    FillTemplate(tmpl, *this, [&](const unsigned short*, size_t n) { length += n; });
    if (buffer == nullptr)
        return length + 1;
    if (size == 0)
        return 0;
    if (length + 1 > size) {
        buffer[0] = 0;
        return 0;
    }
    size_t at = 0;
    FillTemplate(tmpl, *this, [&](const unsigned short* text, size_t n) {
        std::memcpy(buffer + at, text, n * sizeof(unsigned short));
        at += n;
    });
    buffer[at] = 0;
    return at + 1;
}

int CContextError::GetSeverity() const { return GetSeverityOfCode(m_uCode); }

IError* CContextError::Clone() const { return new CContextError(*this); }

// Recognises the property by the address of its text, not by content: literal pieces point into
// the template and each property has its own block. An empty text is emitted too, so it still
// counts as used.
bool CContextError::IsPropertyInMessage(const char* name) const {
    const unsigned short* tmpl = GetMessageTemplate(m_uCode);
    const CErrorProperty* property = Lookup(name);
    if (tmpl == nullptr || property == nullptr)
        return false;
    bool used = false;
    const unsigned short* text = property->GetText();
    FillTemplate(tmpl, *this, [&](const unsigned short* piece, size_t) {
        if (piece == text)
            used = true;
    });
    return used;
}

CError::CError(uint32_t code, const char* name, const char* text) : CContextError(code) {
    Add(name, text);
}

IError* CError::Clone() const { return new CError(*this); }

size_t CErrnoError::GetMessage(unsigned short* buffer, size_t size) const {
    char text[256];
    // The returned pointer need not be the local array, so the result is read through message.
    const char* message = strerror_r(static_cast<int>(m_uCode), text, sizeof text);
    if (message == nullptr)
        message = "";
    unsigned short wide[256];
    // A count above 0 includes the terminator, which CopyErrorMessage wants left out. On 0 the
    // bytes are widened singly, at most 255 of them.
    size_t n = LocalToUtf16(wide, 256, message);
    if (n > 0)
        --n; // the terminator
    else
        n = WidenAscii(message, wide, 256);
    return CopyErrorMessage(buffer, size, wide, n);
}

// Needed although the base has a Clone: that one would make a plain CContextError, which looks the
// code up in the catalogue and loses the fixed severity.
IError* CErrnoError::Clone() const { return new CErrnoError(*this); }

CFileError::CFileError(uint32_t code, const char* path) : CError(code) { Add("file", path); }

CFileError::CFileError(uint32_t code, const unsigned short* path) : CError(code) {
    Add("file", path);
}

IError* CFileError::Clone() const { return new CFileError(*this); }

const CError* GetOutOfMemoryError() {
    // Built in static storage on first use and never destroyed: nothing is allocated for
    // it, and it stays valid while static destructors run.
    alignas(CError) static unsigned char storage[sizeof(CError)];
    // This constructor must add no property. Adding one would ask IsShared, which calls this
    // function again while the static is still being initialized.
    static const CError* error = new (storage) CError(kOutOfMemoryCode);
    return error;
}

} // namespace BSE
