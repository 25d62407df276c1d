// Copying an image between codecs: sizes, resolution, palette expansion, CMYK conversion and
// the refused compressions.
#include <gtest/gtest.h>

#include "codec_test_util.h"
#include "colour/lcms.h"

using namespace codectest;

namespace {

// Holds both codecs, the output stream and the recorder together, so that a test can still examine
// them after Copy has returned.
struct SCopy {
    std::unique_ptr<CMemoryCodec> source, destination;
    BSE::CObjectPtr<BSE::CMemoryStream> pOut{new BSE::CMemoryStream()};
    CRecorder record;
    bool result = false;
    int w = 0, h = 0, type = -1, bits = 0, components = 0;
    double res = 0;
};

void Copy(SCopy& c, const CMemoryCodec::SImage& s, PDF::CCodecCopyParameters& p) {
    c.source = std::make_unique<CMemoryCodec>(nullptr, std::vector<CMemoryCodec::SImage>{s});
    // A failing ASSERT leaves only this helper, not the calling test. The result then keeps its
    // initial false, which the callers can check.
    ASSERT_TRUE(c.source->Open(Input({'M'}).Get()) && c.source->ReadImage(1));
    c.destination = std::make_unique<CMemoryCodec>(&c.record);
    ASSERT_TRUE(c.destination->Create(c.pOut.Get()));
    // The memory codec keeps the last format in its rows; read the fields before EndImage clears them.
    c.result = c.destination->CopyImage(c.source.get(), &p);
}

// An 8-bit gradient: each pixel is x + y, wrapping after 255. Type, depth and component count keep
// the defaults of SImage.
CMemoryCodec::SImage Gray8(int w, int h, double res) {
    CMemoryCodec::SImage s;
    s.w = w, s.h = h, s.res = res;
    for (int y = 0; y < h; ++y) {
        Bytes row(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x)
            row[static_cast<size_t>(x)] = static_cast<unsigned char>((x + y) & 0xFF);
        s.rows.push_back(row);
    }
    return s;
}

TEST(CodecCopy, SizesAndResolutions) {
    // The source is 400 x 300 at 100 dpi. A size given for one side sets the other in proportion:
    // width 200 gives 300 * 200 / 400 = 150 rows. Millimetres and a plain resolution leave the
    // pixel count alone, but with resampling 150 dpi gives 400 * 150 / 100 = 600 pixels by 450
    // rows.
    struct Case {
        const char* what;
        int width = 0, height = 0, widthMM = 0, heightMM = 0;
        double resolution = 0;
        bool resample = false;
        size_t rows, rowBytes;
    } cases[] = {
        {"nothing", 0, 0, 0, 0, 0, false, 300, 400},
        {"width 200", 200, 0, 0, 0, 0, false, 150, 200},
        {"width 200 and 50 mm", 200, 0, 50, 0, 0, false, 150, 200},
        {"resolution only", 0, 0, 0, 0, 150, false, 300, 400},
        {"resolution resampled", 0, 0, 0, 0, 150, true, 450, 600},
        {"height 600", 0, 600, 0, 0, 0, false, 600, 800},
    };
    for (const Case& c : cases) {
        PDF::CCodecCopyParameters p;
        p.m_iWidth = c.width, p.m_iHeight = c.height, p.m_iWidthMM = c.widthMM, p.m_iHeightMM = c.heightMM;
        p.m_dResolution = c.resolution, p.m_bResample = c.resample;
        SCopy copy;
        Copy(copy, Gray8(400, 300, 100), p);
        ASSERT_TRUE(copy.result) << c.what;
        ASSERT_EQ(copy.destination->m_written.size(), c.rows) << c.what;
        // With one byte per pixel the row length equals the width.
        EXPECT_EQ(copy.destination->m_written[0].size(), c.rowBytes) << c.what;
    }
}

// The resolution the destination was given, caught before EndImage clears the fields.
class CResolutionCodec : public CMemoryCodec {
public:
    using CMemoryCodec::CMemoryCodec;
    double m_dSeen = 0;
    int m_iTypeSeen = -1, m_iComponentsSeen = 0;

protected:
    bool DoBeginImage() override {
        // By the time this hook runs CopyImage has set the destination's fields, so they can be
        // noted here. The call to the base class must stay, as it does the codec's own work for
        // the image.
        m_dSeen = m_dResolutionX;
        m_iTypeSeen = m_iColorType;
        m_iComponentsSeen = m_iComponents;
        return CMemoryCodec::DoBeginImage();
    }
};

// Copies one image, by default the 400 x 300 one at 100 dpi, and returns the resolution the
// destination saw. It uses EXPECT because ASSERT can't be used in a function that returns a value.
double CopiedResolution(PDF::CCodecCopyParameters& p, int* pType = nullptr, const CMemoryCodec::SImage* pImage = nullptr) {
    CMemoryCodec source(nullptr, {pImage != nullptr ? *pImage : Gray8(400, 300, 100)});
    EXPECT_TRUE(source.Open(Input({'M'}).Get()) && source.ReadImage(1));
    CResolutionCodec destination;
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    EXPECT_TRUE(destination.Create(pOut.Get()));
    EXPECT_TRUE(destination.CopyImage(&source, &p));
    if (pType != nullptr)
        *pType = destination.m_iTypeSeen;
    return destination.m_dSeen;
}

TEST(CodecCopy, ResolutionFollowsTheSize) {
    PDF::CCodecCopyParameters a;
    // Half the pixels over the same printed width of 4 inches gives half the resolution.
    a.m_iWidth = 200;
    EXPECT_DOUBLE_EQ(CopiedResolution(a), 50);
    PDF::CCodecCopyParameters b;
    // With both given, the resolution follows from the two: 200 pixels over 50 mm is 200 * 25.4 /
    // 50 = 101.6.
    b.m_iWidth = 200, b.m_iWidthMM = 50;
    EXPECT_NEAR(CopiedResolution(b), 101.6, 1e-9);
    PDF::CCodecCopyParameters c;
    // Without resampling the pixels are kept and just the stated resolution changes.
    c.m_dResolution = 150;
    EXPECT_DOUBLE_EQ(CopiedResolution(c), 150);
    PDF::CCodecCopyParameters d;
    // 400 pixels over 10 inches give 40.
    d.m_iWidthMM = 254; // 10 inches, pixels kept
    EXPECT_NEAR(CopiedResolution(d), 40, 1e-9);
}

TEST(CodecCopy, NearestNeighbourUpscaling) {
    CMemoryCodec::SImage s;
    s.w = 2, s.h = 1, s.res = 100, s.rows = {{10, 20}};
    PDF::CCodecCopyParameters p;
    // The scale is 2.5, so the single row becomes 2 rows, the fraction being dropped. Column x
    // takes source column x * 2 / 5 rounded down: 0, 0, 0, 1, 1.
    p.m_iWidth = 5;
    SCopy copy;
    Copy(copy, s, p);
    ASSERT_EQ(copy.destination->m_written.size(), 2u);
    EXPECT_EQ(copy.destination->m_written[0], (Bytes{10, 10, 10, 20, 20}));
    EXPECT_EQ(copy.destination->m_written[1], copy.destination->m_written[0]);
}

TEST(CodecCopy, PaletteExpansionWithAnIndexBeyondThePalette) {
    CMemoryCodec::SImage s;
    s.w = 4, s.h = 1, s.bits = 4, s.type = PDF::eCodecPalette;
    s.palette = {1, 2, 3, 4, 5, 6};
    // Two 4-bit indices per byte: 0, 1, 9 and 15. The palette has just two colours, so 9 and 15
    // take the last one, 4, 5, 6, instead of reading past its end.
    s.rows = {{0x01, 0x9F}};
    PDF::CCodecCopyParameters p;
    p.m_bExpandPalette = true;
    SCopy copy;
    Copy(copy, s, p);
    ASSERT_EQ(copy.destination->m_written.size(), 1u);
    EXPECT_EQ(copy.destination->m_written[0], (Bytes{1, 2, 3, 4, 5, 6, 4, 5, 6, 4, 5, 6}));
}

TEST(CodecCopy, BitonalBoxesTakeTheMajorityWithTiesWhite) {
    CMemoryCodec::SImage s;
    s.w = 4, s.h = 2, s.bits = 1, s.res = 100;
    // Boxes: (1,1 / 0,0) two white; (0,0 / 0,1) one white.
    s.rows = {{0xC0}, {0x10}};
    PDF::CCodecCopyParameters p;
    // Halving the width also halves the height, so each target pixel covers a box of 2 x 2 source
    // pixels.
    p.m_iWidth = 2;
    SCopy copy;
    Copy(copy, s, p);
    ASSERT_EQ(copy.destination->m_written.size(), 1u);
    // The left box has two white pixels of four, a tie that counts as white; the right has one and
    // turns black. The bits 10 make 0x80.
    EXPECT_EQ(copy.destination->m_written[0], (Bytes{0x80}));
}

TEST(CodecCopy, CMYKConversionAndRescalingTogether) {
    CMemoryCodec::SImage s;
    s.w = 4, s.h = 4, s.components = 4, s.type = PDF::eCodecCMYK, s.res = 100;
    // Zero in all four components means no ink.
    s.rows.assign(4, Bytes(16, 0)); // white
    std::unique_ptr<DOC::CCMS> cms(new DOC::Clcms(nullptr, nullptr));
    PDF::CCodecCopyParameters p;
    p.m_bConvertCMYK = true;
    // The parameters hold a plain pointer, so cms has to outlive the copy.
    p.m_pColorManager = cms.get();
    p.m_iWidth = 2;
    SCopy copy;
    Copy(copy, s, p);
    ASSERT_TRUE(copy.result);
    // The copy must leave the caller's parameters as they were, so that they can be used again.
    EXPECT_TRUE(p.m_bConvertCMYK);
    ASSERT_EQ(copy.destination->m_written.size(), 2u);
    // Every row has the destination's size and colour model: 2 RGB pixels.
    ASSERT_EQ(copy.destination->m_written[0].size(), 6u);
    for (unsigned char v : copy.destination->m_written[1])
        EXPECT_GT(v, 240);
}

TEST(CodecCopy, CCITTAsColourCompressionIsRefused) {
    // These three are the CCITT compressions, which code bitonal images and so can't serve for
    // colour data.
    for (int compression : {4, 5, 6}) {
        PDF::CCodecCopyParameters p;
        p.m_iColorCompression = compression;
        EXPECT_FALSE(p.IsValidCompression());
        SCopy copy;
        Copy(copy, Gray8(4, 4, 72), p);
        EXPECT_FALSE(copy.result);
        // The error goes to the destination's recorder, and the refusal comes before the
        // destination has begun an image.
        EXPECT_TRUE(copy.record.Has(PDF::kCodecInvalidCompression));
        EXPECT_EQ(copy.destination->m_nBeginImage, 0);
    }
}

} // namespace
