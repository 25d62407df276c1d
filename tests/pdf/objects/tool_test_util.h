// Running external tools from tests (qpdf, poppler, our own tools), and a small reader of the JSON
// that qpdf writes.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tooltest {

struct SRun {
    int m_nExit = -1; // -1: no exit status (the command could not be run or was killed)
    std::string m_out;
};

// Runs a shell command and collects its standard output; standard error goes where the
// command sends it (append "2>&1" to collect it too, "2>/dev/null" to drop it).
inline SRun Shell(const std::string& command) {
    SRun r;
    std::FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return r;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        r.m_out.append(buffer, n);
    const int status = pclose(p);
    if (WIFEXITED(status))
        r.m_nExit = WEXITSTATUS(status);
    return r;
}

// The path in single quotes for the shell.
inline std::string Quoted(const std::string& path) {
    std::string s = "'";
    for (char c : path)
        s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return s + "'";
}

// Runs the work for every index on all hardware threads.
template <class F> void ForEachParallel(size_t nCount, F&& work) {
    std::atomic<size_t> next{0};
    const unsigned nThreads = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < nThreads; ++t)
        threads.emplace_back([&]() {
            for (size_t i = next++; i < nCount; i = next++)
                work(i);
        });
    for (std::thread& t : threads)
        t.join();
}

// A JSON value kept as a tree.
struct SJson {
    enum EType { eNull, eBool, eNumber, eString, eArray, eObject } m_type = eNull;
    std::string m_text; // strings as UTF-8, numbers and literals as written
    std::vector<SJson> m_elements;
    std::vector<std::pair<std::string, SJson>> m_members;
    const SJson* Find(const char* szKey) const {
        for (const auto& m : m_members)
            if (m.first == szKey)
                return &m.second;
        return nullptr;
    }
};

class CJsonReader {
public:
    explicit CJsonReader(const std::string& text) : m_text(text) {}
    bool Read(SJson& value, int nDepth = 0) {
        Skip();
        if (m_pos >= m_text.size() || nDepth > 200)
            return false;
        const char c = m_text[m_pos];
        if (c == '{') {
            value.m_type = SJson::eObject;
            ++m_pos;
            Skip();
            if (Peek() == '}')
                return ++m_pos, true;
            for (;;) {
                std::string key;
                Skip();
                if (!String(key))
                    return false;
                Skip();
                if (Peek() != ':')
                    return false;
                ++m_pos;
                value.m_members.emplace_back(std::move(key), SJson());
                if (!Read(value.m_members.back().second, nDepth + 1))
                    return false;
                Skip();
                if (Peek() == ',') {
                    ++m_pos;
                    continue;
                }
                return Peek() == '}' ? (++m_pos, true) : false;
            }
        }
        if (c == '[') {
            value.m_type = SJson::eArray;
            ++m_pos;
            Skip();
            if (Peek() == ']')
                return ++m_pos, true;
            for (;;) {
                value.m_elements.emplace_back();
                if (!Read(value.m_elements.back(), nDepth + 1))
                    return false;
                Skip();
                if (Peek() == ',') {
                    ++m_pos;
                    continue;
                }
                return Peek() == ']' ? (++m_pos, true) : false;
            }
        }
        if (c == '"') {
            value.m_type = SJson::eString;
            return String(value.m_text);
        }
        value.m_type = c == 't' || c == 'f' ? SJson::eBool : c == 'n' ? SJson::eNull : SJson::eNumber;
        while (m_pos < m_text.size() && std::strchr(",]} \t\r\n", m_text[m_pos]) == nullptr)
            value.m_text += m_text[m_pos++];
        return true;
    }

private:
    char Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : 0; }
    void Skip() {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }
    unsigned Hex4() {
        if (m_pos + 4 > m_text.size())
            return 0xFFFD;
        const unsigned v = static_cast<unsigned>(std::strtoul(m_text.substr(m_pos, 4).c_str(), nullptr, 16));
        m_pos += 4;
        return v;
    }
    static void PutUtf8(std::string& out, unsigned c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    bool String(std::string& out) {
        if (Peek() != '"')
            return false;
        for (++m_pos; m_pos < m_text.size(); ++m_pos) {
            char c = m_text[m_pos];
            if (c == '"')
                return ++m_pos, true;
            if (c == '\\' && m_pos + 1 < m_text.size()) {
                c = m_text[++m_pos];
                if (c == 'u') {
                    ++m_pos;
                    unsigned u = Hex4();
                    if (u >= 0xD800 && u < 0xDC00 && m_text.compare(m_pos, 2, "\\u") == 0) {
                        m_pos += 2;
                        const unsigned low = Hex4();
                        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                    }
                    PutUtf8(out, u);
                    --m_pos;
                    continue;
                }
                c = c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 'b' ? '\b' : c == 'f' ? '\f' : c;
            }
            out += c;
        }
        return false;
    }
    const std::string& m_text;
    size_t m_pos = 0;
};

inline std::string FromBase64(const std::string& text) {
    std::string out;
    uint32_t nBits = 0;
    int nCount = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;
        nBits = nBits << 6 | static_cast<uint32_t>(v);
        if ((nCount += 6) >= 8) {
            nCount -= 8;
            out += static_cast<char>((nBits >> nCount) & 0xFF);
        }
    }
    return out;
}

} // namespace tooltest
