// The token writer of the PD layer's outputs: tokens on lines of at most 75 columns (CR LF
// line breaks), and values in PDF syntax with their references mapped to output numbers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "linearizer/pdvalue.h"

class PDTokenWriter {
public:
    virtual ~PDTokenWriter() = default;

    // The bytes as they are; false when they could not be written.
    virtual bool Put(const void* data, std::int64_t n) = 0;
    // The output number that a reference to the number is written with.
    virtual std::int64_t MapReference(std::int64_t number) { return number; }
    // A string value; the default writes its text.
    virtual bool PutString(const PDValue* v) { return Token(v->Text().Data(), v->Text().Length()); }

    bool Raw(const char* text) { return Put(text, static_cast<std::int64_t>(std::strlen(text))); }
    bool Raw(const void* data, std::int64_t n) { return Put(data, n); }
    // CR LF; the column starts again.
    bool Eol() {
        m_column = 0;
        return Put("\r\n", 2);
    }
    // After a written token: a line break when the text would pass column 75, else one space.
    bool Token(const char* text, std::int64_t n) {
        bool ok = true;
        if (m_column > 0) {
            if (m_column + 1 + n > 75) {
                ok = Eol();
            } else {
                ok = Put(" ", 1);
                ++m_column;
            }
        }
        ok = Put(text, n) && ok;
        m_column += static_cast<int>(n < (1 << 30) ? n : (1 << 30));
        return ok;
    }
    bool Token(const char* text) { return Token(text, static_cast<std::int64_t>(std::strlen(text))); }
    bool Integer(std::int64_t v) {
        const std::string s = std::to_string(v);
        return Token(s.c_str(), static_cast<std::int64_t>(s.size()));
    }
    // The mapped number followed by " 0 R", as one token.
    bool Reference(std::int64_t number) {
        const std::string s = std::to_string(MapReference(number)) + " 0 R";
        return Token(s.c_str(), static_cast<std::int64_t>(s.size()));
    }

    // A value: null for none, integers, references (mapped), arrays, dictionaries (a
    // dictionary that begins a line puts each entry on a line of its own), strings through
    // PutString, other tokens as their text ("null" for an empty one). False when the value
    // nests deeper than the limit or a write failed.
    bool WriteValue(const PDValue* v, int depth = 0);

    int Column() const { return m_column; }
    void SetColumn(int c) { m_column = c; }

protected:
    int m_column = 0;
};
