// Buffered inputs of the PD layer's tokenizer, each with one saved position for look-ahead.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/limits.h"
#include "linearizer/pdstring.h"

class PDFile;

// The tokenizer takes m_data[m_pos++] while m_pos is below m_limit and calls FillBuffer
// otherwise.
class PDInput {
public:
    virtual ~PDInput() = default;
    virtual bool AtEnd() = 0;
    virtual void SavePosition() = 0;
    virtual void RestorePosition() = 0;
    virtual void DropPosition() = 0;
    // True when new bytes are available at m_pos.
    virtual bool FillBuffer() = 0;
    // The offset of the next byte from the start of the source.
    virtual std::int64_t Tell() const = 0;
    // Bytes left in the source after the next byte to read (buffered ones included).
    virtual std::int64_t Remaining() const = 0;
    // Up to n bytes into out; the count read.
    virtual std::int64_t ReadBlock(unsigned char* out, std::int64_t n);

    // The next byte, or -1 at the end.
    int GetByte() {
        if (m_pos < m_limit || FillBuffer())
            return m_data[m_pos++];
        return -1;
    }

    const unsigned char* m_data = nullptr;
    std::int32_t m_pos = 0;
    std::int32_t m_limit = 0;
};

// Reads an input PDFile from its current position in blocks of 1,024 bytes. A saved
// position survives a refill while it lies at most kPDLookaheadBytes back.
class PDFileInput : public PDInput {
public:
    static constexpr int kBlock = 1024;
    static constexpr int kBufferSize = kBlock + kPDLookaheadBytes;

    explicit PDFileInput(PDFile* file);
    bool AtEnd() override;
    void SavePosition() override { m_saved = m_pos; }
    void RestorePosition() override;
    void DropPosition() override { m_saved = -1; }
    bool FillBuffer() override;
    std::int64_t Tell() const override { return m_start + m_total + m_pos; }
    std::int64_t Remaining() const override;
    std::int64_t ReadBlock(unsigned char* out, std::int64_t n) override;

private:
    std::int64_t ReadFile(unsigned char* out, std::int64_t n);

    PDFile* m_file;
    std::int64_t m_start;     // the file offset where reading started
    std::int64_t m_total = 0; // offset of m_data[0] from there
    std::int32_t m_saved = -1;
    unsigned char m_buffer[kBufferSize + 1];
};

// A block of memory (kept by the caller).
class PDBufferInput : public PDInput {
public:
    static constexpr std::int64_t kWindow = 1000000000;

    PDBufferInput(const void* data, std::int64_t length);
    bool AtEnd() override;
    void SavePosition() override;
    void RestorePosition() override { m_pos = 0; }
    void DropPosition() override {}
    bool FillBuffer() override;
    std::int64_t Tell() const override { return m_offset + m_pos; }
    std::int64_t Remaining() const override { return m_length - (m_offset + m_pos); }

private:
    const unsigned char* m_base;
    std::int64_t m_length;
    std::int64_t m_offset = 0; // of the window in the block
};

// A PDString; at its end a single space is presented so that the last token is ended.
class BufInput : public PDInput {
public:
    explicit BufInput(const PDString& text);
    bool AtEnd() override { return m_pos >= m_limit; }
    void SavePosition() override { m_saved = m_pos; }
    void RestorePosition() override { m_pos = m_saved; }
    void DropPosition() override {}
    bool FillBuffer() override;
    std::int64_t Tell() const override { return m_pos; }
    std::int64_t Remaining() const override { return m_limit - m_pos; }

private:
    std::int32_t m_saved = 0;
};

// Thin wrappers over stdio.
class PDFileInputStream {
public:
    virtual ~PDFileInputStream() { Close(); }
    int Open(const char* path);
    void Close();
    virtual std::int64_t Read(void* out, std::int64_t n);

private:
    std::FILE* m_file = nullptr;
};

class PDFileOutputStream {
public:
    virtual ~PDFileOutputStream() { Close(); }
    int Open(const char* path);
    void Close();
    virtual std::int64_t Write(const void* data, std::int64_t n);

private:
    std::FILE* m_file = nullptr;
};
