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

} // namespace BSE
