/*
 * Holds the bytes of a font table and moves a cursor over them for big-endian access. The bytes
 * are either the table's own allocation or a block held through m_pShared, and m_pData points at
 * them in both cases. Code that frees or changes them therefore checks m_pShared first, and
 * changes go to a private copy made by Own. Multi-byte reads and writes are built from GetByte and
 * PutByte, so the bounds checks sit there alone.
 */
#include "fonts/truetype/table.h"

#include <cstring>

#include "base/trace.h"

namespace TTF {

CTable::~CTable() {
    if (m_pShared == nullptr)
        BSE::Free(m_pData);
}

bool CTable::Serialize(CTTF&) { return false; }

bool CTable::Parse(CTTF&) { return false; }

void CTable::SetSize(std::uint32_t size) {
    if (size == m_nSize)
        return;
    if (size == 0) {
        if (m_pShared == nullptr)
            BSE::Free(m_pData);
        m_pShared.reset();
        m_pData = nullptr;
        m_nSize = 0;
        return;
    }
    // A shared block must not be reallocated, since other tables may read it.
    Own();
    const std::uint32_t allocated = Padded(size);
    unsigned char* data = static_cast<unsigned char*>(BSE::ReallocateOrThrow(m_pData, allocated));
    // Growing from 5 to 6 allocates 8 and clears bytes 5 to 7; shrinking from 10 to 6 clears the
    // padding bytes 6 and 7.
    if (allocated > m_nSize)
        std::memset(data + m_nSize, 0, allocated - m_nSize);
    else
        std::memset(data + size, 0, allocated - size);
    m_pData = data;
    m_nSize = size;
}

void CTable::Free() {
    if (m_pShared == nullptr)
        BSE::Free(m_pData);
    m_pShared.reset();
    m_pData = nullptr;
    m_nSize = 0;
    m_nPosition = 0;
}

void CTable::Assign(const void* data, std::uint32_t size) {
    // The source must not lie in this table's own bytes, which are released before the copy.
    Free();
    SetSize(size);
    if (size != 0)
        std::memcpy(m_pData, data, size);
}

void CTable::Share(const std::shared_ptr<unsigned char>& block) {
    if (block == nullptr || block == m_pShared)
        return;
    if (m_pShared == nullptr)
        BSE::Free(m_pData);
    m_pShared = block;
    m_pData = block.get();
}

const std::shared_ptr<unsigned char>& CTable::GetShared() {
    if (m_pShared == nullptr && m_pData != nullptr) {
        // The block is a copy, so that a failed allocation leaves the table as it was.
        const std::uint32_t allocated = Padded(m_nSize);
        auto* data = static_cast<unsigned char*>(BSE::AllocateOrThrow(allocated));
        std::memcpy(data, m_pData, allocated);
        // If the control block cannot be allocated, shared_ptr itself calls the deleter on data.
        std::shared_ptr<unsigned char> block(data, [](unsigned char* p) { BSE::Free(p); }, CAllocator<unsigned char>());
        BSE::Free(m_pData);
        m_pShared = std::move(block);
        m_pData = data;
    }
    return m_pShared;
}

void CTable::Own() {
    if (m_pShared == nullptr)
        return;
    const std::uint32_t allocated = Padded(m_nSize);
    auto* data = static_cast<unsigned char*>(BSE::AllocateOrThrow(allocated));
    // Copied before the reset below, which frees the block if this was its last user.
    std::memcpy(data, m_pData, allocated);
    m_pData = data;
    m_pShared.reset();
}

std::uint8_t CTable::GetByte() {
    if (m_nPosition < m_nSize)
        return m_pData[m_nPosition++];
    if (m_nPosition != kOverrun) {
        BSE_TRACE("E", kTraceComponent, "GetByte() beyond table length");
        // No size exceeds this position, so later reads also return 0 but trace nothing.
        m_nPosition = kOverrun;
    }
    return 0;
}

std::uint16_t CTable::GetUShort() {
    // Read in a statement of its own, because the operands of | have no fixed order of evaluation.
    const std::uint16_t high = GetByte();
    return static_cast<std::uint16_t>((high << 8) | GetByte());
}

std::uint32_t CTable::GetULong() {
    const std::uint32_t high = GetUShort();
    return (high << 16) | GetUShort();
}

void CTable::PutByte(std::uint8_t value) {
    if (m_nPosition < m_nSize) {
        if (m_pShared != nullptr)
            Own();
        m_pData[m_nPosition++] = value;
        return;
    }
    BSE_TRACE("E", kTraceComponent, "PutByte() beyond table length");
}

void CTable::PutUShort(std::uint16_t value) {
    PutByte(static_cast<std::uint8_t>(value >> 8));
    PutByte(static_cast<std::uint8_t>(value));
}

void CTable::PutULong(std::uint32_t value) {
    PutUShort(static_cast<std::uint16_t>(value >> 16));
    PutUShort(static_cast<std::uint16_t>(value));
}

} // namespace TTF
