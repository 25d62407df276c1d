// The message catalogue: one UTF-16 template per 32-bit message code.
//
// Templates of error objects name their properties as "%name%"; templates of log
// messages are printf formats in which "%s" stands for a UTF-16 text, "%S" for an
// 8-bit text and "%d" for an integer.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace BSE {

// The zero-terminated UTF-16 template of the code, or null when the catalogue has none.
const unsigned short* GetMessageTemplate(uint32_t code);

// The catalogue in ascending order of code: the number of entries, and the template of
// entry i with its code (null and code 0 for an index out of range).
size_t GetMessageCount();
const unsigned short* GetMessageEntry(size_t index, uint32_t* code);

// Formats the template of the code printf-style with the arguments into buffer (at most
// size units, always terminated when size > 0). An unknown code gives
// "Message 0x%08X not found.". Answers the units written without the terminator, or a
// negative value when nothing could be written.
int FormatMessageV(unsigned short* buffer, size_t size, uint32_t code, va_list args);
int FormatMessage(unsigned short* buffer, size_t size, uint32_t code, ...);

} // namespace BSE
