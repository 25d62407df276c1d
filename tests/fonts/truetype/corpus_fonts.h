// The embedded TrueType and OpenType font programs of the corpus PDFs, for the tests of
// the font formats and the font programs.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdf/objects/object.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/xreftable.h"
#include "streams/filestream.h"
#include "streams/streamerrorhandler.h"

namespace corpusfonts {

// The PDF files of the corpus samples and veraPDF folders, sorted.
inline std::vector<std::string> CorpusPdfs() {
    std::vector<std::string> pdfs;
    std::error_code ec;
    for (const char* sub : {"/corpus/samples", "/corpus/verapdf"}) {
        for (auto it = std::filesystem::recursive_directory_iterator(std::string(PDFA_SHARED_DIR) + sub, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            if (it->path().extension() == ".pdf")
                pdfs.push_back(it->path().string());
        }
    }
    std::sort(pdfs.begin(), pdfs.end());
    return pdfs;
}

// Writes every FontFile2 stream (and, with openType, every FontFile3 stream of subtype
// OpenType) of a PDF into the folder as fontN.bin; answers the number written.
inline int ExtractFontStreams(const std::string& pdf, const std::string& dir, int& counter, bool openType) {
    BSE::CStreamErrorHandler handler;
    PDF::CFileImpl file(&handler);
    BSE::CObjectPtr<BSE::CFileStream> input(new BSE::CFileStream(pdf.c_str(), BSE::CFileStream::eRead));
    if (!input->IsValid() || !file.Open(input))
        return 0;
    int written = 0;
    if (!file.IsEncrypted()) {
        PDF::CXRefTable& table = file.GetMainTable();
        for (int n = 1; n < table.GetSize(); ++n) {
            const PDF::CXRefEntry& e = table.GetEntry(n);
            if (e.m_nType == PDF::eXRefFree)
                continue;
            PDF::CObjectPtr object = file.GetObject(n, e.m_nType == PDF::eXRefInUse ? e.m_nSecond : 0);
            PDF::CObjectPtr value = object.IsNull() ? PDF::CObjectPtr() : object->GetValueObject();
            if (value.IsNull() || !value->IsDictionary() || !PDF::IsName(value["Type"], "FontDescriptor"))
                continue;
            PDF::CObjectPtr font = value["FontFile2"];
            if (font.IsNull() && openType) {
                font = value["FontFile3"];
                if (!font.IsNull() && !PDF::IsName(font["Subtype"], "OpenType"))
                    font = PDF::CObjectPtr();
            }
            if (font.IsNull())
                continue;
            BSE::CObjectPtr<PDF::IByteStream> data(PDF::GetDecodedStream(font));
            if (data.IsNull() || !data->IsValid())
                continue;
            std::vector<unsigned char> bytes;
            if (!data->ReadToBuffer(bytes) || bytes.size() < 12)
                continue;
            std::ofstream out(dir + "/font" + std::to_string(counter++) + ".bin", std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            ++written;
        }
    }
    file.Close();
    return written;
}

} // namespace corpusfonts
