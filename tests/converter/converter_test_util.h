// Shared by the converter tests: a converter whose log lines are collected.
#pragma once

#include <string>
#include <vector>

#include "base/text.h"
#include "converter/converter.h"
#include "startup/startup.h"
#include "streams/memorystream.h"
#include "streams/streamerrorhandler.h"

namespace convtest {

// The log of a handler in memory, read back as UTF-8 lines.
class CLog {
public:
    CLog() : m_pStream(new BSE::CMemoryStream()) {
        m_handler.SetStream(m_pStream.Get(), 1);
        m_handler.SetEcho(true);
    }
    BSE::CAPIErrorHandler* Handler() { return &m_handler; }
    std::string Text() {
        std::vector<unsigned char> data;
        BSE::CObjectPtr<BSE::IStreamBase<unsigned char>> pReader(m_pStream->Clone());
        if (pReader)
            pReader->ReadToBuffer(data);
        std::string text(data.begin(), data.end());
        // A byte-order mark at the start is not part of the lines.
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text.erase(0, 3);
        return text;
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        std::string text = Text(), line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else if (c != '\r') {
                line += c;
            }
        }
        if (!line.empty())
            lines.push_back(line);
        return lines;
    }

private:
    BSE::CObjectPtr<BSE::CMemoryStream> m_pStream;
    BSE::CAPIErrorHandler m_handler;
};

inline std::u16string U(const char* sz) {
    return PDF::ToUtf16(sz);
}

} // namespace convtest
