// pdlin copy IN OUT FIRST LAST --tree|--index|--by-tree [-p PW] [--annots] [--encrypt R U O]: the pages
// FIRST..LAST (from 1, LAST -1 for the last page) of IN with the objects they use, their form
// fields and the named destinations of the copied pages, into a new file OUT; with --annots
// the annotations are read back and added to the copied pages anew; with --merge-fonts the
// subsets of one simple font share their widths; --encrypt as for merge. The walk: --tree
// keeps the page tree's structure (pages outside the range pruned), --index copies the pages
// one by one by index and --by-tree the same flattened pages in the order of a tree walk.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "linearizer/pdannot.h"
#include "linearizer/pdform.h"
#include "linearizer/pdinputdoc.h"
#include "linearizer/pdldriver.h"
#include "linearizer/pdoutputdoc.h"

bool ApplyOutputEncryption(PDFOutput& output, const SPDLRewrite& job);

int CopyCommand(int argc, char** argv, int a) {
    if (argc - a < 5) {
        std::fprintf(stderr, "usage: pdlin copy IN OUT FIRST LAST --tree|--index|--by-tree [-p PW] [--annots] [--merge-fonts] [--encrypt R U O]\n");
        return 2;
    }
    const char* in = argv[a];
    const char* out = argv[a + 1];
    const int first = std::atoi(argv[a + 2]);
    const int last = std::atoi(argv[a + 3]);
    const char* password = "";
    int order = 0; // 1 tree, 2 index, 3 by tree
    bool annots = false;
    bool mergeFonts = false;
    SPDLRewrite job;
    for (int i = a + 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tree") == 0) {
            order = 1;
        } else if (std::strcmp(argv[i], "--index") == 0) {
            order = 2;
        } else if (std::strcmp(argv[i], "--by-tree") == 0) {
            order = 3;
        } else if (std::strcmp(argv[i], "--encrypt") == 0) {
            if (i + 3 >= argc || !PDLSetEncryption(job, std::atoi(argv[i + 1]), argv[i + 2], argv[i + 3])) {
                std::fprintf(stderr, "pdlin: --encrypt needs a revision (2, 3, 4, 6) and two passwords\n");
                return 2;
            }
            i += 3;
        } else if (std::strcmp(argv[i], "--annots") == 0) {
            annots = true;
        } else if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc) {
            password = argv[++i];
        } else if (std::strcmp(argv[i], "--merge-fonts") == 0) {
            mergeFonts = true;
        } else {
            std::fprintf(stderr, "pdlin: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (order == 0) {
        std::fprintf(stderr, "pdlin: copy needs --tree, --index or --by-tree\n");
        return 2;
    }
    std::unique_ptr<PDFInput> owned(annots ? static_cast<PDFInput*>(new PDAnnotCopyInput) : new PDFInput);
    PDFInput& input = *owned;
    input.m_allowVersion2 = true;
    if (!input.Open(in, 0, password)) {
        std::fprintf(stderr, "pdlin: error %d: %s\n", input.Error(), PDErrorText(input.Error()));
        return 1;
    }
    PDFOutput output;
    if (!output.OpenOutput(out)) {
        std::fprintf(stderr, "pdlin: %s: error %d: %s\n", out, output.Error(), PDErrorText(output.Error()));
        return 1;
    }
    output.SetKeepFonts(!mergeFonts);
    auto copy = [&]() {
        switch (order) {
        case 1:
            return input.CopyPageTree(&output, first, last);
        case 2:
            return input.CopyPagesByIndex(&output, first, last);
        default:
            return input.CopyPagesByTree(&output, first, last);
        }
    };
    const bool copied = ApplyOutputEncryption(output, job) && copy();
    if (copied) {
        input.CopyNamedDests(&output);
        CopyFormResources(input, output, nullptr);
    }
    const int error = output.Error() != 0 ? output.Error() : input.Error();
    const bool closed = output.Close();
    if (!copied || !closed) {
        const int e = output.Error() != 0 ? output.Error() : error;
        std::fprintf(stderr, "pdlin: error %d: %s\n", e, PDErrorText(e));
        std::remove(out);
        return 1;
    }
    return 0;
}
