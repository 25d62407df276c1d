// The member fonts of a TrueType collection: where each member's offset table lies and
// the names that select it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/memory.h"
#include "base/string.h"

namespace BSE {
class CBufferedInputStream;
}

namespace PDF {

class CTrueTypeCollection {
public:
    struct SEntry {
        std::uint64_t m_nOffset = 0; // the member's offset table in the file
        std::int64_t m_nIndex = 0;   // its place in the collection header
        BSE::CBasicString<unsigned short> m_name;
        std::vector<BSE::CBasicString<unsigned short>> m_aOtherNames;
    };

    // The members that have a usable name table; empty when the data is no collection
    // or its header claims more members than the file can hold.
    explicit CTrueTypeCollection(BSE::CBufferedInputStream* stream);
    virtual ~CTrueTypeCollection();

    // The first member whose main or other name equals the name, spaces ignored on both
    // sides (null: the first member); null when none matches (traced).
    const SEntry* Find(const unsigned short* name) const;

    std::size_t GetCount() const { return m_aEntries.GetCount(); }
    const SEntry& operator[](std::size_t i) const { return m_aEntries[i]; }
    void SetSize(std::size_t count, bool release);
    void Reserve(std::size_t count) { m_aEntries.Reserve(count); }

private:
    BSE::CObjectBuffer<SEntry, false, 56> m_aEntries;
};

} // namespace PDF
