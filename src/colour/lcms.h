// The colour-management system on Little CMS 2: profiles hold lcms2 profile handles,
// transforms hold lcms2 transform handles.
//
// The built-in profiles ("sRGB IEC61966-2.1", "sGray IEC 61966-2.1" and the "CMYK built-in
// profile") carry their texts and curves in tag types of ICC version 2, so that writing them
// (always with header version 2.2) gives true version 2 profiles; their creation dates are
// fixed, so the data written are the same on every run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/hash.h"
#include "base/library.h"
#include "colour/cms.h"

namespace DOC {

// A profile on an lcms2 handle.
class ClcmsProfile : public CColorProfile {
public:
    // A profile from the ICC data of a stream. A file stream is opened by lcms2 from the
    // file's name; any other stream is reset and read whole (at most the decoder-memory limit
    // of base/limits.h; more gives an empty profile; lcms2 keeps its own copy of the
    // bytes). No stream, an invalid stream or an empty one give an empty profile.
    explicit ClcmsProfile(IColorByteStream* pStream);
    // Takes over an lcms2 profile handle (null gives an empty profile).
    explicit ClcmsProfile(void* hProfile);
    // A profile from ICC data in memory (copied).
    ClcmsProfile(const void* pData, size_t nLength);
    ~ClcmsProfile() override;
    ClcmsProfile(const ClcmsProfile&) = delete;
    ClcmsProfile& operator=(const ClcmsProfile&) = delete;

    // A handle is open.
    bool IsValid() const override { return m_hProfile != nullptr; }
    // Both open, the same ICC colour space, and equal English (United States) descriptions.
    bool IsEqual(const CColorProfile* pOther) const override;
    int GetChannelCount() const override;
    // Gray 1, RGB 2, CMYK 3, XYZ 4, Lab 5; any other traces "Color space unknown." and
    // answers 0; 0 without a handle.
    int GetColorSpace() const override;
    // Gray 1, RGB 2, CMYK 4, XYZ 6, Lab 5; any other traces "Color format unknown." and
    // answers 0.
    int GetDefaultFormat() const override;
    // Sets the header version to 2.2 and writes the ICC data to the stream (from its start).
    bool Write(IColorByteStream* pStream) override;
    // Sets the header version to 2.2 and saves the ICC data to the file.
    bool Save(const char* szPath) override;

    // The encoded ICC version of the header (0x02100000 for 2.1); 0 without a handle.
    uint32_t GetVersion() const;
    // The header's device class signature ('mntr', 'prtr', ...); 0 without a handle.
    uint32_t GetDeviceClass() const;
    // The English (United States) description, read once; null without a handle or text.
    const char* GetDescription() const;

    void* GetHandle() const { return m_hProfile; }

    using SDigest = std::array<unsigned char, BSE::CHashMD5::eDigestSize>;
    // The MD5 digest (the base library's own, so that no crypto library is started for a cache
    // key) of the profile's ICC data: of the bytes read for a profile from data,
    // else of the data Little CMS writes for it (once, on the first call); false without a handle
    // or when those cannot be written.
    bool GetDigest(SDigest& digest) const;

private:
    void SetDigestOf(const void* pData, size_t nLength);

    void* m_hProfile = nullptr;
    mutable std::once_flag m_digestOnce;
    mutable SDigest m_digest{};
    mutable bool m_bDigest = false;
    mutable std::string m_sDescription;
    mutable bool m_bDescriptionRead = false;
};

// A transform on an lcms2 handle.
class ClcmsTransform : public CColorTransform {
public:
    // Takes over an lcms2 transform handle; nOutputFormat is the lcms2 format code.
    ClcmsTransform(void* hTransform, uint32_t nOutputFormat);
    // Shares an lcms2 transform handle (Little CMS converts through one from several threads).
    ClcmsTransform(std::shared_ptr<void> pTransform, uint32_t nOutputFormat);
    ~ClcmsTransform() override;
    ClcmsTransform(const ClcmsTransform&) = delete;
    ClcmsTransform& operator=(const ClcmsTransform&) = delete;

    bool IsValid() const override { return m_hTransform != nullptr; }
    // lcms2 converts the pixels; a BGRA output gets alpha 255 in every pixel.
    bool Transform(const void* pInput, void* pOutput, size_t nCount) override;
    void* GetHandle() const { return m_hTransform; }

private:
    std::shared_ptr<void> m_pTransform;
    void* m_hTransform;
    uint32_t m_nOutputFormat;
};

// A transform of 8-bit CMYK into 8-bit RGB (or BGRA) that gives the pixels of Little CMS's
// optimised transform of the same profiles, intent and flags, without sampling the profiles'
// pipeline at every node of the grid up front: Little CMS samples the pipeline at 17 points per
// channel into a grid of 16-bit nodes, maps the node of CMYK white onto RGB white (unless the
// intent is absolute colorimetric or the two are far apart), and interpolates the grid
// tetrahedrally over magenta, yellow and black and linearly over cyan. Here each node is
// computed through the unoptimised 16-bit transform the first time a colour falls into a cell
// that uses it, so that a few colours (a palette, fill colours) cost the few cells they touch,
// and an image with every colour at most what the full grid costs. Converting changes the grid:
// one transform serves one thread at a time.
class ClcmsGridTransform : public CColorTransform {
public:
    static constexpr int kPoints = 17; // grid points per channel (Little CMS's for CMYK)

    // Takes over an lcms2 transform handle of 16-bit CMYK into 16-bit RGB made without
    // optimisation; bBGRA: pixels B, G, R, 255, else R, G, B.
    ClcmsGridTransform(void* hExact, bool bBGRA, bool bWhiteOnWhite);
    // Shares such a handle (the grid is the transform's own).
    ClcmsGridTransform(std::shared_ptr<void> pExact, bool bBGRA, bool bWhiteOnWhite);
    ~ClcmsGridTransform() override;
    ClcmsGridTransform(const ClcmsGridTransform&) = delete;
    ClcmsGridTransform& operator=(const ClcmsGridTransform&) = delete;

    bool IsValid() const override { return m_hExact != nullptr; }
    bool Transform(const void* pInput, void* pOutput, size_t nCount) override;

    // The nodes computed so far (of kPoints to the fourth).
    size_t GetNodeCount() const { return m_nNodes; }
    void* GetHandle() const { return m_hExact; }

private:
    // The grid's interpolation of a 16-bit CMYK colour.
    void Evaluate(const uint16_t aInput[4], uint16_t aOutput[3]);
    // Computes the missing nodes of the cell whose lowest node is given.
    void FillCell(int c, int m, int y, int k);

    std::shared_ptr<void> m_pExact;
    void* m_hExact;
    bool m_bBGRA;
    bool m_bWhiteOnWhite;
    std::vector<uint16_t> m_nodes;      // 3 per node, cyan slowest, black fastest
    std::vector<unsigned char> m_done;  // per node: computed
    std::vector<unsigned char> m_ready; // per lowest node of a cell: all its nodes computed
    size_t m_nNodes = 0;
};

// The reverse of an lcms2 tone curve that is a table rising strictly from 0 to 65535: a new curve
// of 4096 entries, those Little CMS's reversal gives (each value interpolated in the highest
// interval that holds it), found by bisection instead of Little CMS's linear search; null for
// any other curve. Transforms into an RGB matrix-shaper profile of such curves use it.
void* ReverseRisingToneCurve(const void* pCurve);

// The CMS on Little CMS.
class Clcms : public CCMS {
public:
    // The handle that keeps lcms2 set up: its initialise callback installs the log handler,
    // which traces "Error %d: %s." (severity D, component "lcms").
    class CLibraryHandle : public BSE::CLibraryHandle {
    public:
        CLibraryHandle();
    };
    static CLibraryHandle& GetLibraryHandle();

    // Profile paths may be null or empty; a path is kept only when the file can be opened.
    Clcms(const char* szRGBProfilePath, const char* szCMYKProfilePath);

    // True when both the RGB and the CMYK profile exist.
    bool IsValid() const override;
    // The built-in sGray profile.
    CColorProfile* CreateGrayProfile() override;
    // The profile of the RGB path, else the built-in sRGB profile.
    CColorProfile* CreateRGBProfile() override;
    // The profile of the CMYK path, else the built-in CMYK profile.
    CColorProfile* CreateCMYKProfile() override;
    // lcms2's XYZ identity profile.
    CColorProfile* CreateXYZProfile() override;
    CColorProfile* CreateCalGrayProfile(const double whitePoint[3], double gamma) override;
    CColorProfile* CreateCalRGBProfile(const double whitePoint[3], const double matrix[9],
                                       const double gamma[3]) override;
    CColorProfile* CreateNeugebauerProfile(const double primaries[kNeugebauerTableSize]) override;
    CColorProfile* CreateLabProfile(const double whitePoint[3]) override;
    CColorProfile* CreateProfile(IColorByteStream* pStream) override;
    // An optimised transform of CMYK into RGB or BGRA is a ClcmsGridTransform (the same pixels
    // as Little CMS's own, its grid computed as colours need it). The Little CMS transform is made
    // once for profiles of the same data (digests and header versions) and the same formats,
    // intent and flags: the transforms asked for later share it, those of every CMS of the process
    // (the documents a run opens have one each; the last kMaxSharedTransforms made or used are
    // kept).
    CColorTransform* CreateTransform(CColorProfile* pSource, CColorProfile* pDestination,
                                     int nSourceFormat, int nDestinationFormat, int nIntent,
                                     bool bBlackPointCompensation, bool bOptimize) override;

    const std::string& GetRGBProfilePath() const { return m_sRGBProfilePath; }
    const std::string& GetCMYKProfilePath() const { return m_sCMYKProfilePath; }

    // The built-in profiles, each new (null when lcms2 fails).
    static ClcmsProfile* CreateBuiltInGrayProfile();
    static ClcmsProfile* CreateBuiltInRGBProfile();
    static ClcmsProfile* CreateBuiltInCMYKProfile();
    // The embedded ICC data of the built-in CMYK profile.
    static const unsigned char* GetBuiltInCMYKProfileData(size_t& nLength);
    // The XYZ of lcms2's daylight white point at a colour temperature (X = x/y, Y = 1,
    // Z = (1-x-y)/y); false when lcms2 cannot compute it.
    static bool GetWhitePointFromTemperature(double temperature, double xyz[3]);
    // The lcms2 format code of a pixel format (0 for a value that is not a format).
    static uint32_t GetFormatCode(int nFormat);

    static constexpr size_t kMaxSharedTransforms = 16;

private:
    struct SSharedTransform {
        std::array<unsigned char, 2 * std::tuple_size_v<ClcmsProfile::SDigest> + 2 * 4> m_key;
        std::array<uint32_t, 5> m_params;
        std::shared_ptr<void> m_pHandle;
    };
    // The Little CMS transform of the profiles and parameters: a kept one, else made by make
    // (outside the lock; null is not kept).
    template <class Make>
    std::shared_ptr<void> SharedTransform(const ClcmsProfile& source, const ClcmsProfile& destination,
                                          const std::array<uint32_t, 5>& params, Make make);

    struct SSharedTransforms {
        std::mutex m_mutex;
        std::list<SSharedTransform> m_list; // the most recently used first
    };
    // The transforms shared in the process.
    static SSharedTransforms& Shared();

    std::string m_sRGBProfilePath;
    std::string m_sCMYKProfilePath;
};

} // namespace DOC
