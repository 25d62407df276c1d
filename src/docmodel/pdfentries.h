// Small readers and writers of PDF entries that the model's fonts, context resources and images
// share (internal to the folder's library).
#pragma once

#include <cstdint>

#include "pdf/document/resources.h"
#include "pdf/objects/object.h"
#include "streams/memorystream.h"

namespace PDFDOC {

// An entry of a dictionary (or stream), null for a null dictionary; the dictionary keeps it.
inline PDF::CObject* EntryOf(PDF::CObject* pDict, const char* szKey) {
    return pDict != nullptr ? PDF::CObjectPtr((*pDict)[szKey]).Get() : nullptr;
}

// A number of an array (0 for a missing element or a non-number).
inline double NumberAt(PDF::CObject* pArray, int i) {
    PDF::CObjectPtr p = pArray != nullptr ? (*pArray)[i] : PDF::CObjectPtr();
    return p && (p->IsInteger() || p->IsReal()) ? p->GetRealValue() : 0;
}

// A number entry as an integer (0 when absent or no number).
inline int64_t IntegerOf(PDF::CObject* pDict, const char* szKey) {
    PDF::CObject* p = EntryOf(pDict, szKey);
    return p != nullptr && (p->IsInteger() || p->IsReal()) ? p->GetIntegerValue() : 0;
}

// The decoded data of a stream object from its start, or null.
inline BSE::CObjectPtr<PDF::IByteStream> DecodedData(PDF::CObject* pObject) {
    if (pObject == nullptr || !pObject->IsStream())
        return nullptr;
    BSE::CObjectPtr<PDF::IByteStream> p(pObject->OnGetDecodedStream());
    if (p)
        p->Reset();
    return p;
}

// The bytes (none: empty) from their start become the object's Flate-encoded stream data.
inline void EncodeFlate(PDF::CObject* pObject, PDF::IByteStream* pData) {
    BSE::CObjectPtr<PDF::IByteStream> hold(pData);
    if (hold.IsNull())
        hold = new BSE::CMemoryStream(0, 8192);
    else
        hold->Reset();
    pObject->Encode(hold.Get(), "FlateDecode", nullptr);
}

// The resources a content keeps in its own Resources entry: read once, and with bCreate an empty
// dictionary is made and entered when there is none. Answers whether they have a dictionary.
bool OwnResources(PDF::CResources& resources, PDF::CObject* pContent, bool bCreate);

// The dependency mask of a content-bearing resource; traced while it is not determined.
uint32_t TracedDependency(uint32_t nMask, bool bDetermined, const char* szKind, PDF::CObject* pObject);

} // namespace PDFDOC
