// The indirect object: the handle of one numbered object of a PDF file.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/limits.h"
#include "pdf/objects/object.h"

namespace PDF {

class CFile;

// An indirect object loads its value lazily through its file, forwards the operations of
// CObject to that value (and to its stream object for stream data), tracks whether it was
// changed since it was read or written, can be locked in memory, and drops its value again
// when nobody outside the file holds it.
//
// The position tells the state: -1 dirty (new, or changed: the value exists only in memory);
// 0 or more clean (the value can be read again from the file; above 0 it is the position the
// cross-reference entry holds). A negative generation marks a holder made by a parser: it is
// never dropped by the count and never flushed, and it equals only itself.
//
// The file's table holds one reference on every indirect object it handed out, so the object
// is in use outside the file while its count is 2 or more; when the count falls to 1 the value
// is dropped (unless the object is dirty or locked). The table may later release an object
// that nothing else holds and that has nothing of its own to keep (see CXRefTable): the next
// request for its number makes an equal one from the cross-reference entry.
class CIndirectObject : public CObject {
public:
    // As the cross-reference table makes it: value, stream object and user data null, lock
    // count 0.
    CIndirectObject(int nObjNumber, int nGenNumber, CFile* pFile, int64_t nPosition, int nFlags);
    // A holder for a value that is not in the table: object number -1, flags 3.
    CIndirectObject(int nGenNumber, CFile* pFile, int64_t nPosition);

    void Release() override;

    // Errors go to the file, with the property "Object No."; without a file they are traced.
    BSE::CErrorHandler* OnGetErrorHandler() override;
    void OnReportError(BSE::IError* pError) override;
    void OnReport(uint32_t nCode, va_list args) override;
    // Adds "Object No." unless the object number is 0 or the error has that property already.
    void OnAddContextInfo(BSE::IError* pError) override;

    int GetType() override { return eIndirect; }
    bool IsDirty() override { return m_nPosition < 0; }
    // True: the object becomes dirty. False: a dirty object becomes clean again with the
    // position of its cross-reference entry (0 without file or object number).
    void SetDirty(bool bDirty) override;
    // The same object: same number in the same file (the generation is not compared).
    bool operator==(CObject* pOther) override;
    bool operator!=(CObject* pOther) override { return !(*this == pOther); }

    bool IsBoolean() override;
    bool IsInteger() override;
    bool IsReal() override;
    bool IsString() override;
    bool IsName() override;
    bool IsArray() override;
    bool IsDictionary() override;
    // True when a stream object is attached (after loading when needed).
    bool IsStream() override;
    bool IsIndirect() override { return true; }
    bool IsPlaceholder() override { return false; }

    bool GetBooleanValue() override;
    int64_t GetIntegerValue() override;
    double GetRealValue() override;
    int GetLength() override;
    CString& GetStringValue() override;
    const char* GetName() override;
    CObjectPtr operator[](const char* szKey) override;
    int GetIndex(const char* szKey) override;
    int GetBegin() override;
    int GetNext(int nPos) override;
    int GetEnd() override;
    const char* GetKey(int nPos) override;
    CObjectPtr GetValue(int nPos) override;
    int AddEntry(const char* szKey, const CObjectPtr& pValue) override;
    void DeleteEntry(const char* szKey) override;
    int GetSize() override;
    CObjectPtr operator[](int nIndex) override;
    void SetAt(int nIndex, const CObjectPtr& pValue) override;
    void Add(const CObjectPtr& pValue) override;
    void SetSize(int nCount) override;
    void Insert(int nIndex) override;
    void Delete(int nIndex) override;

    IByteStream* GetStream() override;

    int GetObjNumber() override { return m_nObjNumber; }
    int GetGenNumber() override { return m_nGenNumber; }
    CFile* GetFile() override { return m_pFile; }
    int64_t Tell() override { return static_cast<int64_t>(m_nPosition); }
    // Stores the position and enters it in the file's cross-reference table.
    void Seek(int64_t nPosition) override;

    // Decoding and encoding stream data go through the filter chain (streamdata.h):
    // OnGetEncodeFilter answers the stream to write new data into (encoded at once), Encode
    // keeps the data and encodes it whenever the file is written (always true).
    IByteStream* OnGetDecodedStream() override;
    IByteStream* OnGetEncodeFilter(const char* szFilter, CObject* pParameters) override;
    bool Encode(IByteStream* pData, const char* szFilter, CObject* pParameters) override;

    // Installs what the file read for the object: its value and, for a stream, its stream
    // object. The position does not change, so a loaded object stays clean.
    void SetLoadedValue(const CObjectPtr& pValue, const CObjectPtr& pStreamObject = CObjectPtr());

    CObjectPtr GetStreamObject() override;
    bool SetStreamObject(const CObjectPtr& pStreamObject) override;
    CObjectPtr GetValueObject() override;
    bool SetValueObject(const CObjectPtr& pValue) override;

    // Writes a dirty object through the file and drops its value; a clean one answers true at
    // once, a locked one or a parser holder false.
    bool Flush(bool bReferences = false) override;
    // Loads a clean object without value, then counts a lock.
    bool Lock() override;
    bool Unlock() override;
    bool IsLocked() override { return m_nLockCount > 0; }
    // A dirty object answers false; a clean one is loaded by the file (also when it has a
    // value) and answers the file's result.
    bool Load() override;
    // Drops the value and the stream object unless the object is dirty or locked.
    void Unload() override;
    // True while a value or a stream object is held.
    bool IsLoaded() const { return !m_pValue.IsNull() || !m_pStreamObject.IsNull(); }

    void* GetUserData() override { return m_pUserData; }
    void SetUserData(void* pData) override { m_pUserData = pData; }
    int GetFlags() override { return static_cast<int>(m_nFlags); }
    void SetFlags(int nFlags) override { m_nFlags = static_cast<uint64_t>(nFlags) & 0xFF; }

protected:
    ~CIndirectObject() override;

private:
    // The table gives the object the generation of its entry when a later cross-reference
    // section reuses the number (see CXRefTable::SetEntry).
    friend class CXRefTable;

    // The value, loaded when needed (a dirty object is not loaded); null when there is none.
    CObjectPtr GetLoadedValue();
    // The direct value at the end of a chain of references (read by the forwarding
    // operations); null for a chain that loops or is longer than kMaxReferenceChain links.
    CObjectPtr GetForwardedValue();
    // The value for a mutator: loaded when needed, a new empty dictionary or array for a dirty
    // object without value.
    CObjectPtr GetValueForChange(bool bArray);
    void LoadFromFile();
    // The kind of the value that the file wrote for the object, while the object is clean and
    // holds no value (0 when the file knows of none).
    int GetWrittenKind() const;

    // The position, the flags (those a cross-reference entry can keep: below 255) and the lock
    // count share a word so that a handle takes one size class less; a position behind
    // kMaxFilePosition (which no cross-reference entry holds either) is kept as that bound, and a
    // lock count stops at its largest value (the object then stays locked).
    static constexpr unsigned kMaxLockCount = 255;
    int64_t m_nPosition : 48;
    uint64_t m_nFlags : 8;
    uint64_t m_nLockCount : 8 = 0;
    CFile* m_pFile;
    CObjectPtr m_pValue;
    CObjectPtr m_pStreamObject;
    void* m_pUserData = nullptr;
    int m_nObjNumber;
    int m_nGenNumber;
    void SetPosition(int64_t nPosition) { m_nPosition = std::min(nPosition, kMaxFilePosition); }
    // Counts one lock while it lives, without loading.
    class CPin;
    void Lock(bool bLoad);
};

} // namespace PDF
