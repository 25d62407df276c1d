// The indirect object: the handle of one numbered object of a PDF file.
#include "pdf/objects/indirect.h"
#include "pdf/objects/streamdata.h"

#include "base/error.h"
#include "base/limits.h"
#include "base/trace.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/file.h"
#include "pdf/objects/string.h"

namespace PDF {

namespace {

// Loads an object's value from the file on first use, passes most queries on to it and lets it go
// again when nobody needs it. The position carries the state: -1 means dirty, with the current
// value held just in memory, while 0 or more allows loading. Release, Unload and Flush drop
// values; a lock or the dirty state stops Unload. Editing methods first fetch the value, then
// change it, then call SetDirty, and that order matters because a dirty object is no longer loaded
// from the file.
constexpr const char* kComponent = "PDF Object";
constexpr const char* kReporting = "BSE Reporting";

} // namespace

// Counts a lock while it lives, so that the value that is being loaded is not dropped again
// by the release of the reference held meanwhile.
class CIndirectObject::CPin {
public:
    // Lock(false) counts without loading. A loading lock would call LoadFromFile, which creates a
    // pin itself.
    explicit CPin(CIndirectObject* pObject) : m_pObject(pObject) { pObject->Lock(false); }
    // The qualified call bypasses any override and undoes exactly the count taken above.
    ~CPin() { m_pObject->CIndirectObject::Unlock(); }
    CPin(const CPin&) = delete;
    CPin& operator=(const CPin&) = delete;

private:
    CIndirectObject* m_pObject;
};

CIndirectObject::CIndirectObject(int nObjNumber, int nGenNumber, CFile* pFile, int64_t nPosition, int nFlags)
    : m_nFlags(static_cast<uint64_t>(nFlags) & 0xFF), m_pFile(pFile), m_nObjNumber(nObjNumber),
      m_nGenNumber(nGenNumber) {
    SetPosition(nPosition);
}

CIndirectObject::CIndirectObject(int nGenNumber, CFile* pFile, int64_t nPosition)
    : m_nFlags(3), m_pFile(pFile), m_nObjNumber(-1), m_nGenNumber(nGenNumber) {
    SetPosition(nPosition);
}

CIndirectObject::~CIndirectObject() {
    // Detach empties the member before the value is released, so code reached through that release
    // finds no value here in the middle of being destroyed.
    ReleaseNested(m_pValue.Detach());
    ReleaseNested(m_pStreamObject.Detach());
}

void CIndirectObject::Release() {
    // The count is read first because the base Release may delete the object. If it was 1, the
    // test for 2 below fails before any member is touched.
    const int nCount = GetRefCount();
    if (nCount <= 0) {
        BSE_TRACE("E", kComponent, "Reference count <= 0");
        return;
    }
    BSE::CObject::Release(); // deletes the object when the count was 1
    // Going from 2 to 1 leaves the last reference, and the value can be read again on demand.
    // Unload itself keeps a dirty or locked value.
    if (nCount == 2 && m_nGenNumber >= 0)
        Unload(); // only the file's table holds the object now
}

// Error context -------------------------------------------------------------------------------

BSE::CErrorHandler* CIndirectObject::OnGetErrorHandler() {
    if (m_pFile == nullptr) {
        BSE_TRACE("I", kReporting, "No error context.");
        return nullptr;
    }
    return m_pFile->OnGetErrorHandler();
}

// Takes over the error: without a file it is deleted here, otherwise it gets the object number and
// is handed on to the file.
void CIndirectObject::OnReportError(BSE::IError* pError) {
    if (pError == nullptr)
        return;
    if (m_pFile == nullptr) {
        BSE_TRACE("I", kReporting, "Error 0x%08X not reported.", pError->GetCode());
        BSE::DeleteError(pError);
        return;
    }
    OnAddContextInfo(pError);
    m_pFile->OnReportError(pError);
}

void CIndirectObject::OnReport(uint32_t nCode, va_list args) {
    if (m_pFile == nullptr) {
        BSE_TRACE("I", kReporting, "Message %d not reported.", static_cast<int>(nCode));
        return;
    }
    m_pFile->OnReport(nCode, args);
}

void CIndirectObject::OnAddContextInfo(BSE::IError* pError) {
    if (m_nObjNumber == 0)
        return;
    if (auto* pContextError = dynamic_cast<BSE::CContextError*>(pError))
        pContextError->Add("Object No.", m_nObjNumber); // keeps a value set before
}

// State ---------------------------------------------------------------------------------------

void CIndirectObject::SetDirty(bool bDirty) {
    // Callers make their change first and then call this with true. Calling it on an unloaded
    // object would set the position to -1 and so cut off the value still in the file.
    if (bDirty) {
        // What the file wrote for the object no longer tells the kind of its value.
        if (m_nPosition >= 0 && m_pFile != nullptr && m_nObjNumber > 0)
            m_pFile->SetWrittenKind(m_nObjNumber, 0);
        if (m_nPosition > 0) {
            if (m_pValue.IsNull())
                BSE_TRACE("E", kComponent, "SetDirty called for object that has not been loaded");
            BSE_TRACE("D", kComponent, "SetDirty");
        }
        // The file's entry is not changed here, which lets the false case below find the old
        // position again.
        m_nPosition = -1;
        return;
    }
    // An object that is not dirty keeps its position. Otherwise it returns to the one in the
    // file's entry, or to 0 if there is no file or no valid number to look up.
    if (m_nPosition != -1)
        return;
    if (m_pFile != nullptr && m_nObjNumber > 0)
        SetPosition(m_pFile->GetEntryPosition(m_nObjNumber));
    else
        m_nPosition = 0;
}

bool CIndirectObject::operator==(CObject* pOther) {
    // Objects with a negative generation are compared by identity. For the others the object
    // number and the file decide, and the generation is not compared.
    if (m_nGenNumber < 0)
        return pOther == this;
    // Null equals a reference with number 0 and no file.
    if (BSE::IsNull(pOther))
        return m_nObjNumber == 0 && m_pFile == nullptr;
    return pOther->GetObjNumber() == m_nObjNumber && pOther->GetFile() == m_pFile;
}

void CIndirectObject::Seek(int64_t nPosition) {
    // Object and table entry are set together, since SetDirty(false) later takes the position from
    // the entry.
    SetPosition(nPosition);
    if (m_pFile != nullptr)
        m_pFile->SetEntry(m_nObjNumber, m_nGenNumber, nPosition);
}

// Loading -------------------------------------------------------------------------------------

void CIndirectObject::LoadFromFile() {
    if (m_pFile == nullptr)
        return;
    CPin pin(this);
    // A reference meanwhile keeps the object alive; it is released while the pin still holds
    // the value.
    CObjectPtr hold(GetRefCount() > 0 ? this : nullptr);
    m_pFile->LoadObject(this);
}

CObjectPtr CIndirectObject::GetLoadedValue() {
    // A dirty object without a value is not loaded, so the result is null for it, as it is after a
    // failed load.
    if (m_pValue.IsNull() && m_nPosition >= 0)
        LoadFromFile();
    return m_pValue;
}

// A value that is a reference again is followed to the direct value at the end of the chain;
// a chain that loops or runs longer than a few links reads as no value.
CObjectPtr CIndirectObject::GetForwardedValue() {
    // Follows references one link at a time, loading each object as needed. The local pointer
    // keeps the current link alive until the next value has been fetched.
    CObjectPtr pValue = GetLoadedValue();
    for (int i = 0; i < kMaxReferenceChain && !pValue.IsNull() && pValue->GetType() == eIndirect; ++i) {
        auto* pNext = dynamic_cast<CIndirectObject*>(pValue.Get());
        if (pNext == nullptr)
            return pValue; // another kind of reference forwards on its own
        // Catches a chain that returns to its start. A loop that leaves this object out, such as
        // this to B to C to B, ends at the limit kMaxReferenceChain.
        if (pNext == this)
            return CObjectPtr();
        pValue = pNext->GetLoadedValue();
    }
    // Only a chain cut at its longest still ends in a reference (a direct value is no such one).
    if (!pValue.IsNull() && pValue->GetType() == eIndirect && dynamic_cast<CIndirectObject*>(pValue.Get()) != nullptr)
        return CObjectPtr();
    return pValue;
}

CObjectPtr CIndirectObject::GetValueForChange(bool bArray) {
    // Returns the object's own value without following references. An empty container is created
    // only for a dirty object, that is one with nothing to load. If a clean object cannot be
    // loaded the result is null and the editing methods give up, so unread content is not replaced
    // by an empty container.
    CObjectPtr pValue = GetLoadedValue();
    if (pValue.IsNull() && IsDirty()) {
        if (bArray)
            pValue = new CArrayObject();
        else
            pValue = new CDictionaryObject();
        m_pValue = pValue;
    }
    return pValue;
}

bool CIndirectObject::Lock() {
    Lock(true);
    return true;
}

void CIndirectObject::Lock(bool bLoad) {
    // The count is raised before loading, so the value cannot be dropped while it arrives. At
    // kMaxLockCount it stops, and as Unlock does not lower that value, the object then stays
    // locked for good.
    if (m_nLockCount < kMaxLockCount)
        ++m_nLockCount;
    if (bLoad && m_pValue.IsNull() && m_nPosition >= 0)
        LoadFromFile();
}

bool CIndirectObject::Unlock() {
    // An unmatched Unlock would make the next Lock ineffective; a count at its largest stays.
    if (m_nLockCount > 0 && m_nLockCount < kMaxLockCount)
        --m_nLockCount;
    return true;
}

bool CIndirectObject::Load() {
    // Goes to the file even when a value is already held, unlike GetLoadedValue. A dirty object is
    // refused because its current state is not what the file holds.
    if (IsDirty() || m_pFile == nullptr)
        return false;
    CPin pin(this);
    CObjectPtr hold(GetRefCount() > 0 ? this : nullptr);
    return m_pFile->LoadObject(this);
}

void CIndirectObject::Unload() {
    // A dirty value exists only in memory, and a locked one is in use.
    if (IsDirty() || IsLocked())
        return;
    ReleaseNested(m_pValue.Detach());
    ReleaseNested(m_pStreamObject.Detach());
}

int CIndirectObject::GetWrittenKind() const {
    // Gives the kind recorded for an unloaded object, or 0 when it is unknown or the value is at
    // hand. IsArray and IsDictionary can thus often answer without reading the object.
    return m_pValue.IsNull() && m_nPosition >= 0 && m_pFile != nullptr && m_nObjNumber > 0 && m_nGenNumber >= 0
               ? m_pFile->GetWrittenKind(m_nObjNumber)
               : 0;
}

bool CIndirectObject::Flush(bool bReferences) {
    if (!IsDirty())
        return true;
    // A locked object is not written here, since the value is dropped after writing and the lock
    // promises that it stays.
    if (IsLocked() || m_nGenNumber < 0 || m_pFile == nullptr)
        return false;
    if (!m_pFile->FlushObject(this, bReferences))
        return false;
    // What was written is what reading it back gives: the kind of the value stays known
    // without it (a reference, which reading follows, is not kept).
    if (!IsDirty() && m_nObjNumber > 0 && !m_pValue.IsNull() && m_pValue->GetType() != eIndirect)
        m_pFile->SetWrittenKind(m_nObjNumber, m_pValue->GetType());
    // The kind is recorded above, before the value it is read from goes away. If the write fails,
    // the function has already returned and the value is kept.
    ReleaseNested(m_pValue.Detach());
    ReleaseNested(m_pStreamObject.Detach());
    return true;
}

void CIndirectObject::SetLoadedValue(const CObjectPtr& pValue, const CObjectPtr& pStreamObject) {
    // The new pair is in place before the old one is released, so nothing sees a value with the
    // wrong stream. The position is left alone: loading does not make an object dirty.
    CObject* pOldValue = m_pValue.Detach();
    CObject* pOldStream = m_pStreamObject.Detach();
    m_pValue = pValue;
    m_pStreamObject = pStreamObject;
    ReleaseNested(pOldValue);
    ReleaseNested(pOldStream);
}

CObjectPtr CIndirectObject::GetStreamObject() {
    // The test looks at the value, not the stream. An object without a stream would otherwise be
    // read again on each call.
    if (m_pValue.IsNull() && m_nPosition >= 0)
        LoadFromFile();
    return m_pStreamObject;
}

bool CIndirectObject::SetStreamObject(const CObjectPtr& pStreamObject) {
    // Replaces the stream without loading the value, so a caller changing an existing object
    // should load it first.
    CObject* pOld = m_pStreamObject.Detach();
    m_pStreamObject = pStreamObject;
    ReleaseNested(pOld);
    SetDirty(true);
    return true;
}

CObjectPtr CIndirectObject::GetValueObject() {
    return GetLoadedValue();
}

bool CIndirectObject::SetValueObject(const CObjectPtr& pValue) {
    // Replaces the value without reading the old one. The stream object stays as it is.
    CObject* pOld = m_pValue.Detach();
    m_pValue = pValue;
    ReleaseNested(pOld);
    SetDirty(true);
    return true;
}

// Forwarding ----------------------------------------------------------------------------------

bool CIndirectObject::IsBoolean() {
    // Here and in the queries below, the local pointer keeps the value alive during the call.
    // Without a value they answer false, zero, null or -1, depending on the result type.
    CObjectPtr v = GetForwardedValue();
    return v ? v->IsBoolean() : false;
}

bool CIndirectObject::IsInteger() {
    CObjectPtr v = GetForwardedValue();
    return v ? v->IsInteger() : false;
}

bool CIndirectObject::IsReal() {
    CObjectPtr v = GetForwardedValue();
    return v ? v->IsReal() : false;
}

bool CIndirectObject::IsString() {
    CObjectPtr v = GetForwardedValue();
    return v ? v->IsString() : false;
}

bool CIndirectObject::IsName() {
    CObjectPtr v = GetForwardedValue();
    return v ? v->IsName() : false;
}

bool CIndirectObject::IsArray() {
    // A known kind decides without loading; 0 means unknown and leads to the normal way.
    if (const int nKind = GetWrittenKind(); nKind != 0)
        return nKind == eArray;
    CObjectPtr v = GetForwardedValue();
    return v ? v->IsArray() : false;
}

bool CIndirectObject::IsDictionary() {
    // A stream counts as a dictionary because its entries are read through the same calls.
    if (const int nKind = GetWrittenKind(); nKind != 0)
        return nKind == eDictionary || nKind == eStream;
    CObjectPtr v = GetForwardedValue();
    return v ? v->IsDictionary() : false;
}

bool CIndirectObject::IsStream() {
    // Asks for the object's own stream and does not follow a value that is a reference.
    return !GetStreamObject().IsNull();
}

bool CIndirectObject::GetBooleanValue() {
    CObjectPtr v = GetForwardedValue();
    return v ? v->GetBooleanValue() : false;
}

int64_t CIndirectObject::GetIntegerValue() {
    CObjectPtr v = GetForwardedValue();
    return v ? v->GetIntegerValue() : 0;
}

double CIndirectObject::GetRealValue() {
    CObjectPtr v = GetForwardedValue();
    return v ? v->GetRealValue() : 0.0;
}

int CIndirectObject::GetLength() {
    CObjectPtr v = GetForwardedValue();
    return v ? v->GetLength() : 0;
}

CString& CIndirectObject::GetStringValue() {
    CObjectPtr v = GetForwardedValue();
    return v ? v->GetStringValue() : CString::GetEmpty();
}

const char* CIndirectObject::GetName() {
    CObjectPtr v = GetForwardedValue();
    return v ? v->GetName() : nullptr;
}

CObjectPtr CIndirectObject::operator[](const char* szKey) {
    CObjectPtr v = GetForwardedValue();
    return v ? (*v)[szKey] : CObjectPtr();
}

int CIndirectObject::GetIndex(const char* szKey) {
    CObjectPtr v = GetForwardedValue();
    return v ? v->GetIndex(szKey) : -1;
}

int CIndirectObject::GetBegin() {
    // Without a value, begin and end are both 0, so a loop over the entries runs zero times.
    CObjectPtr v = GetForwardedValue();
    return v ? v->GetBegin() : 0;
}

int CIndirectObject::GetNext(int nPos) {
    CObjectPtr v = GetForwardedValue();
    return v ? v->GetNext(nPos) : 0;
}

int CIndirectObject::GetEnd() {
    CObjectPtr v = GetForwardedValue();
    return v ? v->GetEnd() : 0;
}

const char* CIndirectObject::GetKey(int nPos) {
    CObjectPtr v = GetForwardedValue();
    return v ? v->GetKey(nPos) : nullptr;
}

CObjectPtr CIndirectObject::GetValue(int nPos) {
    CObjectPtr v = GetForwardedValue();
    return v ? v->GetValue(nPos) : CObjectPtr();
}

int CIndirectObject::GetSize() {
    CObjectPtr v = GetForwardedValue();
    return v ? v->GetSize() : 0;
}

CObjectPtr CIndirectObject::operator[](int nIndex) {
    CObjectPtr v = GetForwardedValue();
    return v ? (*v)[nIndex] : CObjectPtr();
}

int CIndirectObject::AddEntry(const char* szKey, const CObjectPtr& pValue) {
    // The value is fetched while the position still allows loading. Marking the object dirty first
    // would give an unloaded one a new empty dictionary in place of its content.
    CObjectPtr v = GetValueForChange(false);
    if (v.IsNull())
        return -1;
    // The position found in the dictionary is returned; -1 reports that there was nothing to
    // change, and the object is then not marked dirty.
    const int nPos = v->AddEntry(szKey, pValue);
    SetDirty(true);
    return nPos;
}

void CIndirectObject::DeleteEntry(const char* szKey) {
    CObjectPtr v = GetValueForChange(false);
    if (v.IsNull())
        return;
    v->DeleteEntry(szKey);
    SetDirty(true);
}

void CIndirectObject::SetAt(int nIndex, const CObjectPtr& pValue) {
    // The array methods follow the same pattern, with true so that a new object starts as an empty
    // array.
    CObjectPtr v = GetValueForChange(true);
    if (v.IsNull())
        return;
    v->SetAt(nIndex, pValue);
    SetDirty(true);
}

void CIndirectObject::Add(const CObjectPtr& pValue) {
    CObjectPtr v = GetValueForChange(true);
    if (v.IsNull())
        return;
    v->Add(pValue);
    SetDirty(true);
}

void CIndirectObject::SetSize(int nCount) {
    CObjectPtr v = GetValueForChange(true);
    if (v.IsNull())
        return;
    v->SetSize(nCount);
    SetDirty(true);
}

void CIndirectObject::Insert(int nIndex) {
    CObjectPtr v = GetValueForChange(true);
    if (v.IsNull())
        return;
    v->Insert(nIndex);
    SetDirty(true);
}

void CIndirectObject::Delete(int nIndex) {
    CObjectPtr v = GetValueForChange(true);
    if (v.IsNull())
        return;
    v->Delete(nIndex);
    SetDirty(true);
}

IByteStream* CIndirectObject::GetStream() {
    // Loads the object if needed; null means it has no stream.
    CObjectPtr pStreamObject = GetStreamObject();
    return pStreamObject ? pStreamObject->GetStream() : nullptr;
}

// Decoded data through the stream's filter chain (made by the filter factory).
IByteStream* CIndirectObject::OnGetDecodedStream() {
    return GetDecodedStream(this);
}

// New stream data, encoded at once into the object's memory stream.
IByteStream* CIndirectObject::OnGetEncodeFilter(const char* szFilter, CObject* pParameters) {
    return PDF::GetEncodeFilter(this, szFilter, pParameters);
}

// New stream data, encoded when the file is written.
bool CIndirectObject::Encode(IByteStream* pData, const char* szFilter, CObject* pParameters) {
    return EncodeStream(this, pData, szFilter, pParameters);
}

} // namespace PDF
