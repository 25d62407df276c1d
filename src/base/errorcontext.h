// Error contexts, error handlers, observers and the scoped guards over them.
//
// A context receives errors, adds the properties that place them (OnAddContextInfo)
// and passes them to its parent; the handler at the end of the chain decides by its
// threshold what it takes. An error object handed to a context belongs to it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "base/error.h"

namespace BSE {

class CErrorHandler;

// The receiver of errors.
class IErrorContext {
public:
    virtual ~IErrorContext() = default;
    // The error handler behind the context, or null.
    virtual CErrorHandler* OnGetErrorHandler() = 0;
    // Takes the error over.
    virtual void OnReportError(IError* error) = 0;
    // A message of the catalogue by code, with its printf-style arguments.
    virtual void OnReport(uint32_t code, va_list args) = 0;
    // The hook in which a context adds properties that place the error before the error
    // is passed on.
    virtual void OnAddContextInfo(IError* error) = 0;

    // Variadic front of OnReport.
    void Report(uint32_t code, ...);
};

// A context with a parent (not counted; null or a value below 4096 means none) to which
// everything is passed.
class CBasicErrorContext : public IErrorContext {
public:
    explicit CBasicErrorContext(IErrorContext* parent = nullptr) : m_pParent(parent) {}
    ~CBasicErrorContext() override = default;

    // The parent's handler; without a parent traces "No error context." and answers null.
    CErrorHandler* OnGetErrorHandler() override;
    // Calls OnAddContextInfo, then passes the error to the parent; without a parent
    // traces "Error 0x%08X not reported." and deletes it.
    void OnReportError(IError* error) override;
    // Passes the message to the parent; without a parent traces "Message %d not reported.".
    void OnReport(uint32_t code, va_list args) override;
    void OnAddContextInfo(IError*) override {}

    IErrorContext* GetParent() const { return m_pParent; }
    // Replaces the parent and answers the previous one.
    IErrorContext* SetParent(IErrorContext* parent) {
        IErrorContext* previous = m_pParent;
        m_pParent = parent;
        return previous;
    }

protected:
    IErrorContext* m_pParent;
};

// Hands the error to the context, which owns it from then on. Without a context (null or
// a pointer value below 4096) traces "Error 0x%08X not reported." and deletes the error.
void ReportError(IErrorContext* context, IError* error);

// The handler that the context's chain leads to; null, with the trace "No error
// context.", when there is none.
CErrorHandler* GetErrorHandler(IErrorContext* context);

// An observer of a handler. While it is the head of the handler's chain it receives
// every error the handler takes, and owns it. An observer keeps the head it replaced
// and puts it back when it unlinks, so observers link and unlink in strict nesting.
class IErrorObserver {
public:
    virtual void Notify(IError* error) = 0;
    virtual ~IErrorObserver() = default;
};

// A listener of a handler: told of every error the handler takes, before the error is
// handled. The error stays the handler's.
class IErrorListener {
public:
    virtual void OnErrorTaken(const IError* error) = 0;
    virtual ~IErrorListener() = default;
};

// The handler at the end of a chain of contexts. Derived handlers write the errors they
// take (OnHandleError) and the messages reported by code (OnReport).
//
// Every reported error sets the last reported code and is ORed into the reported-codes
// word (readers test its bits 31 and 15). It is taken when (code & 0x80008000) is,
// unsigned, at least the threshold: 0 takes everything, 0x8000 warnings and errors,
// 0x80000000 (the initial value) errors, 0xF0000000 nothing. A taken error is shown to
// the listeners, then goes to the head observer when there is one, else to
// OnHandleError, and is deleted unless that took it. Errors not taken are deleted.
class CErrorHandler : public IErrorContext {
public:
    CErrorHandler() = default;
    ~CErrorHandler() override = default;
    CErrorHandler(const CErrorHandler&) = delete;
    CErrorHandler& operator=(const CErrorHandler&) = delete;

    CErrorHandler* OnGetErrorHandler() override { return this; }
    void OnReportError(IError* error) override;
    void OnReport(uint32_t code, va_list args) override = 0;
    void OnAddContextInfo(IError*) override {}
    // Tells every listener of the taken error.
    virtual void OnNotifyListeners(IError* error);
    // Handles a taken error; answers true when it kept the error (it owns it then).
    virtual bool OnHandleError(IError* error) = 0;

    // True when an error of this code would be taken.
    bool Accepts(uint32_t code) const { return (code & kErrorCodeSeverityBits) >= m_uThreshold; }

    uint32_t GetThreshold() const { return m_uThreshold; }
    void SetThreshold(uint32_t threshold) { m_uThreshold = threshold; }
    uint32_t GetLastCode() const { return m_uLastCode; }
    void SetLastCode(uint32_t code) { m_uLastCode = code; }
    uint32_t GetReportedCodes() const { return m_uReportedCodes; }
    void SetReportedCodes(uint32_t codes) { m_uReportedCodes = codes; }
    void AddReportedCodes(uint32_t codes) { m_uReportedCodes |= codes; }

    // The nesting level indents the log.
    int32_t GetNestingLevel() const { return m_iNestingLevel; }
    void SetNestingLevel(int32_t level) { m_iNestingLevel = level; }
    bool IsAtLineStart() const { return m_bAtLineStart; }
    void SetAtLineStart(bool atLineStart) { m_bAtLineStart = atLineStart; }

    // The head of the observer chain, or null. SetObserver answers the previous head.
    IErrorObserver* GetObserver() const { return m_pObserver; }
    IErrorObserver* SetObserver(IErrorObserver* observer) {
        IErrorObserver* previous = m_pObserver;
        m_pObserver = observer;
        return previous;
    }

    // Listeners are not owned; a listener is in the list at most once. Answers false
    // when there is no room for another listener or it is not in the list.
    bool AddListener(IErrorListener* listener);
    bool RemoveListener(IErrorListener* listener);
    int GetListenerCount() const { return m_nListeners; }

protected:
    static constexpr int kMaxListeners = 8;

    uint32_t m_uLastCode = 0;
    uint32_t m_uThreshold = kErrorCodeErrorBit;
    uint32_t m_uReportedCodes = 0;
    int32_t m_iNestingLevel = 0;
    bool m_bAtLineStart = true;
    IErrorObserver* m_pObserver = nullptr;
    IErrorListener* m_apListeners[kMaxListeners] = {};
    int m_nListeners = 0;
};

// While it lives, errors taken by the handler that the context's chain leads to are
// dropped instead of handled (the contexts on the way still see them). With no handler
// ("No error context." is traced) it suppresses nothing.
class CErrorSuppressor : public IErrorObserver {
public:
    explicit CErrorSuppressor(IErrorContext* context);
    ~CErrorSuppressor() override;
    void Notify(IError* error) override;

    CErrorSuppressor(const CErrorSuppressor&) = delete;
    CErrorSuppressor& operator=(const CErrorSuppressor&) = delete;

private:
    CErrorHandler* m_pHandler;
    IErrorObserver* m_pPrevious;
};

// Raises the handler's nesting level by one while it lives (nothing for a null handler).
class CErrorIndentGuard {
public:
    explicit CErrorIndentGuard(CErrorHandler* handler);
    ~CErrorIndentGuard();

    CErrorIndentGuard(const CErrorIndentGuard&) = delete;
    CErrorIndentGuard& operator=(const CErrorIndentGuard&) = delete;

private:
    CErrorHandler* m_pHandler;
};

// Makes the context the calling thread's current error context while it lives and puts
// the previous one back when it ends.
class CDynamicContextGuard {
public:
    explicit CDynamicContextGuard(IErrorContext* context);
    ~CDynamicContextGuard();

    // The calling thread's current error context, or null.
    static IErrorContext* GetCurrent();

    CDynamicContextGuard(const CDynamicContextGuard&) = delete;
    CDynamicContextGuard& operator=(const CDynamicContextGuard&) = delete;

private:
    IErrorContext* m_pPrevious;
};

} // namespace BSE
