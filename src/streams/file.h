// A file path value with its file-system operations, and the directory finder.
//
// Paths are 8-bit texts in the locale's encoding. Failures of the operations go
// to the error context given at construction (none: not reported) and are kept
// as the thread's last error.
#pragma once

#include <cstdint>
#include <string>

namespace BSE {

class IErrorContext;

class CFile {
public:
    explicit CFile(IErrorContext* errorContext = nullptr);
    explicit CFile(const char* path, IErrorContext* errorContext = nullptr);

    // The path text, or null when it is empty.
    const char* GetPath() const { return m_path.empty() ? nullptr : m_path.c_str(); }
    bool HasPath() const { return !m_path.empty(); }
    void SetPath(const char* path) { m_path = path != nullptr ? path : ""; }
    IErrorContext* GetErrorContext() const { return m_pErrorContext; }

    // Appends a component with one slash between (none added when the path is
    // empty or already ends with one).
    CFile& Append(const char* name);
    // The part after the last slash, or the whole path.
    const char* GetFileName() const;
    // The text after the last dot of the file name, or null when it has none.
    const char* GetExtension() const;
    // Compares the extension with the text, optionally without regard to case.
    bool HasExtension(const char* extension, bool ignoreCase = false) const;
    // Removes the extension: it starts at the last period after the last slash,
    // except a period that is the first character of the path or stands directly
    // after a slash. A path without one is unchanged.
    void RemoveExtension();
    // Everything before the last slash ("" when there is none; "/" for a file at the root).
    std::string GetDirectory() const;
    // A relative path is put behind the current working directory; the dot
    // segments are removed and a trailing slash dropped. False when the working
    // directory is not known.
    bool MakeAbsolute();

    // True when a stat of the path succeeds (traces the failure at severity D).
    bool Exists() const;
    bool IsDirectory() const;
    // Seconds since the epoch, or -1.
    std::int64_t GetModificationTime() const;
    // Deletes the file; a failure is reported and traced.
    bool Remove() const;
    // Creates the directory; with the flag the missing parents too. An existing
    // directory counts as success.
    bool MakeDirectory(bool recursive) const;

    // HOME, else the user's home folder from the password database. False when
    // neither gives one (the path is then empty).
    bool SetToHomeDirectory();
    // PDFTMPDIR, else TMP, else "/tmp".
    void SetToTempDirectory();

private:
    std::string m_path;
    IErrorContext* m_pErrorContext;
};

// Reports a failed file operation: an errno error with the property "file" goes to
// the context (when there is one) and becomes the thread's last error.
void ReportFileError(IErrorContext* errorContext, int errnum, const char* path);

// Enumerates the entries of a directory, skipping "." and "..", in the order the
// operating system gives them. A directory that cannot be opened has no entries.
class CFileFinder {
public:
    // The folder, a flag to skip directories, and an extension (without the dot):
    // with one, only entries whose names end in "." plus the extension.
    CFileFinder(const CFile& folder, bool skipDirectories = false, const char* extension = nullptr);
    // A pattern: a folder with an optional last component "*.ext" or "*"; a pattern
    // without a wild card names one file or folder, which is the only entry when it exists.
    explicit CFileFinder(const char* pattern);
    ~CFileFinder();
    CFileFinder(const CFileFinder&) = delete;
    CFileFinder& operator=(const CFileFinder&) = delete;

    bool HasEntry() const { return m_bHasEntry; }
    // The current entry's full path.
    const CFile& GetFile() const { return m_current; }
    bool IsDirectory() const { return m_bIsDirectory; }
    // Advances; false when there is no further entry.
    bool Next();

private:
    void Open(const char* folder);

    void* m_pDir = nullptr;
    std::string m_folder;
    std::string m_extension;
    bool m_bHasExtension = false;
    std::string m_pattern; // the wild-card pattern of the last component, or empty
    bool m_bSkipDirectories = false;
    bool m_bSingle = false;
    bool m_bHasEntry = false;
    bool m_bIsDirectory = false;
    CFile m_current;
};

} // namespace BSE
