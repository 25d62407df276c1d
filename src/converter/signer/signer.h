// The signer: the layer on the OCR processor that adds signature fields, signatures and
// document time-stamps to the output document after its pages were copied, and keeps the
// document security store. All cryptography goes through the signature handler's table
// (sighandler.h); every call into it is wrapped so that no exception crosses it.
//
// Choices made here:
// - Writing is checked: the signature value written into the placeholder is checked by the
//   writer's answer and read back; the sign-only path writes only into a placeholder it has
//   verified in the file ('<', zero digits and '>' exactly at the byte range's gap, offsets
//   inside the file), and otherwise writes nothing.
// - A signature prepared in an output that is to be linearized is signed in the linearized
//   rewrite: CreateSignature writes the placeholders and leaves the signature pending; once
//   the rewrite is written, SignLinearizedOutput opens it again, finds the signature
//   dictionary by its field's name, checks that the rewrite kept both placeholders whole (the
//   byte range's room, the contents as '<', zero digits of the reserved size and '>') and
//   fills in the byte range and the value in place. An output that is to be linearized and
//   has no pending signature is not signed linearized (the converter refuses it).
// - Passwords, credentials and byte properties never go into traces or reports.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "signature/settings/signaturesettings.h"
#include "converter/ocr/ocrprocessor.h"
#include "converter/signer/dss.h"
#include "converter/signer/sighandler.h"
#include "validator/sigservices.h"

namespace SIG {

// A text property (type 0).
class CSessionPropertyString : public CSessionProperty {
public:
    explicit CSessionPropertyString(const unsigned short* szValue);
};

// A byte property (type 1), holding its own copy of the bytes.
class CSessionPropertyBytes : public CSessionProperty {
public:
    CSessionPropertyBytes(const unsigned char* pData, size_t nSize);
};

inline int GetPropertyType(const CSessionProperty* p) { return p->m_bBytes ? 1 : 0; }

} // namespace SIG

namespace PDF {

class CContentGeneratorEx;
class CFont;
class CImage;
struct SRequestTexts;

// The signer's session properties: names in the order first stored, positions are indices.
class CSessionPropertyMap {
public:
    void Set(const std::u16string& name, SIG::CSessionProperty* pValue);
    SIG::CSessionProperty* Find(const unsigned short* szName) const;
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const std::u16string& GetName(int n) const { return m_entries[static_cast<size_t>(n)].first; }
    void Clear() { m_entries.clear(); }

private:
    std::vector<std::pair<std::u16string, BSE::CObjectPtr<SIG::CSessionProperty>>> m_entries;
};

class CSigner : public COCRProcessor {
public:

    explicit CSigner(BSE::IErrorContext* pErrorContext);
    ~CSigner() override;

    void Reset();
    static void Initialize() {}
    static void Terminate();

    bool SetSessionPropertyString(const unsigned short* szName, const unsigned short* szValue);
    bool SetSessionPropertyBytes(const unsigned short* szName, const unsigned char* pData, size_t nSize);
    const CSessionPropertyMap& GetSessionProperties() const { return m_properties; }
    TPdfSessionProperties* GetPropertyCallbacks() { return &m_callbacks; }
    TPdfSignatureSession* GetSession() { return &m_session; }

    // Signature setters: the settings (not owned) and the flags create field, prepare, sign.
    void SetSignature(CSignatureSettings* pSettings);
    void SetCertificationSignature(CSignatureSettings* pSettings, int nPermissions);
    void SetTimeStampSignature(CSignatureSettings* pSettings);
    void SetSignatureField(CSignatureSettings* pSettings);
    void PrepareSignature(CSignatureSettings* pSettings);
    void SignSignatureField(CSignatureSettings* pSettings);
    void PrepareSignatureField(CSignatureSettings* pSettings);
    void SignPreparedSignature(CSignatureSettings* pSettings);
    CSignatureSettings* GetSignatureSettings() const { return m_pSettings; }
    bool GetCreateField() const { return m_bCreateField; }
    bool GetPrepare() const { return m_bPrepare; }
    bool GetSign() const { return m_bSign; }

    bool GetSignTemplates() const { return m_bSignTemplates; }
    void SetSignTemplates(bool b) { m_bSignTemplates = b; }
    bool GetNoCache() const { return m_bNoCache; }
    void SetNoCache(bool b) { m_bNoCache = b; }
    bool GetAllowEncryption() const { return m_bAllowEncryption; }
    void SetAllowEncryption(bool b) { m_bAllowEncryption = b; }
    bool GetAllowComplianceLoss() const { return m_bAllowComplianceLoss; }
    void SetAllowComplianceLoss(bool b) { m_bAllowComplianceLoss = b; }
    bool GetIncrementalUpdate() const { return m_bIncrementalUpdate; }
    void SetIncrementalUpdate(bool b) { m_bIncrementalUpdate = b; }
    bool GetNoSecurityStore() const { return m_bNoSecurityStore; }
    void SetNoSecurityStore(bool b) { m_bNoSecurityStore = b; }

    int GetInputFieldCount();
    // The input's top-level form field of that index, or null.
    CObjectPtr GetInputField(int nIndex);
    CSignatureSettings* GetInputFieldSettings(int nIndex);

    // Session operations.
    bool CreateSession(const unsigned short* szProvider);
    bool DestroySession();
    bool TestSession();

    // Adds one signature (see signer.cpp); the property map is empty afterwards.
    bool CreateSignature(CSignatureSettings* pSettings, bool bCreateField, bool bPrepare, bool bSign,
                         bool bIncremental);

    // The signature left pending by CreateSignature for the linearized rewrite of the output
    // (see above). SignLinearizedOutput signs it in the data of the stream: the named file
    // the data is in (GetStreamDataPath), opened again for reading and writing, else the
    // stream itself. True when the byte range (and, when signing, the value) was written and
    // no report made the signature's result false; the pending signature is gone afterwards.
    bool HasLinearizedSignature() const { return m_pLinearized != nullptr; }
    bool SignLinearizedOutput(IByteStream* pStream);
    void DiscardLinearizedSignature();

    // Signatures already in the input (the settings read from its field). Validation is true
    // for a valid signature and for one the handler only warns about; the settings get what
    // the handler found (signer, issuer, time, fingerprints).
    bool ValidateSignature(CSignatureSettings* pSettings);
    // The time the signature provably existed (its time-stamp); needs a session.
    bool GetVerifiedTime(CSignatureSettings* pSettings, BSE::CDate& date);
    // The verified time of a revision of the input (index from 0): that of the signature
    // covering it, else that of the nearest later revision with one.
    bool GetRevisionVerifiedTime(int nRevision, BSE::CDate& date);
    // Has the handler add certificates, OCSP responses and CRLs for the signature to the
    // security store; warnings keep the answer true.
    bool AddValidationInformation(CSignatureSettings* pSettings);
    // The same for every signed field of the input, from the last to the first.
    bool AddValidationInformationToAll();
    // The index of the input revision the signature covers.
    int GetRevisionIndex(const CSignatureSettings& settings) const;

    // The stand-alone run (signdocument.cpp). Fields of the input chosen by the mask (1 signed,
    // 2 unsigned, 3 all) are marked for removal; false when one could not be marked.
    bool CollectSignatures(int nMask);
    bool MarkSignatureForRemoval(CSignatureSettings* pSettings);
    // Removes the marked fields from the output: true only when every removal succeeded.
    bool RemoveSignatureFields(bool bInPlace);
    bool RemoveSignatureField(CSignatureSettings* pSettings, const CObjectPtr& pFields, bool bInPlace);
    // Raises the version (and the level of the "ESIC" extension) the signature needs.
    static void AddSignatureVersionNeeds(CVersion& version, int& nLevel, const CSignatureSettings* pSettings);
    // Opens the input of a stand-alone run (the initial document of a collection is not opened
    // in its place).
    bool OpenInput(IByteStream* pStream, const CString& password);
    // Writes the input to the stream, incrementally when it is signed (or asked so), else as a
    // full copy, with templates, removals and the signature set. Permissions -2 take over the
    // input's encryption.
    bool SignDocument(IByteStream* pStream, const CString& userPassword, const CString& ownerPassword, int nPermissions,
                      int nKeyBits, const char* szStreamCipher, const char* szStringCipher);
    const std::vector<std::unique_ptr<CSignatureSettings>>& GetCollectedSignatures() const {
        return m_collectedSignatures;
    }

    // Templates (templates.cpp): images whose red samples spell the marker in 8 x 8 blocks.
    bool FindSignatureTemplates();
    static bool IsSignatureTemplate(CImage& image);
    const std::vector<std::unique_ptr<CSignatureSettings>>& GetTemplateSignatures() const {
        return m_templateSignatures;
    }
    // The copy of a template image is an empty form; other objects are copied as before.
    CObjectPtr TraverseIndirectObject(CObject* pObject) override;

    // Appearance (appearance.cpp).
    void DrawTextLines(CContentGeneratorEx& generator, CFont* pFont, const unsigned short* szText, double dSize);

    // The largest n of the fields named "Signature<n>" in the array (0 when none).
    static int64_t GetLargestSignatureNumber(CObject* pFields);

    // Number trees and structure.
    static int64_t GetNumberTreeMaxKey(CObject* pNode, int nDepth = 0);
    static int64_t GetNextStructParent(CObject* pRoot);
    static bool AppendToNumberTree(int64_t nKey, const CObjectPtr& pValue, CObject* pNode, int nDepth = 0);

    // The security store and the writing of its new entries into the output.
    CDSS* GetSecurityStore() const { return m_pDSS.Get(); }
    bool WriteSecurityStore();
    bool WriteSecurityStoreArray(CDSS::CArraySource& view);

    // The texts and fonts of a visible signature, prepared before its appearance.
    struct SAppearance {
        std::u16string text1, text2;
        CFont* pFont1 = nullptr;
        CFont* pFont2 = nullptr;
        bool bShow1 = false, bShow2 = false;
    };

private:
    bool PrepareTexts(CSignatureSettings& settings, SAppearance& ap);
    CFont* LoadSignatureFont(const std::u16string& name, const std::vector<unsigned char>& program);
    CObjectPtr BuildAppearance(CSignatureSettings& settings, SAppearance& ap, const CObjectPtr& pPage,
                               bool bVisible);
    bool ApplySessionRule(CSignatureSettings& settings);
    void FillRequest(TPdfSignatureRequest& request, CSignatureSettings& settings, SRequestTexts& texts,
                     bool bTimeStampMarker);
    bool SignOnly(CSignatureSettings& settings, const CObjectPtr& pWidget);
    bool ReportBadPlaceholder();
    bool CheckFirstTable(bool bSplitTable);
    bool CheckCreatedLength(const std::vector<unsigned char>& value, int64_t nReserved);
    bool ComputeValue(TPdfSignatureRequest& request, IByteStream* pStream, const std::vector<int64_t>& range,
                      std::vector<unsigned char>& value, bool& bResult);
    bool WritePlaceholderValue(IByteStream* pStream, const std::vector<int64_t>& range, int64_t nRoom,
                               const std::vector<unsigned char>& value);
    static bool VerifyWrittenValue(IByteStream* pStream, const std::vector<int64_t>& range,
                                   const std::vector<unsigned char>& value);
    void ReportHandlerError(uint32_t nCode);
    void ReportPlainError(uint32_t nCode);
    bool RunSignDocument(IByteStream* pStream, const CString& userPassword, const CString& ownerPassword,
                         int nPermissions, int nKeyBits, const char* szStreamCipher, const char* szStringCipher);
    bool CopyInputBytes(IByteStream* pStream);
    bool CreateWidgetAppearances();
    void ApplyVersionNeeds(const CVersion& version, int nLevel);
    bool CheckExistingSignature(const CSignatureSettings& settings, const char* szCaller);
    bool CheckStoredValue(const CSignatureSettings& settings, const char* szCaller);
    bool ReportExistingSignatureCode(const char* szCall, int nCode, bool bWarning);
    void ReportCaught(const char* szCall, BSE::IError* pError, bool bOwned);

    TPdfSessionProperties m_callbacks{};
    CSessionPropertyMap m_properties;
    TPdfSignatureSession m_session{};
    CSignatureSettings* m_pSettings = nullptr;
    bool m_bCreateField = false;
    bool m_bPrepare = false;
    bool m_bSign = false;
    bool m_bSessionCreated = false;
    BSE::CObjectPtr<CDSS> m_pDSS;
    std::vector<std::unique_ptr<CSignatureSettings>> m_templateSignatures;
    std::vector<CSignatureSettings*> m_signaturesToRemove;
    std::vector<int> m_templateImages;
    std::vector<std::unique_ptr<CSignatureSettings>> m_collectedSignatures;
    std::vector<BSE::CDate> m_verifiedTimes;
    bool m_bSignTemplates = false;
    bool m_bNoCache = false;
    bool m_bAllowEncryption = false;
    bool m_bAllowComplianceLoss = false;
    bool m_bIncrementalUpdate = false;
    bool m_bNoSecurityStore = false;
    std::u16string m_provider;
    struct SLinearizedSignature;
    std::unique_ptr<SLinearizedSignature> m_pLinearized;
};

// Where the data written into a stream lies: the temporary file of an output file stream that
// is not committed yet, its target once committed, the file of a named file stream; empty for
// any other stream.
std::string GetStreamDataPath(IByteStream* pStream);

} // namespace PDF
