// The Unicode decoder of a document-model font: built once per font, it turns any byte
// string shown with the font into UTF-16. What tells the meaning of the font's codes
// (a ToUnicode CMap with its parents; for simple fonts the predefined encoding, the
// Differences, the program's built-in encoding or the standard encoding; for CID-keyed
// fonts the CMap with the CID-to-Unicode table of the character collection) lands in two
// code tables, so decoding is one table walk per code. Unknown codes decode to U+FFFD,
// the code space still deciding how many bytes they take.
//
// Choices where the rules leave room:
// - An empty destination string maps its codes to no text at all.
// - The strings of longer destinations are bounded: at most kMaxStrings strings and
//   kMaxStringUnits units in all; mappings beyond are dropped (traced once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/errorcontext.h"
#include "base/string.h"
#include "docmodel/interfaces/fontinterfaces.h"
#include "text/cmapdecoding/cmapdecoder.h"
#include "text/cmapdecoding/cmapentry.h"
#include "text/cmaps/cjktables.h"

namespace DOC {

// A value of the Unicode code table, 4 bytes: the kind in bits 0 to 7, then
// kind 0: one UTF-16 unit in bits 8 to 23;
// kind 1: a surrogate pair, the low 12 bits of the low surrogate in bits 8 to 19, those
//         of the high surrogate in bits 20 to 31;
// kind 2: a string-list index in bits 8 to 23 and a delta (added to the string's last
//         unit) in bits 24 to 31.
struct CUnicodeValue {
    enum EKind : std::uint32_t { eUnit = 0, ePair = 1, eString = 2 };

    std::uint32_t m_nValue = 0;

    static CUnicodeValue Unit(unsigned short unit) { return {static_cast<std::uint32_t>(unit) << 8}; }
    static CUnicodeValue Pair(unsigned short high, unsigned short low) {
        return {ePair | (static_cast<std::uint32_t>(low & 0xFFF) << 8) |
                (static_cast<std::uint32_t>(high & 0xFFF) << 20)};
    }
    static CUnicodeValue String(unsigned int index, unsigned int delta) {
        return {eString | ((index & 0xFFFF) << 8) | ((delta & 0xFF) << 24)};
    }

    std::uint32_t GetKind() const { return m_nValue & 0xFF; }
    unsigned short GetUnit() const { return static_cast<unsigned short>(m_nValue >> 8); }
    unsigned short GetHighSurrogate() const { return static_cast<unsigned short>(0xD000 | (m_nValue >> 20)); }
    unsigned short GetLowSurrogate() const {
        return static_cast<unsigned short>(0xD000 | ((m_nValue >> 8) & 0xFFF));
    }
    unsigned int GetStringIndex() const { return (m_nValue >> 8) & 0xFFFF; }
    unsigned int GetDelta() const { return m_nValue >> 24; }

    // The value n codes further on.
    CUnicodeValue Advance(std::uint64_t n) const {
        switch (GetKind()) {
        case eUnit:
            return Unit(static_cast<unsigned short>(GetUnit() + n));
        case ePair: {
            const std::uint32_t low = static_cast<std::uint32_t>(((m_nValue >> 8) + n) & 0xFFF);
            return {(m_nValue & 0xFFF000FFu) | (low << 8)};
        }
        default:
            return String(GetStringIndex(), static_cast<unsigned int>((GetDelta() + n) & 0xFF));
        }
    }
    bool operator==(const CUnicodeValue& o) const { return m_nValue == o.m_nValue; }
};

// A range leaf advances by the number the last two remaining bytes form (the last one
// when only one remains).
template <> struct CCmapValueTraits<CUnicodeValue> {
    static CUnicodeValue Advance(const CUnicodeValue& v, std::uint64_t n) { return v.Advance(n); }
    static std::uint64_t Offset(const unsigned char* rest, std::size_t r) {
        if (r == 0)
            return 0;
        if (r == 1)
            return rest[0];
        return (static_cast<std::uint64_t>(rest[r - 2]) << 8) | rest[r - 1];
    }
};

class CUnicodeDecoder {
public:
    using CText = BSE::CBasicString<unsigned short>;

    // Load flag: keep the mappings of glyph names even when some names are unknown.
    static constexpr unsigned int kLenient = 1;
    static constexpr std::size_t kMaxStrings = 65536;
    static constexpr std::size_t kMaxStringUnits = std::size_t(1) << 24;
    static constexpr unsigned short kReplacement = 0xFFFD;

    CUnicodeDecoder() = default;
    CUnicodeDecoder(const CUnicodeDecoder&) = delete;
    CUnicodeDecoder& operator=(const CUnicodeDecoder&) = delete;

    // Fills the decoder for a font; the first applicable source wins (ToUnicode, simple
    // encodings, CMap encodings). Parser errors pass on as exceptions; what was filled
    // up to that line stays.
    void Load(IFont* font, unsigned int flags, BSE::IErrorContext* context);

    // Decodes one code, appends its text and advances the input.
    void Decode(const unsigned char*& input, std::size_t& length, CText& out) const;
    // Decodes every code of the input.
    void DecodeString(const unsigned char* input, std::size_t length, CText& out) const;

    const CCmapDecoder<CUnicodeValue>& GetPrimary() const { return m_primary; }
    const CCmapDecoder<CUnicodeValue>& GetFallback() const { return m_fallback; }
    std::size_t GetStringCount() const { return m_aStringStart.size(); }

private:
    class CCidLevelVisitor;
    class CSink;

    void LoadToUnicode(IToUnicode* toUnicode, BSE::IErrorContext* context, const void** chain, int depth);
    void LoadSimple(ISimpleFont* font, unsigned int flags);
    void LoadBuiltIn(ISimpleStreamFont* font, unsigned int flags);
    void LoadCidKeyed(ICidKeyedFont* font, BSE::IErrorContext* context);

    // Maps the 256 codes of a simple encoding by runs of consecutive values.
    void MapEncoding(const unsigned short* unicodes);
    // Maps glyph names by code (null or empty: none); 256 names.
    void MapGlyphNames(const char* const* names, unsigned int flags);
    void MapCidRange(const CCmapEntry& entry, const PDF::SCIDToUnicode* table);

    // Inserts a destination of units for the range with the range and override flags.
    void InsertText(const unsigned char* low, const unsigned char* high, std::size_t n,
                    const unsigned short* units, std::size_t count, unsigned int lastUnitDelta = 0);
    void InsertReplacement(const unsigned char* low, const unsigned char* high, std::size_t n, bool override);
    void Append(const CUnicodeValue& value, CSink& out) const;
    void Decode(const unsigned char*& input, std::size_t& length, CSink& out) const;

    CCmapDecoder<CUnicodeValue> m_primary;
    CCmapDecoder<CUnicodeValue> m_fallback;
    std::vector<unsigned short> m_aPool;
    std::vector<std::uint32_t> m_aStringStart;
    std::vector<std::uint32_t> m_aStringLength;
    bool m_bStringsTraced = false;
};

// Merges the CID system info of an encoding with the font's: false (with 0x80310014
// reported) on conflicting registries or orderings.
bool MergeCidSystemInfo(const CCidSystemInfo& font, const CCidSystemInfo& encoding, CCidSystemInfo& merged,
                        BSE::IErrorContext* context);

} // namespace DOC
