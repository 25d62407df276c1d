// Line and number readers shared by the HTTP readers: message heads, chunk-size lines and
// trailers are read by one rule straight from a buffered connection reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace BSE {

class CTCPInputStream;

enum class EHttpLine { eLine, eEnd, eError };

// One line: bytes up to CR LF (dropped) or CR at the end of the stream; a CR before another
// byte is kept with it, a lone LF is an ordinary byte; the line is cut after maxLength
// bytes and the rest read as the next line. eEnd when the stream ended before the line was
// complete (line holds what came), eError on a reader failure (its error stays the last
// error).
EHttpLine ReadHttpLine(CTCPInputStream& in, std::string& line, std::size_t maxLength);

// A decimal length: optional blanks, digits only (no sign), optional blanks; false for
// anything else or a value beyond 2^63 - 1.
bool ParseHttpLength(const char* text, std::size_t length, std::uint64_t& value);

// A chunk-size line: hexadecimal digits only (no sign, no blank before them), then nothing,
// blanks or a chunk extension after a semicolon; the value at most limit.
bool ParseHttpChunkSize(const std::string& line, std::uint64_t limit, std::uint64_t& size);

} // namespace BSE
