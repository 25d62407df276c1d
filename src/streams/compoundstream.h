// A read-only concatenation of part streams, read one after the other, each
// from its start, with a separator text between the parts.
#pragma once

#include <string>
#include <vector>

#include "base/object.h"
#include "streams/stream.h"

namespace BSE {

class CCompoundStream : public CObject, public IBasicStream<unsigned char> {
public:
    explicit CCompoundStream(const char* separator = nullptr);

    // Sets the part at the index; -1 (or the count) appends. False, and nothing
    // changed, for a null or invalid part or an index out of range.
    bool SetStream(IBasicStream<unsigned char>* part, int index);
    int GetCount() const { return static_cast<int>(m_parts.size()); }
    // A part whose read fails ends there and the next part follows (as readers read the
    // streams of a content array, each to where it can be read), instead of the failure ending
    // the whole stream.
    void SetPassOverFailedParts(bool b) { m_bPassOverFailedParts = b; }

    bool IsValid() const override { return true; }
    // The parts' lengths and separators, -1 when a part's length is unknown.
    std::int64_t GetLength() override;
    bool IsReReadable() override { return true; }
    bool Reset() override;
    std::int64_t Tell() override { return m_nPosition; }
    bool Seek(std::int64_t position) override;
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override;

protected:
    ~CCompoundStream() override = default;

private:
    std::string m_separator;
    std::vector<CObjectPtr<IBasicStream<unsigned char>>> m_parts;
    std::size_t m_nPart = 0;      // the part being read
    bool m_bStarted = false;      // the current part was reset to its start
    bool m_bInSeparator = false;  // the separator after the current part is being read
    bool m_bPassOverFailedParts = false;
    std::size_t m_nSeparatorPos = 0;
    std::int64_t m_nPosition = 0;
};

} // namespace BSE
