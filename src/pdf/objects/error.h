// The error object of the PDF layers and the recorder that collects errors of a handler.
#pragma once

#include <cstdint>

#include "base/array.h"
#include "base/error.h"
#include "base/errorcontext.h"

namespace PDF {

// An error with a message code and, when the failure concerns one object, the object's number
// as the integer property "Object No.". Its clone is a BSE::CError with the same code and
// properties.
class CError : public BSE::CError {
public:
    // Adds "Object No." when the object number is not 0.
    explicit CError(uint32_t nCode, int nObjNumber = 0);
    CError(const CError& other) = default;
};

// One record of a CErrorRecorder: the errors that share its key (code, page, message, file)
// folded into one with a count.
struct CErrorRecord {
    int m_nIndex;                // arrival number: the number of records when it was made
    unsigned short* m_szMessage; // the message text, owned
    uint32_t m_nCode;
    unsigned short* m_szContextDesc; // the "ContextDesc" property, owned, may be null
    int m_nPage;                     // the "Page No." property, 0 when absent
    int m_nObject;                   // the "Object No." property, 0 when absent
    int m_nCount;                    // errors folded into the record
    unsigned short* m_szFile;        // the "File" property, "(null)" when absent, owned
};

// Collects the errors that a handler takes while the recorder is attached (it is then the
// handler's forward target), folding repeated errors into one record. The records are kept
// sorted by key while errors arrive (binary search), or by arrival after Sort(1).
class CErrorRecorder : public BSE::IErrorObserver {
public:
    enum EOrder { eUnsorted = 0, eByArrival = 1, eByKey = 2 };

    explicit CErrorRecorder(BSE::CErrorHandler* pHandler);
    // Detaches when attached, then frees the records.
    ~CErrorRecorder() override;
    CErrorRecorder(const CErrorRecorder&) = delete;
    CErrorRecorder& operator=(const CErrorRecorder&) = delete;

    // Takes the error over, files it and deletes it.
    virtual void OnError(BSE::IError* pError);
    // When not attached, becomes the handler's forward target (remembering the one before).
    virtual bool Attach();
    // When attached, puts the remembered target back.
    virtual void Detach();

    void Notify(BSE::IError* pError) override { OnError(pError); }

    // Sorts by arrival (1) or, for any other value, by key, and remembers the order.
    void Sort(int nOrder);
    void Clear();
    // Moves every record of the other recorder behind this one's, adding this recorder's former
    // record count to each moved index; the other is left empty and the order becomes 0.
    void Append(CErrorRecorder& other);

    bool IsAttached() const { return m_bAttached; }
    int GetOrder() const { return m_nOrder; }
    int GetRecordCount() const { return m_records.GetCount(); }
    const CErrorRecord* GetRecord(int i) const { return m_records.GetAt(i); }

protected:
    bool m_bAttached = false;
    BSE::CErrorHandler* m_pHandler;
    int m_nOrder = eUnsorted;
    BSE::CBasicArray<CErrorRecord*> m_records;
    BSE::IErrorObserver* m_pPrevious = nullptr;
};

} // namespace PDF
