// What the font creation and its completion share.
#pragma once

#include <string>
#include <vector>

#include "pdf/objects/object.h"

namespace PDF {

class CDocument;
class CFontProgram;
struct SPredefinedCMap;

namespace CreatorFontDetail {

// What a font is made of, decided before its dictionaries are written.
struct SFontRequest {
    CFontProgram* pProgram = nullptr;  // the program used (a converted OpenType program's form)
    CFontProgram* pMetrics = nullptr;  // descriptor metrics and Unicode values (the OpenType program)
    const SPredefinedCMap* pCMap = nullptr;
    std::string encoding;
    std::string psName;
    bool bType0 = false, bIdentity = true, bEmbed = false, bSubset = false, bTrueType = false, bSymbolic = false;
    bool bCodePage = false;
    std::vector<double> widths;
    int nGlyphs = 0;
    int nDefault = 0;
};

// The width of a glyph, that of glyph 0 for a glyph outside the program.
double Width(const SFontRequest& r, int glyph);
// A new descriptor with the entries from Type to StemH.
CObjectPtr WriteDescriptorEntries(CDocument* pDocument, const SFontRequest& r);
// The simple font dictionary: Subtype TrueType or Type1, the Encoding when given, the widths of
// the codes from nFirstChar to 255.
CObjectPtr WriteSimpleFont(CDocument* pDocument, const SFontRequest& r, const CObjectPtr& pDescriptor,
                           const CObjectPtr& pEncoding, int nFirstChar, const CObjectPtr& pWidths);
// The Type0 font dictionary over its CIDFont (with the ToUnicode CMap of an identity font that is
// not an embedded subset); null, traced, when a CJK CMap cannot be served.
CObjectPtr BuildType0Font(CDocument* pDocument, const SFontRequest& r, const CObjectPtr& pDescriptor);
// The Encoding value of a simple font for an encoding name: the name for WinAnsiEncoding and
// MacRomanEncoding, else the document's shared dictionary of its differences from
// WinAnsiEncoding; null when none can be made.
CObjectPtr EncodingValue(CDocument* pDocument, const char* szEncoding);

CObjectPtr Name(const char* sz);
CObjectPtr Integer(int n);
CObjectPtr Real(double d);
// A width rounded by adding 0.5 and truncating toward zero.
int RoundWidth(double w);
// UTF-16 as UTF-8; empty for null or an unconvertible text.
std::string Utf8Of(const unsigned short* sz);
// Appends W runs (start CID, [widths]) over the CIDs: an entry that is not present or has the
// default width ends the open run and is not written.
void AppendRuns(CObject* pW, const std::vector<int>& widths, const std::vector<unsigned char>& present, int nDefault);

} // namespace CreatorFontDetail

// Installs the fonts from installed fonts into the document's hook (CDocument::GetInstalledFont).
void InstallInstalledFontFactory();
// Installs the Unicode corrections of fonts into the document's hook (UpdateFontUnicodes).
void InstallFontUnicodeUpdater();
// Installs the creator's services for the faces of compound fonts (SetCompoundFontServices).
void InstallCompoundFontServices();
} // namespace PDF
