// Validates the input as a PDF file: the first byte chooses the compliance and the run
// settings (pre-analysis flags, stop at the first error, details and summary), the rest is the
// file. Afterwards the first objects of the file are compared with each other deeply.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_validator -max_total_time=120.
// fuzz-libs: validator
#include <cstddef>
#include <cstdint>
#include <vector>

#include "colour/families.h"
#include "fuzz_decode_util.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/document.h"
#include "text/fonts/font.h"
#include "validator/validator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const bool s_bInstalled = (PDF::InstallContentServices(), PDF::InstallColorSpaceFamilies(),
                                      PDF::InstallFontObjects(), true);
    (void)s_bInstalled;
    static const PDF::TPDFCompliance kCompliances[8] = {
        PDF::kCompliancePDFA1b, PDF::kCompliancePDFA1a, PDF::kCompliancePDFA2b, PDF::kCompliancePDFA2u,
        PDF::kCompliancePDFA2a, PDF::kCompliancePDFA3b, 0x1700, 0};
    const uint8_t nSettings = data[0];
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 64 << 20);
    BSE::CLimitGuard decoded(BSE::ELimit::DecodedBytes, 16 << 20);
    fuzzdecode::CSilentHandler handler;
    PDF::CDocument document(&handler);
    {
        PDF::CValidator validator(&document);
        const bool bPreAnalysis = (nSettings & 0x08) != 0;
        validator.SetMarkErrorObjects(bPreAnalysis);
        validator.m_bConversionHints = bPreAnalysis;
        validator.SetRecordFindings((nSettings & 0x20) != 0);
        validator.SetReportSummary((nSettings & 0x40) != 0);
        BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(data + 1, size - 1));
        if (validator.Open(in, PDF::CTextString(), kCompliances[nSettings & 0x07])) {
            validator.SetStopOnFirstError((nSettings & 0x10) != 0);
            validator.Validate();
            BSE::CPaletteVector flags;
            validator.TakeObjectFlags(flags);
            validator.CountTopLevelFonts();
            if (nSettings & 0x80)
                validator.Validate();
            validator.ClearFindings();
        }
        PDF::CFileImpl* pFile = document.GetFile();
        if (pFile != nullptr && document.HasCatalog()) {
            const int n = pFile->GetMainTable().GetSize() < 12 ? pFile->GetMainTable().GetSize() : 12;
            for (int a = 1; a < n; ++a)
                for (int b = a; b < n; ++b) {
                    PDF::CObjectPtr pA = pFile->GetObject(a, 0), pB = pFile->GetObject(b, 0);
                    PDF::ObjectsEqual(pA.Get(), pB.Get());
                    PDF::StringHasNul(pA.Get());
                }
        }
    }
    document.Close();
    return 0;
}
