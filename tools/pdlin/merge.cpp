// pdlin merge OUT IN... [--encrypt R U O]: every page of the inputs, in order, with the named
// destinations of their pages (the first input naming one wins), into a new file OUT,
// encrypted with revision R (2, 3, 4, 6) and the passwords when asked. Form fields of one full
// name are joined into one field, the forms' default fonts collected.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "linearizer/pdform.h"
#include "linearizer/pdinputdoc.h"
#include "linearizer/pdldriver.h"
#include "linearizer/pdoutputdoc.h"
#include "pdf/objects/string.h"

namespace {

bool NeedsAppearances(PDFInput& input) {
    PDObjHolder root(&input, input.Root());
    PDValue* form = root.Get() != nullptr && root->Value() != nullptr && root->Value()->Type() == PDValue::eDictionary
                        ? root->Value()->Dict()->Get("/AcroForm")
                        : nullptr;
    PDObjHolder holder(&input, form != nullptr && form->Type() == PDValue::eReference ? form->Number() : 0);
    if (form != nullptr && form->Type() == PDValue::eReference)
        form = holder.Get() != nullptr ? holder->Value() : nullptr;
    const PDValue* need = form != nullptr && form->Type() == PDValue::eDictionary
                              ? form->Dict()->Get("NeedAppearances")
                              : nullptr;
    return need != nullptr && need->Text() == "true";
}

} // namespace

bool ApplyOutputEncryption(PDFOutput& output, const SPDLRewrite& job) {
    if (!job.m_encrypt)
        return true;
    const std::string& owner = job.m_ownerPassword.empty() ? job.m_userPassword : job.m_ownerPassword;
    return output.SetOutputEncryption(
        PDF::CString(job.m_userPassword.data(), static_cast<int>(job.m_userPassword.size())),
        PDF::CString(owner.data(), static_cast<int>(owner.size())), job.m_permissions, job.m_keyBits,
        job.m_method.c_str());
}

int MergeCommand(int argc, char** argv, int a) {
    if (argc - a < 2) {
        std::fprintf(stderr, "usage: pdlin merge OUT IN... [--encrypt R U O]\n");
        return 2;
    }
    const char* out = argv[a];
    std::vector<const char*> inputs;
    SPDLRewrite job;
    for (int i = a + 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--encrypt") == 0) {
            if (i + 3 >= argc || !PDLSetEncryption(job, std::atoi(argv[i + 1]), argv[i + 2], argv[i + 3])) {
                std::fprintf(stderr, "pdlin: --encrypt needs a revision (2, 3, 4, 6) and two passwords\n");
                return 2;
            }
            i += 3;
        } else {
            inputs.push_back(argv[i]);
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: pdlin merge OUT IN... [--encrypt R U O]\n");
        return 2;
    }
    std::vector<std::unique_ptr<PDFInput>> open;
    for (const char* path : inputs) {
        auto input = std::make_unique<PDFInput>();
        input->m_allowVersion2 = true;
        if (!input->Open(path, 0, "")) {
            std::fprintf(stderr, "pdlin: %s: error %d: %s\n", path, input->Error(),
                         PDErrorText(input->Error()));
            return 1;
        }
        open.push_back(std::move(input));
    }
    PDFOutput output;
    if (!output.OpenOutput(out)) {
        std::fprintf(stderr, "pdlin: %s: error %d: %s\n", out, output.Error(), PDErrorText(output.Error()));
        return 1;
    }
    bool ok = ApplyOutputEncryption(output, job);
    int error = 0;
    bool needAppearances = false;
    for (std::size_t i = 0; ok && i < open.size(); ++i) {
        ok = open[i]->CopyPages(&output, 1, -1);
        if (ok) {
            open[i]->CopyNamedDests(&output);
            CopyFormResources(*open[i], output, nullptr);
            if (NeedsAppearances(*open[i]) && !needAppearances) {
                output.AddFormExtra("/NeedAppearances", "true");
                needAppearances = true;
            }
        }
        else
            error = output.Error() != 0 ? output.Error() : open[i]->Error();
    }
    const bool closed = output.Close();
    if (!ok || !closed) {
        const int e = error != 0 ? error : output.Error();
        std::fprintf(stderr, "pdlin: error %d: %s\n", e, PDErrorText(e));
        std::remove(out);
        return 1;
    }
    return 0;
}
