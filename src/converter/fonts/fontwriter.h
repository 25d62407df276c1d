// The writers of converted fonts: encoding objects and embedded CMap programs, the one-byte
// identity CMap of a simple font written as a Type0 font, and the width runs of /W. The
// program texts are built in memory so that they can be checked byte for byte.
#pragma once

#include <string>
#include <vector>

#include "base/codeset.h"
#include "pdf/objects/object.h"

namespace PDF {

class CEncoding;
class CEmbeddedCMapEncoding;
class CDifferenceEncoding;
class CFile;
class CFont;
class CFontProgram;
class CToUnicode;
class IToUnicode;

// The CMap program mapping every one-byte code below the count to the CID of the same value
// (registry "Adobe", the name as ordering; the name given as PDFDocEncoding bytes).
std::string WriteIdentityCMapProgram(const std::string& name, int nCodeCount);

// The program of an embedded CMap under the name, registry, ordering and supplement given;
// the object number goes into the /XUID line. Two-byte codes whose lead byte is a one-byte code
// are left out (the library reads that byte as a code of its own), and *pCut (when given) is
// set then.
std::string WriteEmbeddedCMapProgram(const CEmbeddedCMapEncoding& cmap, const std::string& name,
                                     const std::string& registry, const std::string& ordering, int nSupplement,
                                     int nObjNumber, bool* pCut = nullptr);

// The /Differences array of a difference encoding against its base (empty array when no code
// differs); szBaseName receives the base name, null for none or StandardEncoding.
CObjectPtr BuildDifferencesArray(const CDifferenceEncoding& encoding, const char*& szBaseName);

// The /Encoding value of a rewritten font: a name for standard encodings and predefined
// CMaps, an encoding dictionary with /Differences, or a new CMap stream; null for a null
// encoding. New indirect objects are made in the output file. *pCut (when given) is set where a
// CMap program left codes out (WriteEmbeddedCMapProgram).
CObjectPtr BuildEncodingObject(CFile* pOutput, const CEncoding* pEncoding, CFont* pFont, bool* pCut = nullptr);

// Whether a simple font's copy is a symbolic TrueType font (the font read as symbolic, its copy's
// Subtype TrueType): viewers read its codes through its program's symbolic map or, not embedded,
// through the built-in encoding of the standard font it names, and its copy has no Encoding.
bool IsSymbolicTrueTypeCopy(CFont* pFont, CObject* pCopy);

// A width as written into /W, /DW, /Widths or /MissingWidth: an integer where the width is one, else
// a real of the width as it is (a program's advance * 1000 / units per em, not rounded); one
// beyond the limit (a damaged font's) the integer at the limit.
CObjectPtr WidthObject(double dWidth, double dLimit = 2147483647.0);
// A CIDFont's /DW, which readers take only as an integer (poppler reads a real as absent, so every
// CID without a /W entry would advance by 1000): the width rounded. A CID whose width is the
// unrounded default may be left out of /W, as it reads within half a unit.
CObjectPtr DefaultWidthObject(double dWidth);

// A /W array from per-CID widths: runs of CIDs whose width differs from the default, each
// written as the first CID and an array of its widths (WidthObject); a skipped CID (skip table
// non-zero) ends a run, and so does the PDF/A-1 array limit (the next run goes on from there).
// Null when there is no run.
CObjectPtr BuildWidthRuns(const std::vector<double>& widths, double dDefault, const std::vector<unsigned char>* pSkip);

// A /W array giving the widths of the one given (CIDs up to 65535) within the PDF/A-1 array
// limit, for the outer array and each run; null when the one given is within it (or no array).
CObjectPtr FitWidthRuns(CObject* pW, double dDefault);

// A new indirect stream in the output file with the dictionary entries given and the data
// encoded with FlateDecode.
CObjectPtr CreateFlateStream(CFile* pOutput, CObjectPtr pDictionary, const std::string& data);

// Whether the UTF-16 text a mapping gives for a code stands for a character: more than one
// unit, or one unit that is not 0, U+FFFE, U+FFFF, U+FEFF, a surrogate, or a value of U+E000 or
// above whose low 12 bits equal the code (the code's own placeholder).
bool IsUsableUnicode(const unsigned short* pUnits, int nUnits, int nCode);
// Whether one used code (every code below the count without a table) has a usable value.
bool HasUsableUnicode(const IToUnicode* pMapping, const CCodeSet* pUsed, int nCount);
// The unit that a font's ToUnicode mapping itself gives the code as its whole text when that
// unit stands for no character (U+0000, U+FEFF, U+FFFE, U+FFFF, a lone surrogate); -1 when it
// gives another text or none (the encoding's value or a guess is then the code's text).
int StatedNoTextUnit(const IToUnicode* pMapping, int nCode);
// Whether one used code (every code below the count without a table) has such a value: the
// mapping must be written for readers to take those codes as the input gives them.
bool HasStatedNoText(const IToUnicode* pMapping, const CCodeSet* pUsed, int nCount);
// The valid Unicode value that readers take as they take a unit that stands for no character:
// a space for U+0000 (no text), U+2060 (the word joiner) for the zero-width no-break space
// U+FEFF, the replacement character U+FFFD for U+FFFE, U+FFFF and lone surrogates; the unit
// itself for any other.
unsigned short ValidNoTextStandIn(unsigned short nUnit);
// A new /ToUnicode stream with the mapping's CMap (the font name as registry text; only the
// used codes with a table; placeholder values left out when asked); null when nothing was
// written.
CObjectPtr WriteToUnicodeStream(CFile* pOutput, const CToUnicode& mapping, const unsigned short* szFontName,
                                const CCodeSet* pUsed, int nCount, bool bSkipPlaceholders, bool bFlush);

// The plain ASCII text of a string, as the copy writes a character collection's Registry and
// Ordering: its PDFDocEncoding bytes cut at the first NUL, every byte outside 0x20 to 0x7E as
// '?', cut as CutCollectionText cuts (empty for another value).
std::string PlainAsciiText(CObject* pValue);
// Whether a string's text is plain ASCII that PlainAsciiText writes as it is (no byte it replaces
// or cuts): a Registry or Ordering of other bytes is a damaged one (a string that ran on).
bool IsPlainAsciiCollectionText(CObject* pValue);
// A character collection's Registry or Ordering names a collection in a few bytes: a longer
// one (a damaged file's string that ran on) keeps the bytes a string holds at every level, so
// that the copies of a CMap's collection and of its font's stay equal.
void CutCollectionText(std::string& text);

// A name in PDF syntax: "/" and the bytes, with the name writer's #xx escapes.
std::string EscapedPdfName(const std::string& name);
// A name object of UTF-16 text.
CObjectPtr NameFromUtf16(const std::u16string& name);
// The program's font name (empty without program or name), at most 255 units.
std::u16string ProgramFontName(CFontProgram* pProgram);

// Makes a new indirect object an empty stream with an empty dictionary.
void MakeEmptyStream(CObject* pIndirect);

// The width a Type 3 copy declares for a glyph procedure that declares none (a damaged d0): the
// font's width of the lowest code the encoding gives the glyph's name; 0 without one.
double UndeclaredType3Width(const CEncoding* pEncoding, const double* pWidths, const char* szName);

} // namespace PDF
