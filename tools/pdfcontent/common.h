// What the pdfcontent commands share: the error log on stderr, opening a document, numbers.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "base/object.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/document.h"
#include "streams/filestream.h"
#include "streams/streamerrorhandler.h"
#include "../common/commandtable.h"
#include "../common/toollog.h"

namespace pdfcontent {

using SRegister = tooltable::CRegisteredCommand;

// The error log, warnings and information included.
struct SLog : tooltable::SLog {
    SLog() : tooltable::SLog(true) {}
};

// FILE [-p PASSWORD] [--page N]: false for a wrong command line.
struct SArgs {
    const char* m_szFile = nullptr;
    const char* m_szPassword = "";
    int m_nPage = 0;
    bool Read(int argc, char** argv);
};

// Opens the document (services installed first); false when it does not open.
bool OpenDocument(PDF::CDocument& document, BSE::CFileStream*& pInput, const SArgs& args, SLog& log);

// A number in plain notation with up to 10 significant digits.
std::string Num(double d);

} // namespace pdfcontent
