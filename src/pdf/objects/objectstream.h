// Object streams: reading the objects stored compressed in a stream.
#pragma once

#include <cstdint>
#include <vector>

#include "base/object.h"
#include "pdf/objects/object.h"
#include "streams/memorystream.h"

namespace PDF {

class CFile;

// Holds a reference to the indirect object of its object stream. The index is read from the
// stream's header when the first member is asked for and kept, with the whole decoded data,
// until Unload.
class CObjectStream : public CObjectPtr {
public:
    explicit CObjectStream(CObject* pStreamObject);
    virtual ~CObjectStream();
    CObjectStream(const CObjectStream&) = delete;
    CObjectStream& operator=(const CObjectStream&) = delete;

    // Reads the header. False when "First" is missing while there are members, when the data
    // cannot be read, when it is larger than kMaxObjectStreamBytes, or when "N" asks for more
    // records than the data can hold (such a stream is refused). A stream with N 0 stays
    // unloaded.
    bool Load();
    // Parses the member at the index into the object; the object, or null.
    CObjectPtr GetObject(CObject* pObject, int nIndex);
    void Unload();

    int GetObjNumber() const { return m_nObjNumber; }
    int GetCount() const { return m_nCount; }
    bool IsLoaded() const { return m_nCount != 0; }

private:
    struct SRecord {
        int m_nObjNumber;
        int64_t m_nOffset;
    };

    int m_nObjNumber;
    std::vector<SRecord> m_index;
    int m_nCount = 0;
    int64_t m_nFirst = 0;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pData;
    CFile* m_pFile;
};

} // namespace PDF
