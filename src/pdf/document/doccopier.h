// The document copier: copies an open input document into a new output document object by
// object — the metadata first, then the pages in page order, then the catalog with its trees —
// and writes the output to a stream. Layers above change the copy by overriding the entry visit
// and the four copy operations.
//
// The copier is a template over its object-copier base. The base supplies the indirect visit
// (the plain object copier's, with its bounded recursion: indirect objects nested too deep wait
// in its queue) and the file registration; CDocumentCopierBaseTraits says how the document
// copier treats a page's article beads over that base.
//
// Taking over the input's encryption (permissions -2) keeps its permissions, key length and
// crypt filters; without an owner password the output gets a random one from the
// cryptographic source, so that the permissions still bind.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>

#include "base/errorcontext.h"
#include "base/map.h"
#include "base/messagecodes.h"
#include "base/random.h"
#include "base/text.h"
#include "pdf/document/document.h"
#include "pdf/document/metadata.h"
#include "pdf/document/page.h"
#include "pdf/document/structcopiers.h"
#include "pdf/objects/array.h"
#include "pdf/objects/copier.h"
#include "pdf/objects/crypt.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/securityhandler.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"
#include "xmp/extensionschema.h"
#include "xmp/xmpcopier.h"

namespace PDF {

// The choices of a base: whether a page's beads ("B") are copied ring by ring with the list
// copier (true) or through the entry visit like any other entry.
template <class TBase> struct CDocumentCopierBaseTraits { static constexpr bool kCopyBeadsAsRings = true; };

template <class TBase> class CDocumentCopierT : public TBase {
public:
    explicit CDocumentCopierT(BSE::IErrorContext* pErrorContext)
        : m_pErrorContext(pErrorContext), m_ownInput(pErrorContext), m_ownOutput(pErrorContext) {}
    CDocumentCopierT(CDocument* pInput, CDocument* pOutput)
        : m_pErrorContext(pInput != nullptr ? pInput->GetFile() : nullptr), m_ownInput(m_pErrorContext),
          m_ownOutput(m_pErrorContext), m_pInput(pInput != nullptr ? pInput : &m_ownInput),
          m_pOutput(pOutput != nullptr ? pOutput : &m_ownOutput) {}
    explicit CDocumentCopierT(const CDocumentCopierT& other)
        : TBase(), m_pErrorContext(other.m_pErrorContext), m_ownInput(m_pErrorContext),
          m_ownOutput(m_pErrorContext), m_bLinearize(other.m_bLinearize),
          m_bLinearizeUnlessLarger(other.m_bLinearizeUnlessLarger), m_bKeepFileID(other.m_bKeepFileID),
          m_bLastCreateSwitch(other.m_bLastCreateSwitch) {}
    ~CDocumentCopierT() override {
        m_ownInput.Close();
        m_ownOutput.Close();
        m_pSchemaPool = nullptr;
        m_pReplacementXMP = nullptr;
    }
    CDocumentCopierT& operator=(const CDocumentCopierT&) = delete;

    // Accessors -----------------------------------------------------------------------------
    CDocument* GetInput() const { return m_pInput; }
    CDocument* GetOutput() const { return m_pOutput; }
    CFileImpl* GetInputFile() const { return m_pInput->GetFile(); }
    CFileImpl* GetOutputFile() const { return m_pOutput->GetFile(); }
    bool GetLinearize() const { return m_bLinearize; }
    void SetLinearize(bool b) { m_bLinearize = b; }
    bool GetLinearizeUnlessLarger() const { return m_bLinearizeUnlessLarger; }
    void SetLinearizeUnlessLarger(bool b) { m_bLinearizeUnlessLarger = b; }
    void SetKeepFileID(bool b) { m_bKeepFileID = b; }
    void SetExtraRotation(int nDegrees) { m_nExtraRotation = nDegrees; }
    XMP::CSchemaDescriptionPool* GetSchemaPool() const { return m_pSchemaPool.Get(); }

    // Input ---------------------------------------------------------------------------------
    bool OpenInput(IByteStream* pStream, const CString& password) {
        CloseInput();
        const bool bOpen = m_pInput->Open(pStream, CTextString(password), false);
        if (bOpen) {
            this->SetFiles(m_pInput->GetFile(), this->GetTargetFile());
            m_pOutput->MergeCompliance(m_pInput->GetComplianceCode());
        }
        m_bFilesRegistered = false;
        return bOpen;
    }
    void CloseInput() {
        m_bFilesRegistered = false;
        m_pSchemaPool = nullptr;
        m_pInput->Close();
    }

    // Copying -------------------------------------------------------------------------------
    bool Copy(IByteStream* pStream, const CString& userPassword, const CString& ownerPassword,
              int nPermissions, int nKeyBits, const char* szStreamCipher, const char* szStringCipher) {
        if (!m_pInput->HasCatalog())
            return false;
        CString user(userPassword);
        CString owner(ownerPassword);
        std::string streamCipher(szStreamCipher != nullptr ? szStreamCipher : "");
        std::string stringCipher(szStringCipher != nullptr ? szStringCipher : "");
        if (!TakeOverEncryption(nPermissions, nKeyBits, streamCipher, stringCipher, owner))
            return false;
        if (!streamCipher.empty() || !stringCipher.empty()) {
            // Named crypt filters need PDF 1.6, which a PDF/A claim cannot take: the claim
            // is not dropped silently, the copy fails.
            if (m_pOutput->GetCompliance()->IsPDFA()) {
                BSE::ReportError(m_pErrorContext, new CError(MSG::kFileMustNotBeEncryptedTo));
                return false;
            }
            m_pOutput->MergeCompliance(kCompliancePDF16);
        }
        CString fileID;
        if (m_bKeepFileID && m_pInput->GetFile()->GetID() != nullptr)
            fileID = m_pInput->GetFile()->GetIDPart(0);
        const bool bDirectWrite = !(m_bLinearize || m_bLinearizeUnlessLarger);
        if (!m_pOutput->Create(pStream, user, owner, nPermissions, nKeyBits,
                               streamCipher.empty() ? nullptr : streamCipher.c_str(),
                               stringCipher.empty() ? nullptr : stringCipher.c_str(), fileID, bDirectWrite,
                               m_bLastCreateSwitch)) {
            m_pOutput->Close();
            return false;
        }
        m_bFilesRegistered = false;
        m_pOutput->GetFile()->SetLinearize(m_bLinearizeUnlessLarger || m_bLinearize,
                                           m_bLinearizeUnlessLarger);
        if (!PrepareCopy() || !CopyPages(1, m_pInput->GetPageCount()) || !FinishCopy()) {
            m_pOutput->Close();
            return false;
        }
        return m_pOutput->Close();
    }

    bool PrepareCopy() {
        RegisterFiles();
        return CopyMetadata();
    }
    bool FinishCopy() {
        RegisterFiles();
        return CopyCatalog();
    }
    bool RegisterFiles() {
        if (!m_bFilesRegistered) {
            this->SetFiles(m_pInput->GetFile(), m_pOutput->GetFile());
            m_bFilesRegistered = true;
        }
        return true;
    }

    // Checks the range and reserves the numbers of the output's page objects in page order
    // (CCopyMaps::ReserveCopiedObject: each is made, locked, when first asked for); false
    // (reported) for a range outside the input. A last page outside 1 .. n stands for n.
    bool PreparePageRange(int nFirst, int& nLast) {
        RegisterFiles();
        if (m_pOutput->GetComplianceCode() == kCompliancePDF20 && m_bLinearize) {
            BSE::ReportError(m_pErrorContext, new CError(MSG::kInvalidComplianceSpecified));
            return false;
        }
        const int n = m_pInput->GetPageCount();
        if (n == 0) {
            BSE::ReportError(m_pErrorContext, new CError(MSG::kDocumentContainsNoPages));
            return false;
        }
        if (nFirst < 1 || nFirst > n) {
            BSE::ReportError(m_pErrorContext, new BSE::CError(MSG::kSpecifiedArgumentIsInvalid, "argument", "firstPage"));
            return false;
        }
        if (nLast >= 1 && nLast <= n) {
            if (nLast < nFirst) {
                BSE::ReportError(m_pErrorContext, new BSE::CError(MSG::kSpecifiedArgumentIsInvalid, "argument", "lastPage"));
                return false;
            }
        } else {
            nLast = n;
        }
        CFileImpl* pSource = m_pInput->GetFile();
        CFileImpl* pTarget = m_pOutput->GetFile();
        CBTree* pTree = m_pInput->GetPageTree();
        // (A page of another kind keeps its number for its copy in its own kind.)
        for (int i = nLast; i >= nFirst; --i) {
            CObjectPtr pPage = pTree->GetPage(i);
            if (!pPage.IsNull() && !pTree->IsPageOfAnotherKind(pPage.Get()))
                pTarget->MapCopiedObject(pSource, pPage->GetObjNumber(), 0);
        }
        for (int i = nFirst; i <= nLast; ++i) {
            CObjectPtr pPage = pTree->GetPage(i);
            if (!pPage.IsNull() && !pTree->IsPageOfAnotherKind(pPage.Get()))
                pTarget->GetCopyMaps().ReserveCopiedObject(pSource, pPage->GetObjNumber());
        }
        return true;
    }

    virtual bool CopyPages(int nFirst, int nLast) {
        if (!PreparePageRange(nFirst, nLast))
            return false;
        for (int i = nFirst; i <= nLast; ++i)
            if (!CopyPage(i))
                return false;
        return true;
    }

    virtual bool CopyPage(int nPage) {
        RegisterFiles();
        CObjectPtr pSource = m_pInput->GetPageTree()->GetPage(nPage);
        if (pSource.IsNull())
            return false;
        CObjectPtr pPage = m_pOutput->GetPageTree()->CreatePageObject(pSource);
        if (pPage.IsNull())
            return false;
        // The source stays loaded while its keys are walked: a nested copy may walk the page
        // tree, which unloads the pages it passes. It is unloaded at the end.
        CObjectLoadGuard sourceGuard(pSource.Get(), true);
        for (const char* szKey : {"CropBox", "MediaBox"}) {
            CObjectPtr pValue = GetInheritedEntry(pSource, szKey);
            if (!pValue.IsNull()) {
                CObjectPtr pResult = this->TraverseEntry(szKey, pValue);
                if (!pResult.IsNull())
                    pPage->AddEntry(szKey, pResult);
            }
        }
        CObjectPtr pResources = GetInheritedEntry(pSource, "Resources");
        pResources = Resolve(pResources);
        if (!pResources.IsNull()) {
            CObjectPtr pResult = this->TraverseEntry("Resources", pResources);
            if (!pResult.IsNull())
                pPage->AddEntry("Resources", pResult);
        }
        int64_t nRotate = m_nExtraRotation;
        CObjectPtr pRotate = GetInheritedEntry(pSource, "Rotate");
        if (!pRotate.IsNull() && pRotate->IsInteger())
            nRotate += pRotate->GetIntegerValue() % 360;
        nRotate %= 360;
        if (nRotate < 0)
            nRotate += 360;
        if (nRotate != 0)
            pPage->AddEntry("Rotate", CObjectPtr(new CIntegerObject(static_cast<int>(nRotate))));
        for (int nPos = pSource->GetBegin(); nPos != pSource->GetEnd(); nPos = pSource->GetNext(nPos)) {
            const char* szKey = pSource->GetKey(nPos);
            if (BSE::IsOneOf(szKey, {"CropBox", "MediaBox", "Parent", "Resources", "Rotate", "Type"}))
                continue;
            CObjectPtr pValue = pSource->GetValue(nPos);
            CObjectPtr pResult;
            if (CDocumentCopierBaseTraits<TBase>::kCopyBeadsAsRings && std::strcmp(szKey, "B") == 0) {
                pResult = CopyPageBeads(pValue);
            } else {
                pResult = this->TraverseEntry(szKey, pValue);
            }
            if (!pResult.IsNull())
                pPage->AddEntry(szKey, pResult);
        }
        const int nAppended = m_pOutput->GetPageTree()->AppendPage(pPage);
        pPage->Unload();
        return nAppended > 0;
    }

    // A page's beads ("B") copied ring by ring.
    CObjectPtr CopyPageBeads(const CObjectPtr& pValue) {
        CObjectPtr pResult(new CArrayObject());
        CListCopier beads(this->GetSourceFile(), this->GetTargetFile());
        CObjectPtr pArray = Resolve(pValue);
        const int nCount = !pArray.IsNull() && pArray->IsArray() ? pArray->GetSize() : 0;
        for (int i = 0; i < nCount; ++i) {
            CObjectPtr pBead = beads.CopyBeadChain(pArray[i]);
            if (!pBead.IsNull())
                pResult->Add(pBead);
        }
        return pResult;
    }

    virtual bool CopyCatalog() {
        RegisterFiles();
        CObjectPtr pSource = m_pInput->GetFile()->GetRoot();
        CObjectPtr pTarget = m_pOutput->GetCatalog();
        if (pSource.IsNull() || pTarget.IsNull())
            return true;
        CObjectPtr pOutlines;
        for (int nPos = pSource->GetBegin(); nPos != pSource->GetEnd(); nPos = pSource->GetNext(nPos)) {
            const char* szKey = pSource->GetKey(nPos);
            CObjectPtr pValue = pSource->GetValue(nPos);
            if (std::strcmp(szKey, "Outlines") == 0) {
                pOutlines = pValue;
            } else if (BSE::IsOneOf(szKey, {"Metadata", "Type", "Pages"})) {
                continue;
            } else if (std::strcmp(szKey, "StructTreeRoot") == 0) {
                CStructTreeCopier copier(this->GetSourceFile(), this->GetTargetFile());
                CObjectPtr pResult = copier.CopyRoot(pValue);
                if (!pResult.IsNull())
                    pTarget->AddEntry(szKey, pResult);
            } else if (std::strcmp(szKey, "Threads") == 0) {
                CObjectPtr pThreads = m_pOutput->GetFile()->CreateIndirectObject(0, 0, 3);
                if (pThreads.IsNull())
                    continue;
                pThreads->SetValueObject(CObjectPtr(new CArrayObject()));
                CListCopier copier(this->GetSourceFile(), this->GetTargetFile());
                CObjectPtr pArray = Resolve(pValue);
                const int nCount = !pArray.IsNull() && pArray->IsArray() ? pArray->GetSize() : 0;
                for (int i = 0; i < nCount; ++i) {
                    CObjectPtr pThread = copier.CopyThread(pArray[i]);
                    if (!pThread.IsNull())
                        pThreads->Add(pThread);
                }
                pTarget->AddEntry(szKey, pThreads);
            } else {
                CObjectPtr pResult = this->TraverseEntry(szKey, pValue);
                if (!pResult.IsNull())
                    pTarget->AddEntry(szKey, pResult);
            }
        }
        if (!pOutlines.IsNull()) {
            CTreeCopier copier(this->GetSourceFile(), this->GetTargetFile());
            CObjectPtr pResult = copier.CopyOutlines(pOutlines);
            if (!pResult.IsNull())
                pTarget->AddEntry("Outlines", pResult);
        }
        return true;
    }

    virtual bool CopyMetadata() {
        RegisterFiles();
        const CCompliance* pCompliance = m_pOutput->GetCompliance();
        BSE::CObjectPtr<CMetadata> pSource;
        if (m_pReplacementXMP)
            pSource = new CMetadata(m_pInput, m_pInput->GetFile()->GetInfo(), m_pReplacementXMP.Get());
        else
            pSource = m_pInput->GetMetadata();
        if (!pSource)
            return true;
        pSource->SetModDate(nullptr, 0);
        pSource->SetProducer(nullptr, 0);
        pSource->Repair();
        // The output always gets an Info dictionary, an empty one when the input has none.
        CObjectPtr pInfo = m_pOutput->GetFile()->CreateIndirectObject(0, 0, 3);
        if (!pInfo.IsNull()) {
            CObjectPtr pSourceInfo = Resolve(pSource->GetInfo(false));
            // (An Info of another kind than a dictionary, such as a damaged reference naming a
            // font's array of descendants, is no Info: what it holds is not copied as one.)
            CObjectPtr pCopy =
                pSourceInfo.IsNull() || !pSourceInfo->IsDictionary() ? CObjectPtr() : this->Traverse(pSourceInfo);
            pInfo->SetValueObject(
                !pCopy.IsNull() && pCopy->IsDictionary() ? pCopy : CObjectPtr(new CDictionaryObject()));
        }
        BSE::CObjectPtr<XMP::CPacket> pPacket;
        XMP::CPacket* pSourcePacket = pSource->GetPacket(pCompliance->IsPDFA());
        if (pSourcePacket != nullptr && pSourcePacket->GetMeta() != nullptr) {
            CXMPEnvironment* pEnvironment = m_pOutput->GetXMPEnvironment();
            pPacket = pEnvironment->CreatePacket();
            XMP::CCopier copier;
            BSE::CObjectPtr<XMP::CMeta> pMeta =
                copier.Copy(pSourcePacket->GetMeta(), pPacket.Get(), pEnvironment->GetUriPool());
            if (pMeta) {
                XML::CUri* pId = pMeta->GetStandardNamespace(XMP::CMeta::eNsPdfAId);
                pMeta->RemoveProperty(pId, reinterpret_cast<const unsigned short*>(u"part"));
                pMeta->RemoveProperty(pId, reinterpret_cast<const unsigned short*>(u"conformance"));
                pPacket->SetMeta(pMeta);
            } else {
                pPacket = nullptr;
            }
        }
        BSE::CObjectPtr<CMetadata> pOutput(new CMetadata(m_pOutput, pInfo, pPacket.Get()));
        pOutput->Repair();
        if (pCompliance->IsPDFA() && pCompliance->GetLevel() >= 2 && pOutput->GetPacket(false) != nullptr) {
            const int nPart = pCompliance->GetPart();
            const int nSet = nPart == 1 ? 2 : nPart == 2 ? 3 : nPart == 3 ? 4 : 1;
            if (XMP::CSchemaDescriptionPool* pSet =
                    m_pOutput->GetXMPEnvironment()->GetSchemaDescription(nSet)) {
                m_pSchemaPool = new XMP::CSchemaDescriptionPool(pSet, false);
                XMP::CSchemaParser parser;
                parser.ParseMeta(pOutput->GetPacket(false)->GetMeta(), m_pSchemaPool);
            }
        }
        for (int nPos = m_infoEntries.GetStartPosition(); nPos != m_infoEntries.GetEndPosition();
             nPos = m_infoEntries.GetNextPosition(nPos))
            pOutput->SetInfoEntry(m_infoEntries.GetKeyAt(nPos), m_infoEntries.GetValueAt(nPos));
        m_pOutput->SetMetadata(pOutput);
        return true;
    }

    // Settings ------------------------------------------------------------------------------
    bool SetInfoEntry(const unsigned short* szKey, const unsigned short* szValue) {
        if (szKey == nullptr || szValue == nullptr)
            return false;
        m_infoEntries.SetAt(szKey, szValue);
        return true;
    }
    const unsigned short* GetInfoEntry(const unsigned short* szKey) const {
        return m_infoEntries.Lookup(szKey);
    }
    bool SetMetadataFile(const char* szPath) {
        BSE::CObjectPtr<BSE::CFileStream> pStream(
            new BSE::CFileStream(szPath, BSE::CFileStream::eRead, m_pOutput->GetFile()));
        if (!pStream->IsValid())
            return false;
        return ReadMetadata(pStream);
    }
    bool ReadMetadata(IByteStream* pStream) {
        if (pStream == nullptr || !pStream->IsValid() || !pStream->Reset())
            return false;
        m_pReplacementXMP = m_pInput->GetXMPEnvironment()->ParsePacket(pStream, 0, 1, false, nullptr);
        if (m_pReplacementXMP && m_pReplacementXMP->IsValid())
            return true;
        m_pReplacementXMP = nullptr;
        return false;
    }
    void ReleaseOutputMetadata() { m_pOutput->ReleaseMetadata(); }

protected:
    // With permissions -2: the input's permissions, key length and crypt filters when it is
    // encrypted with the standard security handler (an empty owner password becomes a random
    // one), else -1. False when no random password could be had.
    bool TakeOverEncryption(int& nPermissions, int& nKeyBits, std::string& streamCipher,
                            std::string& stringCipher, CString& ownerPassword) {
        if (nPermissions != -2)
            return true;
        auto* pHandler = dynamic_cast<CStandardSecurityHandler*>(m_pInput->GetFile()->GetSecurityHandler());
        if (pHandler == nullptr) {
            nPermissions = -1;
            return true;
        }
        nPermissions = pHandler->GetP();
        nKeyBits = pHandler->GetKeyLengthBits();
        streamCipher = pHandler->GetStreamCipher() != nullptr ? pHandler->GetStreamCipher()->GetName() : "";
        stringCipher = pHandler->GetStringCipher() != nullptr ? pHandler->GetStringCipher()->GetName() : "";
        // "V2" is the plain RC4 cipher, which needs no crypt filter.
        if (streamCipher == "V2")
            streamCipher.clear();
        if (stringCipher == "V2")
            stringCipher.clear();
        if (ownerPassword.IsEmpty()) {
            unsigned char random[24];
            if (!BSE::GetRandomBytes(random, sizeof random))
                return false;
            static const char kHex[] = "0123456789abcdef";
            char text[2 * sizeof random + 1];
            for (size_t i = 0; i < sizeof random; ++i) {
                text[2 * i] = kHex[random[i] >> 4];
                text[2 * i + 1] = kHex[random[i] & 15];
            }
            text[2 * sizeof random] = 0;
            ownerPassword = CString(text);
        }
        return true;
    }

    // The value of an indirect object, a direct object itself.
    static CObjectPtr Resolve(const CObjectPtr& pObject) {
        return !pObject.IsNull() && pObject->IsIndirect() ? GetReferencedObject(pObject) : pObject;
    }

    BSE::CStringMap<unsigned short> m_infoEntries;
    BSE::CObjectPtr<XMP::CPacket> m_pReplacementXMP;
    BSE::IErrorContext* m_pErrorContext;
    CDocument m_ownInput;
    CDocument m_ownOutput;
    CDocument* m_pInput = &m_ownInput;
    CDocument* m_pOutput = &m_ownOutput;
    int m_nExtraRotation = 0;
    bool m_bFilesRegistered = false;
    bool m_bLinearize = false;
    bool m_bLinearizeUnlessLarger = false;
    bool m_bKeepFileID = false;
    bool m_bLastCreateSwitch = true;
    BSE::CObjectPtr<XMP::CSchemaDescriptionPool> m_pSchemaPool;
};

extern template class CDocumentCopierT<CObjectCopier>;
using CDocumentCopier = CDocumentCopierT<CObjectCopier>;

} // namespace PDF
