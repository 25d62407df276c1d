#include "linearizer/pdinput.h"

#include <cerrno>
#include <cstring>

#include "linearizer/pdfile.h"

std::int64_t PDInput::ReadBlock(unsigned char* out, std::int64_t n) {
    std::int64_t got = 0;
    while (got < n) {
        if (m_pos >= m_limit && !FillBuffer())
            break;
        std::int64_t k = m_limit - m_pos;
        if (k > n - got)
            k = n - got;
        std::memcpy(out + got, m_data + m_pos, static_cast<std::size_t>(k));
        m_pos += static_cast<std::int32_t>(k);
        got += k;
    }
    return got;
}

// ---------------------------------------------------------------------------------------------

PDFileInput::PDFileInput(PDFile* file) : m_file(file), m_start(file != nullptr ? file->TellLow() : 0) {
    m_data = m_buffer;
    m_buffer[0] = 0;
}

std::int64_t PDFileInput::ReadFile(unsigned char* out, std::int64_t n) {
    if (m_file == nullptr || n <= 0)
        return 0;
    const std::int64_t got = m_file->ReadLow(out, n);
    return got < 0 ? 0 : got;
}

bool PDFileInput::AtEnd() { return m_pos >= m_limit && (m_file == nullptr || m_file->AtEndLow()); }

std::int64_t PDFileInput::Remaining() const {
    if (m_file == nullptr)
        return m_limit - m_pos;
    std::int64_t left = m_file->SizeLow() - m_file->TellLow();
    if (left < 0)
        left = 0;
    return left + (m_limit - m_pos);
}

void PDFileInput::RestorePosition() {
    if (m_saved < 0)
        return;
    m_pos = m_saved;
    m_saved = -1;
    if (m_limit > kBlock) {
        std::memmove(m_buffer, m_buffer + m_pos, static_cast<std::size_t>(m_limit - m_pos));
        m_limit -= m_pos;
        m_total += m_pos;
        m_pos = 0;
    }
}

bool PDFileInput::FillBuffer() {
    if (m_pos < m_limit)
        return true;
    if (m_saved >= 0 && m_pos - m_saved > kPDLookaheadBytes) {
        PDReport("FillBuffer: auto-disable restore mark\n");
        m_saved = -1;
    }
    if (m_saved >= 0) {
        if (m_saved > kBlock / 2) {
            const std::int32_t moved = m_pos - m_saved;
            std::memmove(m_buffer, m_buffer + m_saved, static_cast<std::size_t>(moved));
            m_total += m_saved;
            m_saved = 0;
            m_pos = m_limit = moved;
        }
        const std::int64_t got = ReadFile(m_buffer + m_limit, kBufferSize - m_limit);
        if (got > 0) {
            m_limit += static_cast<std::int32_t>(got);
            return true;
        }
        m_buffer[m_limit] = '\n';
        return false;
    }
    m_total += m_pos;
    m_pos = 0;
    const std::int64_t got = ReadFile(m_buffer, kBlock);
    m_limit = static_cast<std::int32_t>(got);
    if (got <= 0) {
        m_buffer[0] = 0;
        return false;
    }
    return true;
}

std::int64_t PDFileInput::ReadBlock(unsigned char* out, std::int64_t n) {
    std::int64_t got = 0;
    const std::int64_t buffered = m_limit - m_pos;
    if (buffered > 0) {
        got = buffered < n ? buffered : n;
        std::memcpy(out, m_data + m_pos, static_cast<std::size_t>(got));
        m_pos += static_cast<std::int32_t>(got);
    }
    if (got < n && m_saved < 0 && n - got >= kBlock) {
        // Large blocks go straight from the file; the buffer is empty afterwards.
        const std::int64_t direct = ReadFile(out + got, n - got);
        m_total += m_limit + direct;
        m_pos = m_limit = 0;
        got += direct;
    }
    if (got < n)
        got += PDInput::ReadBlock(out + got, n - got);
    return got;
}

// ---------------------------------------------------------------------------------------------

PDBufferInput::PDBufferInput(const void* data, std::int64_t length)
    : m_base(static_cast<const unsigned char*>(data)), m_length(data != nullptr && length > 0 ? length : 0) {
    m_data = m_base;
    m_limit = static_cast<std::int32_t>(m_length < kWindow ? m_length : kWindow);
}

bool PDBufferInput::AtEnd() { return m_length == 0 || m_offset + m_pos >= m_length; }

void PDBufferInput::SavePosition() {
    m_offset += m_pos;
    m_data = m_base + m_offset;
    m_pos = 0;
    const std::int64_t rest = m_length - m_offset;
    m_limit = static_cast<std::int32_t>(rest < kWindow ? rest : kWindow);
}

bool PDBufferInput::FillBuffer() {
    if (m_pos < m_limit)
        return true;
    if (m_offset + m_pos >= m_length)
        return false;
    SavePosition();
    return m_limit > 0;
}

// ---------------------------------------------------------------------------------------------

BufInput::BufInput(const PDString& text) {
    m_data = reinterpret_cast<const unsigned char*>(text.Data());
    m_limit = text.Length();
}

// At the end the scanner presents a space of its own, so that the last token is ended.
bool BufInput::FillBuffer() { return m_pos < m_limit; }

// ---------------------------------------------------------------------------------------------

int PDFileInputStream::Open(const char* path) {
    Close();
    m_file = std::fopen(path, "rb");
    return m_file != nullptr ? 0 : errno;
}

void PDFileInputStream::Close() {
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = nullptr;
}

std::int64_t PDFileInputStream::Read(void* out, std::int64_t n) {
    return m_file == nullptr || n <= 0 ? 0 : static_cast<std::int64_t>(std::fread(out, 1, static_cast<std::size_t>(n), m_file));
}

int PDFileOutputStream::Open(const char* path) {
    Close();
    m_file = std::fopen(path, "wb");
    return m_file != nullptr ? 0 : errno;
}

void PDFileOutputStream::Close() {
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = nullptr;
}

std::int64_t PDFileOutputStream::Write(const void* data, std::int64_t n) {
    return m_file == nullptr || n <= 0 ? 0 : static_cast<std::int64_t>(std::fwrite(data, 1, static_cast<std::size_t>(n), m_file));
}
