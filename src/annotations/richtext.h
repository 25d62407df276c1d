// Rich text of free-text annotations: the parser that turns the XHTML fragment (RC) and the
// default style (DS) into styled runs, and the generator that lays the runs out into an
// appearance stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "annotations/apgenerator.h"
#include "base/errorcontext.h"
#include "base/object.h"
#include "xmp/traverser.h"

namespace PDF {

// Bounds on hostile rich text: the longest RC in UTF-16 units and the deepest element nesting.
// Beyond either the text is not parsed (0x8041080F).
constexpr size_t kMaxRichTextLength = 1u << 20;
constexpr int kMaxRichTextDepth = 128;

struct CRichTextStyle {
    int m_nFamily = 0; // 0 Helvetica, 1 Times, 2 Courier, 3 Symbol, 4 ZapfDingbats
    double m_dSize = 12;
    bool m_bBold = false;
    bool m_bItalic = false;
    std::uint32_t m_nColor = 0;      // 0xBBGGRR
    std::uint32_t m_nDecoration = 0; // 1 underline, 2 words only, 4 double, 8 line-through
    int m_nVerticalShift = 0;        // 0 none, 1 below, 2 above
};

// One run: a text with one style.
class CRichTextElement : public BSE::CObject {
public:
    bool IsValid() const override { return true; }
    CRichTextStyle m_style;
    std::u16string m_text;

protected:
    ~CRichTextElement() override = default;
};

class CRichTextParser : public XML::CTraverser {
public:
    CRichTextParser();
    ~CRichTextParser() override;

    // Copies the text (null: none) and clears the parsed state.
    void SetRichText(const unsigned short* szText);
    void SetDefaultStyle(const unsigned short* szText);
    // Parses RC with DS as the base style; warnings and errors go to the context (null: traced).
    bool Parse(BSE::IErrorContext* pContext);
    bool IsParsed() const { return m_bParsed; }

    int GetElementCount() const { return static_cast<int>(m_elements.size()); }
    CRichTextElement* GetElement(int i) const { return m_elements[static_cast<size_t>(i)].Get(); }
    // 0 left, 1 right, 2 centre, 3 justify.
    int GetTextAlignment() const { return m_nAlignment; }
    bool HasWarnings() const { return m_bWarnings; }
    bool HasLineHeight() const { return m_bLineHeight; }
    double GetLineHeight() const { return m_dLineHeight; }

    // Applies a list of CSS declarations to the record; unknown or malformed ones are reported
    // and skipped.
    void ParseStyle(const unsigned short* szText, CRichTextStyle& style);

    int VisitElement(XML::CElement* pNode) override;
    int VisitText(XML::CText* pNode) override;

private:
    void Warn(const std::string& message);
    void Append(const std::u16string& text);

    bool m_bParsed = false;
    bool m_bWarnings = false;
    bool m_bFailed = false;
    BSE::IErrorContext* m_pContext = nullptr;
    std::u16string m_rc, m_ds;
    bool m_bHasRC = false;
    std::vector<BSE::CObjectPtr<CRichTextElement>> m_elements;
    int m_nAlignment = 0;
    bool m_bLineHeight = false;
    double m_dLineHeight = 0;
    std::vector<CRichTextStyle> m_stack;
    int m_nDepth = 0;
    size_t m_nTextLength = 0;
};

class CRichTextAPGenerator : public CAPGenerator {
public:
    CRichTextAPGenerator(CDocument* pDocument, CObject* pResources, IByteStream* pStream, CRichTextParser* pParser,
                         bool bStandardFonts);
    ~CRichTextAPGenerator() override;

    // Lays the runs out into the box, draws them and closes the generator; false when the box
    // has no room or a run has an unknown family.
    bool Draw(const BSE::CRect& box);
    bool HasMissingGlyphs() const { return m_bMissingGlyphs; }

    struct SWord {
        const SStandardFontMetrics* m_pEntry;
        int m_nLead;
        double m_dLead;
        int m_nChars;
        double m_dChars;
        int m_nTrail;
        double m_dTrail;
        bool m_bBreak;
        int m_nBreakChars;
        const unsigned short* m_pText;
        double m_dSize;
        std::uint32_t m_nColor;
        std::uint32_t m_nDecoration;
    };
    struct SLineRecord {
        int m_nFirst, m_nLast;
        bool m_bBreak;
        double m_dAscent, m_dDescent, m_dFree;
    };
    struct SDecoration {
        std::uint32_t m_nFlags;
        std::uint32_t m_nColor;
        double m_dSize;
        double m_dXHeight;
        double m_dStart, m_dEnd;
        double m_dBaseline;
    };
    const std::vector<SWord>& GetWords() const { return m_words; }
    const std::vector<SLineRecord>& GetLineRecords() const { return m_lineRecords; }
    const std::vector<SDecoration>& GetDecorations() const { return m_decorations; }

private:
    void BuildWords();
    void BuildLines();
    void DrawLines();
    void AddDecoration(const SWord& word, double x, double dBaseline);
    void DrawDecorations();

    BSE::CRect m_box;
    double m_dAvailable = 0;
    CRichTextParser* m_pParser;
    std::vector<SWord> m_words;
    std::vector<SLineRecord> m_lineRecords;
    std::vector<SDecoration> m_decorations;
    int m_nOpenUnderline = -1; // first segment of the open underline run
    int m_nOpenLineThrough = -1;
    bool m_bMissingGlyphs = false;
};

} // namespace PDF
