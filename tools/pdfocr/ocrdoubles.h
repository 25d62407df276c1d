// Test doubles of the OCR engine layer: an engine that answers from a replay file and a text
// writer that draws the words with DejaVu Sans and writes the export rows.
//
// Replay file, one directive a line ("#" starts a comment):
//   word X Y W H TEXT      a word, its box in pixels of the engine image (origin top left)
//   rotation DEG           the rotation the engine reports (with a processed image)
//   skew RADIANS           the skew angle it reports (with a processed image)
//   processed FILE         a processed image read from a binary PBM (P4) or PGM (P5) file
//   resolution DPI         the processed image's resolution (default: the engine image's)
//   fail-start TEXT        the job does not start; the engine's error text
//   fail-job TEXT          the job fails; the engine's error text
//   fail-text              the text writer fails
//   expect W H BITS        the job does not start unless the engine image has these sizes
// The words' boxes are taken relative to the engine image (upright), or to the processed image
// when there is one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "converter/ocr/ocrengine.h"

namespace ocrtest {

struct SWord {
    double x = 0, y = 0, w = 0, h = 0;
    std::string text;
};

class CFakeResult : public TIFF::COCRResult {
public:
    CFakeResult() = default;
    // A replay is read once and handed to its engine: its words move with it.
    CFakeResult(CFakeResult&& other) noexcept
        : TIFF::IOcrElement(), TIFF::COCRResult(), m_words(std::move(other.m_words)), m_bFailText(other.m_bFailText) {}

    std::vector<SWord> m_words;
    bool m_bFailText = false;
};

// The number of jobs started by fake engines in this process.
int GetFakeJobCount();
void ResetFakeJobCount();

// The plug-in "fake" (reference count 0); its engine parameter is the replay file's path.
TIFF::IOCRPlugin* CreateFakePlugin();

// Installs the fake plug-in as the installed plug-ins and the DejaVu text writer.
void InstallOcrDoubles();

} // namespace ocrtest
