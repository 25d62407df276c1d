// The PDF library object: profile paths from the environment, the font configuration, and the
// services of the colour and font layers.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../../base/trace_capture.h"
#include "base/lasterror.h"
#include "pdf/objects/library.h"
#include "streams/inifile.h"
#include "streams/memorystream.h"
#include "../../common/env_guard.h"

using PDF::CLibrary;

namespace {

// Makes a fresh library object that reads the environment as it is now.
CLibrary* Restart() {
    // Terminate ends the current object, so a pointer from an earlier GetInstance or Restart must
    // not be used after this call. A test has to set its environment variables before calling
    // Restart, because a later change is not seen by the object made here.
    CLibrary::GetHandle().Terminate();
    return CLibrary::GetInstance();
}

using CEnvironment = pdfa_test::CEnvGuard;

// A new folder for one test, removed with its content when the object goes out of scope.
class CTempDir {
public:
    CTempDir() {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/pdfa-lib-XXXXXX";
        m_path = ::mkdtemp(name);
    }
    ~CTempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    const std::string& Path() const { return m_path; }
    // Writes a file (making the folders on the way) and answers its path.
    std::string Write(const std::string& relative, const std::string& content) const {
        std::string path = m_path;
        size_t start = 0;
        // Makes one folder per slash, the outer ones first: "a/b/c.ini" makes "a" and then "a/b".
        // The result of mkdir is ignored, so a folder that is already there does no harm.
        for (size_t slash; (slash = relative.find('/', start)) != std::string::npos; start = slash + 1)
            ::mkdir((path + "/" + relative.substr(0, slash)).c_str(), 0700);
        path += "/" + relative;
        // The temporary stream is closed at the end of this statement, so the content is in the
        // file before the path is returned.
        std::ofstream(path) << content;
        return path;
    }

private:
    std::string m_path;
};

TEST(Library, OneInstanceMadeOnFirstUse) {
    CLibrary* a = CLibrary::GetInstance();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(CLibrary::GetInstance(), a);
    std::vector<std::thread> threads;
    // Atomic, since eight threads add to it. Each adds 1 if it got the same object and 0 if not,
    // so a sum of 8 means that all of them did.
    std::atomic<int> same{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { same += CLibrary::GetInstance() == a; });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(same, 8);
}

TEST(Library, InitialisationAndTerminationAreTraced) {
    // The capture must exist before the first Restart, or the line about the initialisation would
    // be lost.
    pdfa_test::CTraceCapture trace;
    Restart();
    EXPECT_TRUE(trace.Has("I", "libpdf", "Initialized Tarnwell PDF Library, version 6.27.2.6"));
    // The object made by the first Restart is ended here, so there is surely one whose termination
    // can be traced.
    Restart();
    EXPECT_TRUE(trace.Has("I", "libpdf", "Uninitialized Tarnwell PDF Library"));
}

TEST(Library, ProfilePathsFromPDF_ICC_PATH) {
    // An unset variable and an empty one both mean the current folder. A slash at the end of the
    // value is not doubled, so "/opt/icc" and "/opt/icc/" give the same paths.
    struct Case {
        const char* value; // null: unset
        const char* rgb;
        const char* cmyk;
    } cases[] = {
        {nullptr, "./sRGB Color Space Profile.icm", "./USWebCoatedSWOP.icc"},
        {"", "./sRGB Color Space Profile.icm", "./USWebCoatedSWOP.icc"},
        {"/opt/icc", "/opt/icc/sRGB Color Space Profile.icm", "/opt/icc/USWebCoatedSWOP.icc"},
        {"/opt/icc/", "/opt/icc/sRGB Color Space Profile.icm", "/opt/icc/USWebCoatedSWOP.icc"},
        {"rel", "rel/sRGB Color Space Profile.icm", "rel/USWebCoatedSWOP.icc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // Set before Restart, because the paths are put together when the library object is made.
        CEnvironment env("PDF_ICC_PATH", c.value);
        CLibrary* library = Restart();
        EXPECT_STREQ(library->GetRGBProfilePath(), c.rgb);
        EXPECT_STREQ(library->GetCMYKProfilePath(), c.cmyk);
        EXPECT_STREQ(library->GetColorManagementName(), "");
    }
}

TEST(Library, PathsLongerThanTheirFieldsAreRefused) {
    // The longest folder name that still works: the slash and the file name take 29 characters,
    // which leaves 994 for the folder.
    const size_t fits = 1023 - std::strlen("/sRGB Color Space Profile.icm");
    {
        CEnvironment env("PDF_ICC_PATH", std::string(fits, 'd').c_str());
        CLibrary* library = Restart();
        EXPECT_EQ(std::strlen(library->GetRGBProfilePath()), 1023u);
    }
    {
        // Clears the last error, so that the code checked below can only come from this Restart.
        BSE::SetLastError(nullptr);
        CEnvironment env("PDF_ICC_PATH", std::string(fits + 1, 'd').c_str());
        CLibrary* library = Restart();
        EXPECT_STREQ(library->GetRGBProfilePath(), "") << "refused, not cut";
        // With a folder of 995 characters the CMYK path would have 1015 and fit, but it is empty
        // too: when one path is too long, neither is set.
        EXPECT_STREQ(library->GetCMYKProfilePath(), "");
        EXPECT_EQ(BSE::CTLSError::Get()->GetCode(), 0x80300052u);
    }
    CEnvironment env("PDF_ICC_PATH", "/icc");
    CLibrary* library = Restart();
    EXPECT_TRUE(library->SetRGBProfilePath(std::string(1023, 'r').c_str()));
    EXPECT_EQ(std::strlen(library->GetRGBProfilePath()), 1023u);
    BSE::SetLastError(nullptr);
    // 1023 characters were accepted above and 1024 are refused. The setter then answers false,
    // leaves the field as it was and sets the same error code as the constructor's check.
    EXPECT_FALSE(library->SetCMYKProfilePath(std::string(1024, 'c').c_str()));
    EXPECT_STREQ(library->GetCMYKProfilePath(), "/icc/USWebCoatedSWOP.icc") << "the old path stays";
    EXPECT_EQ(BSE::CTLSError::Get()->GetCode(), 0x80300052u);
    // Null is a valid argument: it clears the path and counts as success.
    EXPECT_TRUE(library->SetRGBProfilePath(nullptr));
    EXPECT_STREQ(library->GetRGBProfilePath(), "");
    // The engine name is cut at its field.
    EXPECT_TRUE(library->SetColorManagementName(std::string(2000, 'n').c_str()));
    // Unlike a path, an overlong name is not refused: the call answers true and keeps the first
    // 1023 of the 2000 characters.
    EXPECT_EQ(std::strlen(library->GetColorManagementName()), 1023u);
}

TEST(Library, FontConfigurationLookup) {
    CTempDir fontDir;
    CTempDir home;
    CTempDir empty;
    fontDir.Write("fonts.ini", "[Fonts]\nfrom=fontdir\n");
    home.Write(".corvane/fonts/fonts.ini", "[Fonts]\nfrom=home\n");
    // Tells apart three outcomes: no configuration at all, one without the section, and one with
    // it. The section is asked for as "fonts" while the files say "[Fonts]", so the lookup must
    // ignore case.
    auto From = [](BSE::CIniFile* ini) -> std::string {
        if (ini == nullptr)
            return "<none>";
        // The interface takes UTF-16 text as unsigned short, hence the cast from the char16_t
        // literal.
        BSE::CIniSection* section = ini->GetSection(reinterpret_cast<const unsigned short*>(u"fonts"));
        return section ? "found" : "<no section>";
    };
    {
        CEnvironment a("PDFFONTDIR", fontDir.Path().c_str());
        CEnvironment b("HOME", home.Path().c_str());
        CLibrary* library = Restart();
        BSE::CIniFile* ini = library->GetFontConfiguration();
        ASSERT_EQ(From(ini), "found");
        // The second call answers the same pointer, so the file is not parsed again and the
        // pointer stays good between calls.
        EXPECT_EQ(library->GetFontConfiguration(), ini) << "read once";
        EXPECT_EQ(ini->GetSectionCount(), 1);
    }
    {
        CEnvironment a("PDFFONTDIR", empty.Path().c_str()); // no fonts.ini there
        CEnvironment b("HOME", home.Path().c_str());
        EXPECT_EQ(From(Restart()->GetFontConfiguration()), "found") << "from the user's folder";
    }
    {
        // Neither folder has the file at first, so the lookup fails, and the failure is remembered
        // too: a file written afterwards is found only by the next library object.
        CEnvironment a("PDFFONTDIR", empty.Path().c_str());
        CEnvironment b("HOME", empty.Path().c_str());
        CLibrary* library = Restart();
        EXPECT_EQ(library->GetFontConfiguration(), nullptr);
        empty.Write("fonts.ini", "[Fonts]\nlate=1\n");
        EXPECT_EQ(library->GetFontConfiguration(), nullptr) << "not looked for again in this run";
        EXPECT_EQ(From(Restart()->GetFontConfiguration()), "found");
    }
    {
        // With the variable unset the search goes straight on to the user's folder.
        CEnvironment a("PDFFONTDIR", nullptr);
        CEnvironment b("HOME", home.Path().c_str());
        EXPECT_EQ(From(Restart()->GetFontConfiguration()), "found");
    }
}

TEST(Library, WithoutServicesNothingIsAvailable) {
    pdfa_test::CTraceCapture trace;
    // Both tables are cleared before the restart, so nothing from an earlier test can answer.
    PDF::SetColorManagementServices(nullptr);
    PDF::SetFontServices(nullptr);
    CLibrary* library = Restart();
    BSE::CObjectPtr<PDF::IByteStream> out(new BSE::CMemoryStream());
    // Without a service each call fails softly, with null or false, and leaves a debug trace line
    // instead of crashing.
    EXPECT_EQ(library->CreateColorManagement(nullptr, true), nullptr);
    EXPECT_FALSE(library->WriteDefaultRGBProfile(out));
    EXPECT_FALSE(library->WriteDefaultProfile(out));
    EXPECT_FALSE(CLibrary::WriteGrayProfile(out));
    EXPECT_EQ(library->GetInstalledFontCollection(), nullptr);
    EXPECT_TRUE(trace.Has("D", "libpdf", "Colour management is not available."));
    EXPECT_TRUE(trace.Has("D", "libpdf", "The installed-font collection is not available."));
}

// Test doubles of the colour and font layers.
struct SCalls {
    // The arguments of the latest engine request are kept, while builtIn collects every request
    // for a built-in profile in the order of the calls.
    std::string name, rgb, cmyk;
    bool option = false;
    std::vector<int> builtIn;
    int collectionsMade = 0;
    int collectionsDeleted = 0;
};
// Global, because the lambdas in the tables below capture nothing and so have no other place to
// record to. Each test that uses them must reset it first.
SCalls g_calls;

// Reads from the current position up to the end, so a stream that was just written has to be Reset
// before it is passed in.
std::string Content(PDF::IByteStream* stream) {
    std::string s;
    unsigned char buffer[256];
    for (size_t n; (n = stream->Read(buffer, sizeof buffer)) > 0;)
        s.append(reinterpret_cast<char*>(buffer), n);
    return s;
}

const PDF::SColorManagementServices kColor = {
    [](const char* name, const char* rgb, const char* cmyk, bool option) -> DOC::CCMS* {
        g_calls.name = name;
        g_calls.rgb = rgb;
        g_calls.cmyk = cmyk;
        g_calls.option = option;
        // The address only marks the result as coming from this function; no engine stands behind
        // it, so it may be compared but not used.
        return reinterpret_cast<DOC::CCMS*>(&g_calls);
    },
    [](PDF::IByteStream* profile, PDF::IByteStream* out) -> int {
        // Three answers: -1 for data that does not start with "ICC", 1 for a profile that was
        // copied, 0 when the output took fewer bytes than given.
        const std::string s = Content(profile);
        if (s.rfind("ICC", 0) != 0)
            return -1;
        return out->Write(reinterpret_cast<const unsigned char*>(s.data()), s.size()) == s.size() ? 1 : 0;
    },
    [](PDF::SColorManagementServices::EBuiltInProfile kind, PDF::IByteStream* out) -> bool {
        g_calls.builtIn.push_back(kind);
        return out->Write(reinterpret_cast<const unsigned char*>("BUILTIN"), 7) == 7;
    },
};

const PDF::SFontServices kFonts = {
    []() -> PDF::CInstalledFontCollection* {
        ++g_calls.collectionsMade;
        // An int stands in for the collection. The delete function below casts back to int before
        // it deletes, so that the type matches this new.
        return reinterpret_cast<PDF::CInstalledFontCollection*>(new int(7));
    },
    [](PDF::CInstalledFontCollection* p) {
        ++g_calls.collectionsDeleted;
        delete reinterpret_cast<int*>(p);
    },
};

TEST(Library, ProfilesComeFromTheFileOrTheBuiltInProfile) {
    CTempDir icc;
    icc.Write("sRGB Color Space Profile.icm", "ICC rgb profile");
    icc.Write("USWebCoatedSWOP.icc", "not a profile");
    CEnvironment env("PDF_ICC_PATH", icc.Path().c_str());
    // Registered before Restart, and taken away again at the end so that later tests do not reach
    // these doubles.
    PDF::SetColorManagementServices(&kColor);
    g_calls = SCalls();
    CLibrary* library = Restart();

    BSE::CObjectPtr<BSE::CMemoryStream> rgb(new BSE::CMemoryStream());
    EXPECT_TRUE(library->WriteDefaultRGBProfile(rgb));
    rgb->Reset();
    EXPECT_EQ(Content(rgb), "ICC rgb profile");

    BSE::CObjectPtr<BSE::CMemoryStream> cmyk(new BSE::CMemoryStream());
    // The file exists, but its content does not start with "ICC", so the copy answers -1 and the
    // library writes the built-in CMYK profile instead.
    EXPECT_TRUE(library->WriteDefaultProfile(cmyk)) << "an invalid file gives the built-in profile";
    cmyk->Reset();
    EXPECT_EQ(Content(cmyk), "BUILTIN");

    library->SetRGBProfilePath((icc.Path() + "/missing.icc").c_str());
    BSE::CObjectPtr<BSE::CMemoryStream> fallback(new BSE::CMemoryStream());
    EXPECT_TRUE(library->WriteDefaultRGBProfile(fallback)) << "no file: the built-in sRGB profile";
    BSE::CObjectPtr<BSE::CMemoryStream> gray(new BSE::CMemoryStream());
    EXPECT_TRUE(CLibrary::WriteGrayProfile(gray));
    // Three entries for four writes: the first came from its file. The order follows the calls:
    // invalid CMYK file, missing RGB file, and gray, which has no file path to look for.
    EXPECT_EQ(g_calls.builtIn,
              (std::vector<int>{PDF::SColorManagementServices::eCMYK, PDF::SColorManagementServices::eRGB,
                                PDF::SColorManagementServices::eGray}));
    PDF::SetColorManagementServices(nullptr);
}

TEST(Library, ColourManagementEngineAndFontCollection) {
    CEnvironment env("PDF_ICC_PATH", "/icc");
    PDF::SetColorManagementServices(&kColor);
    PDF::SetFontServices(&kFonts);
    g_calls = SCalls();
    CLibrary* library = Restart();
    library->SetColorManagementName("lcms");
    // A null name stands for the engine name set on the library, here "lcms". A name given in the
    // call, as further down, is used instead of it.
    EXPECT_EQ(library->CreateColorManagement(nullptr, true), reinterpret_cast<DOC::CCMS*>(&g_calls));
    EXPECT_EQ(g_calls.name, "lcms");
    EXPECT_EQ(g_calls.rgb, "/icc/sRGB Color Space Profile.icm");
    EXPECT_EQ(g_calls.cmyk, "/icc/USWebCoatedSWOP.icc");
    EXPECT_TRUE(g_calls.option);
    library->CreateColorManagement("neugebauer", false);
    EXPECT_EQ(g_calls.name, "neugebauer");
    EXPECT_FALSE(g_calls.option);

    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes only to its own slot and the vector never
    // moves.
    std::vector<PDF::CInstalledFontCollection*> seen(8);
    // The index is captured by value, as the loop changes i while the threads run. All eight may
    // ask before a collection exists, which tests that only one is made.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = library->GetInstalledFontCollection(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(g_calls.collectionsMade, 1) << "made once";
    for (auto* p : seen)
        EXPECT_EQ(p, seen[0]);
    EXPECT_NE(seen[0], nullptr);
    // Ends the library object while the font services are still registered, so that the collection
    // goes back to the delete function of the same table.
    Restart();
    EXPECT_EQ(g_calls.collectionsDeleted, 1) << "deleted with the library object";
    PDF::SetColorManagementServices(nullptr);
    PDF::SetFontServices(nullptr);
}

} // namespace
