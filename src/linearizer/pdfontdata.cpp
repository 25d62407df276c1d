/*
 * Turns font dictionaries into widths and encodings and measures text with them.
 * PDFontDict::GetFont finds a font by object number or builds one, choosing between a standard, a
 * composite and a simple font, and Load then fills in what the classes share. The measuring
 * methods here end in MeasureSimple, which decodes each byte, finds its width and adds the
 * spacing. Standard fonts and encodings are shared and marked m_static; they are built once before
 * use and deleted in Shutdown, after the fonts that point at them should be gone.
 */
#include "linearizer/pdfontdata.h"

#include <cstdlib>
#include <cstring>

#include "linearizer/pddiag.h"
#include "linearizer/pdfontutil.h"
#include "linearizer/pdstream.h"
#include "linearizer/pdtounicode.h"

namespace {
#include "linearizer/tables/pdmetrics.inc"

const float kDefaultMatrix[6] = {0.001f, 0, 0, 0.001f, 0, 0};
const std::int16_t kDefaultBBox[4] = {0, -220, 600, 1000};

std::int16_t ToInt16(double v) {
    // Written as a negated test so that NaN lands here too. Converting it or an out-of-range value
    // directly would be undefined.
    if (!(v > -32768))
        return -32768;
    if (v > 32767)
        return 32767;
    return static_cast<std::int16_t>(v);
}

// The decoded text of a name value (through a reference), empty otherwise.
PDString NameText(PDFile* file, const PDValue* v) {
    PDObjHandle h(file, 0);
    v = PDResolveValue(v, h);
    PDString out;
    if (v != nullptr && v->Type() == PDValue::eToken && v->Text().Length() > 0 && v->Text()[0] == '/')
        PDNameDecode(v->Text().Data(), v->Text().Length(), out);
    return out;
}

} // namespace

PDFontData::PDFontData() : m_name("") {
    std::memcpy(m_fontMatrix, kDefaultMatrix, sizeof m_fontMatrix);
    std::memcpy(m_fontBBox, kDefaultBBox, sizeof m_fontBBox);
}

PDFontData::~PDFontData() {
    // The font gives up its encodings through Release instead of deleting them, because they may
    // be shared ones.
    if (m_encoding != nullptr)
        m_encoding->Release();
    if (m_toUnicode != nullptr)
        m_toUnicode->Release();
}

// A leading ^ marks text that outlives the font: the pointer is kept, past the mark, without a
// copy. Other names are copied into m_ownedName and m_name points there.
void PDFontData::SetName(const char* name) {
    if (name == nullptr)
        name = "";
    if (name[0] == '^') {
        m_ownedName.clear();
        m_name = name + 1;
        return;
    }
    m_ownedName = name;
    m_name = m_ownedName.c_str();
}

// Takes over the encoding as passed and releases the previous one. The test for the same pointer
// keeps the font from releasing the encoding it is about to use.
void PDFontData::SetEncoding(PDEncoding* encoding) {
    if (m_encoding == encoding)
        return;
    if (m_encoding != nullptr)
        m_encoding->Release();
    m_encoding = encoding;
}

// Falls back to the shared WinAnsi encoding, which exists only between Init and Shutdown.
PDEncoding* PDFontData::GetEncoding() { return m_encoding != nullptr ? m_encoding : PDSharedEncodings::s_winAnsi; }

int PDFontData::GetWidth(int) { return 0; }

// The caller's decoder comes first, then /ToUnicode, then the font's encoding, then WinAnsi.
PDEncoding* PDFontData::PickDecoder(PDEncoding* decoder) const {
    if (decoder != nullptr)
        return decoder;
    if (m_toUnicode != nullptr)
        return m_toUnicode;
    if (m_encoding != nullptr)
        return m_encoding;
    return PDSharedEncodings::s_winAnsi;
}

void PDFontData::MeasureText(const PDString& bytes, PDText& out, const PDTextState* state, PDEncoding* decoder) {
    MeasureSimple(bytes, out, state, PickDecoder(decoder), m_toUnicode, m_encoding, m_encoding, this);
}

// Appends the text of each byte to out together with one metrics entry per unit, so the two lists
// stay in step. Decoding and width lookup may use different encodings and even different fonts,
// which lets a standard font measure with shared metrics.
void PDFontData::MeasureSimple(const PDString& bytes, PDText& out, const PDTextState* state, PDEncoding* decoder,
                               PDUnicodeEncoding* toUnicode, PDEncoding* fallback, PDEncoding* widthEncoding,
                               PDFontData* widthFont) {
    out.ClearRun();
    out.m_twoByte = true;
    if (decoder == nullptr)
        return;
    double size = 1, scale = 1, spaceSpacing = 0, otherSpacing = 0;
    if (state != nullptr) {
        // A size of 0 is treated as 1. Scale is a percentage: with character spacing 1, word
        // spacing 2 and scale 50, a space gets 1.5 extra and other characters 0.5.
        size = state->m_size != 0 ? state->m_size : 1;
        scale = state->m_scale / 100;
        spaceSpacing = (state->m_charSpacing + state->m_wordSpacing) * state->m_scale / 100;
        otherSpacing = state->m_charSpacing * state->m_scale / 100;
    }
    for (int i = 0; i < bytes.Length(); ++i) {
        const int c = bytes[i];
        int n = decoder->GetUnicode(c, out);
        // A code missing from /ToUnicode is read through the font's own encoding, or taken as the
        // character itself when there is none.
        if (n == 0 && toUnicode != nullptr && decoder == toUnicode) {
            if (fallback == nullptr) {
                out.AppendUnit(c);
                n = 1;
            } else {
                n = fallback->GetUnicode(c, out);
            }
        }
        // A byte that decodes to nothing adds neither a unit nor an advance.
        if (n <= 0)
            continue;
        // When one byte yields several units, as a ligature can, all but the last get zero width
        // and the last carries the whole advance.
        for (int k = 1; k < n; ++k)
            out.PushMetrics(0, 0);
        int w = c;
        bool forceOther = false;
        // The width table follows widthEncoding, so a byte decoded by another encoding is carried
        // over by its glyph name. If the name is not found there, the byte itself is used as the
        // index.
        if (widthEncoding != nullptr && widthEncoding != decoder && n == 1) {
            const char* name = decoder->GetName(c);
            if (name != nullptr) {
                const int m = widthEncoding->GetCode(name);
                // The name minus can resolve to the hyphen's code 45; it then takes the width at
                // 43, the plus sign, instead.
                if (m == 45) {
                    w = std::strcmp(name, "minus") == 0 ? 43 : 45;
                    forceOther = true;
                } else if (m >= 1) {
                    w = m;
                }
            }
        }
        // Widths are in thousandths of the font size: 500 at size 12 and full scale gives 6.
        const double advance = widthFont->GetWidth(w) / 1000.0 * size * scale;
        out.PushMetrics(advance, w == 32 && !forceOther ? spaceSpacing : otherSpacing);
    }
}

// Reads the entries that the font classes have in common. It returns 0 only for missing arguments;
// a font whose value is no dictionary returns 1 and keeps the defaults.
int PDFontData::Load(PDFile* file, PDObj* font) {
    if (file == nullptr || font == nullptr)
        return 0;
    // A loaded font belongs to whoever loaded it, so PDReleaseFont may delete it.
    m_static = false;
    std::memcpy(m_fontMatrix, kDefaultMatrix, sizeof m_fontMatrix);
    std::memcpy(m_fontBBox, kDefaultBBox, sizeof m_fontBBox);
    m_objNum = font->m_number;
    const PDDict* dict = PDDictOf(font->Value());
    if (dict == nullptr)
        return 1;
    // A name set before loading is kept.
    if (m_name == nullptr || m_name[0] == 0)
        SetName(NameText(file, dict->Get("/BaseFont")).Data());
    {
        PDObjHandle h(file, 0);
        const PDValue* matrix = PDResolveValue(dict->Get("/FontMatrix"), h);
        int i = 0;
        // A short array replaces only its leading elements; the rest keep the defaults. The same
        // goes for the box below.
        for (const PDValue* e = matrix != nullptr ? matrix->First() : nullptr; e != nullptr && i < 6; e = e->Next())
            m_fontMatrix[i++] = static_cast<float>(e->GetReal());
    }
    {
        PDObjHandle h(file, 0);
        const PDValue* box = PDResolveValue(dict->Get("/FontBBox"), h);
        int i = 0;
        for (const PDValue* e = box != nullptr ? box->First() : nullptr; e != nullptr && i < 4; e = e->Next())
            m_fontBBox[i++] = ToInt16(e->GetReal());
    }
    const PDValue* descriptor = dict->Get("/FontDescriptor");
    if (descriptor != nullptr && descriptor->Type() == PDValue::eReference) {
        PDObjHandle h(file, descriptor->Number());
        const PDDict* d = h.Get() != nullptr ? PDDictOf(h->Value()) : nullptr;
        const PDValue* flags = d != nullptr ? d->Get("/Flags") : nullptr;
        if (flags != nullptr)
            m_flags = flags->GetInt();
    }

    const PDValue* encodingValue = dict->Get("/Encoding");
    {
        PDObjHandle h(file, 0);
        const PDValue* enc = PDResolveValue(encodingValue, h);
        if (PDIsName(enc, "/MacRomanEncoding")) {
            SetEncoding(PDSharedEncodings::s_macRoman);
        } else if (PDIsName(enc, "/WinAnsiEncoding")) {
            SetEncoding(PDSharedEncodings::s_winAnsi);
        } else if (const PDDict* ed = PDDictOf(enc)) {
            PDObjHandle dh(file, 0), bh(file, 0);
            const PDValue* differences = PDResolveValue(ed->Get("/Differences"), dh);
            const PDValue* base = PDResolveValue(ed->Get("/BaseEncoding"), bh);
            if (differences != nullptr && differences->Type() == PDValue::eArray) {
                // Without a MacRoman base, the differences build on the encoding already set, or
                // on WinAnsi if there is none.
                if (PDIsName(base, "/MacRomanEncoding"))
                    SetEncoding(PDSharedEncodings::s_macRoman);
                // The base is borrowed, so it must be one the font does not release with
                // the Differences it replaces.
                PDEncoding* baseEncoding = GetEncoding();
                if (auto* older = dynamic_cast<PDDifferenceEncoding*>(baseEncoding))
                    baseEncoding = older->Base();
                auto* diff = new PDDifferenceEncoding(baseEncoding);
                std::int64_t code = 0;
                for (const PDValue* e = differences->First(); e != nullptr; e = e->Next()) {
                    // A number sets the code and each name after it takes the next one: 65 /A /B
                    // 97 /a fills 65, 66 and 97.
                    if (e->Type() == PDValue::eInteger) {
                        code = e->GetInt64();
                    } else if (e->Type() == PDValue::eToken && e->Text().Length() > 0 && e->Text()[0] == '/') {
                        if (code > 255) {
                            PDReport("Font Encoding retrieval error\n");
                            break;
                        }
                        // A negative code stores nothing (SetDifference reports it).
                        diff->SetDifference(code < 0 ? -1 : static_cast<int>(code), e->Text().Data());
                        ++code;
                    }
                }
                // Releases the encoding used until now, which may be an earlier set of
                // differences; baseEncoding was taken from beneath that one for this reason.
                SetEncoding(diff);
            } else if (PDIsName(base, "/MacRomanEncoding")) {
                SetEncoding(PDSharedEncodings::s_macRoman);
            } else if (PDIsName(base, "/WinAnsiEncoding")) {
                SetEncoding(PDSharedEncodings::s_winAnsi);
            }
        }
    }

    const PDValue* toUnicode = dict->Get("/ToUnicode");
    if (toUnicode != nullptr && toUnicode->Type() == PDValue::eReference) {
        PDObjHandle h(file, toUnicode->Number());
        auto* enc = new PDUnicodeEncoding();
        PDStream s;
        // The map is installed even if its stream cannot be loaded. Codes it gives no text for
        // then go to the fallback in MeasureSimple.
        if (h.Get() != nullptr && s.Load(h.Get()))
            enc->ReadCMap(s.m_data);
        if (encodingValue != nullptr)
            enc->m_name = encodingValue->Text();
        if (m_toUnicode != nullptr)
            m_toUnicode->Release();
        m_toUnicode = enc;
    }

    m_bold = std::strstr(m_name, "Bold") != nullptr;
    // 64 is the italic bit of the descriptor's /Flags. Bold is judged by the name alone.
    m_italic = (m_flags & 64) != 0 || std::strstr(m_name, "Italic") != nullptr || std::strstr(m_name, "Oblique") != nullptr;
    return 1;
}

// ---------------------------------------------------------------------------------------------

PDAsciiFont::PDAsciiFont() : m_widths(m_ownWidths) { FillWidths(0); }

// The map is a private copy made by SetCodeMap.
PDAsciiFont::~PDAsciiFont() { delete m_codeMap; }

void PDAsciiFont::FillWidths(std::uint32_t w) {
    // Returns to the font's own table first, since m_widths may point at a constant built-in table
    // that must not be written.
    m_widths = m_ownWidths;
    for (std::uint32_t& x : m_ownWidths)
        x = w;
}

// Codes outside 0 to 255 have width 0, so callers need no range check.
int PDAsciiFont::GetWidth(int code) { return code >= 0 && code <= 255 ? static_cast<int>(m_widths[code]) : 0; }

void PDAsciiFont::MeasureText(const PDString& bytes, PDText& out, const PDTextState* state, PDEncoding* decoder) {
    MeasureSimple(bytes, out, state, PickDecoder(decoder), m_toUnicode, m_encoding, m_encoding, this);
}

// Converts WinAnsi bytes in place to the font's codes, through the encoding if there is one and
// otherwise through the code map. Bytes without a counterpart stay as they are.
void PDAsciiFont::EncodeText(PDString& bytes) {
    unsigned char* p = bytes.Bytes();
    if (p == nullptr)
        return;
    if (m_encoding != nullptr) {
        for (int i = 0; i < bytes.Length(); ++i) {
            const int c = m_encoding->FromWinAnsi(p[i]);
            if (c >= 0)
                p[i] = static_cast<unsigned char>(c);
        }
        return;
    }
    if (m_codeMap == nullptr || m_codeMap->Length() == 0)
        return;
    int inverse[256];
    for (int& x : inverse)
        x = -1;
    // Runs backwards so that the lowest position wins when a character occurs twice. A map of AB
    // turns A into 0 and B into 1.
    for (int j = m_codeMap->Length() - 1; j >= 0; --j)
        inverse[(*m_codeMap)[j]] = j;
    for (int i = 0; i < bytes.Length(); ++i)
        if (inverse[p[i]] >= 0 && inverse[p[i]] <= 255)
            p[i] = static_cast<unsigned char>(inverse[p[i]]);
}

void PDAsciiFont::SetCodeMap(int firstCode, const PDString& map) {
    SetFirstCode(firstCode);
    // An empty map removes the current one, after which EncodeText leaves the text alone if no
    // encoding is set.
    if (map.Length() == 0) {
        delete m_codeMap;
        m_codeMap = nullptr;
        return;
    }
    if (m_codeMap == nullptr)
        m_codeMap = new PDString(map);
    else
        *m_codeMap = map;
}

// Sets up a font on built-in widths. The table is not copied and must outlive the font, and the
// shared encodings must already exist. A null table keeps the font's own widths.
void PDAsciiFont::SetBuiltin(const char* name, const std::uint32_t* widths) {
    SetName(name);
    if (widths != nullptr)
        m_widths = widths;
    // The comparisons need the bare name, without the mark that SetName understands.
    const char* n = name != nullptr && name[0] == '^' ? name + 1 : name;
    if (n != nullptr && std::strcmp(n, "Symbol") == 0)
        SetEncoding(PDSharedEncodings::s_symbol);
    else if (n != nullptr && std::strcmp(n, "ZapfDingbats") == 0)
        SetEncoding(PDSharedEncodings::s_zapf);
    else
        SetEncoding(PDSharedEncodings::s_winAnsi);
    delete m_codeMap;
    m_codeMap = nullptr;
    m_static = true;
}

// ---------------------------------------------------------------------------------------------

PDStandardFont::PDStandardFont(PDFontData* metrics) : m_metrics(metrics) { m_encoding = metrics->GetEncoding(); }

int PDStandardFont::GetWidth(int code) {
    // Codes of another encoding than the metrics' own go through their glyph name.
    PDEncoding* own = m_metrics->GetEncoding();
    // Example: if a glyph sits at 200 in the font's encoding and at 150 in that of the metrics,
    // 200 is looked up as 150. A name unknown to the metrics leaves the code unchanged.
    if (m_encoding != nullptr && m_encoding != own && own != nullptr) {
        const char* name = m_encoding->GetName(code);
        if (name != nullptr) {
            const int c = own->GetCode(name);
            if (c >= 0)
                code = c;
        }
    }
    return m_metrics->GetWidth(code);
}

void PDStandardFont::MeasureText(const PDString& bytes, PDText& out, const PDTextState* state, PDEncoding* decoder) {
    // Passes the metrics font and its encoding, so the step from code to width is done inside
    // MeasureSimple and not a second time by this class's GetWidth.
    MeasureSimple(bytes, out, state, PickDecoder(decoder), m_toUnicode, m_encoding, m_metrics->GetEncoding(),
                  m_metrics);
}

void PDStandardFont::EncodeText(PDString& bytes) {
    if (m_encoding == nullptr) {
        m_metrics->EncodeText(bytes);
        return;
    }
    unsigned char* p = bytes.Bytes();
    for (int i = 0; p != nullptr && i < bytes.Length(); ++i) {
        const int c = m_encoding->FromWinAnsi(p[i]);
        if (c >= 0)
            p[i] = static_cast<unsigned char>(c);
    }
}

// Shared fonts pass through untouched, so callers can release a font without knowing its origin.
// Null is accepted.
void PDReleaseFont(PDFontData* font) {
    if (font != nullptr && !font->m_static)
        delete font;
}

// ---------------------------------------------------------------------------------------------

PDFontDict::~PDFontDict() {
    for (int i = m_fonts.Count() - 1; i >= 0; --i)
        PDReleaseFont(m_fonts[i]);
}

PDFontData* PDFontDict::FindByNumber(std::int64_t number) const {
    for (int i = 0; i < m_fonts.Count(); ++i)
        if (m_fonts[i]->m_objNum == number)
            return m_fonts[i];
    return nullptr;
}

PDFontData* PDFontDict::FindByName(const char* name) const {
    if (name == nullptr)
        return nullptr;
    // The slash is optional, because names are stored without it.
    if (name[0] == '/')
        ++name;
    for (int i = 0; i < m_fonts.Count(); ++i)
        if (std::strcmp(m_fonts[i]->Name(), name) == 0)
            return m_fonts[i];
    return nullptr;
}

// Looks for an exact name, with or without the slash. The result is shared and must not be
// deleted; before Init and after Shutdown it is null even for a known name.
PDFontData* PDFontDict::GetStandardFont(const char* name) {
    if (name == nullptr)
        return nullptr;
    if (name[0] == '/')
        ++name;
    for (int i = 0; i < PDStandardFonts::kStandardCount; ++i)
        if (std::strcmp(PDStandardFonts::kNames[i], name) == 0)
            return PDStandardFonts::s_fonts[i];
    return nullptr;
}

// Returns the font for an object number and builds it on first use. The dictionary keeps
// ownership, so the pointer is good as long as the dictionary lives. If the object is missing or
// no dictionary, the result is null and nothing is stored.
PDFontData* PDFontDict::GetFont(PDFile* file, std::int64_t number) {
    if (PDFontData* f = FindByNumber(number))
        return f;
    PDObj* obj = file != nullptr ? file->GetObject(number) : nullptr;
    const PDDict* dict = obj != nullptr ? PDDictOf(obj->Value()) : nullptr;
    if (dict == nullptr)
        return nullptr;
    const PDString baseName = NameText(file, dict->Get("/BaseFont"));
    PDFontData* font = nullptr;
    // A standard name decides before anything else: such a font gets a private object over the
    // shared metrics, and its /Widths is not read here.
    if (PDFontData* shared = GetStandardFont(baseName.Data())) {
        font = new PDStandardFont(shared);
        font->Load(file, obj);
    } else {
        const PDValue* encoding = dict->Get("/Encoding");
        // The second encoding is treated as composite only when /ToUnicode is there to give the
        // text.
        if (PDIsName(encoding, "/Identity-H") || (PDIsName(encoding, "/90ms-RKSJ-H") && dict->Get("/ToUnicode") != nullptr)) {
            font = new PDUnicodeFont();
            // A font without a usable descendant keeps the default width.
            font->Load(file, obj);
        } else {
            auto* ascii = new PDAsciiFont();
            font = ascii;
            ascii->SetName(baseName.Data());
            ascii->m_objNum = number;
            ascii->Load(file, obj);
            PDObjHandle h(file, 0);
            const PDValue* widths = PDResolveValue(dict->Get("/Widths"), h);
            if (widths != nullptr && widths->Type() == PDValue::eArray) {
                // Codes that the array does not cover, and entries that are not positive, keep
                // 250.
                ascii->FillWidths(250);
                const PDValue* firstValue = dict->Get("/FirstChar");
                const PDValue* lastValue = dict->Get("/LastChar");
                const std::int64_t first = firstValue != nullptr ? firstValue->GetInt64() : 0;
                const std::int64_t last = lastValue != nullptr ? lastValue->GetInt64() : 255;
                double factor = 1;
                PDObjHandle mh(file, 0);
                const PDValue* matrix = PDResolveValue(dict->Get("/FontMatrix"), mh);
                // Type 3 widths are in the font's own units, so they are brought to thousandths:
                // with a matrix starting 0.01 the factor is 10 and a width of 50 becomes 500.
                if (PDIsName(dict->Get("/Subtype"), "/Type3") && matrix != nullptr && matrix->Type() == PDValue::eArray &&
                    matrix->First() != nullptr)
                    factor = 1000 * matrix->First()->GetReal();
                std::int64_t code = first;
                // Only codes 0 to 255 have widths, whatever /FirstChar and /LastChar say.
                if (first < 0 || last > 255)
                    PDReport("Widths: codes outside 0 to 255 (%d to %d) are ignored\n", first, last);
                for (const PDValue* e = widths->First(); e != nullptr && code <= last && code <= 255;
                     e = e->Next(), ++code) {
                    // Entries for negative codes are passed over one by one, which keeps the later
                    // ones on their proper codes.
                    if (code < 0)
                        continue;
                    double w = e->GetReal() * factor;
                    // Limited before the conversion, which is undefined for values that do not fit
                    // in 32 bits. The test below also drops negative values and NaN.
                    if (w > 500000)
                        w = 500000;
                    if (w > 0)
                        ascii->SetWidth(static_cast<int>(code), static_cast<std::uint32_t>(w));
                }
                const bool indirect = encoding != nullptr && encoding->Type() == PDValue::eReference;
                const int fc = indirect ? static_cast<int>(first < 0 ? 0 : first > 255 ? 255 : first) : 0;
                ascii->SetWidth(0, static_cast<std::uint32_t>(fc));
                ascii->SetFirstCode(fc);
            } else {
                // Without /Widths, names starting with Courier get the fixed pitch of 600 and
                // others a flat 450.
                ascii->FillWidths(std::strncmp(ascii->Name(), "Courier", 7) == 0 ? 600 : 450);
            }
        }
    }
    m_fonts.Add(font);
    return font;
}

// Turns a glyph name into a character code by trying its shape first and the name table last. 0
// means unknown, and a name without its slash is also answered with 0.
int PDFontDict::GetNameCode(const char* name) {
    if (name == nullptr || name[0] != '/' || name[1] == 0)
        return 0;
    const char* n = name + 1;
    if (n[1] == 0)
        return static_cast<unsigned char>(n[0]);
    // Names such as /a65 or /G65 carry the code in decimal. The loop stops once the value reaches
    // 0x1000000, well before an int could overflow.
    if ((n[0] == 'a' || n[0] == 'G') && n[1] >= '0' && n[1] <= '9') {
        int v = 0;
        for (const char* p = n + 1; *p >= '0' && *p <= '9' && v < 0x1000000; ++p)
            v = v * 10 + (*p - '0');
        return v;
    }
    // Takes the rest of the name as hexadecimal if its second character is A to F and its third is
    // A to F or 0. The name AE ends after two characters, so it fails this test and goes to the
    // table.
    if (n[1] >= 'A' && n[1] <= 'F' && ((n[2] >= 'A' && n[2] <= 'F') || n[2] == '0'))
        return static_cast<int>(PDHexValue(n + 1) & 0x7FFFFFFF);
    int count = 0;
    const SPDNameCode* table = PDNameCodeTable(&count);
    // Binary search, so the table must stay sorted in strcmp order.
    int lower = 0, upper = count;
    while (lower < upper) {
        const int middle = (lower + upper) / 2;
        const int c = std::strcmp(table[middle].m_name, n);
        if (c == 0)
            return table[middle].m_code;
        if (c < 0)
            lower = middle + 1;
        else
            upper = middle;
    }
    // The environment is read once, when the first unknown name turns up; later changes have no
    // effect.
    static const bool debug = std::getenv("PD_DEBUG") != nullptr;
    if (debug)
        PDReport("Encoding for \"%s\" unknown\n", n);
    return 0;
}

const char* PDFontDict::GetCodeName(int code) {
    static const PDWinAnsiGlyphs winAnsi;
    // Low codes prefer the WinAnsi glyph name and go on to the table only if there is none.
    if (code < 128)
        if (const char* n = winAnsi.GetName(code))
            return n;
    int count = 0;
    const SPDNameCode* table = PDNameCodeTable(&count);
    // The table is ordered by name, so finding a code needs a full scan. If several names share a
    // code, the first in the table is returned.
    for (int i = 0; i < count; ++i)
        if (table[i].m_code == code)
            return table[i].m_name;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

PDAsciiFont* PDStandardFonts::s_metrics[eMetricCount] = {};
// Parallel to kNames, and to kOver and kLiterals in Init: the same index must mean the same font
// in all four.
PDFontData* PDStandardFonts::s_fonts[kStandardCount] = {};
const char* const PDStandardFonts::kNames[kStandardCount] = {
    "Helvetica", "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique", "Times-Roman",
    "Times-Italic", "Times-Bold", "Times-BoldItalic", "Courier", "Courier-Oblique", "Courier-Bold",
    "Courier-BoldOblique", "ZapfDingbats", "Symbol"};

void PDStandardFonts::Init() {
    // The WinAnsi pointer doubles as the mark that Init has run. Shutdown clears it, so Init can
    // run again afterwards.
    if (PDSharedEncodings::s_winAnsi != nullptr)
        return;
    // The encodings come first because SetBuiltin below hands them to the metrics fonts.
    PDSharedEncodings::s_winAnsi = new PDWinAnsiEncoding();
    PDSharedEncodings::s_symbol = new PDSymbolEncoding();
    PDSharedEncodings::s_zapf = new PDZapfEncoding();
    PDSharedEncodings::s_macRoman = new PDMacRomanEncoding();
    for (PDEncoding* e : {PDSharedEncodings::s_winAnsi, PDSharedEncodings::s_symbol, PDSharedEncodings::s_zapf,
                          PDSharedEncodings::s_macRoman})
        e->m_static = true;

    // Must follow the order of the metric constants, since kOver uses those constants to index
    // s_metrics.
    static const struct {
        const char* m_name;
        const std::uint32_t* m_widths;
    } kMetrics[eMetricCount] = {
        {"^Courier", kPDMetricsCourier},         {"^Symbol", kPDMetricsSymbol},
        {"^Helvetica", kPDMetricsHelvetica},     {"^Helvetica-Bold", kPDMetricsHelveticaBold},
        {"^Helvetica-Italic", kPDMetricsHelveticaItalic}, {"^Times", kPDMetricsTimes},
        {"^Times-Italic", kPDMetricsTimesItalic}, {"^Times-Bold", kPDMetricsTimesBold},
        {"^Times-BoldItalic", kPDMetricsTimesBoldItalic}, {"^ZapfDingbats", kPDMetricsZapfDingbats}};
    for (int i = 0; i < eMetricCount; ++i) {
        s_metrics[i] = new PDAsciiFont();
        s_metrics[i]->SetBuiltin(kMetrics[i].m_name, kMetrics[i].m_widths);
    }
    // Names the metrics font behind each standard font. Several may share one, as the bold and
    // bold oblique Helvetica do; -1 means none, and such a font gets a table of its own with one
    // flat width.
    static const int kOver[kStandardCount] = {eHelvetica, eHelveticaItalic, eHelveticaBold, eHelveticaBold,
                                              eTimes,     eTimesItalic,     eTimesBold,     eTimesBoldItalic,
                                              eCourier,   eCourier,         eCourier,       -1,
                                              eZapfDingbats, eSymbol};
    static const char* const kLiterals[kStandardCount] = {
        "^Helvetica", "^Helvetica-Oblique", "^Helvetica-Bold", "^Helvetica-BoldOblique", "^Times-Roman",
        "^Times-Italic", "^Times-Bold", "^Times-BoldItalic", "^Courier", "^Courier-Oblique", "^Courier-Bold",
        "^Courier-BoldOblique", "^ZapfDingbats", "^Symbol"};
    for (int i = 0; i < kStandardCount; ++i) {
        PDFontData* f;
        if (kOver[i] < 0) {
            auto* a = new PDAsciiFont();
            a->FillWidths(610);
            f = a;
        } else {
            f = new PDStandardFont(s_metrics[kOver[i]]);
        }
        f->SetName(kLiterals[i]);
        f->m_static = true;
        // Load is not run on these fonts, so the style flags are taken from the name here.
        f->m_bold = std::strstr(f->Name(), "Bold") != nullptr;
        f->m_italic = std::strstr(f->Name(), "Italic") != nullptr || std::strstr(f->Name(), "Oblique") != nullptr;
        s_fonts[i] = f;
    }
}

// Deletes the encodings last, because the font destructors still call Release on them. Fonts held
// by a PDFontDict also point at these objects, so such dictionaries must be gone before.
void PDStandardFonts::Shutdown() {
    for (PDAsciiFont*& f : s_metrics) {
        delete f;
        f = nullptr;
    }
    for (PDFontData*& f : s_fonts) {
        delete f;
        f = nullptr;
    }
    for (PDEncoding** e : {&PDSharedEncodings::s_winAnsi, &PDSharedEncodings::s_symbol, &PDSharedEncodings::s_zapf,
                           &PDSharedEncodings::s_macRoman}) {
        delete *e;
        *e = nullptr;
    }
}

// Can be called at any time between construction and shutdown; if the fonts already exist it
// returns at once.
void PDInstallStandardFonts() { PDStandardFonts::Init(); }

namespace {

// Ties the shared fonts to the lifetime of a static object: they are built during static
// initialisation and deleted at program exit.
struct SStandardFontsLifetime {
    SStandardFontsLifetime() { PDStandardFonts::Init(); }
    ~SStandardFontsLifetime() { PDStandardFonts::Shutdown(); }
};
const SStandardFontsLifetime g_standardFontsLifetime;

} // namespace
