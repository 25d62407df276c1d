/*
 * Opens, builds and saves ICC profiles through Little CMS and makes the colour transforms between
 * them. Profiles come from memory, streams, built-in data or the parameters of a calibrated space,
 * and a profile object owns its library handle. CreateTransform looks for a ready handle in a
 * process-wide list keyed by the digests and header versions of both profiles and the transform's
 * parameters, and makes one only when none is found. Optimised CMYK to RGB requests run on a grid
 * filled on demand from an exact 16-bit transform; others call the library directly. The library
 * handle must be initialised before profiles are opened.
 */
#include "colour/lcms.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <cstring>
#include <limits>
#include <vector>

#include "base/hash.h"
#include "base/memory.h"
#include "base/object.h"
#include "base/trace.h"
#include "streams/filestream.h"
#include "base/limits.h"

namespace DOC {

namespace {

constexpr const char* kComponent = "CMS";
constexpr const char* kCopyright = "No copyright, use freely";
// The creation date of the built-in sRGB and sGray profiles.
constexpr unsigned kBuiltInDate[6] = {2021, 7, 7, 14, 13, 15};
// The chunk size of reading a stream that cannot tell its length.
constexpr size_t kReadChunk = 8192;

const unsigned char kBuiltInCMYKProfile[] = {
#include "colour/cmykprofile.inc"
};

// Library errors end in the trace only; the code here learns of a failure from a null or false
// result.
void LogError(cmsContext, cmsUInt32Number nCode, const char* szText) {
    BSE_TRACE("D", "lcms", "Error %d: %s.", static_cast<int>(nCode), szText ? szText : "");
}

bool InitializeLcms() {
    cmsSetLogErrorHandler(&LogError);
    return true;
}

void TerminateLcms() { cmsSetLogErrorHandler(nullptr); }

cmsHPROFILE Handle(void* p) { return static_cast<cmsHPROFILE>(p); }

// A block from the throwing allocator, freed when the holder goes.
struct SBlock {
    unsigned char* m_p = nullptr;
    // The bytes are not initialised. When the allocator throws, no holder exists yet and nothing
    // is left to free.
    explicit SBlock(size_t n) : m_p(static_cast<unsigned char*>(BSE::AllocateOrThrow(n))) {}
    ~SBlock() { BSE::Free(m_p); }
    SBlock(const SBlock&) = delete;
    SBlock& operator=(const SBlock&) = delete;
};

// True for a finite number that an ICC s15Fixed16 value can hold.
bool FitsFixed(double v) { return std::isfinite(v) && std::fabs(v) < 32767.0; }

// Zero must be refused because ToxyY divides by the sum and CreateCalRGBProfile by each component.
// NaN and infinity already fail in FitsFixed.
bool IsUsableWhitePoint(const double xyz[3]) {
    return FitsFixed(xyz[0]) && FitsFixed(xyz[1]) && FitsFixed(xyz[2]) && xyz[0] > 0.0 &&
           xyz[1] > 0.0 && xyz[2] > 0.0;
}

bool WriteText(cmsHPROFILE h, cmsTagSignature sig, const char* szText) {
    cmsMLU* pMLU = cmsMLUalloc(nullptr, 1);
    if (!pMLU)
        return false;
    // Writing a tag stores a copy, so the text object is freed whether or not the write worked.
    bool bOk = cmsMLUsetASCII(pMLU, "en", "US", szText) && cmsWriteTag(h, sig, pMLU);
    cmsMLUfree(pMLU);
    return bOk;
}

// Replaces a tone curve by one of 1024 entries, which version 2 can hold.
bool TabulateCurve(cmsHPROFILE h, cmsTagSignature sig) {
    // A missing curve needs no work. A linked one shares the data of the tag it points to, so it
    // follows when that tag is rewritten.
    if (!cmsIsTag(h, sig) || cmsTagLinkedTo(h, sig) != 0)
        return true;
    const cmsToneCurve* pCurve = static_cast<const cmsToneCurve*>(cmsReadTag(h, sig));
    if (!pCurve)
        return false;
    cmsUInt16Number table[1024];
    for (int i = 0; i < 1024; ++i) {
        double v = cmsEvalToneCurveFloat(pCurve, static_cast<cmsFloat32Number>(i / 1023.0));
        // Clamped before the cast, since a parametric curve may leave 0..1. A value of 0.5 gives
        // 32767.5 + 0.5 = 32768.
        table[i] = static_cast<cmsUInt16Number>(v <= 0.0 ? 0 : v >= 1.0 ? 65535 : v * 65535.0 + 0.5);
    }
    // The profile keeps its own copy of the table, and freeing a null curve does nothing, so one
    // call serves success and failure.
    cmsToneCurve* pTable = cmsBuildTabulatedToneCurve16(nullptr, 1024, table);
    bool bOk = pTable && cmsWriteTag(h, sig, pTable);
    cmsFreeToneCurve(pTable);
    return bOk;
}

// Writes the description and, when asked, the copyright; with bCurves the tone curves become
// tables of 1024 entries (Little CMS picks the tag types by the header version when it saves a
// profile, and writes a parametric curve into a version 2 profile as a table of 4096 entries).
bool WriteTextTags(cmsHPROFILE h, const char* szDescription, bool bCopyright, bool bCurves) {
    bool bOk = WriteText(h, cmsSigProfileDescriptionTag, szDescription) &&
               (!bCopyright || WriteText(h, cmsSigCopyrightTag, kCopyright));
    if (bCurves)
        for (cmsTagSignature sig : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag, cmsSigGrayTRCTag})
            bOk = bOk && TabulateCurve(h, sig);
    return bOk;
}

// The ICC data of a saved profile and the version its header had before.
struct SSavedProfile {
    std::vector<unsigned char> m_data;
    double m_dVersion = 0;
};

// Saves the profile for Reopen into saved; closes h; false on failure.
bool SaveForReopening(cmsHPROFILE h, const unsigned* date, SSavedProfile& saved) {
    // The version must be read before the next line lowers it, because OpenSaved puts it back into
    // the reopened profile.
    saved.m_dVersion = cmsGetProfileVersion(h);
    cmsSetProfileVersion(h, 2.1);
    cmsUInt32Number n = 0;
    // A call without a buffer only tells the size. An ICC header takes 128 bytes, so a smaller
    // result could not hold the date fields written below.
    if (!cmsSaveProfileToMem(h, nullptr, &n) || n < 128) {
        cmsCloseProfile(h);
        return false;
    }
    saved.m_data.resize(n);
    bool bOk = cmsSaveProfileToMem(h, saved.m_data.data(), &n);
    cmsCloseProfile(h);
    if (!bOk)
        return false;
    // The second call reports the bytes it really wrote, so the vector is cut to that length.
    saved.m_data.resize(n);
    // The header holds the date as six big-endian 16-bit numbers from byte 24 on: a month of 7
    // goes into bytes 26 and 27 as 0 and 7. With a fixed date a built-in profile has the same
    // bytes, and so the same digest, in each run.
    for (int i = 0; date && i < 6; ++i) {
        saved.m_data[24 + 2 * i] = static_cast<unsigned char>(date[i] >> 8);
        saved.m_data[25 + 2 * i] = static_cast<unsigned char>(date[i]);
    }
    return true;
}

// The profile of saved data, its header's version as before saving; null on failure.
cmsHPROFILE OpenSaved(const SSavedProfile& saved) {
    // Empty data mark a built-in profile that could not be made.
    if (saved.m_data.empty())
        return nullptr;
    // Little CMS copies the memory it opens in this way, so the saved data may go before the
    // profile does, as they do in Reopen.
    cmsHPROFILE hOpened =
        cmsOpenProfileFromMem(saved.m_data.data(), static_cast<cmsUInt32Number>(saved.m_data.size()));
    if (hOpened)
        cmsSetProfileVersion(hOpened, saved.m_dVersion);
    return hOpened;
}

// Saves the profile and opens the data again: tags written raw can be read only then, and the
// header's creation date (for which Little CMS has no call) is set on the way when date is not
// null. The data are saved with the tag types of version 2, which later writes copy as they
// are; the header keeps its version. Closes h; null on failure.
cmsHPROFILE Reopen(cmsHPROFILE h, const unsigned* date) {
    SSavedProfile saved;
    return SaveForReopening(h, date, saved) ? OpenSaved(saved) : nullptr;
}

// A profile over the handle, or null (closing the handle) when a step failed.
ClcmsProfile* MakeProfile(cmsHPROFILE h, bool bOk) {
    // Takes over the handle in each case: it ends up in the profile object or is closed here, so
    // the caller must not close it.
    if (!h)
        return nullptr;
    if (!bOk) {
        cmsCloseProfile(h);
        return nullptr;
    }
    return new ClcmsProfile(static_cast<void*>(h));
}

// A built-in profile: made by make and saved once in the process (its data are the same on
// every run), opened again from those data each time (building its curves costs far more).
ClcmsProfile* OpenBuiltIn(cmsHPROFILE (*make)(), std::once_flag& once, SSavedProfile& saved) {
    // A failed attempt is not repeated: the data stay empty and later calls return null. They are
    // cleared because SaveForReopening may fail after it has sized the vector.
    std::call_once(once, [&] {
        if (cmsHPROFILE h = make())
            if (!SaveForReopening(h, kBuiltInDate, saved))
                saved.m_data.clear();
    });
    return MakeProfile(OpenSaved(saved), true);
}

void Describe(char* buffer, size_t size, const char* szFormat, ...) __attribute__((format(printf, 3, 4)));

void Describe(char* buffer, size_t size, const char* szFormat, ...) {
    va_list args;
    va_start(args, szFormat);
    // Text that does not fit is cut, and the buffer is still terminated.
    std::vsnprintf(buffer, size, szFormat, args);
    va_end(args);
}

// The xyY of a white point XYZ with the given Y.
cmsCIExyY ToxyY(const double xyz[3], double Y) {
    // The sum must not be 0, which IsUsableWhitePoint ensures beforehand. The white 0.9642, 1,
    // 0.8249 sums to 2.7891 and gives x 0.3457 and y 0.3585.
    double sum = xyz[0] + xyz[1] + xyz[2];
    cmsCIExyY xyY;
    xyY.x = xyz[0] / sum;
    xyY.y = xyz[1] / sum;
    xyY.Y = Y;
    return xyY;
}

// Cuts towards zero and limits to lo..hi, so -3.7 gives -3. The first test is negated so that NaN
// gives lo and never reaches the cast.
int IntegerPart(double v, int lo, int hi) {
    if (!(v > lo))
        return lo;
    if (v >= hi)
        return hi;
    return static_cast<int>(v);
}

} // namespace

// --- ClcmsProfile ---

ClcmsProfile::ClcmsProfile(void* hProfile) : m_hProfile(hProfile) {}

ClcmsProfile::ClcmsProfile(const void* pData, size_t nLength) {
    Clcms::GetLibraryHandle().Initialize();
    // The library takes the length in 32 bits, so a longer block is not opened rather than cut.
    // The handle then stays null, which the methods below check first.
    if (pData && nLength > 0 && nLength <= std::numeric_limits<cmsUInt32Number>::max()) {
        m_hProfile = cmsOpenProfileFromMem(pData, static_cast<cmsUInt32Number>(nLength));
        SetDigestOf(pData, nLength);
    }
}

// Chooses by what the stream can tell. A file is opened by name, a known length is read in one
// block, and a length of -1 is read in growing chunks; an empty stream leaves no profile.
ClcmsProfile::ClcmsProfile(IColorByteStream* pStream) {
    Clcms::GetLibraryHandle().Initialize();
    if (BSE::IsNull(pStream) || !pStream->IsValid())
        return;
    // No digest is taken here, as the bytes never pass through this code; GetDigest makes one
    // later from the saved form of the profile.
    if (pStream->IsFile()) {
        if (const char* szName = pStream->GetName())
            m_hProfile = cmsOpenProfileFromFile(szName, "r");
        return;
    }
    pStream->Reset();
    const int64_t nLimit = BSE::GetLimit(BSE::ELimit::DecoderMemory);
    const int64_t nLength = pStream->GetLength();
    if (nLength >= 1) {
        // Checked before the allocation, so that a length claimed by the stream cannot ask for
        // more than the decoder limit.
        if (nLength > nLimit) {
            BSE_TRACE("E", kComponent, "Profile of %lld bytes refused.", static_cast<long long>(nLength));
            return;
        }
        SBlock data(static_cast<size_t>(nLength));
        // The stream may deliver less than it announced, so the profile is opened with the count
        // really read.
        size_t n = pStream->ReadAll(data.m_p, static_cast<size_t>(nLength));
        if (n > 0) {
            m_hProfile = cmsOpenProfileFromMem(data.m_p, static_cast<cmsUInt32Number>(n));
            SetDigestOf(data.m_p, n);
        }
    } else if (nLength == -1) {
        size_t nCapacity = kReadChunk, nSize = 0;
        unsigned char* p = static_cast<unsigned char*>(BSE::AllocateOrThrow(nCapacity));
        try {
            for (;;) {
                if (nSize == nCapacity) {
                    // The limit is tested before the buffer doubles from 8192 to 16384 and so on.
                    // Setting the size to 0 makes the code after the loop open nothing and only
                    // free the block.
                    if (static_cast<int64_t>(nCapacity) * 2 > nLimit) {
                        BSE_TRACE("E", kComponent, "Profile of more than %lld bytes refused.",
                                  static_cast<long long>(nLimit));
                        nSize = 0;
                        break;
                    }
                    nCapacity *= 2;
                    p = static_cast<unsigned char*>(BSE::ReallocateOrThrow(p, nCapacity));
                }
                size_t n = pStream->Read(p + nSize, nCapacity - nSize);
                if (n == 0)
                    break;
                nSize += n;
            }
        } catch (...) {
            // The block is held by a plain pointer, so an exception from reading or growing must
            // free it on its way out.
            BSE::Free(p);
            throw;
        }
        if (nSize > 0) {
            m_hProfile = cmsOpenProfileFromMem(p, static_cast<cmsUInt32Number>(nSize));
            SetDigestOf(p, nSize);
        }
        BSE::Free(p);
    }
}

ClcmsProfile::~ClcmsProfile() {
    if (m_hProfile)
        cmsCloseProfile(Handle(m_hProfile));
}

// Compares the colour space and the English description only, not the data. Where the contents
// matter, as for shared transforms, the digests are used instead.
bool ClcmsProfile::IsEqual(const CColorProfile* pOther) const {
    const ClcmsProfile* p = dynamic_cast<const ClcmsProfile*>(pOther);
    if (!p || !m_hProfile || !p->m_hProfile)
        return false;
    if (cmsGetColorSpace(Handle(m_hProfile)) != cmsGetColorSpace(Handle(p->m_hProfile)))
        return false;
    // Longer descriptions are compared by their first 79 characters.
    char a[80], b[80];
    if (cmsGetProfileInfoASCII(Handle(m_hProfile), cmsInfoDescription, "en", "US", a, sizeof a) == 0 ||
        cmsGetProfileInfoASCII(Handle(p->m_hProfile), cmsInfoDescription, "en", "US", b, sizeof b) == 0)
        return false;
    return std::strcmp(a, b) == 0;
}

int ClcmsProfile::GetChannelCount() const {
    return m_hProfile ? static_cast<int>(cmsChannelsOf(cmsGetColorSpace(Handle(m_hProfile)))) : 0;
}

int ClcmsProfile::GetColorSpace() const {
    if (!m_hProfile)
        return eProfileOther;
    // A profile of a space not listed, such as one with six inks, is traced and reported as other.
    switch (cmsGetColorSpace(Handle(m_hProfile))) {
    case cmsSigGrayData:
        return eProfileGray;
    case cmsSigRgbData:
        return eProfileRGB;
    case cmsSigCmykData:
        return eProfileCMYK;
    case cmsSigXYZData:
        return eProfileXYZ;
    case cmsSigLabData:
        return eProfileLab;
    default:
        BSE_TRACE("E", kComponent, "Color space unknown.");
        return eProfileOther;
    }
}

int ClcmsProfile::GetDefaultFormat() const {
    if (!m_hProfile)
        return 0;
    switch (cmsGetColorSpace(Handle(m_hProfile))) {
    case cmsSigGrayData:
        return ePixelGray;
    case cmsSigRgbData:
        return ePixelRGB;
    case cmsSigCmykData:
        return ePixelCMYK;
    case cmsSigXYZData:
        return ePixelXYZ;
    case cmsSigLabData:
        return ePixelLab;
    default:
        BSE_TRACE("E", kComponent, "Color format unknown.");
        return 0;
    }
}

bool ClcmsProfile::Write(IColorByteStream* pStream) {
    if (!m_hProfile || BSE::IsNull(pStream))
        return false;
    // Changes the open profile itself, not just the written data: GetVersion answers differently
    // from here on. That is why SharedTransform has the versions in its key beside the digests.
    cmsSetProfileVersion(Handle(m_hProfile), 2.2);
    // The first call gives the size for the block, the second fills it.
    cmsUInt32Number n = 0;
    if (!cmsSaveProfileToMem(Handle(m_hProfile), nullptr, &n) || n == 0)
        return false;
    pStream->Reset();
    SBlock data(n);
    if (!cmsSaveProfileToMem(Handle(m_hProfile), data.m_p, &n))
        return false;
    return pStream->WriteAll(data.m_p, n);
}

bool ClcmsProfile::Save(const char* szPath) {
    if (!m_hProfile || !szPath)
        return false;
    // As in Write, the new version stays with the open profile.
    cmsSetProfileVersion(Handle(m_hProfile), 2.2);
    return cmsSaveProfileToFile(Handle(m_hProfile), szPath) != 0;
}

void ClcmsProfile::SetDigestOf(const void* pData, size_t nLength) {
    if (!m_hProfile)
        return;
    // Shares its once flag with GetDigest, so the first of the two decides. Taking the digest from
    // the bytes at hand spares GetDigest from saving the profile again.
    std::call_once(m_digestOnce, [&] {
        BSE::CHashMD5 md5;
        md5.Update(pData, nLength);
        md5.Final(m_digest.data());
        m_bDigest = true;
    });
}

bool ClcmsProfile::GetDigest(SDigest& digest) const {
    if (!m_hProfile)
        return false;
    // Reached only by profiles whose bytes were not at hand when opened. If saving fails, the flag
    // is spent and the digest stays missing for good; a digest once made does not follow later
    // changes to the profile.
    std::call_once(m_digestOnce, [&] {
        cmsUInt32Number n = 0;
        if (!cmsSaveProfileToMem(Handle(m_hProfile), nullptr, &n) || n == 0)
            return;
        SBlock data(n);
        if (!cmsSaveProfileToMem(Handle(m_hProfile), data.m_p, &n))
            return;
        BSE::CHashMD5 md5;
        md5.Update(data.m_p, n);
        md5.Final(m_digest.data());
        m_bDigest = true;
    });
    if (m_bDigest)
        digest = m_digest;
    return m_bDigest;
}

uint32_t ClcmsProfile::GetVersion() const {
    // The version in its header encoding: 2.1 is 0x02100000.
    return m_hProfile ? cmsGetEncodedICCversion(Handle(m_hProfile)) : 0;
}

uint32_t ClcmsProfile::GetDeviceClass() const {
    return m_hProfile ? static_cast<uint32_t>(cmsGetDeviceClass(Handle(m_hProfile))) : 0;
}

const char* ClcmsProfile::GetDescription() const {
    if (!m_hProfile)
        return nullptr;
    // Read once and kept; the returned pointer belongs to the profile and goes with it.
    if (!m_bDescriptionRead) {
        m_bDescriptionRead = true;
        cmsUInt32Number n = cmsGetProfileInfoASCII(Handle(m_hProfile), cmsInfoDescription, "en", "US", nullptr, 0);
        // The length counts the terminating zero, so 1 means an empty text, for which the method
        // returns null.
        if (n > 1) {
            SBlock text(n);
            cmsGetProfileInfoASCII(Handle(m_hProfile), cmsInfoDescription, "en", "US",
                                   reinterpret_cast<char*>(text.m_p), n);
            text.m_p[n - 1] = 0;
            m_sDescription.assign(reinterpret_cast<char*>(text.m_p));
        }
    }
    return m_sDescription.empty() ? nullptr : m_sDescription.c_str();
}

// --- ClcmsTransform ---

namespace {

// A null handle gives an empty pointer, so callers can test for failure on the result.
std::shared_ptr<void> SharedHandle(void* hTransform) {
    if (!hTransform)
        return nullptr;
    try {
        return std::shared_ptr<void>(hTransform, [](void* h) { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(h)); });
    } catch (...) {
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(hTransform)); // the shared pointer deletes it only once made
        throw;
    }
}

} // namespace

ClcmsTransform::ClcmsTransform(void* hTransform, uint32_t nOutputFormat)
    : ClcmsTransform(SharedHandle(hTransform), nOutputFormat) {}

// The raw handle is read from the shared pointer after the move, which requires the pointer member
// to be declared before it.
ClcmsTransform::ClcmsTransform(std::shared_ptr<void> pTransform, uint32_t nOutputFormat)
    : m_pTransform(std::move(pTransform)), m_hTransform(m_pTransform.get()), m_nOutputFormat(nOutputFormat) {}

ClcmsTransform::~ClcmsTransform() = default;

bool ClcmsTransform::Transform(const void* pInput, void* pOutput, size_t nCount) {
    if (!m_hTransform || !pInput || !pOutput)
        return false;
    const size_t nIn = cmsGetTransformInputFormat(static_cast<cmsHTRANSFORM>(m_hTransform));
    // The library's format code has 0 in its byte field for doubles, hence the 8. BGRA has three
    // channels and one extra at one byte each, so 4 bytes a pixel.
    const size_t nInSize = (T_CHANNELS(nIn) + T_EXTRA(nIn)) * (T_BYTES(nIn) ? T_BYTES(nIn) : 8);
    const size_t nOutSize = (T_CHANNELS(m_nOutputFormat) + T_EXTRA(m_nOutputFormat)) *
                            (T_BYTES(m_nOutputFormat) ? T_BYTES(m_nOutputFormat) : 8);
    const unsigned char* in = static_cast<const unsigned char*>(pInput);
    unsigned char* out = static_cast<unsigned char*>(pOutput);
    // Little CMS counts pixels in 32 bits.
    constexpr size_t kChunk = 1u << 30;
    // Runs of at most 2^30 pixels keep the count within 32 bits, while the byte offsets are
    // computed in size_t.
    for (size_t nDone = 0; nDone < nCount;) {
        size_t n = nCount - nDone < kChunk ? nCount - nDone : kChunk;
        cmsDoTransform(static_cast<cmsHTRANSFORM>(m_hTransform), in + nDone * nInSize,
                       out + nDone * nOutSize, static_cast<cmsUInt32Number>(n));
        nDone += n;
    }
    // The library leaves extra channels as it finds them, so without this the alpha would be
    // whatever the buffer held before.
    if (T_EXTRA(m_nOutputFormat) == 1 && T_BYTES(m_nOutputFormat) == 1) {
        // The extra byte is the last of each pixel (B, G, R, alpha).
        for (size_t i = 0; i < nCount; ++i)
            out[i * nOutSize + nOutSize - 1] = 255;
    }
    return true;
}

// --- ClcmsGridTransform ---

namespace {

constexpr int kGrid = ClcmsGridTransform::kPoints;
// Each node is one combination of the four inks at a grid point.
constexpr int kGridNodes = kGrid * kGrid * kGrid * kGrid;
// Node strides in the table, in entries: black, yellow, magenta, cyan.
constexpr int kStrideK = 3, kStrideY = 3 * kGrid, kStrideM = 3 * kGrid * kGrid, kStrideC = 3 * kGrid * kGrid * kGrid;

// Little CMS's fixed-point steps of its 16-bit interpolation (in 64 bits here: the sums of a cell
// of extreme nodes do not overflow).
inline int64_t ToFixedDomain(int64_t a) { return a + ((a + 0x7fff) / 0xffff); }
// Adds half before the shift: 0x18000, which is 1.5, gives 2.
inline int64_t RoundFixedToInt(int64_t a) { return (a + 0x8000) >> 16; }

// The 16-bit input of grid point i.
inline uint16_t GridValue(int i) {
    // The first point is exactly 0 and the last exactly 65535, so pure paper and full ink fall on
    // nodes.
    return static_cast<uint16_t>(std::floor(i * 65535.0 / (kGrid - 1) + 0.5));
}

// The tetrahedron of a cube that holds the remainders rx, ry, rz (offsets of the upper corner
// x1, y1, z1): each of the three steps is the difference of two corners, a[i] minus b[i].
struct STetrahedron {
    int a[3], b[3];
};

inline STetrahedron ChooseTetrahedron(int x1, int y1, int z1, int rx, int ry, int rz) {
    // Walks from the lower corner to the opposite one along the axis with the largest remainder
    // first. With 30, 20, 10 the path is x, then y, then z. Equal remainders fit two cases, and
    // both give the same sum.
    if (rx >= ry && ry >= rz)
        return {{x1, x1 + y1, x1 + y1 + z1}, {0, x1, x1 + y1}};
    if (rx >= rz && rz >= ry)
        return {{x1, x1 + y1 + z1, x1 + z1}, {0, x1 + z1, x1}};
    if (rz >= rx && rx >= ry)
        return {{x1 + z1, x1 + y1 + z1, z1}, {z1, x1 + z1, 0}};
    if (ry >= rx && rx >= rz)
        return {{x1 + y1, y1, x1 + y1 + z1}, {y1, 0, x1 + y1}};
    if (ry >= rz && rz >= rx)
        return {{x1 + y1 + z1, y1, y1 + z1}, {y1 + z1, 0, y1}};
    return {{x1 + y1 + z1, y1 + z1, z1}, {y1 + z1, z1, 0}}; // rz >= ry >= rx
}

// The tetrahedral interpolation of one output channel in the cube at p.
inline int Tetrahedral(const uint16_t* p, const STetrahedron& t, int rx, int ry, int rz) {
    // Takes the corner at p and adds each step weighted by its remainder. With p[0] 1000, the x
    // corner 2000, rx 0x8000 and the others 0, the sum is 32768000, which the two roundings turn
    // into 500, so the result is 1500.
    const int64_t rest = int64_t(p[t.a[0]] - p[t.b[0]]) * rx + int64_t(p[t.a[1]] - p[t.b[1]]) * ry +
                         int64_t(p[t.a[2]] - p[t.b[2]]) * rz;
    return static_cast<uint16_t>(p[0] + RoundFixedToInt(ToFixedDomain(rest)));
}

// Little CMS's rounding of a value into 16 bits: its floor through the 16.16 bits of a double
// with a magic offset (values a hair below a whole number round up).
uint16_t QuickSaturateWord(double d) {
    d += 0.5;
    if (d <= 0)
        return 0;
    if (d >= 65535.0)
        return 0xFFFF;
    // Beside an offset of 1.5 * 2^36 the last bit of a double is worth 2^-16, so the low 32 bits
    // hold the number as signed 16.16. Taking off 32767 first makes it fit the sign. For 100.2, d
    // is 100.7 here; the shift gives -32667, and adding 32767 gives 100.
    const double shifted = d - 32767.0 + 68719476736.0 * 1.5;
    uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(bits));
    return static_cast<uint16_t>((low >> 16) + 32767);
}

cmsToneCurve* ReverseRisingCurve(const cmsToneCurve* pCurve) {
    // Type 0 means a curve given as a table; a parametric one is left to the library.
    if (!pCurve || cmsGetToneCurveParametricType(pCurve) != 0)
        return nullptr;
    const int n = static_cast<int>(cmsGetToneCurveEstimatedTableEntries(pCurve));
    const uint16_t* t = cmsGetToneCurveEstimatedTable(pCurve);
    // The table must span the full range, so that each output value lies between two entries.
    if (n < 2 || !t || t[0] != 0 || t[n - 1] != 0xFFFF)
        return nullptr;
    // Strictly rising entries make the reverse unique and keep x2 - x1 below from being 0.
    for (int i = 1; i < n; ++i)
        if (t[i] <= t[i - 1])
            return nullptr;
    constexpr int kEntries = 4096;
    std::vector<uint16_t> out(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        const double y = static_cast<double>(i) * 65535.0 / (kEntries - 1);
        // The last entry not above y starts the segment. For y 65535 that would be the final
        // entry, which has no successor, so j is held at n - 2.
        int j = static_cast<int>(std::upper_bound(t, t + n, y, [](double v, uint16_t e) { return v < e; }) - t) - 1;
        j = j < 0 ? 0 : j > n - 2 ? n - 2 : j;
        const double x1 = t[j], x2 = t[j + 1];
        // The segment's ends in the input range, as entry j stands for j / (n - 1) of it. A line
        // through both points then gives the reversed value.
        const double y1 = (j * 65535.0) / (n - 1), y2 = ((j + 1) * 65535.0) / (n - 1);
        const double a = (y2 - y1) / (x2 - x1), b = y2 - a * x2;
        out[static_cast<size_t>(i)] = QuickSaturateWord(a * y + b);
    }
    return cmsBuildTabulatedToneCurve16(nullptr, kEntries, out.data());
}

// A copy of an RGB matrix-shaper output profile that carries, as its only device-from-PCS table,
// the pipeline Little CMS builds for it (the inverse of its colorant matrix scaled to the
// encoding of XYZ, then its reversed tone curves), so that a transform into the copy gives
// the pixels of one into the profile without reversing the curves again (Little CMS reverses a
// tabulated curve by a linear search per entry). Only for the relative colorimetric intent:
// the copy's perceptual table would change how the black point is found. Null where the profile
// is not of that kind (its curves are not rising tables, it has tables of its own) or a step
// fails.
cmsHPROFILE OutputWithItsPipeline(cmsHPROFILE h) {
    // The pipeline below is a matrix and three curves from XYZ to RGB, so other spaces, link and
    // abstract profiles do not fit it.
    if (cmsGetColorSpace(h) != cmsSigRgbData || cmsGetPCS(h) != cmsSigXYZData ||
        cmsGetDeviceClass(h) == cmsSigLinkClass || cmsGetDeviceClass(h) == cmsSigAbstractClass ||
        !cmsIsMatrixShaper(h))
        return nullptr;
    // The library prefers such a table to the matrix and curves, so the pipeline built here would
    // not be the one the profile really uses.
    for (cmsTagSignature sig : {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag, cmsSigBToD0Tag, cmsSigBToD1Tag,
                                cmsSigBToD2Tag, cmsSigBToD3Tag})
        if (cmsIsTag(h, sig))
            return nullptr;
    const cmsCIEXYZ* r = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, cmsSigRedColorantTag));
    const cmsCIEXYZ* g = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, cmsSigGreenColorantTag));
    const cmsCIEXYZ* b = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, cmsSigBlueColorantTag));
    if (!r || !g || !b)
        return nullptr;
    cmsMAT3 m, inverse;
    const cmsCIEXYZ* colorants[3] = {r, g, b};
    for (int j = 0; j < 3; ++j) {
        // The colorants are the columns, which makes the matrix lead from linear RGB to XYZ; its
        // inverse leads back. Colorants that lie in one plane have no inverse and end the attempt.
        m.v[0].n[j] = colorants[j]->X;
        m.v[1].n[j] = colorants[j]->Y;
        m.v[2].n[j] = colorants[j]->Z;
    }
    if (!_cmsMAT3inverse(&m, &inverse))
        return nullptr;
    // Encoded XYZ reaches 1.0 at this value, so numbers enter the pipeline divided by it; the
    // factor undoes that.
    constexpr double kXYZEncoding = 1.0 + 32767.0 / 32768.0;
    double matrix[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            matrix[3 * i + j] = inverse.v[i].n[j] * kXYZEncoding;
    cmsToneCurve* reversed[3] = {nullptr, nullptr, nullptr};
    const cmsTagSignature trc[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    bool bOk = true;
    const cmsToneCurve* curves[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3 && bOk; ++i) {
        curves[i] = static_cast<const cmsToneCurve*>(cmsReadTag(h, trc[i]));
        // A channel whose table is another's (sRGB's three are one) takes a copy of its reverse.
        for (int j = 0; j < i && !reversed[i] && curves[i] && curves[j]; ++j) {
            // The lengths are compared before the bytes, so that memcmp does not read past the
            // shorter table.
            const cmsUInt32Number n = cmsGetToneCurveEstimatedTableEntries(curves[i]);
            if (cmsGetToneCurveParametricType(curves[i]) == 0 && n == cmsGetToneCurveEstimatedTableEntries(curves[j]) &&
                std::memcmp(cmsGetToneCurveEstimatedTable(curves[i]), cmsGetToneCurveEstimatedTable(curves[j]),
                            n * sizeof(cmsUInt16Number)) == 0)
                reversed[i] = cmsDupToneCurve(reversed[j]);
        }
        // A missing curve also comes this way and gives null, which stops the loop.
        if (!reversed[i])
            reversed[i] = ReverseRisingCurve(curves[i]);
        bOk = reversed[i] != nullptr;
    }
    cmsHPROFILE hCopy = nullptr;
    cmsPipeline* pLut = bOk ? cmsPipelineAlloc(nullptr, 3, 3) : nullptr;
    // The matrix must come before the curves: it yields linear RGB, which the reversed curves then
    // encode. The curve stage holds copies, so the reversed curves are still freed below.
    if (pLut && cmsPipelineInsertStage(pLut, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, matrix, nullptr)) &&
        cmsPipelineInsertStage(pLut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, reversed))) {
        cmsUInt32Number n = 0;
        // The copy is made through memory so that the new table never touches the caller's
        // profile.
        if (cmsSaveProfileToMem(h, nullptr, &n) && n >= 128) {
            SBlock data(n);
            if (cmsSaveProfileToMem(h, data.m_p, &n))
                hCopy = cmsOpenProfileFromMem(data.m_p, n);
        }
        if (hCopy) {
            cmsSetProfileVersion(hCopy, cmsGetProfileVersion(h));
            // With this the only table of its direction, the library falls back to it for the
            // relative colorimetric intent too.
            if (!cmsWriteTag(hCopy, cmsSigBToA0Tag, pLut)) {
                cmsCloseProfile(hCopy);
                hCopy = nullptr;
            }
        }
    }
    // Runs after success and failure alike; the tag holds its own copy of the pipeline.
    if (pLut)
        cmsPipelineFree(pLut);
    for (cmsToneCurve* p : reversed)
        if (p)
            cmsFreeToneCurve(p);
    return hCopy;
}

} // namespace

// The caller owns the returned curve and must free it with the library's call; null means that the
// curve does not qualify.
void* ReverseRisingToneCurve(const void* pCurve) {
    return ReverseRisingCurve(static_cast<const cmsToneCurve*>(pCurve));
}

ClcmsGridTransform::ClcmsGridTransform(void* hExact, bool bBGRA, bool bWhiteOnWhite)
    : ClcmsGridTransform(SharedHandle(hExact), bBGRA, bWhiteOnWhite) {}

ClcmsGridTransform::ClcmsGridTransform(std::shared_ptr<void> pExact, bool bBGRA, bool bWhiteOnWhite)
    : m_pExact(std::move(pExact)), m_hExact(m_pExact.get()), m_bBGRA(bBGRA), m_bWhiteOnWhite(bWhiteOnWhite) {
    if (!m_hExact)
        return;
    // Three results for each node, a mark for nodes already computed and a mark for cells whose
    // corners are all there. Neighbouring cells share nodes, so the two marks are kept apart.
    m_nodes.assign(static_cast<size_t>(kGridNodes) * 3, 0);
    m_done.assign(kGridNodes, 0);
    m_ready.assign(kGridNodes, 0);
}

ClcmsGridTransform::~ClcmsGridTransform() = default;

// Computes the corners of one cell that no earlier cell has needed, in a single library call.
// Image colours tend to touch few cells, so most of the grid may never be computed.
void ClcmsGridTransform::FillCell(int c, int m, int y, int k) {
    uint16_t input[16 * 4], output[16 * 3];
    int index[16];
    int n = 0;
    // At the last grid point there is no upper neighbour, so that ink contributes one corner
    // instead of two.
    const int c1 = c < kGrid - 1 ? c + 1 : c, m1 = m < kGrid - 1 ? m + 1 : m;
    const int y1 = y < kGrid - 1 ? y + 1 : y, k1 = k < kGrid - 1 ? k + 1 : k;
    for (int a = c; a <= c1; ++a)
        for (int b = m; b <= m1; ++b)
            for (int d = y; d <= y1; ++d)
                for (int e = k; e <= k1; ++e) {
                    // The same order as the strides: cyan varies slowest, black fastest. Evaluate
                    // relies on it when it steps from corner to corner.
                    const int i = ((a * kGrid + b) * kGrid + d) * kGrid + e;
                    if (m_done[i])
                        continue;
                    input[4 * n] = GridValue(a);
                    input[4 * n + 1] = GridValue(b);
                    input[4 * n + 2] = GridValue(d);
                    input[4 * n + 3] = GridValue(e);
                    index[n++] = i;
                }
    if (n > 0)
        cmsDoTransform(static_cast<cmsHTRANSFORM>(m_hExact), input, output, static_cast<cmsUInt32Number>(n));
    for (int j = 0; j < n; ++j) {
        uint16_t* node = &m_nodes[static_cast<size_t>(index[j]) * 3];
        std::memcpy(node, output + 3 * j, 3 * sizeof(uint16_t));
        // Node 0 is paper without ink. It becomes pure white unless a channel lies more than
        // 0xf000 (61440) below it: 64000 is raised to 65535, while a node with a channel of 1000
        // stays as computed.
        if (index[j] == 0 && m_bWhiteOnWhite) {
            // White on white, as Little CMS fixes its grid: not when the two are far apart.
            bool bFar = false;
            for (int ch = 0; ch < 3; ++ch)
                bFar |= 65535 - node[ch] > 0xf000;
            if (!bFar)
                node[0] = node[1] = node[2] = 65535;
        }
        m_done[index[j]] = 1;
    }
    m_nNodes += static_cast<size_t>(n);
    // Marked only now that each corner is in the table, since Evaluate reads the corners without
    // looking at them again.
    m_ready[((c * kGrid + m) * kGrid + y) * kGrid + k] = 1;
}

void ClcmsGridTransform::Evaluate(const uint16_t aInput[4], uint16_t aOutput[3]) {
    constexpr int kDomain = kGrid - 1;
    // Rescales so that full ink lands exactly on the last node: 65535 * kDomain becomes kDomain *
    // 65536. The upper bits are then the cell, the lower 16 the position within it.
    const int fc = static_cast<int>(ToFixedDomain(aInput[0] * kDomain));
    const int fm = static_cast<int>(ToFixedDomain(aInput[1] * kDomain));
    const int fy = static_cast<int>(ToFixedDomain(aInput[2] * kDomain));
    const int fk = static_cast<int>(ToFixedDomain(aInput[3] * kDomain));
    const int c0 = fc >> 16, m0 = fm >> 16, y0 = fy >> 16, k0 = fk >> 16;
    const int rc = fc & 0xFFFF, rm = fm & 0xFFFF, ry = fy & 0xFFFF, rk = fk & 0xFFFF;
    const int base = ((c0 * kGrid + m0) * kGrid + y0) * kGrid + k0;
    if (!m_ready[base])
        FillCell(c0, m0, y0, k0);
    // The upper corner's offsets; none at the end of a channel.
    const int c1 = aInput[0] == 0xFFFF ? 0 : kStrideC, m1 = aInput[1] == 0xFFFF ? 0 : kStrideM;
    // At full ink the cell is the last grid point with remainder 0, and an upper offset would lead
    // outside the table.
    const int y1 = aInput[2] == 0xFFFF ? 0 : kStrideY, k1 = aInput[3] == 0xFFFF ? 0 : kStrideK;
    const uint16_t* p = &m_nodes[static_cast<size_t>(base) * 3];
    // Magenta, yellow and black form the cube; cyan chooses between two such cubes, whose results
    // are blended below.
    const STetrahedron t = ChooseTetrahedron(m1, y1, k1, rm, ry, rk);
    for (int ch = 0; ch < 3; ++ch) {
        const int lo = Tetrahedral(p + ch, t, rm, ry, rk);
        const int hi = Tetrahedral(p + c1 + ch, t, rm, ry, rk);
        // Unsigned on purpose: a falling step wraps and comes out right when cut to 16 bits. With
        // lo 1000, hi 900 and rc 0x8000 the shifted value is 65486, and 65486 + 1000 cut to 16
        // bits is 950.
        const uint32_t dif = static_cast<uint32_t>(hi - lo) * static_cast<uint32_t>(rc) + 0x8000;
        aOutput[ch] = static_cast<uint16_t>((dif >> 16) + static_cast<uint32_t>(lo));
    }
}

bool ClcmsGridTransform::Transform(const void* pInput, void* pOutput, size_t nCount) {
    if (!m_hExact || !pInput || !pOutput)
        return false;
    const unsigned char* in = static_cast<const unsigned char*>(pInput);
    unsigned char* out = static_cast<unsigned char*>(pOutput);
    const size_t nOut = m_bBGRA ? 4 : 3;
    unsigned char last[4] = {0, 0, 0, 0}, lastOut[3] = {0, 0, 0};
    bool bLast = false;
    for (size_t i = 0; i < nCount; ++i, in += 4, out += nOut) {
        // Equal neighbours reuse the last result. The flag is needed because a first pixel of four
        // zeros would match the initial buffer and come out as black.
        if (!bLast || std::memcmp(in, last, 4) != 0) {
            uint16_t input[4], output[3];
            for (int ch = 0; ch < 4; ++ch)
                input[ch] = static_cast<uint16_t>(in[ch] * 257);
            Evaluate(input, output);
            // Rounds 16 bits to 8 without a division; even 65535 stays within 32 bits and gives
            // 255. 32896, which is 128 * 257, gives 128.
            for (int ch = 0; ch < 3; ++ch)
                lastOut[ch] = static_cast<unsigned char>((static_cast<uint32_t>(output[ch]) * 65281u + 8388608u) >> 24);
            std::memcpy(last, in, 4);
            bLast = true;
        }
        if (m_bBGRA) {
            out[0] = lastOut[2];
            out[1] = lastOut[1];
            out[2] = lastOut[0];
            out[3] = 255;
        } else {
            out[0] = lastOut[0];
            out[1] = lastOut[1];
            out[2] = lastOut[2];
        }
    }
    return true;
}

// --- Clcms ---

Clcms::CLibraryHandle::CLibraryHandle() : BSE::CLibraryHandle(&InitializeLcms, &TerminateLcms) {}

Clcms::CLibraryHandle& Clcms::GetLibraryHandle() {
    // Made on first use and shared by the whole process, so the error handler is set up once for
    // all CMS objects.
    static CLibraryHandle s_handle;
    return s_handle;
}

Clcms::Clcms(const char* szRGBProfilePath, const char* szCMYKProfilePath) {
    GetLibraryHandle().Initialize();
    const char* paths[2] = {szRGBProfilePath, szCMYKProfilePath};
    std::string* kept[2] = {&m_sRGBProfilePath, &m_sCMYKProfilePath};
    for (int i = 0; i < 2; ++i) {
        // A null or empty path means that the built-in profile is wanted.
        if (!paths[i] || !*paths[i])
            continue;
        BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(paths[i], BSE::CFileStream::eRead));
        // A path is kept only if the file can be opened now; otherwise it stays empty and the
        // built-in profile is used.
        if (pFile->IsValid())
            kept[i]->assign(paths[i]);
    }
    // CreateRGBProfile and CreateCMYKProfile choose by the kept paths, so these must be settled
    // before default profiles are made.
    CreateDefaultProfiles();
}

bool Clcms::IsValid() const { return GetRGBProfile() && GetCMYKProfile(); }

// The result 0 means that there is no such format, on which CreateTransform gives up. XYZ samples
// take 16 bits, the others 8.
uint32_t Clcms::GetFormatCode(int nFormat) {
    switch (nFormat) {
    case ePixelGray0:
    case ePixelGray:
        return TYPE_GRAY_8;
    case ePixelRGB:
        return TYPE_RGB_8;
    case ePixelBGRA:
        return TYPE_BGRA_8;
    case ePixelCMYK:
        return TYPE_CMYK_8;
    case ePixelLab:
        return TYPE_LabV2_8;
    case ePixelXYZ:
        return TYPE_XYZ_16;
    default:
        return 0;
    }
}

bool Clcms::GetWhitePointFromTemperature(double temperature, double xyz[3]) {
    cmsCIExyY xyY;
    if (!cmsWhitePointFromTemp(&xyY, temperature) || xyY.y == 0.0)
        return false;
    // From chromaticity to XYZ with Y set to 1: x 0.3127 and y 0.3290 give 0.9505, 1 and 1.0891.
    // This divides by y, hence the check above.
    xyz[0] = xyY.x / xyY.y;
    xyz[1] = 1.0;
    xyz[2] = (1.0 - xyY.x - xyY.y) / xyY.y;
    return true;
}

const unsigned char* Clcms::GetBuiltInCMYKProfileData(size_t& nLength) {
    nLength = sizeof kBuiltInCMYKProfile;
    return kBuiltInCMYKProfile;
}

ClcmsProfile* Clcms::CreateBuiltInGrayProfile() {
    GetLibraryHandle().Initialize();
    static std::once_flag once;
    static SSavedProfile saved;
    return OpenBuiltIn(
        []() -> cmsHPROFILE {
            cmsCIExyY white;
            if (!cmsWhitePointFromTemp(&white, 6504))
                return nullptr;
            // In the library's order for curve type 4: the exponent, the factor and offset inside
            // the power, the slope of the straight part and the point where the power takes over.
            // At 0.04045 the straight part gives 0.04045 / 12.92 = 0.00313.
            const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
            cmsToneCurve* pCurve = cmsBuildParametricToneCurve(nullptr, 4, params);
            if (!pCurve)
                return nullptr;
            cmsHPROFILE h = cmsCreateGrayProfile(&white, pCurve);
            // The profile has its own copy of the curve.
            cmsFreeToneCurve(pCurve);
            if (h && !WriteTextTags(h, "sGray IEC 61966-2.1", true, true)) {
                cmsCloseProfile(h);
                return nullptr;
            }
            return h;
        },
        once, saved);
}

ClcmsProfile* Clcms::CreateBuiltInRGBProfile() {
    GetLibraryHandle().Initialize();
    static std::once_flag once;
    static SSavedProfile saved;
    return OpenBuiltIn(
        []() -> cmsHPROFILE {
            cmsHPROFILE h = cmsCreate_sRGBProfile();
            // The curves become tables of 1024 entries, a form that ReverseRisingCurve accepts and
            // a parametric curve is not.
            if (h && !WriteTextTags(h, "sRGB IEC61966-2.1", true, true)) {
                cmsCloseProfile(h);
                return nullptr;
            }
            return h;
        },
        once, saved);
}

ClcmsProfile* Clcms::CreateBuiltInCMYKProfile() {
    GetLibraryHandle().Initialize();
    cmsHPROFILE h = cmsOpenProfileFromMem(kBuiltInCMYKProfile, sizeof kBuiltInCMYKProfile);
    // The first operand keeps a null handle from being written to; if a text cannot be written,
    // MakeProfile closes the handle.
    return MakeProfile(h, h && WriteTextTags(h, "CMYK built-in profile", true, false));
}

CColorProfile* Clcms::CreateGrayProfile() { return CreateBuiltInGrayProfile(); }

CColorProfile* Clcms::CreateRGBProfile() {
    if (m_sRGBProfilePath.empty())
        return CreateBuiltInRGBProfile();
    // The file is opened anew for each profile. If it can no longer be read, the result is null;
    // the built-in profile does not step in.
    BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(m_sRGBProfilePath.c_str(), BSE::CFileStream::eRead));
    return CreateProfile(pFile);
}

CColorProfile* Clcms::CreateCMYKProfile() {
    if (m_sCMYKProfilePath.empty())
        return CreateBuiltInCMYKProfile();
    BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(m_sCMYKProfilePath.c_str(), BSE::CFileStream::eRead));
    return CreateProfile(pFile);
}

CColorProfile* Clcms::CreateXYZProfile() { return MakeProfile(cmsCreateXYZProfile(), true); }

CColorProfile* Clcms::CreateCalGrayProfile(const double whitePoint[3], double gamma) {
    // A profile stores these numbers as s15Fixed16, so values outside that range, or NaN, give no
    // profile.
    if (!IsUsableWhitePoint(whitePoint) || !FitsFixed(gamma))
        return nullptr;
    cmsCIExyY white = ToxyY(whitePoint, whitePoint[1]);
    cmsToneCurve* pCurve = cmsBuildGamma(nullptr, gamma);
    if (!pCurve)
        return nullptr;
    cmsHPROFILE h = cmsCreateGrayProfile(&white, pCurve);
    cmsFreeToneCurve(pCurve);
    if (!h)
        return nullptr;
    char szDescription[256];
    // The parameters go into the description, which is what IsEqual compares: two such spaces
    // differ for it only if they differ within three decimals.
    Describe(szDescription, sizeof szDescription, "CalGray: WhitePoint [%5.3lf, %5.3lf, %5.3lf], Gamma %5.3lf",
             whitePoint[0], whitePoint[1], whitePoint[2], gamma);
    return MakeProfile(h, WriteTextTags(h, szDescription, true, false));
}

CColorProfile* Clcms::CreateCalRGBProfile(const double whitePoint[3], const double matrix[9],
                                          const double gamma[3]) {
    if (!IsUsableWhitePoint(whitePoint))
        return nullptr;
    const cmsCIEXYZ* pD50 = cmsD50_XYZ();
    // Scales each XYZ component so that the space's white becomes D50, the white of the profile
    // connection space. For a white X of 0.9505 the factor is 0.9642 / 0.9505 = 1.0144.
    const double s[3] = {pD50->X / whitePoint[0], pD50->Y / whitePoint[1], pD50->Z / whitePoint[2]};
    cmsCIEXYZ colorants[3];
    for (int i = 0; i < 3; ++i) {
        // The matrix holds the three values of one colorant after another, so elements 3 to 5 are
        // X, Y and Z of green.
        colorants[i].X = matrix[3 * i] * s[0];
        colorants[i].Y = matrix[3 * i + 1] * s[1];
        colorants[i].Z = matrix[3 * i + 2] * s[2];
        if (!FitsFixed(colorants[i].X) || !FitsFixed(colorants[i].Y) || !FitsFixed(colorants[i].Z) ||
            !FitsFixed(gamma[i]))
            return nullptr;
    }
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    if (!h)
        return nullptr;
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigDisplayClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigXYZData);
    cmsSetHeaderRenderingIntent(h, INTENT_RELATIVE_COLORIMETRIC);
    // The colorants are already scaled to D50, so D50 is also the white recorded here.
    bool bOk = cmsWriteTag(h, cmsSigMediaWhitePointTag, const_cast<cmsCIEXYZ*>(pD50));
    const cmsTagSignature xyzTags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const cmsTagSignature trcTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int i = 0; i < 3 && bOk; ++i) {
        bOk = cmsWriteTag(h, xyzTags[i], &colorants[i]);
        // Built even if the colorant could not be written, and freed in either case.
        cmsToneCurve* pCurve = cmsBuildGamma(nullptr, gamma[i]);
        bOk = bOk && pCurve && cmsWriteTag(h, trcTags[i], pCurve);
        if (pCurve)
            cmsFreeToneCurve(pCurve);
    }
    char szDescription[512];
    Describe(szDescription, sizeof szDescription,
             "CalRGB: Matrix [%5.3lf, %5.3lf, %5.3lf, %5.3lf, %5.3lf, %5.3lf, %5.3lf, %5.3lf, %5.3lf], "
             "WhitePoint [%5.3lf, %5.3lf, %5.3lf], Gamma %5.3lf",
             matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5], matrix[6], matrix[7],
             matrix[8], whitePoint[0], whitePoint[1], whitePoint[2], gamma[0]);
    return MakeProfile(h, bOk && WriteTextTags(h, szDescription, true, false));
}

// An output profile must carry the perceptual tables (AToB0, BToA0), which a colour management
// module falls back to for every intent it finds no table of its own for; the colorimetric tables
// serve for them, shared rather than copied.
namespace {
// Both colorimetric tables must have been written before, since a link needs a tag to point to.
bool LinkDefaultIntentTables(cmsHPROFILE h) {
    return cmsLinkTag(h, cmsSigAToB0Tag, cmsSigAToB1Tag) && cmsLinkTag(h, cmsSigBToA0Tag, cmsSigBToA1Tag);
}
} // namespace

CColorProfile* Clcms::CreateNeugebauerProfile(const double primaries[kNeugebauerTableSize]) {
    // A2B1: 7 points per ink, L, a and b whole numbers stored in the 16-bit encoding of ICC
    // version 2 (L 100 at 65280, a and b 0 at 32768), which Little CMS reads in lut16 tags.
    std::vector<uint16_t> a2b;
    // Seven steps for each of four inks with three values each: 7203 numbers. Cyan varies slowest
    // and black fastest, as lut16 tables require.
    a2b.reserve(7 * 7 * 7 * 7 * 3);
    for (int c = 0; c < 7; ++c)
        for (int m = 0; m < 7; ++m)
            for (int y = 0; y < 7; ++y)
                for (int k = 0; k < 7; ++k) {
                    double rgb[3];
                    NeugebauerMix(primaries, c / 6.0, m / 6.0, y / 6.0, k / 6.0, rgb);
                    double lin[3], xyz[3], f[3];
                    for (int i = 0; i < 3; ++i)
                        lin[i] = SRGBToLinear(rgb[i]);
                    for (int i = 0; i < 3; ++i) {
                        // No division by a white point follows, so each row of kSRGBToXYZ must sum
                        // to 1 for white to come out as L 100 with a and b 0.
                        xyz[i] = kSRGBToXYZ[3 * i] * lin[0] + kSRGBToXYZ[3 * i + 1] * lin[1] +
                                 kSRGBToXYZ[3 * i + 2] * lin[2];
                        // The two branches of the CIE Lab function; the straight one avoids the
                        // steep cube root near black.
                        f[i] = xyz[i] >= 0.008856451679035631 ? std::cbrt(xyz[i])
                                                              : 7.787037037037037 * xyz[i] + 0.13793103448275862;
                    }
                    int L = IntegerPart(116.0 * f[1] - 16.0, 0, 100);
                    int a = IntegerPart(500.0 * (f[0] - f[1]), -128, 127);
                    int b = IntegerPart(200.0 * (f[1] - f[2]), -128, 127);
                    // L 50 is stored as 50 * 652.8 = 32640, a of 0 as 32768 and a of -128 as 0.
                    a2b.push_back(static_cast<uint16_t>(L * 652.8 + 0.5));
                    a2b.push_back(static_cast<uint16_t>((a + 128) * 256));
                    a2b.push_back(static_cast<uint16_t>((b + 128) * 256));
                }
    std::vector<unsigned char> a2bTag = MakeLut16Tag(4, 3, 7, a2b.data());
    std::vector<uint16_t> b2a = MakeLabToCMYKGrid();
    std::vector<unsigned char> b2aTag = MakeLut16Tag(3, 4, 7, b2a.data());
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    if (!h)
        return nullptr;
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    cmsSetHeaderRenderingIntent(h, INTENT_RELATIVE_COLORIMETRIC);
    // The order counts: the links at the end of the chain need both colorimetric tables in place.
    bool bOk = cmsWriteTag(h, cmsSigMediaWhitePointTag, const_cast<cmsCIEXYZ*>(cmsD50_XYZ())) &&
               cmsWriteRawTag(h, cmsSigAToB1Tag, a2bTag.data(), static_cast<cmsUInt32Number>(a2bTag.size())) &&
               cmsWriteRawTag(h, cmsSigBToA1Tag, b2aTag.data(), static_cast<cmsUInt32Number>(b2aTag.size())) &&
               LinkDefaultIntentTables(h);
    if (!bOk || !WriteTextTags(h, "CMYK neugebauer profile", true, false)) {
        cmsCloseProfile(h);
        return nullptr;
    }
    // The raw tables can be read only after saving and opening again. Reopen closes the old handle
    // whatever happens, and MakeProfile turns its null into a null result.
    return MakeProfile(Reopen(h, nullptr), true);
}

CColorProfile* Clcms::CreateLabProfile(const double whitePoint[3]) {
    if (!IsUsableWhitePoint(whitePoint))
        return nullptr;
    cmsCIExyY white = ToxyY(whitePoint, 1.0);
    // A version 2 Lab profile, which goes with the version 2 Lab format that GetFormatCode hands
    // out.
    cmsHPROFILE h = cmsCreateLab2Profile(&white);
    if (!h)
        return nullptr;
    char szDescription[256];
    Describe(szDescription, sizeof szDescription, "Lab: WhitePoint [%5.3lf, %5.3lf, %5.3lf]", whitePoint[0],
             whitePoint[1], whitePoint[2]);
    return MakeProfile(h, WriteTextTags(h, szDescription, true, false));
}

CColorProfile* Clcms::CreateProfile(IColorByteStream* pStream) {
    // The object exists even if the stream held no profile, so it is tested and deleted here;
    // callers get a usable profile, which they own, or null.
    ClcmsProfile* p = new ClcmsProfile(pStream);
    if (p->IsValid())
        return p;
    delete p;
    return nullptr;
}

CColorTransform* Clcms::CreateTransform(CColorProfile* pSource, CColorProfile* pDestination,
                                        int nSourceFormat, int nDestinationFormat, int nIntent,
                                        bool bBlackPointCompensation, bool bOptimize) {
    // The cast refuses both null and profiles of another implementation, whose handles the library
    // could not take.
    const ClcmsProfile* s = dynamic_cast<const ClcmsProfile*>(pSource);
    const ClcmsProfile* d = dynamic_cast<const ClcmsProfile*>(pDestination);
    if (!s || !d || !s->IsValid() || !d->IsValid())
        return nullptr;
    // Asks for the profile's own layout, so a caller need not know whether it holds gray, RGB or
    // CMYK.
    if (nSourceFormat == ePixelProfile)
        nSourceFormat = s->GetDefaultFormat();
    if (nDestinationFormat == ePixelProfile)
        nDestinationFormat = d->GetDefaultFormat();
    const uint32_t nIn = GetFormatCode(nSourceFormat), nOut = GetFormatCode(nDestinationFormat);
    if (!nIn || !nOut)
        return nullptr;
    static const cmsUInt32Number kIntents[4] = {INTENT_ABSOLUTE_COLORIMETRIC, INTENT_RELATIVE_COLORIMETRIC,
                                                INTENT_SATURATION, INTENT_PERCEPTUAL};
    // The position in the table is this interface's number and the entry the library's: 3 means
    // perceptual, which is 0 there. Numbers outside 0..3 count as relative colorimetric.
    const cmsUInt32Number nICCIntent =
        nIntent >= 0 && nIntent < 4 ? kIntents[nIntent] : INTENT_RELATIVE_COLORIMETRIC;
    cmsUInt32Number nFlags = 0;
    if (bBlackPointCompensation)
        nFlags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    if (!bOptimize)
        nFlags |= cmsFLAGS_NOOPTIMIZE;
    // An optimised CMYK to RGB transform is a grid over an unoptimised 16-bit one. An unoptimised
    // transform evaluates the pipeline as built: into the copy of the output profile that carries
    // that pipeline ready (relative colorimetric), it is the same pipeline without reversing the
    // curves again.
    const bool bGrid = bOptimize && nIn == TYPE_CMYK_8 && (nOut == TYPE_RGB_8 || nOut == TYPE_BGRA_8);
    // The exact transform of a grid, or the plain one.
    auto make = [&](bool bExact) -> cmsHTRANSFORM {
        std::unique_ptr<void, cmsBool (*)(cmsHPROFILE)> pOutput(
            (bGrid || !bOptimize) && nICCIntent == INTENT_RELATIVE_COLORIMETRIC
                ? OutputWithItsPipeline(Handle(d->GetHandle()))
                : nullptr,
            &cmsCloseProfile); // a transform keeps what it needs of the copy
        cmsHPROFILE hExactOutput = pOutput ? pOutput.get() : Handle(d->GetHandle());
        // The grid needs 16-bit results without alpha; it rounds to bytes and adds the alpha
        // itself.
        if (bExact)
            return cmsCreateTransform(Handle(s->GetHandle()), TYPE_CMYK_16, hExactOutput, TYPE_RGB_16, nICCIntent,
                                      nFlags | cmsFLAGS_NOOPTIMIZE);
        // The copy serves unoptimised transforms only; an optimised one goes into the profile
        // itself.
        return cmsCreateTransform(Handle(s->GetHandle()), nIn, bOptimize ? Handle(d->GetHandle()) : hExactOutput, nOut,
                                  nICCIntent, nFlags);
    };
    // The parameters of a shared transform, its kind first (1 the exact one of a grid, 2 plain).
    const auto params = [&](uint32_t nKind) {
        // The flags and formats are part of the key because each of them changes the handle that
        // the library makes.
        return std::array<uint32_t, 5>{nKind, nIn, nOut, nICCIntent, nFlags};
    };
    if (bGrid) {
        std::shared_ptr<void> pExact = SharedTransform(*s, *d, params(1), [&] { return make(true); });
        // If no exact transform can be made, control goes on to the plain one. The exact handle is
        // shared, but each grid object starts with an empty table of its own. Absolute
        // colorimetric keeps the tint of the paper, so its white is not forced.
        if (pExact)
            return new ClcmsGridTransform(std::move(pExact), nOut == TYPE_BGRA_8,
                                          nICCIntent != INTENT_ABSOLUTE_COLORIMETRIC);
    }
    std::shared_ptr<void> pTransform = SharedTransform(*s, *d, params(2), [&] { return make(false); });
    if (!pTransform)
        return nullptr;
    return new ClcmsTransform(std::move(pTransform), nOut);
}

Clcms::SSharedTransforms& Clcms::Shared() {
    // Made after the library handle (every CMS starts it first), and so ended before it.
    static SSharedTransforms s_shared;
    return s_shared;
}

template <class Make>
std::shared_ptr<void> Clcms::SharedTransform(const ClcmsProfile& source, const ClcmsProfile& destination,
                                             const std::array<uint32_t, 5>& params, Make make) {
    // Without the digests of both profiles, a transform of their own.
    ClcmsProfile::SDigest sourceDigest, destinationDigest;
    // Such a transform never enters the list, as nothing could identify it there; it ends with its
    // user.
    if (!source.GetDigest(sourceDigest) || !destination.GetDigest(destinationDigest))
        return SharedHandle(make());
    SSharedTransform entry;
    // Both digests and then the two versions, four bytes each with the highest first, are written
    // one after another, so the key array must have room for them all.
    auto at = entry.m_key.begin();
    at = std::copy(sourceDigest.begin(), sourceDigest.end(), at);
    at = std::copy(destinationDigest.begin(), destinationDigest.end(), at);
    // The versions of the headers, which writing a profile changes, count as well.
    for (const uint32_t v : {source.GetVersion(), destination.GetVersion()})
        for (int shift = 24; shift >= 0; shift -= 8)
            *at++ = static_cast<unsigned char>(v >> shift);
    entry.m_params = params;
    SSharedTransforms& shared = Shared();
    // To be called with the mutex held. A hit moves to the front without copying, which keeps the
    // list in order of last use.
    auto find = [&] {
        for (auto it = shared.m_list.begin(); it != shared.m_list.end(); ++it)
            if (it->m_key == entry.m_key && it->m_params == entry.m_params) {
                shared.m_list.splice(shared.m_list.begin(), shared.m_list, it);
                return shared.m_list.front().m_pHandle;
            }
        return std::shared_ptr<void>();
    };
    {
        // The lock ends with this block, so that making a transform, which can take long, does not
        // hold up other threads.
        std::lock_guard<std::mutex> lock(shared.m_mutex);
        if (std::shared_ptr<void> p = find())
            return p;
    }
    entry.m_pHandle = SharedHandle(make());
    // A failure is not recorded, so the next request tries again.
    if (!entry.m_pHandle)
        return nullptr;
    std::lock_guard<std::mutex> lock(shared.m_mutex);
    // The list is searched a second time because the lock was open meanwhile. The transform just
    // made is then dropped with the entry, and both threads use the listed one.
    if (std::shared_ptr<void> p = find()) // another thread made it meanwhile
        return p;
    shared.m_list.push_front(entry);
    // Drops the entries unused for longest. Only the list's reference goes; a transform object
    // that still holds the handle keeps it alive.
    while (shared.m_list.size() > kMaxSharedTransforms)
        shared.m_list.pop_back();
    return entry.m_pHandle;
}

} // namespace DOC
