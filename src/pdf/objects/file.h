// What the indirect objects and the stream objects need of the PDF file that owns them.
#pragma once

#include <cstdint>

#include "base/errorcontext.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/object.h"

namespace PDF {

class CIndirectObject;

// A PDF file as its objects see it: an error context (errors of its objects go to it, and from
// it to the context given at construction) that loads and writes indirect objects, keeps their
// cross-reference entries and gives the bytes behind their stream data.
//
// The file layer (opening, the cross-reference table, the writer) implements these operations;
// until then, and in tests, a derived class supplies them.
class CFile : public BSE::CBasicErrorContext {
public:
    explicit CFile(BSE::IErrorContext* pParent = nullptr) : BSE::CBasicErrorContext(pParent) {}
    ~CFile() override = default;

    // Reads the value of one of this file's indirect objects and installs it (and, for a
    // stream, its stream object) with CIndirectObject::SetLoadedValue, which leaves the object
    // clean. False when nothing could be read.
    virtual bool LoadObject(CIndirectObject* pObject) = 0;
    // Writes the object now (with bReferences, the objects it refers to first) and records
    // where it went with the object's Seek. False when it could not be written.
    virtual bool FlushObject(CIndirectObject* pObject, bool bReferences) = 0;
    // The position that the cross-reference entry of the object number holds (0 when there is
    // none).
    virtual int64_t GetEntryPosition(int nObjNumber) = 0;
    // Enters a position for the object number and generation in the cross-reference table.
    virtual void SetEntry(int nObjNumber, int nGenNumber, int64_t nPosition) = 0;
    // The stream the file reads its objects from, or null.
    virtual IByteStream* GetInputStream() = 0;
    // A stream that decrypts the raw data of the object's stream (a new stream holding a
    // reference to pRaw) when the file's security handler is ready to decrypt; null when the
    // data is not encrypted.
    virtual IByteStream* CreateDecryptStream(IByteStream* pRaw, int nObjNumber, int nGenNumber) = 0;
    // A new indirect object of this file (object number 0: the next free number) with the
    // object-stream flags. Files that cannot create objects answer null.
    virtual CObjectPtr CreateIndirectObject(int nObjNumber, int nGenNumber, int nFlags) {
        (void)nObjNumber, (void)nGenNumber, (void)nFlags;
        return CObjectPtr();
    }

    // The kind (GetType) of the value that this file wrote for the object number and that is
    // what reading it back gives; 0 when the file knows of none (not written here, written as a
    // reference, or changed since). Objects ask it before they read a value they let go only to
    // tell its kind.
    virtual int GetWrittenKind(int nObjNumber) const {
        (void)nObjNumber;
        return 0;
    }
    // Records the kind of the value just written for the object number (0: none known).
    virtual void SetWrittenKind(int nObjNumber, int nKind) { (void)nObjNumber, (void)nKind; }

    // The table name of a compliance code ("pdfa-2b", ...), "unk" for an unknown code.
    template <class T> static const T* ConvertCompliance(TPDFCompliance nCode) {
        return PDF::ConvertCompliance<T>(nCode);
    }
};

} // namespace PDF
