// Text runs: the characters of shown text with the width and advance of each, the font, the
// matrices and the text-state values that place them on the page. Content code fills a run
// from a text-state record (CTextState) while it reads text operators and asks it for boxes,
// positions, lengths and angles.
#pragma once

#include <string>

#include "base/string.h"

namespace PDF {

class CFont;

// The text state the content layer hands to a run: matrices, sizes, spacing and the font.
struct CTextState {
    double m_aCTM[6] = {1, 0, 0, 1, 0, 0};
    double m_aTextMatrix[6] = {1, 0, 0, 1, 0, 0};
    double m_dFontSize = 1;
    double m_dHorizontalScaling = 1; // a factor (1 = 100 %)
    double m_dRise = 0;
    double m_dCharSpacing = 0;
    double m_dWordSpacing = 0;
    double m_dLeading = 0;
    CFont* m_pFont = nullptr;
    bool m_bTwoByteCodes = false;
    int m_nWMode = 0;
    double m_dGlyphScale = 0.001;
};

class CText {
public:
    struct SMetrics {
        double m_dWidth;
        double m_dAdvance;
    };
    struct SPoint {
        double x, y;
    };
    // Four corners, then the bounding box.
    struct SQuadrilateral {
        SPoint m_aCorners[4];
        double m_dLeft, m_dBottom, m_dRight, m_dTop;
    };

    explicit CText(CFont* pFont = nullptr);
    explicit CText(const CTextState& state);
    virtual ~CText();
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;

    void Clear();
    // Drops the position cache; grows the arrays (to the next multiple of 64 above the count,
    // new slots zeroed) when the count reaches the capacity.
    void SetCount(int nCount);
    // Null clears; otherwise, with a font that has an encoding, the run takes the text and the
    // encoding's writing mode.
    void SetText(const unsigned short* szText);
    // Appends the characters of the codes, with their widths and advances, and moves the
    // state's text position by each advance.
    void AppendCodes(CTextState& state, const unsigned char* pCodes, int nLength);

    void GetBounds(double& left, double& bottom, double& right, double& top, int nFirst, int nCount);
    void GetQuadrilateral(SQuadrilateral& quad, int nFirst, int nCount);
    // count + 1 device points (the origin of each character and the run's end); owned by the run.
    const SPoint* GetPositions();
    const unsigned short* GetLowerText();
    // The font's name without a leading six-letter subset tag; null without font.
    const unsigned short* GetFontName();
    double GetFontSizeOnDevice();
    double GetAverageWidthOnDevice();
    bool GetDisplacement(double& dx, double& dy);
    double GetLength();
    double GetAngle();
    void GetRenderingMatrix(double m[6]) const;

    int GetCount() const { return m_nCount; }
    const unsigned short* GetText() const { return m_pChars; }
    SMetrics* GetMetrics() { return m_pMetrics; }

    double m_aCTM[6];
    double m_aTextMatrix[6];
    double m_aReserved[2];
    double m_dFontSize;
    double m_dHorizontalScaling;
    double m_dRise;
    SMetrics* m_pMetrics = nullptr;
    CFont* m_pFont;
    SPoint* m_pPositions = nullptr;
    unsigned short* m_pChars = nullptr;
    int m_nCapacity = 0;
    int m_nCount = 0;
    bool m_bVertical = false;
    double m_dCharSpacing = 0;
    double m_dWordSpacing = 0;
    double m_dLeading = 0;
    BSE::CBasicString<char> m_spare;

private:
    void Map(double x, double y, double& outX, double& outY) const;
    void Recompute();
    BSE::CBasicString<unsigned short> m_fontName;
};

} // namespace PDF
