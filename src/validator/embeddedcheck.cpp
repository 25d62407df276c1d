// File specifications, embedded file streams and associated files; the EmbeddedFiles name tree;
// the check of one embedded file and the validation of an embedded PDF file by a nested
// validator.
#include <cstring>
#include <string>

#include "base/date.h"
#include "base/messagecodes.h"
#include "base/text.h"
#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/document/filespec.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "streams/memorystream.h"
#include "streams/streamerrorhandler.h"
#include "streams/tempfile.h"
#include "validator/contentchecks.h"

namespace PDF {

using namespace checkkinds;

namespace {

// CheckKeys handles these rows one key at a time. Rules that tie keys together, such as F against
// DOS or RF against EF, are coded in CheckFileSpec after the table pass.
const CValidator::KeySpec kFileSpecKeys[] = {
    {"Type", kName, 0, "Filespec"},
    {"FS", kName, 0, nullptr},
    {"F", kString, 0, nullptr},
    {"UF", kString, 0x1700, nullptr},
    {"DOS", kString | kNotRecommended, 0, nullptr},
    {"Mac", kString | kNotRecommended, 0, nullptr},
    {"Unix", kString | kNotRecommended, 0, nullptr},
    {"EF", kDict, 0x1300, nullptr},
    {"RF", kDict, 0x1300, nullptr},
    {"Desc", kString, 0x1600, nullptr},
    {"CI", kDict | 0x10000, 0x1700, nullptr},
    {"Thumb", kStream, 0, nullptr},
};

const CValidator::KeySpec kEmbeddedFileKeys[] = {
    {"Type", kName, 0, "EmbeddedFile"},
    {"Subtype", kName, 0, nullptr},
    {"Params", kDict, 0, nullptr},
};

// Gates the advisory issues (ignored or recommended keys), so they are raised only for a handler
// whose threshold is 0. A context without a handler counts as not interested.
bool HandlerWantsEverything(BSE::IErrorContext* pContext) {
    BSE::CErrorHandler* pHandler = BSE::GetErrorHandler(pContext);
    return pHandler != nullptr && pHandler->GetThreshold() == 0;
}

bool IsStringEntry(const CObjectPtr& p) { return !p.IsNull() && p->IsString(); }

// A missing entry and an entry of the wrong type both give empty text, so callers test the length
// and need no type check of their own.
CTextString TextOfEntry(const CObjectPtr& p) {
    return IsStringEntry(p) ? CTextString(p->GetStringValue()) : CTextString();
}

// Copies the 16-bit units into a string of its own, which gives error properties a buffer that
// does not depend on the CTextString. The length counts units, not characters.
std::u16string U16Of(CTextString text) {
    const unsigned short* sz = text.GetUnicode();
    const int n = text.GetUnicodeLength();
    return sz != nullptr && n > 0 ? std::u16string(reinterpret_cast<const char16_t*>(sz), static_cast<size_t>(n))
                                  : std::u16string();
}

// The pointer is good only while the string lives unchanged. Callers therefore keep the string in
// a local that outlasts the report.
const unsigned short* Units(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }

} // namespace

// File specifications -------------------------------------------------------------------------

bool CValidator::CheckFileSpec(const CObjectPtr& pSpec, bool bRecommendDesc, bool bThroughAF) {
    // A plain string is a complete file specification in PDF, so there are no keys to check.
    if (pSpec.IsNull() || pSpec->IsString())
        return true;
    // The finding goes out through the error context. The return value only steers the walk, and
    // every path of this method answers true.
    if (!pSpec->IsDictionary()) {
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x2, "key", "file specification");
        p->Add("type", "string or dictionary");
        BSE::ReportError(this, p);
        return true;
    }
    // A specification met again inside its own check (through a thumbnail's or an embedded
    // file's objects) is not checked again.
    CScopedLock lock(pSpec.Get());
    if (!lock.IsEntered())
        return true;
    CObjectScope scope(this, pSpec.Get());
    CStaticContextDescription desc(&m_pContextDesc, "file specification");
    CheckKeys(MakeKeyTable(kFileSpecKeys), pSpec.Get(), 0x2);
    // UF does not count here: a specification with UF alone is reported as lacking F, while one
    // with DOS alone passes. The PDF/A part 2 and later test further down asks for F itself, so
    // DOS alone fails there.
    if (!IsStringEntry(pSpec["DOS"]) && !IsStringEntry(pSpec["Mac"]) && !IsStringEntry(pSpec["Unix"]) &&
        !IsStringEntry(pSpec["F"]))
        Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "F");
    CObjectPtr pThumb = pSpec["Thumb"];
    if (!pThumb.IsNull()) {
        CObjectScope thumbScope(this, pThumb.Get());
        CheckImage(pThumb, true, false, false);
    }
    // Remembered for CheckUnassociatedFileSpecs, which fetches the object again by number. A
    // direct object yields 0 and cannot be found that way, so it is left out.
    const int nSpec = ObjectNumber(pSpec.Get());
    if (nSpec != 0)
        m_FileSpecObjects.insert(nSpec);
    CObjectPtr pEF = pSpec["EF"];
    CObjectPtr pRF = pSpec["RF"];
    // When error objects are marked, the VMK.EF.DATA-ID string makes a specification count as
    // embedding a file even though EF and RF are both absent.
    const bool bEmbedded = !pEF.IsNull() || !pRF.IsNull() || (m_bMarkErrorObjects && IsStringEntry(pSpec["VMK.EF.DATA-ID"]));
    if (bEmbedded) {
        if (pSpec["Type"].IsNull())
            Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "Type");
        if (!pSpec->IsIndirect())
            Issue(MSG::kValueOfTheKeyMustBeAn, 0x2, "key", "file specification dictionary");
        if (!pRF.IsNull() && pEF.IsNull())
            Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "EF");
        // 0x400 marks an embedding specification reached by a way other than an AF array.
        // CheckAssociatedFiles passes bThroughAF and sets 0x200 instead, and one object can carry
        // both flags.
        if (!bThroughAF && nSpec != 0)
            SetObjectFlags(nSpec, 0x400);
    }
    // Outside PDF/A the part is 0, so none of the part rules below applies, whatever part number
    // the compliance object holds.
    const int nPart = m_Compliance.IsPDFA() ? m_Compliance.GetPart() : 0;
    if (nPart == 1 && !pEF.IsNull())
        Issue(MSG::kDictionaryMustNotContainTheKey, 0x80000, "key", "EF");
    if (nPart >= 2) {
        if (!IsStringEntry(pSpec["F"]))
            Issue(MSG::kKeyIsRequiredButMissing_00418604, 0x2, "key", "F");
        if (!IsStringEntry(pSpec["UF"]))
            Issue(MSG::kKeyIsRequiredButMissing_00418604, 0x2, "key", "UF");
    }
    if (!pEF.IsNull() && pEF->IsDictionary())
        for (int pos = pEF->GetBegin(); pos != pEF->GetEnd(); pos = pEF->GetNext(pos)) {
            const char* szKey = pEF->GetKey(pos);
            static const char* const kKeys[] = {"F", "UF", "DOS", "Mac", "Unix"};
            bool bKnown = false;
            // Only these five keys name embedded streams. A stream under another key is passed
            // over and never reaches CheckEmbeddedFile.
            for (const char* k : kKeys)
                bKnown = bKnown || (szKey != nullptr && std::strcmp(szKey, k) == 0);
            if (!bKnown) {
                if (HandlerWantsEverything(this))
                    Issue(MSG::kKeyWasIgnored, 0x2, "key", szKey != nullptr ? szKey : "");
                continue;
            }
            CTextString name;
            // The F stream is named by UF when that is a string, since UF holds the Unicode form
            // of the name. With F "a.pdf" and UF "ä.pdf", the streams under EF/F and EF/UF are
            // both checked as "ä.pdf".
            if (std::strcmp(szKey, "F") == 0)
                name = IsStringEntry(pSpec["UF"]) ? TextOfEntry(pSpec["UF"]) : TextOfEntry(pSpec["F"]);
            else
                name = TextOfEntry(pSpec[szKey]);
            // Reports and profile matching need some name, so an unnamed file gets one from its
            // specification's object number: object 12 gives "embedded file 12", a direct
            // specification "embedded file 0".
            if (name.GetUnicodeLength() == 0) {
                const std::string fallback = "embedded file " + std::to_string(nSpec);
                name = CTextString(fallback.c_str());
            }
            CheckEmbeddedFile(pEF->GetValue(pos), name);
        }
    if (!pRF.IsNull() && pRF->IsDictionary())
        for (int pos = pRF->GetBegin(); pos != pRF->GetEnd(); pos = pRF->GetNext(pos)) {
            // Each RF key needs the same key in EF, because related files belong to an embedded
            // file. Without EF every RF key is reported, on top of the missing EF itself.
            const char* szKey = pRF->GetKey(pos);
            if (szKey != nullptr && (pEF.IsNull() || pEF[szKey].IsNull()))
                Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", szKey);
            CObjectPtr pPairs = pRF->GetValue(pos);
            if (pPairs.IsNull() || !pPairs->IsArray())
                continue;
            // The array alternates name and stream. The bound i + 1 drops an unpaired last
            // element: with 5 elements the pairs (0, 1) and (2, 3) are checked and element 4 is
            // skipped.
            for (int i = 0; i + 1 < pPairs->GetSize(); i += 2)
                CheckEmbeddedFile(pPairs[i + 1], TextOfEntry(pPairs[i]));
        }
    if (bRecommendDesc && pSpec["Desc"].IsNull() && HandlerWantsEverything(this))
        Issue(MSG::kKeyIsRecommended, 0x2, "key", "Desc");
    if (nPart == 3) {
        CObjectPtr pRelationship = pSpec["AFRelationship"];
        const char* szRelationship = NameOf(pRelationship);
        if (szRelationship == nullptr)
            Issue(MSG::kKeyIsRequiredButMissing_00418604, 0x2, "key", "AFRelationship");
        else {
            static const char* const kValues[] = {"Source", "Data", "Alternative", "Supplement", "Unspecified"};
            // A second class name has a four-character prefix and an underscore: "ABCD_Rel" passes
            // because index 4 is '_', while "ABC_X" has 'X' there and fails. The length test comes
            // first to keep the index inside the string.
            bool bOk = std::strlen(szRelationship) >= 5 && szRelationship[4] == '_';
            for (const char* v : kValues)
                bOk = bOk || std::strcmp(szRelationship, v) == 0;
            if (!bOk) {
                BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "AFRelationship");
                p->Add("v1", szRelationship);
                p->Add("v2", "one of the predefined values or a second class name");
                BSE::ReportError(this, p);
            }
        }
    }
    return true;
}

bool CValidator::CheckEmbeddedFile(const CObjectPtr& pStream, const CTextString& name) {
    // EF values and RF pairs are handed over without a type check, so anything that is not a
    // stream ends here without a report.
    if (pStream.IsNull() || !pStream->IsStream())
        return true;
    CObjectScope scope(this, pStream.Get());
    CStaticContextDescription desc(&m_pContextDesc, "embedded file");
    CheckKeys(MakeKeyTable(kEmbeddedFileKeys), pStream.Get(), 0x2);
    const int nStream = ObjectNumber(pStream.Get());
    // This is not the flag OnEmbeddedFile tests (0x800000), so setting it here does not keep that
    // method from handling the stream for the first time.
    if (nStream != 0)
        SetObjectFlags(nStream, 0x1000000);
    if (m_Compliance.IsPDFA() && m_Compliance.GetPart() == 3) {
        CObjectPtr pParams = pStream["Params"];
        // A missing Params dictionary is only advised against, but one that is present must give a
        // readable ModDate.
        if (!pParams.IsNull()) {
            const BSE::CDate date = ReadDate(pParams["ModDate"].Get());
            if (!date.IsSet())
                Issue(MSG::kKeyIsRequiredButMissing_00418604, 0x2, "key", "ModDate");
        } else if (HandlerWantsEverything(this))
            Issue(MSG::kKeyIsRecommended, 0x2, "key", "Params");
        if (NameOf(pStream["Subtype"]) == nullptr)
            Issue(MSG::kKeyIsRequiredButMissing_00418604, 0x2, "key", "Subtype");
    }
    const std::u16string text = U16Of(name);
    // The profile's ban comes first and makes its name list irrelevant. Without a ban, an empty
    // list allows every name, and a list with entries allows only the names it matches.
    if (m_pProfile) {
        if (m_pProfile->m_bProhibitEmbeddedFiles) {
            BSE::CError* p = NewIssue(MSG::kFileAttachmentIsNotAllowed_83510103, 0x80000000);
            p->Add("name", Units(text));
            BSE::ReportError(this, p);
        } else if (m_pProfile->m_EmbeddedFiles.HasEntries() && !m_pProfile->m_EmbeddedFiles.Match(Units(text))) {
            BSE::CError* p = NewIssue(MSG::kFileAttachmentIsNotAllowed_83510102, 0x80000000);
            p->Add("name", Units(text));
            BSE::ReportError(this, p);
        }
    }
    OnEmbeddedFile(pStream, name);
    return true;
}

bool CValidator::CheckAssociatedFiles(const CObjectPtr& pAF) {
    if (pAF.IsNull())
        return true;
    const bool bPart3 = m_Compliance.IsPDFA() && m_Compliance.GetPart() == 3;
    const bool bPart2 = m_Compliance.IsPDFA() && m_Compliance.GetPart() == 2;
    // AF is examined in PDF/A-3, and in PDF/A-2 only while error objects are being marked. Any
    // other run treats the key as ignored and does not open the array.
    if (bPart3 || (bPart2 && m_bMarkErrorObjects)) {
        if (!pAF->IsArray()) {
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x2, "key", "associated files");
            p->Add("type", "array");
            BSE::ReportError(this, p);
            return true;
        }
        CScopedLock lock(pAF.Get());
        if (!lock.IsEntered())
            return true;
        for (int i = 0, n = pAF->GetSize(); i < n; ++i) {
            CObjectPtr pSpec = pAF[i];
            // Besides checking the entry, this call adds an indirect specification to
            // m_FileSpecObjects. The 0x200 flag set afterwards is what keeps it off the list of
            // unassociated ones.
            CheckFileSpec(pSpec, false, true);
            const int nSpec = ObjectNumber(pSpec.Get());
            if (nSpec != 0)
                SetObjectFlags(nSpec, 0x200);
        }
        return true;
    }
    if (HandlerWantsEverything(this))
        Issue(MSG::kKeyWasIgnored, 0x2, "key", "AF");
    return true;
}

// Must run after the walk has met every AF array. A specification may be seen first through the
// name tree and get its 0x200 flag only later, and would be reported wrongly if this ran in
// between.
void CValidator::CheckUnassociatedFileSpecs() {
    if (!m_Compliance.IsPDFA() || m_Compliance.GetPart() != 3)
        return;
    for (int nSpec : m_FileSpecObjects) {
        if (GetObjectFlags(nSpec) & 0x200)
            continue;
        CFileImpl* pFile = m_pDocument->GetFile();
        CObjectPtr pSpec = pFile != nullptr ? pFile->GetObject(nSpec, 0) : CObjectPtr();
        CUtf16String name;
        // The name is only an extra for the report. If none can be read, the error still goes out
        // with the object number.
        const bool bName = !pSpec.IsNull() && CFileSpec::GetFileName(pSpec.Get(), name) && name.GetLength() > 0;
        BSE::CError* p = NewIssue(MSG::kFileSpecificationNotAssociatedWithAn, 0x2);
        p->Add("Object No.", nSpec);
        if (bName)
            p->Add("name", name.GetData());
        BSE::ReportError(this, p);
    }
}

// The EmbeddedFiles name tree ------------------------------------------------------------------

bool CValidator::OnEmbeddedFilesTree(const CObjectPtr& pNode) {
    CStaticContextDescription desc(&m_pContextDesc, "embedded files");
    // The payload of an unencrypted wrapper document came as an embedded file.
    const bool bWrapped = m_pDocument != nullptr && m_pDocument->IsWrappedPayload();
    if (m_Compliance.IsPDFA() && m_Compliance.GetPart() == 1) {
        // A wrapped payload counts as an embedded file even when the document has no name tree, so
        // a null node is reported too.
        if (!pNode.IsNull() || bWrapped)
            Issue(MSG::kDocumentContainsEmbeddedFiles, 0x80);
        // In PDF/A-1 the walk goes on only for a profile, whose rules on file names still need the
        // entries.
        if (!m_pProfile || (pNode.IsNull() && !bWrapped))
            return true;
    }
    // The payload has no name tree entry, so the report uses a fixed name. This has to come before
    // the null test below, which would leave early for a document without a tree.
    if (bWrapped && m_pProfile && m_pProfile->m_bProhibitEmbeddedFiles)
        Issue(MSG::kFileAttachmentIsNotAllowed_83510103, 0x80000000, "name", "file.pdf");
    if (pNode.IsNull() || !pNode->IsDictionary())
        return true;
    CScopedLock lock(pNode.Get());
    // The lock catches a node that is its own ancestor, and the depth bound catches long chains
    // without a cycle. Levels 0 to 255 are walked. The answer is true, so only this branch is
    // dropped.
    if (!lock.IsEntered() || m_iTreeNodeDepth >= kMaxWalkDepth) {
        BSE_TRACE("E", "PDF Validator", "The embedded files name tree is cyclic or too deep.");
        return true;
    }
    // A node listed again was walked when first met.
    if (m_iTreeNodeDepth == 0)
        m_TreeNodesWalked.clear();
    // The lock is released when a node is done, so it would not notice Kids such as [5 0 R 5 0 R];
    // this set does. It is cleared only at the root, so it covers the whole tree and each new walk
    // starts empty.
    if (pNode->IsIndirect() && !m_TreeNodesWalked.insert(pNode->GetObjNumber()).second)
        return true;
    CObjectPtr pKids = pNode["Kids"];
    // A node with a Kids array is treated as an inner node, and its Names, if present, are not
    // read.
    if (!pKids.IsNull() && pKids->IsArray()) {
        ++m_iTreeNodeDepth;
        bool bResult = true;
        for (int i = 0, n = pKids->GetSize(); i < n && bResult; ++i)
            bResult = OnEmbeddedFilesTree(pKids[i]);
        --m_iTreeNodeDepth;
        return bResult;
    }
    CObjectPtr pNames = pNode["Names"];
    // Even positions hold the tree keys and odd ones the file specifications. A last key without a
    // value is skipped.
    if (!pNames.IsNull() && pNames->IsArray())
        for (int i = 0; i + 1 < pNames->GetSize(); i += 2) {
            OnCheckpoint();
            CheckFileSpec(pNames[i + 1], true, false);
        }
    return true;
}

// One embedded file ----------------------------------------------------------------------------

bool CValidator::OnEmbeddedFile(const CObjectPtr& pStream, const CTextString& name) {
    // One stream is often listed under both F and UF, or in several specifications, and is handled
    // once. The flag is set before the work starts. A direct stream has no number to flag and is
    // handled each time.
    const int n = ObjectNumber(pStream.Get());
    if (n > 0 && (GetObjectFlags(n) & 0x800000))
        return true;
    if (n > 0)
        SetObjectFlags(n, 0x800000);
    const std::u16string text = U16Of(name);
    const int nPart = m_Compliance.IsPDFA() ? m_Compliance.GetPart() : 0;
    auto notPdf = [&]() {
        BSE::CError* p = NewIssue(MSG::kEmbeddedFileIsNotAPDF, 0x80000);
        p->Add("name", Units(text));
        BSE::ReportError(this, p);
    };
    BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pStream.Get()));
    if (!pData || !pData->IsValid()) {
        notPdf();
        return true;
    }
    // Only a PDF/A-2 run looks inside: the others report nothing of the content.
    if (nPart != 2)
        return true;
    // ValidateEmbeddedPdf gives each nested validator a depth one higher. A file at the limit is
    // reported as failing, so content that was not looked at does not count as conforming.
    if (m_iEmbeddedDepth >= kMaxEmbeddedDepth) {
        BSE_TRACE("E", "PDF Validator", "Embedded files nested deeper than %d levels are not validated.",
                  kMaxEmbeddedDepth);
        BSE::CError* p = NewIssue(MSG::kEmbeddedFileMustBePDFA, 0x80000);
        p->Add("name", Units(text));
        BSE::ReportError(this, p);
        return true;
    }
    // The data is read twice, first to learn the claimed compliance and then to validate, so it is
    // copied to a stream that can be rewound.
    BSE::CObjectPtr<IByteStream> pScratch;
    if (!CopyEmbeddedData(pData.Get(), pScratch)) {
        BSE_TRACE("E", "PDF Validator", "Failed to read embedded file stream.");
        Issue(MSG::kFileCouldntBeOpened, 0x80000);
        return false;
    }
    TPDFCompliance nClaimed = 0;
    bool bOpened;
    {
        // This first opening only finds out whether the data is a PDF and what it claims. The
        // block ends the document and its handler before the nested validator opens the same
        // stream.
        BSE::CStreamErrorHandler handler(nullptr, 1);
        BSE::CErrorHandler* pOwn = BSE::GetErrorHandler(this);
        uint32_t nThreshold = pOwn != nullptr ? pOwn->GetThreshold() : 0xF0000000;
        // Only 0, 0x8000, 0x80000000 and 0xF0000000 are passed on. Any other threshold, 0x2 for
        // example, is traced and replaced by 0x80000000. A run without a handler uses 0xF0000000.
        if (nThreshold != 0 && nThreshold != 0x8000 && nThreshold != 0x80000000 && nThreshold != 0xF0000000) {
            BSE_TRACE("E", "BSE Reporting", "ERROR.");
            nThreshold = 0x80000000;
        }
        handler.SetThreshold(nThreshold);
        CDocument document(&handler);
        if (document.GetFile() != nullptr)
            document.GetFile()->SetFileName(Utf16ToLocalText(text).c_str());
        document.SetPdf14Based(false);
        pScratch->Reset();
        bOpened = document.Open(pScratch.Get(), CTextString(), false);
        if (bOpened) {
            const CCompliance* pCompliance = document.GetCompliance();
            // Read before Close, while the document still holds its compliance. A file that makes
            // no PDF/A claim gives 0.
            nClaimed = pCompliance != nullptr && pCompliance->IsPDFA() ? pCompliance->GetCode() : 0;
            document.Close();
        }
    }
    if (!bOpened) {
        notPdf();
        return true;
    }
    CCompliance claimed;
    claimed.Set(nClaimed);
    // PDF/A-2 accepts embedded files of parts 1 and 2 only, so such a file is checked against its
    // own claim. One that claims part 3, or nothing, is checked against 0x1701.
    const TPDFCompliance nNested = nClaimed != 0 && (claimed.GetPart() == 1 || claimed.GetPart() == 2) ? nClaimed : 0x1701;
    // The first opening moved the read position, so the stream is rewound for the second.
    pScratch->Reset();
    if (!ValidateEmbeddedPdf(pScratch.Get(), text, nNested)) {
        BSE::CError* p = NewIssue(MSG::kEmbeddedFileMustBePDFA, 0x80000);
        p->Add("name", Units(text));
        BSE::ReportError(this, p);
    }
    return true;
}

bool CValidator::CopyEmbeddedData(IByteStream* pData, BSE::CObjectPtr<IByteStream>& pScratch) {
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory;
    // pMemory also serves as the state of the copy: it is set while the data is held in memory and
    // null once a temporary file is in use, which turns off the size test in the loop.
    if (m_bEmbeddedFilesInMemory) {
        pMemory = new BSE::CMemoryStream(0, 8192);
        pScratch = pMemory.Get();
    } else
        pScratch = new BSE::CTempFileStream(this);
    if (!pScratch || !pScratch->IsValid())
        return false;
    std::vector<unsigned char> buffer(65536);
    int64_t nTotal = 0;
    for (;;) {
        // A negative count is a read error and fails the copy, while 0 is the end. Empty data
        // therefore gives a valid, empty copy.
        const std::ptrdiff_t n = pData->ReadEx(buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        nTotal += n;
        // Tested before the block is written, so memory never holds more than the bound. With a
        // bound of 100000, the first 65536 bytes stay in memory; a second block of that size makes
        // 131072, so the first moves to the file and the second is written after it.
        if (pMemory && nTotal > m_nMaxEmbeddedInMemory) {
            // Beyond the bound of an in-memory copy the data goes on in a temporary file.
            BSE::CObjectPtr<IByteStream> pFile(new BSE::CTempFileStream(this));
            if (!pFile || !pFile->IsValid())
                return false;
            // Writing left the position at the end, so the memory stream is rewound to copy from
            // its first byte.
            pMemory->Reset();
            if (!pFile->CopyFrom(pMemory.Get()))
                return false;
            // pScratch holds the other reference to the memory stream. Once both are replaced, the
            // memory copy is no longer held here.
            pMemory = nullptr;
            pScratch = pFile;
        }
        // A short write counts as a failure. After success the position is at the end, so the
        // caller must call Reset before reading.
        if (pScratch->Write(buffer.data(), static_cast<size_t>(n)) != static_cast<size_t>(n))
            return false;
    }
}

bool CValidator::ValidateEmbeddedPdf(IByteStream* pStream, const std::u16string& name, TPDFCompliance nCompliance) {
    // The nested run has its own handler and document, so its errors do not go to the outer
    // context. The caller gets only the verdict and reports a single issue for the file.
    BSE::CStreamErrorHandler handler(nullptr, 1);
    CDocument document(&handler);
    if (document.GetFile() != nullptr)
        document.GetFile()->SetFileName(Utf16ToLocalText(name).c_str());
    bool bResult = false;
    {
        // The inner block destroys the validator, which works on the document, before the document
        // is closed.
        CValidator nested(&document);
        nested.SetRecordFindings(false);
        nested.SetReportSummary(false);
        nested.SetEmbeddedFilesInMemory(m_bEmbeddedFilesInMemory);
        nested.m_bRecordFindings = m_bRecordFindings;
        // This is how nesting is counted across validators: the test against kMaxEmbeddedDepth in
        // OnEmbeddedFile reads the value set here.
        nested.m_iEmbeddedDepth = m_iEmbeddedDepth + 1;
        nested.m_nMaxEmbeddedInMemory = m_nMaxEmbeddedInMemory;
        // A file that cannot be opened at this compliance leaves bResult false, which the caller
        // reports as not being valid PDF/A.
        if (nested.Open(pStream, CTextString(), nCompliance)) {
            nested.SetStopOnFirstError(m_bStopOnFirstError);
            bool bValidated = false;
            try {
                bValidated = nested.Validate();
            } catch (...) {
                bValidated = false;
            }
            // Appended before the verdict is formed, so what the nested run observed is kept even
            // if it failed or threw.
            m_Observer.Append(nested.m_Observer);
            // Validate can complete and still have found errors, so both conditions are needed for
            // a pass.
            bResult = bValidated && !nested.m_bErrorFound;
        }
    }
    document.Close();
    return bResult;
}

} // namespace PDF
