// Reference-counted objects and the smart pointer over them.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "base/memory.h"

namespace BSE {

// A pointer value below this counts as null and is never dereferenced.
constexpr std::uintptr_t kNullPointerLimit = 4096;

template <class T> inline bool IsNull(const T* p) {
    return reinterpret_cast<std::uintptr_t>(p) < kNullPointerLimit;
}

// The reference-counting interface; virtual base of nearly every class.
class IObject {
public:
    virtual IObject* AddRef() = 0;
    virtual void Release() = 0;
    virtual bool IsValid() const = 0;
    virtual int GetRefCount() const = 0;
    virtual ~IObject() = default;
};

// The usual implementation: a plain count that starts at 0; the object deletes
// itself when the count falls from 1 to 0. Allocation failure throws the
// out-of-memory error (CThrowingNew).
class CObject : public virtual IObject, public CThrowingNew {
public:
    CObject() = default;
    CObject(const CObject&) : m_nRefCount(0) {}
    CObject& operator=(const CObject&) { return *this; }

    IObject* AddRef() override {
        ++m_nRefCount;
        return this;
    }
    void Release() override {
        if (--m_nRefCount == 0)
            delete this;
    }
    // Default: traces "BSE Object: IsValid() not implemented." and answers false.
    bool IsValid() const override;
    int GetRefCount() const override { return m_nRefCount; }

protected:
    ~CObject() override = default;

private:
    int m_nRefCount = 0;
};

// The variant with an atomic count, for objects shared between threads.
class CThreadSafeObject : public virtual IObject, public CThrowingNew {
public:
    CThreadSafeObject() = default;
    CThreadSafeObject(const CThreadSafeObject&) : m_nRefCount(0) {}
    CThreadSafeObject& operator=(const CThreadSafeObject&) { return *this; }

    IObject* AddRef() override {
        m_nRefCount.fetch_add(1, std::memory_order_relaxed);
        return this;
    }
    void Release() override {
        if (m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    bool IsValid() const override;
    int GetRefCount() const override { return m_nRefCount.load(std::memory_order_relaxed); }

protected:
    ~CThreadSafeObject() override = default;

private:
    std::atomic<int> m_nRefCount{0};
};

// Holds one counted reference. Pointer values below 4096 count as null.
template <class T> class CObjectPtr {
public:
    CObjectPtr() = default;
    CObjectPtr(T* p) : m_p(p) { Acquire(); }
    CObjectPtr(const CObjectPtr& o) : m_p(o.m_p) { Acquire(); }
    CObjectPtr(CObjectPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    template <class U> CObjectPtr(const CObjectPtr<U>& o) : m_p(o.Get()) { Acquire(); }
    ~CObjectPtr() { Drop(); }

    CObjectPtr& operator=(T* p) {
        if (!BSE::IsNull(p))
            static_cast<IObject*>(p)->AddRef();
        T* old = m_p;
        m_p = p;
        if (!BSE::IsNull(old))
            static_cast<IObject*>(old)->Release();
        return *this;
    }
    CObjectPtr& operator=(const CObjectPtr& o) { return *this = o.m_p; }
    CObjectPtr& operator=(CObjectPtr&& o) noexcept {
        if (this != &o) {
            Drop();
            m_p = o.m_p;
            o.m_p = nullptr;
        }
        return *this;
    }

    T* Get() const { return BSE::IsNull(m_p) ? nullptr : m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    operator T*() const { return Get(); }
    explicit operator bool() const { return !BSE::IsNull(m_p); }
    bool IsNull() const { return BSE::IsNull(m_p); }

    // Gives up the reference without releasing it; the caller owns it.
    T* Detach() {
        T* p = Get();
        m_p = nullptr;
        return p;
    }
    // Takes over a reference the caller already holds.
    void Attach(T* p) {
        Drop();
        m_p = p;
    }

private:
    void Acquire() {
        if (!BSE::IsNull(m_p))
            static_cast<IObject*>(m_p)->AddRef();
    }
    void Drop() {
        if (!BSE::IsNull(m_p))
            static_cast<IObject*>(m_p)->Release();
        m_p = nullptr;
    }
    T* m_p = nullptr;
};

} // namespace BSE
