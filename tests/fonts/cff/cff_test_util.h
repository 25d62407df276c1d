// Helpers of the CFF tests: font sets built in memory, written to and read from bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fonts/cff/cff.h"
#include "fonts/cff/tables.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace cfftest {

using Bytes = std::vector<unsigned char>;

// Replaces the block's content with the bytes of b. An empty b passes a length of 0, and its data
// pointer may then be null.
inline void SetData(CFF::CData& d, const Bytes& b) {
    d.Assign(b.data(), b.size());
}

// The counterpart of SetData. The length is tested first so that no pointer arithmetic is done on
// a block without data.
inline Bytes ToBytes(const CFF::CData& d) {
    return d.len ? Bytes(d.data, d.data + d.len) : Bytes();
}

// A name-keyed font set of one font "Test" whose glyph i has SID i and the given
// charstrings, with the Standard encoding.
inline std::unique_ptr<CFF::CCFF> MakeFontSet(const std::vector<Bytes>& charStrings,
                                              const std::vector<Bytes>& subrs = {},
                                              const std::vector<Bytes>& globalSubrs = {}) {
    auto cff = std::make_unique<CFF::CCFF>();
    cff->names.SetCount(1);
    cff->names[0].Assign("Test", 4);
    // The counts of names and Top DICTs must agree: the reader refuses a set with fewer Top DICTs
    // than names.
    cff->topDicts.SetCount(1);
    // The dictionary is given its font set because SIDs and global subroutines belong to the set,
    // not to the font.
    auto* font = new CFF::CDictionary(cff.get());
    cff->fonts[0] = font;
    font->charStrings.SetCount(static_cast<int>(charStrings.size()));
    // The charset runs parallel to the charstrings, one SID per glyph, so both must have the same
    // length. With SID i for glyph i, glyph 0 is .notdef and glyph 1 is space.
    font->charset.resize(charStrings.size());
    for (std::size_t i = 0; i < charStrings.size(); ++i) {
        SetData(font->charStrings[static_cast<int>(i)], charStrings[i]);
        font->charset[i] = static_cast<std::uint16_t>(i);
    }
    font->subrs.SetCount(static_cast<int>(subrs.size()));
    for (std::size_t i = 0; i < subrs.size(); ++i)
        SetData(font->subrs[static_cast<int>(i)], subrs[i]);
    cff->globalSubrs.SetCount(static_cast<int>(globalSubrs.size()));
    for (std::size_t i = 0; i < globalSubrs.size(); ++i)
        SetData(cff->globalSubrs[static_cast<int>(i)], globalSubrs[i]);
    // The size is that of the destination array, so the table must be at least as long as the
    // font's encoding.
    std::memcpy(font->encoding, CFF::kStandardEncoding, sizeof font->encoding);
    return cff;
}

// Copies the whole stream from offset 0. The vector gets its full size first, because ReadAt fills
// memory that must already be there.
inline Bytes StreamBytes(BSE::CMemoryStream* memory) {
    Bytes out(static_cast<std::size_t>(memory->GetLength()));
    memory->ReadAt(0, out.data(), out.size());
    return out;
}

// Writes the font set; empty bytes when Write fails.
inline Bytes WriteBytes(CFF::CCFF& cff) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    bool ok;
    {
        // The inner scope releases the buffered stream before StreamBytes looks at the memory
        // stream. The result flag is declared outside so that it outlives the scope.
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get(), true));
        ok = cff.Write(out.Get());
    }
    return ok ? StreamBytes(memory.Get()) : Bytes();
}

// Reads a whole font set, with nothing deferred. With check set, the read also runs each glyph and
// repairs undefined strings, so the same bytes can pass without it and fail with it.
inline bool ReadBytes(CFF::CCFF& cff, const Bytes& bytes, bool check) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory.Get(), true));
    return cff.Read(in.Get(), check);
}

// An INDEX in bytes (offset size 1 for small data, else 2 or 4).
inline Bytes IndexBytes(const std::vector<Bytes>& entries) {
    // Offsets in an INDEX count from 1, so this sum is also the last offset, the largest one to be
    // stored. One entry of 254 bytes gives 255 and fits one byte; 255 bytes give 256 and need two.
    std::size_t total = 1;
    for (const Bytes& e : entries)
        total += e.size();
    Bytes out = {static_cast<unsigned char>(entries.size() >> 8), static_cast<unsigned char>(entries.size())};
    // An empty INDEX is the two count bytes alone, with no offset size and no offsets.
    if (entries.empty())
        return out;
    const int offSize = total < 256 ? 1 : total < 65536 ? 2 : 4;
    out.push_back(static_cast<unsigned char>(offSize));
    std::size_t offset = 1;
    // There is one offset more than there are entries, the last one marking the end of the data.
    // Entries of 2, 0 and 1 bytes give the offsets 1, 3, 3, 4.
    for (std::size_t i = 0; i <= entries.size(); ++i) {
        // Offsets are stored with the high byte first.
        for (int k = offSize - 1; k >= 0; --k)
            out.push_back(static_cast<unsigned char>(offset >> (8 * k)));
        if (i < entries.size())
            offset += entries[i].size();
    }
    for (const Bytes& e : entries)
        out.insert(out.end(), e.begin(), e.end());
    return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace cfftest
