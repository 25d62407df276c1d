// ToUnicode CMaps of the PD layer (PDUnicodeEncoding and its reader) and the composite
// two-byte font (PDUnicodeFont) whose codes decode through such an encoding and whose widths
// come from the descendant font's /W and /DW.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>

#include "linearizer/pdencoding.h"
#include "linearizer/pdfontdata.h"

class PDValue;

class PDUnicodeEncoding : public PDEncoding {
public:
    static constexpr int kMaxUnits = 8;
    static constexpr int kGrowthStep = 100;

    struct SDest {
        int m_count = 0;
        std::uint16_t m_units[kMaxUnits] = {0};
    };
    struct SCodespace {
        int m_first;
        int m_last;
    };
    struct SRange {
        int m_first;
        int m_last;
        PDArr<SDest> m_dests{kGrowthStep};
    };
    struct SChar {
        int m_code;
        SDest m_dest;
    };

    PDUnicodeEncoding() = default;
    ~PDUnicodeEncoding() override;

    // Fills the tables from the bytes of a CMap.
    void ReadCMap(const PDString& bytes);
    void ReadCMap(const void* data, std::int64_t length);

    int GetUnicode(int code, PDString& out) override;
    int FromUnicode(int unicode) override;
    const char* GetName(int) override { return nullptr; }
    int GetCode(const char*) override { return 0; }

    // The destination of a code (null when none maps it; an empty one for an array entry that
    // is missing); offset is what the offset form adds to the last unit (-1 for other forms).
    const SDest* Find(int code, int* offset = nullptr) const;

    const PDArr<SCodespace>& Codespaces() const { return m_codespaces; }
    int RangeCount() const { return m_ranges.Count(); }
    const SRange& RangeAt(int i) const { return *m_ranges[i]; }
    int CharCount() const { return m_chars.Count(); }
    const SChar& CharAt(int i) const { return *m_chars[i]; }

    PDString m_name;

private:
    PDArr<SCodespace> m_codespaces{kGrowthStep};
    PDArr<SRange*> m_ranges{kGrowthStep};
    PDArr<SChar*> m_chars{kGrowthStep};
    std::unordered_map<int, std::pair<const SDest*, int>> m_found;
    mutable std::unordered_map<int, int> m_charIndex;
};

class PDUnicodeFont : public PDFontData {
public:
    PDUnicodeFont() = default;
    ~PDUnicodeFont() override;

    int Load(PDFile* file, PDObj* font) override;
    int GetWidth(int code) override;
    void MeasureText(const PDString& bytes, PDText& out, const PDTextState* state, PDEncoding* decoder) override;
    void EncodeText(PDString& bytes) override;
    int IsTwoByte() override { return 1; }
    int GetCharCount(const PDString& bytes) override { return bytes.Length() / 2; }
    int GetCharCode(const PDString& bytes, int i) override {
        return i >= 0 && 2 * i + 1 < bytes.Length() ? bytes[2 * i] * 256 + bytes[2 * i + 1] : 0;
    }

    PDValue* m_widthArray = nullptr;
    int m_defaultWidth = 1000;
};
