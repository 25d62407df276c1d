/*
 * Builds, reads and releases the values of an ASN.1 tree. A tree is walked by double dispatch:
 * Accept hands the fields of a value to the matching visitor method, and a constructed value
 * passes its element array, so the visitor decides whether and how to descend. Constructed values
 * share their children by reference count, taking a reference on insertion and giving it back on
 * replacement or destruction. Text is read in two steps, first the size with a null buffer, then
 * the characters.
 */
#include "signature/asn1/values.h"

#include <cstdio>
#include <cstring>

#include "base/date.h"
#include "base/format.h"
#include "base/memory.h"
#include "base/text.h"
#include "streams/stream.h"

namespace SIG {

// CDataValue defaults

int CDataValue::GetText(unsigned short*, int) const { return 0; }
bool CDataValue::GetText(BSE::CBasicString<unsigned short>&) const { return false; }
bool CDataValue::GetTime(BSE::CDate&) const { return false; }
bool CDataValue::IsEqual(const char*) const { return false; }
// A value without elements ignores the call and takes no reference, so the caller's hold on the
// argument is unchanged.
void CDataValue::Add(CDataValue*) {}
CDataValue* CDataValue::GetAt(int) const { return nullptr; }
void CDataValue::SetAt(int, CDataValue*) {}
int CDataValue::FindTag(int) const { return -1; }

namespace {

// The string form of GetText over the buffer form.
bool FillText(const CDataValue& value, BSE::CBasicString<unsigned short>& text) {
    // This virtual call asks the value's own class. CObjectIdentifier already counts the
    // terminator, so "1.2.840" gives 8 and the buffer below has 9 units.
    int needed = value.GetText(nullptr, 0);
    if (needed <= 0) {
        text.Clear();
        return true;
    }
    unsigned short* p = text.Reserve(static_cast<std::size_t>(needed) + 1);
    p[0] = 0;
    value.GetText(p, needed + 1);
    p[needed] = 0;
    text.SetLength();
    return true;
}

} // namespace

// CByteBlock

CByteBlock::~CByteBlock() { BSE::Free(m_pData); }

// The copy is made before Attach frees the old block, so data may point into that block, and a
// failed allocation throws with the old content still in place. Null data or a zero size ends as a
// null block of size 0.
void CByteBlock::Assign(const void* data, std::uint64_t size) {
    unsigned char* block = nullptr;
    if (data && size) {
        block = static_cast<unsigned char*>(BSE::AllocateOrThrow(static_cast<std::size_t>(size)));
        std::memcpy(block, data, static_cast<std::size_t>(size));
    } else {
        size = 0;
    }
    Attach(block, size);
}

// The old block is freed first, so the argument must not be the block already held. The destructor
// frees the new one.
void CByteBlock::Attach(unsigned char* block, std::uint64_t size) {
    BSE::Free(m_pData);
    m_pData = block;
    m_nSize = block ? size : 0;
}

// Accept of every class

bool CEncodedValue::Accept(CDataValueVisitor& v) { return v.OnEncodedValue(m_data.GetData(), m_data.GetSize()); }
bool CNullValue::Accept(CDataValueVisitor& v) { return v.OnNull(); }
bool CBooleanValue::Accept(CDataValueVisitor& v) { return v.OnBoolean(m_nValue, m_raw.GetData(), m_raw.GetSize()); }
// GetData() is passed rather than m_aRaw because it is null when no raw bytes are kept, which
// marks a value built from a number.
bool CIntegerValue::Accept(CDataValueVisitor& v) {
    return v.OnInteger(GetTag(), m_nValue, GetData(), m_nRawSize);
}
bool CStringValue::Accept(CDataValueVisitor& v) {
    return v.OnString(m_nFlags, GetTag(), m_data.GetData(), m_data.GetSize());
}
// Passes the whole block with its leading unused-bits byte, which GetData() and GetSize() skip.
bool CBitStringValue::Accept(CDataValueVisitor& v) { return v.OnBitString(m_block.GetData(), m_block.GetSize()); }
bool COctetStringValue::Accept(CDataValueVisitor& v) { return v.OnOctetString(m_data.GetData(), m_data.GetSize()); }
bool CObjectIdentifier::Accept(CDataValueVisitor& v) { return v.OnObjectIdentifier(m_pArcs, m_nCount); }
bool CStructValue::Accept(CDataValueVisitor& v) { return v.OnStruct(m_nFlags, GetTag(), m_elements); }
bool CSequence::Accept(CDataValueVisitor& v) { return v.OnSequence(GetElements()); }
bool CSet::Accept(CDataValueVisitor& v) { return v.OnSet(GetFlags(), GetTag(), GetElements()); }

// CIntegerValue

CIntegerValue::CIntegerValue(int tag, int value, const void* raw, std::uint64_t rawSize)
    : CDataValue(tag), m_nValue(value) {
    // The limit protects the fixed array. Longer raw content is not kept, and the value then looks
    // like one built from a number.
    if (raw && rawSize && rawSize <= eMaxRawSize) {
        std::memcpy(m_aRaw, raw, static_cast<std::size_t>(rawSize));
        m_nRawSize = rawSize;
    }
}

// CStringValue

int CStringValue::TimeTag(const BSE::CDate& date) {
    // UTCTime (23) is written with Z and a two-digit year, so it is chosen only at offset 0 and
    // for 1950 to 2049. The year 2050, or 2020 at offset 60, gives GeneralizedTime (24).
    if (date.GetOffset() != 0)
        return 24;
    return date.GetYear() >= 1950 && date.GetYear() <= 2049 ? 23 : 24;
}

CStringValue::CStringValue(const BSE::CDate& date) : CDataValue(TimeTag(date)), m_nFlags(0) {
    char text[64];
    int n;
    if (GetTag() == 23) {
        // 1999 gives 99 and 2049 gives 49; GetTime reverses this with the same split at 50.
        int year = date.GetYear() < 2000 ? date.GetYear() - 1900 : date.GetYear() - 2000;
        n = std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02dZ", year, date.GetMonth(), date.GetDay(),
                          date.GetHour(), date.GetMinute(), date.GetSecond());
    } else {
        int offset = date.GetOffset();
        int absOffset = offset < 0 ? -offset : offset;
        n = std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%c%02d%02d", date.GetYear(), date.GetMonth(),
                          date.GetDay(), date.GetHour(), date.GetMinute(), date.GetSecond(), offset < 0 ? '-' : '+',
                          absOffset / 60, absOffset % 60);
    }
    // snprintf returns the length it needed, which can exceed the buffer. A failed or cut text is
    // stored as empty content.
    if (n < 0 || n >= static_cast<int>(sizeof text))
        n = 0;
    m_data.Assign(text, static_cast<std::uint64_t>(n));
}

int CStringValue::GetText(unsigned short* buffer, int size) const {
    const char* text = reinterpret_cast<const char*>(m_data.GetData());
    std::size_t length = static_cast<std::size_t>(m_data.GetSize());
    if (!text)
        return 0;
    if (!buffer)
        return static_cast<int>(BSE::Utf8ToUtf16(text, length, nullptr, 0));
    if (size <= 0)
        return 0;
    std::size_t n = BSE::Utf8ToUtf16(text, length, buffer, static_cast<std::size_t>(size));
    if (n < static_cast<std::size_t>(size))
        buffer[n] = 0;
    return static_cast<int>(n);
}

bool CStringValue::GetTime(BSE::CDate& date) const {
    if (!m_data.GetData() || m_data.GetSize() <= 11)
        return false;
    // The content has no terminator, so at most 31 characters are copied and terminated before the
    // C string functions run on them.
    char text[32];
    std::size_t n = m_data.GetSize() < 31 ? static_cast<std::size_t>(m_data.GetSize()) : 31;
    std::memcpy(text, m_data.GetData(), n);
    text[n] = 0;
    const char* mark = std::strpbrk(text, "+-Z");
    int offset = 0;
    if (mark && *mark != 'Z') {
        int h, m;
        char tail[8];
        // %2d would also accept blanks and signs, so the four digits are checked one by one.
        // "+0130" gives 90 and "-0530" gives -330; a malformed offset counts as 0.
        if (std::sscanf(mark + 1, "%2d%2d%7s", &h, &m, tail) >= 2 && std::strlen(mark + 1) >= 4) {
            bool digits = true;
            for (int i = 1; i <= 4; ++i)
                digits = digits && mark[i] >= '0' && mark[i] <= '9';
            if (digits)
                offset = (*mark == '-' ? -1 : 1) * (h * 60 + m);
        }
    }
    int year, month, day, hour, minute, second;
    int count;
    // The position of the mark selects the year's width: in "200131120000Z" it is 12, so the year
    // has two digits, and in "20200131120000Z" it is 14, so it has four.
    if (mark && mark - text > 13) {
        count = std::sscanf(text, "%4d%2d%2d%2d%2d%2d", &year, &month, &day, &hour, &minute, &second);
    } else {
        count = std::sscanf(text, "%2d%2d%2d%2d%2d%2d", &year, &month, &day, &hour, &minute, &second);
        if (count >= 1)
            year += year < 50 ? 2000 : 1900;
    }
    if (count < 6)
        return false;
    date.Set(year, month, day, hour, minute, second, -1, offset);
    return true;
}

// CBitStringValue

CBitStringValue::CBitStringValue(const void* data, std::uint64_t size, int unusedBits) : CDataValue(3) {
    if (!data)
        size = 0;
    // The extra byte for the unused bits exists even without content, so GetUnusedBits() and the
    // subtraction in GetSize() hold for an empty string too. Three content bytes give a block of
    // 4.
    std::size_t total = BSE::AddOrThrow(static_cast<std::size_t>(size), 1);
    auto* block = static_cast<unsigned char*>(BSE::AllocateOrThrow(total));
    block[0] = static_cast<unsigned char>(unusedBits);
    if (size)
        std::memcpy(block + 1, data, static_cast<std::size_t>(size));
    m_block.Attach(block, total);
}

// COctetStringValue

COctetStringValue::COctetStringValue(BSE::IBasicStream<unsigned char>* stream) : CDataValue(4) {
    if (BSE::IsNull(stream))
        return;
    std::int64_t length = stream->GetLength();
    unsigned char* block = nullptr;
    std::size_t filled = 0;
    try {
        if (length < 0) {
            std::size_t blockSize = stream->GetBlockSize();
            if (blockSize == 0)
                blockSize = BSE::kDefaultBlockSize;
            std::size_t capacity = blockSize;
            block = static_cast<unsigned char*>(BSE::AllocateOrThrow(capacity));
            for (;;) {
                // Growing before the read keeps the requested count above 0, so a full buffer is
                // not mistaken for the end. With blocks of 4096, 5000 bytes end in a capacity of
                // 8192.
                if (filled == capacity) {
                    capacity = BSE::AddOrThrow(capacity, blockSize);
                    block = static_cast<unsigned char*>(BSE::ReallocateOrThrow(block, capacity));
                }
                std::size_t n = stream->Read(block + filled, capacity - filled);
                if (n == 0)
                    break;
                filled += n;
            }
        } else {
            block = static_cast<unsigned char*>(BSE::AllocateOrThrow(static_cast<std::size_t>(length)));
            stream->Reset();
            // Read may deliver less than asked. If the stream ends early, the count in filled
            // becomes the size, not the announced length.
            while (filled < static_cast<std::size_t>(length)) {
                std::size_t n = stream->Read(block + filled, static_cast<std::size_t>(length) - filled);
                if (n == 0)
                    break;
                filled += n;
            }
        }
    } catch (...) {
        // m_data does not own the block yet, so it must be freed here when a read or an allocation
        // throws.
        BSE::Free(block);
        throw;
    }
    if (filled == 0) {
        BSE::Free(block);
        return;
    }
    m_data.Attach(block, filled);
}

// CObjectIdentifier

CObjectIdentifier::CObjectIdentifier(const int* arcs, int count) : CDataValue(6) {
    if (!arcs || count < 0)
        count = 0;
    SetArcs(arcs, count < eMaxArcs ? count : eMaxArcs);
}

CObjectIdentifier::CObjectIdentifier(const char* text) : CDataValue(6) {
    if (!text)
        return;
    int arcs[eMaxArcs];
    int count = 0;
    std::uint32_t arc = 0;
    // The terminating zero closes an arc just as a dot does, so "1.2.840" stores 840 on the last
    // pass. Other characters are skipped, and arcs after the 64th are dropped.
    for (const char* p = text;; ++p) {
        if (*p == '.' || *p == 0) {
            if (count < eMaxArcs)
                arcs[count++] = static_cast<int>(arc);
            arc = 0;
            if (*p == 0)
                break;
        } else if (*p >= '0' && *p <= '9') {
            arc = arc * 10 + static_cast<std::uint32_t>(*p - '0');
        }
    }
    SetArcs(arcs, count);
}

CObjectIdentifier::~CObjectIdentifier() {
    if (m_pArcs != m_aInline)
        BSE::Free(m_pArcs);
}

void CObjectIdentifier::SetArcs(const int* arcs, int count) {
    // Runs once per object, from a constructor, while m_pArcs still points at m_aInline; an
    // earlier block would not be freed. Ten arcs stay inline, eleven get a block.
    if (count > eInlineArcs)
        m_pArcs = static_cast<int*>(BSE::AllocateOrThrow(static_cast<std::size_t>(count) * sizeof(int)));
    for (int i = 0; i < count; ++i)
        m_pArcs[i] = arcs[i];
    m_nCount = count;
}

BSE::CBasicString<char> CObjectIdentifier::GetDottedText() const {
    BSE::CBasicString<char> text;
    char digits[24];
    for (int i = 0; i < m_nCount; ++i) {
        if (i)
            text.Append('.');
        text.Append(BSE::FormatInteger(m_pArcs[i], digits, sizeof digits));
    }
    return text;
}

int CObjectIdentifier::GetText(unsigned short* buffer, int size) const {
    BSE::CBasicString<char> text = GetDottedText();
    // The terminator is counted, so "1.2.840" needs 8 units. A smaller buffer is left unwritten
    // instead of receiving a cut text.
    int needed = static_cast<int>(text.GetLength()) + 1;
    if (!buffer)
        return needed;
    if (size < needed)
        return 0;
    for (std::size_t i = 0; i < text.GetLength(); ++i)
        buffer[i] = static_cast<unsigned char>(text.GetData()[i]);
    buffer[needed - 1] = 0;
    return needed;
}

bool CObjectIdentifier::IsEqual(const char* text) const {
    return text && std::strcmp(GetDottedText().GetData(), text) == 0;
}

// CStructValue

CStructValue::~CStructValue() {
    for (int i = 0; i < m_elements.GetCount(); ++i) {
        // The array holds plain void pointers, so the references taken by Add and SetAt must be
        // given back here. A child still referenced elsewhere survives.
        auto* p = static_cast<CDataValue*>(m_elements.GetAt(i));
        if (!BSE::IsNull(p))
            p->Release();
    }
}

void CStructValue::Add(CDataValue* value) {
    // A null is stored as an element of its own, which keeps the positions of later elements.
    if (!BSE::IsNull(value))
        value->AddRef();
    else
        value = nullptr;
    m_elements.Add(static_cast<void*>(value));
}

CDataValue* CStructValue::GetAt(int index) const {
    if (index < 0 || index >= m_elements.GetCount())
        return nullptr;
    auto* p = static_cast<CDataValue*>(m_elements.GetAt(index));
    return BSE::IsNull(p) ? nullptr : p;
}

void CStructValue::SetAt(int index, CDataValue* value) {
    if (index < 0 || index >= m_elements.GetCount())
        return;
    // The new reference is taken before the old one is released, so setting an element to the
    // value it already holds cannot destroy it.
    if (!BSE::IsNull(value))
        value->AddRef();
    else
        value = nullptr;
    auto* old = static_cast<CDataValue*>(m_elements.GetAt(index));
    m_elements.SetAt(index, static_cast<void*>(value));
    if (!BSE::IsNull(old))
        old->Release();
}

int CStructValue::FindTag(int tag) const {
    for (int i = 0; i < m_elements.GetCount(); ++i) {
        const CDataValue* p = GetAt(i);
        // Only tag numbers are compared, not classes, and the first match wins. Encoded values and
        // null elements both count as -1.
        if ((p ? p->GetTag() : -1) == tag)
            return i;
    }
    return -1;
}

// Unlike the base default, this returns true even without content and clears the text.
bool CStringValue::GetText(BSE::CBasicString<unsigned short>& text) const { return FillText(*this, text); }
bool CObjectIdentifier::GetText(BSE::CBasicString<unsigned short>& text) const { return FillText(*this, text); }

} // namespace SIG
