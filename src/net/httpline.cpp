#include "net/httpline.h"

#include <cstring>

#include "net/tcpstream.h"
#include "streams/codecchars.h"

namespace BSE {

namespace {

// The next byte, refilling the buffer when it is used up.
EHttpLine Peek(CTCPInputStream& in) {
    if (in.m_position < in.m_count)
        return EHttpLine::eLine;
    if (!in.Fill())
        return EHttpLine::eError;
    return in.m_count == 0 ? EHttpLine::eEnd : EHttpLine::eLine;
}

} // namespace

EHttpLine ReadHttpLine(CTCPInputStream& in, std::string& line, std::size_t maxLength) {
    line.clear();
    for (;;) {
        EHttpLine state = Peek(in);
        if (state != EHttpLine::eLine)
            return state;
        // Plain bytes up to the next CR in one piece.
        const unsigned char* begin = in.m_buffer + in.m_position;
        std::size_t available = in.m_count - in.m_position;
        const std::size_t room = maxLength - line.size();
        if (available > room)
            available = room;
        const void* cr = std::memchr(begin, '\r', available);
        const std::size_t plain = cr != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - begin)
                                                : available;
        line.append(reinterpret_cast<const char*>(begin), plain);
        in.m_position += plain;
        if (line.size() >= maxLength)
            return EHttpLine::eLine;
        if (cr == nullptr)
            continue;
        ++in.m_position; // the CR
        state = Peek(in);
        if (state == EHttpLine::eError)
            return state;
        if (state == EHttpLine::eEnd)
            return EHttpLine::eLine; // CR at the end completes the line
        if (in.m_buffer[in.m_position] == '\n') {
            ++in.m_position;
            return EHttpLine::eLine;
        }
        line += '\r';
        line += static_cast<char>(in.m_buffer[in.m_position++]);
        if (line.size() >= maxLength)
            return EHttpLine::eLine;
    }
}

bool ParseHttpLength(const char* text, std::size_t length, std::uint64_t& value) {
    std::size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::uint64_t v = 0;
    std::size_t digits = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        if (v > (static_cast<std::uint64_t>(INT64_MAX) - 9) / 10)
            return false;
        v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (digits == 0 || i != length)
        return false;
    value = v;
    return true;
}

bool ParseHttpChunkSize(const std::string& line, std::uint64_t limit, std::uint64_t& size) {
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < line.size() && HexDigitValue(line[i]) >= 0; ++i) {
        const auto digit = static_cast<std::uint64_t>(HexDigitValue(line[i]));
        if (digit > limit || value > (limit - digit) / 16)
            return false;
        value = value * 16 + digit;
    }
    if (i == 0)
        return false;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i != line.size() && line[i] != ';')
        return false;
    size = value;
    return true;
}

} // namespace BSE
