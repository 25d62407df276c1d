// One line of a CMap as the document model's CMap consumers read it, and the extractor
// interface that hands such lines out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "docmodel/interfaces/extractor.h"

namespace DOC {

// One record per CMap line, passed by value. The code and destination pointers refer to
// buffers of the extractor that produced the entry; they stay valid until its next
// GetNext or its destruction.
struct CCmapEntry {
    enum EKind : std::int32_t {
        eEnd = 0,       // end of input; no further field is valid
        eCodeSpace = 1, // code-space range
        eCidRange = 2,  // CID range (also a single CID mapping)
        eNotdef = 3,    // notdef range
        eUnicode = 4,   // Unicode (bf) mapping
    };

    std::int32_t m_nKind = eEnd;
    const unsigned char* m_pLow = nullptr; // big-endian bytes as written
    std::size_t m_nLowLength = 0;
    const unsigned char* m_pHigh = nullptr; // equals the low code for single mappings
    std::size_t m_nHighLength = 0;
    // Kind 2: the CID of the low code; kind 3: the one CID of every code of the range.
    std::int32_t m_nValue = 0;
    // Kind 4: the destination string's bytes (UTF-16BE in a ToUnicode CMap).
    const unsigned char* m_pDestination = nullptr;
    std::size_t m_nDestinationLength = 0;

    bool IsValid() const { return m_nKind != eEnd; }
};

using ICmapExtractor = IExtractor<CCmapEntry>;

// What Reset of the CMap extractors raises: none of them can restart.
constexpr int kCmapExtractorNoReset = 1;

// A growable byte buffer that keeps its storage when its content is replaced.
class CCodeBuffer {
public:
    void Assign(const unsigned char* bytes, std::size_t n);
    unsigned char* GetData() { return m_pData; }
    const unsigned char* GetData() const { return m_pData; }
    std::size_t GetLength() const { return m_nLength; }

    CCodeBuffer() = default;
    ~CCodeBuffer();
    CCodeBuffer(const CCodeBuffer&) = delete;
    CCodeBuffer& operator=(const CCodeBuffer&) = delete;

private:
    static constexpr std::size_t kInline = 8;
    unsigned char m_aInline[kInline] = {};
    unsigned char* m_pData = m_aInline;
    std::size_t m_nLength = 0;
    std::size_t m_nCapacity = kInline;
};

} // namespace DOC
