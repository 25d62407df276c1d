// Placeholder until the tracer lands: tracing stays off.
#include "base/trace.h"

namespace BSE {
struct CTracer::Impl {};
CTracer::CTracer() : m_pImpl(nullptr) {}
CTracer::~CTracer() = default;
CTracer& CTracer::Global() {
    static CTracer* t = new CTracer();
    return *t;
}
bool CTracer::IsEnabled() { return false; }
void CTracer::Trace(const char*, const char*, const char*, ...) {}
void CTracer::TraceV(const char*, const char*, const char*, va_list) {}
void CTracer::SetProductName(const char*) {}
} // namespace BSE
