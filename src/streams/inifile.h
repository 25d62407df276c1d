// INI files read from a stream.
//
// Syntax: the bytes are read as text (the encoding from a byte-order mark, else
// UTF-8). A line "[name]" starts a section (blanks around the name are dropped; a
// comment may follow the bracket); a line "key=value" is an entry of the current
// section, with blanks around key and value dropped; a line starting with ';' or
// '#' is a comment; blank lines are skipped. Key or value may be empty. Any other
// line, a zero character, a line longer than the text reader keeps or a text
// beyond kMaxTextLength units means the stream is not an INI file. Entries before
// the first section belong to a section with the empty name; a section named
// twice gathers the entries of both places; a key given twice in a section keeps
// its first place and takes the later spelling and value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/map.h"
#include "base/object.h"
#include "base/string.h"
#include "streams/stream.h"

namespace BSE {

// One section: a map from keys, compared without regard to case, to their UTF-16
// values (Find answers a const unsigned short* as void*). Walking its positions
// yields the entries in file order with their keys as written.
class CIniSection : public CNoCaseStringMap {
public:
    explicit CIniSection(const unsigned short* name) : m_name(name) {}
    CIniSection(const CIniSection&) = delete;
    CIniSection& operator=(const CIniSection&) = delete;

    // The section's name as written.
    const unsigned short* GetName() const { return m_name.GetData(); }
    // The value of the key, or null.
    const unsigned short* GetValue(const unsigned short* key) const {
        return static_cast<const unsigned short*>(Find(key));
    }
    // The value of the key read as a decimal (or "0x" hexadecimal) integer; the
    // fallback when the key is absent, 0 for a value that is not a number.
    std::int64_t GetIntegerValue(const unsigned short* key, std::int64_t fallback = 0) const;
    // The key (as written) and the value at a position.
    const unsigned short* GetKeyAt(int position) const { return GetNameAt(position); }
    const unsigned short* GetValueAt(int position) const {
        return static_cast<const unsigned short*>(CNoCaseStringMap::GetValueAt(position));
    }

    // Adds or replaces an entry (the loader's operation).
    void SetEntry(const unsigned short* key, std::size_t keyLength, const unsigned short* value,
                  std::size_t valueLength);

private:
    CBasicString<unsigned short> m_name;
    std::vector<std::unique_ptr<CBasicString<unsigned short>>> m_values;
};

class CIniFile : public CObject {
public:
    // The most UTF-16 units of text an INI file may hold.
    static constexpr std::size_t kMaxTextLength = 1 << 22;

    // Reads an INI file from the stream (from its current position). A new object
    // (count 0), or null when the stream is null, not valid or not an INI file.
    // The flags are reserved (callers pass 0).
    static CIniFile* Load(IBasicStream<unsigned char>* stream, int flags = 0);

    bool IsValid() const override { return true; }

    // The section of that name, compared without regard to case, or null.
    CIniSection* GetSection(const unsigned short* name) const;
    // The same on a file that may be null (null gives null).
    static CIniSection* GetSection(const CIniFile* file, const unsigned short* name);

    // The sections in file order.
    int GetSectionCount() const { return static_cast<int>(m_sections.size()); }
    CIniSection* GetSectionAt(int index) const;

protected:
    CIniFile() = default;
    ~CIniFile() override = default;

private:
    CIniSection* AddSection(const unsigned short* name, std::size_t length);

    CNoCaseStringMap m_sectionIndex; // name -> CIniSection*
    std::vector<std::unique_ptr<CIniSection>> m_sections;
};

} // namespace BSE
