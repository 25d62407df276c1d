// The process-wide object of the PDF library.
#include "pdf/objects/library.h"

#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "base/lasterror.h"
#include "base/messagecodes.h"
#include "base/string.h"
#include "base/trace.h"
#include "base/version.h"
#include "streams/file.h"
#include "streams/filestream.h"
#include "streams/inifile.h"

namespace PDF {

namespace {

// Holds the process-wide settings of the PDF library and passes requests for colour and fonts on
// to functions that other layers install. A service table, shared by the whole process and
// independent of the singleton, keeps those function pointers; methods look in it under the static
// lock and answer false or null when an entry they need is missing. The singleton is made through
// its module handle, and its constructor derives the default profile paths from the environment.
// The font collection and the font configuration are created on first request and then kept until
// the singleton is deleted.
constexpr const char* kComponent = "libpdf";
// "The specified argument %argument% is invalid."
constexpr uint32_t kInvalidArgument = MSG::kSpecifiedArgumentIsInvalid;

// Written by OnInitialize and OnTerminate only. The release store there pairs with the acquire
// load in GetInstance, so a thread that sees the pointer also sees the finished object.
std::atomic<CLibrary*> s_pInstance{nullptr};

// Guards the setters, the lazy creations, the profile and engine operations and the services.
BSE::CCriticalSection& LibraryLock() {
    // A function-local static is constructed on first use, so the setters can already be called
    // while static objects of other source files are being initialised.
    static BSE::CCriticalSection s_cs;
    return s_cs;
}

// The flags tell whether a table was installed at all; single pointers inside an installed table
// may still be null, which is why the users test both.
struct SServices {
    bool m_bColor = false;
    SColorManagementServices m_color{};
    bool m_bFonts = false;
    SFontServices m_fonts{};
};

// Callers hold LibraryLock while they use the reference, because the setters overwrite the tables
// in place.
SServices& Services() {
    static SServices s_services;
    return s_services;
}

// Copies a text into a field when it fits with its terminator; otherwise leaves the field as
// it is, makes 0x80300052 with the argument name the thread's last error and answers false.
bool SetField(char (&field)[CLibrary::kFieldSize], const char* szText, const char* szArgument) {
    const size_t n = szText ? std::strlen(szText) : 0;
    // The field has 1024 bytes: a text of 1023 fits with its zero, one of 1024 is refused.
    if (n >= sizeof field) {
        BSE_TRACE("E", kComponent, "%s is longer than %d bytes", szArgument, CLibrary::kFieldSize - 1);
        BSE::SetLastError(new BSE::CError(kInvalidArgument, "argument", szArgument));
        return false;
    }
    // A null text counts as length 0 and clears the field; the test keeps memcpy from being given
    // a null source.
    if (n)
        std::memcpy(field, szText, n);
    field[n] = 0;
    return true;
}

} // namespace

void SetColorManagementServices(const SColorManagementServices* pServices) {
    BSE::CMonitor lock(LibraryLock());
    SServices& s = Services();
    s.m_bColor = pServices != nullptr;
    // Removal also resets the pointers to null, so no function of the removed layer remains in the
    // table.
    s.m_color = pServices ? *pServices : SColorManagementServices{};
}

void SetFontServices(const SFontServices* pServices) {
    BSE::CMonitor lock(LibraryLock());
    SServices& s = Services();
    s.m_bFonts = pServices != nullptr;
    s.m_fonts = pServices ? *pServices : SFontServices{};
}

bool HasColorManagementServices() {
    BSE::CMonitor lock(LibraryLock());
    return Services().m_bColor;
}

bool HasFontServices() {
    BSE::CMonitor lock(LibraryLock());
    return Services().m_bFonts;
}

CLibrary::CLibraryHandle::CLibraryHandle()
    : BSE::CLibraryHandle(&CLibrary::OnInitialize, &CLibrary::OnTerminate) {}

CLibrary::CLibraryHandle& CLibrary::GetHandle() {
    static CLibraryHandle s_handle;
    return s_handle;
}

// Runs as the handle's initialise callback, reached from GetInstance through Initialize.
bool CLibrary::OnInitialize() {
    s_pInstance.store(new CLibrary(), std::memory_order_release);
    return true;
}

// The exchange takes the pointer out before deleting, so a repeated call deletes null, which does
// nothing. Pointers that callers got from GetInstance earlier are dangling afterwards.
void CLibrary::OnTerminate() {
    delete s_pInstance.exchange(nullptr, std::memory_order_acq_rel);
}

// The common path is one atomic load without a lock. Otherwise the handle runs the initialisation,
// and the pointer is loaded again because OnInitialize publishes it there instead of returning it.
CLibrary* CLibrary::GetInstance() {
    CLibrary* p = s_pInstance.load(std::memory_order_acquire);
    if (p != nullptr)
        return p;
    GetHandle().Initialize();
    return s_pInstance.load(std::memory_order_acquire);
}

CLibrary::CLibrary() {
    const char* szDir = std::getenv("PDF_ICC_PATH");
    // An unset and an empty variable both mean the current directory. The text is therefore never
    // empty, and reading its last character below is valid.
    BSE::CBasicString<char> dir(szDir != nullptr && *szDir ? szDir : ".");
    if (dir[dir.GetLength() - 1] != '/')
        dir.Append('/');
    BSE::CBasicString<char> rgb(dir);
    rgb.Append("sRGB Color Space Profile.icm");
    BSE::CBasicString<char> cmyk(dir);
    cmyk.Append("USWebCoatedSWOP.icc");
    // A directory too long for the fields leaves both paths empty (the built-in profiles serve).
    if (rgb.GetLength() >= static_cast<size_t>(kFieldSize) ||
        cmyk.GetLength() >= static_cast<size_t>(kFieldSize)) {
        BSE_TRACE("E", kComponent, "PDF_ICC_PATH is longer than %d bytes", kFieldSize - 1);
        BSE::SetLastError(new BSE::CError(kInvalidArgument, "argument", "PDF_ICC_PATH"));
    } else {
        SetField(m_szRGBProfilePath, rgb.GetData(), "PDF_ICC_PATH");
        SetField(m_szCMYKProfilePath, cmyk.GetData(), "PDF_ICC_PATH");
    }
    BSE_TRACE("I", kComponent, "Initialized Tarnwell PDF Library, version " PDFA_VERSION);
}

CLibrary::~CLibrary() {
    // The collection is deleted with the function remembered when it was created, not with the one
    // in the service table, which may have been replaced or removed since.
    if (CInstalledFontCollection* pFonts = m_pInstalledFonts.exchange(nullptr)) {
        if (m_pfnDeleteInstalledFonts != nullptr)
            m_pfnDeleteInstalledFonts(pFonts);
    }
    m_pFontConfiguration = nullptr;
    m_bFontConfigurationLookedUp = false;
    BSE_TRACE("I", kComponent, "Uninitialized Tarnwell PDF Library");
}

bool CLibrary::SetRGBProfilePath(const char* szPath) {
    BSE::CMonitor lock(LibraryLock());
    return SetField(m_szRGBProfilePath, szPath, "path");
}

bool CLibrary::SetCMYKProfilePath(const char* szPath) {
    BSE::CMonitor lock(LibraryLock());
    return SetField(m_szCMYKProfilePath, szPath, "path");
}

bool CLibrary::SetColorManagementName(const char* szName) {
    BSE::CMonitor lock(LibraryLock());
    const size_t n = szName ? std::strlen(szName) : 0;
    // Unlike the paths, a long name is shortened: for 1024 bytes nCopy is 1023, which leaves the
    // last byte for the zero.
    const size_t nCopy = n < sizeof m_szColorManagementName ? n : sizeof m_szColorManagementName - 1;
    if (nCopy)
        std::memcpy(m_szColorManagementName, szName, nCopy);
    m_szColorManagementName[nCopy] = 0;
    return true;
}

// Tries the profile file first and the built-in profile second. The lock is held through the
// service calls, so the table cannot change between the test of a pointer and its use.
bool CLibrary::WriteProfile(const char* szPath, SColorManagementServices::EBuiltInProfile eKind,
                            IByteStream* pStream) {
    BSE::CMonitor lock(LibraryLock());
    const SServices& services = Services();
    if (!services.m_bColor) {
        // Without the colour layer's services (colour/services.cpp installs them) there are no profiles.
        BSE_TRACE("D", kComponent, "Colour management is not available.");
        return false;
    }
    // An empty path skips the file and goes straight to the built-in profile.
    if (*szPath != 0 && services.m_color.m_pfnWriteProfile != nullptr) {
        BSE::CObjectPtr<IByteStream> pFile(new BSE::CFileStream(szPath, BSE::CFileStream::eRead, nullptr));
        if (pFile->IsValid() && pFile->Reset()) {
            const int nResult = services.m_color.m_pfnWriteProfile(pFile, pStream);
            // Only a negative result, no valid profile, falls through to the built-in one. 1
            // answers true; 0 means that writing to pStream failed, and answers false without a
            // second attempt on the same stream.
            if (nResult >= 0)
                return nResult > 0;
        }
    }
    if (services.m_color.m_pfnWriteBuiltInProfile == nullptr)
        return false;
    return services.m_color.m_pfnWriteBuiltInProfile(eKind, pStream);
}

bool CLibrary::WriteDefaultRGBProfile(IByteStream* pStream) {
    return WriteProfile(m_szRGBProfilePath, SColorManagementServices::eRGB, pStream);
}

bool CLibrary::WriteDefaultProfile(IByteStream* pStream) {
    return WriteProfile(m_szCMYKProfilePath, SColorManagementServices::eCMYK, pStream);
}

// Uses no member of the singleton, only the service table, so it works without an instance.
bool CLibrary::WriteGrayProfile(IByteStream* pStream) {
    BSE::CMonitor lock(LibraryLock());
    const SServices& services = Services();
    if (!services.m_bColor || services.m_color.m_pfnWriteBuiltInProfile == nullptr) {
        // Without the colour layer's services (colour/services.cpp installs them) there is no built-in profile.
        BSE_TRACE("D", kComponent, "Colour management is not available.");
        return false;
    }
    return services.m_color.m_pfnWriteBuiltInProfile(SColorManagementServices::eGray, pStream);
}

DOC::CCMS* CLibrary::CreateColorManagement(const char* szName, bool bOption) {
    BSE::CMonitor lock(LibraryLock());
    const SServices& services = Services();
    if (!services.m_bColor || services.m_color.m_pfnCreateCms == nullptr) {
        // Without the colour layer's services (colour/services.cpp installs them) there is no engine.
        BSE_TRACE("D", kComponent, "Colour management is not available.");
        return nullptr;
    }
    // A null name selects the stored engine name; an empty name is passed on as it is. The lock
    // keeps the setters from changing the three fields during the call.
    return services.m_color.m_pfnCreateCms(szName != nullptr ? szName : m_szColorManagementName,
                                           m_szRGBProfilePath, m_szCMYKProfilePath, bOption);
}

CInstalledFontCollection* CLibrary::GetInstalledFontCollection() {
    if (CInstalledFontCollection* p = m_pInstalledFonts.load(std::memory_order_acquire))
        return p;
    BSE::CMonitor lock(LibraryLock());
    // Tested again under the lock: another thread may have made the collection while this one
    // waited, and a second one would replace it without being deleted.
    if (CInstalledFontCollection* p = m_pInstalledFonts.load(std::memory_order_acquire))
        return p;
    const SServices& services = Services();
    if (!services.m_bFonts || services.m_fonts.m_pfnCreateInstalledFontCollection == nullptr) {
        // not available yet: the installed-font collection comes from the font layer.
        BSE_TRACE("D", kComponent, "The installed-font collection is not available.");
        return nullptr;
    }
    CInstalledFontCollection* p = services.m_fonts.m_pfnCreateInstalledFontCollection();
    // Stored before the collection is published, so a visible collection already has its delete
    // function. If the creator answers null, null is stored and the next call tries again.
    m_pfnDeleteInstalledFonts = services.m_fonts.m_pfnDeleteInstalledFontCollection;
    m_pInstalledFonts.store(p, std::memory_order_release);
    return p;
}

// The flag, not the pointer, tells that the search is over, since null is also a valid result. The
// pointer is written before the flag is set with release order, so the path without the lock reads
// a finished value.
BSE::CIniFile* CLibrary::GetFontConfiguration() {
    if (m_bFontConfigurationLookedUp.load(std::memory_order_acquire))
        return m_pFontConfiguration.Get();
    BSE::CMonitor lock(LibraryLock());
    if (m_bFontConfigurationLookedUp.load(std::memory_order_acquire))
        return m_pFontConfiguration.Get();
    BSE::CFile path;
    bool bFound = false;
    if (const char* szFontDir = std::getenv("PDFFONTDIR")) {
        path.SetPath(szFontDir);
        path.Append("fonts.ini");
        bFound = path.Exists();
    }
    // Also reached when PDFFONTDIR is set but holds no fonts.ini; the variable does not end the
    // search.
    if (!bFound) {
        if (const char* szHome = std::getenv("HOME")) {
            path.SetPath(szHome);
            path.Append(".corvane");
            path.Append("fonts");
            path.Append("fonts.ini");
            bFound = path.Exists();
        }
    }
    // The last candidate is not tested with Exists; if it cannot be opened, the stream is not
    // valid and the configuration stays null.
    if (!bFound)
        path.SetPath("/etc/opt/corvane/fonts/fonts.ini");
    BSE::CObjectPtr<BSE::CFileStream> pStream(
        new BSE::CFileStream(path.GetPath(), BSE::CFileStream::eRead, nullptr));
    if (pStream->IsValid())
        m_pFontConfiguration = BSE::CIniFile::Load(pStream);
    // Also when nothing was found: a missing file is not looked for again.
    m_bFontConfigurationLookedUp.store(true, std::memory_order_release);
    return m_pFontConfiguration.Get();
}

} // namespace PDF
