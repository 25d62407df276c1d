// The colour-management interface: profiles, transforms and the colour-management system (CMS)
// that hands them out, with the factory that picks an implementation by name.
//
// Two implementations exist: DOC::Clcms on Little CMS 2 (colour/lcms.h), which works with ICC
// profiles, and the built-in DOC::CDefaultCMS (colour/defaultcms.h), which needs no ICC engine.
#pragma once

#include <cstddef>

#include "base/memory.h"
#include "colour/neugebauer.h"
#include "streams/stream.h"

namespace DOC {

// Pixel formats of transforms, also the sample formats of the colour spaces. All formats hold
// 8 bits per channel except XYZ (16 bits per channel in the machine's byte order).
enum EPixelFormat {
    ePixelGray0 = 0, // gray, as 1
    ePixelGray = 1,
    ePixelRGB = 2,  // R, G, B
    ePixelBGRA = 3, // B, G, R, then an alpha byte that every transform sets to 255
    ePixelCMYK = 4,
    ePixelLab = 5,     // CIE L*a*b* in the ICC version 2 8-bit encoding
    ePixelXYZ = 6,     // CIE XYZ, 16 bits per channel
    ePixelProfile = 7, // not a format: the profile's own (GetDefaultFormat)
};

// The bytes of one pixel of a format; 0 for a value that is not a format.
size_t GetPixelSize(int format);

// Rendering intents as callers number them.
enum ERenderingIntent {
    eIntentAbsolute = 0,
    eIntentRelative = 1,
    eIntentSaturation = 2,
    eIntentPerceptual = 3,
};

// Colour-space kinds of profiles.
enum EProfileKind {
    eProfileOther = 0,
    eProfileGray = 1,
    eProfileRGB = 2,
    eProfileCMYK = 3,
    eProfileXYZ = 4,
    eProfileLab = 5,
};

typedef BSE::IBasicStream<unsigned char> IColorByteStream;

// A colour profile. Plain class, owned and deleted by its creator.
class CColorProfile : public BSE::CThrowingNew {
public:
    virtual ~CColorProfile();
    // True when the profile can be used.
    virtual bool IsValid() const = 0;
    // Whether the two count as the same profile (each implementation says how).
    virtual bool IsEqual(const CColorProfile* pOther) const = 0;
    virtual int GetChannelCount() const = 0;
    // The kind (EProfileKind).
    virtual int GetColorSpace() const = 0;
    // The pixel format for the profile's colour space: gray 1, RGB 2, CMYK 4, XYZ 6, Lab 5;
    // 0 for any other colour space.
    virtual int GetDefaultFormat() const = 0;
    // Writes the profile as ICC data to the stream; the base answers false.
    virtual bool Write(IColorByteStream* pStream);
    // Writes the profile to a file; the base answers false.
    virtual bool Save(const char* szPath);
};

// A colour transform between two pixel formats. Plain class, owned by whoever asked for it
// (except the transforms a CMS caches).
class CColorTransform : public BSE::CThrowingNew {
public:
    virtual ~CColorTransform();
    virtual bool IsValid() const = 0;
    // Converts count packed pixels of the source format into packed pixels of the
    // destination format.
    virtual bool Transform(const void* pInput, void* pOutput, size_t nCount) = 0;
};

// The colour-management system. It owns its four default profiles and its cached transforms
// (four per black-point compensation setting); every other profile and transform it creates
// belongs to the caller.
class CCMS : public BSE::CThrowingNew {
public:
    CCMS() = default;
    // Deletes the cached transforms (RGB to CMYK, CMYK to RGB, BGRA to CMYK, CMYK to BGRA, of
    // both settings), then the profiles (gray, RGB, CMYK, XYZ).
    virtual ~CCMS();
    CCMS(const CCMS&) = delete;
    CCMS& operator=(const CCMS&) = delete;

    virtual bool IsValid() const = 0;
    virtual CColorProfile* CreateGrayProfile() = 0;
    virtual CColorProfile* CreateRGBProfile() = 0;
    virtual CColorProfile* CreateCMYKProfile() = 0;
    virtual CColorProfile* CreateXYZProfile() = 0;
    // White point XYZ and gamma.
    virtual CColorProfile* CreateCalGrayProfile(const double whitePoint[3], double gamma) = 0;
    // White point XYZ, the PDF CalRGB matrix (the XYZ of red, then of green, then of blue)
    // and three gammas.
    virtual CColorProfile* CreateCalRGBProfile(const double whitePoint[3], const double matrix[9],
                                               const double gamma[3]) = 0;
    // A CMYK profile computed from 16 Neugebauer primaries (neugebauer.h).
    virtual CColorProfile* CreateNeugebauerProfile(const double primaries[kNeugebauerTableSize]) = 0;
    virtual CColorProfile* CreateLabProfile(const double whitePoint[3]) = 0;
    // A profile from the ICC data of the stream; null when they are not a usable profile.
    virtual CColorProfile* CreateProfile(IColorByteStream* pStream) = 0;
    // A new transform, or null. A format of 7 stands for the profile's default format.
    virtual CColorTransform* CreateTransform(CColorProfile* pSource, CColorProfile* pDestination,
                                             int nSourceFormat, int nDestinationFormat,
                                             int nIntent, bool bBlackPointCompensation,
                                             bool bOptimize) = 0;

    // Stores the flag. The cached transforms are kept per setting: after a change the requests
    // answer those of the new setting (made on first request), and a transform borrowed under
    // the old one stays valid for the life of the CMS.
    void SetBlackPointCompensation(bool bOn);
    bool GetBlackPointCompensation() const { return m_bBlackPointCompensation; }

    // The cached transforms of the current black-point compensation, made on first request
    // (relative colorimetric, optimised) and borrowed by the caller for the life of the CMS;
    // null when they cannot be made (tried again on the next request).
    CColorTransform* GetRGBToCMYKTransform();       // RGB 2 to CMYK 4
    CColorTransform* GetCMYKToPackedRGBTransform(); // CMYK 4 to RGB 2
    CColorTransform* GetBGRAToCMYKTransform();      // BGRA 3 to CMYK 4
    CColorTransform* GetCMYKToRGBTransform();       // CMYK 4 to BGRA 3

    // The default profiles (owned by the CMS; null when they could not be made).
    CColorProfile* GetGrayProfile() const { return m_pGrayProfile; }
    CColorProfile* GetRGBProfile() const { return m_pRGBProfile; }
    CColorProfile* GetCMYKProfile() const { return m_pCMYKProfile; }
    CColorProfile* GetXYZProfile() const { return m_pXYZProfile; }

protected:
    // Fills the four profile members through the implementation's own Create operations; the
    // constructors of the implementations call it.
    void CreateDefaultProfiles();

private:
    enum { eRGBToCMYK, eCMYKToPackedRGB, eBGRAToCMYK, eCMYKToRGB, eCachedCount };
    CColorTransform* GetCached(int nIndex);
    void DeleteCachedTransforms();

    CColorProfile* m_pGrayProfile = nullptr;
    CColorProfile* m_pRGBProfile = nullptr;
    CColorProfile* m_pCMYKProfile = nullptr;
    CColorProfile* m_pXYZProfile = nullptr;
    CColorTransform* m_apCached[2][eCachedCount] = {}; // by the black-point compensation flag
    bool m_bBlackPointCompensation = true;
};

// A new CMS, never null, picked by name (case does not matter):
// "lcms" or "msicm": Little CMS with the two profile paths (each may be null or empty), when
// that is valid; the path of a readable file: the built-in system with the Neugebauer table
// read from it; "neugebauer": the built-in system with the built-in table; "none": the
// built-in system without a table. Any other name, and no name, give Little CMS when it is
// valid and else the built-in system without a table.
CCMS* CreateCms(const char* szName, const char* szRGBProfilePath, const char* szCMYKProfilePath);

} // namespace DOC
