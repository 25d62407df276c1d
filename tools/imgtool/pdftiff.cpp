// pdftiff FILE NUM OUT.tif
//   writes the image XObject NUM of a PDF as a one-page TIFF file: the image presented as a
//   TIFF page, copied with its decoded samples into a new page and written (LZW when the
//   page names no compression).
#include <cstdio>
#include <cstdlib>

#include "command.h"
#include "images/object/image.h"
#include "images/object/tiffpage.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "pdf/document/document.h"
#include "pdf/objects/pdffile.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"
#include "streams/streamerrorhandler.h"

namespace imgtool {
namespace {

// Carries one PDF image into a TIFF file through two TIFF documents: the first wraps the image so
// that it appears as page 1, the second writes to the output file and receives a copy of that
// page. The copy is filled, given a compression, written and flushed, and only then is the output
// committed. A failure on the way returns 1 without a commit.
int PdfTiff(int argc, char** argv) {
    if (argc != 3)
        return 2;
    BSE::CObjectPtr<BSE::CFileStream> log(new BSE::CFileStream(nullptr, BSE::CFileStream::eWriteStdErr));
    BSE::CStreamErrorHandler handler(log, 1);
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> input(
        new BSE::CFileStream(argv[0], BSE::CFileStream::eRead, &handler));
    PDF::CDocument document(&handler);
    if (!input->IsValid() || !document.Open(input, PDF::CTextString(PDF::CString("")), false)) {
        std::fprintf(stderr, "imgtool: cannot open %s\n", argv[0]);
        return 1;
    }
    PDF::CObjectPtr object = document.GetFile()->GetObject(std::atoi(argv[1]), 0);
    if (object.IsNull() || !object->IsStream()) {
        std::fprintf(stderr, "imgtool: object %s is no stream\n", argv[1]);
        return 1;
    }
    PDF::CImage image(object);
    BSE::CObjectPtr<PDF::CTiffDocument> source(new PDF::CTiffDocument(image));
    BSE::CObjectPtr<TIFF::CPage> page(source->GetPage(1));
    if (!page || !page->IsValid()) {
        std::fprintf(stderr, "imgtool: object %s is no usable image\n", argv[1]);
        return 1;
    }
    BSE::CObjectPtr<BSE::COutputFileStream> output(new BSE::COutputFileStream(argv[2], &handler));
    if (!output->IsValid())
        return 1;
    bool ok = false;
    {
        // Lives in its own scope so that the page and the document are released before the output
        // stream is committed.
        BSE::CObjectPtr<TIFF::CDocument> target(new TIFF::CDocument(output, &handler, true));
        BSE::CObjectPtr<TIFF::CPage> copy(target->CreatePage());
        ok = copy->CopyFrom(page, true);
        // Set after the copy, which may bring a compression along, and before Write, which puts
        // the page into the file.
        if (ok && copy->GetCompression() == 0)
            copy->SetCompression(TIFF::eCompressionLZW);
        ok = ok && copy->Write();
        // The flush is the left operand, so it runs even after a failed write.
        ok = target->GetOutputStream()->Flush() && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "imgtool: cannot write %s\n", argv[2]);
        return 1;
    }
    return output->Commit() ? 0 : 1;
}

const ImgToolCommand kPdfTiff("pdftiff", "FILE NUM OUT.tif", PdfTiff);

}  // namespace
}  // namespace imgtool
