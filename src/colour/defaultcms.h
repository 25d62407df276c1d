// The built-in colour-management system: it needs no ICC engine. Its profiles are parameter
// sets, not ICC data; its transforms convert 8-bit device colours with fixed integer formulas
// when both sides are plain device colours, and otherwise go through CIE XYZ with sRGB curves,
// gamma curves, 3x3 matrices, Bradford chromatic adaptation and, for CMYK profiles made from
// primaries, the Neugebauer equations.
#pragma once

#include "colour/cms.h"

namespace DOC {

// A profile of the built-in system.
class CDefaultProfile : public CColorProfile {
public:
    // A device profile (not calibrated) of a kind, with the default parameters.
    explicit CDefaultProfile(int nKind);

    bool IsValid() const override { return true; }
    // True when the other profile exists and has the same kind.
    bool IsEqual(const CColorProfile* pOther) const override;
    int GetChannelCount() const override;
    int GetColorSpace() const override { return m_nKind; }
    int GetDefaultFormat() const override;

    bool m_bCalibrated = false;
    int m_nKind;
    double m_aGamma[3] = {2.2, 2.2, 2.2};
    double m_aWhitePoint[3] = {0.9505, 1.0, 1.089};
    // Rows X, Y, Z; columns red, green, blue.
    double m_aRGBToXYZ[9];
    double m_aXYZToRGB[9];
    bool m_bHasPrimaries = false;
    double m_aPrimaries[kNeugebauerTableSize] = {};
};

// A transform of the built-in system. The profiles are borrowed: the caller keeps them alive
// while the transform lives.
class CDefaultTransform : public CColorTransform {
public:
    CDefaultTransform(const CDefaultProfile* pSource, const CDefaultProfile* pDestination,
                      int nSourceFormat, int nDestinationFormat);

    // Both profiles present, and each format fits its profile's kind: gray 1 (or 0); RGB 2 or
    // 3; CMYK 4; XYZ 6; Lab 5.
    bool IsValid() const override;
    bool Transform(const void* pInput, void* pOutput, size_t nCount) override;

    bool IsIdentity() const { return m_bIdentity; }
    const double* GetAdaptation() const { return m_aAdaptation; }

private:
    void TransformIdentity(const unsigned char* in, unsigned char* out, size_t nCount) const;
    void TransformDevice(const unsigned char* in, unsigned char* out, size_t nCount) const;
    void TransformColorimetric(const unsigned char* in, unsigned char* out, size_t nCount) const;

    bool m_bIdentity = false;
    const CDefaultProfile* m_pSource;
    const CDefaultProfile* m_pDestination;
    int m_nSourceFormat;
    int m_nDestinationFormat;
    double m_aAdaptation[9];
};

// The built-in CMS, made with a table of 16 Neugebauer primaries (copied) or none (all 0).
class CDefaultCMS : public CCMS {
public:
    explicit CDefaultCMS(const double* pPrimaries);

    bool IsValid() const override { return true; }
    CColorProfile* CreateGrayProfile() override;
    CColorProfile* CreateRGBProfile() override;
    // A Neugebauer profile with the CMS's table when that is set (the paper's red is not 0),
    // otherwise a device profile.
    CColorProfile* CreateCMYKProfile() override;
    // Calibrated, white point D50.
    CColorProfile* CreateXYZProfile() override;
    CColorProfile* CreateCalGrayProfile(const double whitePoint[3], double gamma) override;
    CColorProfile* CreateCalRGBProfile(const double whitePoint[3], const double matrix[9],
                                       const double gamma[3]) override;
    CColorProfile* CreateNeugebauerProfile(const double primaries[kNeugebauerTableSize]) override;
    CColorProfile* CreateLabProfile(const double whitePoint[3]) override;
    // Always null: the built-in system reads no ICC data.
    CColorProfile* CreateProfile(IColorByteStream* pStream) override;
    // Null with a missing profile or a profile of another system; the intent, black-point
    // compensation and optimise arguments are ignored.
    CColorTransform* CreateTransform(CColorProfile* pSource, CColorProfile* pDestination,
                                     int nSourceFormat, int nDestinationFormat, int nIntent,
                                     bool bBlackPointCompensation, bool bOptimize) override;

    const double* GetPrimaries() const { return m_aPrimaries; }

private:
    double m_aPrimaries[kNeugebauerTableSize] = {};
};

// Inverts a 3x3 matrix by Gauss-Jordan elimination with full pivoting; false (the result left
// alone) when a pivot's magnitude is below 1e-8.
bool InvertMatrix3(const double m[9], double inverse[9]);

} // namespace DOC
