// Test helpers for functions: PDF objects from a small subset of PDF syntax, and a stream
// object whose decoded data the test gives.
#pragma once

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

namespace pdfa_test {

// A stream: a dictionary whose decoded data is the given bytes.
class CTestStream : public PDF::CDictionaryObject {
public:
    // Takes the bytes as they are; no filter is applied, whatever the dictionary entries say.
    explicit CTestStream(std::string data) : m_data(std::move(data)) {}
    bool IsStream() override { return true; }
    // Makes a new stream over the whole data on each call, so a second reader starts again at the
    // first byte.
    PDF::IByteStream* OnGetDecodedStream() override {
        return new BSE::CMemoryStream(m_data.data(), m_data.size());
    }

private:
    std::string m_data;
};

// Reads numbers, names, true/false, null, arrays and dictionaries. A dictionary followed by
// the word "stream" becomes a CTestStream whose data runs to "endstream".
class CMiniParser {
public:
    explicit CMiniParser(const std::string& text) : m_text(text) {}

    // Reads one object at the current position and recurses for the elements of arrays and the
    // values of dictionaries. An empty pointer means either the end of the text or the word null;
    // the caller can't tell them apart.
    PDF::CObjectPtr Parse() {
        Skip();
        if (m_pos >= m_text.size())
            return {};
        const char c = m_text[m_pos];
        if (c == '[') {
            ++m_pos;
            PDF::CObjectPtr array = new PDF::CArrayObject();
            for (;;) {
                Skip();
                // The end of the text closes the array just as a bracket does, so this loop can't
                // run past it.
                if (m_pos >= m_text.size() || m_text[m_pos] == ']') {
                    ++m_pos;
                    return array;
                }
                array->Add(Parse());
            }
        }
        if (c == '<' && m_text.compare(m_pos, 2, "<<") == 0) {
            m_pos += 2;
            // The entries are collected first, because whether they belong to a plain dictionary
            // or to a stream shows only after the closing brackets.
            std::vector<std::pair<std::string, PDF::CObjectPtr>> entries;
            for (;;) {
                Skip();
                if (m_pos >= m_text.size() || m_text.compare(m_pos, 2, ">>") == 0) {
                    m_pos += 2;
                    break;
                }
                // A key must start with a slash here; the character is skipped without a check.
                ++m_pos; // the slash
                const std::string key = Word();
                entries.emplace_back(key, Parse());
            }
            Skip();
            PDF::CObjectPtr dict;
            if (m_text.compare(m_pos, 6, "stream") == 0) {
                m_pos += 6;
                // The data starts right after the word "stream", so a line break or space there is
                // part of it. With no "endstream", the length exceeds the text and substr stops at
                // its end.
                const size_t end = m_text.find("endstream", m_pos);
                dict = new CTestStream(m_text.substr(m_pos, end - m_pos));
                m_pos = end == std::string::npos ? m_text.size() : end + 9;
            } else {
                dict = new PDF::CDictionaryObject();
            }
            for (auto& e : entries)
                dict->AddEntry(e.first.c_str(), e.second);
            return dict;
        }
        if (c == '/') {
            ++m_pos;
            return new PDF::CNameObject(Word().c_str());
        }
        const std::string w = Word();
        if (w == "true" || w == "false")
            return new PDF::CBooleanObject(w == "true");
        if (w == "null")
            return {};
        // A point or an exponent makes a real, so "1.0" is a real and "1" an integer. A word that
        // isn't a number, such as "R", becomes the integer 0, so indirect references can't be
        // written in this syntax.
        if (w.find_first_of(".eE") != std::string::npos)
            return new PDF::CRealObject(std::strtod(w.c_str(), nullptr));
        return new PDF::CIntegerObject(static_cast<int64_t>(std::strtoll(w.c_str(), nullptr, 10)));
    }

private:
    void Skip() {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }
    // Stops at white space or a delimiter without consuming it, so "/Gamma[1" gives "Gamma" and
    // leaves the bracket for the next Parse. At a delimiter the result is empty.
    std::string Word() {
        const size_t start = m_pos;
        while (m_pos < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[m_pos])) &&
               std::string("[]<>/").find(m_text[m_pos]) == std::string::npos)
            ++m_pos;
        return m_text.substr(start, m_pos - start);
    }

    std::string m_text;
    size_t m_pos = 0;
};

// Only the first object of the text is read; what follows it is ignored.
inline PDF::CObjectPtr ParseObject(const std::string& text) { return CMiniParser(text).Parse(); }

// A stream with the entries of the dictionary text and the given (binary) data.
inline PDF::CObjectPtr MakeStream(const std::string& dictionary, const std::string& data) {
    PDF::CObjectPtr dict = ParseObject(dictionary);
    // The data goes straight into the stream and not through the parser, so it may contain zero
    // bytes or even the word "endstream". The text must be a dictionary, whose entries are then
    // copied over one by one.
    PDF::CObjectPtr stream = new CTestStream(data);
    for (int pos = dict->GetBegin(); pos < dict->GetEnd(); pos = dict->GetNext(pos))
        stream->AddEntry(dict->GetKey(pos), dict->GetValue(pos));
    return stream;
}

} // namespace pdfa_test
