/*
 * Turns BER bytes into a tree of reference-counted values and manages the byte buffer they are
 * read from. The entry functions set a CDecoder on a CMessage; its Decode reads one element
 * header, then takes the content as a leaf or has DecodeInner call Decode again for the parts. The
 * read position stored in the message links these calls: it tells the next one where to start, and
 * moving it to the end of the input stops every enclosing loop. CScanner works apart from this on
 * raw pointers and finds element bounds without building values.
 */
#include "signature/asn1/message.h"

#include <cstring>

#include "base/memory.h"
#include "base/trace.h"
#include "streams/bufferedstream.h"
#include "streams/stream.h"

namespace SIG {

namespace {

const char kComponent[] = "ASN Module";

// A growing byte buffer for the contents of constructed strings.
class CGrowingBuffer {
public:
    ~CGrowingBuffer() { BSE::Free(m_pData); }
    // Empty pieces return early, so a buffer that received no bytes still has a null block; the
    // constructed OCTET STRING case in Decode relies on that.
    void Append(const unsigned char* data, std::uint64_t size) {
        if (!data || !size)
            return;
        std::size_t n = static_cast<std::size_t>(size);
        std::size_t needed = BSE::AddOrThrow(m_nSize, n);
        if (needed > m_nCapacity) {
            // Capacity starts at 256 and doubles until the data fits: with 250 bytes held,
            // appending 50 needs 300 and gives 512. Doubling keeps many small pieces from
            // reallocating each time.
            std::size_t capacity = m_nCapacity < 256 ? 256 : m_nCapacity;
            while (capacity < needed)
                capacity = BSE::MultiplyOrThrow(capacity, 2);
            m_pData = static_cast<unsigned char*>(BSE::ReallocateOrThrow(m_pData, capacity));
            m_nCapacity = capacity;
        }
        std::memcpy(m_pData + m_nSize, data, n);
        m_nSize = needed;
    }
    // Passes the block to the caller; clearing the pointer keeps the destructor from freeing it.
    unsigned char* Detach() {
        unsigned char* p = m_pData;
        m_pData = nullptr;
        return p;
    }
    std::size_t GetSize() const { return m_nSize; }
    const unsigned char* GetData() const { return m_pData; }

private:
    unsigned char* m_pData = nullptr;
    std::size_t m_nSize = 0;
    std::size_t m_nCapacity = 0;
};

// The decoder hands out new references.
CDataValue* Ref(CDataValue* v) {
    v->AddRef();
    return v;
}

class CDecoder {
public:
    // The data pointer and length are taken once here, so the message must not be reallocated or
    // extended while a decoder works on it.
    explicit CDecoder(CMessage& message) : m_message(message), m_p(message.GetData()), m_nEnd(message.GetLength()) {}

    CDataValue* Decode(int depth);

private:
    std::uint64_t Position() const { return static_cast<std::uint64_t>(m_message.GetReadPosition()); }
    void SetPosition(std::uint64_t p) { m_message.SetReadPosition(static_cast<std::int64_t>(p)); }
    // Decodes the inner values of a constructed value into the struct, or hands each one to
    // the callback; returns when the content ends, an inner value fails or the input ends.
    template <class F> void DecodeInner(bool indefinite, std::uint64_t contentEnd, int depth, F&& each);

    CMessage& m_message;
    const unsigned char* m_p;
    std::uint64_t m_nEnd;
};

template <class F> void CDecoder::DecodeInner(bool indefinite, std::uint64_t contentEnd, int depth, F&& each) {
    for (;;) {
        // Content of definite length ends by position. The indefinite form has no known end and
        // runs until Decode returns null.
        if (!indefinite && Position() >= contentEnd)
            return;
        CDataValuePtr inner;
        inner.Attach(Decode(depth + 1));
        if (!inner) {
            // An end-of-contents marker is two zero octets. Decode consumes the first and returns
            // null, so the second is stepped over here, leaving the position at the element after
            // the indefinite one. At the end of the input there is nothing left to step over.
            if (indefinite && Position() < m_nEnd)
                SetPosition(Position() + 1);
            return;
        }
        each(inner.Get());
    }
}

// Returns one reference, or null when no value starts here. Null also ends the loop of an
// enclosing DecodeInner, whose parent is still returned with the values gathered so far.
CDataValue* CDecoder::Decode(int depth) {
    std::uint64_t p = Position();
    if (p >= m_nEnd)
        return nullptr;
    const unsigned char id = m_p[p++];
    SetPosition(p);
    if (id == 0)
        return nullptr;
    const int classBits = id & 0xC0;
    const bool constructed = (id & 0x20) != 0;
    std::uint32_t tag = id & 0x1F;
    bool tagCut = false;
    if (tag == 31) {
        tag = 0;
        for (;;) {
            // Checked before multiplying, so the tag stays within a positive int: the largest
            // value let through, 0xFFFFFF, gives at most 0xFFFFFF * 128 + 127 = 0x7FFFFFFF. An
            // accepted example is 1F 81 23, which gives 1 * 128 + 35 = 163.
            if (tag > (0x7FFFFFFFu >> 7)) {
                BSE_TRACE("E", kComponent, "DecodeValue(): Tag out of range.");
                SetPosition(m_nEnd);
                return nullptr;
            }
            // Input that ends inside the tag counts as if a zero octet followed. tagCut then skips
            // the length, and the element has empty content.
            if (p >= m_nEnd) {
                tag *= 128;
                tagCut = true;
                break;
            }
            unsigned char b = m_p[p++];
            tag = tag * 128 + (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
        SetPosition(p);
    }
    // Tag 0 of the universal class is the end-of-contents marker, never a value.
    if (classBits == 0 && tag == 0)
        return nullptr;

    std::uint64_t length = 0;
    bool indefinite = false;
    // When the input ends right after the identifier, length stays 0: a lone 04 decodes as an
    // empty OCTET STRING.
    if (!tagCut && p < m_nEnd) {
        unsigned char b = m_p[p++];
        if (b < 0x80) {
            length = b;
        } else if (b == 0x80) {
            indefinite = true;
            m_message.SetDER(false);
            // Of the universal types, only BIT STRING, OCTET STRING, SEQUENCE and SET may be built
            // from parts here. Other classes are checked further down, by their constructed bit.
            if (classBits == 0 && tag != 3 && tag != 4 && tag != 16 && tag != 17) {
                SetPosition(p);
                BSE_TRACE("E", kComponent, "DecodeValue(): Indefinite form used for primitive type (tag %d).",
                          static_cast<int>(tag));
                return nullptr;
            }
        } else if (b <= 0x84) {
            // The low bits give the number of length octets, 1 to 4, most significant first: 82 01
            // 00 is 256. Octets missing at the end of the input count as zero, since the shift
            // still happens.
            int count = b & 0x7F;
            for (int i = 0; i < count; ++i) {
                length <<= 8;
                if (p < m_nEnd)
                    length |= m_p[p++];
            }
            if (length >= 0x80000000u) {
                BSE_TRACE("E", kComponent, "DecodeValue(): Length out of range.");
                SetPosition(m_nEnd);
                return nullptr;
            }
        } else {
            SetPosition(p);
            BSE_TRACE("E", kComponent, "DecodeValue(): Length out of range.");
            return nullptr;
        }
    }
    SetPosition(p);
    const std::uint64_t left = m_nEnd - p;
    // A length reaching past the input is cut to what is left, so content + n stays within the
    // message and truncated input gives a shorter value. For the indefinite form n is 0 and
    // contentEnd has no meaning.
    const std::uint64_t n = indefinite ? 0 : (length < left ? length : left);
    const unsigned char* content = m_p + p;
    const std::uint64_t contentEnd = p + n;
    const int itag = static_cast<int>(tag);

    auto primitiveDone = [&] { SetPosition(contentEnd); };
    // Limits the recursion, and with it the stack use, on hostile or damaged input. Moving to the
    // end makes the enclosing loops finish too, instead of decoding siblings from the middle of
    // the skipped element.
    auto tooDeep = [&]() -> bool {
        if (depth < kMaxValueDepth)
            return false;
        BSE_TRACE("E", kComponent, "DecodeValue(): Nesting too deep (tag %d).", itag);
        SetPosition(m_nEnd);
        return true;
    };

    // The type behind a tag outside the universal class is not known here, so a primitive keeps
    // its bytes with class and tag, while a constructed one becomes a struct of its decoded parts.
    if (classBits != 0) {
        if (!constructed) {
            if (indefinite) {
                BSE_TRACE("E", kComponent, "DecodeValue(): Invalid CMS.");
                return nullptr;
            }
            primitiveDone();
            return Ref(new CStringValue(classBits, itag, content, n));
        }
        if (tooDeep())
            return nullptr;
        // The smart pointer holds the struct while its parts are decoded, so an exception thrown
        // there releases it; Detach then gives that reference to the caller.
        BSE::CObjectPtr<CStructValue> s = new CStructValue(classBits | 0x20, itag);
        DecodeInner(indefinite, contentEnd, depth, [&](CDataValue* v) { s->Add(v); });
        return s.Detach();
    }

    switch (tag) {
    case 1:
        if (n < 1)
            return primitiveDone(), nullptr;
        primitiveDone();
        return Ref(new CBooleanValue(content[0] != 0 ? 1 : 0, content, n));
    case 2:
    case 10:
        if (n < 1)
            return primitiveDone(), nullptr;
        primitiveDone();
        // Up to four octets fit an int. Starting from all ones when the top bit is set extends the
        // sign: FF 7F gives 0xFFFFFF7F, which is -129. Longer numbers are kept as raw content
        // under the same tag.
        if (n <= 4) {
            std::uint32_t v = content[0] & 0x80 ? 0xFFFFFFFFu : 0;
            for (std::uint64_t i = 0; i < n; ++i)
                v = (v << 8) | content[i];
            return Ref(new CIntegerValue(itag, static_cast<int>(v), content, n));
        }
        return Ref(new CStringValue(id & 0xE0, itag, content, n));
    case 3:
    case 4:
        if (!constructed) {
            primitiveDone();
            if (tag == 4)
                return Ref(new COctetStringValue(content, n));
            if (n < 1)
                return nullptr;
            // The first content octet is the number of unused bits in the last data octet: content
            // 04 F0 is the data F0 with 4 bits unused. Empty content lacks that octet and gives no
            // value.
            return Ref(new CBitStringValue(content + 1, n - 1, content[0]));
        } else {
            // The string arrives in pieces, which DER forbids even when the lengths are definite.
            // The pieces are joined in order, and the unused bit count of the last BIT STRING
            // piece applies to the whole.
            m_message.SetDER(false);
            if (tooDeep())
                return nullptr;
            CGrowingBuffer buffer;
            int unused = 0;
            DecodeInner(indefinite, contentEnd, depth, [&](CDataValue* v) {
                buffer.Append(v->GetData(), v->GetSize());
                if (auto* bits = dynamic_cast<CBitStringValue*>(v))
                    unused = bits->GetUnusedBits();
            });
            if (tag == 3)
                return Ref(new CBitStringValue(buffer.GetData(), buffer.GetSize(), unused));
            std::size_t size = buffer.GetSize();
            // The block goes to the value instead of staying with the buffer. It is null when no
            // piece had any bytes.
            unsigned char* block = buffer.Detach();
            if (!block)
                return Ref(new COctetStringValue(nullptr, 0));
            return Ref(new COctetStringValue(block, size, true));
        }
    case 5:
        primitiveDone();
        return Ref(new CNullValue());
    case 6: {
        primitiveDone();
        if (n < 1)
            return nullptr;
        int arcs[CObjectIdentifier::eMaxArcs];
        int count = 0;
        std::uint32_t sub = 0;
        bool first = true;
        for (std::uint64_t i = 0; i < n; ++i) {
            // Each octet adds seven bits, and a set top bit means more follow: 86 48 gives 6 * 128
            // + 72 = 840. A subidentifier still open when the content ends is not stored.
            sub = (sub << 7) | (content[i] & 0x7F);
            if (content[i] & 0x80)
                continue;
            // The first subidentifier packs two arcs as 40 * first + second: 2A is 42, giving 1.2.
            // From 80 on the first arc is 2, so the second may exceed 39.
            if (first) {
                first = false;
                if (sub < 40) {
                    arcs[count++] = 0;
                    arcs[count++] = static_cast<int>(sub);
                } else if (sub < 80) {
                    arcs[count++] = 1;
                    arcs[count++] = static_cast<int>(sub - 40);
                } else {
                    arcs[count++] = 2;
                    arcs[count++] = static_cast<int>(sub - 80);
                }
            } else if (count < CObjectIdentifier::eMaxArcs) {
                // Arcs beyond eMaxArcs are left out, which keeps the write inside the array.
                arcs[count++] = static_cast<int>(sub);
            }
            sub = 0;
        }
        // Content without one complete subidentifier names no identifier.
        if (count == 0)
            return nullptr;
        return Ref(new CObjectIdentifier(arcs, count));
    }
    case 16:
    case 17: {
        if (tooDeep())
            return nullptr;
        // SEQUENCE and SET share one class and differ only by tag; the elements stay in the order
        // they were read.
        BSE::CObjectPtr<CStructValue> s = new CStructValue(0x20, itag);
        DecodeInner(indefinite, contentEnd, depth, [&](CDataValue* v) { s->Add(v); });
        return s.Detach();
    }
    // Other universal types keep their content undecoded, together with the class and form bits of
    // the identifier.
    default:
        primitiveDone();
        return Ref(new CStringValue(id & 0xE0, itag, content, n));
    }
}

} // namespace

// CMessage

CMessage::CMessage(std::uint64_t capacity) {
    if (capacity)
        Allocate(capacity);
}

CMessage::CMessage(const void* data, std::uint64_t size) {
    if (data && size) {
        Allocate(size);
        std::memcpy(m_pData, data, static_cast<std::size_t>(size));
        m_nLength = size;
    }
}

CMessage::~CMessage() { BSE::Free(m_pData); }

void CMessage::Allocate(std::uint64_t capacity) {
    // Works once: a message that already has a block keeps it, along with its capacity and length.
    if (m_pData || !capacity)
        return;
    m_pData = static_cast<unsigned char*>(BSE::AllocateOrThrow(static_cast<std::size_t>(capacity)));
    m_nCapacity = capacity;
    m_nLength = 0;
}

bool CMessage::Append(const void* data, std::uint64_t size) {
    // The length never exceeds the capacity, so the subtraction cannot wrap. The test comes before
    // any copying, so a refused append changes nothing.
    if (size > m_nCapacity - m_nLength)
        return false;
    if (size)
        std::memcpy(m_pData + m_nLength, data, static_cast<std::size_t>(size));
    m_nLength += size;
    return true;
}

bool CMessage::Read(BSE::IBasicStream<unsigned char>* stream) {
    if (BSE::IsNull(stream) || !stream->IsValid() || !stream->Reset())
        return false;
    std::int64_t length = stream->GetLength();
    // A negative length means the stream cannot tell its size. The buffer then grows by one block
    // whenever it is full, until ReadEx returns 0 for the end; after a failure the bytes already
    // read stay in the message.
    if (length < 0) {
        std::size_t blockSize = stream->GetBlockSize();
        if (blockSize == 0)
            blockSize = BSE::kDefaultBlockSize;
        for (;;) {
            if (m_nLength == m_nCapacity) {
                std::size_t capacity = BSE::AddOrThrow(static_cast<std::size_t>(m_nCapacity), blockSize);
                m_pData = static_cast<unsigned char*>(BSE::ReallocateOrThrow(m_pData, capacity));
                m_nCapacity = capacity;
            }
            std::ptrdiff_t n = stream->ReadEx(m_pData + m_nLength, static_cast<std::size_t>(m_nCapacity - m_nLength));
            if (n == 0)
                return true;
            if (n < 0)
                return false;
            m_nLength += static_cast<std::uint64_t>(n);
        }
    }
    // New bytes go after any content already present. The length then grows by the number of bytes
    // delivered, which may be below the announced one.
    std::uint64_t needed = m_nLength + static_cast<std::uint64_t>(length);
    if (needed > m_nCapacity) {
        m_pData = static_cast<unsigned char*>(BSE::ReallocateOrThrow(m_pData, static_cast<std::size_t>(needed)));
        m_nCapacity = needed;
    }
    std::ptrdiff_t n = stream->ReadAllEx(m_pData + m_nLength, static_cast<std::size_t>(length));
    if (n < 0)
        return false;
    m_nLength += static_cast<std::uint64_t>(n);
    return true;
}

namespace {
int HexDigit(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

bool CMessage::ReadHex(BSE::IBasicStream<unsigned char>* stream) {
    if (BSE::IsNull(stream))
        return false;
    BSE::CObjectPtr<BSE::CBufferedInputStream> in = new BSE::CBufferedInputStream(stream, false, 8192);
    if (!in->IsValid())
        return false;
    // Holds the first digit of a pair, or -1 when none is waiting. Skipped characters do not break
    // a pair, so "4 1" gives 0x41; a single digit left at the end is dropped.
    int high = -1;
    unsigned char c;
    while (in->Read(&c, 1) == 1) {
        int d = HexDigit(c);
        if (d < 0)
            continue;
        if (high < 0) {
            high = d;
            continue;
        }
        if (!AppendByte(static_cast<unsigned char>(high * 16 + d)))
            return false;
        high = -1;
    }
    return true;
}

bool CMessage::WriteHex(BSE::IBasicStream<unsigned char>* stream) const {
    if (BSE::IsNull(stream) || !stream->IsValid())
        return false;
    BSE::CObjectPtr<BSE::CBufferedOutputStream> out = new BSE::CBufferedOutputStream(stream);
    static const char kDigits[] = "0123456789ABCDEF";
    for (std::uint64_t i = 0; i < m_nLength; ++i) {
        if (!out->WriteByte(static_cast<unsigned char>(kDigits[m_pData[i] >> 4])) ||
            !out->WriteByte(static_cast<unsigned char>(kDigits[m_pData[i] & 15])))
            return false;
    }
    // The digits may still sit in the output buffer, so success is known only once it has been
    // flushed.
    return out->Flush();
}

// Decoding

CDataValue* DecodeValue(CMessage& message) { return CDecoder(message).Decode(0); }

CDataValue* DecodeMessageAtDepth(CMessage& message, int depth) {
    // The flag is set before decoding because the decoder only ever clears it. DecodeValue does
    // neither reset, so it continues from the current position and can follow an earlier decode.
    message.SetReadPosition(0);
    message.SetDER(true);
    return CDecoder(message).Decode(depth < 0 ? 0 : depth);
}

CDataValue* DecodeMessage(CMessage& message) { return DecodeMessageAtDepth(message, 0); }

// CScanner

bool CScanner::ReadHeader(const unsigned char* p, std::int64_t available) {
    if (!p || available <= 0)
        return false;
    const unsigned char* end = p + available;
    unsigned char id = *p++;
    m_nClass = id & 0xC0;
    // Holds 0x20 or 0, so test it for non-zero instead of comparing it with 1.
    m_nConstructed = id & 0x20;
    std::uint32_t tag = id & 0x1F;
    if (tag == 31) {
        tag = 0;
        for (;;) {
            if (p >= end) {
                tag *= 128;
                break;
            }
            unsigned char b = *p++;
            tag = tag * 128 + (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
    }
    m_nTag = static_cast<int>(tag & 0x7FFFFFFF);
    if (p >= end) {
        m_nLength = 0;
        m_pContent = end;
        return true;
    }
    unsigned char b = *p++;
    std::int64_t length;
    if (b < 0x80) {
        length = b;
    } else if (b == 0x80) {
        m_nLength = -1;
        m_pContent = p;
        return true;
    } else {
        std::uint64_t v = 0;
        // Up to 127 length octets are consumed, but only the last eight remain in the 64-bit
        // value. Eight FF octets read as -1 and are treated as the indefinite form.
        for (int i = 0; i < (b & 0x7F); ++i) {
            v <<= 8;
            if (p < end)
                v |= *p++;
        }
        length = static_cast<std::int64_t>(v);
        if (length == -1) {
            m_nLength = -1;
            m_pContent = p;
            return true;
        }
    }
    std::int64_t left = end - p;
    // Keeps content plus length within the available bytes: 04 05 AA BB announces 5 but reports 2.
    if (length < 0 || length > left)
        length = left;
    m_nLength = length;
    m_pContent = p;
    return true;
}

const unsigned char* CScanner::Skip(const unsigned char* p, std::int64_t available) {
    if (!ReadHeader(p, available))
        return nullptr;
    if (m_nLength >= 0)
        return m_pContent + m_nLength;
    // Indefinite: walk inner elements, counting nested indefinite ones instead of recursing.
    const unsigned char* end = p + available;
    const unsigned char* pos = m_pContent;
    // Number of indefinite elements still waiting for their end marker. For 30 80 30 80 00 00 00
    // 00 it goes 1, 2, 1, 0, and the result is the position after all eight octets. Elements of
    // definite length are jumped over whole; without a final marker the walk stops at the end of
    // the input.
    std::int64_t open = 1;
    while (pos < end) {
        // A separate scanner reads the inner headers, so this object's fields still describe the
        // outer element afterwards.
        CScanner inner;
        if (!inner.ReadHeader(pos, end - pos))
            break;
        if (inner.m_nClass == 0 && !inner.m_nConstructed && inner.m_nTag == 0 && inner.m_nLength == 0) {
            pos = inner.m_pContent;
            if (--open == 0)
                break;
        } else if (inner.m_nLength < 0) {
            ++open;
            pos = inner.m_pContent;
        } else {
            pos = inner.m_pContent + inner.m_nLength;
        }
    }
    return pos;
}

} // namespace SIG
