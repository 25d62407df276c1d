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
// - A linearized output is not signed linearized yet: the output is written unlinearized
//   (0x83410544 reported) and signed.
// - Passwords, credentials and byte properties never go into traces or reports.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/settings/signaturesettings.h"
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
    // The signature types the signer writes into the settings.
    enum { eTypeSignature = 1, eTypeCertification = 2, eTypeTimeStamp = 4 };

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
    CSignatureSettings* GetInputFieldSettings(int nIndex);

    // Session operations.
    bool CreateSession(const unsigned short* szProvider);
    bool DestroySession();
    bool TestSession();

    // Adds one signature (see signer.cpp); the property map is empty afterwards.
    bool CreateSignature(CSignatureSettings* pSettings, bool bCreateField, bool bPrepare, bool bSign,
                         bool bIncremental);

    // Appearance (appearance.cpp).
    void DrawTextLines(CContentGeneratorEx& generator, CFont* pFont, const unsigned short* szText, double dSize);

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
    bool CheckFirstTable();
    bool ComputeValue(TPdfSignatureRequest& request, IByteStream* pStream, const std::vector<int64_t>& range,
                      std::vector<unsigned char>& value, bool& bResult);
    bool WritePlaceholderValue(IByteStream* pStream, const std::vector<int64_t>& range, int64_t nRoom,
                               const std::vector<unsigned char>& value);
    static bool VerifyWrittenValue(IByteStream* pStream, const std::vector<int64_t>& range,
                                   const std::vector<unsigned char>& value);
    void ReportHandlerError(uint32_t nCode);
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
};

} // namespace PDF
