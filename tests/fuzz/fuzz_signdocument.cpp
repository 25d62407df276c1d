// The stand-alone signing run over hostile inputs: the input taken as a whole file, or as the
// value of a signature field and the samples of an image drawn on a page; its fields are
// collected for removal, templates searched and the document written (no signature handler).
// fuzz-libs: signer
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "converter/signer/signer.h"
#include "fuzz_page_util.h"
#include "streams/memorystream.h"

namespace {

std::string MakeSignatureInput(const std::string& data) {
    using fuzzpage::Stream;
    const std::string half = data.substr(0, data.size() / 2);
    return fuzzpage::WritePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] /SigFlags 3 >> /Perms << /DocMDP 6 0 R >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] /Contents 7 0 R "
        "/Resources << /XObject << /Im0 8 0 R >> >> >>",
        "<< /FT /Sig /T (Signature1) /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R /V 6 0 R >>",
        "<< /FT /Sig /T (Signature2) " + half + " >>",
        "<< /Type /Sig /Contents <3082> /ByteRange [0 10 20 30] " + data + " >>",
        Stream("", "q 20 0 0 20 10 10 cm /Im0 Do Q"),
        Stream("/Type /XObject /Subtype /Image /Width 16 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB", data),
    });
}

void Run(const std::string& pdf) {
    fuzzpage::CQuiet quiet;
    PDF::CSigner signer(&quiet);
    BSE::CObjectPtr<BSE::CMemoryStream> pInput(new BSE::CMemoryStream(pdf.data(), pdf.size()));
    if (!signer.OpenInput(pInput.Get(), PDF::CString()))
        return;
    for (int i = 0, n = std::min(signer.GetInputFieldCount(), 8); i < n; ++i) {
        std::unique_ptr<CSignatureSettings> p(signer.GetInputFieldSettings(i));
        if (p)
            signer.ValidateSignature(p.get());
    }
    signer.CollectSignatures(3);
    signer.SetSignTemplates(true);
    BSE::CObjectPtr<BSE::CMemoryStream> pOutput(new BSE::CMemoryStream());
    signer.SignDocument(pOutput.Get(), PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr);
    signer.CloseInput();
    signer.Reset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.compare(0, 4, "%PDF") == 0)
        Run(bytes);
    else
        Run(MakeSignatureInput(bytes));
    return 0;
}
