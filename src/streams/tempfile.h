// A new, uniquely named temporary file opened for reading and writing; the file
// is removed when the stream is destroyed (its last reference released).
//
// The folder is PDFTMPDIR, else TMP, else "/tmp" (CFile::SetToTempDirectory);
// the file is made with mkstemp, so only its owner can read it (0600).
#pragma once

#include <string>

#include "streams/filestream.h"

namespace BSE {

class CTempFileStream : public CFileStream {
public:
    explicit CTempFileStream(IErrorContext* errorContext = nullptr);

protected:
    ~CTempFileStream() override;

private:
    struct SCreated {
        int fd;
        std::string path;
    };
    static SCreated Create(IErrorContext* errorContext);
    CTempFileStream(IErrorContext* errorContext, const SCreated& created);
};

// Creates a new file from a pattern ending in "XXXXXX" (mkostemp, close-on-exec, mode 0600):
// the open descriptor, and the name made in the pattern. A failure is reported for szReportName
// (the pattern when null) and answers -1.
int CreateUniqueFile(std::string& pattern, IErrorContext* errorContext, const char* szReportName = nullptr);

} // namespace BSE
