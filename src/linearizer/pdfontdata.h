// The PD layer's font model: enough of a font to decode the bytes of a text-showing operator
// into Unicode text and to measure each character's advance. Simple fonts (PDAsciiFont with
// its own widths, PDStandardFont over the metrics of a standard font), the font cache of a file
// (PDFontDict) and the process-wide standard fonts (PDStandardFonts).
#pragma once

#include <cstdint>
#include <string>

#include "linearizer/pdencoding.h"
#include "linearizer/pdtext.h"

class PDFile;
class PDObj;
class PDValue;
class PDUnicodeEncoding;

class PDFontData {
public:
    PDFontData();
    PDFontData(const PDFontData&) = delete;
    PDFontData& operator=(const PDFontData&) = delete;
    virtual ~PDFontData();

    // Reads the font dictionary: 1 on success, 0 without file or object.
    virtual int Load(PDFile* file, PDObj* font);
    // Releases the current encoding and takes the new one.
    virtual void SetEncoding(PDEncoding* encoding);
    // The encoding, or the shared WinAnsi encoding without one.
    virtual PDEncoding* GetEncoding();
    virtual PDUnicodeEncoding* GetToUnicode() { return m_toUnicode; }
    // Width of the code in thousandths of text space.
    virtual int GetWidth(int code);
    // Decodes the bytes into out (two-byte text) and measures them; the state may be null.
    virtual void MeasureText(const PDString& bytes, PDText& out, const PDTextState* state, PDEncoding* decoder);
    // Turns WinAnsi codes (or, for two-byte fonts, UTF-16BE text) into the font's codes.
    virtual void EncodeText(PDString&) {}
    virtual int IsTwoByte() { return 0; }
    virtual void SetFirstCode(int v) { m_firstCode = v; }
    virtual int GetCharCount(const PDString& bytes) { return bytes.Length(); }
    virtual int GetCharCode(const PDString& bytes, int i) { return i >= 0 && i < bytes.Length() ? bytes[i] : 0; }

    const char* Name() const { return m_name; }
    // An owned copy of the text, or (with a leading caret) the literal after it, used in place.
    void SetName(const char* name);
    PDEncoding* RawEncoding() const { return m_encoding; }

    PDEncoding* m_encoding = nullptr;
    PDUnicodeEncoding* m_toUnicode = nullptr;
    std::int64_t m_objNum = 0;
    int m_flags = 0;
    int m_firstCode = 0;
    float m_fontMatrix[6];
    std::int16_t m_fontBBox[4];
    bool m_static = false;
    bool m_italic = false;
    bool m_bold = false;

protected:
    // Measuring shared by the simple fonts: decodes with the decoder (a ToUnicode decoder that
    // gives nothing falls back to fallback, then to the byte itself) and takes each width
    // from widthFont, translating the code through widthEncoding by the decoder's glyph name.
    static void MeasureSimple(const PDString& bytes, PDText& out, const PDTextState* state, PDEncoding* decoder,
                              PDUnicodeEncoding* toUnicode, PDEncoding* fallback, PDEncoding* widthEncoding,
                              PDFontData* widthFont);
    // The decoder: the given one, else the ToUnicode encoding, else the encoding, else WinAnsi.
    PDEncoding* PickDecoder(PDEncoding* decoder) const;

    const char* m_name;
    std::string m_ownedName;
};

class PDAsciiFont : public PDFontData {
public:
    PDAsciiFont();
    ~PDAsciiFont() override;

    int GetWidth(int code) override;
    void MeasureText(const PDString& bytes, PDText& out, const PDTextState* state, PDEncoding* decoder) override;
    void EncodeText(PDString& bytes) override;

    void SetCodeMap(int firstCode, const PDString& map);
    // Built-in data of a metric font: a static name ("^Name" used in place), a static table of
    // 256 widths, the matching shared encoding; the font becomes static.
    void SetBuiltin(const char* name, const std::uint32_t* widths);
    // Width of one code (codes 0 to 255 only).
    void SetWidth(int code, std::uint32_t w) {
        if (code >= 0 && code <= 255 && m_widths == m_ownWidths)
            m_ownWidths[code] = w;
    }
    void FillWidths(std::uint32_t w);

private:
    std::uint32_t m_ownWidths[256];
    const std::uint32_t* m_widths;
    PDString* m_codeMap = nullptr;
};

class PDStandardFont : public PDFontData {
public:
    explicit PDStandardFont(PDFontData* metrics);

    int GetWidth(int code) override;
    void MeasureText(const PDString& bytes, PDText& out, const PDTextState* state, PDEncoding* decoder) override;
    void EncodeText(PDString& bytes) override;
    void SetFirstCode(int v) override { m_metrics->SetFirstCode(v); }
    int GetCharCount(const PDString& bytes) override { return m_metrics->GetCharCount(bytes); }
    int GetCharCode(const PDString& bytes, int i) override { return m_metrics->GetCharCode(bytes, i); }
    PDFontData* Metrics() const { return m_metrics; }

private:
    PDFontData* m_metrics;
};

// Destroys the font unless it is static.
void PDReleaseFont(PDFontData* font);

// The fonts of one file, by the object number of their dictionaries.
class PDFontDict {
public:
    static constexpr int kGrowthStep = 100;

    PDFontDict() = default;
    PDFontDict(const PDFontDict&) = delete;
    PDFontDict& operator=(const PDFontDict&) = delete;
    virtual ~PDFontDict();

    // The font of the dictionary object (made and cached on first use), or none.
    virtual PDFontData* GetFont(PDFile* file, std::int64_t number);
    // The shared font of a standard font name (a leading slash skipped), or none.
    virtual PDFontData* GetStandardFont(const char* name);
    // The code of a glyph name written with its slash; 0 when unknown.
    virtual int GetNameCode(const char* name);

    PDFontData* FindByNumber(std::int64_t number) const;
    PDFontData* FindByName(const char* name) const;
    static const char* GetCodeName(int code);
    int Count() const { return m_fonts.Count(); }

private:
    PDArr<PDFontData*> m_fonts{kGrowthStep};
};

// The shared encodings, the ten metric fonts and the 14 standard fonts.
struct PDStandardFonts {
    enum {
        eCourier, eSymbol, eHelvetica, eHelveticaBold, eHelveticaItalic, eTimes, eTimesItalic, eTimesBold,
        eTimesBoldItalic, eZapfDingbats, eMetricCount
    };
    static constexpr int kStandardCount = 14;

    // Creates everything once (nothing when the shared WinAnsi encoding exists).
    static void Init();
    // Destroys everything, clearing each global.
    static void Shutdown();

    static PDAsciiFont* s_metrics[eMetricCount];
    // Helvetica, Helvetica-Oblique, Helvetica-Bold, Helvetica-BoldOblique, Times-Roman,
    // Times-Italic, Times-Bold, Times-BoldItalic, Courier, Courier-Oblique, Courier-Bold,
    // Courier-BoldOblique, ZapfDingbats, Symbol.
    static PDFontData* s_fonts[kStandardCount];
    static const char* const kNames[kStandardCount];
};

// Makes sure the shared fonts exist (PDF::InstallServices calls it; a static object of
// pdfontdata.cpp also builds them and frees them at exit).
void PDInstallStandardFonts();
