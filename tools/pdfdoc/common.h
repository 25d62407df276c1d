// What the pdfdoc commands share: the error log on stderr and opening a document.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// While it lives, each code the log takes is printed once on stdout as "check 0x%08X", so a
// caller can tell the codes of one phase (the content checks) from those of opening the file.
class CCheckCodes : public BSE::IErrorListener {
public:
    explicit CCheckCodes(SLog& log) : m_handler(log.m_handler) { m_handler.AddListener(this); }
    ~CCheckCodes() override { m_handler.RemoveListener(this); }
    CCheckCodes(const CCheckCodes&) = delete;
    CCheckCodes& operator=(const CCheckCodes&) = delete;

    void OnErrorTaken(const BSE::IError* error) override {
        const uint32_t code = error->GetCode();
        if (std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end())
            return;
        m_codes.push_back(code);
        std::printf("check 0x%08X\n", static_cast<unsigned>(code));
    }

private:
    BSE::CErrorHandler& m_handler;
    std::vector<uint32_t> m_codes;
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
