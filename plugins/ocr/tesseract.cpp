// The "Tesseract" OCR engine (tesseract.ocr): recognises page images with Tesseract and reads
// barcodes with ZXing.
//
// Construction text: "tessdata=<folder>;psm=<n>" (both optional; the folder defaults to
// TESSDATA_PREFIX, else Debian's "/usr/share/tesseract-ocr/5/tessdata"). Parameters ("-ocp"):
// "psm=<0..13>", "oem=<0..3>" and "conf=<0..100>" (the word confidence below which characters
// are flagged suspicious), separated by ';', ',' or blanks; nothing else reaches Tesseract.
// Languages ("-ocl"): Tesseract codes or English names ("eng", "deu", "English", "German"),
// separated by '+', ',', ';' or blanks; each must be letters, digits or '_' with its
// ".traineddata" in the tessdata folder.
//
// Page segmentation modes 0 and 1 detect the page orientation first (with "osd.traineddata"):
// the page is turned upright and recognised in that frame, which the returned image describes
// (its rotation is the clockwise turn applied, its skew the remaining angle). The thresholded
// image itself is returned only when the caller asks for it.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

// Has to stand before the ZXing header: it makes text() return UTF-8 in a std::string, which
// ReadBarcodes passes to ToUtf16 as a char pointer and appends to its search key.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "base/text.h"
#include "ocr/ocrpluginapi.h"
#include "ocr/ocrsdkversion.h"

namespace {

using U16String = BSE::CBasicString<unsigned short>;

constexpr const char* kDefaultTessdata = "/usr/share/tesseract-ocr/5/tessdata";
constexpr const char* kTraineddata = ".traineddata";
// Linear barcodes read from one page at most.
constexpr int kMaxLinearCodes = 32;

// Holds the reason for a failed PdfOCRIsInstalled, when no engine object exists yet. Errors of an
// engine go to its own m_sError instead.
U16String g_sError;

// Returns the bare code units without a terminator, so size() is the text length. Callers that
// need a zero-terminated string append the 0 themselves. Null gives an empty vector.
std::vector<unsigned short> ToUtf16(const char* text) {
    std::vector<unsigned short> out;
    if (text == nullptr)
        return out;
    // The first call has no output buffer and is there for the length; the second one fills a
    // buffer of that size.
    const std::size_t n = BSE::Utf8ToUtf16(text, std::strlen(text), nullptr, 0);
    out.resize(n + 1, 0);
    if (n > 0)
        BSE::Utf8ToUtf16(text, std::strlen(text), out.data(), n);
    out.resize(n);
    return out;
}

// Goes through c_str(), so a text with an embedded zero byte ends there.
U16String ToU16String(const std::string& text) {
    std::vector<unsigned short> u = ToUtf16(text.c_str());
    u.push_back(0);
    return U16String(u.data());
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The tessdata folder of the environment or Debian's.
std::string DefaultTessdata() {
    // A variable that is set but empty counts as not set.
    const char* env = std::getenv("TESSDATA_PREFIX");
    return env != nullptr && *env != 0 ? std::string(env) : std::string(kDefaultTessdata);
}

// The languages (file names without ".traineddata") the folder holds, "osd" excluded.
std::vector<std::string> InstalledLanguages(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that can't be opened gives the same empty list as a folder without language data,
    // so callers need just one check.
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    const std::size_t n = std::strlen(kTraineddata);
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        // The suffix has 12 characters, so "eng.traineddata" (15) leaves "eng". A file named just
        // ".traineddata" fails the size test, as it would give an empty language name. A folder
        // with a matching name is dropped by IsFile.
        if (name.size() > n && name.compare(name.size() - n, n, kTraineddata) == 0 && name != "osd.traineddata" &&
            IsFile(folder + "/" + name))
            names.push_back(name.substr(0, name.size() - n));
    }
    closedir(dir);
    // readdir has no defined order. Sorting makes the constructor's fallback to the first language
    // the same on each run.
    std::sort(names.begin(), names.end());
    return names;
}

// The code becomes part of a file path and of the '+' list given to Tesseract. With just letters,
// digits and '_' it can hold neither a path separator nor a '+'.
bool IsLanguageCode(const std::string& code) {
    if (code.empty() || code.size() > 64)
        return false;
    for (const char c : code)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// The cast to unsigned char matters: tolower is undefined for the negative values that a plain
// char can have with non-ASCII bytes.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// English language names of the common codes.
std::string LanguageCode(const std::string& name) {
    static const std::map<std::string, std::string> kNames = {
        {"english", "eng"}, {"german", "deu"},     {"deutsch", "deu"},  {"french", "fra"},
        {"italian", "ita"}, {"spanish", "spa"},    {"dutch", "nld"},    {"portuguese", "por"},
    };
    // The lookup ignores case, but a name that isn't in the table comes back as it was written.
    // "German" gives "deu", while "ENG" stays "ENG" and must match a file of that spelling.
    const auto it = kNames.find(Lower(name));
    return it != kNames.end() ? it->second : name;
}

// The locale of a Tesseract language code.
const char* LocaleOf(const char* code) {
    static const std::map<std::string, const char*> kLocales = {
        {"eng", "en-US"}, {"deu", "de-DE"}, {"fra", "fr-FR"}, {"ita", "it-IT"},
        {"spa", "es-ES"}, {"nld", "nl-NL"}, {"por", "pt-PT"},
    };
    // A missing language gives an empty locale. A code outside the table is returned as it is, so
    // the pointer then lives only as long as the caller's string.
    if (code == nullptr)
        return "";
    const auto it = kLocales.find(code);
    return it != kLocales.end() ? it->second : code;
}

// Splits at any of the separators, dropping empty pieces.
std::vector<std::string> Split(const std::string& text, const char* separators) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text) {
        // strchr also finds the terminator of the separator list, so a zero byte in the text
        // separates too. With ";, \t" the text "psm=3;;conf=70" gives "psm=3" and "conf=70".
        if (std::strchr(separators, c) != nullptr) {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// A whole decimal number within [lo, hi].
bool ParseInt(const std::string& text, int lo, int hi, int& value) {
    // Nine digits are the most that surely fit an int (999999999), so atoi below can't overflow.
    // Signs and blanks are refused by the digit test.
    if (text.empty() || text.size() > 9)
        return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    // The value is written before the range test, so "99" for a range of 0 to 13 returns false but
    // leaves 99 behind. SetParameters therefore parses into copies.
    value = std::atoi(text.c_str());
    return value >= lo && value <= hi;
}

// pixDestroy wants the address of the pointer and sets it to null, hence the by-value parameter,
// which gives it a local copy to clear.
struct SPixDeleter {
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, SPixDeleter>;

// The image as a Leptonica image (1 bit with 1 = black, 8 bits gray or 32 bits RGB).
PixPtr ToPix(const TIFF::COCRImage& image) {
    const int w = image.m_iWidth, h = image.m_iHeight, bits = image.m_iBitsPerPixel;
    // The row length is tested in 64 bits, so a huge width can't overflow. A 24 bit image 100
    // pixels wide needs at least 300 bytes per row, a 1 bit image 10 pixels wide needs 2.
    if (w <= 0 || h <= 0 || image.m_pSamples == nullptr || (bits != 1 && bits != 8 && bits != 24) ||
        image.m_iBytesPerRow < (int64_t(bits) * w + 7) / 8)
        return nullptr;
    PixPtr pix(pixCreate(w, h, bits == 24 ? 32 : bits));
    if (!pix)
        return nullptr;
    l_uint32* data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = image.m_pSamples + int64_t(y) * image.m_iBytesPerRow;
        l_uint32* line = data + int64_t(y) * wpl;
        // The source has 0 for black and Leptonica has 1, so the bytes are inverted. SET_DATA_BYTE
        // is needed instead of a plain byte copy because Leptonica stores its pixels in 32 bit
        // words, whose byte order depends on the machine.
        if (bits == 1) {
            for (int i = 0; i < (w + 7) / 8; ++i)
                SET_DATA_BYTE(line, i, static_cast<unsigned char>(~src[i]));
        } else if (bits == 8) {
            for (int x = 0; x < w; ++x)
                SET_DATA_BYTE(line, x, src[x]);
        } else {
            for (int x = 0; x < w; ++x) {
                l_uint32 v = 0;
                // The source bytes are taken in the order red, green, blue and packed into one 32
                // bit word per pixel.
                composeRGBPixel(src[3 * x], src[3 * x + 1], src[3 * x + 2], &v);
                line[x] = v;
            }
        }
    }
    // Inverting turns zero padding in the source into black. With a width of 10, nPad is 22 and
    // the mask keeps the upper 10 bits of the last word, where the leftmost pixels are. A width
    // that is a multiple of 32 has no padding and is left alone.
    if (bits == 1) {
        // Clear the padding bits past the width.
        const int nPad = (32 - w % 32) % 32;
        if (nPad > 0)
            for (int y = 0; y < h; ++y)
                data[int64_t(y) * wpl + wpl - 1] &= ~((l_uint32(1) << nPad) - 1);
    }
    pixSetResolution(pix.get(), static_cast<l_int32>(std::lround(image.m_dResX)),
                     static_cast<l_int32>(std::lround(image.m_dResY)));
    return pix;
}

// The barcode symbology code of a ZXing format.
int BarcodeType(ZXing::BarcodeFormat format) {
    using F = ZXing::BarcodeFormat;
    // Maps by format name, as some symbologies are called differently on the two sides: DataBar is
    // looked up as "RSS14" and ITF as "Inter2of5". A format without a case gives 0.
    switch (format) {
    case F::Aztec: return TIFF::GetBarcodeType("Aztec");
    case F::Codabar: return TIFF::GetBarcodeType("Codabar");
    case F::Code39: return TIFF::GetBarcodeType("Code39");
    case F::Code93: return TIFF::GetBarcodeType("Code93");
    case F::Code128: return TIFF::GetBarcodeType("Code128");
    case F::DataBar: return TIFF::GetBarcodeType("RSS14");
    case F::DataBarExpanded: return TIFF::GetBarcodeType("RSSExpanded");
    case F::DataMatrix: return TIFF::GetBarcodeType("DataMatrix");
    case F::EAN8: return TIFF::GetBarcodeType("EAN8");
    case F::EAN13: return TIFF::GetBarcodeType("EAN13");
    case F::ITF: return TIFF::GetBarcodeType("Inter2of5");
    case F::MaxiCode: return TIFF::GetBarcodeType("MaxiCode");
    case F::PDF417: return TIFF::GetBarcodeType("PDF417");
    case F::QRCode: return TIFF::GetBarcodeType("QRCode");
    case F::UPCA: return TIFF::GetBarcodeType("UPCA");
    case F::UPCE: return TIFF::GetBarcodeType("UPCE");
    case F::MicroQRCode: return TIFF::GetBarcodeType("MicroQRCode");
    default: return 0;
    }
}

// The pixel box of a barcode's position, within the image.
void Bounds(const ZXing::Result& r, int w, int h, int& left, int& top, int& right, int& bottom) {
    // Starts with an inverted box that the four corners then widen, so a rotated code gets the
    // upright box around it. The edges are inclusive pixel positions.
    left = w - 1, top = h - 1, right = 0, bottom = 0;
    for (int i = 0; i < 4; ++i) {
        left = std::min(left, r.position()[i].x);
        top = std::min(top, r.position()[i].y);
        right = std::max(right, r.position()[i].x);
        bottom = std::max(bottom, r.position()[i].y);
    }
    // Corners may lie outside the image. The left and top edges are clamped first because they are
    // the lower limits for right and bottom, so the box covers at least one pixel.
    left = std::clamp(left, 0, w - 1), top = std::clamp(top, 0, h - 1);
    right = std::clamp(right, left, w - 1), bottom = std::clamp(bottom, top, h - 1);
}

// The barcodes of the (upright) image as page elements.
void ReadBarcodes(Pix* pix, TIFF::COcrContainer<TIFF::IOcrPageSectionElement>& section) {
    // The decoder gets one luminance byte per pixel, whatever the depth of the page image. If the
    // conversion fails, the page just has no barcodes.
    PixPtr gray(pixConvertTo8(pix, 0));
    if (!gray)
        return;
    const int w = pixGetWidth(gray.get()), h = pixGetHeight(gray.get()), wpl = pixGetWpl(gray.get());
    // This is a copy with w bytes per row and no padding. Found linear codes are painted over in
    // it, so the page image itself stays unchanged. The view below refers to this memory, so the
    // vector must not be resized while the view is in use.
    std::vector<unsigned char> lum(static_cast<std::size_t>(w) * h);
    const l_uint32* data = pixGetData(gray.get());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            lum[static_cast<std::size_t>(y) * w + x] = static_cast<unsigned char>(GET_DATA_BYTE(data + int64_t(y) * wpl, x));
    // Turns the inclusive edges into a box whose right and bottom lie one past the last pixel:
    // columns 10 to 19 become 10 and 20. Used for matrix and linear codes alike.
    auto add = [&](const ZXing::Result& r, int left, int top, int right, int bottom) {
        auto barcode = std::make_unique<TIFF::COcrBarcode>();
        barcode->SetBox(std::max(0, left), std::max(0, top), std::min(w, right + 1), std::min(h, bottom + 1));
        barcode->m_iType = BarcodeType(r.format());
        // Binary content may contain zero bytes, which would end a zero-terminated string, so it
        // is passed as two hex digits per byte and marked with m_bHex. The byte 0xA3 becomes "A3".
        if (r.contentType() == ZXing::ContentType::Binary) {
            static const char kHex[] = "0123456789ABCDEF";
            std::vector<unsigned short> hex;
            for (const uint8_t b : r.bytes()) {
                hex.push_back(static_cast<unsigned short>(kHex[b >> 4]));
                hex.push_back(static_cast<unsigned short>(kHex[b & 15]));
            }
            hex.push_back(0);
            barcode->SetData(hex.data());
            barcode->m_bHex = true;
        } else {
            std::vector<unsigned short> text = ToUtf16(r.text().c_str());
            text.push_back(0);
            barcode->SetData(text.data());
        }
        // release() gives up the pointer here, so the section is responsible for the element from
        // now on.
        section.Add(barcode.release());
    };
    const ZXing::ImageView view(lum.data(), w, h, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    // Matrix codes in one pass.
    hints.setFormats(ZXing::BarcodeFormat::MatrixCodes);
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
        if (!r.isValid())
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        Bounds(r, w, h, left, top, right, bottom);
        add(r, left, top, right, bottom);
    }
    // Linear codes one at a time (ZXing 1.4 aborts on an assertion when one search finds two),
    // each found code painted white before the next search.
    hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
    hints.setMaxNumberOfSymbols(1);
    // Remembers what was found, so that the search ends when painting didn't get rid of a code and
    // the same one comes back.
    std::vector<std::string> found;
    for (int n = 0; n < kMaxLinearCodes; ++n) {
        const ZXing::Results results = ZXing::ReadBarcodes(view, hints);
        if (results.empty() || !results[0].isValid())
            break;
        const ZXing::Result& r = results[0];
        int left = 0, top = 0, right = 0, bottom = 0;
        Bounds(r, w, h, left, top, right, bottom);
        // Built from the box as the decoder reports it, before it is extended below, so that a
        // repeated find gives the same key. Two codes with equal text at different places differ
        // in left or top and are both kept.
        const std::string key = std::to_string(static_cast<int>(r.format())) + ":" + std::to_string(left) + ":" +
                                std::to_string(top) + ":" + r.text();
        if (std::find(found.begin(), found.end(), key) != found.end())
            break;
        found.push_back(key);
        // The bars reach up and down while a row of the code's width has dark pixels.
        auto dark = [&](int y) {
            // A row counts as dark as soon as one pixel between the left and right edge is below
            // 128.
            for (int x = left; x <= right; ++x)
                if (lum[static_cast<std::size_t>(y) * w + x] < 128)
                    return true;
            return false;
        };
        // The decoder's position may cover just a part of the bar height. The extended box is both
        // reported and painted, so no remainder of the bars is left for the next search. Growth
        // ends at the first row without dark pixels or at the image edge.
        while (top > 0 && dark(top - 1))
            --top;
        while (bottom < h - 1 && dark(bottom + 1))
            ++bottom;
        add(r, left, top, right, bottom);
        // Changes the buffer that the view refers to, so the next ReadBarcodes call sees white
        // here. The + 1 is due to the inclusive edges.
        for (int y = top; y <= bottom; ++y)
            std::memset(lum.data() + static_cast<std::size_t>(y) * w + left, 255, static_cast<std::size_t>(right - left + 1));
    }
}

// What one StartJob call leaves behind. The engine hands out pointers into it, so it has to stay
// in m_jobs until the caller releases the job. The status is 0 for success and 2 for failure.
struct SJob {
    TIFF::COCRResult m_result;
    TIFF::COCRImage m_image;
    int m_iStatus = 0;
};

// Runs jobs synchronously: StartJob does the whole recognition and stores the outcome under an id,
// and WaitJob, GetResult and GetImage merely look it up. Settings are kept between jobs. Languages
// and engine mode are bound to the loaded Tesseract data and need InitApi, while page segmentation
// and confidence are read anew for each page.
class CTesseractEngine : public TIFF::COCREngine {
public:
    // A failure doesn't throw: m_bOk stays false and m_sError tells the reason, so the creator has
    // to ask IsOk. Null means all defaults.
    explicit CTesseractEngine(const unsigned short* params) {
        m_tessdata = DefaultTessdata();
        if (params != nullptr && !ParseConstruction(BSE::Utf16ToUtf8Text(params, BSE::kZeroTerminated)))
            return;
        if (!IsFolder(m_tessdata)) {
            SetError("The tessdata folder " + m_tessdata + " does not exist");
            return;
        }
        const std::vector<std::string> installed = InstalledLanguages(m_tessdata);
        if (installed.empty()) {
            SetError("No language data (.traineddata) in " + m_tessdata);
            return;
        }
        // English is preferred, otherwise the first name in sorted order is taken: with "deu" and
        // "fra" installed it is "deu". The caller can change it with SetLanguages.
        m_languages = std::find(installed.begin(), installed.end(), "eng") != installed.end() ? "eng" : installed[0];
        m_bOk = InitApi();
    }
    ~CTesseractEngine() override {
        m_jobs.clear();
        m_api.End();
        if (m_pOsd)
            m_pOsd->End();
    }

    void Reserved1() override {}
    bool IsOk() override { return m_bOk; }
    const unsigned short* GetErrorText() override { return m_sError.GetData(); }

    // Checks each name before changing anything, so a wrong or missing language leaves the loaded
    // ones in use.
    bool SetLanguages(const char* languages) override {
        const std::string given = languages != nullptr ? languages : "";
        std::string codes;
        for (const std::string& name : Split(given, "+,; \t")) {
            const std::string code = LanguageCode(name);
            if (!IsLanguageCode(code)) {
                SetError("Invalid language name '" + name + "'");
                return false;
            }
            if (!IsFile(m_tessdata + "/" + code + kTraineddata)) {
                SetError("Language '" + code + "' is not installed in " + m_tessdata);
                return false;
            }
            // Builds Tesseract's own notation: "English, German" becomes "eng+deu".
            codes += (codes.empty() ? "" : "+") + code;
        }
        // No names means keep the current languages. The same codes in the same order skip the
        // reload, but "deu+eng" after "eng+deu" loads again.
        if (codes.empty() || codes == m_languages)
            return true;
        // InitApi shuts the API down before it loads, so after a failure the old languages aren't
        // loaded any more either. They have to be put back and initialised again, and m_bOk tells
        // whether that worked.
        const std::string old = m_languages;
        m_languages = codes;
        if (!InitApi()) {
            m_languages = old;
            m_bOk = InitApi();
            return false;
        }
        return true;
    }

    bool SetParameters(const char* parameters) override {
        // Works on copies, so that one bad item discards the whole text: "conf=70;psm=99" fails
        // and leaves the confidence as it was.
        int psm = m_iPsm, oem = m_iOem, conf = m_iConfidence;
        for (const std::string& item : Split(parameters != nullptr ? parameters : "", ";, \t")) {
            const std::size_t eq = item.find('=');
            // Without a '=' find gives npos and the whole item is the name. Its value is then
            // empty, which ParseInt refuses.
            const std::string name = Lower(item.substr(0, eq));
            const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
            bool ok = false;
            if (name == "psm")
                ok = ParseInt(value, 0, 13, psm);
            else if (name == "oem")
                ok = ParseInt(value, 0, 3, oem);
            else if (name == "conf")
                ok = ParseInt(value, 0, 100, conf);
            else {
                SetError("Unknown or not allowed parameter '" + name + "' (allowed: psm, oem, conf)");
                return false;
            }
            if (!ok) {
                SetError("Invalid value '" + value + "' of parameter '" + name + "'");
                return false;
            }
        }
        m_iPsm = psm;
        m_iConfidence = conf;
        // The engine mode is an argument of Init, so a change needs a reload, which is slow and
        // therefore done just for a different value. A failed load goes back to the old mode in
        // the same way as in SetLanguages.
        if (oem != m_iOem) {
            const int old = m_iOem;
            m_iOem = oem;
            if (!InitApi()) {
                m_iOem = old;
                m_bOk = InitApi();
                return false;
            }
        }
        return true;
    }

    // Returns after the page is finished. 0 means that no job was created; a page that failed
    // still gets an id, and its failure shows in WaitJob.
    int32_t StartJob(TIFF::COCRImage* image, bool) override {
        if (image == nullptr) {
            SetError("No image given");
            return 0;
        }
        if (!m_bOk) {
            SetError("The Tesseract engine is not initialised");
            return 0;
        }
        auto job = std::make_unique<SJob>();
        job->m_iStatus = Recognize(*image, *job) ? 0 : 2;
        // Frees the page data inside Tesseract. It has to come after Recognize, which reads the
        // words and the thresholded image from m_api and stores them in the job.
        m_api.Clear();
        // Incremented before use, so ids start at 1 and don't collide with the 0 for failure.
        const int id = ++m_iNext;
        m_jobs[id] = std::move(job);
        return id;
    }

    // An unknown or already released id is reported like a failed job.
    int32_t WaitJob(int job, bool) override {
        const auto it = m_jobs.find(job);
        return it != m_jobs.end() ? it->second->m_iStatus : 2;
    }
    // The pointer remains the engine's and is valid until ReleaseJob or the end of the engine.
    // Unlike GetImage, it is also given for a failed job, whose result may be empty.
    TIFF::COCRResult* GetResult(int job) override {
        const auto it = m_jobs.find(job);
        return it != m_jobs.end() ? &it->second->m_result : nullptr;
    }
    TIFF::COCRImage* GetImage(int job) override {
        const auto it = m_jobs.find(job);
        return it != m_jobs.end() && it->second->m_iStatus == 0 ? &it->second->m_image : nullptr;
    }
    void Reserved3(int) override {}
    void ReleaseJob(int job) override { m_jobs.erase(job); }

private:
    void SetError(const std::string& text) { m_sError = ToU16String(text); }

    // Splits at ';' alone, unlike SetParameters, so that the folder name may contain blanks and
    // commas. An empty text is valid and keeps the defaults.
    bool ParseConstruction(const std::string& text) {
        for (const std::string& item : Split(text, ";")) {
            const std::size_t eq = item.find('=');
            const std::string name = Lower(item.substr(0, eq));
            const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
            // A relative or empty folder doesn't match here and ends in the error branch below.
            if (name == "tessdata" && !value.empty() && value[0] == '/') {
                m_tessdata = value;
            } else if (name == "psm") {
                if (!ParseInt(value, 0, 13, m_iPsm)) {
                    SetError("Invalid page segmentation mode '" + value + "'");
                    return false;
                }
            } else {
                SetError("Invalid construction parameter '" + item +
                         "' (allowed: tessdata=<absolute folder>;psm=<0..13>)");
                return false;
            }
        }
        return true;
    }

    // Loads with the current m_languages and m_iOem, so callers set these first. After a false
    // return the API is unusable until another call succeeds. End also drops the variables, which
    // is why debug_file is set again after each load.
    bool InitApi() {
        m_api.End();
        if (m_api.Init(m_tessdata.c_str(), m_languages.c_str(), static_cast<tesseract::OcrEngineMode>(m_iOem)) != 0) {
            SetError("Couldn't initialise Tesseract with the languages " + m_languages + " from " + m_tessdata);
            return false;
        }
        // Messages go nowhere instead of standard error.
        m_api.SetVariable("debug_file", "/dev/null");
        return true;
    }

    // The clockwise quarter turns that make the page upright (0 when unknown).
    int DetectTurns(Pix* pix) {
        // The orientation data is optional: without it the page is recognised as it stands and no
        // error is set.
        if (!IsFile(m_tessdata + "/osd.traineddata"))
            return 0;
        // Orientation detection needs the legacy engine and its own data, while m_api runs with
        // the chosen languages and mode, hence a second instance. It is created for the first page
        // that needs it and kept. If loading fails it is dropped again, so the next page makes a
        // new attempt.
        if (!m_pOsd) {
            m_pOsd = std::make_unique<tesseract::TessBaseAPI>();
            if (m_pOsd->Init(m_tessdata.c_str(), "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
                m_pOsd.reset();
                return 0;
            }
            m_pOsd->SetVariable("debug_file", "/dev/null");
            m_pOsd->SetPageSegMode(tesseract::PSM_OSD_ONLY);
        }
        m_pOsd->SetImage(pix);
        int degrees = 0;
        float confidence = 0, scriptConfidence = 0;
        const char* script = nullptr;
        const bool ok = m_pOsd->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
        m_pOsd->Clear();
        // A doubtful detection counts as upright, as a wrong turn would spoil the whole page.
        if (!ok || confidence < 1.0f)
            return 0;
        // degrees: the detected counter-clockwise turn of the page.
        return ((360 - degrees) % 360) / 90;
    }

    // Converts the image, turns it upright, recognises text, adds barcodes and describes the
    // resulting frame. All boxes refer to the turned image. On false the reason is in m_sError and
    // StartJob marks the job as failed.
    bool Recognize(const TIFF::COCRImage& image, SJob& job) {
        PixPtr pix = ToPix(image);
        if (!pix) {
            SetError("Unsupported image (1, 8 or 24 bits per pixel with samples needed)");
            return false;
        }
        const int turns = m_iPsm <= 1 ? DetectTurns(pix.get()) : 0;
        if (turns != 0) {
            PixPtr turned(pixRotateOrth(pix.get(), turns));
            if (!turned) {
                SetError("Failed to allocate memory");
                return false;
            }
            pix = std::move(turned);
        }
        // An odd number of quarter turns swaps the axes: 200 by 100 dpi becomes 100 by 200 after
        // one turn, but stays as it is after two.
        const double resX = turns % 2 ? image.m_dResY : image.m_dResX;
        const double resY = turns % 2 ? image.m_dResX : image.m_dResY;
        // Mode 1 is passed on as 3, the automatic segmentation without orientation detection,
        // because the turning has already been done above.
        m_api.SetPageSegMode(static_cast<tesseract::PageSegMode>(m_iPsm == 1 ? 3 : m_iPsm));
        m_api.SetImage(pix.get());
        // Tesseract takes a single resolution, so the larger of the two is used. It is set after
        // SetImage because it belongs to the current image. If it is unknown, Tesseract is left to
        // estimate it.
        const int dpi = static_cast<int>(std::lround(std::max(resX, resY)));
        if (dpi > 0)
            m_api.SetSourceResolution(dpi);
        auto section = std::make_unique<TIFF::COcrPageSection>();
        double skew = 0;
        // Mode 0 stops at the orientation: the result then has no text, just the barcodes and the
        // rotation.
        if (m_iPsm != 0) {
            if (m_api.Recognize(nullptr) != 0) {
                SetError("Tesseract failed to recognise the image");
                return false;
            }
            // 300 dpi stands in for an unknown resolution when line heights are converted to
            // points.
            BuildResult(*section, dpi > 0 ? dpi : 300, skew);
        }
        // Reads from the turned image, so barcode boxes share the frame of the words.
        ReadBarcodes(pix.get(), *section);
        // Has to be read before release() empties the pointer. A page with nothing but a barcode
        // isn't blank.
        job.m_result.m_bBlankPage = section->GetCount() == 0;
        job.m_result.Add(section.release());
        job.m_result.m_sPluginName = ToU16String("Tesseract");
        job.m_result.m_sPluginVersion = ToU16String(PDFA_OCR_SDK_VERSION);
        job.m_result.m_sEngineVersion = ToU16String(tesseract::TessBaseAPI::Version());

        // The frame of the result; the thresholded pixels only when asked for.
        TIFF::COCRImage& out = job.m_image;
        out.m_iWidth = pixGetWidth(pix.get());
        out.m_iHeight = pixGetHeight(pix.get());
        out.m_iBitsPerPixel = 1;
        out.m_dResX = resX;
        out.m_dResY = resY;
        out.m_iRotation = turns * 90;
        out.m_dSkew = skew;
        out.m_bWantProcessedImage = image.m_bWantProcessedImage;
        // No samples are attached yet; StoreThresholded sets the real row length when it stores
        // some.
        out.m_iBytesPerRow = 0;
        if (image.m_bWantProcessedImage && m_iPsm != 0 && !StoreThresholded(out)) {
            SetError("Failed to allocate memory");
            return false;
        }
        return true;
    }

    // Copies Tesseract's thresholded image (1 = black) as 1 bit with 0 = black.
    bool StoreThresholded(TIFF::COCRImage& out) {
        PixPtr bw(m_api.GetThresholdedImage());
        // A missing or deeper image isn't an error: the frame is returned without samples. False
        // is kept for a failed allocation.
        if (!bw || pixGetDepth(bw.get()) != 1)
            return true;
        const int w = pixGetWidth(bw.get()), h = pixGetHeight(bw.get()), wpl = pixGetWpl(bw.get());
        // Rows are packed to whole bytes here, while Leptonica pads to 32 bits: a width of 10
        // takes 2 bytes instead of 4. Rows are therefore copied one by one.
        const int bpr = (w + 7) / 8;
        unsigned char* samples = new (std::nothrow) unsigned char[static_cast<std::size_t>(bpr) * h];
        if (samples == nullptr)
            return false;
        const l_uint32* data = pixGetData(bw.get());
        for (int y = 0; y < h; ++y) {
            const l_uint32* line = data + int64_t(y) * wpl;
            unsigned char* row = samples + static_cast<std::size_t>(y) * bpr;
            for (int i = 0; i < bpr; ++i)
                row[i] = static_cast<unsigned char>(~GET_DATA_BYTE(line, i));
            // Makes the unused bits of the last byte white whatever the source padding holds. For
            // a width of 10 the mask is 0xFF >> 2 = 0x3F, the lower 6 bits.
            if (w % 8 != 0)
                row[bpr - 1] |= static_cast<unsigned char>(0xFF >> (w % 8));
        }
        // Whatever the image held before is freed first; the new array then belongs to it.
        out.FreeSamples();
        out.m_pSamples = samples;
        out.m_iWidth = w;
        out.m_iHeight = h;
        out.m_iBytesPerRow = bpr;
        return true;
    }

    // One word with one fragment: text, box, line baseline, font size, locale, character edges
    // and the suspicious flag below the confidence threshold.
    TIFF::COcrWord* MakeWord(tesseract::ResultIterator& it, int lineHeight, int baseline, int dpi) {
        // Tesseract allocates the text with new[], so the array form of unique_ptr is needed. A
        // word without text or box gives null, and BuildResult leaves it out.
        std::unique_ptr<char[]> utf8(it.GetUTF8Text(tesseract::RIL_WORD));
        if (!utf8 || utf8[0] == 0)
            return nullptr;
        int l = 0, t = 0, r = 0, b = 0;
        if (!it.BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b))
            return nullptr;
        const std::vector<unsigned short> text = ToUtf16(utf8.get());
        if (text.empty())
            return nullptr;
        auto word = std::make_unique<TIFF::COcrWord>();
        word->SetBox(l, t, r, b);
        auto fragment = std::make_unique<TIFF::COcrTextFragment>();
        fragment->SetBox(l, t, r, b);
        fragment->SetText(text.data(), static_cast<int64_t>(text.size()));
        fragment->m_iBaseline = baseline;
        fragment->m_iRotation = 0;
        // Tesseract's row height (x-height, ascenders and descenders) in points, else the line box.
        bool bold = false, italic = false, underlined = false, mono = false, serif = false, smallcaps = false;
        int points = 0, fontId = 0;
        const char* font = it.WordFontAttributes(&bold, &italic, &underlined, &mono, &serif, &smallcaps, &points, &fontId);
        fragment->m_dFontSize = points > 0 ? points : lineHeight * 72.0 / dpi;
        // The font's family and styles where the recogniser tells them (not in its LSTM mode).
        fragment->m_iFontFamily = font == nullptr || serif ? 0 : mono ? 2 : 1;
        if (font != nullptr)
            fragment->m_nFontStyles = (bold ? TIFF::eOcrStyleBold : 0u) | (italic ? TIFF::eOcrStyleItalic : 0u) |
                                      (underlined ? TIFF::eOcrStyleUnderline : 0u);
        const std::vector<unsigned short> locale = ToUtf16(LocaleOf(it.WordRecognitionLanguage()));
        std::vector<unsigned short> localeZ(locale);
        localeZ.push_back(0);
        fragment->SetLocale(localeZ.data());
        int32_t* left = fragment->GetCharLeft();
        int32_t* right = fragment->GetCharRight();
        uint32_t* flags = fragment->GetCharFlags();
        // The symbols of the word, each giving its edges to its code units.
        tesseract::ResultIterator symbols(it);
        // Counts the code units filled so far across the symbols. The symbols are walked with a
        // copy of the iterator, so the caller's one stays on this word.
        int unit = 0;
        do {
            std::unique_ptr<char[]> sym(symbols.GetUTF8Text(tesseract::RIL_SYMBOL));
            int sl = 0, st = 0, sr = 0, sb = 0;
            const bool hasBox = symbols.BoundingBox(tesseract::RIL_SYMBOL, &sl, &st, &sr, &sb);
            // A character outside the basic plane takes two code units, and both get the same
            // edges and flag.
            const std::size_t units = sym ? ToUtf16(sym.get()).size() : 0;
            // With a threshold of 60 a symbol at 59.9 is flagged and one at 60 isn't. A threshold
            // of 0 flags nothing.
            const bool suspicious = symbols.Confidence(tesseract::RIL_SYMBOL) < m_iConfidence;
            // The limit by m_nLength keeps the writes inside the arrays should the symbols add up
            // to more units than the text of the word.
            for (std::size_t k = 0; k < units && unit < fragment->m_nLength; ++k, ++unit) {
                if (hasBox) {
                    // The edges are relative to the word: with the word at 100, a symbol from 112
                    // to 120 gets 12 and 20.
                    left[unit] = sl - l;
                    right[unit] = sr - l;
                }
                if (suspicious)
                    flags[unit] |= TIFF::eOcrCharSuspicious;
            }
        } while (!symbols.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) &&
                 symbols.Next(tesseract::RIL_SYMBOL) && unit < fragment->m_nLength);
        word->Add(fragment.release());
        return word.release();
    }

    // The page structure from the result iterator: blocks, paragraphs, words.
    void BuildResult(TIFF::COcrPageSection& section, int dpi, double& skew) {
        std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
        if (!it)
            return;
        tesseract::Orientation orientation;
        tesseract::WritingDirection direction;
        tesseract::TextlineOrder order;
        float deskew = 0;
        it->Orientation(&orientation, &direction, &order, &deskew);
        // Tesseract gives the turn that straightens the page; the remaining skew is its opposite.
        skew = std::isfinite(deskew) ? -deskew : 0;
        it->Begin();
        // These are plain pointers to the elements currently being filled. The tree under the
        // section holds the elements, so nothing is deleted through them.
        TIFF::COcrText* text = nullptr;
        TIFF::COcrList* list = nullptr;
        TIFF::COcrParagraph* paragraph = nullptr;
        int lineHeight = 0, baseline = 0;
        do {
            // A new block forgets the previous list and paragraph, so its words can't end up in
            // the block before.
            if (it->IsAtBeginningOf(tesseract::RIL_BLOCK)) {
                text = nullptr;
                list = nullptr;
                paragraph = nullptr;
                int l = 0, t = 0, r = 0, b = 0;
                it->BoundingBox(tesseract::RIL_BLOCK, &l, &t, &r, &b);
                const tesseract::PolyBlockType type = it->BlockType();
                if (type == tesseract::PT_FLOWING_IMAGE || type == tesseract::PT_HEADING_IMAGE || type == tesseract::PT_PULLOUT_IMAGE) {
                    auto picture = std::make_unique<TIFF::COcrPicture>();
                    picture->SetBox(l, t, r, b);
                    section.Add(picture.release());
                    if (!it->Next(tesseract::RIL_BLOCK))
                        break;
                    continue;
                }
                auto block = std::make_unique<TIFF::COcrText>();
                text = block.get();
                // A table isn't divided into cells: its whole text goes into one cell of one row.
                // The text pointer was taken before release(), so it still leads to the block
                // inside the cell.
                if (type == tesseract::PT_TABLE) {
                    auto table = std::make_unique<TIFF::COcrTable>();
                    auto row = std::make_unique<TIFF::COcrTableRow>();
                    auto cell = std::make_unique<TIFF::COcrTableCell>();
                    cell->Add(block.release());
                    row->Add(cell.release());
                    table->Add(row.release());
                    section.Add(table.release());
                } else {
                    section.Add(block.release());
                }
                // Kept for the whole block, so each of its paragraphs becomes a heading.
                m_bHeading = type == tesseract::PT_HEADING_TEXT;
            }
            if (text == nullptr) {
                if (!it->Next(tesseract::RIL_WORD))
                    break;
                continue;
            }
            // The null test makes sure that a word has a paragraph to go to, even if the iterator
            // doesn't stand at the beginning of one.
            if (it->IsAtBeginningOf(tesseract::RIL_PARA) || paragraph == nullptr) {
                tesseract::ParagraphJustification justification;
                bool isListItem = false, isCrown = false;
                int indent = 0;
                it->ParagraphInfo(&justification, &isListItem, &isCrown, &indent);
                std::unique_ptr<TIFF::COcrParagraph> p(m_bHeading ? new TIFF::COcrHeading : new TIFF::COcrParagraph);
                int l = 0, t = 0, r = 0, b = 0;
                it->BoundingBox(tesseract::RIL_PARA, &l, &t, &r, &b);
                p->SetBox(l, t, r, b);
                paragraph = p.get();
                if (isListItem) {
                    // Successive list items share one list, and an ordinary paragraph closes it.
                    // Three items, a paragraph and another item give a list of three and a list of
                    // one.
                    if (list == nullptr) {
                        auto newList = std::make_unique<TIFF::COcrList>();
                        list = newList.get();
                        text->Add(newList.release());
                    }
                    auto item = std::make_unique<TIFF::COcrListItem>();
                    item->Add(p.release());
                    list->Add(item.release());
                } else {
                    list = nullptr;
                    text->Add(p.release());
                }
            }
            // The height is at least 1 once a line was measured, so 0 means that no line has been
            // seen yet.
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || lineHeight == 0) {
                int l = 0, t = 0, r = 0, b = 0;
                it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b);
                lineHeight = std::max(1, b - t);
                int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                // A sloping baseline is reduced to its middle: ends at 100 and 104 give 102.
                // Without a baseline the bottom of the line box is used.
                baseline = it->Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2) ? (y1 + y2) / 2 : b;
            }
            if (TIFF::COcrWord* word = MakeWord(*it, lineHeight, baseline, dpi))
                paragraph->Add(word);
        } while (it->Next(tesseract::RIL_WORD));
    }

    tesseract::TessBaseAPI m_api;
    // Null until DetectTurns first needs it.
    std::unique_ptr<tesseract::TessBaseAPI> m_pOsd;
    std::string m_tessdata;
    // The codes joined with '+', in the form in which InitApi passes them to Tesseract.
    std::string m_languages;
    int m_iPsm = 1;
    int m_iOem = tesseract::OEM_LSTM_ONLY;
    int m_iConfidence = 60;
    bool m_bOk = false;
    bool m_bHeading = false;
    // Keeps the last failure; a later success doesn't clear it.
    U16String m_sError;
    int m_iNext = 0;
    std::map<int, std::unique_ptr<SJob>> m_jobs;
};

} // namespace

// Turns off Leptonica's own messages for the whole process, not just for one engine.
PDFA_OCR_EXPORT void PdfOCRInitialize() { setMsgSeverity(L_SEVERITY_NONE); }
PDFA_OCR_EXPORT const char* PdfOCRGetEngineName() { return "Tesseract"; }
// Looks at the default folder alone, so a folder given in the construction text has no influence.
// Orientation data by itself doesn't count as installed.
PDFA_OCR_EXPORT int PdfOCRIsInstalled() {
    const std::string folder = DefaultTessdata();
    if (InstalledLanguages(folder).empty()) {
        g_sError = ToU16String("Tesseract is not installed: no language data (.traineddata) in " + folder);
        return 0;
    }
    return 1;
}
PDFA_OCR_EXPORT const char* PdfOCRGetVersion() { return PDFA_OCR_SDK_VERSION; }
// Null means that the memory ran out. An engine that failed to initialise is still returned, so
// that the caller can ask it for IsOk and the error text.
PDFA_OCR_EXPORT TIFF::COCREngine* PdfOCRCreateEngineWithParams(const unsigned short* params) {
    return new (std::nothrow) CTesseractEngine(params);
}
// Also frees the jobs that weren't released, so pointers from GetResult and GetImage end here.
// Null is allowed.
PDFA_OCR_EXPORT void PdfOCRDestroyEngine(TIFF::COCREngine* engine) { delete engine; }
PDFA_OCR_EXPORT const unsigned short* PdfOCRGetErrorMessage() { return g_sError.GetData(); }
