// The tracer: off unless PDF_TRACE_OUTPUT names a file.
#pragma once

#include <cstdarg>

namespace BSE {

class CTracer {
public:
    // The process-wide tracer, built on first use.
    static CTracer& Global();
    // True when tracing is switched on; call sites test it before formatting arguments.
    static bool IsEnabled();

    // Severity "D", "I" or "E"; component names the area; printf-style message.
    void Trace(const char* severity, const char* component, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void TraceV(const char* severity, const char* component, const char* format, va_list args);

    // The product name written into every line.
    void SetProductName(const char* name);

private:
    CTracer();
    ~CTracer();
    struct Impl;
    Impl* m_pImpl;
};

} // namespace BSE

#define BSE_TRACE(severity, component, ...)                                                        \
    do {                                                                                           \
        if (::BSE::CTracer::IsEnabled())                                                           \
            ::BSE::CTracer::Global().Trace(severity, component, __VA_ARGS__);                      \
    } while (0)
