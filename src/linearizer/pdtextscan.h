// The PD layer's text scanner: reads the content of a page (or a block of content bytes) and
// returns the text it shows as fragments, each a run of Unicode text with the advance of every
// character, its position and direction on the page, the font's name and style, the font height
// and the width of a space. It follows form XObjects and skips inline images.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "linearizer/pdattrscan.h"
#include "linearizer/pdfontdata.h"
#include "linearizer/pdinput.h"
#include "linearizer/pdscan.h"
#include "linearizer/pdstream.h"
#include "linearizer/pdtext.h"

class PDFile;
class PDObj;

// Form XObjects nested deeper than this are not entered.
constexpr int kPDMaxFormDepth = 28;
// Fragments one operation may queue before further ones are dropped (with a diagnostic).
constexpr int kPDMaxQueuedFragments = 1 << 16;
// Graphics states saved by q that are kept; deeper ones are only counted.
constexpr int kPDMaxSavedStates = 1 << 16;
// Operands kept before an operator; older ones are dropped.
constexpr int kPDMaxOperands = 4096;
// Nesting of arrays in content.
constexpr int kPDMaxContentArrayDepth = 32;

// A block of memory (kept by the caller) read through a window of at most 32,000 bytes. The
// saved position survives refills.
class PDText_BufInput : public PDInput {
public:
    static constexpr std::int32_t kWindow = 32000;

    PDText_BufInput() { Reset(nullptr, 0); }
    PDText_BufInput(const void* data, std::int64_t length) { Reset(data, length); }
    void Reset(const void* data, std::int64_t length);

    bool AtEnd() override { return m_offset + m_pos >= m_length; }
    void SavePosition() override { m_saved = m_offset + m_pos; }
    void RestorePosition() override;
    void DropPosition() override {}
    bool FillBuffer() override;
    std::int64_t Tell() const override { return m_offset + m_pos; }
    std::int64_t Remaining() const override { return m_length - (m_offset + m_pos); }
    // Places the window at the offset.
    void Seek(std::int64_t offset);

private:
    const unsigned char* m_base = nullptr;
    std::int64_t m_length = 0;
    std::int64_t m_offset = 0; // of the window in the block
    std::int64_t m_saved = 0;
};

// The decoded content of a page or form, with the object whose resources apply and the state
// of the input it interrupted.
class PDText_PageInput : public PDText_BufInput {
public:
    PDText_PageInput(std::unique_ptr<PDStream> stream, PDObj* owner, std::int64_t number);

    std::unique_ptr<PDStream> m_stream;
    PDScan m_scan{this, false};
    PDObj* m_owner;
    std::int64_t m_number; // the form's object number, 0 for a page
    double m_charSpacing = 0, m_wordSpacing = 0, m_scale = 100, m_leading = 0;
    bool m_pushedMatrix = false;
};

// The output record of the scanner.
class PDTextFragment : public PDText {
public:
    PDTextFragment() = default;
    void CopyFrom(const PDTextFragment& other);

    double m_matrix[6] = {1, 0, 0, 1, 0, 0};
    PDString m_fontName;
    double m_height = 0;
    double m_width = 0;
    int m_direction = 0;
    bool m_bold = false;
    bool m_italic = false;
    double m_spaceWidth = 0;
};

// Queued fragments, oldest first.
class TokenFIFO {
public:
    // False (the fragment destroyed, "TokenFIFO: capacity exceeded\n") when full.
    bool Push(PDTextFragment* fragment);
    std::unique_ptr<PDTextFragment> Pop();
    int Count() const { return static_cast<int>(m_items.size()); }

private:
    std::deque<std::unique_ptr<PDTextFragment>> m_items;
};

class PDTextScanner {
public:
    // The operators in byte order; a word not in the table has index kOperatorCount.
    static constexpr int kOperatorCount = 74;
    static const char* const kOperators[kOperatorCount];
    static int OperatorIndex(const char* word);

    // Content bytes without a page: every font is the Helvetica metric font.
    PDTextScanner(const void* bytes, std::int64_t length);
    // The page's /Contents, with the page as resource owner.
    explicit PDTextScanner(PDObj* page);
    virtual ~PDTextScanner();
    PDTextScanner(const PDTextScanner&) = delete;
    PDTextScanner& operator=(const PDTextScanner&) = delete;

    // The next fragment; false at the end of all content.
    bool GetNextFragment(PDTextFragment& out);

    virtual bool IsActive() { return true; }
    virtual bool OnStateOperator() { return true; }
    virtual bool OnStateStack();
    virtual bool OnColorOperator() { return true; }
    virtual bool OnTextOperator();
    virtual bool OnPathOperator() { return true; }
    virtual bool OnPaintOperator() { return true; }
    virtual bool OnClipOperator() { return true; }
    virtual bool OnMarkedContent() { return true; }
    virtual bool OnTextObject();
    virtual bool OnXObject(PDObj* object);
    virtual bool OnOtherOperator() { return true; }
    virtual PDFontData* GetFont(const char* name);
    virtual void ShowText(const PDStreamToken& string);
    virtual void SetFontName(const char* name);
    virtual void AdjustTJ(double t);
    virtual void Flush();
    virtual PDObj* FindResourceOwner();
    // The named resource of a category (11 /Font, 13 /XObject), or none.
    virtual PDObj* GetResource(int category, const char* name);
    // The /ColorSpace resource of the name when it is (or refers to) an array, else none.
    const PDValue* GetColorSpace(const char* name);
    // The object number of the page's /Font resource of the name (resources inherited through
    // the page tree), 0 when there is none.
    static std::int64_t GetFontNumber(PDObj* page, const char* name);

    // The CTM and text state (for tests and callers).
    const double* CTM() const { return m_ctm; }
    const double* TextMatrix() const { return m_tm; }
    const PDTextState& State() const { return m_state; }
    double Leading() const { return m_leading; }

protected:
    bool ProcessNextOperation();
    // The next token (owned by the caller), or null at the end of the current input.
    PDStreamToken* ReadToken(int depth = 0);
    PDStreamToken* ReadInlineImage();
    bool InlineImageEndsHere();
    void FillFragment(PDTextFragment& out);
    void ClearOperands();
    double Operand(int fromTop) const;
    void MoveText(double tx, double ty);
    void EndInput();
    PDFile* File() const;

    struct SSavedText {
        PDTextState m_state;
        double m_leading;
        double m_tm[6];
        PDFontData* m_font;
        PDString m_fontResource;
        std::int64_t m_fontNumber;
    };

    PDObj* m_page = nullptr;
    std::unique_ptr<PDText_PageInput> m_input;
    std::vector<std::unique_ptr<PDText_PageInput>> m_interrupted;
    bool m_pendingEI = false;
    int m_operator = kOperatorCount;
    std::deque<std::unique_ptr<PDStreamToken>> m_operands;

    double m_ctm[6] = {1, 0, 0, 1, 0, 0};
    std::vector<std::array<double, 6>> m_ctmStack;
    std::vector<SSavedText> m_textStack;
    std::int64_t m_ignoredSaves = 0; // q beyond kPDMaxSavedStates
    PDTextState m_state;
    double m_leading = 0;
    double m_tm[6] = {1, 0, 0, 1, 0, 0};
    double m_x = 0, m_y = 0;   // the current point in text space
    double m_dx = 0, m_dy = 0; // the pending displacement of the open fragment

    PDString m_fontResource;
    std::int64_t m_fontNumber = 0;
    PDFontData* m_font = nullptr;
    PDString m_fontName;

    PDTextFragment m_open;
    bool m_inFragment = false;
    TokenFIFO m_queue;
    std::unique_ptr<PDFontDict> m_fonts;
};
