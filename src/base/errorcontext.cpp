/*
 * Carries errors from the place that reports them to a handler, with ownership of the error object
 * moving along at each step. Contexts pass a report to their parent, and one without a parent
 * traces and drops it. A handler records the code, filters it, tells its listeners and then gives
 * the error to an observer or to its own handling. The guard classes change a handler or the
 * thread's current context for one scope and undo that in their destructors.
 */
#include "base/errorcontext.h"

#include "base/object.h"
#include "base/trace.h"

namespace BSE {

namespace {

constexpr char kComponent[] = "BSE Reporting";

thread_local IErrorContext* t_pCurrentContext = nullptr;

void TraceNotReported(const IError* error) {
    BSE_TRACE("I", kComponent, "Error 0x%08X not reported.", error->GetCode());
}

} // namespace

void IErrorContext::Report(uint32_t code, ...) {
    va_list args;
    va_start(args, code);
    OnReport(code, args);
    va_end(args);
}

CErrorHandler* CBasicErrorContext::OnGetErrorHandler() {
    if (IsNull(m_pParent)) {
        BSE_TRACE("I", kComponent, "No error context.");
        return nullptr;
    }
    return m_pParent->OnGetErrorHandler();
}

// Context details are added before the error moves up, as it may be deleted by the time the parent
// returns.
void CBasicErrorContext::OnReportError(IError* error) {
    if (IsNull(error))
        return;
    OnAddContextInfo(error);
    if (IsNull(m_pParent)) {
        TraceNotReported(error);
        DeleteError(error);
        return;
    }
    m_pParent->OnReportError(error);
}

void CBasicErrorContext::OnReport(uint32_t code, va_list args) {
    if (IsNull(m_pParent)) {
        BSE_TRACE("I", kComponent, "Message %d not reported.", static_cast<int>(code));
        return;
    }
    m_pParent->OnReport(code, args);
}

// The error is consumed even without a context, so the caller must not use or delete it
// afterwards.
void ReportError(IErrorContext* context, IError* error) {
    if (IsNull(error))
        return;
    if (IsNull(context)) {
        TraceNotReported(error);
        DeleteError(error);
        return;
    }
    context->OnReportError(error);
}

CErrorHandler* GetErrorHandler(IErrorContext* context) {
    if (IsNull(context)) {
        BSE_TRACE("I", kComponent, "No error context.");
        return nullptr;
    }
    CErrorHandler* handler = context->OnGetErrorHandler();
    return IsNull(handler) ? nullptr : handler;
}

void CErrorHandler::OnReportError(IError* error) {
    if (IsNull(error))
        return;
    OnAddContextInfo(error);
    uint32_t code = error->GetCode();
    // Recorded before the filter, so rejected codes count too. The second field is a union of
    // bits, not a code: 0x80308001 and 0x00008005 give 0x80308005.
    m_uLastCode = code;
    m_uReportedCodes |= code;
    if (!Accepts(code)) {
        DeleteError(error);
        return;
    }
    // Listeners come first because the error may be gone after the next step. An observer takes it
    // over and replaces OnHandleError, whose false answer leaves the deletion to this method.
    OnNotifyListeners(error);
    if (!IsNull(m_pObserver)) {
        m_pObserver->Notify(error);
        return;
    }
    if (!OnHandleError(error))
        DeleteError(error);
}

// A listener added during the round hears the next error first, and one removed meanwhile is still
// called in this round, so it must stay alive until then.
void CErrorHandler::OnNotifyListeners(IError* error) {
    // A listener may remove itself while it is told; walk a copy of the list.
    IErrorListener* listeners[kMaxListeners];
    int count = m_nListeners;
    for (int i = 0; i < count; ++i)
        listeners[i] = m_apListeners[i];
    for (int i = 0; i < count; ++i)
        listeners[i]->OnErrorTaken(error);
}

// Adding a listener twice succeeds without a second entry; false means null or a full list.
bool CErrorHandler::AddListener(IErrorListener* listener) {
    if (IsNull(listener))
        return false;
    for (int i = 0; i < m_nListeners; ++i)
        if (m_apListeners[i] == listener)
            return true;
    if (m_nListeners >= kMaxListeners)
        return false;
    m_apListeners[m_nListeners++] = listener;
    return true;
}

bool CErrorHandler::RemoveListener(IErrorListener* listener) {
    for (int i = 0; i < m_nListeners; ++i) {
        if (m_apListeners[i] == listener) {
            for (int j = i + 1; j < m_nListeners; ++j)
                m_apListeners[j - 1] = m_apListeners[j];
            m_apListeners[--m_nListeners] = nullptr;
            return true;
        }
    }
    return false;
}

CErrorSuppressor::CErrorSuppressor(IErrorContext* context)
    : m_pHandler(GetErrorHandler(context)), m_pPrevious(nullptr) {
    if (m_pHandler)
        m_pPrevious = m_pHandler->SetObserver(this);
}

// Restores the earlier observer only while this one is still installed, so a later replacement is
// not overwritten.
CErrorSuppressor::~CErrorSuppressor() {
    if (m_pHandler && m_pHandler->GetObserver() == this)
        m_pHandler->SetObserver(m_pPrevious);
}

void CErrorSuppressor::Notify(IError* error) { DeleteError(error); }

CErrorIndentGuard::CErrorIndentGuard(CErrorHandler* handler)
    : m_pHandler(IsNull(handler) ? nullptr : handler) {
    if (m_pHandler)
        m_pHandler->SetNestingLevel(m_pHandler->GetNestingLevel() + 1);
}

CErrorIndentGuard::~CErrorIndentGuard() {
    if (m_pHandler)
        m_pHandler->SetNestingLevel(m_pHandler->GetNestingLevel() - 1);
}

// Guards on a thread must end in reverse order, since each puts back the context it found. A null
// context hides the outer one for the scope.
CDynamicContextGuard::CDynamicContextGuard(IErrorContext* context)
    : m_pPrevious(t_pCurrentContext) {
    t_pCurrentContext = IsNull(context) ? nullptr : context;
}

CDynamicContextGuard::~CDynamicContextGuard() { t_pCurrentContext = m_pPrevious; }

IErrorContext* CDynamicContextGuard::GetCurrent() { return t_pCurrentContext; }

} // namespace BSE
