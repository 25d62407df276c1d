#include "streams/tempfile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "streams/file.h"

namespace BSE {

CTempFileStream::SCreated CTempFileStream::Create(IErrorContext* errorContext) {
    CFile folder;
    folder.SetToTempDirectory();
    folder.Append("pdfa-XXXXXX");
    std::string name = folder.GetPath();
    const int fd = CreateUniqueFile(name, errorContext);
    if (fd < 0)
        return {-1, std::string()};
    return {fd, name};
}

int CreateUniqueFile(std::string& pattern, IErrorContext* errorContext, const char* szReportName) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        ReportFileError(errorContext, errno, szReportName != nullptr ? szReportName : pattern.c_str());
        return -1;
    }
    pattern = name.data();
    return fd;
}

CTempFileStream::CTempFileStream(IErrorContext* errorContext)
    : CTempFileStream(errorContext, Create(errorContext)) {}

CTempFileStream::CTempFileStream(IErrorContext* errorContext, const SCreated& created)
    : CFileStream(created.fd, created.path.c_str(), true, errorContext) {}

CTempFileStream::~CTempFileStream() {
    const char* name = GetName();
    const std::string path = name != nullptr ? name : "";
    Close();
    if (!path.empty())
        ::unlink(path.c_str());
}

} // namespace BSE
