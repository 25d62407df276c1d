// interim: the PDF font object of a font dictionary, with only the queries that the content
// parser needs (kind, encoding, widths, glyph scale, space and representative width, the
// font's own Unicode map). The full font objects (descriptors, programs, used codes,
// code-page families, symbolic state) replace this class.
//
// Fonts are made by the document (CDocument::GetFont, CDocument::GetHelvetica) once this
// layer is installed (InstallFontObjects); the document owns them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pdf/objects/object.h"

namespace PDF {

class CDocument;
class CEncoding;
class IToUnicode;
class CToUnicode;

class CFont {
public:
    // Over a font dictionary (kept with a reference).
    CFont(CDocument* pDocument, CObject* pDictionary);
    virtual ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    CObject* GetDictionary() const { return m_pDictionary.Get(); }
    // Type0.
    bool IsComposite() const { return m_bComposite; }
    // Type0 and the CIDFont classes.
    bool IsCIDFont() const { return m_bCIDFont; }
    bool IsType3() const { return m_bType3; }
    // The font's encoding (simple: the base encoding; Type0: the CMap); null when none can be
    // built, which makes the font unusable for "Tf".
    CEncoding* GetEncoding() const { return m_pEncoding.get(); }
    // The glyph-space scale: 0.001, or the first element of a Type 3 font's matrix.
    double GetGlyphScale() const { return m_dGlyphScale; }
    // The 256-entry width table of a simple font (glyph units), by code.
    const double* GetWidths() const { return m_aWidths; }
    // A CID's horizontal width (W, else DW, else 1000) and vertical displacement (W2's w1y,
    // else DW2's second element, else -1000), in glyph units.
    double GetCIDWidth(int nCID) const;
    double GetCIDVerticalWidth(int nCID) const;
    // The space width: the width of "space", else of code 32, else 0.6 for fixed-pitch and
    // 0.278 otherwise divided by the glyph scale; glyph units.
    double GetSpaceWidth();
    // The width of "space", else the average non-zero width, else the space fall-back.
    double GetRepresentativeWidth();
    // ToUnicode, else the encoding; null when neither maps.
    const IToUnicode* GetOwnMapping();
    // 256 for simple fonts, the encoding's CID count for composite ones.
    int GetCodeCount() const;
    // The glyph name of a code of a simple font (Differences first, then the base encoding);
    // null when none.
    const char* GetGlyphName(int nCode) const;

private:
    struct SRange {
        int m_nFirst;
        int m_nLast;
        double m_dWidth;
        double m_dVertical;
    };
    void ReadSimple();
    void ReadComposite();
    static void ReadWidthArray(CObject* pArray, bool bVertical, std::vector<SRange>& ranges);
    double Fallback() const;

    CDocument* m_pDocument;
    CObjectPtr m_pDictionary;
    bool m_bComposite = false;
    bool m_bCIDFont = false;
    bool m_bType3 = false;
    bool m_bFixedPitch = false;
    double m_dGlyphScale = 0.001;
    double m_aWidths[256] = {};
    std::vector<const char*> m_differences; // 256 names or empty
    std::vector<std::string> m_differenceNames;
    std::unique_ptr<CEncoding> m_pEncoding;
    std::unique_ptr<CToUnicode> m_pToUnicode;
    bool m_bToUnicodeRead = false;
    double m_dDefaultWidth = 1000;
    double m_dDefaultVertical = -1000;
    std::vector<SRange> m_widthRanges;    // sorted by first CID
    std::vector<SRange> m_verticalRanges; // sorted by first CID
    double m_dSpaceWidth = -1;
    double m_dRepresentativeWidth = -1;
};

// interim: installs the font objects into the document's font hook (idempotent).
void InstallFontObjects();

} // namespace PDF
