/*
 * Turns a command line into SArgs, opens the document it names with its password, and formats
 * numbers for the printed lines.
 */
#include "common.h"

#include <cstdlib>

#include "../common/commandtable.h"

namespace pdfcontent {

bool SArgs::Read(int argc, char** argv) {
    // Starts at 0 because argv holds only the command's own arguments; a "-p" in last place has no
    // value and is refused.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            m_szPassword = argv[++i];
        else if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc)
            m_nPage = std::atoi(argv[++i]);
        else if (argv[i][0] != '-' && m_szFile == nullptr)
            m_szFile = argv[i];
        else
            return false;
    }
    return m_szFile != nullptr;
}

bool OpenDocument(PDF::CDocument& document, BSE::CFileStream*& pInput, const SArgs& args, SLog& log) {
    (void)log;
    if (pInput == nullptr || !pInput->IsValid())
        return false;
    return document.Open(pInput, PDF::CTextString(PDF::CString(args.m_szPassword)), false);
}

std::string Num(double d) {
    // Catches negative zero and NaN too, which printf would write as "-0" and "nan".
    if (d == 0 || !(d == d))
        return "0";
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.10g", d);
    return sz;
}

} // namespace pdfcontent
