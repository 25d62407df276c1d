// The PostScript interpreter of the Type 1 reader: the core of PS::CParser with the
// operators of font programs (RD, NP, ND and their t1utils spellings, eexec,
// FontDirectory, StandardEncoding, definefont, findfont).
//
// Bounds against hostile input, beyond those of the core:
// - RD reads only the bytes the input holds: "2147483647 RD" over a short input gives
//   a string of what is left.
// - ND and NP do not store a value from which their container can be reached (the
//   object graph stays free of cycles); the search visits at most kMaxSearch objects
//   per Parse, past which composite values are no longer stored.
#pragma once

#include <cstdint>

#include "fonts/postscript/parser.h"

namespace PFB {

class CParser : public PS::CParser {
public:
    static constexpr std::int64_t kMaxSearch = 1 << 22;

    explicit CParser(BSE::IBasicStream<unsigned char>* input);
    ~CParser() override;

    // Releases the font directory; the font survives.
    void Reset() override;
    bool OnOperator(int kind, const char* text) override;

    // The dictionary last given to definefont.
    PDF::CObjectPtr m_pFont;
    // The empty dictionary standing for FontDirectory, made on first use.
    PDF::CObjectPtr m_pFontDirectory;

private:
    bool MayStore(PDF::CObject* container, PDF::CObject* value);
    void ReadBinary();

    std::int64_t m_nSearchLeft = kMaxSearch;
};

} // namespace PFB
