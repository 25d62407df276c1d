// The "Replay" OCR engine (replay.ocr): it recognises nothing but answers recorded jobs. Its
// construction text names an absolute folder; job n (counted from 1 per engine) answers the
// result tree of "job-<n>.xml" (OCR XML), the processed image of "job-<n>.tif" when the caller
// asks for one, and fails when the line of "job-<n>.expect" ("width height bits resx resy")
// does not describe the image it was given. Languages and parameters are accepted as given.
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "base/string.h"
#include "ocr/ocrimageinfo.h"
#include "ocr/ocrpluginapi.h"
#include "ocr/ocrsdkversion.h"
#include "ocr/ocrxml.h"
#include "streams/filestream.h"

namespace {

using U16String = BSE::CBasicString<unsigned short>;

U16String g_sError;

// What one StartJob call leaves behind for WaitJob, GetResult and GetImage. m_iStatus is 0 after
// success and 2 after a mismatch or a recording that could not be read.
struct SJob {
    TIFF::COCRResult m_result;
    TIFF::COCRImage m_image;
    bool m_bHasImage = false;
    int m_iStatus = 0;
};

// Tests by opening for reading, so a file that exists but cannot be read counts as absent.
bool FileExists(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

class CReplayEngine : public TIFF::COCREngine {
public:
    explicit CReplayEngine(const unsigned short* params) {
        // A null text leaves the folder empty, which the check below reports. The constructor
        // still completes, so IsOk() is how a caller learns that the engine is unusable.
        if (params != nullptr)
            m_folder = BSE::CBasicString<char>(params).GetData();
        if (m_folder.empty() || m_folder[0] != '/')
            SetError("The Replay engine needs an absolute folder as its construction text");
    }

    void Reserved1() override {}
    bool IsOk() override { return !m_folder.empty() && m_folder[0] == '/'; }
    const unsigned short* GetErrorText() override { return m_sError.GetData(); }
    bool SetLanguages(const char*) override { return true; }
    bool SetParameters(const char*) override { return true; }

    // Does all the work at once and files the outcome under the job's number. A failed job still
    // gets its number, and the failure shows only in WaitJob; 0 is returned only for a null image
    // and is never a job number, as counting starts at 1.
    int32_t StartJob(TIFF::COCRImage* image, bool) override {
        // Counted before the image is checked, so a call with a null image uses up a number too:
        // if the first call has none, the second reads job-2.
        const int n = ++m_iNext;
        const std::string base = m_folder + "/job-" + std::to_string(n);
        auto job = std::make_unique<SJob>();
        if (image == nullptr) {
            SetError("No image given");
            return 0;
        }
        if (!CheckExpectation(base + ".expect", *image))
            job->m_iStatus = 2;
        // Skipped after a mismatch, so that the text set by CheckExpectation is not replaced by a
        // later error.
        if (job->m_iStatus == 0) {
            BSE::CObjectPtr<BSE::CFileStream> xml(new BSE::CFileStream((base + ".xml").c_str(), BSE::CFileStream::eRead));
            TIFF::COcrImageInfo page, deskewed;
            if (!xml->IsValid() || !TIFF::CXmlSerializer::Load(job->m_result, *xml, page, &deskewed, nullptr)) {
                SetError(("Cannot read " + base + ".xml").c_str());
                job->m_iStatus = 2;
            }
        }
        // A missing .tif is no failure: the job keeps status 0 and GetImage answers null.
        if (job->m_iStatus == 0 && image->m_bWantProcessedImage && FileExists(base + ".tif")) {
            BSE::CObjectPtr<BSE::CFileStream> tif(new BSE::CFileStream((base + ".tif").c_str(), BSE::CFileStream::eRead));
            if (!job->m_image.LoadFromTiff(tif)) {
                SetError(("Cannot read " + base + ".tif").c_str());
                job->m_iStatus = 2;
            }
            job->m_bHasImage = job->m_iStatus == 0;
        }
        m_jobs[n] = std::move(job);
        return n;
    }

    // Nothing is left to wait for. A number that was never given out or is already released
    // answers 2, like a failed job.
    int32_t WaitJob(int job, bool) override {
        auto it = m_jobs.find(job);
        return it != m_jobs.end() ? it->second->m_iStatus : 2;
    }
    // The pointer leads into the job held by m_jobs and is valid until ReleaseJob or the engine's
    // destruction. A failed job also gives a non-null result, so the status has to be asked first.
    TIFF::COCRResult* GetResult(int job) override {
        auto it = m_jobs.find(job);
        return it != m_jobs.end() ? &it->second->m_result : nullptr;
    }
    TIFF::COCRImage* GetImage(int job) override {
        auto it = m_jobs.find(job);
        return it != m_jobs.end() && it->second->m_bHasImage ? &it->second->m_image : nullptr;
    }
    void Reserved3(int) override {}
    void ReleaseJob(int job) override { m_jobs.erase(job); }

private:
    void SetError(const char* text) { m_sError = U16String(text); }

    // True without an expectation file or when its line describes the image.
    bool CheckExpectation(const std::string& path, const TIFF::COCRImage& image) {
        FILE* f = std::fopen(path.c_str(), "r");
        if (f == nullptr)
            return true;
        // Values that fscanf does not reach stay 0 and appear so in the error text.
        int w = 0, h = 0, bits = 0;
        double rx = 0, ry = 0;
        const int n = std::fscanf(f, "%d %d %d %lf %lf", &w, &h, &bits, &rx, &ry);
        std::fclose(f);
        // Resolutions may differ by less than 0.5: 299.7 matches 300, 299.5 does not. Rows must be
        // packed to whole bytes without further padding: 1001 pixels of 1 bit need (1001 + 7) / 8
        // = 126 bytes.
        const bool ok = n == 5 && w == image.m_iWidth && h == image.m_iHeight && bits == image.m_iBitsPerPixel &&
                        std::fabs(rx - image.m_dResX) < 0.5 && std::fabs(ry - image.m_dResY) < 0.5 &&
                        (image.m_iBitsPerPixel * image.m_iWidth + 7) / 8 == image.m_iBytesPerRow;
        if (!ok) {
            char text[256];
            std::snprintf(text, sizeof text, "Expected %d x %d, %d bits, %g x %g dpi; got %d x %d, %d bits, %g x %g dpi", w,
                          h, bits, rx, ry, image.m_iWidth, image.m_iHeight, image.m_iBitsPerPixel, image.m_dResX,
                          image.m_dResY);
            SetError(text);
        }
        return ok;
    }

    std::string m_folder;
    // Holds the latest failure; a job that succeeds does not clear it.
    U16String m_sError;
    int m_iNext = 0;
    std::map<int, std::unique_ptr<SJob>> m_jobs;
};

} // namespace

PDFA_OCR_EXPORT void PdfOCRInitialize() {}
PDFA_OCR_EXPORT const char* PdfOCRGetEngineName() { return "Replay"; }
PDFA_OCR_EXPORT int PdfOCRIsInstalled() { return 1; }
PDFA_OCR_EXPORT const char* PdfOCRGetVersion() { return PDFA_OCR_SDK_VERSION; }
// Returns an engine even when the folder is unusable. The caller owns it and hands it back to
// PdfOCRDestroyEngine.
PDFA_OCR_EXPORT TIFF::COCREngine* PdfOCRCreateEngineWithParams(const unsigned short* params) {
    return new CReplayEngine(params);
}
PDFA_OCR_EXPORT void PdfOCRDestroyEngine(TIFF::COCREngine* engine) { delete engine; }
PDFA_OCR_EXPORT const unsigned short* PdfOCRGetErrorMessage() { return g_sError.GetData(); }
