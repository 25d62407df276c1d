// The writing commands of pdfobj (see copy.h).
#include "copy.h"

#include <cstdio>

#include "base/object.h"
#include "base/string.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/copier.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/securityhandler.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"
#include "streams/streamerrorhandler.h"

namespace pdfobj {

namespace {

// Every permission is granted to the user of a file we encrypt.
constexpr int kAllPermissions = -4;

struct SRevision {
    int m_nRevision;
    int m_nKeyBits;
    const char* m_szCipher; // null: RC4
};

constexpr SRevision kRevisions[] = {
    {2, 40, nullptr},
    {3, 128, nullptr},
    {4, 128, "AESV2"},
    {6, 256, "AESV3"},
};

const SRevision* FindRevision(int nRevision) {
    for (const SRevision& r : kRevisions)
        if (r.m_nRevision == nRevision)
            return &r;
    return nullptr;
}

// An indirect object of the target holding the value: the value itself when it is one already,
// else a new object, flushed. Null for a null value.
PDF::CObjectPtr MakeIndirect(PDF::CFileImpl& target, const PDF::CObjectPtr& pValue) {
    if (pValue.IsNull() || pValue->IsIndirect())
        return pValue;
    PDF::CObjectPtr pObject = target.CreateIndirectObject(0, 0, 3);
    if (pObject.IsNull())
        return pObject;
    pObject->SetValueObject(pValue);
    pObject->Flush(true);
    return pObject;
}

void Fail(const char* szWhat) {
    std::fprintf(stderr, "pdfobj: %s\n", szWhat);
}

} // namespace

bool IsWritableRevision(int nRevision) {
    return FindRevision(nRevision) != nullptr;
}

int CopyDocument(const SCopyOptions& options, BSE::CErrorHandler* pHandler) {
    const SRevision* pRevision = nullptr;
    if (options.m_nRevision != 0 && (pRevision = FindRevision(options.m_nRevision)) == nullptr) {
        Fail("no such security handler revision");
        return 1;
    }
    PDF::CFileImpl source(pHandler);
    BSE::CObjectPtr<BSE::CFileStream> pInput(
        new BSE::CFileStream(options.m_szInput, BSE::CFileStream::eRead, pHandler));
    if (!pInput->IsValid() || !source.Open(pInput))
        return 1;
    if (source.IsEncrypted() &&
        !source.Authenticate(options.m_szPassword != nullptr ? options.m_szPassword : ""))
        return 1; // the wrong password was reported

    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(
        new BSE::COutputFileStream(options.m_szOutput, pHandler));
    if (!pOutput->IsValid())
        return 1;
    bool bOK = true;
    {
        PDF::CFileImpl target(pHandler);
        if (!target.Create(pOutput, source.GetIDPart(0), false, options.m_bCompress))
            return 1;
        // The version goes into the header, which is written with the first object: the
        // input's, raised to what object streams and the encryption need.
        PDF::CVersion version = source.GetVersion();
        if (!target.SetVersion(version))
            version = PDF::CVersion(1, 4); // no version we could write: the default
        if (options.m_bCompress && version < PDF::CVersion(1, 5))
            version = PDF::CVersion(1, 5);
        PDF::CStandardSecurityHandler* pSecurity = nullptr;
        if (pRevision != nullptr) {
            // Both identifier parts are settled before the keys are computed from the first.
            target.GetID();
            pSecurity = new PDF::CStandardSecurityHandler(
                target.GetIDPart(0), PDF::CString(options.m_szUserPassword),
                PDF::CString(options.m_szOwnerPassword), kAllPermissions, pRevision->m_nKeyBits,
                pRevision->m_szCipher, pRevision->m_szCipher);
            if (!pSecurity->IsReady()) {
                delete pSecurity;
                Fail("the encryption could not be set up");
                target.Close();
                return 1;
            }
            if (version < pSecurity->GetRequiredVersion())
                version = pSecurity->GetRequiredVersion();
        }
        target.SetVersion(version);
        if (options.m_bLinearize)
            target.SetLinearize(true, false);
        if (pSecurity != nullptr)
            target.SetSecurityHandler(pSecurity);

        PDF::CObjectCopier copier(&source, &target);
        // Objects read from a cross-reference table have flags 3 (never in an object stream):
        // a compressed copy puts every copy that may go there into the first object stream.
        if (options.m_bCompress)
            copier.SetFlags(0);
        PDF::CObjectPtr pRoot = MakeIndirect(target, copier.Traverse(source.GetRoot()));
        PDF::CObjectPtr pInfo;
        if (!source.GetInfo().IsNull())
            pInfo = MakeIndirect(target, copier.Traverse(source.GetInfo()));
        if (pRoot.IsNull()) {
            Fail("the catalog could not be copied");
            bOK = false;
        } else if (copier.IsDepthExceeded()) {
            // Values nested deeper than the copier enters were left out.
            Fail("objects nested too deeply were not copied");
            bOK = false;
        }
        if (bOK) {
            // Written already by the copier; a copy that is complete answers at once.
            bOK = pRoot->Flush(true) && (pInfo.IsNull() || pInfo->Flush(true));
            target.SetRoot(pRoot);
            if (!pInfo.IsNull())
                target.SetInfo(pInfo);
        }
        pRoot = nullptr;
        pInfo = nullptr;
        if (!target.Close())
            bOK = false;
    }
    source.Close();
    // Without Commit the temporary file is removed and the output is left as it was.
    return bOK && pOutput->Commit() ? 0 : 1;
}

int UpdateInfo(const char* szInput, const char* szOutput, const char* szKey, const char* szValue,
               BSE::CErrorHandler* pHandler) {
    const BSE::CBasicString<unsigned short> value(szValue);
    BSE::CObjectPtr<BSE::CFileStream> pInput(
        new BSE::CFileStream(szInput, BSE::CFileStream::eRead, pHandler));
    if (!pInput->IsValid())
        return 1;
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(szOutput, pHandler));
    if (!pOutput->IsValid())
        return 1;
    if (!pOutput->CopyFrom(pInput)) {
        Fail("the input could not be copied");
        return 1;
    }
    pInput = nullptr;
    bool bOK = true;
    {
        PDF::CFileImpl file(pHandler);
        if (!file.Open(pOutput, true))
            return 1;
        if (file.IsEncrypted() && !file.Authenticate("")) {
            file.Close();
            return 1;
        }
        PDF::CTextString text;
        text.SetUnicode(value.GetData());
        PDF::CObjectPtr pString(new PDF::CStringObject(text));
        PDF::CObjectPtr pInfo = file.GetInfo();
        if (!pInfo.IsNull() && pInfo->IsIndirect() && pInfo->IsDictionary()) {
            pInfo->AddEntry(szKey, pString);
            // The changed object is written now; Close adds the section and the trailer.
            bOK = pInfo->Flush(true);
        } else {
            // No information dictionary, or one that is not an indirect dictionary: a new one
            // with the entries of the old.
            PDF::CObjectPtr pNew = file.CreateIndirectObject(0, 0, 3);
            if (pNew.IsNull()) {
                file.Close();
                return 1;
            }
            PDF::CObjectPtr pDictionary(new PDF::CDictionaryObject());
            if (!pInfo.IsNull() && pInfo->IsDictionary())
                for (int i = pInfo->GetBegin(); i != pInfo->GetEnd(); i = pInfo->GetNext(i))
                    pDictionary->AddEntry(pInfo->GetKey(i), pInfo->GetValue(i));
            pDictionary->AddEntry(szKey, pString);
            pNew->SetValueObject(pDictionary);
            file.SetInfo(pNew);
            bOK = pNew->Flush(true);
        }
        pInfo = nullptr;
        if (!file.Close())
            bOK = false;
    }
    return bOK && pOutput->Commit() ? 0 : 1;
}

} // namespace pdfobj
