/*
 * Finds message texts by binary search in a static index sorted by code, whose entries hold
 * offsets into one shared pool of UTF-16 units. Formatting goes through the same lookup and falls
 * back to a fixed English text for an unknown code. The caller supplies the output buffer.
 */
#include "base/messages.h"

#include <algorithm>
#include <cstdio>

#include "base/format.h"

namespace BSE {

namespace {

struct SMessageEntry {
    uint32_t code;
    uint32_t offset;
};

#include "messages_table.inc"

constexpr size_t kMessageCount = sizeof kMessageIndex / sizeof kMessageIndex[0];

} // namespace

const unsigned short* GetMessageTemplate(uint32_t code) {
    const SMessageEntry* end = kMessageIndex + kMessageCount;
    const SMessageEntry* it = std::lower_bound(
        kMessageIndex, end, code, [](const SMessageEntry& e, uint32_t c) { return e.code < c; });
    // A missing code lands on the next larger entry or on the end, so both are ruled out.
    if (it == end || it->code != code)
        return nullptr;
    return kMessagePool + it->offset;
}

size_t GetMessageCount() { return kMessageCount; }

const unsigned short* GetMessageEntry(size_t index, uint32_t* code) {
    if (index >= kMessageCount) {
        if (code)
            *code = 0;
        return nullptr;
    }
    if (code)
        *code = kMessageIndex[index].code;
    return kMessagePool + kMessageIndex[index].offset;
}

int FormatMessageV(unsigned short* buffer, size_t size, uint32_t code, va_list args) {
    if (buffer == nullptr || size == 0)
        return -1;
    const unsigned short* tmpl = GetMessageTemplate(code);
    int n;
    if (tmpl != nullptr) {
        n = VSPrintfU16(buffer, size, tmpl, args);
    } else {
        char text[40];
        std::snprintf(text, sizeof text, "Message 0x%08X not found.", code);
        size_t i = 0;
        // One unit stays free for the terminator: size 1 gives an empty text and 0.
        for (; text[i] && i + 1 < size; ++i)
            buffer[i] = static_cast<unsigned char>(text[i]);
        buffer[i] = 0;
        n = static_cast<int>(i);
    }
    // Keeps the answer within the buffer: 25 with size 10 becomes 9.
    if (n >= 0 && static_cast<size_t>(n) >= size)
        n = static_cast<int>(size - 1);
    return n;
}

int FormatMessage(unsigned short* buffer, size_t size, uint32_t code, ...) {
    va_list args;
    va_start(args, code);
    int n = FormatMessageV(buffer, size, code, args);
    va_end(args);
    return n;
}

} // namespace BSE
