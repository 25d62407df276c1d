/*
 * Parses INI text line by line into sections that own their strings, and looks sections up by name
 * or index. Load drives the parse: it sorts each line into blank, comment, header or entry, and
 * hands the trimmed ranges to AddSection and SetEntry. Both look up by zero-terminated name in a
 * map that holds plain pointers, while vectors own what those point to. The first malformed line
 * discards the whole file.
 */
#include "streams/inifile.h"

#include "base/format.h"
#include "streams/textstream.h"

namespace BSE {

namespace {

bool IsBlank(unsigned short c) { return c == ' ' || c == '\t'; }

// Narrows [begin, end) to the part without blanks at either end.
void Trim(const unsigned short*& begin, const unsigned short*& end) {
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
}

} // namespace

std::int64_t CIniSection::GetIntegerValue(const unsigned short* key, std::int64_t fallback) const {
    const unsigned short* value = GetValue(key);
    return value ? ParseIntegerU16(value) : fallback;
}

void CIniSection::SetEntry(const unsigned short* key, std::size_t keyLength,
                           const unsigned short* value, std::size_t valueLength) {
    // Nothing is ever removed, so an entry's position is its index among the values.
    CBasicString<unsigned short> name(key, keyLength);
    // The null is a placeholder: this call only finds the key's position, which picks the string
    // that will own the value.
    int position = SetAt(name.GetData(), nullptr);
    if (position < 0)
        return;
    while (m_values.size() <= static_cast<std::size_t>(position))
        m_values.push_back(std::make_unique<CBasicString<unsigned short>>());
    CBasicString<unsigned short>& text = *m_values[static_cast<std::size_t>(position)];
    text.Assign(value, valueLength);
    // Stored after Assign, since assigning may move the text's buffer; a pointer taken earlier
    // could dangle.
    SetAt(name.GetData(), text.GetData());
}

CIniSection* CIniFile::GetSection(const unsigned short* name) const {
    return name ? static_cast<CIniSection*>(m_sectionIndex.Find(name)) : nullptr;
}

CIniSection* CIniFile::GetSection(const CIniFile* file, const unsigned short* name) {
    return IsNull(file) ? nullptr : file->GetSection(name);
}

CIniSection* CIniFile::GetSectionAt(int index) const {
    if (index < 0 || index >= GetSectionCount())
        return nullptr;
    return m_sections[static_cast<std::size_t>(index)].get();
}

CIniSection* CIniFile::AddSection(const unsigned short* name, std::size_t length) {
    CBasicString<unsigned short> text(name, length);
    if (CIniSection* section = GetSection(text.GetData()))
        return section;
    // Held by pointer, so growth of the vector leaves the addresses in m_sectionIndex valid.
    m_sections.push_back(std::make_unique<CIniSection>(text.GetData()));
    CIniSection* section = m_sections.back().get();
    m_sectionIndex.SetAt(text.GetData(), section);
    return section;
}

CIniFile* CIniFile::Load(IBasicStream<unsigned char>* stream, int) {
    if (IsNull(stream) || !stream->IsValid())
        return nullptr;
    CObjectPtr<CTextInputStream> text(new CTextInputStream(stream, 0, 0, 0, 8192));
    // The file is answered with a count of 0, so it is not held by a CObjectPtr here.
    struct SGuard {
        CIniFile* m_pFile;
        ~SGuard() { delete m_pFile; }
    } guard{new CIniFile()};
    CIniFile* file = guard.m_pFile;
    CIniSection* section = nullptr;
    std::size_t total = 0;
    std::size_t length = 0;
    while (const unsigned short* line = text->ReadLine(&length)) {
        // The extra 1 stands for the line break, so empty lines count towards the limit too.
        total += length + 1;
        if (text->IsLineCut() || total > kMaxTextLength)
            return nullptr;
        const unsigned short* begin = line;
        const unsigned short* end = line + length;
        // Checked before trimming, so comments are covered too. Keys and names are later passed on
        // without a length, where a zero would cut them short.
        for (const unsigned short* p = begin; p < end; ++p)
            if (*p == 0)
                return nullptr;
        Trim(begin, end);
        if (begin == end || *begin == ';' || *begin == '#')
            continue;
        if (*begin == '[') {
            // The first ']' closes the name: "[ a ] ; x" gives "a", while "[a]b]" is refused for
            // the "b" after it.
            const unsigned short* close = begin + 1;
            while (close < end && *close != ']')
                ++close;
            if (close == end)
                return nullptr;
            const unsigned short* after = close + 1;
            while (after < end && IsBlank(*after))
                ++after;
            if (after < end && *after != ';' && *after != '#')
                return nullptr;
            const unsigned short* nameBegin = begin + 1;
            const unsigned short* nameEnd = close;
            Trim(nameBegin, nameEnd);
            section = file->AddSection(nameBegin, static_cast<std::size_t>(nameEnd - nameBegin));
            continue;
        }
        // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c", and "a=1 ;x" keeps
        // ";x" in its value.
        const unsigned short* equals = begin;
        while (equals < end && *equals != '=')
            ++equals;
        if (equals == end)
            return nullptr;
        const unsigned short* keyBegin = begin;
        const unsigned short* keyEnd = equals;
        const unsigned short* valueBegin = equals + 1;
        const unsigned short* valueEnd = end;
        Trim(keyBegin, keyEnd);
        Trim(valueBegin, valueEnd);
        if (section == nullptr)
            section = file->AddSection(nullptr, 0);
        section->SetEntry(keyBegin, static_cast<std::size_t>(keyEnd - keyBegin), valueBegin,
                          static_cast<std::size_t>(valueEnd - valueBegin));
    }
    // Lines already parsed don't count if the reader is no longer valid once the loop ends.
    if (!text->IsValid())
        return nullptr;
    guard.m_pFile = nullptr;
    return file;
}

} // namespace BSE
