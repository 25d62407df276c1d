// Test helper: switches tracing on into a fresh file for the helper's lifetime and reads the
// lines back as fields.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/trace.h"

namespace pdfa_test {

class CTraceCapture {
public:
    CTraceCapture() {
        char name[] = "/tmp/pdfa-trace-XXXXXX";
        int fd = ::mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        m_path = name;
        ::setenv("PDF_TRACE_OUTPUT", m_path.c_str(), 1);
        BSE::CTracer::Reconfigure();
    }
    ~CTraceCapture() {
        ::unsetenv("PDF_TRACE_OUTPUT");
        BSE::CTracer::Reconfigure();
        ::unlink(m_path.c_str());
    }
    CTraceCapture(const CTraceCapture&) = delete;
    CTraceCapture& operator=(const CTraceCapture&) = delete;

    // The whole file as written so far.
    std::string Text() const {
        std::ifstream in(m_path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // True when the text occurs anywhere in the file.
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

    // Every line after the header, split into its comma-separated fields (quoted fields
    // with doubled quotes are undone).
    std::vector<std::vector<std::string>> Lines() const {
        std::vector<std::vector<std::string>> lines;
        std::ifstream in(m_path);
        std::string line;
        bool first = true;
        while (std::getline(in, line)) {
            if (first) {
                first = false;
                if (line.rfind("Time,", 0) == 0)
                    continue;
            }
            lines.push_back(Split(line));
        }
        return lines;
    }

    // True when a line has the severity, component and message (fields 3, 5 and 6).
    bool Has(const std::string& severity, const std::string& component, const std::string& message) const {
        for (const auto& f : Lines()) {
            if (f.size() == 7 && f[3] == severity && f[5] == component && f[6] == message)
                return true;
        }
        return false;
    }
    // True when a line has the component and a message that starts with the prefix.
    bool HasPrefix(const std::string& component, const std::string& prefix) const {
        for (const auto& f : Lines()) {
            if (f.size() == 7 && f[5] == component && f[6].rfind(prefix, 0) == 0)
                return true;
        }
        return false;
    }

private:
    static std::vector<std::string> Split(const std::string& line) {
        std::vector<std::string> fields(1);
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted) {
                if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                    fields.back() += '"';
                    ++i;
                } else if (c == '"') {
                    quoted = false;
                } else {
                    fields.back() += c;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                fields.emplace_back();
            } else {
                fields.back() += c;
            }
        }
        return fields;
    }

    std::string m_path;
};

} // namespace pdfa_test
