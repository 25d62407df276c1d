// Recovery of damaged cross-reference data: scanning the file for objects and trailers.
#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "pdf/objects/error.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/lexer.h"
#include "pdf/objects/parser.h"
#include "pdf/objects/pdffile.h"
#include "base/limits.h"
#include "pdf/objects/objectstream.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace PDF {

namespace {

// The first line in [nFrom, nTo) that begins (after blanks) with an object header ("12 0 obj")
// or the keyword "trailer": a token that the scan read across it (a string opened by a stray
// parenthesis, stream data whose "endstream" was lost) swallowed an object that line-reading
// readers find. With bAfterEndObj, only a line after an "endobj" counts (stream data hold any
// bytes; data that run past their object's end do not). -1 when there is none; the input then
// stands anywhere.
int64_t SwallowedHeaderLine(CScanner& s, int64_t nFrom, int64_t nTo, bool bAfterEndObj) {
    if (nFrom < 0 || nTo <= nFrom || !s.Seek(nFrom))
        return -1;
    BSE::CBufferedInputStream& in = *s.GetInput();
    static const char kEndObj[] = "endobj";
    size_t nEndObjMatched = 0;
    bool bEndObj = !bAfterEndObj;
    bool bLineStart = false;
    for (int64_t nAt = nFrom; nAt < nTo;) {
        int c = in.ReadByte();
        if (c < 0)
            return -1;
        ++nAt;
        if (!bEndObj) {
            nEndObjMatched = c == kEndObj[nEndObjMatched] ? nEndObjMatched + 1 : (c == 'e' ? 1 : 0);
            bEndObj = nEndObjMatched == sizeof kEndObj - 1;
        }
        if (c == '\r' || c == '\n') {
            bLineStart = true;
            continue;
        }
        const bool bAtLineStart = bLineStart;
        bLineStart = false;
        if (!bAtLineStart || !bEndObj)
            continue;
        while (c == ' ' || c == '\t') {
            c = in.ReadByte();
            ++nAt;
        }
        const int64_t nLine = nAt - 1;
        if (c == 't') {
            static const char kTrailer[] = "trailer";
            size_t i = 1;
            while (i < sizeof kTrailer - 1 && in.PeekByte() == kTrailer[i]) {
                in.ReadByte();
                ++i;
            }
            nAt += static_cast<int64_t>(i - 1);
            if (i == sizeof kTrailer - 1 && !CScanner::IsRegularByte(in.PeekByte()))
                return nLine;
            continue;
        }
        // Digits, blanks, digits, blanks, "obj" and a delimiter (headers are short: a line of
        // digits reads a bounded number of bytes).
        auto next = [&]() {
            ++nAt;
            return nAt - nLine > 64 ? -1 : in.ReadByte();
        };
        auto digits = [&]() {
            int n = 0;
            for (; c >= '0' && c <= '9'; c = next())
                ++n;
            return n > 0;
        };
        auto blanks = [&]() {
            int n = 0;
            for (; c == ' ' || c == '\t'; c = next())
                ++n;
            return n > 0;
        };
        if (digits() && blanks() && digits()) {
            blanks();
            if (c == 'o' && (c = next()) == 'b' && (c = next()) == 'j' && !CScanner::IsRegularByte(in.PeekByte()))
                return nLine;
        }
        if (c == '\r' || c == '\n')
            bLineStart = true;
    }
    return -1;
}

} // namespace

bool CFileImpl::RecoverXRefTable(bool bIntoRecoveryTable, bool bTakeTrailer) {
    BSE_TRACE("E", "PDF File", "Recover XRef table.");
    m_bRecovered = true;
    if (m_pParser == nullptr)
        return false;
    CScanner& s = m_pParser->GetScanner();
    CScannerState saved;
    s.SaveState(saved);
    // A reference inside a value being parsed may have started the scan: the objects it loads
    // (an object stream's dictionary, say) are read as objects of their own.
    struct SDepth {
        CParser* m_pParser;
        int m_nDepth;
        ~SDepth() { m_pParser->ExchangeDepth(m_nDepth); }
    } depth{m_pParser.get(), m_pParser->ExchangeDepth(0)};
    CXRefTable* pTarget = &m_recoveryTable;
    if (!bIntoRecoveryTable) {
        m_bTableComplete = false;
        m_mainTable.Clear();
        m_nHeaderOffset = 0;
        m_pParser->Seek(0);
        pTarget = &m_mainTable;
    }
    m_recoveryTable.Clear();
    // Until the scan's table is complete, loading an object does not look for it there.
    struct SScanning {
        bool& m_bRef;
        bool m_bValue;
        ~SScanning() { m_bRef = m_bValue; }
    } scanning{m_bScanning, m_bScanning};
    m_bScanning = true;
    const bool bRecord = s.m_bRecordPosition;
    s.m_bRecordPosition = true;
    s.Rewind();

    bool bTrailer = false;
    // The trailers found (the dictionary after "trailer", or that of a cross-reference stream)
    // by position, and the objects that hold a stream.
    std::vector<std::pair<int64_t, CObjectPtr>> trailers;
    enum EKind { eOther, eObjectStream, eXRefStream }; // by the /Type the scan read in the object
    struct SStreamObject {
        int m_nNumber;
        int m_nGeneration;
        int64_t m_nPosition;
        EKind m_nKind = eOther;
    };
    std::vector<SStreamObject> streamObjects;
    SStreamObject current{0, 0, -1, eOther}; // the object whose "obj" came last, until its "endobj"
    // Objects whose dictionary has /Type /Catalog, in file order: the root when no trailer
    // names a usable one.
    std::vector<SStreamObject> catalogs;
    bool bTypeKey = false; // the token before is the name Type, inside an object
    // The two tokens before the current one.
    int nKind1 = eTokInvalid, nKind2 = eTokInvalid;
    int64_t nValue1 = 0, nValue2 = 0, nStart1 = 0, nStart2 = 0;
    // Whether those numbers' tokens went on in regular bytes ("1^"): such an object number is
    // none (read as the number before them, the object would replace another).
    bool bCut1 = false, bCut2 = false;
    bool bHaveToken = false;
    int64_t nNoEndFrom = INT64_MAX; // no stream that begins here or later has an end
    for (;;) {
        if (!bHaveToken && !s.NextToken())
            break;
        bHaveToken = false;
        const int nKind = s.m_nKind;
        const bool bName = nKind == eTokName && current.m_nPosition >= 0;
        if (bName && bTypeKey) {
            // (One in the data of a stream without an end, an embedded file say, only when
            // the scan found none before.)
            if (std::strcmp(s.GetText(), "Catalog") == 0 && (s.m_nTokenStart < nNoEndFrom || catalogs.empty()))
                catalogs.push_back(current);
            else if (std::strcmp(s.GetText(), "ObjStm") == 0)
                current.m_nKind = eObjectStream;
            else if (std::strcmp(s.GetText(), "XRef") == 0)
                current.m_nKind = eXRefStream;
        }
        bTypeKey = bName && std::strcmp(s.GetText(), "Type") == 0;
        // A token read across an object header or a trailer: the scan goes on at that line.
        int64_t nSwallowed = -1;
        if (nKind == eTokString || nKind == eTokInvalid) { // (an invalid one: a broken hexadecimal string)
            const int64_t nEnd = s.Tell();
            nSwallowed = SwallowedHeaderLine(s, s.m_nTokenStart, nEnd, false);
            if (nSwallowed < 0)
                s.Seek(nEnd);
        } else if (nKind == eTokStream) {
            if (current.m_nPosition >= 0)
                streamObjects.push_back(current);
            current.m_nPosition = -1;
            const int64_t nData = s.SkipStreamLineEnd();
            // A stream that no "endstream" ends and no object header after an "endobj" follows
            // (its keywords damaged, the file cut) does not hold the rest of the file: the scan
            // reads on in its data, so that the objects and the trailer after it are found. A
            // later stream finds no end either, so it is not looked for again.
            if (nData >= nNoEndFrom) {
                s.Seek(nData);
            } else {
                const int64_t nEnd = s.FindEndStream();
                const bool bEnded = s.m_bFoundEndStream && nEnd >= 0;
                nSwallowed = SwallowedHeaderLine(s, nData, bEnded ? nEnd : INT64_MAX, true);
                if (nSwallowed < 0 && !bEnded)
                    nNoEndFrom = nData;
                if (nSwallowed < 0)
                    s.Seek(bEnded ? nEnd : nData);
            }
        }
        if (nSwallowed >= 0) {
            BSE_TRACE("E", "PDF File", "The scan goes on at an object header at %lld.", static_cast<long long>(nSwallowed));
            s.Seek(nSwallowed);
            current.m_nPosition = -1;
            nKind1 = nKind2 = eTokInvalid;
            bTypeKey = false;
            continue;
        }
        if (nKind == eTokStream) {
        } else if (nKind == eTokEndObj) {
            current.m_nPosition = -1;
        } else if (nKind == eTokObj && nKind1 == eTokInteger && nKind2 == eTokInteger && !bCut2 && nValue2 > 0 &&
                   nValue2 < kMaxObjectNumber && nValue1 >= 0 && nValue1 <= INT32_MAX) {
            const int n = static_cast<int>(nValue2);
            const int g = static_cast<int>(nValue1);
            const int64_t nPosition = nStart2 - m_nHeaderOffset;
            current = SStreamObject{n, g, nPosition, eOther};
            // An object header in the data of a stream without an end does not replace an
            // object the scan found before it.
            bool bIgnore = nStart2 >= nNoEndFrom && pTarget->GetEntry(n).m_nType != eXRefFree;
            if (bIntoRecoveryTable && !bIgnore) {
                CObjectPtr pExisting = m_mainTable.GetObject(n, g);
                if (!pExisting.IsNull()) {
                    const int64_t nAt = pExisting->Tell();
                    const int nTableGeneration = pExisting->GetGenNumber();
                    if (nAt == nPosition) {
                        // Where the table says, but of another generation than the table's
                        // (which reading it refuses): the object found there, as readers that
                        // rebuild the table take it, unless the scan found another one before.
                        bIgnore = g == nTableGeneration || pTarget->GetEntry(n).m_nType != eXRefFree;
                    } else if (pExisting->IsDirty()) {
                        bIgnore = !pExisting->GetValueObject().IsNull();
                    } else if (nAt == 0) {
                        // Loading reads through this scanner: the scan goes on where it was.
                        CScannerState here;
                        s.SaveState(here);
                        bIgnore = pExisting->Load();
                        s.RestoreState(here);
                    } else if (nAt > 0) {
                        CScannerState here;
                        s.SaveState(here);
                        // The table's place holds the object it names (of its generation).
                        if (s.Seek(m_nHeaderOffset + nAt) && s.NextToken() && s.m_nKind == eTokInteger &&
                            s.m_nIntValue == n && s.NextToken() && s.m_nKind == eTokInteger &&
                            s.m_nIntValue == nTableGeneration && s.NextToken() && s.m_nKind == eTokObj)
                            bIgnore = true;
                        s.RestoreState(here);
                    }
                }
            }
            if (!bIgnore)
                pTarget->SetEntry(n, g, nPosition, -1, -1);
        } else if (nKind == eTokTrailer) {
            const int64_t nAt = s.m_nTokenStart;
            CObjectPtr pD = m_pParser->ReadTrailerDictionary();
            bHaveToken = true; // the token after the dictionary is looked at next
            if (!pD.IsNull() && pD->IsDictionary())
                trailers.emplace_back(nAt, pD);
            nKind1 = nKind2 = eTokInvalid;
            continue;
        }
        nKind2 = nKind1;
        nValue2 = nValue1;
        nStart2 = nStart1;
        bCut2 = bCut1;
        nKind1 = nKind;
        bCut1 = nKind == eTokInteger && s.m_bNumberCut;
        nValue1 = s.m_nIntValue;
        nStart1 = s.m_nTokenStart;
    }

    // The stream objects that the table now places where the scan found them: a
    // cross-reference stream's dictionary is a trailer, an object stream's members get
    // compressed entries (objects found outside object streams keep theirs).
    auto Placed = [&](const SStreamObject& o) -> CObjectPtr {
        CObjectPtr p = m_mainTable.GetObject(o.m_nNumber, o.m_nGeneration);
        return !p.IsNull() && p->Tell() == o.m_nPosition ? p : CObjectPtr();
    };
    // A cross-reference or object stream that the table does not place there, while the scan
    // keeps it (the table's entry is wrong: a number its data leave out, the stream listed as a
    // member of an object stream, of itself say), is read from there on its own; the table's
    // entry changes only when the object is used, as for any object the scan found.
    // (An indirect object that only one reference holds is unloaded as one only the table
    // holds: the objects read on their own are held here as well while they are used.)
    std::vector<CObjectPtr> readAlone;
    auto Scanned = [&](const SStreamObject& o) -> CObjectPtr {
        if (o.m_nKind == eOther || pTarget == &m_mainTable)
            return CObjectPtr();
        const CXRefEntry e = pTarget->GetEntry(o.m_nNumber);
        if (e.m_nType != eXRefInUse || e.m_nPosition != o.m_nPosition || e.m_nSecond != o.m_nGeneration)
            return CObjectPtr();
        readAlone.emplace_back(new CIndirectObject(o.m_nNumber, o.m_nGeneration, this, o.m_nPosition, 3));
        return m_pParser->ReadIndirectObject(readAlone.back());
    };
    // The object streams by number, each with the object read on its own (null: the table's).
    std::vector<std::pair<int, CObjectPtr>> objectStreams;
    for (const SStreamObject& o : streamObjects) {
        CObjectPtr p = Placed(o);
        CObjectPtr pOwn = p.IsNull() ? Scanned(o) : CObjectPtr();
        if (p.IsNull())
            p = pOwn;
        CObjectPtr pType = p.IsNull() ? CObjectPtr() : (*p)["Type"];
        if (IsName(pType, "XRef"))
            trailers.emplace_back(o.m_nPosition + m_nHeaderOffset, p->GetValueObject());
        else if (!p.IsNull() && CObjectStream::IsObjectStreamType(p) && o.m_nGeneration == 0)
            objectStreams.emplace_back(o.m_nNumber, pOwn);
    }
    std::stable_sort(trailers.begin(), trailers.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A trailer in the data of a stream without an end (that of an embedded file, say) is not
    // taken where the scan found a catalog before that stream.
    const bool bCatalogBeforeNoEnd =
        std::any_of(catalogs.begin(), catalogs.end(), [&](const SStreamObject& o) {
            return o.m_nPosition + m_nHeaderOffset < nNoEndFrom;
        });
    for (const auto& t : trailers) {
        const CObjectPtr& pD = t.second;
        if (!bTakeTrailer || pD.IsNull() || !pD->IsDictionary() || (t.first >= nNoEndFrom && bCatalogBeforeNoEnd))
            continue;
        if (m_pTrailer.IsNull() || !m_pTrailer->IsDictionary() || m_pTrailer->IsIndirect()) {
            m_pTrailer = pD;
        } else if (m_pTrailer.Get() != pD.Get()) {
            for (int i = pD->GetBegin(); i != pD->GetEnd(); i = pD->GetNext(i))
                m_pTrailer->AddEntry(pD->GetKey(i), pD->GetValue(i));
        }
        if (CObjectPtr p = (*pD)["Root"])
            m_pRoot = p;
        if (CObjectPtr p = (*pD)["Encrypt"])
            m_pEncrypt = p;
        if (CObjectPtr p = (*pD)["Info"])
            m_pInfo = p;
        CObjectPtr pID = (*pD)["ID"];
        if (!pID.IsNull() && pID->IsArray() && pID->GetSize() == 2) {
            CObjectPtr a = pID[0], b = pID[1];
            m_id[0] = a.IsNull() ? CString() : a->GetStringValue();
            m_id[1] = b.IsNull() ? CString() : b->GetStringValue();
        }
        bTrailer = true;
    }
    // The data of an encrypted file's object streams read only after authentication.
    // A catalog held in an object stream is a root too (searched for in a bounded share of the
    // decoded data): it stands in the file where its stream stands.
    int64_t nSearched = 0;
    if (!IsEncrypted() || GetReadyHandler() != nullptr) {
        for (const auto& [nStream, pOwn] : objectStreams) {
            std::unique_ptr<CObjectStream> pAlone(pOwn.IsNull() ? nullptr : new CObjectStream(pOwn));
            CObjectStream* pStream = pAlone != nullptr ? pAlone.get() : FindObjectStream(nStream, true);
            if (pStream == nullptr || !pStream->Load())
                continue;
            for (int i = 0; i < pStream->GetCount(); ++i) {
                const int m = pStream->GetMemberNumber(i);
                const CXRefEntry e = pTarget->GetEntry(m);
                // (An entry in use at no position was made by a reference read meanwhile.)
                if (m <= 0 || m == nStream || (e.m_nType == eXRefInUse && e.m_nPosition >= 0))
                    continue;
                pTarget->SetEntry(m, 0, 0, nStream, i);
            }
            const int64_t nBytes = pStream->m_pData.IsNull() ? 0 : pStream->m_pData->GetLength();
            if (bTakeTrailer && nSearched + nBytes <= kMaxCatalogSearchBytes) {
                nSearched += nBytes;
                const auto it = std::find_if(streamObjects.begin(), streamObjects.end(),
                                             [n = nStream](const SStreamObject& o) { return o.m_nNumber == n; });
                const int64_t nAt = it == streamObjects.end() ? INT64_MAX : it->m_nPosition;
                for (const int i : pStream->MembersHolding("Catalog")) {
                    const int m = pStream->GetMemberNumber(i);
                    const CXRefEntry e = pTarget->GetEntry(m);
                    // (A member the table places elsewhere is that object, not this one.)
                    if (e.m_nType == eXRefCompressed && e.m_nPosition == nStream && e.m_nSecond == i)
                        catalogs.push_back(SStreamObject{m, 0, nAt, eOther});
                }
            }
            pStream->Unload();
        }
    }
    std::stable_sort(catalogs.begin(), catalogs.end(),
                     [](const SStreamObject& a, const SStreamObject& b) { return a.m_nPosition < b.m_nPosition; });
    s.m_bRecordPosition = bRecord;
    s.RestoreState(saved);
    m_pParser->ExchangeDepth(depth.m_nDepth);
    m_bScanning = scanning.m_bValue;

    if (bTrailer || pTarget == &m_mainTable)
        NotifyRepair();
    if (!bTakeTrailer) {
        if (!bIntoRecoveryTable)
            m_bTableComplete = true;
        return true;
    }
    // An object that the table holds; one that only the scan found (the cross-reference data
    // that placed it were lost: a section the chain no longer reaches) is taken from the scan.
    auto placed = [this](int n) {
        if (n <= 0)
            return false;
        auto held = [this, n]() {
            if (n >= m_mainTable.GetSize())
                return false;
            const CXRefEntry& e = m_mainTable.GetEntry(n);
            return !(e.m_nType == eXRefFree || (e.m_nType == eXRefInUse && e.m_nPosition < 0));
        };
        return held() || (m_recoveryTable.GetEntry(n).m_nType != eXRefFree && RecoverObject(n) && held());
    };
    // A root that the trailer names but no table entry holds (an unresolved reference) is
    // missing too.
    auto usableRoot = [this, &placed]() { return !m_pRoot.IsNull() && placed(m_pRoot->GetObjNumber()); };
    // Without a trailer that names the root, the last catalog dictionary of the file with its
    // page tree is taken, as readers do.
    auto adoptCatalog = [&]() {
        for (auto it = catalogs.rbegin(); it != catalogs.rend(); ++it) {
            if (!placed(it->m_nNumber))
                continue;
            CObjectPtr pObject = m_mainTable.GetObject(it->m_nNumber, it->m_nGeneration);
            CObjectPtr pValue = pObject.IsNull() ? CObjectPtr() : pObject->GetValueObject();
            if (pValue.IsNull() || !pValue->IsDictionary() || !IsName((*pValue)["Type"].Get(), "Catalog"))
                continue;
            CObjectPtr pPages = (*pValue)["Pages"];
            if (pPages.IsNull() || !pPages->IsDictionary())
                continue;
            BSE_TRACE("E", "PDF File", "Take catalog %d as the root.", it->m_nNumber);
            m_pRoot = pObject;
            return true;
        }
        return false;
    };
    // A root whose entry is there but does not give a dictionary (an object stream that does
    // not hold it, nothing found by the scan either) gives way to a catalog the scan found; the
    // catalog of an encrypted file in an object stream is read only after authentication.
    auto rootRead = [this]() {
        const int n = m_pRoot->GetObjNumber();
        if (IsEncrypted() && GetReadyHandler() == nullptr && m_mainTable.GetStreamNumber(n) > 0)
            return true;
        CObjectPtr pValue = m_pRoot->GetValueObject();
        return !pValue.IsNull() && pValue->IsDictionary();
    };
    const bool bRootRead = usableRoot() && rootRead();
    const bool bAdopted = !bRootRead && adoptCatalog();
    if (bAdopted) {
        if (!bTrailer) {
            CObjectPtr pTrailer(new CDictionaryObject());
            pTrailer->AddEntry("Size", CObjectPtr(new CIntegerObject(m_mainTable.GetSize())));
            m_pTrailer = pTrailer;
            bTrailer = true;
        }
        m_pTrailer->AddEntry("Root", m_pRoot);
    }
    // Reading the catalog and its page tree read references before the table was complete: the
    // entries they made are no data, and the objects they name are looked for again.
    if (bIntoRecoveryTable && (bRootRead || bAdopted))
        RemoveInvalidEntries();
    if (!bTrailer) {
        BSE::ReportError(this, new CError(MSG::kFileTrailerDictionaryIsMissingOr));
        return false;
    }
    if (!usableRoot()) {
        BSE::ReportError(this, new CError(MSG::kRootObjectWasNotFound));
        return false;
    }
    if (!bIntoRecoveryTable)
        m_bTableComplete = true;
    return true;
}

void CFileImpl::NoteFreeEntryRead(int nObjNumber) {
    if (m_bRecovered)
        return;
    m_freeEntriesRead.push_back(nObjNumber);
    if (m_freeEntriesRead.size() >= 2 * m_nUniqueFreeEntriesRead + 64) {
        std::sort(m_freeEntriesRead.begin(), m_freeEntriesRead.end());
        m_freeEntriesRead.erase(std::unique(m_freeEntriesRead.begin(), m_freeEntriesRead.end()),
                                m_freeEntriesRead.end());
        m_nUniqueFreeEntriesRead = m_freeEntriesRead.size();
    }
}

bool CFileImpl::ReadsOtherwiseSinceTheScan() {
    if (!m_bRecovered)
        return false;
    for (const int n : m_freeEntriesRead) {
        const CXRefEntry e = m_mainTable.GetEntry(n);
        if (e.m_nType != eXRefFree || m_recoveryTable.GetEntry(n).m_nType != eXRefFree)
            return true;
    }
    return false;
}

bool CFileImpl::RecoverObject(int nObjNumber) {
    if (!m_bRecovered)
        RecoverXRefTable(true, false);
    const CXRefEntry e = m_recoveryTable.GetEntry(nObjNumber);
    BSE_TRACE("E", "PDF File", "Object %d looked for by the scan: %s.", nObjNumber,
              e.m_nType == eXRefFree ? "not found" : "found");
    if (e.m_nType == eXRefFree)
        return false;
    if (e.m_nType == eXRefInUse)
        m_mainTable.SetEntry(nObjNumber, e.m_nSecond, e.m_nPosition, -1, -1);
    else
        m_mainTable.SetEntry(nObjNumber, 0, 0, static_cast<int>(e.m_nPosition), e.m_nSecond);
    NotifyRepair();
    m_recoveryTable.Remove(nObjNumber);
    return true;
}

} // namespace PDF
