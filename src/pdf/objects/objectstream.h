// Object streams: reading the objects stored compressed in a stream, and writing new ones.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/object.h"
#include "pdf/objects/object.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace PDF {

class CFile;
class CGenerator;

// Holds a reference to the indirect object of its object stream. The index is read from the
// stream's header when the first member is asked for and kept, with the whole decoded data,
// until Unload.
//
// Writing: Add collects the values of objects in a body in memory (written by a generator in
// member mode); Flush writes the header and the body Flate-encoded as the stream's data and
// writes the stream object to the file. Members added so far are read back from the body.
class CObjectStream : public CObjectPtr {
public:
    // An object stream is written once its body exceeds this many bytes.
    static constexpr int64_t kMaxBodyBytes = 15000;

    explicit CObjectStream(CObject* pStreamObject);
    virtual ~CObjectStream();
    CObjectStream(const CObjectStream&) = delete;
    CObjectStream& operator=(const CObjectStream&) = delete;

    // Reads the header. False (the stream is refused) when the object is no stream, when its
    // "Type" names another than ObjStm (a stream without one is read, as viewers read it, and so
    // is one whose Type names no kind of stream and that has an object stream's integer N and
    // First: a damaged ObjStm), when "N"
    // is missing, when "First" is missing while there are members, when the data cannot be
    // read, when they are larger than kMaxObjectStreamBytes, or when "N" asks for more records
    // than the data can hold. A stream with N 0 stays unloaded. A refusal found in the data is
    // kept until Unload (or until the stream object moves), so that the members of a refused
    // stream do not decode it one by one.
    bool Load();
    // Whether the dictionary's Type is ObjStm, or a name of no kind of stream while the
    // dictionary has the integer N and First of an object stream (a damaged ObjStm).
    static bool IsObjectStreamType(CObject* pDict);
    // Parses the member at the index into the object; the object, or null. A member of a stream
    // whose data did not decode to their end (a damaged stream: the data read are what came
    // before the fault, and may end in bytes the fault made) is read only when its place, up to
    // the next member's, lies within the data and holds its value and nothing more: a place cut
    // by the end of the data, or one whose bytes read as a value followed by more, holds no
    // object the file wrote, and the member is lost as the rest of the data are.
    CObjectPtr GetObject(CObject* pObject, int nIndex);
    // The index of the member with the number: nIndex when its record holds that number, else
    // the first record of the header that does (an index that cross-reference data could not
    // hold, or got wrong), else -1.
    int FindMember(int nObjNumber, int nIndex);
    // The number that the header's record i names (0 outside the header).
    int GetMemberNumber(int i) const {
        return i >= 0 && i < static_cast<int>(m_index.size()) ? m_index[static_cast<size_t>(i)].m_nObjNumber : 0;
    }
    // The indices of the loaded stream's members whose bytes hold the text, in the order of their
    // data (none when unloaded); reads each byte of the data once.
    std::vector<int> MembersHolding(const std::string& text) const;
    void Unload();
    // Forgets a refusal (the data read differently now: decrypted, say).
    void ForgetRefusal() { m_nRefusedAt = -1; }

    // Writes the value of the object into the body and makes its cross-reference entry
    // compressed in this stream; an object that is in this stream already moves to the last
    // record. A body beyond kMaxBodyBytes is flushed at once (its result is answered).
    bool Add(CObject* pObject);
    // Writes the stream (nothing to do without body: true); with bUnload the write state and
    // the data are dropped afterwards, whatever the outcome.
    bool Flush(bool bUnload);

    int GetObjNumber() const { return m_nObjNumber; }
    int GetCount() const { return m_nCount; }
    bool IsLoaded() const { return m_nCount != 0; }
    // True while members are being added (between the first Add and Flush).
    bool IsWriting() const { return !m_pBody.IsNull(); }
    int64_t GetBodyLength();
    int GetLastAdded() const { return m_nLastAdded; }
    // The memory the decoded stream holds: its data in whole blocks and its header's records
    // (0 when unloaded).
    int64_t GetHeldBytes() const;

private:
    // The file keeps its loaded streams in a list, most recently used first.
    friend class CFileImpl;
    CObjectStream* m_pNewer = nullptr;
    CObjectStream* m_pOlder = nullptr;
    bool m_bCached = false;
    int64_t m_nCachedBytes = 0; // the bytes held when the stream was last put first in the list

    struct SRecord {
        int m_nObjNumber;
        int64_t m_nOffset;
    };

    bool WriteStream();
    void DropWriter();

    int m_nObjNumber;
    // The stream object's position when its data were refused, else -1.
    int64_t m_nRefusedAt = -1;
    std::vector<SRecord> m_index;
    // {number, index} of the records sorted by number, made by the first FindMember that
    // looks past the record it was given.
    std::vector<std::pair<int, int>> m_byNumber;
    int m_nCount = 0;
    int64_t m_nFirst = 0;
    int m_nLastAdded = -1;
    // The data did not decode to their end; the members' places then, in order (made when a
    // member is first read).
    bool m_bDamaged = false;
    std::vector<int64_t> m_places;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pData;
    CFile* m_pFile;
    std::unique_ptr<CGenerator> m_pWriter;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pBody;
    BSE::CObjectPtr<BSE::CBufferedOutputStream> m_pBodyOutput;
};

} // namespace PDF
