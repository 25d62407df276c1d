/*
 * Keeps a path as plain text, runs POSIX calls on it, and walks a directory one entry at a time.
 * Text methods touch only the string, while failed operations pass their errno through
 * ReportFileError, which serves both the error context and the thread's last error; queries such
 * as Exists report nothing there. The finder builds on CFile: a constructor stores the filter
 * first, then Open opens the directory and calls Next, which puts the next accepted entry into the
 * current file. A new finder therefore already stands on its first entry, so callers test HasEntry
 * before calling Next.
 */
#include "streams/file.h"

#include <dirent.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "base/error.h"
#include "base/errorcontext.h"
#include "base/lasterror.h"
#include "base/object.h"
#include "base/trace.h"
#include "streams/path.h"

namespace BSE {

namespace {

constexpr const char* kFileComponent = "BSE File";

const char* ErrnoText(int errnum, char* buffer, std::size_t size) {
    // The GNU strerror_r answers the text, which may not be the buffer.
    return strerror_r(errnum, buffer, size);
}

// Follows symbolic links, because stat looks at the target: a link to a directory counts as one. A
// path that cannot be examined counts as no directory.
bool IsDirectoryPath(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

void ReportFileError(IErrorContext* errorContext, int errnum, const char* path) {
    // Values outside 1 to 32767 become EIO, so the error object gets a positive code even when
    // errno was 0.
    if (errnum <= 0 || errnum > 0x7FFF)
        errnum = EIO;
    auto* error = new CErrnoError(errnum);
    error->Add("file", path != nullptr ? path : "");
    // Two separate objects are needed: the clone becomes the last error, while the original goes
    // to the context or, without one, is deleted here.
    SetLastError(error->Clone());
    if (!IsNull(errorContext))
        ReportError(errorContext, error);
    else
        DeleteError(error);
}

// ---------------------------------------------------------------------------
// CFile

CFile::CFile(IErrorContext* errorContext) : m_pErrorContext(errorContext) {}

CFile::CFile(const char* path, IErrorContext* errorContext)
    : m_path(path != nullptr ? path : ""), m_pErrorContext(errorContext) {}

CFile& CFile::Append(const char* name) {
    if (name == nullptr)
        return *this;
    if (!m_path.empty() && m_path.back() != '/')
        m_path += '/';
    m_path += name;
    return *this;
}

// The pointer leads into the path's own buffer, so it ends with the next change of the path.
// GetExtension returns a pointer into the same buffer.
const char* CFile::GetFileName() const {
    const std::size_t slash = m_path.rfind('/');
    return m_path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

const char* CFile::GetExtension() const {
    const char* name = GetFileName();
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr ? dot + 1 : nullptr;
}

bool CFile::HasExtension(const char* extension, bool ignoreCase) const {
    const char* own = GetExtension();
    if (own == nullptr || extension == nullptr)
        return false;
    return ignoreCase ? strcasecmp(own, extension) == 0 : std::strcmp(own, extension) == 0;
}

void CFile::RemoveExtension() {
    const std::size_t slash = m_path.rfind('/');
    const std::size_t dot = m_path.rfind('.');
    // A dot before the last slash belongs to a folder: "a.d/name" stays whole.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return;
    // A name that starts with its only dot is kept, so "dir/.rc" does not shrink to "dir/",
    // whereas "dir/.rc.bak" becomes "dir/.rc".
    if (dot == 0 || (slash != std::string::npos && dot == slash + 1))
        return;
    m_path.erase(dot);
}

std::string CFile::GetDirectory() const {
    const std::size_t slash = m_path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return "/";
    return m_path.substr(0, slash);
}

bool CFile::MakeAbsolute() {
    if (PathIsRelative(m_path.c_str())) {
        std::vector<char> cwd(4096);
        // ERANGE means the buffer is too small, so it doubles from 4096 bytes up to 1 MiB. Another
        // error, or ERANGE at that size, is reported and leaves the path unchanged.
        while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
            if (errno != ERANGE || cwd.size() >= (std::size_t(1) << 20)) {
                ReportFileError(m_pErrorContext, errno, m_path.c_str());
                return false;
            }
            cwd.resize(cwd.size() * 2);
        }
        std::string absolute = cwd.data();
        if (!m_path.empty()) {
            // The root already ends in a slash; without this test "x" in "/" would become "//x".
            if (absolute.back() != '/')
                absolute += '/';
            absolute += m_path;
        }
        m_path = absolute;
    }
    PathRemoveDotSegments(m_path);
    // The size test keeps the root "/" from becoming an empty path.
    if (m_path.size() > 1 && m_path.back() == '/')
        m_path.pop_back();
    return true;
}

bool CFile::Exists() const {
    struct stat st;
    if (::stat(m_path.c_str(), &st) == 0)
        return true;
    // errno is saved at once, since the calls made for tracing may overwrite it.
    const int errnum = errno;
    if (CTracer::IsEnabled()) {
        char text[256];
        CTracer::Global().Trace("D", kFileComponent, "stat failed with error %d (%s)", errnum,
                                ErrnoText(errnum, text, sizeof text));
    }
    return false;
}

bool CFile::IsDirectory() const {
    return IsDirectoryPath(m_path);
}

std::int64_t CFile::GetModificationTime() const {
    struct stat st;
    if (::stat(m_path.c_str(), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_mtime);
}

bool CFile::Remove() const {
    if (::remove(m_path.c_str()) == 0)
        return true;
    const int errnum = errno;
    if (CTracer::IsEnabled()) {
        char text[256];
        CTracer::Global().Trace("E", kFileComponent, "remove failed with error %d (%s)", errnum,
                                ErrnoText(errnum, text, sizeof text));
    }
    ReportFileError(m_pErrorContext, errnum, m_path.c_str());
    return false;
}

// Creates one prefix of the path per round, parents first. With the flag, "/a//b/" gives "/a" and
// then "/a//b". It stops at the first failure and leaves the directories made so far in place.
bool CFile::MakeDirectory(bool recursive) const {
    if (m_path.empty()) {
        ReportFileError(m_pErrorContext, ENOENT, "");
        return false;
    }
    // Starting at 1 steps over a leading slash, so no empty prefix is tried. Without the flag the
    // search starts at the end, finds no slash, and the whole path is the only part.
    std::size_t from = recursive ? 1 : m_path.size();
    for (;;) {
        std::size_t end = m_path.find('/', from);
        if (end == std::string::npos)
            end = m_path.size();
        const std::string part = m_path.substr(0, end);
        if (::mkdir(part.c_str(), 0777) != 0) {
            const int errnum = errno;
            // EEXIST also comes back when a plain file has the name, hence the second look.
            // Accepting an existing directory also covers another process creating it at the same
            // moment.
            if (errnum != EEXIST || !IsDirectoryPath(part)) {
                ReportFileError(m_pErrorContext, errnum, part.c_str());
                return false;
            }
        }
        if (end >= m_path.size())
            return true;
        from = end + 1;
        // Repeated and trailing slashes make no further directories.
        while (from < m_path.size() && m_path[from] == '/')
            ++from;
        if (from >= m_path.size())
            return true;
    }
}

bool CFile::SetToHomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        m_path = home;
        return true;
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when there is no fixed limit; 16384 bytes is then the first size, and the
    // loop below doubles it while the entry does not fit.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (std::size_t(1) << 20))
        buffer.resize(buffer.size() * 2);
    if (found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') {
        // The found text lies in the local buffer, so it must be copied into the path before
        // returning.
        m_path = found->pw_dir;
        return true;
    }
    m_path.clear();
    return false;
}

void CFile::SetToTempDirectory() {
    for (const char* name : {"PDFTMPDIR", "TMP"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            m_path = value;
            return;
        }
    }
    m_path = "/tmp";
}

// ---------------------------------------------------------------------------
// CFileFinder

CFileFinder::CFileFinder(const CFile& folder, bool skipDirectories, const char* extension)
    : m_bSkipDirectories(skipDirectories), m_current(folder.GetErrorContext()) {
    // The filter has to be in place before Open, because Open already looks for the first entry.
    if (extension != nullptr) {
        m_extension = extension;
        m_bHasExtension = true;
    }
    Open(folder.GetPath());
}

CFileFinder::CFileFinder(const char* pattern) {
    const std::string text = pattern != nullptr ? pattern : "";
    const std::size_t slash = text.rfind('/');
    const std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
    std::string folder = slash == std::string::npos ? "." : text.substr(0, slash);
    if (slash == 0)
        folder = "/";
    if (last.find_first_of("*?[") == std::string::npos) {
        // No wild card: the named file or folder is the only entry.
        m_bSingle = true;
        m_current.SetPath(text.c_str());
        struct stat st;
        m_bHasEntry = !text.empty() && ::stat(text.c_str(), &st) == 0;
        // st is filled only when stat succeeded, so the entry flag must be tested first.
        m_bIsDirectory = m_bHasEntry && S_ISDIR(st.st_mode);
        return;
    }
    m_pattern = last;
    Open(folder.c_str());
}

CFileFinder::~CFileFinder() {
    if (m_pDir != nullptr)
        ::closedir(static_cast<DIR*>(m_pDir));
}

void CFileFinder::Open(const char* folder) {
    if (folder == nullptr || *folder == '\0')
        return;
    m_folder = folder;
    m_pDir = ::opendir(folder);
    if (m_pDir != nullptr)
        Next();
}

// Clears the entry flag first, so it is false after the end, although the current file still holds
// the last entry. In single mode there is nothing to advance to, and the first call ends the walk.
bool CFileFinder::Next() {
    m_bHasEntry = false;
    if (m_bSingle || m_pDir == nullptr)
        return false;
    auto* dir = static_cast<DIR*>(m_pDir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (m_bHasExtension) {
            const std::size_t length = std::strlen(name);
            // One more than the extension, for its dot. With "txt" want is 4: in "a.txt" (length
            // 5) name[1] must be the dot and the rest must equal "txt", case included.
            const std::size_t want = m_extension.size() + 1;
            if (length < want || name[length - want] != '.' ||
                std::strcmp(name + length - want + 1, m_extension.c_str()) != 0)
                continue;
        } else if (!m_pattern.empty() && ::fnmatch(m_pattern.c_str(), name, 0) != 0) {
            continue;
        }
        CFile file(m_folder.c_str(), m_current.GetErrorContext());
        file.Append(name);
        bool isDirectory;
        if (entry->d_type == DT_DIR)
            isDirectory = true;
        else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
            isDirectory = file.IsDirectory();
        else
            isDirectory = false;
        if (isDirectory && m_bSkipDirectories)
            continue;
        m_current = file;
        m_bIsDirectory = isDirectory;
        m_bHasEntry = true;
        return true;
    }
    return false;
}

} // namespace BSE
