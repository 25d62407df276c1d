// The PDF object interface: the default bodies of its operations.
#include "pdf/objects/object.h"

#include <cstring>
#include <vector>

#include "base/text.h"
#include "base/trace.h"
#include "pdf/objects/string.h"

namespace PDF {

namespace {

// Gives the operations of the object interface neutral default bodies, so that a concrete kind
// overrides just what it supports. Calls that need another kind mostly trace a mismatch and answer
// zero, false, null or an empty pointer, while kind tests and memory control answer silently. The
// name helpers and the index operators of CObjectPtr build on this, so lookups can be chained
// without a test at each step. Releases of nested objects go through ReleaseNested, which shares a
// depth counter and a queue per thread to keep the stack bounded.
constexpr const char* kComponent = "PDF Object";

// Releases nest through the destructors of containers and the unloading of indirect objects;
// beyond this depth they are queued for the outermost release.
constexpr int kMaxReleaseDepth = 64;

// The depth counts the releases now running inside one another on this thread. The queue holds
// references still to be released and is empty again when the outermost release returns.
struct SReleaseState {
    int m_nDepth = 0;
    std::vector<CObject*> m_pending;
};

// One state per thread, so neither the counter nor the queue needs a lock.
thread_local SReleaseState t_release;

} // namespace

void TraceMismatch(const char* szText) {
    BSE_TRACE("D", kComponent, "%s", szText);
}

void ReleaseNested(CObject* pObject) {
    if (BSE::IsNull(pObject))
        return;
    SReleaseState& state = t_release;
    // In a chain of 100 objects that each release the next one through here, calls 1 to 64 nest
    // and the 65th is queued. The outermost call then releases that object, and the rest nest
    // again from depth 1. A queued object stays alive until then, as its reference has not been
    // given up yet.
    if (state.m_nDepth >= kMaxReleaseDepth) {
        state.m_pending.push_back(pObject);
        return;
    }
    ++state.m_nDepth;
    static_cast<BSE::IObject*>(pObject)->Release();
    if (state.m_nDepth == 1) {
        // The outermost release runs what deeper ones queued (which may queue more).
        while (!state.m_pending.empty()) {
            // Taken off the queue before its release, because that release may push further
            // objects and so move the vector's storage.
            CObject* p = state.m_pending.back();
            state.m_pending.pop_back();
            static_cast<BSE::IObject*>(p)->Release();
        }
    }
    // Lowered only after the queue has been emptied. At depth 0 a release run from the queue would
    // take itself for the outermost one and start a loop of its own inside this one.
    --state.m_nDepth;
}

// GetName is virtual and its default is null without a trace, so asking an object of another kind
// stays silent.
const char* NameOrNull(CObject* pObject) { return BSE::IsNull(pObject) ? nullptr : pObject->GetName(); }

bool IsName(CObject* pObject, const char* szName) { return BSE::IsOneOf(NameOrNull(pObject), {szName}); }

bool IsNameOneOf(CObject* pObject, std::initializer_list<const char*> names) {
    return BSE::IsOneOf(NameOrNull(pObject), names);
}

// A missing entry answers a null pointer, which can be indexed again: p["A"]["B"] is null when
// either key is missing. An object that is not a dictionary reaches the tracing default.
CObjectPtr CObjectPtr::operator[](const char* szKey) const {
    CObject* p = Get();
    return p != nullptr ? (*p)[szKey] : CObjectPtr();
}

CObjectPtr CObjectPtr::operator[](int nIndex) const {
    CObject* p = Get();
    return p != nullptr ? (*p)[nIndex] : CObjectPtr();
}

// Default bodies ------------------------------------------------------------------------------

BSE::CErrorHandler* CObject::OnGetErrorHandler() {
    TraceMismatch("OnGetErrorHandler(): object must be indirect");
    return nullptr;
}

void CObject::OnReportError(BSE::IError* pError) {
    TraceMismatch("OnReportError(): object must be indirect");
    // The callee takes over the error; with no handler to pass it to, it has to be freed here or
    // it would leak.
    BSE::DeleteError(pError);
}

void CObject::OnReport(uint32_t, va_list) {
    TraceMismatch("OnReport(): object must be indirect");
}

void CObject::OnAddContextInfo(BSE::IError*) {
    TraceMismatch("OnAddContextInfo(): object must be indirect");
}

bool CObject::IsDirty() {
    return false;
}
// The flag is dropped, so IsDirty still answers false after SetDirty(true).
void CObject::SetDirty(bool) {}

bool CObject::operator==(CObject*) {
    TraceMismatch("operator== not implemented.");
    return false;
}

// Not the negation of operator==: by default both answer false, even for an object compared with
// itself, so a false here does not mean equal.
bool CObject::operator!=(CObject*) {
    TraceMismatch("operator!= not implemented.");
    return false;
}

bool CObject::IsBoolean() {
    return false;
}
bool CObject::IsInteger() {
    return false;
}
bool CObject::IsReal() {
    return false;
}
bool CObject::IsString() {
    return false;
}
bool CObject::IsName() {
    return false;
}
bool CObject::IsArray() {
    return false;
}
bool CObject::IsDictionary() {
    return false;
}
bool CObject::IsStream() {
    return false;
}
bool CObject::IsIndirect() {
    return false;
}
bool CObject::IsPlaceholder() {
    return false;
}

bool CObject::GetBooleanValue() {
    TraceMismatch("GetBooleanValue(): object must be boolean");
    return false;
}

int64_t CObject::GetIntegerValue() {
    TraceMismatch("GetIntegerValue(): object must be integer");
    return 0;
}

double CObject::GetRealValue() {
    TraceMismatch("GetRealValue(): object must be real");
    return 0.0;
}

int CObject::GetLength() {
    TraceMismatch("GetLength(): object must be string");
    return 0;
}

CString& CObject::GetStringValue() {
    TraceMismatch("GetStringValue(): object must be string");
    // The answer is a reference and needs a real object behind it. The empty string is shared, so
    // callers must not write to it.
    return CString::GetEmpty();
}

const char* CObject::GetName() {
    return nullptr;
}

CObjectPtr CObject::operator[](const char*) {
    TraceMismatch("operator[]: object must be dictionary");
    return CObjectPtr();
}

int CObject::GetIndex(const char*) {
    TraceMismatch("GetIndex(): object must be dictionary");
    // Positions start at 0, so -1 cannot be mistaken for an entry.
    return -1;
}

// Begin and end are both 0 by default, so a walk over the entries of an object of another kind
// ends before its first step.
int CObject::GetBegin() {
    TraceMismatch("GetBegin(): object must be dictionary");
    return 0;
}

int CObject::GetNext(int) {
    TraceMismatch("GetNext(): object must be dictionary");
    return 0;
}

int CObject::GetEnd() {
    TraceMismatch("GetEnd(): object must be dictionary");
    return 0;
}

const char* CObject::GetKey(int) {
    TraceMismatch("GetKey(): object must be dictionary");
    return nullptr;
}

CObjectPtr CObject::GetValue(int) {
    TraceMismatch("GetValue(): object must be dictionary");
    return CObjectPtr();
}

int CObject::AddEntry(const char*, const CObjectPtr&) {
    TraceMismatch("AddEntry(): object must be dictionary");
    return -1;
}

void CObject::DeleteEntry(const char*) {
    TraceMismatch("DeleteEntry(): object must be dictionary");
}

int CObject::GetSize() {
    TraceMismatch("GetSize(): object must be array");
    return 0;
}

CObjectPtr CObject::operator[](int) {
    TraceMismatch("operator[]: object must be array");
    return CObjectPtr();
}

// The value is not kept and no reference is taken on it; the same holds for Add and AddEntry.
void CObject::SetAt(int, const CObjectPtr&) {
    TraceMismatch("SetAt(): object must be array");
}
void CObject::Add(const CObjectPtr&) {
    TraceMismatch("Add(): object must be array");
}
void CObject::SetSize(int) {
    TraceMismatch("SetSize(): object must be array");
}
void CObject::Insert(int) {
    TraceMismatch("Insert(): object must be array");
}
void CObject::Delete(int) {
    TraceMismatch("Delete(): object must be array");
}

IByteStream* CObject::GetStream() {
    TraceMismatch("GetStream(): object must be stream");
    return nullptr;
}

IByteStream* CObject::GetEncodedStream() {
    // A virtual call: a kind that overrides only GetStream has that data written as it is. For an
    // object that is no stream, the trace therefore names GetStream.
    return GetStream();
}

IByteStream* CObject::GetEncodeFilter(IByteStream*) {
    // Null means that there is no encoder, which is a normal answer and so leaves no trace.
    return nullptr;
}

int CObject::GetObjNumber() {
    TraceMismatch("GetObjNumber(): object must be indirect");
    return 0;
}

int CObject::GetGenNumber() {
    TraceMismatch("GetGenNumber(): object must be indirect");
    return 0;
}

CFile* CObject::GetFile() {
    TraceMismatch("GetFile(): object must be indirect");
    return nullptr;
}

int64_t CObject::Tell() {
    TraceMismatch("Tell(): object must be indirect");
    return 0;
}

void CObject::Seek(int64_t) {
    TraceMismatch("Seek(): object must be indirect");
}

IByteStream* CObject::OnGetDecodedStream() {
    TraceMismatch("OnGetDecodedStream(): object must be indirect");
    return nullptr;
}

IByteStream* CObject::OnGetEncodeFilter(const char*, CObject*) {
    TraceMismatch("OnGetEncodeFilter(): object must be indirect");
    return nullptr;
}

bool CObject::Encode(IByteStream*, const char*, CObject*) {
    TraceMismatch("Encode(): object must be indirect");
    return false;
}

CObjectPtr CObject::GetStreamObject() {
    TraceMismatch("GetStreamObject(): object must be indirect");
    return CObjectPtr();
}

bool CObject::SetStreamObject(const CObjectPtr&) {
    TraceMismatch("SetStreamObject(): object must be indirect");
    return false;
}

CObjectPtr CObject::GetValueObject() {
    TraceMismatch("GetValueObject(): object must be indirect");
    return CObjectPtr();
}

bool CObject::SetValueObject(const CObjectPtr&) {
    TraceMismatch("SetValueObject(): object must be indirect");
    return false;
}

bool CObject::Flush(bool) {
    return false;
}
bool CObject::Lock() {
    return false;
}
bool CObject::Unlock() {
    return false;
}
bool CObject::IsLocked() {
    return false;
}
bool CObject::Load() {
    // A direct object has nothing to fetch, so code that loads before use can go on; false would
    // look like a failed load.
    return true;
}
void CObject::Unload() {}
void* CObject::GetUserData() {
    return nullptr;
}
void CObject::SetUserData(void*) {}
int CObject::GetFlags() {
    return 3;
}
void CObject::SetFlags(int) {}

} // namespace PDF
