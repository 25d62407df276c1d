// What the pdfdoc commands share: the error log on stderr and opening a document.
#pragma once

#include <string>

#include "base/object.h"
#include "pdf/document/document.h"
#include "streams/filestream.h"
#include "streams/streamerrorhandler.h"

namespace pdfdoc {

struct SLog {
    // Warnings and information are shown too.
    SLog() : m_pLog(new BSE::CFileStream(nullptr, BSE::CFileStream::eWriteStdErr)), m_handler(m_pLog, 1) {
        m_handler.SetThreshold(0);
    }
    BSE::CObjectPtr<BSE::CFileStream> m_pLog;
    BSE::CStreamErrorHandler m_handler;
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

} // namespace pdfdoc
