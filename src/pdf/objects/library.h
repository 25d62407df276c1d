// The process-wide object of the PDF library.
#pragma once

#include <atomic>

#include "base/library.h"
#include "base/lock.h"
#include "base/object.h"
#include "pdf/objects/object.h"

namespace BSE {
class CIniFile;
}

namespace DOC {
class CCMS;
}

namespace PDF {

class CInstalledFontCollection;

// What the library object hands out from the colour and font layers, which install these
// services at start-up (SetColorManagementServices, SetFontServices). Without them the library
// answers "not available": null or false, with a trace.
struct SColorManagementServices {
    enum EBuiltInProfile { eRGB = 1, eCMYK = 2, eGray = 3 };

    // Creates the colour-management engine by name ("msicm" is treated as "lcms") with the
    // default RGB and CMYK profile paths and sets its black-point compensation flag.
    DOC::CCMS* (*m_pfnCreateCms)(const char* szName, const char* szRGBProfile, const char* szCMYKProfile,
                                 bool bBlackPointCompensation);
    // Reads an ICC profile from pProfile and, when it is a valid profile, writes it into pOut
    // (resetting pOut first). Answers -1 when it is no valid profile, 0 when writing failed,
    // 1 when it was written.
    int (*m_pfnWriteProfile)(IByteStream* pProfile, IByteStream* pOut);
    // Makes a built-in profile ("sRGB IEC61966-2.1", "CMYK built-in profile", "sGray IEC
    // 61966-2.1") and writes it into pOut; false when it cannot be made or written.
    bool (*m_pfnWriteBuiltInProfile)(EBuiltInProfile eKind, IByteStream* pOut);
};

struct SFontServices {
    // A new, empty collection of the installed fonts that loads itself on first use.
    CInstalledFontCollection* (*m_pfnCreateInstalledFontCollection)();
    void (*m_pfnDeleteInstalledFontCollection)(CInstalledFontCollection* pCollection);
};

// Installs the services (null removes them). The structures are copied.
void SetColorManagementServices(const SColorManagementServices* pServices);
void SetFontServices(const SFontServices* pServices);
// Whether the colour management and the font services are installed.
bool HasColorManagementServices();
bool HasFontServices();

// The PDF library: the settings and shared resources that do not belong to one document (the
// default colour profiles, the colour-management engine, the font configuration "fonts.ini"
// and the collection of installed fonts). One instance per process, made on the first
// GetInstance through the base library's module initialisation and deleted when the base
// library terminates its handle at exit.
//
// The profile paths and the engine name are fields of 1023 bytes: a profile path (or the ICC
// directory from PDF_ICC_PATH) that does not fit is refused (the setter answers false; the
// thread's last error is 0x80300052 with the argument name), never cut. An engine name is cut
// at 1023 bytes.
//
// The setters, the lazy creations and the profile and engine operations run under one static
// critical section.
class CLibrary {
public:
    // The size of the text fields, terminator included.
    static constexpr int kFieldSize = 1024;

    class CLibraryHandle : public BSE::CLibraryHandle {
    public:
        CLibraryHandle();
    };

    // The singleton, made on first call.
    static CLibrary* GetInstance();
    // The module handle that makes and deletes the singleton (Terminate deletes it; the next
    // GetInstance makes a new one that reads the environment again).
    static CLibraryHandle& GetHandle();

    bool SetRGBProfilePath(const char* szPath);
    bool SetCMYKProfilePath(const char* szPath);
    bool SetColorManagementName(const char* szName);
    const char* GetRGBProfilePath() const { return m_szRGBProfilePath; }
    const char* GetCMYKProfilePath() const { return m_szCMYKProfilePath; }
    const char* GetColorManagementName() const { return m_szColorManagementName; }

    // Writes the default RGB (CMYK) profile into the stream: the profile file when it can be
    // read and is a valid profile, else the built-in profile. False when neither can be had.
    bool WriteDefaultRGBProfile(IByteStream* pStream);
    bool WriteDefaultProfile(IByteStream* pStream);
    // Writes the built-in gray profile ("sGray IEC 61966-2.1").
    static bool WriteGrayProfile(IByteStream* pStream);

    // A new colour-management engine (owned by the caller) of the given name or, for null, the
    // library's engine name, with the default profiles and the given black-point compensation
    // flag; null when colour management is not available.
    DOC::CCMS* CreateColorManagement(const char* szName, bool bOption);
    // The collection, made on first use; null when the font layer is not available.
    CInstalledFontCollection* GetInstalledFontCollection();
    // "fonts.ini" from PDFFONTDIR, else from $HOME/.corvane/fonts, else from
    // /etc/opt/corvane/fonts, read once (a missing file is not looked for again); null when
    // there is none.
    BSE::CIniFile* GetFontConfiguration();

private:
    CLibrary();
    ~CLibrary();
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;

    static bool OnInitialize();
    static void OnTerminate();
    bool WriteProfile(const char* szPath, SColorManagementServices::EBuiltInProfile eKind,
                      IByteStream* pStream);

    std::atomic<CInstalledFontCollection*> m_pInstalledFonts{nullptr};
    void (*m_pfnDeleteInstalledFonts)(CInstalledFontCollection*) = nullptr;
    char m_szRGBProfilePath[kFieldSize] = {};
    char m_szCMYKProfilePath[kFieldSize] = {};
    char m_szColorManagementName[kFieldSize] = {};
    BSE::CObjectPtr<BSE::CIniFile> m_pFontConfiguration;
    std::atomic<bool> m_bFontConfigurationLookedUp{false};
};

} // namespace PDF
