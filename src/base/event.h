// Event sources and their listeners.
#pragma once

#include "base/array.h"

namespace BSE {

template <class T> class CEventCaller;

// The base of a listener class T (which derives from CEventListener<T>): it keeps the
// callers it is registered with, without duplicates. Destroying a listener removes it from
// every caller first.
template <class T> class CEventListener {
public:
    CEventListener() = default;
    CEventListener(const CEventListener&) : CEventListener() {}
    CEventListener& operator=(const CEventListener&) { return *this; }
    virtual ~CEventListener() {
        while (m_callers.GetCount() > 0) {
            CEventCaller<T>* caller = m_callers[0];
            caller->RemoveListenerBase(this);
            if (m_callers.GetCount() > 0 && m_callers[0] == caller)
                m_callers.RemoveAt(0); // the caller did not know this listener
        }
    }

    // Appends the caller unless it is already there.
    virtual void AddCaller(CEventCaller<T>* pCaller) {
        if (m_callers.Find(pCaller) == m_callers.GetCount())
            m_callers.Add(pCaller);
    }
    // Removes the caller when it is there.
    virtual void RemoveCaller(CEventCaller<T>* pCaller) {
        int i = m_callers.Find(pCaller);
        if (i < m_callers.GetCount())
            m_callers.RemoveAt(i);
    }

    int GetCallerCount() const { return m_callers.GetCount(); }
    CEventCaller<T>* GetCaller(int i) const { return m_callers.GetAt(i); }

protected:
    CBasicArray<CEventCaller<T>*> m_callers;
};

// The base of an event source: the list of its listeners (not owned, no duplicates).
// A listener is in a caller's list exactly when the caller is in the listener's list.
// Destroying a caller removes every listener first.
template <class T> class CEventCaller {
public:
    CEventCaller() = default;
    CEventCaller(const CEventCaller&) : CEventCaller() {}
    CEventCaller& operator=(const CEventCaller&) { return *this; }
    virtual ~CEventCaller() {
        while (m_listeners.GetCount() > 0)
            RemoveListenerBase(m_listeners[0]);
    }

    // When the listener is not registered yet: tells it AddCaller and appends it.
    void AddListener(T* pListener) {
        CEventListener<T>* p = pListener;
        if (p == nullptr || m_listeners.Find(p) < m_listeners.GetCount())
            return;
        m_listeners.Reserve(m_listeners.GetCount() + 1);
        p->AddCaller(this);
        m_listeners.Add(p);
    }
    // When the listener is registered: tells it RemoveCaller and removes it.
    void RemoveListener(T* pListener) { RemoveListenerBase(pListener); }

    int GetListenerCount() const { return m_listeners.GetCount(); }
    T* GetListener(int i) const { return static_cast<T*>(m_listeners.GetAt(i)); }

    // Calls fn(listener) for each listener registered now; one that is removed meanwhile
    // (also by fn itself) is skipped.
    template <class F> void NotifyListeners(F&& fn) {
        CBasicArray<CEventListener<T>*> snapshot(m_listeners);
        for (CEventListener<T>* p : snapshot)
            if (m_listeners.Find(p) < m_listeners.GetCount())
                fn(static_cast<T*>(p));
    }

private:
    friend class CEventListener<T>;

    // By the listener's base part, which stays valid while a listener is destroyed.
    void RemoveListenerBase(CEventListener<T>* p) {
        int i = m_listeners.Find(p);
        if (i == m_listeners.GetCount())
            return;
        m_listeners.RemoveAt(i);
        p->RemoveCaller(this);
    }

    CBasicArray<CEventListener<T>*> m_listeners;
};

} // namespace BSE
