// Encodings of the PD layer's simple fonts: they translate between one-byte codes, glyph
// names and Unicode values; a font's /Differences array overlays a base encoding.
#pragma once

#include <cstdint>
#include <memory>

#include "linearizer/pdglyphs.h"
#include "linearizer/pdstring.h"

class PDEncoding {
public:
    PDEncoding() = default;
    PDEncoding(const PDEncoding&) = delete;
    PDEncoding& operator=(const PDEncoding&) = delete;
    virtual ~PDEncoding() = default;

    // Gives the encoding up: destroys it unless it is static.
    virtual void Release();
    // Appends the Unicode text of the code (UTF-16BE) to out; the number of units appended.
    virtual int GetUnicode(int code, PDString& out);
    // This encoding's code of the character that the code denotes in WinAnsiEncoding.
    virtual int FromWinAnsi(int code);
    // This encoding's code of the Unicode value (-1, or below 1, for none).
    virtual int FromUnicode(int unicode);
    virtual const char* GetName(int code);
    virtual int GetCode(const char* name);

    bool m_static = false;

protected:
    // Appends the value as two bytes, high byte first.
    static void AppendUnit(PDString& out, int unit);
};

// An encoding over a glyph list (owned).
class PDStandardEncoding : public PDEncoding {
public:
    explicit PDStandardEncoding(PDGlyphList* list);
    void Release() override {}
    int GetUnicode(int code, PDString& out) override;
    int FromWinAnsi(int code) override;
    int FromUnicode(int unicode) override;
    const char* GetName(int code) override;
    int GetCode(const char*) override { return 0; }

protected:
    std::unique_ptr<PDGlyphList> m_list;
};

class PDPDFEncoding : public PDStandardEncoding {
public:
    PDPDFEncoding();
};

class PDMacRomanEncoding : public PDStandardEncoding {
public:
    PDMacRomanEncoding();
};

class PDWinAnsiEncoding : public PDEncoding {
public:
    void Release() override {}
    int GetUnicode(int code, PDString& out) override;
    int FromWinAnsi(int code) override { return code; }
    int FromUnicode(int unicode) override;
    const char* GetName(int code) override;
    int GetCode(const char* name) override;
};

// The built-in encodings of the Symbol and ZapfDingbats fonts.
class PDSymbolEncoding : public PDEncoding {
public:
    void Release() override {}
    int GetUnicode(int code, PDString& out) override;
    int FromUnicode(int unicode) override { return unicode; }
    const char* GetName(int code) override;
    int GetCode(const char* name) override;

protected:
    virtual const PDGlyphList& List() const;
};

class PDZapfEncoding : public PDSymbolEncoding {
protected:
    const PDGlyphList& List() const override;
};

// The /Differences of a font over a base encoding (borrowed, never released here). Codes are
// one byte: SetDifference refuses codes outside 0 to 255 (with a diagnostic).
class PDDifferenceEncoding : public PDEncoding {
public:
    static constexpr int kGrowthStep = 100;

    explicit PDDifferenceEncoding(PDEncoding* base) : m_base(base) {}
    void Release() override { delete this; }
    int GetUnicode(int code, PDString& out) override;
    int FromWinAnsi(int code) override;
    int FromUnicode(int unicode) override;
    const char* GetName(int code) override;
    int GetCode(const char* name) override;

    // Records one entry; false when nothing was stored.
    bool SetDifference(int code, const char* name);
    int Entry(int code) const { return code >= 0 && code < m_entries.Count() ? m_entries[code] : 0; }
    int EntryCount() const { return m_entries.Count(); }
    PDEncoding* Base() const { return m_base; }

private:
    int Lookup(int value, bool unicode);

    PDArr<std::uint16_t> m_entries{kGrowthStep};
    PDEncoding* m_base;
};

// The encodings shared by every font, created by PDStandardFonts::Init and destroyed by
// PDStandardFonts::Shutdown; null outside that span.
struct PDSharedEncodings {
    static PDEncoding* s_winAnsi;
    static PDEncoding* s_symbol;
    static PDEncoding* s_zapf;
    static PDEncoding* s_macRoman;
};
