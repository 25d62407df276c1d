// The tracer: off unless PDF_TRACE_OUTPUT names a file that can be opened.
//
// A "%s" in that name is replaced by the local date as YYYYMMDD. Each line is appended
// as comma-separated fields under the header
// "Time,Process,Thread,Severity,Product,Component,Message"; the header is written when
// the file is empty. Time is the local time "YYYY-MM-DD hh:mm:ss.mmm", Process the
// process id, Thread the kernel thread id. A field holding a comma, a double quote or a
// line end is put in double quotes with its quotes doubled. Writers are serialised by a
// mutex within the process and by an exclusive file lock between processes.
#pragma once

#include <cstdarg>

namespace BSE {

class CTracer {
public:
    // The process-wide tracer, built on first use (the environment is read then) and
    // never destroyed, so it can be used from static initialisers and destructors.
    static CTracer& Global();
    // True when tracing is switched on; call sites test it before formatting arguments.
    static bool IsEnabled();
    // Reads PDF_TRACE_OUTPUT again and reopens the trace file (for tests).
    static void Reconfigure();

    // Severity "D", "I" or "E"; component names the area; printf-style message.
    // Never fails towards the caller; does nothing while tracing is off.
    void Trace(const char* severity, const char* component, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void TraceV(const char* severity, const char* component, const char* format, va_list args);

    // The product name written into every line.
    void SetProductName(const char* name);

private:
    CTracer();
    ~CTracer();
    CTracer(const CTracer&) = delete;
    CTracer& operator=(const CTracer&) = delete;
    struct Impl;
    Impl* m_pImpl;
};

} // namespace BSE

#define BSE_TRACE(severity, component, ...)                                                        \
    do {                                                                                           \
        if (::BSE::CTracer::IsEnabled())                                                           \
            ::BSE::CTracer::Global().Trace(severity, component, __VA_ARGS__);                      \
    } while (0)
