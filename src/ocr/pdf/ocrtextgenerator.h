// The recognised text layer: the text of an OCR result written into the page content over the
// words of the image (normally invisible, rendering mode 3), with fonts chosen by Windows code
// page, and one line per run of text in the OCR text export ("-ocx").
//
// The caller (the OCR layer) has painted the image and set up the content generator: its user
// space is the image's unit square, the text matrix is [1/widthPt 0 0 1/heightPt 0 0] (one
// text-space unit is one point of the image) and the rendering mode is set.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "ocr/ocrvisitor.h"

namespace BSE {
class CTextOutputStream;
}

namespace TIFF {
class COCRResult;
class COcrTextFragment;
class COcrBarcode;
} // namespace TIFF

namespace PDF {

class CContentGeneratorEx;
class CDocument;
class CFont;
class CInstalledFont;
class CInstalledFontCollection;

// What the text generator writes for one recognised image (the OCR layer's record).
struct SOcrTextLayer {
    CContentGeneratorEx* m_pGenerator = nullptr;
    const TIFF::COCRResult* m_pResult = nullptr;
    int m_nWidthPixels = 0;
    int m_nHeightPixels = 0;
    double m_dWidthPoints = 0;
    double m_dHeightPoints = 0;
    // The TIFF orientation in which the image was recognised (the caller corrects for it).
    int m_nOrientation = 1;
    // From the image's unit square to the page (for the export).
    BSE::CTransformMatrix m_matrix;
    BSE::CTextOutputStream* m_pExport = nullptr;
    int m_nPage = 0;
    int m_nImage = 0;
};

// Font choice by code page.
class COcrTextGeneratorHelper {
public:
    // The code pages of the standard text fonts ("CourierNew", "TimesNewRoman", "Arial").
    COcrTextGeneratorHelper(CDocument* pDocument, bool bUnicode);

    void InitCodePages();
    // Another installed-font collection (not owned; null: none) with its code pages.
    void SetInstalledFonts(CInstalledFontCollection* pFonts) {
        m_pFonts = pFonts;
        InitCodePages();
    }
    // The number of code units from the start of the text (up to its terminator or nCount)
    // that one code page can write, with that code page set in nMask1 (0 for an empty run).
    int GetCodePageRun(const unsigned short* pText, int nCount, uint32_t& nMask1, uint32_t& nMask2) const;
    // How many code units from the start the font can show.
    static int CountEncodable(const unsigned short* pText, int nCount, CFont* pFont);
    // The document's font of an installed font: "Identity-H" when unicode, else "WinAnsiEncoding".
    CFont* CreateFont(const CInstalledFont* pInstalled);
    // The font of an installed name: the current font when its name is that font's, else a new
    // one; null without such an installed font.
    CFont* FindFont(const unsigned short* szName, CFont* pCurrent);
    // The font for the code units of the fragment's text from nStart, with the number of units
    // it shows in nCount; null when no font serves.
    CFont* SelectFont(const TIFF::COcrTextFragment& fragment, CFont* pCurrent, int nStart, int& nCount);

    uint32_t GetCodePages1() const { return m_nCodePages1; }
    uint32_t GetCodePages2() const { return m_nCodePages2; }

protected:
    CDocument* m_pDocument;
    CInstalledFontCollection* m_pFonts;
    uint32_t m_nCodePages1 = 0;
    uint32_t m_nCodePages2 = 0;
    bool m_bUnicode;
};

class COcrTextGenerator : public TIFF::COcrTraverser, public COcrTextGeneratorHelper {
public:
    explicit COcrTextGenerator(CDocument* pDocument, bool bUnicode = false);

    // Writes the result's text and barcode data; true.
    bool Generate(CContentGeneratorEx* pGenerator, TIFF::COCRResult& result, int nWidthPx, int nHeightPx,
                  BSE::CTextOutputStream* pExport, double dWidthPt, double dHeightPt,
                  const BSE::CTransformMatrix& toPage, int nPage, int nImage);
    // The OCR layer's call: the installed writer when there is one (test doubles), else Generate.
    bool Generate(const SOcrTextLayer& layer);

    void VisitTextFragment(TIFF::COcrTextFragment& e) override;
    void VisitBarcode(TIFF::COcrBarcode& e) override;

    // A writer that replaces Generate(layer) (test doubles); null restores the generator.
    typedef bool (*FWriter)(CDocument* pDocument, const SOcrTextLayer& layer);
    static void SetWriter(FWriter pfnWriter);

private:
    CContentGeneratorEx* m_pGenerator = nullptr;
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    double m_dWidth = 0;
    double m_dHeight = 0;
    BSE::CTextOutputStream* m_pExport = nullptr;
    BSE::CTransformMatrix m_mToPage;
    int32_t m_iPage = 0;
    int32_t m_iImage = 0;
};

} // namespace PDF
