// The validator's readers of CMap programs over the PostScript interpreter core: the CMap
// parser of embedded CMap encodings (codespace ranges and CID mappings by code length, the
// CMap dictionary, the usecmap name; any Unicode mapping fails it) and the lenient reader of
// ToUnicode CMaps (only whether a CMap dictionary was defined).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fonts/postscript/parser.h"

namespace PDF {

class CCMapParser : public PS::CParser {
public:
    // {low code, high code, value}: the low code for codespace ranges, the first CID for
    // mappings (a cidchar entry has low = high).
    struct SRange {
        uint16_t m_nLow;
        uint16_t m_nHigh;
        uint16_t m_nValue;
    };

    explicit CCMapParser(BSE::IBasicStream<unsigned char>* pInput) : PS::CParser(pInput) {}
    ~CCMapParser() override = default;

    bool OnOperator(int nKind, const char* szWord) override;

    PDF::CObjectPtr m_pCMapDict;
    std::string m_UseCMapName;
    std::vector<SRange> m_CodeSpaces1, m_CodeSpaces2;
    std::vector<SRange> m_CidRanges1, m_CidRanges2;

private:
    // The current token as a code: its byte count (0 when it is no string) and, for one or
    // two bytes, the big-endian value.
    int ReadCode(uint16_t& nCode);
    // Reads the entries of a section up to its end word.
    bool ReadSection(const char* szEnd, int nKind);
};

class CToUnicodeParser : public PS::CParser {
public:
    explicit CToUnicodeParser(BSE::IBasicStream<unsigned char>* pInput) : PS::CParser(pInput) {}
    ~CToUnicodeParser() override = default;

    bool OnOperator(int nKind, const char* szWord) override;

    PDF::CObjectPtr m_pCMapDict;
    std::string m_UseCMapName;

private:
    // Skips tokens up to the end word; false when the data ends first.
    bool SkipTo(const char* szEnd);
};

// The shared operators of both readers: defineresource, findresource, usecmap, begincmap,
// endcmap and the word CMapName. True when handled (bResult then holds the answer).
bool HandleCommonCMapOperator(PS::CParser& parser, int nKind, const char* szWord, PDF::CObjectPtr& pCMapDict,
                              std::string& useCMapName, bool& bResult);

} // namespace PDF
