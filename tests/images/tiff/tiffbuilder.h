// Builds small TIFF files in memory for the tests: a header in either byte order, data
// blocks, and directories linked into a chain.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/object.h"
#include "images/tiff/document.h"
#include "streams/memorystream.h"

namespace tifftest {

using Bytes = std::vector<unsigned char>;

// One directory entry ready to be written. AddIFD copies value as it stands, so it must hold
// exactly four bytes; any other length would shift every entry after it.
struct SField {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    Bytes value; // the 4 bytes of the value field, in file order
};

// Offsets handed out here are absolute positions in m_bytes, so bytes are only appended or
// overwritten in place. Data goes in before the directory that points to it, because a field
// carries the finished offset.
class CTiffBuilder {
public:
    explicit CTiffBuilder(bool bigEndian = false) : m_bBigEndian(bigEndian) {
        m_bytes = {static_cast<unsigned char>(bigEndian ? 'M' : 'I'), static_cast<unsigned char>(bigEndian ? 'M' : 'I')};
        Put16(m_bytes, 42);
        Put32(m_bytes, 0);
        // Position 4 is the header's first-directory field, after the two order marks and the 42.
        // Starting here lets AddIFD link the first directory the same way as later ones.
        m_nLink = 4;
    }

    bool BigEndian() const { return m_bBigEndian; }

    // Only the low 16 bits are kept: 0x12345 is stored as 23 45 in big-endian order and as 45 23
    // in little-endian.
    void Put16(Bytes& b, std::uint32_t v) const {
        if (m_bBigEndian) {
            b.push_back(static_cast<unsigned char>(v >> 8));
            b.push_back(static_cast<unsigned char>(v));
        } else {
            b.push_back(static_cast<unsigned char>(v));
            b.push_back(static_cast<unsigned char>(v >> 8));
        }
    }
    void Put32(Bytes& b, std::uint32_t v) const {
        if (m_bBigEndian) {
            Put16(b, v >> 16);
            Put16(b, v & 0xFFFF);
        } else {
            Put16(b, v & 0xFFFF);
            Put16(b, v >> 16);
        }
    }
    // Overwrites and never grows the buffer, so at + 4 must not exceed its size.
    void Patch32(std::size_t at, std::uint32_t v) {
        Bytes b;
        Put32(b, v);
        std::copy(b.begin(), b.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }

    // Appends data at an even offset and answers the offset.
    std::uint32_t AddData(const Bytes& data) {
        // TIFF wants offsets on a word boundary. Nine bytes placed at 8 end at 17, so a pad byte
        // moves the next block to 18.
        if (m_bytes.size() & 1)
            m_bytes.push_back(0);
        const std::uint32_t at = static_cast<std::uint32_t>(m_bytes.size());
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
        return at;
    }
    std::uint32_t AddShorts(const std::vector<std::uint32_t>& v) {
        Bytes b;
        for (std::uint32_t x : v)
            Put16(b, x);
        return AddData(b);
    }
    std::uint32_t AddLongs(const std::vector<std::uint32_t>& v) {
        Bytes b;
        for (std::uint32_t x : v)
            Put32(b, x);
        return AddData(b);
    }

    // The number fills the first two bytes of the field in both byte orders. Writing it with Put32
    // would put it in the last two of a big-endian file, and a reader would see 0.
    SField Short(std::uint16_t tag, std::uint32_t v) const {
        Bytes b;
        Put16(b, v);
        Put16(b, 0);
        return {tag, 3, 1, b};
    }
    SField Long(std::uint16_t tag, std::uint32_t v) const {
        Bytes b;
        Put32(b, v);
        return {tag, 4, 1, b};
    }
    // An entry whose value field is an offset (or any 32-bit number).
    SField At(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t offset) const {
        Bytes b;
        Put32(b, offset);
        return {tag, type, count, b};
    }
    // Two shorts fit in the four-byte field; three need six bytes, so they go to a data block and
    // the field holds its offset.
    SField Shorts(std::uint16_t tag, const std::vector<std::uint32_t>& v) {
        if (v.size() <= 2) {
            Bytes b;
            for (std::uint32_t x : v)
                Put16(b, x);
            b.resize(4, 0);
            return {tag, 3, static_cast<std::uint32_t>(v.size()), b};
        }
        return At(tag, 3, static_cast<std::uint32_t>(v.size()), AddShorts(v));
    }
    SField Longs(std::uint16_t tag, const std::vector<std::uint32_t>& v) {
        if (v.size() == 1)
            return Long(tag, v[0]);
        return At(tag, 4, static_cast<std::uint32_t>(v.size()), AddLongs(v));
    }
    SField Rational(std::uint16_t tag, std::uint32_t num, std::uint32_t den) {
        return At(tag, 5, 1, AddLongs({num, den}));
    }
    // The bytes are taken in file order without swapping; a shorter field is padded with zeros and
    // a longer one cut to four. count is not checked against them.
    SField Bytes4(std::uint16_t tag, std::uint16_t type, std::uint32_t count, Bytes field) const {
        field.resize(4, 0);
        return {tag, type, count, field};
    }

    // Writes a directory (entries as given, not sorted) and links it from the previous
    // next-IFD field; answers its offset.
    std::uint32_t AddIFD(const std::vector<SField>& fields, bool link = true) {
        if (m_bytes.size() & 1)
            m_bytes.push_back(0);
        const std::uint32_t at = static_cast<std::uint32_t>(m_bytes.size());
        Put16(m_bytes, static_cast<std::uint32_t>(fields.size()));
        for (const SField& f : fields) {
            Put16(m_bytes, f.tag);
            Put16(m_bytes, f.type);
            Put32(m_bytes, f.count);
            m_bytes.insert(m_bytes.end(), f.value.begin(), f.value.end());
        }
        // Must come before the closing Put32, while the size is still the position of the next-IFD
        // field: nine entries put it at + 2 + 9 * 12 = at + 110. An unlinked directory leaves
        // m_nLink alone and is reachable only through the returned offset.
        if (link) {
            Patch32(m_nLink, at);
            m_nLink = m_bytes.size();
        }
        // Zero ends the chain until a later linked directory patches it.
        Put32(m_bytes, 0);
        return at;
    }
    // The position of the last directory's next-IFD field.
    std::size_t LastLink() const { return m_nLink; }

    // A simple uncompressed strip image: fields for width, height, bits, samples,
    // photometric, one strip holding the data.
    std::vector<SField> Image(int width, int height, int bits, int samples, int photometric,
                              const Bytes& data, int compression = 1) {
        const std::uint32_t offset = AddData(data);
        // Tags are listed in ascending order, as TIFF requires; AddIFD does not sort, so extra
        // fields must be inserted in their place.
        std::vector<SField> f = {Long(256, width), Long(257, height)};
        if (samples == 1)
            f.push_back(Short(258, bits));
        else
            f.push_back(Shorts(258, std::vector<std::uint32_t>(static_cast<std::size_t>(samples), bits)));
        f.push_back(Short(259, compression));
        f.push_back(Short(262, photometric));
        f.push_back(Long(273, offset));
        f.push_back(Short(277, samples));
        f.push_back(Long(278, height));
        // The real size of data, not one computed from the dimensions, so compressed or short
        // strips are recorded as they are.
        f.push_back(Long(279, static_cast<std::uint32_t>(data.size())));
        return f;
    }

    const Bytes& GetBytes() const { return m_bytes; }
    // Edits that change the length before m_nLink leave it pointing at the wrong bytes for the
    // next AddIFD.
    Bytes& MutableBytes() { return m_bytes; }

    BSE::CObjectPtr<TIFF::CDocument> Open() const {
        BSE::CObjectPtr<BSE::CMemoryStream> mem(new BSE::CMemoryStream(m_bytes.data(), m_bytes.size()));
        return BSE::CObjectPtr<TIFF::CDocument>(new TIFF::CDocument(mem, nullptr, false));
    }

private:
    bool m_bBigEndian;
    Bytes m_bytes;
    // An index rather than a pointer, so it stays valid when m_bytes reallocates.
    std::size_t m_nLink;
};

// Reads a whole stream (at most limit bytes).
inline Bytes ReadAll(BSE::IBasicStream<unsigned char>* s, std::size_t chunk = 4096, std::size_t limit = 1 << 26) {
    Bytes out;
    if (s == nullptr)
        return out;
    Bytes buf(chunk);
    while (out.size() < limit) {
        // A short read does not end the loop, only a read of zero does; chunk must therefore be
        // above zero.
        const std::size_t got = s->Read(buf.data(), buf.size());
        if (got == 0)
            break;
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return out;
}

} // namespace tifftest
