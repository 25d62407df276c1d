// Opens the input as a document and loads its form-field tree (classification, the repairs of
// buttons and choices, widgets and their pages), reads and sets every terminal field's value
// and writes the fields back, all in memory; then opens the same bytes as an FDF file.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_formfields -max_total_time=120 CORPUS.
// fuzz-libs: schema annotations validator pdf_content images_object text_fonts pdf_document colour pdf_objects streams base
#include <cstddef>
#include <cstdint>

#include "annotations/annotation.h"
#include "annotations/fdf.h"
#include "annotations/formfield.h"
#include "fuzz_decode_util.h"
#include "pdf/document/document.h"
#include "schema/formclassify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 64 << 20);
    BSE::CLimitGuard decoded(BSE::ELimit::DecodedBytes, 16 << 20);
    fuzzdecode::CSilentHandler handler;
    PDF::InstallAnnotationServices();
    PDF::InstallFormFieldServices();
    CTX::InstallFormFieldClassification();
    {
        PDF::CDocument document(&handler);
        BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(data, size));
        if (document.Open(in, PDF::CTextString(), false)) {
            if (PDF::CFormFieldRoot* pRoot = document.GetFormFields(false)) {
                int n = 0;
                pRoot->ForEachTerminal([&](PDF::CFormField* p) {
                    if (++n > 2000)
                        return;
                    auto* t = static_cast<PDF::CTerminalFormField*>(p);
                    const std::u16string value = t->GetValueText();
                    t->GetFullName();
                    t->SetValueText(u"Off");
                    t->SetValueText(value);
                    t->GetDefaultAppearance();
                    t->SetFontSize(10);
                    t->WriteEntries(); // the DA text rebuilt from its parsed state
                });
                pRoot->GetFontSize();
                pRoot->GetDefaultAppearance();
                pRoot->WriteEntries();
            }
        }
    }
    FDF::CFile fdf(&handler);
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(data, size));
    if (fdf.Open(in, false))
        fdf.Close();
    return 0;
}
