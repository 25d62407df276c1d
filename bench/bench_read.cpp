// Reading a whole PDF file: opening, loading every object once in order and decoding every
// stream, in memory that stays flat (values are dropped once read).
//
//   bench_read FILE    opens FILE, prints the time to open (cross-reference data only),
//                      the time to read and decode everything, the object count, the
//                      decoded bytes and the peak RSS, then times "qpdf --check FILE"
//
// A large file to try it on can be made from corpus files with qpdf, for example
//   qpdf --empty --pages f.pdf f.pdf f.pdf ... -- big.pdf
#include "startup/startup.h"
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "streams/filestream.h"
#include "streams/streamerrorhandler.h"
#include "bench_process.h"

namespace {

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_read FILE\n");
        return 2;
    }
    BSE::CStreamErrorHandler handler; // no log: findings are only counted
    PDF::CFileImpl file(&handler);
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(argv[1], BSE::CFileStream::eRead));
    auto start = std::chrono::steady_clock::now();
    if (!pInput->IsValid() || !file.Open(pInput)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const double dOpen = bench::Seconds(start);
    const long nRSSOpen = bench::PeakRSSKiB();
    start = std::chrono::steady_clock::now();
    PDF::CXRefTable& table = file.GetMainTable();
    long nObjects = 0, nStreams = 0;
    long long nBytes = 0;
    static unsigned char buffer[1 << 16];
    for (int n = 1; n < table.GetSize(); ++n) {
        const PDF::CXRefEntry& e = table.GetEntry(n);
        if (e.m_nType == PDF::eXRefFree)
            continue;
        PDF::CObjectPtr pObject = file.GetObject(n, e.m_nType == PDF::eXRefInUse ? e.m_nSecond : 0);
        if (pObject.IsNull())
            continue;
        ++nObjects;
        pObject->GetValueObject();
        if (!pObject->GetStreamObject().IsNull()) {
            ++nStreams;
            BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(pObject));
            if (!pData.IsNull())
                for (std::ptrdiff_t k; (k = pData->ReadEx(buffer, sizeof buffer)) > 0;)
                    nBytes += k;
        }
        // Each object is read once: its value is dropped again, and the table releases the
        // idle handle.
        pObject->Unload();
    }
    const double dRead = bench::Seconds(start);
    std::printf("open %.3f s (peak RSS %ld KiB), read %ld objects and %ld streams (%lld decoded bytes) in %.3f s, "
                "peak RSS %ld KiB\n",
                dOpen, nRSSOpen, nObjects, nStreams, nBytes, dRead, bench::PeakRSSKiB());
    file.Close();
    start = std::chrono::steady_clock::now();
    const std::string command = std::string("qpdf --check '") + argv[1] + "' > /dev/null 2>&1";
    const int rc = std::system(command.c_str());
    std::printf("qpdf --check: %.3f s (exit %d)\n", bench::Seconds(start), rc);
    return 0;
}
