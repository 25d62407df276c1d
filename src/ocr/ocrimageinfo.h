// The description of one image of a recognised page: the page image, the deskewed image an
// engine worked on, or a mask image.
#pragma once

#include <cstdint>

namespace TIFF {

class COCRImage;

class COcrImageInfo {
public:
    static constexpr int kNameUnits = 400;

    // All zero, the name empty.
    COcrImageInfo() = default;
    // Size, resolutions, rotation and skew of the image; at most kNameUnits - 1 units of the
    // name (null: none), the rest of the name zero.
    explicit COcrImageInfo(const COCRImage& image, const unsigned short* name = nullptr);

    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    // Pixels per inch.
    double m_dResX = 0;
    double m_dResY = 0;
    // Deskewed image: the right-angle rotation applied to the page image (0, 90, 180, 270).
    int32_t m_iRotation = 0;
    // Deskewed image: the remaining skew angle in radians.
    double m_dSkew = 0;
    // Empty means none.
    unsigned short m_szName[kNameUnits] = {};
};

} // namespace TIFF
