/*
 * Creates uniquely named files and makes sure their paths can be found by a signal handler while
 * they are open. A temporary stream is made in one step that creates the file and enters its path
 * in a fixed table, and its destructor closes, unlinks and then leaves the table. The table is
 * shared by the whole process and changed only by atomic operations.
 */
#include "streams/tempfile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "streams/file.h"

namespace BSE {

namespace {

// The paths of the open temporary files (RemoveOpenTemporaryFiles). A slot changes with the
// signals blocked in the thread, so that a handler running there never reads a path while it
// is freed.
constexpr int kOpenSlots = 64;
// Null marks a free slot; any other entry is a strdup copy owned by the table.
std::atomic<char*> g_openTemporaries[kOpenSlots];

} // namespace

int KeepOpenTemporary(const std::string& path) {
    char* copy = ::strdup(path.c_str());
    if (copy == nullptr)
        return -1;
    {
        const CSignalsBlocked blocked;
        for (int i = 0; i < kOpenSlots; ++i) {
            // Set anew for each slot, since a failed exchange overwrites it with the pointer found
            // there.
            char* expected = nullptr;
            if (g_openTemporaries[i].compare_exchange_strong(expected, copy))
                return i;
        }
    }
    // All 64 slots are taken: the file stays usable, but no handler knows it.
    std::free(copy);
    return -1;
}

void DropOpenTemporary(int& slot) {
    if (slot < 0)
        return;
    char* old;
    {
        const CSignalsBlocked blocked;
        // The pointer leaves the table before the copy is freed. Setting the slot to -1 afterwards
        // makes a second call do nothing.
        old = g_openTemporaries[slot].exchange(nullptr);
    }
    std::free(old);
    slot = -1;
}

// Slots are neither cleared nor freed, as freeing memory is not allowed in a signal handler.
void RemoveOpenTemporaryFiles() {
    for (std::atomic<char*>& slot : g_openTemporaries) {
        const char* path = slot.load();
        if (path != nullptr)
            (void)::unlink(path);
    }
}

CTempFileStream::SCreated CTempFileStream::Create(IErrorContext* errorContext) {
    CFile folder;
    folder.SetToTempDirectory();
    folder.Append("pdfa-XXXXXX");
    std::string name = folder.GetPath();
    // A signal handler that removes the open temporary files knows this one from its creation on.
    const CSignalsBlocked blocked;
    const int fd = CreateUniqueFile(name, errorContext);
    if (fd < 0)
        return {-1, std::string(), -1};
    // KeepOpenTemporary blocks signals too, but restores the mask it found, so they stay blocked
    // until this scope ends.
    return {fd, name, KeepOpenTemporary(name)};
}

int CreateUniqueFile(std::string& pattern, IErrorContext* errorContext, const char* szReportName) {
    // mkostemp writes the name into its argument, so it gets a terminated copy; the pattern
    // changes only on success and can still be reported on failure.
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

// Takes the finished result, because the base needs the descriptor and path while the member needs
// the slot of the same file.
CTempFileStream::CTempFileStream(IErrorContext* errorContext, const SCreated& created)
    : CFileStream(created.fd, created.path.c_str(), true, errorContext), m_nOpenSlot(created.openSlot) {}

CTempFileStream::~CTempFileStream() {
    const char* name = GetName();
    // Copied before Close, so that the unlink does not depend on the name outliving the open file.
    // It is empty when there is no name.
    const std::string path = name != nullptr ? name : "";
    Close();
    if (!path.empty())
        ::unlink(path.c_str());
    // Last, so that a handler running before the unlink still finds the path.
    DropOpenTemporary(m_nOpenSlot);
}

} // namespace BSE
