/*
 * Prepares the stamps of an XML stamp file, records them in the output's PieceInfo data and cuts
 * legacy stamps out of page content. BeginStamping comes first: it sets up the stamp and font
 * dictionaries, parses the file and prepares each stamp. EndStamping comes after the pages, links
 * the dictionaries into the catalog and registers new layers. In a copy, input and output are two
 * documents joined by object number mappings; in place, both pointers lead to m_creator and the
 * copying steps are skipped. Legacy removal runs beside this: RemoveLegacyStamps collects the
 * objects that RemoveLegacyStampContent then filters out.
 */
#include "converter/stamper/stamper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/messagecodes.h"
#include "base/trace.h"
#include "converter/stamper/stampformat.h"
#include "converter/stamper/stampvisitors.h"
#include "fonts/installed/fontcollection.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/metadata.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/piecekey.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/compoundstream.h"
#include "streams/memorystream.h"
#include "pdf/document/page.h"

namespace PDF {

namespace {

// A null object gives a null entry, so lookups can be nested without a test at each level.
CObjectPtr Entry(const CObjectPtr& p, const char* szKey) {
    return p.IsNull() ? CObjectPtr() : p[szKey];
}

// A dictionary entry, null unless it is a dictionary (a stream counts as one only when asked).
CObjectPtr DictEntry(const CObjectPtr& p, const char* szKey) {
    CObjectPtr v = Entry(p, szKey);
    return !v.IsNull() && v->IsDictionary() ? v : CObjectPtr();
}

// A null value leaves the new object without content. Null comes back when the file could not
// create the object.
CObjectPtr NewIndirect(CFileImpl* pFile, const CObjectPtr& pValue) {
    CObjectPtr p = pFile->CreateIndirectObject(0, 0, 3);
    if (!p.IsNull() && !pValue.IsNull())
        p->SetValueObject(pValue);
    return p;
}

CObjectPtr NowDate() {
    BSE::CDate now;
    now.SetLocalTime(nullptr, BSE::CDate::eAll);
    return CreateDateObject(now);
}

bool IsName(const CObjectPtr& p, const char* sz) {
    return !p.IsNull() && p->IsName() && std::strcmp(p->GetName(), sz) == 0;
}

} // namespace

CStamper::CStamper(BSE::IErrorContext* pErrorContext)
    : CDocumentCopierT<CObjectCopier>(pErrorContext), m_creator(pErrorContext) {
    // The output is m_creator from the start, while the input points there only after OpenInPlace.
    // This shared pointer is what makes an update in place work with the same code as a copy.
    m_pOutput = &m_creator;
}

CStamper::~CStamper() {
    // The stamps and dictionaries refer to objects of the documents, so they are let go before
    // m_creator is closed.
    m_stamps.clear();
    m_pOutStamps = nullptr;
    m_pInStamps = nullptr;
    m_pOutFonts = nullptr;
    m_pInFonts = nullptr;
    m_pSaveState = nullptr;
    m_legacyStamps.clear();
    if (m_pInput == &m_creator)
        m_pInput = &m_ownInput;
    m_creator.Close();
    // m_creator belongs to this class and is destroyed before the base class destructor runs, so
    // neither document pointer may still lead to it by then.
    m_pOutput = &m_ownOutput;
}

// Holds one stamp file at a time. A second one is refused until BeginStamping has parsed the first
// or CloseInput has dropped it.
bool CStamper::SetStampFile(BSE::IBasicStream<unsigned char>* pStream) {
    if (m_pStampFile || BSE::IsNull(pStream) || !pStream->IsValid())
        return false;
    m_pStampFile = pStream;
    return true;
}

// Results are graded: 0 stays silent, 1 is reported as a warning and anything else as an error.
void CStamper::ReportResult(int nResult, const StampText& message) {
    if (nResult == 0)
        return;
    const std::string text = StampTextToUtf8(message);
    BSE::ReportError(m_pErrorContext,
                     new BSE::CError(nResult == 1 ? MSG::kStampingWarning : MSG::kStampingError, "msg", text.c_str()));
    BSE_TRACE(nResult == 1 ? "I" : "E", "PDF Stamper", "%s", text.c_str());
}

// Returns the worst result of the stamps: 0, 1 for a warning or 2 for an error. A missing catalog
// or stamp file, stamps left from an earlier run or a run still open also give 2, but without a
// report, because ReportResult is not reached. EndStamping leaves m_stamps filled; CloseInput is
// what empties it for another run.
int CStamper::BeginStamping(bool bInPlace) {
    if (!m_pInput->HasCatalog() || !m_pOutput->HasCatalog() || !m_pStampFile || !m_stamps.empty() || m_bStamping)
        return 2;
    m_bStamping = true;
    m_bInPlace = bInPlace;
    // Walks from the catalog through PieceInfo and kPieceInfoKey to Private. A missing level
    // anywhere gives null, which simply means that no earlier stamps are recorded.
    auto privateOf = [](CDocument* pDocument) {
        return DictEntry(DictEntry(DictEntry(pDocument->GetCatalog(), "PieceInfo"), kPieceInfoKey), "Private");
    };
    CObjectPtr pInPrivate = privateOf(m_pInput);
    m_pInStamps = DictEntry(pInPrivate, "Stamps");
    m_pInFonts = DictEntry(pInPrivate, "Fonts");
    if (bInPlace) {
        CObjectPtr pOutPrivate = privateOf(m_pOutput);
        m_pOutStamps = DictEntry(pOutPrivate, "Stamps");
        m_pOutFonts = DictEntry(pOutPrivate, "Fonts");
        // Only indirect dictionaries can be updated in place.
        if (!m_pOutStamps.IsNull() && !m_pOutStamps->IsIndirect())
            m_pOutStamps = nullptr;
        if (!m_pOutFonts.IsNull() && !m_pOutFonts->IsIndirect())
            m_pOutFonts = nullptr;
    }
    CFileImpl* pOut = m_pOutput->GetFile();
    if (m_pOutStamps.IsNull())
        m_pOutStamps = NewIndirect(pOut, CObjectPtr(new CDictionaryObject()));
    if (m_pOutFonts.IsNull())
        m_pOutFonts = NewIndirect(pOut, CObjectPtr(new CDictionaryObject()));
    for (CObjectPtr* p : {&m_pOutStamps, &m_pOutFonts, &m_pInStamps, &m_pInFonts})
        if (!p->IsNull())
            (*p)->Lock();
    if (!bInPlace) {
        // The new dictionaries are entered as the copies of the input's, so a lookup by the old
        // object number finds the new one. A direct dictionary has no number of its own and is
        // left out.
        RegisterFiles();
        if (!m_pInStamps.IsNull() && m_pInStamps->IsIndirect())
            pOut->MapCopiedObject(m_pInput->GetFile(), m_pInStamps->GetObjNumber(), m_pOutStamps->GetObjNumber());
        if (!m_pInFonts.IsNull() && m_pInFonts->IsIndirect())
            pOut->MapCopiedObject(m_pInput->GetFile(), m_pInFonts->GetObjNumber(), m_pOutFonts->GetObjNumber());
    }
    StampText message;
    const int nResult = ParseStampFile(m_pStampFile.Get(), message);
    ReportResult(nResult, message);
    // The file is let go whatever the result, so SetStampFile accepts another one afterwards.
    m_pStampFile = nullptr;
    return nResult;
}

// Returns the worst result of all stamps together with the message of the last stamp that had it.
// Results 1, 2 and 0 in turn give 2 and the second stamp's message. A file that does not parse
// gives 2 before any stamp is stored.
int CStamper::ParseStampFile(BSE::IBasicStream<unsigned char>* pStream, StampText& message) {
    message.clear();
    CXOStampParser parser(pStream, &m_policy);
    if (!parser.Parse()) {
        message = u"Invalid XML stamp file";
        if (!parser.GetMessage().empty())
            message += u": " + parser.GetMessage();
        else
            message += u".";
        return 2;
    }
    m_stamps = parser.GetStamps();
    int nWorst = 0;
    StampList<CXOStamp> prepared;
    for (auto& pStamp : m_stamps) {
        // The message so far is set aside, because PrepareStamp writes into the same variable and
        // a milder result must not replace a worse one's text.
        const StampText saved = message;
        message.clear();
        // For a named stamp this may already have added an entry to m_pOutStamps. When a new stamp
        // fails, that entry is deleted again below, so that no empty stamp is recorded.
        const int n = PrepareStamp(*pStamp, message);
        if (n < nWorst)
            message = saved;
        else
            nWorst = n;
        // A stamp that could not be prepared (no font, no image, a bad text field) is not
        // placed; the others are.
        if (n < 2)
            prepared.push_back(pStamp);
        else if (!pStamp->m_nameUtf8.empty() && !pStamp->m_bModifiesExisting)
            m_pOutStamps->DeleteEntry(pStamp->m_nameUtf8.c_str());
    }
    m_stamps = prepared;
    return nWorst;
}

// Returns 0, 1 with a message when the stamp is usable but altered, or 2 when it is to be dropped.
// The order counts: the text formatter decides whether the stamp is page specific, and the
// resources, the layer and the opacity are settled before CreateInstance is called for the
// existing forms at the end.
int CStamper::PrepareStamp(CXOStamp& stamp, StampText& message) {
    const std::string quotedName = "\"" + StampTextToUtf8(stamp.m_name) + "\"";
    if (!stamp.m_name.empty() && !stamp.m_nameUtf8.empty() && !m_pInStamps.IsNull()) {
        stamp.m_pExistingEntry = DictEntry(m_pInStamps, stamp.m_nameUtf8.c_str());
    }
    stamp.m_bModifiesExisting = !stamp.m_pExistingEntry.IsNull();
    // A stamp without pages still has a use when its name matches an existing one: it then changes
    // the instances already there and is placed on no further page.
    const bool bNoPages = stamp.m_pages.GetRangeCount() == 0 && stamp.m_pages.GetFlags() == 0;
    if (bNoPages && !stamp.m_bModifiesExisting) {
        message = StampTextFromUtf8("Stamp not used: No pages configured and no existing stamp named " + quotedName +
                                    " found.");
        return 2;
    }
    // In place, the existing entry is taken over with its keys. Otherwise a named stamp starts
    // with an empty dictionary, and a stamp without a name gets no entry here.
    if (m_bInPlace && stamp.m_bModifiesExisting) {
        stamp.m_pEntry = DictEntry(m_pOutStamps, stamp.m_nameUtf8.c_str());
    } else if (!stamp.m_nameUtf8.empty()) {
        stamp.m_pEntry = new CDictionaryObject();
        m_pOutStamps->AddEntry(stamp.m_nameUtf8.c_str(), stamp.m_pEntry);
    }
    // This is a trial run for page 0, ahead of any real page. It brings out text that cannot be
    // formatted and shows whether the text depends on the page number.
    CTextFormater formater(m_pInput, &stamp, 0);
    if (!VisitStampOperators(formater, stamp.m_operators)) {
        message = formater.GetMessage();
        return 2;
    }
    stamp.m_bPageSpecific = formater.UsesPageNumber();
    CResourceCreator creator(this);
    if (!VisitStampOperators(creator, stamp.m_operators)) {
        message = creator.GetMessage();
        return 2;
    }
    int nLayerResult = 0;
    if (!stamp.m_layer.empty() && stamp.m_pOptionalContent.IsNull()) {
        const CCompliance* pCompliance = m_pOutput->GetCompliance();
        // Layers came with PDF 1.5, so a lower output level is raised to that. A PDF/A output
        // keeps the level it has.
        if (!pCompliance->IsPDFA() && m_pOutput->GetComplianceCode() < kCompliancePDF15)
            m_pOutput->MergeCompliance(kCompliancePDF15);
        // The search covers the layers that the input's default configuration lists under Order. A
        // group missing from that list counts as not found.
        CObjectPtr pD = DictEntry(DictEntry(m_pInput->GetCatalog(), "OCProperties"), "D");
        CObjectPtr pOrder = Entry(pD, "Order");
        CObjectPtr pFound = !pOrder.IsNull() && pOrder->IsArray() ? FindLayer(pD.Get(), pOrder.Get(), stamp.m_layer)
                                                                   : CObjectPtr();
        if (pFound.IsNull()) {
            // PDF/A-1 forbids layers. The stamp is still placed, but without one, which is why the
            // result is a warning and not an error.
            if (pCompliance->IsPDFA() && pCompliance->GetPart() == 1) {
                message = u"Creation of layer not allowed for PDF/A-1 input document.";
                nLayerResult = 1;
            } else {
                CObjectPtr pGroup(new CDictionaryObject());
                pGroup->AddEntry("Type", CObjectPtr(new CNameObject("OCG")));
                pGroup->AddEntry("Name", CObjectPtr(new CStringObject(CTextString(U16(stamp.m_layer)))));
                stamp.m_pOptionalContent = NewIndirect(m_pOutput->GetFile(), pGroup);
                // The group is not yet known to the catalog. This flag tells EndStamping to enter
                // it there, which has to wait until the output catalog is complete.
                stamp.m_bNewLayer = true;
            }
        } else {
            // What was found belongs to the input document. In place that is the output too, but a
            // copy needs its own object.
            stamp.m_pOptionalContent = m_bInPlace ? pFound : CopyObject(pFound.Get());
        }
    }
    // PDF/A-1 allows no transparency: the stamp is drawn opaque, with a warning.
    if (m_pOutput->GetCompliance()->IsPDFA() && m_pOutput->GetCompliance()->GetPart() == 1) {
        // The rectangles have an opacity of their own, so they are checked as well as the stamp. A
        // stamp at 1.0 with one rectangle at 0.5 gives the warning; with everything at 1.0 there
        // is none.
        bool bTransparent = stamp.m_dAlpha < 1.0;
        stamp.m_dAlpha = 1.0;
        for (auto& pOperator : stamp.m_operators)
            if (auto* pRect = dynamic_cast<CSOpRectangle*>(pOperator.Get())) {
                bTransparent = bTransparent || pRect->m_dAlpha < 1.0;
                pRect->m_dAlpha = 1.0;
            }
        if (bTransparent) {
            message = u"Transparency not allowed for PDF/A-1 input document: stamp drawn opaque.";
            nLayerResult = 1;
        }
    }
    // Existing instances are updated right here, not when pages are stamped. The keys of the old
    // entry tell which ones there are; keys that do not start with X are passed over.
    if (stamp.m_bModifiesExisting) {
        bool bAny = false;
        CObjectPtr pEntry = stamp.m_pExistingEntry;
        for (int nPos = pEntry->GetBegin(); nPos != pEntry->GetEnd(); nPos = pEntry->GetNext(nPos)) {
            const char* szKey = pEntry->GetKey(nPos);
            if (szKey == nullptr || szKey[0] != 'X')
                continue;
            bAny = true;
            // These two keys stand for a form that is not tied to a page, created as instance 0.
            // It cannot hold text that differs from page to page, so page specific content is
            // refused.
            if (std::strcmp(szKey, "X") == 0 || std::strcmp(szKey, "XObject") == 0) {
                if (stamp.m_bPageSpecific) {
                    message = StampTextFromUtf8("Unable to modify non page specific stamp " + quotedName +
                                                " with page specific content.");
                    return 2;
                }
                if (!stamp.CreateInstance(0, this)) {
                    message = StampTextFromUtf8("Unable to modify stamp " + quotedName + ".");
                    return 2;
                }
                continue;
            }
            char* pEnd = nullptr;
            // The digits after the X are the page number: X12 updates page 12, while Xabc reads as
            // 0 and is refused. The upper bound makes the cast to int fit and also catches an
            // overflowing number, which strtol returns as LONG_MAX.
            const long nPage = std::strtol(szKey + 1, &pEnd, 10);
            if (nPage < 1 || nPage > 1000000000L) {
                message = StampTextFromUtf8("Unable to update invalid page specific stamp " + quotedName + ".");
                return 2;
            }
            if (!stamp.CreateInstance(static_cast<int>(nPage), this)) {
                message = StampTextFromUtf8("Unable to modify stamp " + quotedName + " of page " +
                                            std::to_string(nPage) + ".");
                return 2;
            }
        }
        // An entry without any X key has no instance that could be changed, so the stamp fails
        // instead of being dropped in silence.
        if (!bAny) {
            message = StampTextFromUtf8("Unable to find stamp " + quotedName + " to modify.");
            return 2;
        }
    }
    return nLayerResult;
}

// Starts the search with an empty path and the full number of visits, both of which the recursion
// shares.
CObjectPtr CStamper::FindLayer(CObject* pD, CObject* pArray, const StampText& name) {
    std::vector<CObject*> path;
    int nBudget = kMaxLayerVisits;
    return FindLayerIn(pD, pArray, name, path, nBudget);
}

// Searches depth first and returns the first unlocked group with this name. If it lies in an array
// nested under other groups, the result is a membership dictionary naming those groups too. Null
// means no match, a cycle, too deep a nesting or no visits left.
CObjectPtr CStamper::FindLayerIn(CObject* pD, CObject* pArray, const StampText& name, std::vector<CObject*>& path,
                                 int& nBudget) {
    // An array that holds itself (directly or further down) ends the search there; shared
    // arrays are walked within a bounded number of visits.
    if (pArray == nullptr || !pArray->IsArray() || path.size() >= 64)
        return CObjectPtr();
    for (CObject* p : path)
        if (p == pArray)
            return CObjectPtr();
    // Enters the array for the length of this call and takes it out at whichever return ends it.
    // The path therefore holds just the arrays above the current one, and an array reached again
    // by another route is still searched.
    struct SPathEntry {
        std::vector<CObject*>& m_path;
        SPathEntry(std::vector<CObject*>& path, CObject* p) : m_path(path) { m_path.push_back(p); }
        ~SPathEntry() { m_path.pop_back(); }
    } entry(path, pArray);
    CObjectPtr pLocked = Entry(CObjectPtr(pD), "Locked");
    const int nCount = pArray->GetSize();
    for (int i = 0; i < nCount; ++i) {
        // The count goes through all levels by reference. Arrays that share their parts could
        // otherwise multiply the work at each level of nesting.
        if (--nBudget < 0)
            return CObjectPtr();
        CObjectPtr pElement = (*pArray)[i];
        if (pElement.IsNull())
            continue;
        CObjectPtr pValue = pElement->IsIndirect() ? GetReferencedObject(pElement.Get()) : pElement;
        if (!pValue.IsNull() && pValue->IsArray()) {
            pElement = pValue;
            CObjectPtr pResult = FindLayerIn(pD, pElement.Get(), name, path, nBudget);
            if (pResult.IsNull())
                continue;
            CObjectPtr pFirst = (*pElement)[0];
            // In an Order array, a nested array that starts with a string is a labelled list.
            // Without a label it holds the children of the group just before it, and that group
            // then becomes a condition for the layer.
            const bool bLabelled = !pFirst.IsNull() && pFirst->IsString();
            if (!bLabelled && i > 0) {
                CObjectPtr pParent = (*pArray)[i - 1];
                if (IsName(Entry(pParent, "Type"), "OCG")) {
                    // AllOn shows the stamp only while every listed group is on. Searching C in [A
                    // [B [C]]], the inner level wraps C and adds B, and the outer level finds the
                    // wrapper and adds A, which gives the groups C, B, A.
                    if (!IsName(Entry(pResult, "Type"), "OCMD")) {
                        CObjectPtr pMD(new CDictionaryObject());
                        pMD->AddEntry("Type", CObjectPtr(new CNameObject("OCMD")));
                        CObjectPtr pGroups(new CArrayObject());
                        pGroups->Add(pResult);
                        pMD->AddEntry("OCGs", pGroups);
                        pMD->AddEntry("P", CObjectPtr(new CNameObject("AllOn")));
                        pResult = pMD;
                    }
                    CObjectPtr pGroups = pResult["OCGs"];
                    if (!pGroups.IsNull() && pGroups->IsArray())
                        pGroups->Add(pParent);
                }
            }
            return pResult;
        }
        // A layer must be an indirect object, since its object number is what identifies it, here
        // in the Locked list and elsewhere.
        if (!pElement->IsIndirect() || !IsName(Entry(pElement, "Type"), "OCG"))
            continue;
        CObjectPtr pName = pElement["Name"];
        StampText text;
        if (!pName.IsNull() && pName->IsString())
            text = ToStampText(CTextString(pName->GetStringValue()).GetUnicode());
        if (text != name)
            continue;
        // A locked group is passed over and the search goes on, so a later group of the same name
        // can still be taken. If there is none, PrepareStamp treats the layer as missing.
        bool bLocked = false;
        if (!pLocked.IsNull() && pLocked->IsArray())
            for (int k = 0; k < pLocked->GetSize() && !bLocked; ++k) {
                CObjectPtr p = (*pLocked)[k];
                bLocked = !p.IsNull() && p->IsIndirect() && p->GetObjNumber() == pElement->GetObjNumber();
            }
        if (!bLocked)
            return pElement;
    }
    return CObjectPtr();
}

// In a copy this must come after the pages and the catalog were copied: the old entries are kept
// according to what the pages brought along, and the links go into the output's catalog.
bool CStamper::EndStamping() {
    m_bStamping = false;
    // Nothing removed although asked: traced, and the stamps' data are written all the same.
    if (m_bRemoveLegacyStamps && !m_bLegacyStampsRemoved)
        BSE_TRACE("E", "PDF Stamper", "No legacy stamps found to remove.");
    if (!HasStamps())
        return true;
    // The old entries join those of this run before the sizes are tested below, so a document
    // whose stamps were all taken over from the input still gets its data.
    if (!m_bInPlace) {
        CopyStampEntries(m_pInStamps.Get(), m_pOutStamps.Get());
        CopyFontEntries(m_pInFonts.Get(), m_pOutFonts.Get());
    }
    CObjectPtr pCatalog = m_pOutput->GetCatalog();
    CFileImpl* pOut = m_pOutput->GetFile();
    if (!pCatalog.IsNull() && (m_pOutStamps->GetSize() > 0 || m_pOutFonts->GetSize() > 0)) {
        CObjectPtr pPieceInfo = DictEntry(pCatalog, "PieceInfo");
        if (pPieceInfo.IsNull()) {
            pPieceInfo = new CDictionaryObject();
            pCatalog->AddEntry("PieceInfo", pPieceInfo);
        }
        CObjectPtr pCorvane = pPieceInfo[kPieceInfoKey];
        // Existing private data are kept and extended, so entries other than the ones set here
        // survive. Missing levels are created on the way down.
        if (pCorvane.IsNull() || !pCorvane->IsDictionary()) {
            pCorvane = NewIndirect(pOut, CObjectPtr(new CDictionaryObject()));
            pPieceInfo->AddEntry(kPieceInfoKey, pCorvane);
        }
        pCorvane->AddEntry("LastModified", NowDate());
        CObjectPtr pPrivate = DictEntry(pCorvane, "Private");
        if (pPrivate.IsNull()) {
            pPrivate = new CDictionaryObject();
            pCorvane->AddEntry("Private", pPrivate);
        }
        pPrivate->AddEntry("Stamps", m_pOutStamps);
        pPrivate->AddEntry("Fonts", m_pOutFonts);
        pCorvane->SetDirty(true);
        pCatalog->SetDirty(true);
    }
    for (CObjectPtr* p : {&m_pOutStamps, &m_pOutFonts, &m_pInStamps, &m_pInFonts})
        if (!p->IsNull())
            (*p)->Unlock();
    if (m_pOutStamps->GetSize() > 0)
        m_pOutStamps->SetDirty(true);
    if (m_pOutFonts->GetSize() > 0)
        m_pOutFonts->SetDirty(true);
    // Layers created for stamps.
    CObjectPtr pProps, pGroups, pD, pOrder, pOn;
    // The layer lists are fetched or created once, at the first stamp that brings a new layer. A
    // document without new layers keeps its OCProperties untouched.
    bool bPrepared = false;
    for (auto& pStamp : m_stamps) {
        if (!pStamp->m_bNewLayer || pStamp->m_pOptionalContent.IsNull() || pCatalog.IsNull())
            continue;
        if (!bPrepared) {
            bPrepared = true;
            pProps = DictEntry(pCatalog, "OCProperties");
            if (pProps.IsNull()) {
                pProps = NewIndirect(pOut, CObjectPtr(new CDictionaryObject()));
                pCatalog->AddEntry("OCProperties", pProps);
            }
            pGroups = pProps["OCGs"];
            if (pGroups.IsNull() || !pGroups->IsArray()) {
                pGroups = new CArrayObject();
                pProps->AddEntry("OCGs", pGroups);
            }
            pD = DictEntry(pProps, "D");
            if (pD.IsNull()) {
                pD = new CDictionaryObject();
                pD->AddEntry("Name", CObjectPtr(new CStringObject(CTextString("Default"))));
                pD->AddEntry("BaseState", CObjectPtr(new CNameObject("ON")));
                pD->AddEntry("Intent", CObjectPtr(new CNameObject("View")));
                pProps->AddEntry("D", pD);
            } else if (IsName(pD["BaseState"], "OFF")) {
                // With BaseState OFF a layer stays hidden unless ON names it, so new layers are
                // added there too. In the other cases pOn stays null and the list is left alone.
                pOn = pD["ON"];
                if (pOn.IsNull() || !pOn->IsArray()) {
                    pOn = new CArrayObject();
                    pD->AddEntry("ON", pOn);
                }
            }
            pOrder = pD["Order"];
            if (pOrder.IsNull() || !pOrder->IsArray()) {
                pOrder = new CArrayObject();
                pD->AddEntry("Order", pOrder);
            }
            pProps->SetDirty(true);
            pD->SetDirty(true);
            pCatalog->SetDirty(true);
        }
        // OCGs has to name every group of the document, while Order is what viewers list. It is
        // also where FindLayer looks, so a later run finds this layer by its name.
        pGroups->Add(pStamp->m_pOptionalContent);
        pOrder->Add(pStamp->m_pOptionalContent);
        if (!pOn.IsNull())
            pOn->Add(pStamp->m_pOptionalContent);
        for (CObjectPtr* p : {&pGroups, &pOrder, &pOn})
            if (!p->IsNull())
                (*p)->SetDirty(true);
    }
    if (m_bCreatedNewStamps || m_bModifiedExistingStamps) {
        // An update in place is saved (with its metadata) only when the document says so.
        m_pOutput->SetChanged(true);
        StampText text;
        if (m_bCreatedNewStamps)
            text = u"Created new stamps";
        // With both kinds of change the history text has two lines, otherwise one.
        if (m_bModifiedExistingStamps)
            text += m_bCreatedNewStamps ? u"\nModified existing stamps" : u"Modified existing stamps";
        if (CMetadata* pMeta = m_pOutput->GetMetadata()) {
            pMeta->AddHistoryEvent(reinterpret_cast<const unsigned short*>(u"stamped"), U16(text));
        }
    }
    return true;
}

// Takes over the stamps of the input that are still in use in the output and were not redone in
// this run. In place there is nothing to do, as the entries are already in the document.
void CStamper::CopyStampEntries(CObject* pInStamps, CObject* pOutStamps) {
    if (pInStamps == nullptr || pOutStamps == nullptr || m_bInPlace)
        return;
    for (int nPos = pInStamps->GetBegin(); nPos != pInStamps->GetEnd(); nPos = pInStamps->GetNext(nPos)) {
        const char* szKey = pInStamps->GetKey(nPos);
        CObjectPtr pValue = pInStamps->GetValue(nPos);
        CObjectPtr pEntry = pValue;
        // The reference is followed for the checks, but CopyObject later gets the value as it is
        // stored, be it direct or indirect.
        if (!pEntry.IsNull() && pEntry->IsIndirect())
            pEntry = GetReferencedObject(pEntry.Get());
        // An empty entry has to be sorted out here, because its first value is read below.
        if (szKey == nullptr || pEntry.IsNull() || !pEntry->IsDictionary() || pEntry->GetSize() == 0)
            continue;
        // A stamp of this run replaces the old entry (its new forms are mapped already).
        bool bOwn = false;
        for (auto& pStamp : m_stamps)
            bOwn = bOwn || pStamp->m_nameUtf8 == szKey;
        if (bOwn)
            continue;
        // The object under the first key speaks for the whole entry. If it was not copied along
        // with the pages, for example because just some of them were taken, the stamp does not
        // appear in the output and its entry stays behind.
        CObjectPtr pFirst = pEntry->GetValue(pEntry->GetBegin());
        if (pFirst.IsNull() || !pFirst->IsIndirect())
            continue;
        if (GetOutputFile()->GetCopiedObject(GetInputFile(), pFirst->GetObjNumber()).IsNull())
            continue;
        CObjectPtr pCopy = CopyObject(pValue.Get());
        if (!pCopy.IsNull())
            pOutStamps->AddEntry(szKey, pCopy);
    }
}

// Unlike the stamp entries, no font is copied here. A font is linked if something in the output
// already brought it along, and a font that this run has set under the same key keeps its place.
void CStamper::CopyFontEntries(CObject* pInFonts, CObject* pOutFonts) {
    if (pInFonts == nullptr || pOutFonts == nullptr || m_bInPlace)
        return;
    for (int nPos = pInFonts->GetBegin(); nPos != pInFonts->GetEnd(); nPos = pInFonts->GetNext(nPos)) {
        const char* szKey = pInFonts->GetKey(nPos);
        CObjectPtr pValue = pInFonts->GetValue(nPos);
        if (szKey == nullptr || pValue.IsNull() || !pValue->IsIndirect())
            continue;
        CObjectPtr pCopy = GetOutputFile()->GetCopiedObject(GetInputFile(), pValue->GetObjNumber());
        if (!pCopy.IsNull() && pOutFonts->operator[](szKey).IsNull())
            pOutFonts->AddEntry(szKey, pCopy);
    }
}

// Drops all that belongs to one run, in particular the references into the documents, before the
// base class closes the input. The flags go back too, so that results of this document are not
// reported for the next.
void CStamper::CloseInput() {
    m_stamps.clear();
    m_legacyStamps.clear();
    m_pStampFile = nullptr;
    m_pOutStamps = nullptr;
    m_pInStamps = nullptr;
    m_pOutFonts = nullptr;
    m_pInFonts = nullptr;
    m_pSaveState = nullptr;
    m_bLegacyStampsRemoved = false;
    m_bCreatedNewStamps = false;
    m_bModifiedExistingStamps = false;
    m_bStructTreeKnown = false;
    m_bStamping = false;
    // The base class is to find its own input here and not m_creator, which CloseInPlace closes by
    // itself.
    if (m_pInput == &m_creator)
        m_pInput = &m_ownInput;
    CDocumentCopierT<CObjectCopier>::CloseInput();
}

bool CStamper::OpenInPlace(IByteStream* pStream, const CString& password) {
    // The stamp file set before stays.
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pStampFile = m_pStampFile;
    // This also clears m_pStampFile. The local pointer keeps the stream alive until it is put
    // back.
    CloseInput();
    m_pStampFile = pStampFile;
    if (!m_creator.Open(pStream, CTextString(password), true))
        return false;
    // Input and output are now the same document. If opening failed, this line is not reached and
    // m_pInput stays at m_ownInput, with the stamp file still set.
    m_pInput = &m_creator;
    return true;
}

// Returns false when no document is open in place, so also on a second call. Otherwise the result
// is that of closing m_creator, and the state of the run is dropped either way.
bool CStamper::CloseInPlace() {
    if (m_pInput != &m_creator)
        return false;
    m_pInput = &m_ownInput;
    const bool b = m_creator.Close();
    CloseInput();
    return b;
}

// The catalog is asked once per document and the answer kept; CloseInput clears m_bStructTreeKnown
// so that the next document is asked anew.
bool CStamper::HasStructTree() {
    if (!m_bStructTreeKnown) {
        m_bStructTreeKnown = true;
        m_bHasStructTree = !DictEntry(m_pInput->GetCatalog(), "StructTreeRoot").IsNull();
    }
    return m_bHasStructTree;
}

// Gives one stream for the whole output, holding the operator q, which saves the graphics state.
// It is made at the first call and shared after that; content that uses it needs a matching Q
// later on. If it cannot be created the result is null and the next call tries again.
CObjectPtr CStamper::GetSaveStateStream() {
    if (m_pSaveState.IsNull()) {
        m_pSaveState = m_pOutput->GetFile()->CreateIndirectObject(0, 0, 3);
        if (m_pSaveState.IsNull())
            return m_pSaveState;
        BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream("q\n", 2));
        m_pSaveState->Encode(pData.Get(), nullptr, nullptr);
        m_pSaveState->Flush();
    }
    return m_pSaveState;
}

// Returns false without a catalog, or when a signed document has stamps to remove. Nothing to
// remove counts as success. It has to run before RemoveLegacyStampContent, which works from the
// list filled here.
bool CStamper::RemoveLegacyStamps(bool bInPlace, bool bSigned) {
    if (!m_pInput->HasCatalog())
        return false;
    if (!m_bRemoveLegacyStamps)
        return true;
    CObjectPtr pArray = Entry(m_pInput->GetCatalog(), "Stamps");
    m_legacyStamps.clear();
    if (!pArray.IsNull() && pArray->IsArray())
        for (int i = 0; i < pArray->GetSize(); ++i) {
            CObjectPtr p = (*pArray)[i];
            // Stamps are recognised in page content by their object number, so direct objects are
            // of no use in this list.
            if (!p.IsNull() && p->IsIndirect())
                m_legacyStamps.push_back(p);
        }
    if (m_legacyStamps.empty()) {
        BSE_TRACE("E", "PDF Stamper", "No legacy stamps found to remove.");
        return true;
    }
    // Changing signed content would break the signature. The test comes after the list is filled,
    // so a signed document without legacy stamps still passes.
    if (bSigned) {
        BSE::ReportError(m_pErrorContext, new BSE::CError(MSG::kErrorRemovingLegacyStamps, "msg", "Unable to remove from signed document."));
        return false;
    }
    if (!bInPlace) {
        // A copy just needs the entry gone before the catalog is copied. The drawing itself goes
        // in RemoveLegacyStampContent while pages are read, and m_bLegacyStampsRemoved is set
        // there.
        m_pInput->GetCatalog()->DeleteEntry("Stamps");
        return true;
    }
    CObjectPtr pOutArray = Entry(m_pOutput->GetCatalog(), "Stamps");
    if (!pOutArray.IsNull() && pOutArray->IsArray())
        for (int i = 0; i < pOutArray->GetSize(); ++i) {
            CObjectPtr p = (*pOutArray)[i];
            if (p.IsNull() || !p->IsIndirect())
                continue;
            // The stamp's stream is overwritten with a single space, which draws nothing. Pages
            // that refer to it can stay as they are.
            BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(" ", 1));
            p->Encode(pData.Get(), nullptr, nullptr);
            p->Flush();
        }
    m_pOutput->GetCatalog()->DeleteEntry("Stamps");
    m_pOutput->GetCatalog()->SetDirty(true);
    m_bLegacyStampsRemoved = true;
    return true;
}

namespace {

// The limit is tested after each block, so the result can exceed it by up to 8192 bytes. A null
// stream reads as empty.
std::string ReadAllBytes(IByteStream* pStream, std::size_t nLimit) {
    std::string data;
    if (pStream == nullptr)
        return data;
    unsigned char block[8192];
    for (std::size_t n; (n = pStream->Read(block, sizeof block)) > 0;) {
        data.append(reinterpret_cast<const char*>(block), n);
        if (data.size() > nLimit)
            break;
    }
    return data;
}

bool IsPdfDelimiterOrSpace(char c) {
    return std::strchr(" \t\r\n\f\0()<>[]{}/%", c) != nullptr;
}

bool IsBlankData(const std::string& data) {
    for (char c : data)
        if (!(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'))
            return false;
    return true;
}

// The bytes of the source without the first place where the legacy data occur in them as whole
// tokens: a boundary on each side (a delimiter, white space or the end), so that an operator is
// never split. The source streams through: held are only the bytes a match may still begin
// in (the length of the data) and a block read ahead; a match found sets *pFound.
class CLegacyCutStream : public BSE::CObject, public IByteStream {
public:
    // The data must not be empty, since their first and last bytes are looked at; the caller
    // leaves such stamps out. pFound is written while the stream is being read, not here, so its
    // target has to outlive the stream.
    CLegacyCutStream(IByteStream* pSource, std::string legacy, bool* pFound)
        : m_pSource(pSource), m_legacy(std::move(legacy)), m_pFound(pFound) {}

    bool IsValid() const override { return m_pSource && m_pSource->IsValid(); }
    // Starts over with the source from its beginning, so the cut is made again on the second
    // reading. What was reported through m_pFound is not taken back.
    bool Reset() override {
        if (!m_pSource || !m_pSource->Reset())
            return false;
        m_held.clear();
        m_nHead = m_nReady = m_nFrom = 0;
        m_bBoundaryBefore = true;
        m_bEnd = m_bDone = false;
        return true;
    }
    // Hands out the decided bytes between m_nHead and m_nReady and calls Advance when they are
    // used up. It goes on until the buffer is full, so a short count means the end of the content.
    std::size_t Read(unsigned char* buffer, std::size_t n) override {
        std::size_t nRead = 0;
        while (nRead < n) {
            if (m_nHead == m_nReady) {
                if (m_bDone && m_nHead == m_held.size()) {
                    // Past the match, or past the end of the search: the source as it is.
                    m_held.clear();
                    m_nHead = m_nReady = 0;
                    const std::size_t k = m_pSource->Read(buffer + nRead, n - nRead);
                    if (k == 0)
                        break;
                    nRead += k;
                    continue;
                }
                // Advance can succeed without releasing a byte, when all it has read may still
                // belong to a match. The loop then simply asks again.
                if (!Advance())
                    break;
                continue;
            }
            const std::size_t k = std::min(n - nRead, m_nReady - m_nHead);
            std::memcpy(buffer + nRead, m_held.data() + m_nHead, k);
            m_nHead += k;
            nRead += k;
        }
        return nRead;
    }

protected:
    ~CLegacyCutStream() override = default;

private:
    // The byte before place 0 is no longer held, so what it was is remembered in a flag. At the
    // very start of the content the flag is true.
    bool BoundaryBefore(std::size_t pos) const {
        return pos == 0 ? m_bBoundaryBefore : IsPdfDelimiterOrSpace(m_held[pos - 1]);
    }
    // Reads on and decides the places a match may begin in; false when nothing more comes.
    bool Advance() {
        if (m_bDone) {
            m_nReady = m_held.size();
            return m_nHead < m_nReady;
        }
        // What was handed out goes, but for the byte before the first undecided place.
        if (m_nHead > 0) {
            m_bBoundaryBefore = IsPdfDelimiterOrSpace(m_held[m_nHead - 1]);
            m_held.erase(0, m_nHead);
            // Before the search is done m_nReady does not pass m_nFrom, so the bytes handed out
            // lie before both and neither subtraction can go below zero.
            m_nFrom -= m_nHead;
            m_nReady -= m_nHead;
            m_nHead = 0;
        }
        unsigned char block[65536];
        const std::size_t k = m_bEnd ? 0 : m_pSource->Read(block, sizeof block);
        if (k == 0)
            m_bEnd = true;
        else
            m_held.append(reinterpret_cast<const char*>(block), k);
        // The view is taken after the append, which may move the bytes, and is not used again once
        // the match has been erased.
        const std::string_view held(m_held);
        const std::size_t nLength = m_legacy.size();
        // Data that begin or end with white space bring their own boundary on that side, so the
        // neighbouring byte does not matter there.
        const bool bStartDelimiter = IsPdfDelimiterOrSpace(m_legacy.front());
        const bool bEndDelimiter = IsPdfDelimiterOrSpace(m_legacy.back());
        // A place refused for want of a boundary moves the search on by one byte and not by the
        // length of the data, because the next match may overlap it.
        for (std::size_t pos; (pos = held.find(m_legacy, m_nFrom)) != std::string_view::npos; m_nFrom = pos + 1) {
            const std::size_t end = pos + nLength;
            // Data ending in B may turn out to be followed by T, which makes BT, a different
            // operator. The place is therefore kept and tried again with the next block.
            if (end == held.size() && !m_bEnd) {
                // The byte after it is not read yet.
                m_nFrom = pos;
                m_nReady = pos;
                return true;
            }
            if ((bStartDelimiter || BoundaryBefore(pos)) &&
                (bEndDelimiter || end == held.size() || IsPdfDelimiterOrSpace(held[end]))) {
                m_held.erase(pos, nLength);
                m_bDone = true;
                m_nReady = m_held.size();
                if (m_pFound)
                    *m_pFound = true;
                return true;
            }
        }
        // The source has ended without a match, so the bytes held back for one are released as
        // they are.
        if (m_bEnd) {
            m_bDone = true;
            m_nReady = m_held.size();
            return m_nHead < m_nReady;
        }
        // No match begins before the last bytes shorter than the data.
        m_nFrom = std::max(m_nFrom, m_held.size() >= nLength ? m_held.size() - nLength + 1 : 0);
        // With 100 bytes held and data of 10, m_nFrom becomes 91: places 0 to 90 are ruled out and
        // the bytes before 91 can go, while the last 9 may still begin a match.
        m_nReady = m_nFrom;
        return true;
    }

    BSE::CObjectPtr<IByteStream> m_pSource;
    std::string m_legacy;
    bool* m_pFound;
    std::string m_held;           // bytes read and not yet handed out, from m_nHead on
    std::size_t m_nHead = 0;      // the next byte handed out
    std::size_t m_nReady = 0;     // the bytes before it may be handed out
    std::size_t m_nFrom = 0;      // the first place a match may still begin
    bool m_bBoundaryBefore = true; // the byte before the held ones is a boundary (or none)
    bool m_bEnd = false;          // the source is read to its end
    bool m_bDone = false;         // the match was cut, or there is none
};

} // namespace

// Returns a stream in every case, an empty one if there is no content. Where the content is an
// array, a legacy stamp is a stream of its own and is left out by object number; where it is one
// stream, the stamp's data are searched for in the bytes.
BSE::CObjectPtr<IByteStream> CStamper::RemoveLegacyStampContent(CObject* pContents) {
    CObjectPtr pObject(pContents);
    auto isLegacy = [&](CObject* p) {
        for (auto& pLegacy : m_legacyStamps)
            if (p != nullptr && p->IsIndirect() && p->GetObjNumber() == pLegacy->GetObjNumber())
                return true;
        return false;
    };
    // Content that opens to nothing reads as empty.
    auto opened = [](CObject* p) {
        BSE::CObjectPtr<IByteStream> pStream = OpenContents(p);
        if (!pStream)
            pStream = new BSE::CMemoryStream();
        return pStream;
    };
    // Without legacy stamps to remove, the content as every reader of it opens it.
    if (!m_bRemoveLegacyStamps || m_legacyStamps.empty())
        return opened(pObject.Get());
    // The content may be a reference to an array. It is followed here so that the elements can be
    // compared one by one; a reference to a single stream stays as it is.
    if (!pObject.IsNull() && pObject->IsIndirect() && !GetReferencedObject(pObject.Get()).IsNull() &&
        GetReferencedObject(pObject.Get())->IsArray())
        pObject = GetReferencedObject(pObject.Get());
    if (!pObject.IsNull() && pObject->IsArray()) {
        // The streams of an array that are legacy stamps leave it; the others are read in turn.
        BSE::CObjectPtr<BSE::CCompoundStream> pCompound(new BSE::CCompoundStream(" "));
        for (int i = 0; i < pObject->GetSize(); ++i) {
            CObjectPtr pElement = (*pObject)[i];
            if (isLegacy(pElement.Get())) {
                m_bLegacyStampsRemoved = true;
                continue;
            }
            BSE::CObjectPtr<IByteStream> pPart = OpenContents(pElement.Get());
            if (pPart)
                pCompound->SetStream(pPart.Get(), -1);
        }
        return BSE::CObjectPtr<IByteStream>(pCompound.Get());
    }
    // One stream: the first place of each legacy stamp's data is cut as the content is read.
    BSE::CObjectPtr<IByteStream> pResult = opened(pObject.Get());
    const std::size_t kLimit = 256u * 1024 * 1024;
    for (auto& pLegacy : m_legacyStamps) {
        BSE::CObjectPtr<IByteStream> pData = GetDecodedStream(pLegacy.Get());
        std::string legacy = ReadAllBytes(pData.Get(), kLimit);
        // Blank data draw nothing, and searching for them would hit the wrong place: cutting the
        // first space turns "1 0 0 rg" into "10 0 rg".
        if (legacy.empty() || IsBlankData(legacy))
            continue;
        // Each stamp puts another filter around the result so far, so several stamps are cut in a
        // single pass, one place for each. Nothing is searched until the content is read.
        pResult = new CLegacyCutStream(pResult.Get(), std::move(legacy), &m_bLegacyStampsRemoved);
    }
    return pResult;
}

} // namespace PDF
