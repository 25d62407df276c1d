// Test helpers for the stream tests: a configurable source/sink stream, an error
// context that records what it receives, and small data helpers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/errorcontext.h"
#include "base/object.h"
#include "streams/stream.h"
#include "../common/env_guard.h"

namespace pdfa_test {

using Bytes = std::vector<unsigned char>;

inline Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline std::string ToString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline Bytes RandomBytes(std::size_t n, unsigned seed = 1) {
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<unsigned char>(gen());
    return out;
}

// Reads the rest of a stream through Read in chunks of the given size.
inline Bytes ReadRest(BSE::IBasicStream<unsigned char>* stream, std::size_t chunk = 777) {
    Bytes out;
    Bytes buffer(chunk);
    for (;;) {
        const std::size_t got = stream->Read(buffer.data(), buffer.size());
        if (got == 0)
            return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    }
}

// A stream over given bytes with knobs: whether it can be reset and positioned,
// whether it tells its length, its block size, a read error after some bytes, a
// cap on each read and on each write, and a record of the sizes written.
class CTestStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    explicit CTestStream(Bytes data = {}) : m_data(std::move(data)) {}

    bool m_bRewindable = true;
    bool m_bKnownLength = true;
    std::size_t m_nBlockSize = BSE::kDefaultBlockSize;
    std::int64_t m_nFailAfter = -1;  // ReadEx answers -1 once this many bytes were read
    std::size_t m_nMaxRead = 0;      // 0: no cap
    std::int64_t m_nAcceptBytes = -1; // Write takes nothing beyond this many bytes in all
    std::vector<std::size_t> m_writes;
    Bytes m_written;
    int m_nResets = 0;

    bool IsValid() const override { return m_bValid; }
    void SetValid(bool valid) { m_bValid = valid; }
    std::int64_t GetLength() override {
        return m_bKnownLength ? static_cast<std::int64_t>(m_data.size()) : -1;
    }
    bool IsReReadable() override { return m_bRewindable; }
    bool Reset() override {
        ++m_nResets;
        if (!m_bRewindable)
            return m_nPosition == 0;
        m_nPosition = 0;
        return true;
    }
    // A stream without data is an append-only sink whose position is the count written.
    std::int64_t Tell() override {
        return static_cast<std::int64_t>(m_data.empty() ? m_written.size() : m_nPosition);
    }
    bool Seek(std::int64_t position) override {
        if (m_data.empty())
            return position == static_cast<std::int64_t>(m_written.size());
        if (!m_bRewindable || position < 0 || position > static_cast<std::int64_t>(m_data.size()))
            return false;
        m_nPosition = static_cast<std::size_t>(position);
        return true;
    }
    std::size_t GetBlockSize() override { return m_nBlockSize; }
    std::size_t Read(unsigned char* buffer, std::size_t n) override {
        const std::ptrdiff_t got = ReadEx(buffer, n);
        return got < 0 ? 0 : static_cast<std::size_t>(got);
    }
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override {
        if (m_nFailAfter >= 0 && static_cast<std::int64_t>(m_nPosition) >= m_nFailAfter)
            return -1;
        if (m_nFailAfter >= 0)
            n = std::min<std::size_t>(n, static_cast<std::size_t>(m_nFailAfter) - m_nPosition);
        if (m_nMaxRead != 0)
            n = std::min(n, m_nMaxRead);
        n = std::min(n, m_data.size() - m_nPosition);
        if (n > 0)
            std::memcpy(buffer, m_data.data() + m_nPosition, n);
        m_nPosition += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    std::size_t Write(const unsigned char* data, std::size_t n) override {
        if (m_nAcceptBytes >= 0) {
            const auto room = static_cast<std::size_t>(
                std::max<std::int64_t>(0, m_nAcceptBytes - static_cast<std::int64_t>(m_written.size())));
            n = std::min(n, room);
            if (n == 0)
                return 0;
        }
        m_writes.push_back(n);
        m_written.insert(m_written.end(), data, data + n);
        return n;
    }

    const Bytes& Data() const { return m_data; }

protected:
    ~CTestStream() override = default;

private:
    Bytes m_data;
    std::size_t m_nPosition = 0;
    bool m_bValid = true;
};

// An error context that keeps the codes of the errors it receives.
class CRecordingContext : public BSE::CBasicErrorContext {
public:
    void OnReportError(BSE::IError* error) override {
        if (BSE::IsNull(error))
            return;
        m_codes.push_back(error->GetCode());
        auto* ctxError = dynamic_cast<BSE::CContextError*>(error);
        if (ctxError != nullptr) {
            const unsigned short* file = ctxError->GetText("file");
            std::string text;
            for (; file != nullptr && *file != 0; ++file)
                text += static_cast<char>(*file);
            m_files.push_back(text);
        }
        BSE::DeleteError(error);
    }
    std::vector<std::uint32_t> m_codes;
    std::vector<std::string> m_files;
};



} // namespace pdfa_test
