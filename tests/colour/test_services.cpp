// The colour layer's services as the PDF library object hands them out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "colour/cms.h"
#include "colour/defaultcms.h"
#include "colour/lcms.h"
#include "colour/services.h"
#include "pdf/objects/library.h"
#include "streams/memorystream.h"

using namespace DOC;

namespace {

std::vector<unsigned char> Bytes(BSE::CMemoryStream* p) {
    std::vector<unsigned char> v(static_cast<size_t>(p->GetLength()));
    p->ReadAt(0, v.data(), v.size());
    return v;
}

// The description of ICC data, read back through Little CMS.
std::string Description(const std::vector<unsigned char>& icc) {
    ClcmsProfile p(icc.data(), icc.size());
    return p.GetDescription() ? p.GetDescription() : "";
}

std::string TempFile(const std::vector<unsigned char>& data) {
    char name[] = "/tmp/colour_services_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) {
        (void)!write(fd, data.data(), data.size());
        close(fd);
    }
    return name;
}

// Keeps the library's CMYK profile path for the test and puts it back.
class CCMYKPathGuard {
public:
    CCMYKPathGuard() : m_saved(PDF::CLibrary::GetInstance()->GetCMYKProfilePath()) {}
    ~CCMYKPathGuard() { PDF::CLibrary::GetInstance()->SetCMYKProfilePath(m_saved.c_str()); }

private:
    std::string m_saved;
};

} // namespace

TEST(ColorServices, EnginesFromTheLibrary) {
    InstallColorManagement(); // installed at start-up already; again is harmless
    PDF::CLibrary* lib = PDF::CLibrary::GetInstance();
    struct {
        const char* name;
        bool lcms;
        bool bpc;
    } cases[] = {{"none", false, false}, {"neugebauer", false, true}, {"lcms", true, false}, {"MSICM", true, true}};
    for (const auto& c : cases) {
        std::unique_ptr<CCMS> cms(lib->CreateColorManagement(c.name, c.bpc));
        ASSERT_TRUE(cms) << c.name;
        EXPECT_EQ(dynamic_cast<Clcms*>(cms.get()) != nullptr, c.lcms) << c.name;
        EXPECT_EQ(cms->GetBlackPointCompensation(), c.bpc);
    }
    // Without a name the library's own name (empty by default) gives Little CMS.
    std::unique_ptr<CCMS> byDefault(lib->CreateColorManagement(nullptr, true));
    EXPECT_TRUE(dynamic_cast<Clcms*>(byDefault.get()));
}

TEST(ColorServices, DefaultProfilesAreWritten) {
    CCMYKPathGuard guard;
    PDF::CLibrary* lib = PDF::CLibrary::GetInstance();
    ASSERT_TRUE(lib->SetCMYKProfilePath("/nonexistent/cmyk.icc"));
    struct {
        bool (*write)(BSE::IBasicStream<unsigned char>*);
        const char* description;
    } cases[] = {
        {[](BSE::IBasicStream<unsigned char>* s) { return PDF::CLibrary::GetInstance()->WriteDefaultRGBProfile(s); },
         "sRGB IEC61966-2.1"},
        {[](BSE::IBasicStream<unsigned char>* s) { return PDF::CLibrary::GetInstance()->WriteDefaultProfile(s); },
         "CMYK built-in profile"},
        {[](BSE::IBasicStream<unsigned char>* s) { return PDF::CLibrary::WriteGrayProfile(s); }, "sGray IEC 61966-2.1"},
    };
    for (const auto& c : cases) {
        BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
        ASSERT_TRUE(c.write(out)) << c.description;
        std::vector<unsigned char> icc = Bytes(out);
        ASSERT_GT(icc.size(), 128u);
        EXPECT_EQ(icc[8], 2);
        EXPECT_EQ(icc[9], 0x20);
        EXPECT_EQ(Description(icc), c.description);
    }
}

TEST(ColorServices, ConfiguredCMYKProfile) {
    CCMYKPathGuard guard;
    PDF::CLibrary* lib = PDF::CLibrary::GetInstance();
    // A usable profile file is written (as version 2.2).
    Clcms cms(nullptr, nullptr);
    std::unique_ptr<ClcmsProfile> gray(Clcms::CreateBuiltInGrayProfile());
    BSE::CObjectPtr<BSE::CMemoryStream> data(new BSE::CMemoryStream());
    ASSERT_TRUE(gray->Write(data));
    std::string good = TempFile(Bytes(data));
    ASSERT_TRUE(lib->SetCMYKProfilePath(good.c_str()));
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    ASSERT_TRUE(lib->WriteDefaultProfile(out));
    EXPECT_EQ(Description(Bytes(out)), "sGray IEC 61966-2.1");
    // A file that is no profile: the built-in one is written instead.
    std::string bad = TempFile(std::vector<unsigned char>(500, 'x'));
    ASSERT_TRUE(lib->SetCMYKProfilePath(bad.c_str()));
    BSE::CObjectPtr<BSE::CMemoryStream> out2(new BSE::CMemoryStream());
    ASSERT_TRUE(lib->WriteDefaultProfile(out2));
    EXPECT_EQ(Description(Bytes(out2)), "CMYK built-in profile");
    // The engines made while the path names a non-profile fall back to the built-in system.
    std::unique_ptr<CCMS> fallback(lib->CreateColorManagement("lcms", true));
    EXPECT_TRUE(dynamic_cast<CDefaultCMS*>(fallback.get()));
    unlink(good.c_str());
    unlink(bad.c_str());
}
