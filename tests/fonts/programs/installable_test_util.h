// A stand-in for the PDF font that installable programs are written for: the view the
// font programs read, with its values set by the test.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fonts/programs/fontprogram.h"
#include "fonts/programs/fontview.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"

namespace installabletest {

// A PDF font as the font programs see it.
class CFontStandIn : public PDF::IFontView {
public:
    bool IsComposite() override { return m_bComposite; }
    bool IsSymbolic() override { return m_bSymbolic; }
    int GetCodeCount() override { return m_nCodes; }
    PDF::CEncoding* GetEncoding() override { return m_pEncoding.get(); }
    const PDF::CEncoding* GetBaseEncoding() override { return nullptr; }
    const unsigned short* GetGlyphMap() override { return m_aGlyphs.empty() ? nullptr : m_aGlyphs.data(); }
    const PDF::IToUnicode* GetToUnicode() override {
        if (m_pToUnicode)
            return m_pToUnicode.get();
        return m_pEncoding.get();
    }
    PDF::CToUnicode* GetOrCreateToUnicode() override {
        if (!m_pToUnicode)
            m_pToUnicode = std::make_unique<PDF::CToUnicode>(m_pEncoding.get());
        return m_pToUnicode.get();
    }
    const PDF::IToUnicode* GetUnicodeMap() override {
        return m_pGuessed ? m_pGuessed.get() : GetToUnicode();
    }
    int GetDescriptorFlags() override { return m_bSymbolic ? 4 : 32; }
    PDF::CFontProgram* GetFontProgram() override { return m_pProgram; }

    // Gives codes single values in a ToUnicode mapping of their own (without fall-back to
    // the encoding when a simple font).
    void Map(std::initializer_list<std::pair<unsigned, unsigned>> values) {
        if (!m_pToUnicode && !m_bComposite)
            m_pToUnicode = std::make_unique<PDF::CToUnicode>(nullptr);
        PDF::CToUnicode* map = GetOrCreateToUnicode();
        for (const auto& [code, unicode] : values)
            map->SetUnicode(static_cast<unsigned short>(code), static_cast<unsigned short>(unicode));
        map->Compact();
    }
    unsigned Unicode(unsigned code) const {
        return m_pToUnicode ? m_pToUnicode->GetUnicodeChar(static_cast<unsigned short>(code)) : 0;
    }

    bool m_bComposite = false, m_bSymbolic = false;
    int m_nCodes = 256;
    std::unique_ptr<PDF::CEncoding> m_pEncoding;
    std::vector<unsigned short> m_aGlyphs;
    std::unique_ptr<PDF::CToUnicode> m_pToUnicode;
    std::unique_ptr<PDF::CToUnicode> m_pGuessed;
    PDF::CFontProgram* m_pProgram = nullptr;
};

inline std::unique_ptr<PDF::CEncoding> Encoding(const char* name, bool cmap) {
    return std::unique_ptr<PDF::CEncoding>(PDF::CEncoding::Create(name, cmap));
}

// A simple non-symbolic font over the program with the encoding, its glyphs from the
// program's code map.
inline void SetSimpleFont(CFontStandIn& font, PDF::CFontProgram& program, const char* encoding) {
    font.m_pEncoding = Encoding(encoding, false);
    font.m_pProgram = &program;
    const unsigned short* map = program.GetCodeToGlyphMap(256, font.m_bSymbolic, font.m_pEncoding->GetGlyphNames());
    if (map != nullptr)
        font.m_aGlyphs.assign(map, map + 256);
}

// The little-endian dfSize of a PFM file, -1 when it cannot be read.
inline long PfmSize(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return -1;
    unsigned char b[6] = {};
    const bool ok = std::fread(b, 1, 6, f) == 6;
    std::fclose(f);
    return ok ? long(b[2]) | long(b[3]) << 8 | long(b[4]) << 16 | long(b[5]) << 24 : -1;
}

} // namespace installabletest
