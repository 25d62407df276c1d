// The dictionary of a simple Type 1 font resource, built as an object of the PD layer ready to
// be written into an output file.
#pragma once

#include <cstdint>

#include "linearizer/pdobj.h"

class PDFont : public PDObj {
public:
    // The standard encodings SetEncoding knows.
    enum { eBuiltIn = 0, eMacRoman = 1, eWinAnsi = 2, ePDFDoc = 3 };

    PDFont() : PDObj(eOther) {}

    // Sets the number and fills /Type /Font, /Subtype /Type1, /Name, /BaseFont and
    // /Encoding /WinAnsiEncoding (texts as written in PDF: "/F1", "/Helvetica"; one starting
    // with "(" is a string). Keys already there keep their place.
    void Create(const char* name, const char* baseFont, long objectNumber);
    // /Encoding becomes a reference to the encoding object.
    void SetEncodingRef(long objectNumber);
    // 0 removes /Encoding (the font program's built-in encoding applies), 1 MacRoman, 2 WinAnsi;
    // 3 (PDFDocEncoding, which is no font encoding) and other codes are refused. True when
    // /Encoding was changed.
    bool SetEncoding(int encoding);
};
