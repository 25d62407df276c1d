// The error log of the test tools: what the library reports goes to stderr.
#pragma once

#include "base/object.h"
#include "streams/filestream.h"
#include "streams/streamerrorhandler.h"

namespace tooltable {

struct SLog {
    // bAll: warnings and information are shown too, not only errors.
    explicit SLog(bool bAll = false)
        : m_pLog(new BSE::CFileStream(nullptr, BSE::CFileStream::eWriteStdErr)), m_handler(m_pLog, 1) {
        if (bAll)
            m_handler.SetThreshold(0);
    }
    BSE::CObjectPtr<BSE::CFileStream> m_pLog;
    BSE::CStreamErrorHandler m_handler;
};

} // namespace tooltable
