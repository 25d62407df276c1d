// tiffcopy IN.tif N OUT.tif
//   copies page N (1-based) of a TIFF file into a new TIFF file without decoding it: the
//   strips or tiles, every tag, and a new directory (PageNumber 0), in the byte order of
//   the source.
#include <cstdio>
#include <cstdlib>

#include "command.h"
#include "images/tiff/dictionary.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"
#include "streams/streamerrorhandler.h"

namespace imgtool {
namespace {

int TiffCopy(int argc, char** argv) {
    if (argc != 3)
        return 2;
    BSE::CObjectPtr<BSE::CFileStream> log(new BSE::CFileStream(nullptr, BSE::CFileStream::eWriteStdErr));
    BSE::CStreamErrorHandler handler(log, 1);
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> input(new BSE::CFileStream(argv[0], BSE::CFileStream::eRead, &handler));
    BSE::CObjectPtr<TIFF::CDocument> source(new TIFF::CDocument(input, &handler, false));
    TIFF::CPage* page = source->IsValid() ? source->GetPage(std::atoi(argv[1])) : nullptr;
    if (page == nullptr) {
        std::fprintf(stderr, "imgtool: no page %s in %s\n", argv[1], argv[0]);
        return 1;
    }
    BSE::CObjectPtr<BSE::COutputFileStream> output(new BSE::COutputFileStream(argv[2], &handler));
    if (!output->IsValid())
        return 1;
    bool ok = false;
    {
        // The new file keeps the source's byte order, so compressed samples of any depth
        // copy unchanged.
        const bool bigEndian = source->GetInputStream()->m_bBigEndian;
        BSE::CObjectPtr<TIFF::CDocument> target(new TIFF::CDocument(output, &handler, true, bigEndian));
        TIFF::CDictionary copy(&handler);
        ok = copy.Copy(page->GetDictionary(), target->GetOutputStream(), source->GetInputStream(), 0) &&
             target->UpdateIFDOffset(copy.GetOffset());
        ok = target->GetOutputStream()->Flush() && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "imgtool: cannot copy page %s\n", argv[1]);
        return 1;
    }
    return output->Commit() ? 0 : 1;
}

const ImgToolCommand kTiffCopy("tiffcopy", "IN.tif N OUT.tif", TiffCopy);

}  // namespace
}  // namespace imgtool
