// Copying one directory with its image data from a TIFF file into another.
#include <algorithm>
#include <vector>

#include "images/tiff/dictionary.h"

#include "base/trace.h"

namespace TIFF {

namespace {

constexpr std::uint16_t kStripOffsets = 273, kStripByteCounts = 279, kTileOffsets = 324,
                        kTileByteCounts = 325, kSubIFDs = 330, kPageNumber = 297, kBitsPerSample = 258,
                        kCompression = 259;

bool MakeEven(BSE::CBufferedOutputStream* out) {
    return (out->Tell() & 1) == 0 || out->WriteByte(0);
}

// The values of an offsets or byte-count entry, at most what the input can hold.
std::vector<std::uint32_t> ReadTable(const SEntry& e, BSE::CBufferedInputStream* in, int n) {
    std::vector<std::int32_t> values(static_cast<std::size_t>(std::max(n, 0)), -1);
    if (n > 0 && !e.GetIntegers(in, n, values.data()))
        std::fill(values.begin(), values.end(), -1);
    return std::vector<std::uint32_t>(values.begin(), values.end());
}

// Copies nCount bytes at nOffset of the input; bytes the input does not hold read as 0xFF.
// With bSwap the data are nSize-byte numbers turned from the input's byte order into the
// output's.
bool CopyBytes(BSE::CBufferedInputStream* in, BSE::CBufferedOutputStream* out, std::uint32_t nOffset,
               std::uint64_t nCount, int nSize, bool bSwap) {
    bool ok = true;
    const bool positioned = in != nullptr && in->Seek(static_cast<std::int64_t>(nOffset));
    if (!bSwap || nSize < 2) {
        unsigned char buffer[4096];
        while (nCount > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(nCount, sizeof buffer));
            std::size_t got = positioned ? in->ReadAll(buffer, want) : 0;
            std::fill(buffer + got, buffer + want, 0xFF);
            if (got < want)
                got = want;
            ok = out->WriteAll(buffer, got) && ok;
            nCount -= got;
        }
        return ok;
    }
    for (std::uint64_t done = 0; done < nCount; done += static_cast<std::uint64_t>(nSize)) {
        if (nSize == 2)
            ok = WriteUInt16(out, positioned ? ReadUInt16Filled(in) : 0xFFFFu) && ok;
        else
            ok = out->WriteUInt32(positioned ? ReadUInt32Filled(in) : 0xFFFFFFFFu) && ok;
    }
    return ok;
}

} // namespace

bool CDictionary::Copy(const CDictionary& source, BSE::CBufferedOutputStream* pOutput, BSE::CBufferedInputStream* pInput,
                       int nPageNumber) {
    if (source.m_entries.empty() || pOutput == nullptr)
        return false;
    const std::int64_t inputLength = pInput != nullptr ? pInput->GetLength() : 0;
    const bool swapOrder = pInput != nullptr && pInput->m_bBigEndian != pOutput->m_bBigEndian;
    int bits = 1;
    if (const SEntry* e = source.Find(kBitsPerSample)) {
        std::int32_t values[8] = {};
        if (e->GetIntegers(pInput, 8, values) && values[0] > 0)
            bits = values[0];
    }
    const SEntry* compressionEntry = source.Find(kCompression);
    const std::uint32_t compression = compressionEntry != nullptr ? compressionEntry->m_nValue : 0;
    const bool uncompressed = compression == 0 || compression == 1;
    if (swapOrder && !uncompressed && bits > 8) {
        // Compressed multi-byte samples decode in the byte order of the file that holds
        // them: copied unchanged into a file of the other order they would read as other
        // numbers.
        BSE_TRACE("D", "CDictionary::Copy", "compressed samples of more than 8 bits need the source's byte order");
        return false;
    }
    bool ok = true;

    // The image data: strips, then tiles.
    struct SPieces {
        std::uint16_t offsetsTag, countsTag;
        std::vector<std::uint32_t> offsets, counts;
    } pieces[2] = {{kStripOffsets, kStripByteCounts, {}, {}}, {kTileOffsets, kTileByteCounts, {}, {}}};
    for (SPieces& p : pieces) {
        const SEntry* offsets = source.Find(p.offsetsTag);
        const SEntry* counts = source.Find(p.countsTag);
        if (offsets == nullptr || counts == nullptr)
            continue;
        // No more pieces than the input has room for entries.
        const std::int64_t room = std::max<std::int64_t>(inputLength / 2, 1);
        const int n = static_cast<int>(std::min<std::int64_t>({offsets->m_nCount, counts->m_nCount, room}));
        if (n <= 0)
            continue;
        const std::vector<std::uint32_t> old = ReadTable(*offsets, pInput, n);
        p.counts = ReadTable(*counts, pInput, n);
        p.offsets.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            ok = MakeEven(pOutput) && ok;
            const std::int64_t at = pOutput->Tell();
            if (at < 0 || at > 0xFFFFFFFFll)
                return false;
            p.offsets[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(at);
            // A count beyond the input's end copies only what the input holds.
            std::uint64_t count = p.counts[static_cast<std::size_t>(i)];
            const std::uint64_t from = old[static_cast<std::size_t>(i)];
            const std::uint64_t available = static_cast<std::uint64_t>(inputLength) > from ? static_cast<std::uint64_t>(inputLength) - from : 0;
            if (count > available) {
                count = available;
                p.counts[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(count);
            }
            const bool swap = uncompressed && swapOrder && (bits == 16 || bits == 32);
            ok = CopyBytes(pInput, pOutput, old[static_cast<std::size_t>(i)], count, bits / 8, swap) && ok;
        }
    }

    // The entries.
    m_entries.clear();
    for (const SEntry& e : source.m_entries) {
        if (e.m_nTag == kSubIFDs)
            continue;
        SEntry copy = e;
        copy.m_pErrorContext = m_pErrorContext;
        const std::vector<std::uint32_t>* table = nullptr;
        for (const SPieces& p : pieces) {
            if (!p.offsets.empty() && e.m_nTag == p.offsetsTag)
                table = &p.offsets;
            else if (!p.offsets.empty() && e.m_nTag == p.countsTag)
                table = &p.counts;
        }
        if (table != nullptr) {
            // LONG entries of the new values (a SHORT entry could not hold them).
            copy.m_nType = eTypeLong;
            copy.m_nCount = static_cast<std::int32_t>(table->size());
            if (table->size() == 1) {
                copy.m_nValue = (*table)[0];
            } else {
                ok = MakeEven(pOutput) && ok;
                copy.m_nValue = static_cast<std::uint32_t>(pOutput->Tell());
                for (std::uint32_t v : *table)
                    ok = pOutput->WriteUInt32(v) && ok;
            }
        } else if (e.GetOutOfLineBytes() > 0) {
            const int size = GetTypeSize(e.m_nType);
            std::uint64_t bytes = static_cast<std::uint64_t>(e.GetOutOfLineBytes());
            const std::uint64_t available = static_cast<std::uint64_t>(inputLength) > e.m_nValue ? static_cast<std::uint64_t>(inputLength) - e.m_nValue : 0;
            if (bytes > available) {
                // Values beyond the end of the input: as many whole values as it holds.
                copy.m_nCount = static_cast<std::int32_t>(available / static_cast<std::uint64_t>(size));
                bytes = static_cast<std::uint64_t>(copy.m_nCount) * static_cast<std::uint64_t>(size);
            }
            ok = MakeEven(pOutput) && ok;
            copy.m_nValue = static_cast<std::uint32_t>(pOutput->Tell());
            if (size == 8 && swapOrder && e.m_nType == eTypeDouble) {
                // A double turned around as a whole: its two halves trade places.
                const bool positioned = pInput->Seek(static_cast<std::int64_t>(e.m_nValue));
                for (std::uint64_t k = 0; k < bytes; k += 8) {
                    const std::uint32_t first = positioned ? ReadUInt32Filled(pInput) : 0xFFFFFFFFu;
                    const std::uint32_t second = positioned ? ReadUInt32Filled(pInput) : 0xFFFFFFFFu;
                    ok = pOutput->WriteUInt32(second) && ok;
                    ok = pOutput->WriteUInt32(first) && ok;
                }
            } else {
                ok = CopyBytes(pInput, pOutput, e.m_nValue, bytes, size == 8 ? 4 : size, swapOrder) && ok;
            }
        } else if (e.m_nTag == kPageNumber && nPageNumber >= 0) {
            copy.m_nType = eTypeShort;
            copy.m_nCount = 2;
            copy.m_nValue = static_cast<std::uint32_t>(nPageNumber & 0xFFFF) << 16;
        }
        m_entries.push_back(copy);
    }
    return Write(pOutput) && ok && pOutput->IsValid();
}

} // namespace TIFF
