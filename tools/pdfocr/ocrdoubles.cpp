/*
 * Stands in for a real OCR engine by replaying results from a text file, and writes the replayed
 * words into the page as text. InstallOcrDoubles registers both halves: a loader that adds the
 * plugin "fake", and the writer WriteWords. The plugin parses the replay file named by the engine
 * parameters and moves it into a new engine, whose jobs all answer with that one result. The
 * writer gets such a result back through the text layer and recognizes it by its type. The job
 * counter is shared by all engines of the process.
 */
#include "ocrdoubles.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "base/text.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/creator/creator.h"
#include "streams/filestream.h"
#include "streams/textstream.h"

namespace ocrtest {

namespace {

// Counts the calls of StartJob, including those that fail, until ResetFakeJobCount.
std::atomic<int> g_nJobs{0};

// WriteWords fails when this file cannot be opened. WriteRow spells out the font's names itself,
// so the two must be changed together.
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The result has no terminator; callers pass its size along, and an empty vector means that there
// is nothing to show.
std::vector<unsigned short> Utf16Of(const std::string& text) {
    std::vector<unsigned short> out(text.size() + 1, 0);
    size_t n = BSE::Utf8ToUtf16(text.data(), text.size(), out.data(), out.size());
    if (n > 0 && n <= out.size() && out[n - 1] == 0)
        --n;
    out.resize(n);
    return out;
}

// A binary PBM (P4) or PGM (P5) file as a processed image.
bool ReadNetpbm(const std::string& path, TIFF::COcrProcessedImage& image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    // P4 has no maximum value in its header, so the 1 set here lets such a file pass the check
    // below.
    int w = 0, h = 0, maxval = 1;
    in >> magic >> w >> h;
    if (magic == "P5")
        in >> maxval;
    // Exactly one whitespace byte separates the header from the samples. The extractions leave it
    // unread, and without this call every sample would be shifted by one byte.
    in.get();
    // A maximum above 255 would mean two bytes per sample. The limit on the sides keeps the buffer
    // at 400,000,000 bytes or less.
    if (!in || w <= 0 || h <= 0 || w > 20000 || h > 20000 || (magic != "P4" && magic != "P5") || maxval > 255)
        return false;
    image.m_iWidth = w;
    image.m_iHeight = h;
    image.m_iBitsPerPixel = magic == "P4" ? 1 : 8;
    // One-bit rows are padded to whole bytes: a width of 10 gives 17 / 8 = 2 bytes.
    image.m_iBytesPerRow = magic == "P4" ? (w + 7) / 8 : w;
    const size_t nBytes = static_cast<size_t>(image.m_iBytesPerRow) * static_cast<size_t>(h);
    image.FreeSamples();
    image.m_pSamples = new unsigned char[nBytes];
    in.read(reinterpret_cast<char*>(image.m_pSamples), static_cast<std::streamsize>(nBytes));
    if (!in)
        return false;
    // PBM marks black with 1, a DeviceGray sample of one bit with 0.
    if (magic == "P4")
        for (size_t i = 0; i < nBytes; ++i)
            image.m_pSamples[i] = static_cast<unsigned char>(~image.m_pSamples[i]);
    return true;
}

// The parsed replay file. The failure flags are separate from their messages, so a "fail-start"
// line without text still makes the start fail.
struct SReplay {
    CFakeResult m_result;
    int m_nRotation = 0;
    double m_dSkew = 0;
    std::string m_processed;
    double m_dResolution = 0;
    std::string m_failStart;
    std::string m_failJob;
    bool m_bFailStart = false;
    bool m_bFailJob = false;
    // The engine image expected (width, height, bits per pixel); 0: any.
    int m_aExpected[3] = {0, 0, 0};
};

// Each line is a keyword followed by its values; blank lines, lines starting with # and unknown
// keywords are skipped. Words add up in file order, while for the other settings a later line
// replaces an earlier one. False only when the file cannot be opened.
bool ReadReplay(const std::string& path, SReplay& replay) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key.empty() || key[0] == '#')
            continue;
        std::string rest;
        if (key == "word") {
            SWord word;
            s >> word.x >> word.y >> word.w >> word.h;
            // Drops the one separator after the height; the rest of the line is the text, spaces
            // included. "word 10 20 50 12 Hello world" gives x 10, y 20, w 50, h 12 and the text
            // "Hello world".
            s.get();
            std::getline(s, word.text);
            replay.m_result.m_words.push_back(word);
        } else if (key == "rotation") {
            s >> replay.m_nRotation;
        } else if (key == "skew") {
            s >> replay.m_dSkew;
        } else if (key == "processed") {
            s >> replay.m_processed;
        } else if (key == "resolution") {
            s >> replay.m_dResolution;
        } else if (key == "fail-start") {
            s.get();
            std::getline(s, replay.m_failStart);
            replay.m_bFailStart = true;
        } else if (key == "fail-job") {
            s.get();
            std::getline(s, replay.m_failJob);
            replay.m_bFailJob = true;
        } else if (key == "expect") {
            s >> replay.m_aExpected[0] >> replay.m_aExpected[1] >> replay.m_aExpected[2];
        } else if (key == "fail-text") {
            replay.m_result.m_bFailText = true;
        }
    }
    return true;
}

class CFakeEngine : public TIFF::COCREngine {
public:
    explicit CFakeEngine(SReplay replay) : m_replay(std::move(replay)) {}

    void Reserved1() override {}
    bool IsOk() override { return true; }
    const unsigned short* GetErrorText() override {
        // Kept in a member so that the returned pointer outlives the call; the next call replaces
        // the text.
        m_error16 = BSE::CBasicString<unsigned short>(m_error.c_str());
        return m_error16.GetData();
    }
    bool SetLanguages(const char*) override { return true; }
    bool SetParameters(const char*) override { return true; }

    // Does all the work of a job at once. Answers the job's number, or 0 on failure with the
    // reason in m_error; numbers start at 1 and are not reused, so 0 stays free for failure.
    int32_t StartJob(TIFF::COCRImage* pImage, bool) override {
        ++g_nJobs;
        if (m_replay.m_bFailStart) {
            m_error = m_replay.m_failStart;
            return 0;
        }
        const int* e = m_replay.m_aExpected;
        // An expected width of 0 turns the whole check off; otherwise all three values must match.
        if (e[0] != 0 && (pImage->m_iWidth != e[0] || pImage->m_iHeight != e[1] || pImage->m_iBitsPerPixel != e[2])) {
            m_error = "engine image " + std::to_string(pImage->m_iWidth) + " x " + std::to_string(pImage->m_iHeight) +
                      " x " + std::to_string(pImage->m_iBitsPerPixel);
            return 0;
        }
        SJob& job = m_jobs[++m_nLast];
        // A processed image that cannot be read does not fail the job: m_bProcessed stays false
        // and GetImage answers null.
        if (!m_replay.m_processed.empty() && ReadNetpbm(m_replay.m_processed, job.m_processed)) {
            job.m_bProcessed = true;
            job.m_processed.m_iRotation = m_replay.m_nRotation;
            job.m_processed.m_dSkew = m_replay.m_dSkew;
            const double rx = m_replay.m_dResolution > 0 ? m_replay.m_dResolution : pImage->m_dResX;
            const double ry = m_replay.m_dResolution > 0 ? m_replay.m_dResolution : pImage->m_dResY;
            job.m_processed.m_dResX = rx;
            job.m_processed.m_dResY = ry;
            // Only the samples go; the job still counts as processed, so GetImage keeps returning
            // the image with its rotation, skew and resolution.
            if (!pImage->m_bWantProcessedImage)
                job.m_processed.FreeSamples();
        }
        return m_nLast;
    }

    // Never waits, as StartJob has finished the work: -1 for an unknown job, 2 for a replayed
    // failure, else 0.
    int32_t WaitJob(int nJob, bool) override {
        if (m_jobs.count(nJob) == 0)
            return -1;
        if (m_replay.m_bFailJob) {
            m_error = m_replay.m_failJob;
            return 2;
        }
        return 0;
    }

    // The result belongs to the engine and survives ReleaseJob, whereas the image from GetImage is
    // destroyed with its job.
    TIFF::COCRResult* GetResult(int nJob) override { return m_jobs.count(nJob) != 0 ? &m_replay.m_result : nullptr; }

    TIFF::COCRImage* GetImage(int nJob) override {
        auto it = m_jobs.find(nJob);
        return it != m_jobs.end() && it->second.m_bProcessed ? &it->second.m_processed : nullptr;
    }

    void Reserved3(int) override {}
    void ReleaseJob(int nJob) override { m_jobs.erase(nJob); }

private:
    struct SJob {
        bool m_bProcessed = false;
        TIFF::COcrProcessedImage m_processed;
    };
    SReplay m_replay;
    std::map<int, SJob> m_jobs;
    int m_nLast = 0;
    std::string m_error;
    BSE::CBasicString<unsigned short> m_error16;
};

class CFakePlugin : public BSE::CObject, public TIFF::IOCRPlugin {
public:
    bool IsValid() const override { return true; }
    const char* GetName() const override { return "fake"; }
    TIFF::COCREngine* CreateEngine(const unsigned short* szParameters) override {
        std::string path;
        if (szParameters != nullptr) {
            size_t n = 0;
            while (szParameters[n] != 0)
                ++n;
            // One UTF-16 unit takes at most 3 bytes in UTF-8 (a surrogate pair takes 4 for two
            // units); the extra byte is for a terminator.
            path.resize(n * 3 + 1);
            size_t nWritten = BSE::Utf16ToUtf8(szParameters, n, &path[0], path.size());
            if (nWritten > 0 && path[nWritten - 1] == '\0')
                --nWritten;
            path.resize(nWritten);
        }
        SReplay replay;
        // Null or empty parameters end here as well, with an empty name in the message.
        if (path.empty() || !ReadReplay(path, replay)) {
            m_error = BSE::CBasicString<unsigned short>(("The replay file \"" + path + "\" cannot be read.").c_str());
            return nullptr;
        }
        return new CFakeEngine(std::move(replay));
    }
    void DestroyEngine(TIFF::COCREngine* pEngine) override { delete pEngine; }
    const unsigned short* GetLastError() const override { return m_error.GetData(); }

private:
    BSE::CBasicString<unsigned short> m_error;
};

void LoadFakePlugin(TIFF::COcrPluginRegistry& registry) {
    BSE::CObjectPtr<TIFF::IOCRPlugin> plugin(CreateFakePlugin());
    registry.Add(plugin);
}

// Writes one tab-separated row per word. The box is in image pixels with y counted downwards: x
// 10, y 20, w 50, h 12 gives 32, 10, 20, 60, 32 before the text.
void WriteRow(BSE::CTextOutputStream* pExport, const PDF::SOcrTextLayer& layer, const SWord& word, double size) {
    char numbers[512];
    std::snprintf(numbers, sizeof numbers, "%d\t%d\t%.2f\tDejaVuSans\tDejaVu Sans\t\t%.0f\t%.0f\t%.0f\t%.0f\t%.0f\t",
                  layer.m_nPage, layer.m_nImage, size, word.y + word.h, word.x, word.y, word.x + word.w,
                  word.y + word.h);
    pExport->WriteText(numbers);
    const std::vector<unsigned short> text = Utf16Of(word.text);
    if (!text.empty())
        pExport->WriteText(text.data(), text.size());
    pExport->WriteText("\n");
}

bool WriteWords(PDF::CDocument* pDocument, const PDF::SOcrTextLayer& layer) {
    const auto* pResult = dynamic_cast<const CFakeResult*>(layer.m_pResult);
    auto* pCreator = dynamic_cast<PDF::CCreator*>(pDocument);
    // Everything is checked before anything is drawn, including that the result came from the fake
    // engine.
    if (pResult == nullptr || pCreator == nullptr || layer.m_pGenerator == nullptr || pResult->m_bFailText ||
        layer.m_nWidthPixels <= 0 || layer.m_nHeightPixels <= 0)
        return false;
    BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(kFontPath, BSE::CFileStream::eRead, nullptr));
    PDF::CFont* pFont =
        pFile->IsValid() ? pCreator->CreateFont(pFile.Get(), nullptr, "Identity-H", true, true) : nullptr;
    if (pFont == nullptr)
        return false;
    PDF::CContentGeneratorEx& gen = *layer.m_pGenerator;
    // Points per pixel: 612 points over 2550 pixels give 0.24.
    const double sx = layer.m_dWidthPoints / layer.m_nWidthPixels;
    const double sy = layer.m_dHeightPoints / layer.m_nHeightPixels;
    gen.SetFont(pFont);
    for (const SWord& word : pResult->m_words) {
        const std::vector<unsigned short> text = Utf16Of(word.text);
        if (text.empty())
            continue;
        // The word's box in points of the image; the glyphs inside it.
        const double left = word.x * sx, bottom = (layer.m_nHeightPixels - word.y - word.h) * sy;
        const double width = word.w * sx, height = word.h * sy;
        // Font size and baseline are fixed shares of the box: a height of 12 points gives size 9
        // and a baseline 2.64 points above the bottom.
        const double size = height * 0.75;
        gen.SetFontSize(size);
        // Reset before measuring, so that the previous word's scaling cannot affect the natural
        // width.
        gen.SetHorizontalScaling(1.0);
        // Dividing by the image's size in points expresses positions as fractions of the image,
        // while the font size stays in points.
        gen.SetTextMatrix(1 / layer.m_dWidthPoints, 0, 0, 1 / layer.m_dHeightPoints,
                          left / layer.m_dWidthPoints, (bottom + height * 0.22) / layer.m_dHeightPoints);
        // The text is stretched or squeezed to 95% of the box: a natural width of 40 in a box of
        // 50 gives 47.5 / 40 = 1.1875. A width of 0 keeps the scaling at 1 and avoids the
        // division.
        const double natural = gen.GetTextWidth(text.data(), static_cast<int>(text.size()), true);
        if (natural > 0)
            gen.SetHorizontalScaling(width * 0.95 / natural);
        gen.ShowText(text.data(), nullptr, static_cast<int>(text.size()), true);
        if (layer.m_pExport != nullptr)
            WriteRow(layer.m_pExport, layer, word, size);
    }
    return true;
}

} // namespace

int GetFakeJobCount() { return g_nJobs.load(); }
void ResetFakeJobCount() { g_nJobs = 0; }

TIFF::IOCRPlugin* CreateFakePlugin() { return new CFakePlugin(); }

void InstallOcrDoubles() {
    TIFF::SetOcrPluginLoader(&LoadFakePlugin);
    PDF::COcrTextGenerator::SetWriter(&WriteWords);
}

} // namespace ocrtest
