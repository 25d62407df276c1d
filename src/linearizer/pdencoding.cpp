#include "linearizer/pdencoding.h"

#include <cstring>

#include "linearizer/pddiag.h"

PDEncoding* PDSharedEncodings::s_winAnsi = nullptr;
PDEncoding* PDSharedEncodings::s_symbol = nullptr;
PDEncoding* PDSharedEncodings::s_zapf = nullptr;
PDEncoding* PDSharedEncodings::s_macRoman = nullptr;

namespace {

const PDWinAnsiGlyphs& WinAnsiList() {
    static const PDWinAnsiGlyphs list;
    return list;
}

const char* SkipSlash(const char* name) { return name != nullptr && name[0] == '/' ? name + 1 : name; }

} // namespace

void PDEncoding::AppendUnit(PDString& out, int unit) {
    const char bytes[2] = {static_cast<char>((unit >> 8) & 0xFF), static_cast<char>(unit & 0xFF)};
    out.Append(bytes, 2);
}

void PDEncoding::Release() {
    if (!m_static)
        delete this;
}

int PDEncoding::GetUnicode(int, PDString&) { return 0; }
int PDEncoding::FromWinAnsi(int code) { return FromUnicode(code & 255); }
int PDEncoding::FromUnicode(int unicode) { return unicode & 0xFFFF; }
const char* PDEncoding::GetName(int code) { return PDUnicodeGlyphs::NameOf(code); }
int PDEncoding::GetCode(const char*) { return -1; }

// ---------------------------------------------------------------------------------------------

PDStandardEncoding::PDStandardEncoding(PDGlyphList* list) : m_list(list) {}
PDPDFEncoding::PDPDFEncoding() : PDStandardEncoding(new PDPDFEncodingGlyphs()) {}
PDMacRomanEncoding::PDMacRomanEncoding() : PDStandardEncoding(new PDMacRomanGlyphs()) {}

int PDStandardEncoding::GetUnicode(int code, PDString& out) {
    const char* name = m_list != nullptr ? m_list->GetName(code) : nullptr;
    if (name != nullptr)
        code = WinAnsiList().GetCode(name);
    if (code >= 32 && code <= 127) {
        AppendUnit(out, code);
        return 1;
    }
    const int u = name != nullptr ? PDUnicodeGlyphs::UnicodeOf(name) : -1;
    if (u >= 1) {
        AppendUnit(out, u);
        return 1;
    }
    return 0;
}

int PDStandardEncoding::FromWinAnsi(int code) {
    const char* name = WinAnsiList().GetName(code & 255);
    if (name == nullptr)
        return static_cast<signed char>(code & 255);
    return m_list != nullptr ? m_list->GetCode(name) : -1;
}

int PDStandardEncoding::FromUnicode(int unicode) {
    const char* name = PDUnicodeGlyphs::NameOf(unicode);
    return name != nullptr && m_list != nullptr ? m_list->GetCode(name) : -1;
}

const char* PDStandardEncoding::GetName(int code) { return m_list != nullptr ? m_list->GetName(code) : nullptr; }

// ---------------------------------------------------------------------------------------------

int PDWinAnsiEncoding::GetUnicode(int code, PDString& out) {
    const char* name = GetName(code);
    const int u = name != nullptr ? PDUnicodeGlyphs::UnicodeOf(name) : -1;
    AppendUnit(out, u >= 0 ? u : code);
    return 1;
}

int PDWinAnsiEncoding::FromUnicode(int unicode) {
    const char* name = PDUnicodeGlyphs::NameOf(unicode);
    return name != nullptr ? WinAnsiList().GetCode(name) : 0;
}

const char* PDWinAnsiEncoding::GetName(int code) { return WinAnsiList().GetName(code); }
int PDWinAnsiEncoding::GetCode(const char* name) { return WinAnsiList().GetCode(name); }

// ---------------------------------------------------------------------------------------------

const PDGlyphList& PDSymbolEncoding::List() const {
    static const PDSymbolGlyphs list;
    return list;
}

const PDGlyphList& PDZapfEncoding::List() const {
    static const PDZapfGlyphs list;
    return list;
}

int PDSymbolEncoding::GetUnicode(int code, PDString& out) {
    const int u = PDUnicodeGlyphs::UnicodeOf(List().GetName(code));
    if (u < 1)
        return 0;
    AppendUnit(out, u);
    return 1;
}

const char* PDSymbolEncoding::GetName(int code) { return List().GetName(code); }
int PDSymbolEncoding::GetCode(const char* name) { return List().GetCode(name); }

// ---------------------------------------------------------------------------------------------

bool PDDifferenceEncoding::SetDifference(int code, const char* name) {
    if (code < 0 || code > 255) {
        PDReport("SetDifference: code %d outside 0 to 255\n", code);
        return false;
    }
    if (name == nullptr)
        return false;
    int u = PDUnicodeGlyphs::UnicodeOf(name);
    if (u == 45) {
        u = std::strcmp(name, "/minus") == 0 ? 0x2212 : 45;
    } else if (u == -1) {
        const char* n = SkipSlash(name);
        if ((n[0] == 'a' || n[0] == 'G') && n[1] >= '0' && n[1] <= '9') {
            std::int64_t v = 0;
            for (const char* p = n + 1; *p >= '0' && *p <= '9' && v <= 0xFFFFFF; ++p)
                v = v * 10 + (*p - '0');
            u = static_cast<int>(v);
        } else if (n[0] >= 'A' && n[0] <= 'F' && n[1] != 0 &&
                   ((n[2] >= 'A' && n[2] <= 'F') || n[2] == '0')) {
            u = static_cast<int>(PDHexValue(n + 1) & 0x7FFFFFFF);
        } else {
            return false;
        }
        if (u < 0)
            return false;
    }
    while (m_entries.Count() <= code)
        m_entries.Add(0);
    m_entries[code] = static_cast<std::uint16_t>(u);
    return true;
}

int PDDifferenceEncoding::GetUnicode(int code, PDString& out) {
    const int e = Entry(code);
    if (e != 0) {
        AppendUnit(out, e);
        return 1;
    }
    if (m_base != nullptr)
        return m_base->GetUnicode(code, out);
    AppendUnit(out, code);
    return 1;
}

int PDDifferenceEncoding::Lookup(int value, bool unicode) {
    if (value < 128) {
        PDString text;
        GetUnicode(value, text);
        if ((text.Length() == 2 && text[0] == 0 && text[1] == value) || (text.Length() == 1 && text[0] == value))
            return value;
    }
    if (value == 0)
        return 0;
    for (int c = 0; c < m_entries.Count(); ++c)
        if (m_entries[c] == value)
            return c;
    if (m_base == nullptr)
        return value;
    return unicode ? m_base->FromUnicode(value) : m_base->FromWinAnsi(value);
}

int PDDifferenceEncoding::FromWinAnsi(int code) { return Lookup(code & 255, false); }
int PDDifferenceEncoding::FromUnicode(int unicode) { return Lookup(unicode, true); }

const char* PDDifferenceEncoding::GetName(int code) {
    const int e = Entry(code);
    if (e != 0)
        return PDUnicodeGlyphs::NameOf(e);
    return m_base != nullptr ? m_base->GetName(code) : nullptr;
}

int PDDifferenceEncoding::GetCode(const char* name) {
    if (name == nullptr)
        return -1;
    const int u = PDUnicodeGlyphs::UnicodeOf(name);
    if (u > 0)
        for (int c = 0; c < m_entries.Count(); ++c)
            if (m_entries[c] == u)
                return c;
    if (m_base == nullptr)
        return -1;
    const int c = m_base->GetCode(name);
    return c < 0 ? -1 : c;
}
