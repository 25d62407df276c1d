// The colour-management system on Little CMS: built-in profiles, profiles from streams,
// writing, transforms, and agreement with Little CMS's own transicc tool.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../common/cryptocount.h"
#include "base/object.h"
#include "base/trace.h"
#include "colour/defaultcms.h"
#include "colour/lcms.h"
#include "colour/neugebauer.h"
#include "streams/filestream.h"
#include "base/limits.h"
#include "streams/memorystream.h"
#include "../base/trace_capture.h"

using namespace DOC;

namespace {

// mkstemp replaces the X characters in place, so the name must be a writable array and not a
// literal. It also creates the file empty. The descriptor is closed at once because callers reopen
// the file by name, and they must unlink it themselves.
std::string TempPath() {
    char name[] = "/tmp/colour_lcms_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0)
        close(fd);
    return name;
}

// Just the first byte needs the cast: as an int, a byte of 0x80 or more shifted by 24 would
// overflow, while the other three stay within range. The bytes 04 30 00 00 give 0x04300000.
uint32_t Be32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
unsigned Be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }

// The tags of ICC data: signature, offset, size.
struct STag {
    // Four characters with any trailing spaces kept, so comparisons need the full signature.
    std::string sig;
    uint32_t offset, size;
};

// The tag count is the 32-bit number after the 128-byte ICC header, and the 12-byte entries start
// at byte 132, so entry 2 starts at 156. The data must be a whole profile, since the offsets are
// followed as they stand.
std::vector<STag> Tags(const std::vector<unsigned char>& icc) {
    std::vector<STag> tags;
    uint32_t n = Be32(&icc[128]);
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char* e = &icc[132 + 12 * i];
        tags.push_back({std::string(reinterpret_cast<const char*>(e), 4), Be32(e + 4), Be32(e + 8)});
    }
    return tags;
}

// The result points into the vector passed in, so it is valid while that vector lives and is not
// changed. Null means that the profile has no such tag.
const STag* FindTag(const std::vector<STag>& tags, const char* sig) {
    for (const auto& t : tags)
        if (t.sig == sig)
            return &t;
    return nullptr;
}

// A tag's data begin with the four characters of their type. An absent tag gives an empty string,
// which lets callers ask for tags that just some kinds of profile have. The tag list is kept in a
// local because the pointer found refers into it.
std::string TagType(const std::vector<unsigned char>& icc, const char* sig) {
    std::vector<STag> tags = Tags(icc);
    const STag* t = FindTag(tags, sig);
    return t ? std::string(reinterpret_cast<const char*>(&icc[t->offset]), 4) : std::string();
}

// Reads from offset 0 explicitly, since the stream has usually just been written.
std::vector<unsigned char> Bytes(BSE::CMemoryStream* p) {
    std::vector<unsigned char> v(static_cast<size_t>(p->GetLength()));
    p->ReadAt(0, v.data(), v.size());
    return v;
}

// Besides returning the bytes, this changes the profile: writing sets the version in its header to
// 2.2. Tests that compare versions or shared transforms depend on that. The check is not a fatal
// one because fatal assertions work just in functions returning void.
std::vector<unsigned char> Written(CColorProfile* profile) {
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    EXPECT_TRUE(profile->Write(out));
    return Bytes(out);
}

// A stream that cannot tell its length and hands out at most 1000 bytes per read.
class CUnknownLengthStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    explicit CUnknownLengthStream(std::vector<unsigned char> data) : m_data(std::move(data)) {}
    bool IsValid() const override { return true; }
    bool Reset() override {
        m_pos = 0;
        return true;
    }
    // Gives the smallest of the request, 1000 bytes and what is left, so a caller has to keep
    // reading until it gets 0. For 2500 bytes and large requests the answers are 1000, 1000, 500
    // and then 0.
    size_t Read(unsigned char* buffer, size_t n) override {
        size_t k = std::min({n, size_t(1000), m_data.size() - m_pos});
        std::memcpy(buffer, m_data.data() + m_pos, k);
        m_pos += k;
        return k;
    }

private:
    std::vector<unsigned char> m_data;
    // Stays at or below the data size, since each read takes no more than what is left. The
    // subtraction in Read therefore cannot wrap around.
    size_t m_pos = 0;
};

// The caller owns the profile. A null result means that the CMS refused the data, which several
// tests expect.
std::unique_ptr<CColorProfile> FromBytes(CCMS& cms, const std::vector<unsigned char>& data) {
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(data.data(), data.size()));
    return std::unique_ptr<CColorProfile>(cms.CreateProfile(in));
}

// Either sign is enough: the program runs on empty input with status 0, or an executable file is
// at the usual path. The second covers a program that is there but ends with another status.
bool HaveTransicc() { return std::system("transicc -v0 </dev/null >/dev/null 2>&1") == 0 || access("/usr/bin/transicc", X_OK) == 0; }

// Runs transicc over lines of input values and answers the values of each output line.
std::vector<std::vector<double>> Transicc(const std::string& args, const std::vector<std::vector<double>>& input) {
    std::string in = TempPath();
    {
        // The inner block destroys the stream before the command starts, which flushes the text to
        // the file. Without it the shell could read an incomplete file.
        std::ofstream f(in);
        for (const auto& line : input) {
            for (double v : line)
                f << v << ' ';
            f << '\n';
        }
    }
    // The -n option asks for bare numbers without labels, which the parsing below needs. Error
    // output is dropped, so a failed run shows up as too few lines.
    std::string command = "transicc -n " + args + " < " + in + " 2>/dev/null";
    std::vector<std::vector<double>> out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, p)) {
            std::istringstream s(line);
            std::vector<double> values;
            double v;
            // Reading stops at the first word that is not a number.
            while (s >> v)
                values.push_back(v);
            // Lines without numbers are dropped, so that result i belongs to input line i. If the
            // command could not be started the result is empty, and the caller notices by
            // comparing the counts.
            if (!values.empty())
                out.push_back(values);
        }
        pclose(p);
    }
    unlink(in.c_str());
    return out;
}

// n bytes of a linear congruential sequence from the seed, appended.
void AppendPseudoRandomBytes(std::vector<unsigned char>& out, uint32_t seed, int n) {
    for (int i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps at 32 bits, which is what the sequence needs. The top byte is
        // taken because the low bits of such a generator repeat after short periods. The same seed
        // gives the same bytes on each run.
        seed = seed * 1664525u + 1013904223u;
        out.push_back(static_cast<unsigned char>(seed >> 24));
    }
}

} // namespace

TEST(BuiltInCMYKProfile, HeaderAndTables) {
    size_t n = 0;
    const unsigned char* p = Clcms::GetBuiltInCMYKProfileData(n);
    std::vector<unsigned char> icc(p, p + n);
    // Checked first because the fixed header offsets below index straight into the data.
    ASSERT_GT(n, 3000u);
    // The first header field is the size of the whole profile and must match the length handed
    // out.
    EXPECT_EQ(Be32(&icc[0]), n);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&icc[4]), 4), "lcms");
    // Version 4.3: the major number is in the top byte and the minor number in the next four bits.
    EXPECT_EQ(Be32(&icc[8]), 0x04300000u);
    // Three fields in a row: the device class prtr, the colour space CMYK and the connection space
    // Lab, which is padded with a space to four characters.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&icc[12]), 12), "prtrCMYKLab ");
    // The creation time is six 16-bit numbers from byte 24: year, month, day, hour, minute and
    // second. The bytes 07 DC give the year 2012.
    const unsigned date[6] = {2012, 5, 26, 15, 45, 18};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Be16(&icc[24 + 2 * i]), date[i]);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&icc[36]), 8), "acspMSFT");
    EXPECT_EQ(Be32(&icc[64]), 1u); // relative colorimetric
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&icc[80]), 4), "lcms");

    std::vector<STag> tags = Tags(icc);
    ASSERT_EQ(tags.size(), 5u);
    const STag* wtpt = FindTag(tags, "wtpt");
    const STag* a2b = FindTag(tags, "A2B1");
    const STag* b2a = FindTag(tags, "B2A1");
    ASSERT_TRUE(wtpt && a2b && b2a);
    // The perceptual tables an output profile must have share the colorimetric ones.
    const STag* a2b0 = FindTag(tags, "A2B0");
    const STag* b2a0 = FindTag(tags, "B2A0");
    ASSERT_TRUE(a2b0 && b2a0);
    // Equal offsets mean that two directory entries name one table, which is stored once.
    EXPECT_EQ(a2b0->offset, a2b->offset);
    EXPECT_EQ(b2a0->offset, b2a->offset);
    // An XYZ tag has 8 bytes of type and padding, then X, Y and Z as signed fixed-point numbers
    // with 16 fraction bits. X is therefore at 8 and Z at 16, and dividing by 65536 gives the D50
    // white of the connection space.
    EXPECT_NEAR(int32_t(Be32(&icc[wtpt->offset + 8])) / 65536.0, 0.9642, 1e-4);
    EXPECT_NEAR(int32_t(Be32(&icc[wtpt->offset + 16])) / 65536.0, 0.8249, 1e-4);
    // A2B1: lut16, 4 inputs, 3 outputs, 3 grid points, two-entry curves.
    const unsigned char* lut = &icc[a2b->offset];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(lut), 4), "mft2");
    EXPECT_EQ(lut[8], 4);
    EXPECT_EQ(lut[9], 3);
    EXPECT_EQ(lut[10], 3);
    // In a lut16 tag, bytes 48 and 50 hold the number of entries per input curve and per output
    // curve. The position of the grid below depends on the first of them.
    EXPECT_EQ(Be16(lut + 48), 2u);
    EXPECT_EQ(Be16(lut + 50), 2u);
    // The grid follows the 52 fixed bytes and the input curves: 4 inks * 2 entries * 2 bytes = 16,
    // so it starts at byte 68 of the tag.
    const unsigned char* clut = lut + 52 + 4 * 2 * 2;
    // The reference rows: paper, K 0.5, K 1 and Y 0.5 (K varies fastest).
    const struct {
        // The number of a grid node, counted with three points per ink and K fastest. A step in K
        // adds 1, in Y 3, in M 9 and in C 27, so full cyan alone is 2 * 27 = 54. Each node takes 6
        // bytes, one 16-bit number per Lab channel.
        int index;
        unsigned lab[3];
    } rows[] = {{0, {65535, 32896, 32896}}, {1, {40526, 32795, 32464}}, {2, {7961, 33413, 32925}}, {3, {63484, 31681, 44875}}};
    for (const auto& r : rows)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(Be16(clut + 6 * r.index + 2 * j), r.lab[j]) << "row " << r.index;
    // Cyan alone (index 54) is the Neugebauer primary taken from sRGB to Lab.
    cmsHPROFILE hSRGB = cmsCreate_sRGBProfile(), hLab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM h = cmsCreateTransform(hSRGB, TYPE_RGB_DBL, hLab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_NOOPTIMIZE);
    // The primary is given as fractions of 255 because the double RGB format runs from 0 to 1.
    double cyan[3] = {0.0, 174.0 / 255.0, 239.0 / 255.0};
    cmsCIELab lab;
    cmsDoTransform(h, cyan, &lab, 1);
    cmsUInt16Number encoded[3];
    // This encoding puts L 100 at 65535 and a or b 0 at 32896, the same scale as the paper row
    // above. The grid values can therefore be compared directly, with a tolerance of 2 for
    // rounding.
    cmsFloat2LabEncoded(encoded, &lab);
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(Be16(clut + 6 * 54 + 2 * j), encoded[j], 2) << j;
    cmsDeleteTransform(h);
    cmsCloseProfile(hSRGB);
    cmsCloseProfile(hLab);
    // B2A1: lut16, 3 inputs, 4 outputs, 13 grid points.
    lut = &icc[b2a->offset];
    EXPECT_EQ(lut[8], 3);
    EXPECT_EQ(lut[9], 4);
    EXPECT_EQ(lut[10], 13);
}

// The profiles from the getters belong to the CMS, so the test keeps plain pointers and does not
// delete them. The date is part of the expectation because written profiles must come out the same
// each time.
TEST(Lcms, DefaultProfiles) {
    Clcms cms(nullptr, nullptr);
    ASSERT_TRUE(cms.IsValid());
    struct {
        CColorProfile* profile;
        const char* description;
        int kind, format, channels;
        const char* deviceClass;
        unsigned date[6];
    } cases[] = {
        {cms.GetRGBProfile(), "sRGB IEC61966-2.1", eProfileRGB, ePixelRGB, 3, "mntr", {2021, 7, 7, 14, 13, 15}},
        {cms.GetGrayProfile(), "sGray IEC 61966-2.1", eProfileGray, ePixelGray, 1, "mntr", {2021, 7, 7, 14, 13, 15}},
        {cms.GetCMYKProfile(), "CMYK built-in profile", eProfileCMYK, ePixelCMYK, 4, "prtr", {2012, 5, 26, 15, 45, 18}},
    };
    for (const auto& c : cases) {
        auto* p = dynamic_cast<ClcmsProfile*>(c.profile);
        ASSERT_TRUE(p && p->IsValid()) << c.description;
        EXPECT_STREQ(p->GetDescription(), c.description);
        EXPECT_EQ(p->GetColorSpace(), c.kind);
        EXPECT_EQ(p->GetDefaultFormat(), c.format);
        EXPECT_EQ(p->GetChannelCount(), c.channels);
        uint32_t cls = p->GetDeviceClass();
        // The device class is four characters packed into one number with the first in the top
        // byte, so shifting from the top gives the text back.
        EXPECT_EQ(std::string({char(cls >> 24), char(cls >> 16), char(cls >> 8), char(cls)}), c.deviceClass);
        struct tm t;
        ASSERT_TRUE(cmsGetHeaderCreationDateTime(static_cast<cmsHPROFILE>(p->GetHandle()), &t));
        // The tm structure counts years from 1900 and months from 0, hence the two corrections.
        EXPECT_EQ(t.tm_year + 1900, int(c.date[0]));
        EXPECT_EQ(t.tm_mon + 1, int(c.date[1]));
        EXPECT_EQ(t.tm_mday, int(c.date[2]));
        EXPECT_EQ(t.tm_hour, int(c.date[3]));
        EXPECT_EQ(t.tm_min, int(c.date[4]));
        EXPECT_EQ(t.tm_sec, int(c.date[5]));
    }
    EXPECT_EQ(cms.GetXYZProfile()->GetColorSpace(), eProfileXYZ);
    EXPECT_EQ(cms.GetXYZProfile()->GetDefaultFormat(), ePixelXYZ);
    // The top byte of the version is the major number. This is checked on a CMS that has written
    // nothing yet, since writing would lower it to 2.
    EXPECT_EQ(static_cast<ClcmsProfile*>(cms.GetRGBProfile())->GetVersion() >> 24, 4u); // Little CMS's sRGB
    double d65[3];
    // The answer is scaled to Y = 1, so Y can be compared exactly while X and Z get a tolerance.
    ASSERT_TRUE(Clcms::GetWhitePointFromTemperature(6504, d65));
    EXPECT_NEAR(d65[0], 0.9504, 2e-3);
    EXPECT_EQ(d65[1], 1.0);
    EXPECT_NEAR(d65[2], 1.0889, 2e-3);
}

// Covers the three built-in profiles, a version 4 profile read from a stream, and saving to a
// file. Each profile is written twice, and equal bytes are demanded, so nothing that depends on
// the time of the run may enter the data.
TEST(Lcms, WrittenProfilesAreVersion2) {
    Clcms cms(nullptr, nullptr);
    for (CColorProfile* p : {cms.GetRGBProfile(), cms.GetGrayProfile(), cms.GetCMYKProfile()}) {
        std::vector<unsigned char> icc = Written(p);
        ASSERT_GT(icc.size(), 128u);
        EXPECT_EQ(Be32(&icc[8]), 0x02200000u);
        EXPECT_EQ(TagType(icc, "desc"), "desc");
        EXPECT_EQ(TagType(icc, "cprt"), "text");
        // Gray profiles carry kTRC, RGB profiles the other three and the CMYK profile none, so an
        // empty type passes. A curve that is present must be of the type curv, because the
        // parametric type came with version 4.
        for (const char* trc : {"rTRC", "gTRC", "bTRC", "kTRC"}) {
            std::string type = TagType(icc, trc);
            EXPECT_TRUE(type.empty() || type == "curv") << trc << " " << type;
        }
        // The same bytes every time: the dates are fixed.
        EXPECT_EQ(Written(p), icc);
        // And they read back as the same profile.
        std::unique_ptr<CColorProfile> back = FromBytes(cms, icc);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->IsEqual(p));
    }
    // A version 4 profile read from a stream is written with the version 2.2 header as well.
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    cmsUInt32Number n = 0;
    // The usual two steps of Little CMS: a call without a buffer answers the size needed, and the
    // second call fills a buffer of that size.
    cmsSaveProfileToMem(h, nullptr, &n);
    std::vector<unsigned char> v4(n);
    cmsSaveProfileToMem(h, v4.data(), &n);
    cmsCloseProfile(h);
    // Byte 8 of the header is the major version. This makes sure that the input really is version
    // 4, as the next checks mean nothing otherwise.
    ASSERT_EQ(v4[8], 4);
    std::unique_ptr<CColorProfile> p = FromBytes(cms, v4);
    ASSERT_TRUE(p);
    EXPECT_EQ(static_cast<ClcmsProfile*>(p.get())->GetVersion() >> 24, 4u);
    std::vector<unsigned char> written = Written(p.get());
    EXPECT_EQ(Be32(&written[8]), 0x02200000u);
    // Save writes the same to a file.
    std::string path = TempPath();
    ASSERT_TRUE(p->Save(path.c_str()));
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    std::unique_ptr<CColorProfile> saved(cms.CreateProfile(file));
    ASSERT_TRUE(saved);
    // The version now comes from the header in the file, so it shows what Save wrote and not what
    // the profile in memory says.
    EXPECT_EQ(static_cast<ClcmsProfile*>(saved.get())->GetVersion(), 0x02200000u);
    unlink(path.c_str());
    // The base class and the built-in system write nothing.
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    CDefaultProfile builtIn(eProfileRGB);
    EXPECT_FALSE(builtIn.Write(out));
    EXPECT_FALSE(builtIn.Save(path.c_str()));
    // A refused write must leave the stream untouched.
    EXPECT_EQ(out->GetLength(), 0);
}

// Other programs read the CMYK profiles we embed (output intents, ICCBased spaces) with the
// intent of their choice; most ask for perceptual, which an output profile must answer.
TEST(Lcms, WrittenCMYKProfilesServeEveryIntent) {
    Clcms cms(nullptr, nullptr);
    // Owned by the test, unlike the built-in CMYK profile that goes through the same loop.
    std::unique_ptr<CColorProfile> neugebauer(cms.CreateNeugebauerProfile(GetBuiltInNeugebauerPrimaries()));
    ASSERT_TRUE(neugebauer);
    cmsHPROFILE hSRGB = cmsCreate_sRGBProfile();
    for (CColorProfile* p : {cms.GetCMYKProfile(), static_cast<CColorProfile*>(neugebauer.get())}) {
        std::vector<unsigned char> icc = Written(p);
        // The bytes are opened by Little CMS directly and not through the CMS class, which is how
        // another program would meet them.
        cmsHPROFILE h = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
        ASSERT_TRUE(h);
        // Four pixels of four inks each: bare paper, full cyan, full black and a mixture.
        const unsigned char inks[] = {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 128, 64, 32, 16};
        unsigned char relative[12] = {}, other[12] = {};
        cmsHTRANSFORM t = cmsCreateTransform(h, TYPE_CMYK_8, hSRGB, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
        ASSERT_TRUE(t);
        cmsDoTransform(t, inks, relative, 4);
        cmsDeleteTransform(t);
        // The relative result is the reference for both intents. The perceptual table shares the
        // colorimetric data, and Little CMS falls back to the perceptual table when a profile has
        // none for the intent asked for, so saturation must give the same bytes too.
        for (cmsUInt32Number intent : {INTENT_PERCEPTUAL, INTENT_SATURATION}) {
            SCOPED_TRACE(intent);
            t = cmsCreateTransform(h, TYPE_CMYK_8, hSRGB, TYPE_RGB_8, intent, 0);
            ASSERT_TRUE(t);
            cmsDoTransform(t, inks, other, 4);
            cmsDeleteTransform(t);
            EXPECT_TRUE(std::equal(relative, relative + 12, other));
            // And back from sRGB into the inks.
            t = cmsCreateTransform(hSRGB, TYPE_RGB_8, h, TYPE_CMYK_8, intent, 0);
            // A non-fatal check with a guarded delete, so that the loop goes on to the other
            // intent and the profile is still closed.
            EXPECT_TRUE(t);
            if (t)
                cmsDeleteTransform(t);
        }
        cmsCloseProfile(h);
    }
    cmsCloseProfile(hSRGB);
}

// Two RGB profiles with the same description count as equal although their data differ, and one
// with another description does not. The comparison must give the same answer from either side.
TEST(Lcms, ProfileEqualityByDescription) {
    Clcms cms(nullptr, nullptr);
    // Little CMS's own sRGB profile, whose data differ, renamed to the built-in description.
    auto renamed = [](const char* description) {
        cmsHPROFILE h = cmsCreate_sRGBProfile();
        cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(mlu, "en", "US", description);
        cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
        // cmsWriteTag stores its own copy of the text, so the original can be freed at once.
        cmsMLUfree(mlu);
        return std::make_unique<ClcmsProfile>(static_cast<void*>(h));
    };
    auto same = renamed("sRGB IEC61966-2.1");
    auto other = renamed("Another RGB");
    CColorProfile* builtIn = cms.GetRGBProfile();
    EXPECT_TRUE(same->IsEqual(builtIn));
    EXPECT_TRUE(builtIn->IsEqual(same.get()));
    EXPECT_FALSE(other->IsEqual(builtIn));
    EXPECT_FALSE(builtIn->IsEqual(cms.GetGrayProfile()));
    EXPECT_FALSE(builtIn->IsEqual(nullptr));
    CDefaultProfile device(eProfileRGB);
    // A profile of the other system is unequal even though it has the same colour space.
    EXPECT_FALSE(builtIn->IsEqual(&device));
    // A profile around a null handle must answer each query with 0 or null instead of passing the
    // handle to Little CMS.
    ClcmsProfile empty(static_cast<void*>(nullptr));
    EXPECT_FALSE(empty.IsValid());
    EXPECT_FALSE(empty.IsEqual(builtIn));
    EXPECT_EQ(empty.GetColorSpace(), 0);
    EXPECT_EQ(empty.GetChannelCount(), 0);
    EXPECT_EQ(empty.GetVersion(), 0u);
    EXPECT_EQ(empty.GetDescription(), nullptr);
}

TEST(Lcms, ProfilesFromStreams) {
    Clcms cms(nullptr, nullptr);
    std::vector<unsigned char> icc = Written(cms.GetRGBProfile());
    // Known length.
    EXPECT_TRUE(FromBytes(cms, icc));
    // Unknown length, read in small pieces into a growing buffer, whatever the size.
    std::vector<unsigned char> padded = icc;
    // The extra zeros bring the data above 40000 bytes, which takes more than 40 reads of at most
    // 1000 bytes, so the growing buffer really has to grow. They also show that bytes after the
    // end of the profile do no harm.
    padded.resize(icc.size() + 40000, 0);
    BSE::CObjectPtr<CUnknownLengthStream> unknown(new CUnknownLengthStream(padded));
    std::unique_ptr<ClcmsProfile> p(new ClcmsProfile(unknown.Get()));
    ASSERT_TRUE(p->IsValid());
    EXPECT_STREQ(p->GetDescription(), "sRGB IEC61966-2.1");
    // A file stream is opened by its name.
    std::string path = TempPath();
    ASSERT_TRUE(cms.GetCMYKProfile()->Save(path.c_str()));
    // The file must still exist while the profile is created from its name, so it is unlinked
    // after the checks.
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    std::unique_ptr<CColorProfile> fromFile(cms.CreateProfile(file));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->GetColorSpace(), eProfileCMYK);
    unlink(path.c_str());
    // Nothing usable.
    std::vector<unsigned char> garbage(5000, 0x5A);
    // 200 bytes hold the 128-byte header and part of the tag directory, but none of the tag data
    // that the directory points to.
    std::vector<unsigned char> truncated(icc.begin(), icc.begin() + 200);
    EXPECT_FALSE(FromBytes(cms, garbage));
    EXPECT_FALSE(FromBytes(cms, {}));
    EXPECT_EQ(cms.CreateProfile(nullptr), nullptr);
    if (std::unique_ptr<CColorProfile> t = FromBytes(cms, truncated)) {
        // Little CMS may accept the header; nothing built on it may fail badly.
        std::unique_ptr<CColorTransform> tr(cms.CreateTransform(t.get(), cms.GetCMYKProfile(), 2, 4, 1, true, true));
        if (tr) {
            unsigned char in[3] = {1, 2, 3}, out[4];
            tr->Transform(in, out, 1);
        }
    }
    // Sizes beyond the decoder-memory limit are refused, known or not.
    BSE::CLimitGuard limit(BSE::ELimit::DecoderMemory, 2048);
    // The same bytes were accepted at the start of this test, so the refusal can come just from
    // the limit of 2048 bytes. Here the length is known before reading. With the stream below, the
    // limit can be noticed only as the bytes arrive.
    EXPECT_FALSE(FromBytes(cms, icc));
    BSE::CObjectPtr<CUnknownLengthStream> big(new CUnknownLengthStream(padded));
    ClcmsProfile refused(big.Get());
    EXPECT_FALSE(refused.IsValid());
}

TEST(Lcms, TransformsAndFormats) {
    Clcms cms(nullptr, nullptr);
    const struct {
        int format;
        // Little CMS's packed description of a pixel. For format 2, 0x40019 is colour space 4 in
        // bits 16 and up, 3 channels shifted left by 3 (0x18) and 1 byte per sample. Format 3 adds
        // one extra channel and the two swap flags, which gives the order BGRA. An unknown format
        // gives 0.
        uint32_t code;
    } codes[] = {{0, 0x30009}, {1, 0x30009}, {2, 0x40019}, {3, 0x44499}, {4, 0x60021}, {5, 0x1E0019}, {6, 0x9001A}, {8, 0}};
    for (const auto& c : codes)
        EXPECT_EQ(Clcms::GetFormatCode(c.format), c.code) << c.format;
    // A BGRA output gets alpha 255 in every pixel.
    CColorTransform* t = cms.GetCMYKToRGBTransform();
    ASSERT_TRUE(t);
    // The getter makes the transform once and returns the same object afterwards. It stays the
    // property of the CMS.
    EXPECT_EQ(cms.GetCMYKToRGBTransform(), t);
    std::vector<unsigned char> cmyk = {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 30, 60, 90, 10};
    // Filled with 0, so that an alpha of 255 can come just from the transform.
    std::vector<unsigned char> bgra(16, 0);
    ASSERT_TRUE(t->Transform(cmyk.data(), bgra.data(), 4));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bgra[4 * i + 3], 255) << i;
    EXPECT_GT(bgra[0], 240); // paper is white
    // Byte 10 is the red byte of pixel 2, which is the one with full black ink: 2 * 4 + 2.
    EXPECT_LT(bgra[10], 60); // black is dark
    EXPECT_FALSE(t->Transform(nullptr, bgra.data(), 1));
    EXPECT_FALSE(t->Transform(cmyk.data(), nullptr, 1));
    // The packed and the BGRA transforms agree.
    std::vector<unsigned char> rgb(12);
    ASSERT_TRUE(cms.GetCMYKToPackedRGBTransform()->Transform(cmyk.data(), rgb.data(), 4));
    for (int i = 0; i < 4; ++i) {
        // Red is byte 0 of a packed pixel and byte 2 of a BGRA pixel, and blue the other way
        // round.
        EXPECT_EQ(rgb[3 * i], bgra[4 * i + 2]);
        EXPECT_EQ(rgb[3 * i + 2], bgra[4 * i]);
    }
    // Formats that do not fit the profiles, missing profiles and profiles of another system.
    EXPECT_EQ(cms.CreateTransform(cms.GetRGBProfile(), cms.GetCMYKProfile(), ePixelGray, ePixelCMYK, 1, true, true), nullptr);
    EXPECT_EQ(cms.CreateTransform(cms.GetRGBProfile(), cms.GetCMYKProfile(), ePixelRGB, 42, 1, true, true), nullptr);
    EXPECT_EQ(cms.CreateTransform(nullptr, cms.GetCMYKProfile(), ePixelRGB, ePixelCMYK, 1, true, true), nullptr);
    CDefaultProfile device(eProfileCMYK);
    EXPECT_EQ(cms.CreateTransform(cms.GetRGBProfile(), &device, ePixelRGB, ePixelCMYK, 1, true, true), nullptr);
    // ePixelProfile on both sides takes each profile's own default format: 8-bit gray in and
    // 16-bit XYZ out. That is why the output buffer holds 16-bit numbers.
    std::unique_ptr<CColorTransform> own(
        cms.CreateTransform(cms.GetGrayProfile(), cms.GetXYZProfile(), ePixelProfile, ePixelProfile, 1, false, false));
    ASSERT_TRUE(own);
    unsigned char white = 255;
    uint16_t xyz[3];
    ASSERT_TRUE(own->Transform(&white, xyz, 1));
    EXPECT_NEAR(xyz[1] / 32768.0, 1.0, 1e-3); // Little CMS's 16-bit XYZ: 1.0 at 0x8000
}

// The Little CMS transform of one profile's data is made once: colour spaces of the same profile
// in several objects share it; other data, another header version or other parameters do not.
TEST(Lcms, TransformsOfTheSameProfileDataShareOneLittleCMSTransform) {
    Clcms cms(nullptr, nullptr);
    // A separate CMYK profile is made here because Written changes the header version of what it
    // writes. The built-in CMYK profile of the CMS is left as it was.
    std::unique_ptr<CColorProfile> cmyk(cms.CreateCMYKProfile());
    const std::vector<unsigned char> rgbData = Written(cms.GetRGBProfile()), cmykData = Written(cmyk.get());
    // Two profiles from each set of bytes: different objects with the same content, as when two
    // colour spaces of a document embed the same profile.
    std::unique_ptr<CColorProfile> rgb1 = FromBytes(cms, rgbData), rgb2 = FromBytes(cms, rgbData);
    std::unique_ptr<CColorProfile> cmyk1 = FromBytes(cms, cmykData), cmyk2 = FromBytes(cms, cmykData);
    ASSERT_TRUE(rgb1 && rgb2 && cmyk1 && cmyk2);
    auto make = [&](CColorProfile* source, CColorProfile* destination, int in, int out, int intent, bool bpc,
                    bool optimise = true) {
        return std::unique_ptr<CColorTransform>(cms.CreateTransform(source, destination, in, out, intent, bpc, optimise));
    };
    // Reaches the Little CMS handle under either wrapper class. Null stands for a missing
    // transform or one of another class, so tests check the handle before comparing it with
    // others.
    auto handle = [](const std::unique_ptr<CColorTransform>& t) -> void* {
        if (auto* plain = dynamic_cast<ClcmsTransform*>(t.get()))
            return plain->GetHandle();
        if (auto* grid = dynamic_cast<ClcmsGridTransform*>(t.get()))
            return grid->GetHandle();
        return nullptr;
    };
    CColorProfile* gray = cms.GetGrayProfile();
    auto first = make(rgb1.get(), gray, ePixelRGB, ePixelGray, eIntentRelative, true);
    ASSERT_TRUE(first && handle(first));
    const unsigned char pixels[] = {255, 0, 0, 10, 200, 30, 128, 128, 128};
    unsigned char expected[3] = {}, got[3] = {};
    ASSERT_TRUE(first->Transform(pixels, expected, 3));
    auto second = make(rgb2.get(), gray, ePixelRGB, ePixelGray, eIntentRelative, true);
    ASSERT_TRUE(second);
    // Both transforms are alive here, so equal handles really mean one shared transform and not an
    // address that was freed and used again.
    EXPECT_EQ(handle(second), handle(first)) << "the same data: one transform";
    EXPECT_EQ(handle(make(rgb1.get(), gray, ePixelRGB, ePixelGray, eIntentRelative, true)), handle(first));
    // Others of their own.
    std::vector<std::unique_ptr<CColorTransform>> others;
    // The first three each change one parameter: the intent, the black-point compensation or the
    // optimisation. The next changes the destination and its format, and the calibrated one
    // changes the source data. The vector keeps them alive to the end, so a freed address cannot
    // return and upset the comparisons.
    others.push_back(make(rgb1.get(), gray, ePixelRGB, ePixelGray, eIntentPerceptual, true));
    others.push_back(make(rgb1.get(), gray, ePixelRGB, ePixelGray, eIntentRelative, false));
    others.push_back(make(rgb1.get(), gray, ePixelRGB, ePixelGray, eIntentRelative, true, false));
    others.push_back(make(rgb1.get(), cms.GetCMYKProfile(), ePixelRGB, ePixelCMYK, eIntentRelative, true));
    const double white[3] = {0.9505, 1.0, 1.089}, matrix[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152,
                                                               0.1192, 0.1805, 0.0722, 0.9505};
    const double gammas[3] = {2.2, 2.2, 2.2};
    std::unique_ptr<CColorProfile> calibrated(cms.CreateCalRGBProfile(white, matrix, gammas));
    others.push_back(make(calibrated.get(), gray, ePixelRGB, ePixelGray, eIntentRelative, true));
    // The CMS's own profile of the same data shares it.
    EXPECT_EQ(handle(make(cms.GetRGBProfile(), gray, ePixelRGB, ePixelGray, eIntentRelative, true)), handle(first));
    for (const auto& other : others) {
        ASSERT_TRUE(other && handle(other));
        EXPECT_NE(handle(other), handle(first));
    }
    // Writing a profile changes its header version, and the transforms made of it afterwards.
    std::unique_ptr<CColorProfile> v4(cms.CreateXYZProfile());
    const uint32_t version = static_cast<ClcmsProfile*>(v4.get())->GetVersion();
    auto beforeWriting = make(v4.get(), gray, ePixelProfile, ePixelGray, eIntentRelative, true);
    // Called just for its side effect on the header; the bytes are not needed.
    Written(v4.get());
    ASSERT_NE(static_cast<ClcmsProfile*>(v4.get())->GetVersion(), version);
    auto afterWriting = make(v4.get(), gray, ePixelProfile, ePixelGray, eIntentRelative, true);
    ASSERT_TRUE(beforeWriting && afterWriting);
    // The older transform is still held, so a different handle shows that the changed header led
    // to a new one.
    EXPECT_NE(handle(afterWriting), handle(beforeWriting));
    // The shared transform outlives the one that made it.
    first.reset();
    ASSERT_TRUE(second->Transform(pixels, got, 3));
    EXPECT_EQ(std::vector<unsigned char>(got, got + 3), std::vector<unsigned char>(expected, expected + 3));
    // A grid shares the exact transform under it, and computes its own nodes.
    auto grid1 = make(cmyk1.get(), cms.GetRGBProfile(), ePixelCMYK, ePixelBGRA, eIntentRelative, true);
    auto grid2 = make(cmyk2.get(), cms.GetRGBProfile(), ePixelCMYK, ePixelBGRA, eIntentRelative, true);
    // Optimised CMYK to BGRA is one of the cases that use the grid class, while the gray
    // conversions above use the plain one.
    ASSERT_TRUE(dynamic_cast<ClcmsGridTransform*>(grid1.get()) && dynamic_cast<ClcmsGridTransform*>(grid2.get()));
    EXPECT_EQ(handle(grid1), handle(grid2));
    const unsigned char ink[] = {10, 200, 30, 40};
    unsigned char bgra1[4], bgra2[4];
    ASSERT_TRUE(grid1->Transform(ink, bgra1, 1));
    // The first grid has already converted this colour, yet the second still has no nodes. So the
    // handle is shared and the computed nodes are not.
    EXPECT_EQ(static_cast<ClcmsGridTransform*>(grid2.get())->GetNodeCount(), 0u);
    ASSERT_TRUE(grid2->Transform(ink, bgra2, 1));
    EXPECT_EQ(std::vector<unsigned char>(bgra1, bgra1 + 4), std::vector<unsigned char>(bgra2, bgra2 + 4));
    // Only the last ones made or used are kept.
    void* kept = handle(second);
    std::vector<std::unique_ptr<CColorProfile>> spaces;
    // Runs one time more than the number kept, each time with a new gamma (1.0, 1.1, 1.2 and so
    // on) and so with new profile data. That pushes out the entries made before.
    for (size_t i = 0; i <= Clcms::kMaxSharedTransforms; ++i) {
        spaces.emplace_back(cms.CreateCalGrayProfile(white, 1.0 + 0.1 * static_cast<double>(i)));
        ASSERT_TRUE(spaces.back());
        others.push_back(make(spaces.back().get(), gray, ePixelGray, ePixelGray, eIntentRelative, true));
    }
    EXPECT_NE(handle(make(rgb2.get(), gray, ePixelRGB, ePixelGray, eIntentRelative, true)), kept);
}

// A run opens several documents, each with a CMS of its own (the input, the output, the output read
// back for its analysis): the transform of a profile made for one serves the others.
TEST(Lcms, TransformsAreSharedAcrossTheCMSsOfAProcess) {
    // Two independent systems, as when two documents are open in one process.
    Clcms first(nullptr, nullptr), second(nullptr, nullptr);
    // This raises no version for the other system: the gray profile of the first now has the
    // version 2.2 header, and the checks below show that the second one's is still version 4.
    const std::vector<unsigned char> grayData = Written(first.GetGrayProfile());
    std::unique_ptr<CColorProfile> gray1 = FromBytes(first, grayData), gray2 = FromBytes(second, grayData);
    ASSERT_TRUE(gray1 && gray2);
    std::unique_ptr<CColorTransform> a(
        first.CreateTransform(gray1.get(), first.GetRGBProfile(), ePixelGray, ePixelBGRA, eIntentRelative, true, true));
    std::unique_ptr<CColorTransform> b(second.CreateTransform(gray2.get(), second.GetRGBProfile(), ePixelGray,
                                                              ePixelBGRA, eIntentRelative, true, true));
    auto* pa = dynamic_cast<ClcmsTransform*>(a.get());
    auto* pb = dynamic_cast<ClcmsTransform*>(b.get());
    ASSERT_TRUE(pa && pb && pa->GetHandle());
    // Profiles read by different systems from equal bytes, with equal parameters, must lead to one
    // handle. Both transforms are alive during the comparison.
    EXPECT_EQ(pa->GetHandle(), pb->GetHandle());
    // Each CMS's own profiles are profiles of their own, of the same data: writing one (which sets
    // its header's version) leaves the others and those made later as they were.
    EXPECT_EQ(static_cast<ClcmsProfile*>(second.GetGrayProfile())->GetVersion() >> 24, 4u);
    // Made after the first system wrote its gray profile, so it shows that the writing did not
    // alter a common original.
    std::unique_ptr<ClcmsProfile> later(Clcms::CreateBuiltInGrayProfile());
    ASSERT_TRUE(later);
    EXPECT_EQ(later->GetVersion() >> 24, 4u);
    // The data are the same in both systems, so writing the second one's profile gives the same
    // bytes as the first one's.
    EXPECT_EQ(Written(second.GetGrayProfile()), grayData);
    EXPECT_EQ(Written(later.get()), grayData);
}

// The exit code of the run in a fresh process: 0 when the crypto library allocated nothing.
int SharedTransformsInAFreshProcess() {
    // The counting has to start before the first allocation of the crypto library, or that
    // allocation would go unseen. The exit codes 2 and 3 stand for a failed preparation and keep
    // it apart from 1, which means that something was allocated.
    if (!cryptocount::Start())
        return 2;
    Clcms cms(nullptr, nullptr);
    std::unique_ptr<CColorProfile> cmyk(cms.CreateCMYKProfile());
    std::unique_ptr<CColorProfile> rgb = FromBytes(cms, Written(cms.GetRGBProfile()));
    const double white[3] = {0.9505, 1.0, 1.089};
    std::unique_ptr<CColorProfile> gray(cms.CreateCalGrayProfile(white, 2.2));
    if (!cmyk || !rgb || !gray)
        return 3;
    // The first round makes the transforms and the second asks for the same ones again, so both
    // making an entry and finding it are covered. The sources are a built-in profile, one read
    // from bytes and a calibrated one.
    for (int i = 0; i < 2; ++i) {
        const struct {
            CColorProfile* source;
            int in;
        } kinds[] = {{cmyk.get(), ePixelCMYK}, {rgb.get(), ePixelRGB}, {gray.get(), ePixelGray}};
        for (const auto& k : kinds) {
            std::unique_ptr<CColorTransform> t(cms.CreateTransform(k.source, cms.GetRGBProfile(), k.in,
                                                                   ePixelRGB, eIntentRelative, true, true));
            if (!t)
                return 3;
        }
    }
    return cryptocount::Allocations() == 0 ? 0 : 1;
}

// Keying the shared transforms by their profiles starts no crypto library (which reads its
// configuration files and grows the process by megabytes): in a fresh process, whose
// allocations the crypto library would make through the counters, profiles from data and
// built-in ones make shared transforms without one allocation of it.
TEST(LcmsDeathTest, SharedTransformsStartNoCryptoLibrary) {
    // The threadsafe style runs the test program again for the child instead of just forking. The
    // counters and the crypto library therefore start afresh, whatever earlier tests did.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit ends the child with the function's result and runs no destructors or exit handlers,
    // which could otherwise do work of their own.
    EXPECT_EXIT(std::_Exit(SharedTransformsInAFreshProcess()), ::testing::ExitedWithCode(0), "");
}

TEST(Lcms, CalibratedProfiles) {
    Clcms cms(nullptr, nullptr);
    const double d65[3] = {0.9505, 1.0, 1.089}, d50[3] = {0.9642, 1.0, 0.8249};
    // Each group of three is the X, Y and Z of one primary, in the order red, green, blue. The
    // middle numbers are the weights of luminance and add up to 1.
    const double matrix[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
    const double gamma[3] = {2.2, 2.2, 2.2};
    std::unique_ptr<CColorProfile> calGray(cms.CreateCalGrayProfile(d65, 2.2));
    std::unique_ptr<CColorProfile> calRGB(cms.CreateCalRGBProfile(d65, matrix, gamma));
    std::unique_ptr<CColorProfile> lab(cms.CreateLabProfile(d50));
    std::unique_ptr<CColorProfile> neugebauer(cms.CreateNeugebauerProfile(GetBuiltInNeugebauerPrimaries()));
    ASSERT_TRUE(calGray && calRGB && lab && neugebauer);
    // The numbers in the description have three decimals. Values such as 0.9505 have no exact
    // double, so what looks like a tie may go either way: 0.9505 appears as 0.951 and 0.1805 as
    // 0.180.
    EXPECT_STREQ(static_cast<ClcmsProfile*>(calGray.get())->GetDescription(),
                 "CalGray: WhitePoint [0.951, 1.000, 1.089], Gamma 2.200");
    EXPECT_STREQ(static_cast<ClcmsProfile*>(calRGB.get())->GetDescription(),
                 "CalRGB: Matrix [0.412, 0.213, 0.019, 0.358, 0.715, 0.119, 0.180, 0.072, 0.951], "
                 "WhitePoint [0.951, 1.000, 1.089], Gamma 2.200");
    EXPECT_STREQ(static_cast<ClcmsProfile*>(lab.get())->GetDescription(), "Lab: WhitePoint [0.964, 1.000, 0.825]");
    EXPECT_STREQ(static_cast<ClcmsProfile*>(neugebauer.get())->GetDescription(), "CMYK neugebauer profile");
    EXPECT_EQ(lab->GetColorSpace(), eProfileLab);
    EXPECT_EQ(neugebauer->GetColorSpace(), eProfileCMYK);
    // CalRGB with the sRGB primaries and gamma 2.2 is close to sRGB.
    std::unique_ptr<CColorTransform> t(cms.CreateTransform(calRGB.get(), cms.GetRGBProfile(), 2, 2, 1, false, true));
    ASSERT_TRUE(t);
    unsigned char in[6] = {255, 255, 255, 200, 128, 90}, out[6];
    ASSERT_TRUE(t->Transform(in, out, 2));
    // The tolerance of 6 levels covers the difference between a plain power of 2.2 and the sRGB
    // curve, which has a straight part near black.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(out[i], in[i], 6) << i;
    // The Neugebauer profile converts: paper light, all inks dark, cyan bluish.
    std::unique_ptr<CColorTransform> n(cms.CreateTransform(neugebauer.get(), cms.GetRGBProfile(), 4, 2, 1, false, true));
    ASSERT_TRUE(n);
    // Three pixels: paper, all four inks at full strength, and cyan alone. The checks look at the
    // green of the first two, then at the red (byte 6) and the blue (byte 8) of cyan.
    unsigned char inks[12] = {0, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0}, rgb[9];
    ASSERT_TRUE(n->Transform(inks, rgb, 3));
    EXPECT_GT(rgb[1], 230);
    EXPECT_LT(rgb[4], 40);
    EXPECT_LT(rgb[6], 60);
    EXPECT_GT(rgb[8], 180);
    // Hostile parameters give no profile.
    const double zero[3] = {0, 0, 0}, nanWhite[3] = {NAN, 1, 1}, huge[9] = {1e300, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(cms.CreateCalGrayProfile(zero, 2.2), nullptr);
    EXPECT_EQ(cms.CreateCalGrayProfile(nanWhite, 2.2), nullptr);
    EXPECT_EQ(cms.CreateCalGrayProfile(d65, NAN), nullptr);
    EXPECT_EQ(cms.CreateCalRGBProfile(d65, huge, gamma), nullptr);
    EXPECT_EQ(cms.CreateLabProfile(zero), nullptr);
}

// An optimised CMYK-to-RGB transform computes its grid as colours need it and gives exactly the
// pixels of Little CMS's own optimised transform: for two CMYK profiles of different make, the
// intents (absolute colorimetric keeps paper white as it is), both black-point compensation
// settings, packed RGB and BGRA, on a palette, on colours at and beside the grid points and on
// pseudo-random colours. The palette alone computes a small part of the grid.
TEST(Lcms, GridTransformGivesLittleCMSPixels) {
    Clcms cms(nullptr, nullptr);
    std::unique_ptr<CColorProfile> neugebauer(cms.CreateNeugebauerProfile(GetBuiltInNeugebauerPrimaries()));
    ASSERT_TRUE(neugebauer);
    std::vector<unsigned char> palette, colours;
    // 256 CMYK colours. The first three factors are odd, so C, M and Y each run through all byte
    // values once, while K stays below 128. For i = 3 the colour is 111, 17, 39, 15.
    for (int i = 0; i < 256; ++i)
        for (int v : {(i * 37) & 255, (i * 91) & 255, (i * 13) & 255, (i * 5) & 127})
            palette.push_back(static_cast<unsigned char>(v));
    // Ten values per ink around the grid points, which are about 15.9 apart on the 8-bit scale,
    // and at both ends. All combinations make 10 * 10 * 10 * 10 = 10000 colours.
    const int kSpecial[] = {0, 1, 15, 16, 17, 128, 239, 240, 254, 255};
    for (int c : kSpecial)
        for (int m : kSpecial)
            for (int y : kSpecial)
                for (int k : kSpecial)
                    for (int v : {c, m, y, k})
                        colours.push_back(static_cast<unsigned char>(v));
    // Adds 40000 colours from a fixed seed, so a difference found once can be found again.
    AppendPseudoRandomBytes(colours, 12345, 4 * 40000);
    const size_t nPalette = palette.size() / 4, nColours = colours.size() / 4;
    struct SCase {
        const char* m_szName;
        CColorProfile* m_pSource;
        int m_nIntent;
        bool m_bCompensation;
        int m_nFormat;
    } cases[] = {
        {"built-in, relative, compensated, RGB", cms.GetCMYKProfile(), eIntentRelative, true, ePixelRGB},
        {"built-in, relative, BGRA", cms.GetCMYKProfile(), eIntentRelative, false, ePixelBGRA},
        {"built-in, perceptual, compensated, BGRA", cms.GetCMYKProfile(), eIntentPerceptual, true, ePixelBGRA},
        {"built-in, absolute, RGB", cms.GetCMYKProfile(), eIntentAbsolute, false, ePixelRGB},
        {"built-in, absolute, compensated, BGRA", cms.GetCMYKProfile(), eIntentAbsolute, true, ePixelBGRA},
        {"Neugebauer, relative, compensated, RGB", neugebauer.get(), eIntentRelative, true, ePixelRGB},
        {"Neugebauer, relative, BGRA", neugebauer.get(), eIntentRelative, false, ePixelBGRA},
        {"Neugebauer, saturation, BGRA", neugebauer.get(), eIntentSaturation, false, ePixelBGRA},
    };
    int nMade = 0;
    // Indexed by the eIntent values, so the order here has to follow them: absolute, relative,
    // saturation, perceptual. A different order would compare transforms of different intents.
    const cmsUInt32Number kIntents[4] = {INTENT_ABSOLUTE_COLORIMETRIC, INTENT_RELATIVE_COLORIMETRIC,
                                         INTENT_SATURATION, INTENT_PERCEPTUAL};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        std::unique_ptr<CColorTransform> t(cms.CreateTransform(c.m_pSource, cms.GetRGBProfile(), ePixelCMYK, c.m_nFormat,
                                                               c.m_nIntent, c.m_bCompensation, true));
        const uint32_t nFormat = Clcms::GetFormatCode(c.m_nFormat);
        // The reference uses the same two handles, formats and flags, so a difference in the
        // pixels can come just from how the grid is computed.
        cmsHTRANSFORM reference = cmsCreateTransform(
            static_cast<ClcmsProfile*>(c.m_pSource)->GetHandle(), TYPE_CMYK_8,
            static_cast<ClcmsProfile*>(cms.GetRGBProfile())->GetHandle(), nFormat, kIntents[c.m_nIntent],
            c.m_bCompensation ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0);
        // Where Little CMS offers no transform, ours must be missing too and the case is skipped.
        // The count of the others is checked after the loop, so the test cannot pass by skipping
        // nearly everything.
        if (!reference) {
            EXPECT_FALSE(t) << "no transform where Little CMS makes none";
            continue;
        }
        ++nMade;
        ClcmsGridTransform* grid = dynamic_cast<ClcmsGridTransform*>(t.get());
        ASSERT_TRUE(grid);
        const size_t nPixel = GetPixelSize(c.m_nFormat);
        // Sized for the larger set of colours. The palette run fills just the front part, and its
        // comparison stops there.
        std::vector<unsigned char> ours(nColours * nPixel), theirs(nColours * nPixel);
        ASSERT_TRUE(grid->Transform(palette.data(), ours.data(), nPalette));
        EXPECT_GT(grid->GetNodeCount(), 0u);
        // The full grid has 17 points per ink, 17 * 17 * 17 * 17 = 83521. Even if each of the 256
        // colours needed the 16 corners of its cell, that would be 4096 nodes, below the bound of
        // 8352.
        EXPECT_LT(grid->GetNodeCount(), 83521u / 10) << "a palette computes a small part of the grid";
        cmsDoTransform(reference, palette.data(), theirs.data(), static_cast<cmsUInt32Number>(nPalette));
        // Little CMS leaves the extra byte of a BGRA pixel alone, so the reference has to be given
        // the same alpha before the comparison.
        if (nPixel == 4)
            for (size_t i = 0; i < nPalette; ++i)
                theirs[4 * i + 3] = 255; // the alpha byte that every transform sets
        EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + static_cast<long>(nPalette * nPixel), theirs.begin()));
        // The same grid goes on with its palette nodes already in place, so nodes computed earlier
        // and new ones are mixed in this run.
        ASSERT_TRUE(grid->Transform(colours.data(), ours.data(), nColours));
        EXPECT_LE(grid->GetNodeCount(), 83521u);
        cmsDoTransform(reference, colours.data(), theirs.data(), static_cast<cmsUInt32Number>(nColours));
        if (nPixel == 4)
            for (size_t i = 0; i < nColours; ++i)
                theirs[4 * i + 3] = 255;
        // The differences are counted first and checked once, so a fault gives one message and not
        // one for each of many thousand bytes.
        size_t nDiffering = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            nDiffering += ours[i] != theirs[i];
        EXPECT_EQ(nDiffering, 0u);
        cmsDeleteTransform(reference);
    }
    EXPECT_GE(nMade, 5);
    // Unoptimised transforms and other formats stay Little CMS's own.
    std::unique_ptr<CColorTransform> exact(
        cms.CreateTransform(cms.GetCMYKProfile(), cms.GetRGBProfile(), ePixelCMYK, ePixelRGB, eIntentRelative, true, false));
    std::unique_ptr<CColorTransform> gray(
        cms.CreateTransform(cms.GetCMYKProfile(), cms.GetGrayProfile(), ePixelCMYK, ePixelGray, eIntentRelative, true, true));
    ASSERT_TRUE(exact && gray);
    // The grid class is for optimised CMYK to RGB or BGRA. A transform without optimisation and
    // one into gray both have to be of another class.
    EXPECT_EQ(dynamic_cast<ClcmsGridTransform*>(exact.get()), nullptr);
    EXPECT_EQ(dynamic_cast<ClcmsGridTransform*>(gray.get()), nullptr);
}

// Rising tables reverse into exactly Little CMS's reversed tables; other curves are left to it.
TEST(Lcms, RisingCurvesReverseAsLittleCMSReverses) {
    Clcms cms(nullptr, nullptr);
    // The curve belongs to the profile and must not be freed here, which is why the curves made by
    // this test are kept in a list of their own.
    const cmsToneCurve* srgb = static_cast<const cmsToneCurve*>(
        cmsReadTag(static_cast<ClcmsProfile*>(cms.GetRGBProfile())->GetHandle(), cmsSigRedTRCTag));
    ASSERT_TRUE(srgb);
    // Entry i is (i / (n - 1)) to the power gamma, scaled to 65535 and rounded by adding 0.5. The
    // table starts at 0 and ends at 65535. Little CMS copies the entries, so the vector may end
    // with the call.
    auto table = [](int n, double gamma) {
        std::vector<cmsUInt16Number> t(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            t[static_cast<size_t>(i)] = static_cast<cmsUInt16Number>(std::pow(i / (n - 1.0), gamma) * 65535.0 + 0.5);
        return cmsBuildTabulatedToneCurve16(nullptr, static_cast<cmsUInt32Number>(n), t.data());
    };
    // Different lengths and shapes, down to the smallest table of two entries, 0 and 65535, which
    // is a straight line.
    cmsToneCurve* owned[] = {table(256, 1.8), table(2, 1.0), table(4096, 0.45), table(37, 3.0)};
    std::vector<const cmsToneCurve*> rising = {srgb};
    for (cmsToneCurve* c : owned)
        rising.push_back(c);
    for (size_t k = 0; k < rising.size(); ++k) {
        SCOPED_TRACE(k);
        // The caller owns both reversed curves and frees them at the end of the round.
        cmsToneCurve* ours = static_cast<cmsToneCurve*>(ReverseRisingToneCurve(rising[k]));
        cmsToneCurve* theirs = cmsReverseToneCurve(rising[k]);
        ASSERT_TRUE(ours && theirs);
        // The lengths must agree before the entries are compared, since the loop uses one length
        // for both tables.
        ASSERT_EQ(cmsGetToneCurveEstimatedTableEntries(ours), cmsGetToneCurveEstimatedTableEntries(theirs));
        const cmsUInt16Number *a = cmsGetToneCurveEstimatedTable(ours), *b = cmsGetToneCurveEstimatedTable(theirs);
        int nDiffering = 0;
        for (cmsUInt32Number i = 0; i < cmsGetToneCurveEstimatedTableEntries(ours); ++i)
            nDiffering += a[i] != b[i];
        EXPECT_EQ(nDiffering, 0);
        cmsFreeToneCurve(ours);
        cmsFreeToneCurve(theirs);
    }
    // Parametric, flat, falling and not reaching the ends: not this reversal's.
    const cmsUInt16Number flat[4] = {0, 100, 100, 65535}, falling[3] = {65535, 30000, 0}, inner[3] = {10, 300, 65535};
    cmsToneCurve* others[] = {cmsBuildGamma(nullptr, 2.2), cmsBuildTabulatedToneCurve16(nullptr, 4, flat),
                              cmsBuildTabulatedToneCurve16(nullptr, 3, falling),
                              cmsBuildTabulatedToneCurve16(nullptr, 3, inner)};
    for (cmsToneCurve* c : others) {
        EXPECT_EQ(ReverseRisingToneCurve(c), nullptr);
        cmsFreeToneCurve(c);
    }
    EXPECT_EQ(ReverseRisingToneCurve(nullptr), nullptr);
    // Freed last, because the list of rising curves points to them.
    for (cmsToneCurve* c : owned)
        cmsFreeToneCurve(c);
}

// Unoptimised relative transforms into the built-in sRGB profile (whose curves are tables) give
// Little CMS's own pixels, out-of-gamut colours included, with and without compensation.
TEST(Lcms, UnoptimisedTransformsIntoRGBGiveLittleCMSPixels) {
    Clcms cms(nullptr, nullptr);
    const double d50[3] = {0.9642, 1.0, 0.8249};
    std::unique_ptr<CColorProfile> lab(cms.CreateLabProfile(d50));
    ASSERT_TRUE(lab);
    struct SCase {
        const char* m_szName;
        CColorProfile* m_pSource;
        int m_nInput;
        int m_nOutput;
        bool m_bCompensation;
    } cases[] = {
        {"gray to RGB", cms.GetGrayProfile(), ePixelGray, ePixelRGB, false},
        {"RGB to BGRA", cms.GetRGBProfile(), ePixelRGB, ePixelBGRA, false},
        {"CMYK to RGB, compensated", cms.GetCMYKProfile(), ePixelCMYK, ePixelRGB, true},
        {"CMYK to BGRA", cms.GetCMYKProfile(), ePixelCMYK, ePixelBGRA, false},
        {"Lab to RGB", lab.get(), ePixelLab, ePixelRGB, false},
        {"Lab to BGRA, compensated", lab.get(), ePixelLab, ePixelBGRA, true},
    };
    std::vector<unsigned char> input;
    // 20000 groups of four bytes. Read as Lab, random bytes include many colours that sRGB cannot
    // show, which tests the clipping at both ends of the curves.
    AppendPseudoRandomBytes(input, 777, 4 * 20000);
    for (int v : {0, 1, 127, 128, 254, 255})
        for (int k = 0; k < 4; ++k)
            input.push_back(static_cast<unsigned char>(v));
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        // Pixels are counted at four bytes each, so the input is long enough for every source in
        // the table, of which CMYK is the widest.
        const size_t nIn = GetPixelSize(c.m_nInput), nOut = GetPixelSize(c.m_nOutput), nPixels = input.size() / 4;
        std::unique_ptr<CColorTransform> t(cms.CreateTransform(c.m_pSource, cms.GetRGBProfile(), c.m_nInput, c.m_nOutput,
                                                               eIntentRelative, c.m_bCompensation, false));
        // Optimisation is switched off in the reference as well. Otherwise Little CMS could
        // replace the exact path by a table and give slightly different pixels.
        cmsHTRANSFORM reference = cmsCreateTransform(
            static_cast<ClcmsProfile*>(c.m_pSource)->GetHandle(), Clcms::GetFormatCode(c.m_nInput),
            static_cast<ClcmsProfile*>(cms.GetRGBProfile())->GetHandle(), Clcms::GetFormatCode(c.m_nOutput),
            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | (c.m_bCompensation ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0));
        ASSERT_TRUE(t && reference);
        std::vector<unsigned char> pixels(input.begin(), input.begin() + static_cast<long>(nPixels * nIn));
        std::vector<unsigned char> ours(nPixels * nOut), theirs(nPixels * nOut);
        ASSERT_TRUE(t->Transform(pixels.data(), ours.data(), nPixels));
        cmsDoTransform(reference, pixels.data(), theirs.data(), static_cast<cmsUInt32Number>(nPixels));
        // Four output bytes mean BGRA. The alpha is copied from our output so that the count
        // covers colour bytes alone.
        if (nOut == 4)
            for (size_t i = 0; i < nPixels; ++i)
                theirs[4 * i + 3] = ours[4 * i + 3]; // the alpha byte is the transform's own
        size_t nDiffering = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            nDiffering += ours[i] != theirs[i];
        EXPECT_EQ(nDiffering, 0u);
        cmsDeleteTransform(reference);
    }
}

// The capture is set up before the CMS, so that it is in place when the error is reported. The 300
// bytes are longer than an ICC header but lack its signature, so Little CMS itself raises the
// error, and its text has to arrive in the trace.
TEST(Lcms, ErrorsAreTraced) {
    pdfa_test::CTraceCapture trace;
    Clcms cms(nullptr, nullptr);
    std::vector<unsigned char> garbage(300, 0x41);
    EXPECT_FALSE(FromBytes(cms, garbage));
    const std::string all = trace.Text();
    EXPECT_NE(all.find(",lcms,\"Error 11: "), std::string::npos) << all;
}

// Conversions agree with transicc on sample colours (8-bit samples against its
// floating-point results: RGB and gray 0..255, CMYK 0..100, Lab L a b).
TEST(Lcms, AgreesWithTransicc) {
    // Skipped and not failed where the tool is missing, since it belongs to a separate package.
    if (!HaveTransicc())
        GTEST_SKIP() << "transicc (liblcms2-utils) is not installed";
    Clcms cms(nullptr, nullptr);
    const double d65[3] = {0.9505, 1.0, 1.089};
    const double adobe[9] = {0.5767, 0.2973, 0.0270, 0.1856, 0.6274, 0.0707, 0.1882, 0.0753, 0.9911};
    const double gamma[3] = {2.2, 2.2, 2.2};
    std::unique_ptr<CColorProfile> calRGB(cms.CreateCalRGBProfile(d65, adobe, gamma));
    std::unique_ptr<CColorProfile> neugebauer(cms.CreateNeugebauerProfile(GetBuiltInNeugebauerPrimaries()));
    const double d50[3] = {0.9642, 1.0, 0.8249};
    std::unique_ptr<CColorProfile> lab(cms.CreateLabProfile(d50));
    // The profiles go beside the unique empty file that names them; both are removed at the end.
    std::vector<std::string> files;
    // The unique file reserves the name and the profile is saved beside it with the ending .icc.
    // Both names go into the list for removal. The name is returned as a copy, since the list may
    // move its strings when it grows.
    auto saved = [&](CColorProfile* p) {
        files.push_back(TempPath());
        files.push_back(files.back() + ".icc");
        EXPECT_TRUE(p->Save(files.back().c_str()));
        return files.back();
    };
    const std::string rgbFile = saved(cms.GetRGBProfile()), cmykFile = saved(cms.GetCMYKProfile()),
                      grayFile = saved(cms.GetGrayProfile()), calFile = saved(calRGB.get()),
                      neugebauerFile = saved(neugebauer.get());
    const std::vector<std::vector<double>> rgbSamples = {{255, 255, 255}, {0, 0, 0},     {255, 0, 0},
                                                         {0, 255, 0},     {0, 0, 255},   {128, 128, 128},
                                                         {200, 120, 40},  {30, 160, 220}};
    const std::vector<std::vector<double>> cmykSamples = {{0, 0, 0, 0},     {0, 0, 0, 255},   {255, 0, 0, 0},
                                                          {0, 255, 0, 0},   {0, 0, 255, 0},   {128, 64, 32, 16},
                                                          {40, 200, 90, 30}, {255, 255, 255, 255}};
    const std::vector<std::vector<double>> graySamples = {{0}, {64}, {128}, {200}, {255}};
    // Lab as bytes: L 100 is 255, while a and b are shifted by 128. The sample 128, 150, 100 is
    // about L 50.2, a 22, b -28.
    const std::vector<std::vector<double>> labSamples = {{255, 128, 128}, {128, 150, 100}, {60, 100, 170}};
    struct {
        const char* what;
        CColorProfile *from, *to;
        int fromFormat, toFormat;
        bool bpc;
        // Must describe the same conversion as the fields before it: -t1 is the relative intent,
        // -b is black-point compensation, and a name with an asterisk is one of Little CMS's
        // built-in profiles instead of a file.
        std::string args;
        const std::vector<std::vector<double>>* samples;
    } cases[] = {
        {"sRGB to CMYK", cms.GetRGBProfile(), cms.GetCMYKProfile(), 2, 4, false, "-t1 -i" + rgbFile + " -o" + cmykFile, &rgbSamples},
        {"sRGB to CMYK, BPC", cms.GetRGBProfile(), cms.GetCMYKProfile(), 2, 4, true, "-t1 -b -i" + rgbFile + " -o" + cmykFile, &rgbSamples},
        {"CMYK to sRGB", cms.GetCMYKProfile(), cms.GetRGBProfile(), 4, 2, false, "-t1 -i" + cmykFile + " -o" + rgbFile, &cmykSamples},
        {"CMYK to sRGB, BPC", cms.GetCMYKProfile(), cms.GetRGBProfile(), 4, 2, true, "-t1 -b -i" + cmykFile + " -o" + rgbFile, &cmykSamples},
        {"sGray to sRGB", cms.GetGrayProfile(), cms.GetRGBProfile(), 1, 2, false, "-t1 -i" + grayFile + " -o" + rgbFile, &graySamples},
        {"built-in sRGB is lcms sRGB", cms.GetRGBProfile(), lab.get(), 2, 5, false, "-t1 -i*sRGB -o*Lab", &rgbSamples},
        {"CalRGB to sRGB", calRGB.get(), cms.GetRGBProfile(), 2, 2, false, "-t1 -i" + calFile + " -o*sRGB", &rgbSamples},
        {"Neugebauer to sRGB", neugebauer.get(), cms.GetRGBProfile(), 4, 2, false, "-t1 -i" + neugebauerFile + " -o*sRGB", &cmykSamples},
        {"Lab to sRGB", lab.get(), cms.GetRGBProfile(), 5, 2, false, "-t1 -i*Lab -o*sRGB", &labSamples},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Not optimised: Little CMS's optimisation of 8-bit transforms also moves paper white to
        // exact white, which its floating-point path in transicc does not do.
        std::unique_ptr<CColorTransform> t(cms.CreateTransform(c.from, c.to, c.fromFormat, c.toFormat, 1, c.bpc, false));
        ASSERT_TRUE(t);
        const size_t nOut = GetPixelSize(c.toFormat);
        std::vector<unsigned char> in;
        std::vector<std::vector<double>> input;
        for (const auto& s : *c.samples) {
            std::vector<double> line;
            for (double v : s) {
                in.push_back(static_cast<unsigned char>(v));
                // transicc's scales: CMYK in percent, Lab as L a b.
                line.push_back(c.fromFormat == 4 ? v * 100.0 / 255.0 : v);
            }
            // Lab replaces the whole line, because its three channels need different scales.
            if (c.fromFormat == 5)
                line = {s[0] * 100.0 / 255.0, s[1] - 128.0, s[2] - 128.0};
            input.push_back(line);
        }
        std::vector<unsigned char> out(c.samples->size() * nOut);
        ASSERT_TRUE(t->Transform(in.data(), out.data(), c.samples->size()));
        std::vector<std::vector<double>> expected = Transicc(c.args, input);
        // Fatal on a mismatch, because the results are matched to the samples by position.
        ASSERT_EQ(expected.size(), c.samples->size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(expected[i].size(), nOut);
            for (size_t j = 0; j < nOut; ++j) {
                double ours = out[i * nOut + j], theirs = expected[i][j];
                // The tool's results are brought to the byte scale of our output: 50 percent of an
                // ink becomes 127.5.
                if (c.toFormat == 4)
                    theirs = theirs * 255.0 / 100.0;
                if (c.toFormat == 5)
                    theirs = j == 0 ? theirs * 255.0 / 100.0 : theirs + 128.0;
                // Floating-point results may lie outside the range where bytes stop at 0 and 255,
                // so the expected value is limited in the same way.
                theirs = std::fmin(std::fmax(theirs, 0.0), 255.0);
                EXPECT_NEAR(ours, theirs, 2.5) << "sample " << i << " channel " << j;
            }
        }
    }
    for (const auto& f : files)
        unlink(f.c_str());
}

TEST(BuiltInCMYKProfile, NeutralsSurviveTheRoundTrip) {
    // RGB to CMYK through B2A1 and back through A2B1 keeps neutral colours close.
    Clcms cms(nullptr, nullptr);
    // Both transforms belong to the CMS and are not deleted here.
    CColorTransform* toCMYK = cms.GetRGBToCMYKTransform();
    CColorTransform* back = cms.GetCMYKToPackedRGBTransform();
    ASSERT_TRUE(toCMYK && back);
    std::vector<unsigned char> rgb;
    for (int g : {0, 64, 128, 192, 255})
        rgb.insert(rgb.end(), {static_cast<unsigned char>(g), static_cast<unsigned char>(g), static_cast<unsigned char>(g)});
    std::vector<unsigned char> cmyk(5 * 4), out(5 * 3);
    // The count is in pixels, not bytes: five grays become 5 * 4 ink bytes and then 5 * 3 colour
    // bytes.
    ASSERT_TRUE(toCMYK->Transform(rgb.data(), cmyk.data(), 5));
    ASSERT_TRUE(back->Transform(cmyk.data(), out.data(), 5));
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], rgb[i], 8) << i;
    // The K byte of pixel 0, which is black. The line below takes the K byte of pixel 4, which is
    // white.
    EXPECT_GT(cmyk[4 * 0 + 3], 200); // black uses black ink
    EXPECT_EQ(cmyk[4 * 4 + 3], 0);   // white uses none
}

TEST(BuiltInCMYKProfile, ColoursInsideTheInksSurviveTheRoundTrip) {
    // A viewer that draws a document through its CMYK output intent takes RGB colours to CMYK
    // through B2A1 and back through A2B1. Colours the inks can make (an RGB cube taken once
    // through the profile) must come back close, light skin tones and pastels above all.
    Clcms cms(nullptr, nullptr);
    CColorTransform* toCMYK = cms.GetRGBToCMYKTransform();
    CColorTransform* back = cms.GetCMYKToPackedRGBTransform();
    ASSERT_TRUE(toCMYK && back);
    // Converts any number of packed RGB pixels to CMYK and back and returns the new RGB values.
    // The two checks are not fatal because the function returns a value.
    auto roundTrip = [&](const std::vector<unsigned char>& rgb) {
        const int n = static_cast<int>(rgb.size() / 3);
        std::vector<unsigned char> cmyk(4 * n), out(3 * n);
        EXPECT_TRUE(toCMYK->Transform(rgb.data(), cmyk.data(), n));
        EXPECT_TRUE(back->Transform(cmyk.data(), out.data(), n));
        return out;
    };
    std::vector<unsigned char> cube;
    // Steps of 15 from 0 to 255 give 18 levels per channel and 18 * 18 * 18 = 5832 colours.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15)
                cube.insert(cube.end(), {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                         static_cast<unsigned char>(b)});
    // The first trip brings colours that the inks cannot make to ones they can. Just the second
    // trip is measured, so that its error comes from the tables and not from that clipping.
    const std::vector<unsigned char> inside = roundTrip(cube);
    const std::vector<unsigned char> again = roundTrip(inside);
    double sum = 0;
    for (size_t i = 0; i < inside.size(); ++i)
        sum += std::abs(inside[i] - again[i]);
    // The mean difference per channel in levels of 255, taken over all the colours, so a few
    // larger errors are allowed here. The skin tones below have a limit for each single value
    // instead.
    EXPECT_LT(sum / static_cast<double>(inside.size()), 4.5);
    // Skin tones of a photograph drawn in a document with a CMYK output intent (a table of 7
    // points made their red 10 to 11 levels darker).
    const std::vector<unsigned char> skin = {243, 207, 181, 241, 204, 178, 247, 158, 161, 238, 193, 164,
                                             225, 200, 167, 230, 180, 160, 250, 230, 210};
    const std::vector<unsigned char> skinBack = roundTrip(skin);
    // Each of the 21 channel values of the seven colours may move by at most 7 levels, which the
    // loss described above would exceed.
    for (size_t i = 0; i < skin.size(); ++i)
        EXPECT_NEAR(skinBack[i], skin[i], 7) << i;
}
