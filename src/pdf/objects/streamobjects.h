// The stream objects: where the bytes of a PDF stream come from.
//
// A stream of a PDF file is an indirect object whose value is the stream dictionary and which
// holds one of these objects for the data. All of them answer GetType 8 and IsStream true.
// Streams they answer follow the rule of object.h: held or new, the caller wraps the answer in
// a BSE::CObjectPtr.
#pragma once

#include <cstdint>

#include "base/object.h"
#include "base/string.h"
#include "pdf/objects/object.h"

namespace PDF {

class CIndirectObject;

// Data in a stream given at construction (a reference is held).
class CStreamObject : public CObject {
public:
    explicit CStreamObject(IByteStream* pStream) : m_pStream(pStream) {}

    int GetType() override { return eStream; }
    bool IsStream() override { return true; }
    // The stream itself.
    IByteStream* GetStream() override { return m_pStream.Get(); }
    IByteStream* OnGetDecodedStream() override { return nullptr; }

protected:
    ~CStreamObject() override = default;

private:
    BSE::CObjectPtr<IByteStream> m_pStream;
};

// Data in a file named by a path; failures of opening it go to the error context.
class CFileStreamObject : public CObject {
public:
    CFileStreamObject(const char* szPath, BSE::IErrorContext* pErrorContext);

    int GetType() override { return eStream; }
    bool IsStream() override { return true; }
    // A new read-only file stream on the path.
    IByteStream* GetStream() override;
    IByteStream* OnGetDecodedStream() override { return nullptr; }

protected:
    ~CFileStreamObject() override = default;

private:
    BSE::CBasicString<char> m_path;
    BSE::IErrorContext* m_pErrorContext;
};

// Data in a window of the owner's file: the raw bytes (decrypted when the file is encrypted),
// not decoded.
class CEmbeddedStreamObject : public CObject {
public:
    // Keeps the owner's file, object number and generation (not the owner).
    CEmbeddedStreamObject(CObject* pOwner, int64_t nOffset, int64_t nLength);

    int GetType() override { return eStream; }
    bool IsStream() override { return true; }
    // A new stream over the file's input from the offset for the length (an empty stream for
    // a length of 0), decrypting when the file's security handler is ready; null without file
    // or file stream.
    IByteStream* GetStream() override;
    IByteStream* OnGetDecodedStream() override { return nullptr; }

    int64_t GetOffset() const { return m_nOffset; }
    int64_t GetDataLength() const { return m_nLength; }

protected:
    ~CEmbeddedStreamObject() override = default;

private:
    CFile* m_pFile;
    int m_nObjNumber;
    int m_nGenNumber;
    int64_t m_nOffset;
    int64_t m_nLength;
};

// Unencoded data that is encoded only when the file is written. It writes the filter name and
// the decode parameters into the owner's dictionary (/Filter and /DecodeParms, or /F and /DP
// for an inline-image abbreviation).
//
// It holds the owner's dictionary, not the owner: the owner holds this object, and a reference
// back would keep both alive for ever. The dictionary therefore stands for the owner where the
// filter factory asks for the image properties; reports go to the owner's file with the
// owner's object number.
class CEncodedStreamObject : public CObject {
public:
    // bQuick: the encoder takes the filter's fastest setting (CreateEncodeFilter).
    CEncodedStreamObject(IByteStream* pData, const char* szFilter, CObject* pOwner, CObject* pParameters,
                         bool bQuick = false);

    int GetType() override { return eStream; }
    bool IsStream() override { return true; }
    IByteStream* GetStream() override { return nullptr; }
    // The unencoded data.
    IByteStream* GetEncodedStream() override { return m_pData.Get(); }
    IByteStream* OnGetDecodedStream() override { return m_pData.Get(); }
    // The encoder (new, count 0) that writes the data into the output, made by the filter
    // factory from the dictionary's filter name and parameters; the parameters are removed from
    // the dictionary when the factory does not keep them. Null without a filter name, or when
    // the factory cannot make the encoder: then "The filter %name% is unknown." is reported and
    // the filter and parameter entries are removed, so that the data is written unencoded and
    // the dictionary says so.
    IByteStream* GetEncodeFilter(IByteStream* pOutput) override;

    bool IsAbbreviated() const { return m_bAbbreviated; }
    // The owner's dictionary and file (null for a direct owner).
    CObject* GetDictionary() const { return m_pDictionary.Get(); }
    CFile* GetOwnerFile() const { return m_pFile; }

protected:
    ~CEncodedStreamObject() override;

private:
    BSE::CObjectPtr<IByteStream> m_pData;
    CObjectPtr m_pDictionary;
    CFile* m_pFile; // the owner's file, not counted
    int m_nObjNumber; // the owner's object number, 0 for a direct owner
    bool m_bAbbreviated;
    bool m_bQuick;
};

} // namespace PDF
