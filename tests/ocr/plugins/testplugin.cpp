// The test OCR plug-ins, one shared object per kind (PDFA_TEST_PLUGIN_KIND, see CMakeLists.txt):
// the ABI plug-in whose engine answers a fixed tree that sets every field, and one plug-in per
// way a plug-in can fail. Every plug-in counts its PdfOCRInitialize calls in the environment
// variable PDFA_OCR_TEST_INITS, so that tests see which plug-ins were loaded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/string.h"
#include "ocr/ocrpluginapi.h"
#include "ocr/ocrsdkversion.h"
#include "ocr_fixture_tree.h"

// Builds one plug-in whose behaviour is fixed at compile time by comparing PDFA_TEST_PLUGIN_KIND
// with these numbers. The preprocessor is used where an exported function must be absent or have
// another body, plain comparisons where only a returned value changes. The exported functions
// report name, version and installation and create or destroy a CTestEngine, which then answers
// the job calls. Errors without an engine are kept in g_sError, those of an engine in its own
// m_sError.
#define KIND_ABI 1
#define KIND_NO_ENTRY 2
#define KIND_SHORT_VERSION 3
#define KIND_LONG_VERSION 4
#define KIND_NOT_INSTALLED 5
#define KIND_NOT_INSTALLED_QUIET 6
#define KIND_NO_PARAMS 7
#define KIND_NULL_ENGINE 8
#define KIND_NOT_OK 9
#define KIND_NO_LICENSE 10
#define KIND_REFUSE 11
#define KIND_UMLAUT 12
#define KIND_LONG_NAME 13
#define KIND_DUP 14

#ifndef PDFA_TEST_PLUGIN_TAG
// Lets kinds without a tag compile; only KIND_DUP reads it, as the error text that tells plug-ins
// of the same kind apart.
#define PDFA_TEST_PLUGIN_TAG ""
#endif

namespace {

using U16String = BSE::CBasicString<unsigned short>;

// Global because PdfOCRGetErrorMessage hands out a pointer into it, which has to outlive the call.
U16String g_sError;

// Knows a single job, number 7, and keeps one result and one image for it. The pointers it returns
// stay property of the engine.
class CTestEngine : public TIFF::COCREngine {
public:
    explicit CTestEngine(const unsigned short* params) {
        // A std::string cannot be assigned from a null pointer, and PdfOCRCreateEngine passes
        // null. Otherwise the text is narrowed and, in most kinds, echoed as the error text, where
        // a test can read what arrived.
        if (params != nullptr)
            m_sParams = BSE::CBasicString<char>(params).GetData();
#if PDFA_TEST_PLUGIN_KIND == KIND_NOT_OK
        m_sError = U16String("engine not ready");
#elif PDFA_TEST_PLUGIN_KIND == KIND_DUP
        m_sError = U16String(PDFA_TEST_PLUGIN_TAG);
#else
        m_sError = U16String(m_sParams.c_str());
#endif
    }

    // A call that lands in a reserved slot ends the process, so it cannot go unnoticed.
    void Reserved1() override { std::abort(); }
    bool IsOk() override { return PDFA_TEST_PLUGIN_KIND != KIND_NOT_OK; }
    const unsigned short* GetErrorText() override { return m_sError.GetData(); }
    int Reserved2() override { std::abort(); }
    bool SetLanguages(const char* languages) override {
        // Set whatever the outcome, so the echoed construction text can be read only before this
        // call. KIND_REFUSE turns down just the word "bad": "eng" is accepted there too.
        m_sError = U16String("refused languages");
        return PDFA_TEST_PLUGIN_KIND != KIND_REFUSE || std::strcmp(languages, "bad") != 0;
    }
    bool SetParameters(const char* parameters) override {
        m_sError = U16String("refused parameters");
        return PDFA_TEST_PLUGIN_KIND != KIND_REFUSE || std::strcmp(parameters, "bad") != 0;
    }
    int32_t StartJob(TIFF::COCRImage* image, bool option) override {
#if PDFA_TEST_PLUGIN_KIND == KIND_NO_LICENSE
        (void)image;
        (void)option;
        m_sError = U16String("no license");
        // 0 stands for no job; the reason is in the error text.
        return 0;
#else
        m_iWidth = image != nullptr ? image->m_iWidth : -1;
        m_bOption = option;
        return 7;
#endif
    }
    int32_t WaitJob(int job, bool) override { return job == 7 ? 0 : 2; }
    TIFF::COCRResult* GetResult(int job) override {
        if (job != 7)
            return nullptr;
        // Emptied first, so that a second call gives the same tree and not one added to the other.
        m_result.RemoveAll();
        ocrtest::BuildFullTree(m_result);
        return &m_result;
    }
    TIFF::COCRImage* GetImage(int job) override {
        if (job != 7)
            return nullptr;
        m_image.FreeSamples();
        m_image.m_iWidth = 3;
        m_image.m_iHeight = 2;
        m_image.m_iBitsPerPixel = 8;
        m_image.m_iBytesPerRow = 3;
        // These fractions and the skew are exact in binary (0.125 is 1/8), so they can be compared
        // without a tolerance.
        m_image.m_dResX = 150.5;
        m_image.m_dResY = 200.25;
        m_image.m_bWantProcessedImage = false;
        m_image.m_bEngineOption = false;
        m_image.m_iRotation = 270;
        m_image.m_dSkew = -0.125;
        // 3 bytes a row times 2 rows; the FreeSamples above has released the buffer of an earlier
        // call.
        m_image.m_pSamples = new unsigned char[6]{1, 2, 3, 4, 5, 6};
        return &m_image;
    }
    void Reserved3(int) override { std::abort(); }
    void ReleaseJob(int job) override {
        // Empties what GetResult and GetImage handed out; other job numbers are ignored.
        if (job == 7) {
            m_result.RemoveAll();
            m_image.FreeSamples();
        }
    }

    std::string m_sParams;
    U16String m_sError;
    TIFF::COCRResult m_result;
    TIFF::COCRImage m_image;
    int m_iWidth = 0;
    bool m_bOption = false;
};

} // namespace

PDFA_OCR_EXPORT void PdfOCRInitialize() {
    // Each shared object has its own static variables, but the environment belongs to the whole
    // process, so the count runs across plug-ins: unset becomes 1, "2" becomes "3".
    const char* old = std::getenv("PDFA_OCR_TEST_INITS");
    const int n = old != nullptr ? std::atoi(old) : 0;
    setenv("PDFA_OCR_TEST_INITS", std::to_string(n + 1).c_str(), 1);
}

PDFA_OCR_EXPORT const char* PdfOCRGetEngineName() {
#if PDFA_TEST_PLUGIN_KIND == KIND_UMLAUT
    // A single Latin-1 byte for the capital A umlaut, which is not valid UTF-8 before an "r".
    return "\xC4rger";
#elif PDFA_TEST_PLUGIN_KIND == KIND_LONG_NAME
    return "L123456789012345678901234567890123456789012345678901234567890123456789012345678";
#else
    return PDFA_TEST_PLUGIN_NAME;
#endif
}

PDFA_OCR_EXPORT int PdfOCRIsInstalled() {
    return PDFA_TEST_PLUGIN_KIND != KIND_NOT_INSTALLED && PDFA_TEST_PLUGIN_KIND != KIND_NOT_INSTALLED_QUIET;
}

PDFA_OCR_EXPORT const char* PdfOCRGetVersion() {
    // Static, so that the returned pointer stays valid after the call.
    static std::string version(PDFA_OCR_SDK_VERSION);
#if PDFA_TEST_PLUGIN_KIND == KIND_SHORT_VERSION
    version.pop_back();
#elif PDFA_TEST_PLUGIN_KIND == KIND_LONG_VERSION
    // Starts with the full SDK version, so a comparison of the prefix alone would accept it.
    // Assigned anew, so repeated calls do not lengthen it.
    version = std::string(PDFA_OCR_SDK_VERSION) + ".1";
#endif
    return version.c_str();
}

#if PDFA_TEST_PLUGIN_KIND == KIND_NO_PARAMS
// This kind exports the creation function without parameters in place of the other one.
PDFA_OCR_EXPORT TIFF::COCREngine* PdfOCRCreateEngine() { return new CTestEngine(nullptr); }
#else
PDFA_OCR_EXPORT TIFF::COCREngine* PdfOCRCreateEngineWithParams(const unsigned short* params) {
#if PDFA_TEST_PLUGIN_KIND == KIND_NULL_ENGINE
    (void)params;
    g_sError = U16String("cannot create");
    return nullptr;
#else
    return new CTestEngine(params);
#endif
}
#endif

#if PDFA_TEST_PLUGIN_KIND != KIND_NO_ENTRY
// Left out for KIND_NO_ENTRY, the one function that kind lacks. The delete runs in the module that
// made the engine.
PDFA_OCR_EXPORT void PdfOCRDestroyEngine(TIFF::COCREngine* engine) { delete engine; }
#endif

PDFA_OCR_EXPORT const unsigned short* PdfOCRGetErrorMessage() {
    // KIND_NOT_INSTALLED_QUIET is equally not installed but sets no message here.
    if (PDFA_TEST_PLUGIN_KIND == KIND_NOT_INSTALLED)
        g_sError = U16String("engine missing");
    return g_sError.GetData();
}
