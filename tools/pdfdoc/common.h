// What the pdfdoc commands share: the error log on stderr and opening a document.
#pragma once

#include <string>

#include "base/object.h"
#include "pdf/document/document.h"
#include "streams/filestream.h"
#include "streams/streamerrorhandler.h"
#include "../common/toollog.h"

namespace pdfdoc {

// The error log, warnings and information included.
struct SLog : tooltable::SLog {
    SLog() : tooltable::SLog(true) {}
};

// A UTF-16 text as UTF-8; empty for null.
std::string Utf8(const unsigned short* sz);
int Usage();
// The code of a PDF/A level name (pdfa-1b, ..., pdfa-3a); 0 for null. -1, told on stderr, for
// a name that is no PDF/A level.
int PdfALevel(const char* szLevel);
int Pages(int argc, char** argv);
int Dests(int argc, char** argv);
int Walk(int argc, char** argv);
int Append(int argc, char** argv);
int SigValue(int argc, char** argv);
int Copy(int argc, char** argv);
int Metadata(int argc, char** argv);
int Annots(int argc, char** argv);
// Copies a file; false (told on the log) when it cannot be read or written.
bool CopyFile(const char* szFrom, const char* szTo, SLog& log);

} // namespace pdfdoc
