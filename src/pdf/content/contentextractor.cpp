/*
 * Turns the operators of a content stream into a queue of items (text, images, paths, q/Q markers,
 * optional-content conditions) and hands them out one at a time. Each GetNext call first sets
 * which kinds it wants, then loops over ReadOperator; the operator overrides run inside that call
 * and push items, and Deliver moves the front item into m_current. What a GetNext call returns
 * belongs to m_current and lasts until the next such call or Reset, except text taken with
 * bDetach. Items of a kind the running call does not look for are overwritten in m_current, so
 * switching between the GetNext calls midway loses what was queued for the others.
 */
#include "pdf/content/contentextractor.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "base/trace.h"
#include "colour/colorspace.h"
#include "colour/pdfcolorspace.h"
#include "images/object/image.h"
#include "pdf/content/contentgenerator.h"
#include "pdf/content/pathbuffer.h"
#include "pdf/document/document.h"
#include "pdf/document/ocg.h"
#include "pdf/document/visited.h"
#include "pdf/objects/streamdata.h"
#include "streams/memorystream.h"

namespace PDF {

// Items ---------------------------------------------------------------------------------------

CExtractorContext::CExtractorContext(CDocument* pDocument, CObject* pResources, const CPage& page)
    : CParserContext(pDocument, pResources), m_page(page) {}

CContentItem::CContentItem(CDocument* pDocument) : m_state(pDocument) {}

CContentItem::~CContentItem() {
    Clear();
}

// Makes the record empty so that its queue slot or m_current can be used again. The unload has to
// come before m_pImage is reset, because the object is reached through the image.
void CContentItem::Clear() {
    m_pText.reset();
    if (m_pImage) {
        CObject* p = m_pImage->GetObject();
        // Only an object as read from the file is dropped from memory; a changed or new one
        // (a rendered path, an edited image) keeps its value.
        if (p != nullptr && p->GetObjNumber() > 0 && p->Tell() >= 0 && !p->IsLocked())
            p->Unload();
        m_pImage.reset();
    }
    m_pPathContent = nullptr;
    m_state.SetDefaults();
    m_bSave = m_bRestore = false;
    m_condition.clear();
    m_bConditionEnd = false;
    m_nAnnotationFlags = -1;
}

// Moves the text, image and path content over and copies the rest, so the queue slot can be reused
// without touching the delivered item.
void CContentItem::Take(CContentItem& other) {
    Clear();
    m_pText = std::move(other.m_pText);
    m_pImage = std::move(other.m_pImage);
    m_pPathContent = other.m_pPathContent;
    other.m_pPathContent = nullptr;
    m_state = other.m_state;
    m_bSave = other.m_bSave;
    m_bRestore = other.m_bRestore;
    m_condition.swap(other.m_condition);
    m_bConditionEnd = other.m_bConditionEnd;
    m_nAnnotationFlags = other.m_nAnnotationFlags;
    // The image has left the other record by now, so this Clear cannot unload the object that was
    // just handed over.
    other.Clear();
}

// The first match wins, in the order text, image, path, q, Q, condition begin, condition end. Text
// without any elements does not count: a record holding only that gives 0, and GetNextItem reads
// on past it.
int CContentItem::GetType() const {
    if (m_pText && m_pText->GetCount() > 0)
        return 1;
    if (m_pImage)
        return 2;
    if (m_pPathContent)
        return 3;
    if (m_bSave)
        return 4;
    if (m_bRestore)
        return 5;
    if (!m_condition.empty())
        return 6;
    if (m_bConditionEnd)
        return 7;
    return 0;
}

CContentFifo::CContentFifo(CDocument* pDocument) : m_pDocument(pDocument) {
    for (int i = 0; i < 2; ++i)
        m_items.emplace_back(new CContentItem(pDocument));
}

CContentFifo::~CContentFifo() {
    Clear();
}

void CContentFifo::Clear() {
    while (CContentItem* p = Pop())
        p->Clear();
}

// Appends a cleared record and returns it for the caller to fill; the queue keeps ownership.
// m_nWrite is the slot written last, so it is advanced before use. Growing moves only the owning
// pointers, so the addresses of records already handed out stay the same.
CContentItem* CContentFifo::Push() {
    const int nCapacity = GetCapacity();
    if (m_nCount == nCapacity) {
        std::vector<std::unique_ptr<CContentItem>> items;
        items.reserve(2 * nCapacity);
        // Unrolls the ring so that the oldest item lands in slot 0. With capacity 2, m_nRead 1 and
        // two items queued, slots 1 and 0 become 0 and 1, two new records follow, m_nWrite is set
        // to 1, and the push below uses slot 2.
        for (int i = 0; i < m_nCount; ++i)
            items.push_back(std::move(m_items[(m_nRead + i) % nCapacity]));
        // The slots that held no queued item keep their records.
        for (auto& p : m_items)
            if (p)
                items.push_back(std::move(p));
        while (static_cast<int>(items.size()) < 2 * nCapacity)
            items.emplace_back(new CContentItem(m_pDocument));
        m_items.swap(items);
        m_nRead = 0;
        m_nWrite = m_nCount > 0 ? m_nCount - 1 : GetCapacity() - 1;
    }
    m_nWrite = (m_nWrite + 1) % GetCapacity();
    ++m_nCount;
    CContentItem* p = m_items[m_nWrite].get();
    p->Clear();
    return p;
}

// Returns the oldest record without clearing it, or null when the queue is empty. The record still
// belongs to the queue and is cleared when a later Push reaches its slot, so its content must be
// taken before that.
CContentItem* CContentFifo::Pop() {
    if (m_nCount == 0)
        return nullptr;
    CContentItem* p = m_items[m_nRead].get();
    m_nRead = (m_nRead + 1) % GetCapacity();
    --m_nCount;
    return p;
}

// The item-making parser -------------------------------------------------------------------

CContentParserEx::CContentParserEx(CDocument* pDocument, IByteStream* pStream, const BSE::CRect& box,
                                   int nRotation)
    : CContentParser(pDocument, pStream, box, nRotation), m_queue(pDocument), m_current(pDocument) {
    // White.
    m_background.m_nCount = 3;
    m_background.m_aComponents[0] = m_background.m_aComponents[1] = m_background.m_aComponents[2] = 1;
}

CContentParserEx::~CContentParserEx() = default;

// Drops all queued and half-built content before rewinding. The three text flags start as true, so
// the first text counts as having a new colour, state and position. The extract flags stay off
// until a GetNext call sets them; m_bPathsAsImage and m_background are left as they are here.
void CContentParserEx::Reset(bool bRotate) {
    m_queue.Clear();
    m_current.Clear();
    m_pPath.reset();
    m_paths.clear();
    m_nAnnotationFlags = -1;
    m_bColorChanged = m_bTextStateChanged = m_bNewTextPosition = true;
    m_bClipPending = false;
    m_bExtractText = m_bExtractImages = m_bExtractPaths = false;
    m_bRunClosed = false;
    m_nInsertedSpaces = 0;
    m_nMarkedDepth = 0;
    Rewind(bRotate);
}

// Hands the parent's page on to the nested context. Without a parent, or with one of another type,
// the cast gives null and the context gets a default CPage.
CParserContext* CContentParserEx::CreateContext(CDocument* pDocument, CObject* pResources, CParserContext* pParent) {
    auto* p = dynamic_cast<CExtractorContext*>(pParent);
    return new CExtractorContext(pDocument, pResources, p != nullptr ? p->m_page : CPage());
}

void CContentParserEx::Deliver() {
    CContentItem* p = m_queue.Pop();
    if (p != nullptr)
        m_current.Take(*p);
}

// Delivers at most one item per call. Anything already queued goes out before more content is
// read, except a lone text item: it is held back until another item is queued behind it or the
// content ends. So with text followed by an image, the call that reads the image delivers the
// text, and the next call delivers the image without reading. A return of 0 tells the callers to
// look at m_current and go on.
int CContentParserEx::ReadOperator() {
    const int nQueued = m_queue.GetCount();
    if (nQueued > 0 && !(nQueued == 1 && m_queue.Peek()->m_pText)) {
        Deliver();
        return 0;
    }
    const int c = CContentParserBase::NextOperator();
    if (m_queue.GetCount() == 0) {
        // Paths still being collected at the end of the content have no later operator to flush
        // them, so they are flushed here and may give one last item.
        if (c == eTokEnd && m_bExtractPaths) {
            FlushPaths();
            if (m_queue.GetCount() > 0) {
                Deliver();
                return 0;
            }
        }
        return c;
    }
    if (c == eTokEnd || c == eTokInvalid || m_queue.GetCount() > 1 || !m_queue.Peek()->m_pText) {
        Deliver();
        // The end is reported as 0 because more items may still be queued; it comes up again once
        // the queue is empty. An invalid token is passed on together with the delivered item,
        // which is why the callers test m_current before the code.
        return c == eTokEnd ? 0 : c;
    }
    return c;
}

int CContentParserEx::NextOperator() {
    return ReadOperator();
}

// Returns the next text, or null at the end of the content or on an invalid token. With bDetach
// the caller owns the text; otherwise it is gone with the next GetNext call.
CText* CContentParserEx::GetNextText(bool bDetach) {
    m_current.Clear();
    m_bExtractText = true;
    m_bExtractImages = m_bExtractPaths = false;
    for (;;) {
        const int c = NextOperator();
        if (m_current.m_pText)
            return bDetach ? m_current.m_pText.release() : m_current.m_pText.get();
        if (c == eTokEnd || c == eTokInvalid)
            return nullptr;
    }
}

CImage* CContentParserEx::GetNextImage() {
    m_current.Clear();
    m_bExtractImages = true;
    m_bExtractText = false;
    // Paths are gathered in this mode only when they are to come out as images.
    m_bExtractPaths = m_bPathsAsImage;
    for (;;) {
        const int c = NextOperator();
        if (m_current.m_pImage)
            return m_current.m_pImage.get();
        if (c == eTokEnd || c == eTokInvalid)
            return nullptr;
    }
}

// Returns the type number from GetType for the item now in m_current, or 0 when the content is
// finished or invalid.
int CContentParserEx::GetNextItem() {
    m_current.Clear();
    m_bExtractText = m_bExtractImages = m_bExtractPaths = true;
    for (;;) {
        const int c = NextOperator();
        const int n = m_current.GetType();
        if (n != 0)
            return n;
        if (c == eTokEnd || c == eTokInvalid)
            return 0;
    }
}

IByteStream* CContentParserEx::GetNextPath() {
    m_current.Clear();
    m_bExtractPaths = true;
    m_bExtractText = m_bExtractImages = false;
    for (;;) {
        const int c = NextOperator();
        if (m_current.m_pPathContent)
            return m_current.m_pPathContent.Get();
        if (c == eTokEnd || c == eTokInvalid)
            return nullptr;
    }
}

void CContentParserEx::SaveGraphicsState() {
    CContentParser::SaveGraphicsState();
    if (m_bExtractPaths) {
        // Collected paths are flushed ahead of the marker, so that what was painted before the q
        // also comes before it in the queue. RestoreGraphicsState keeps the same order.
        FlushPaths();
        m_queue.Push()->m_bSave = true;
    }
}

void CContentParserEx::RestoreGraphicsState() {
    CContentParser::RestoreGraphicsState();
    if (m_bExtractPaths) {
        FlushPaths();
        m_queue.Push()->m_bRestore = true;
    }
}

void CContentParserEx::ConcatMatrix(double a, double b, double c, double d, double e, double f) {
    CContentParser::ConcatMatrix(a, b, c, d, e, f);
    // Raised on each call, even when the new value equals the old one; the other setters below do
    // the same with their flags.
    m_bTextStateChanged = true;
}

void CContentParserEx::SetHorizontalScaling(double d) {
    CContentParser::SetHorizontalScaling(d);
    m_bTextStateChanged = true;
}

void CContentParserEx::SetFont(const char* szName, double dSize) {
    CContentParser::SetFont(szName, dSize);
    m_bTextStateChanged = true;
}

void CContentParserEx::SetTextRise(double d) {
    CContentParser::SetTextRise(d);
    m_bTextStateChanged = true;
}

void CContentParserEx::SetStrokeColor(const DOC::CColorValue& color, const char* szPattern) {
    CContentParser::SetStrokeColor(color, szPattern);
    m_bColorChanged = true;
}

void CContentParserEx::SetFillColor(const DOC::CColorValue& color, const char* szPattern) {
    CContentParser::SetFillColor(color, szPattern);
    m_bColorChanged = true;
}

void CContentParserEx::BeginText() {
    CContentParser::BeginText();
    m_bNewTextPosition = true;
}

void CContentParserEx::MoveTextPosition(double tx, double ty) {
    CContentParser::MoveTextPosition(tx, ty);
    m_bNewTextPosition = true;
}

void CContentParserEx::SetTextMatrix(double a, double b, double c, double d, double e, double f) {
    CContentParser::SetTextMatrix(a, b, c, d, e, f);
    m_bNewTextPosition = true;
}

void CContentParserEx::MoveTo(double x, double y) {
    CContentParser::MoveTo(x, y);
    // A path is started only while paths are wanted; a further MoveTo adds a subpath to the one
    // being built. The pending clip is dropped at the start, so that a W read while no path was
    // collected does not apply to this one.
    if (m_bExtractPaths && !m_pPath) {
        m_pPath.reset(new CPath(32));
        m_bClipPending = false;
    }
    if (m_pPath)
        m_pPath->MoveTo(x, y);
}

void CContentParserEx::Rectangle(double x, double y, double w, double h) {
    CContentParser::Rectangle(x, y, w, h);
    if (m_bExtractPaths && !m_pPath) {
        m_pPath.reset(new CPath(32));
        m_bClipPending = false;
    }
    if (m_pPath)
        m_pPath->Rectangle(x, y, w, h);
}

void CContentParserEx::LineTo(double x, double y) {
    // Without a path begun by MoveTo or Rectangle the segment is dropped, which is the normal case
    // when paths are not extracted.
    if (m_pPath)
        m_pPath->LineTo(x, y);
}

void CContentParserEx::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    if (m_pPath)
        m_pPath->CurveTo(x1, y1, x2, y2, x3, y3);
}

void CContentParserEx::ClosePath() {
    if (m_pPath)
        m_pPath->ClosePath();
}

void CContentParserEx::Clip() {
    m_bClipPending = true;
}

void CContentParserEx::SetFillRule(bool bEvenOdd) {
    CContentParser::SetFillRule(bEvenOdd);
    if (m_pPath)
        m_pPath->m_nFillRule = bEvenOdd ? 1 : 0;
}

void CContentParserEx::Stroke() {
    PaintPath(true, false);
}
void CContentParserEx::Fill() {
    PaintPath(false, true);
}
void CContentParserEx::FillAndStroke() {
    PaintPath(true, true);
}
void CContentParserEx::EndPath() {
    PaintPath(false, false);
}

// Ends the current path in one of two ways: kept with a copy of the state for a later flush to an
// image, or written at once as a small content stream of its own. In the second way a path that is
// neither filled nor stroked still gives an item, since it may carry a clip.
void CContentParserEx::PaintPath(bool bStroke, bool bFill) {
    if (!m_pPath)
        return;
    // Taking the path out of the member lets the next MoveTo or Rectangle start a new one.
    std::unique_ptr<CPath> pPath(std::move(m_pPath));
    if (m_bPathsAsImage) {
        // Collected until the next flush; a path painted with neither fill nor stroke is dropped.
        m_bClipPending = false;
        if (bStroke || bFill)
            m_paths.emplace_back(new CPathOperator(m_state, pPath.release(), bFill, bStroke));
        return;
    }
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(8192));
    {
        // The inner block ends the generator's life before its stream is put into the item.
        CContentGenerator generator(pData.Get());
        const double* m = m_state.m_aCTM;
        for (int i = 0; i < pPath->GetCount(); ++i) {
            const double* p = pPath->GetPoint(i);
            const unsigned char nFlag = pPath->GetFlag(i);
            // The points are written with the CTM already applied, although the item's state still
            // holds that matrix; applying it again would transform them twice. With the CTM 2 0 0
            // 2 10 20 the point (3, 4) becomes (16, 28).
            const double x = m[0] * p[0] + m[2] * p[1] + m[4];
            const double y = m[1] * p[0] + m[3] * p[1] + m[5];
            switch (nFlag & CPath::eKindMask) {
            case CPath::eMove:
                generator.MoveTo(x, y);
                break;
            case CPath::eLine:
                generator.LineTo(x, y);
                break;
            case CPath::eCurve:
                // A curve takes three entries: this one and the next two. If fewer than two
                // follow, nothing is written for it. The close flag is read from the third point,
                // and the continue below skips the general close test, which would look at the
                // flag of the first.
                if (i + 2 < pPath->GetCount()) {
                    const double* p2 = pPath->GetPoint(i + 1);
                    const double* p3 = pPath->GetPoint(i + 2);
                    generator.CurveTo(x, y, m[0] * p2[0] + m[2] * p2[1] + m[4], m[1] * p2[0] + m[3] * p2[1] + m[5],
                                      m[0] * p3[0] + m[2] * p3[1] + m[4], m[1] * p3[0] + m[3] * p3[1] + m[5]);
                    i += 2;
                    if ((pPath->GetFlag(i) & CPath::eClose) != 0)
                        generator.ClosePath();
                }
                continue;
            default:
                break;
            }
            if ((nFlag & CPath::eClose) != 0)
                generator.ClosePath();
        }
        // The clip operator has to stand between the path's construction and its painting
        // operator, so it is written here and not when W was read.
        if (m_bClipPending)
            generator.Clip();
        if (bStroke && bFill)
            generator.FillAndStroke();
        else if (bFill)
            generator.Fill();
        else if (bStroke)
            generator.Stroke();
        else
            generator.EndPath();
    }
    m_bClipPending = false;
    CContentItem* pItem = m_queue.Push();
    pItem->m_state = m_state;
    pItem->m_nAnnotationFlags = m_nAnnotationFlags;
    pItem->m_pPathContent = pData.Get();
}

// Makes an image whose resolution follows from the matrix it is painted with. A degenerate matrix
// can give an infinite or undefined value, which is stored as 0.
CImage* CContentParserEx::MakeImage(const CObjectPtr& pObject, const double* pMatrix) {
    auto* pImage = new CImage(pObject);
    double x = 0, y = 0;
    pImage->GetResolution(pMatrix, x, y, true);
    pImage->SetResolutionX(std::isfinite(x) ? x : 0);
    pImage->SetResolutionY(std::isfinite(y) ? y : 0);
    return pImage;
}

void CContentParserEx::PaintImage(const char* szName) {
    // Flushed even when images are not wanted, and before the image is queued, so that paths
    // painted earlier come out first.
    FlushPaths();
    if (!m_bExtractImages)
        return;
    CObjectPtr p = m_pContext != nullptr ? m_pContext->m_resources.GetXObject(m_pDocument, szName) : CObjectPtr();
    if (p.IsNull())
        return;
    CContentItem* pItem = m_queue.Push();
    pItem->m_pImage.reset(MakeImage(p, m_state.m_aCTM));
    pItem->m_state = m_state;
    pItem->m_nAnnotationFlags = m_nAnnotationFlags;
}

void CContentParserEx::InlineImage(CObject* pImage) {
    FlushPaths();
    if (!m_bExtractImages || pImage == nullptr)
        return;
    // The abbreviated key is preferred, and the same key is used again below to write the entry
    // back.
    const char* szKey = !(*pImage)["CS"].IsNull() ? "CS" : "ColorSpace";
    CObjectPtr pSpace = (*pImage)[szKey];
    if (!pSpace.IsNull() && pSpace->IsName() && m_pContext != nullptr) {
        static const char* const kDevice[] = {"G", "RGB", "CMYK", "DeviceGray", "DeviceRGB", "DeviceCMYK"};
        bool bDevice = false;
        for (const char* sz : kDevice)
            bDevice = bDevice || IsName(pSpace, sz);
        // A name other than a device space only has meaning through the resources of the current
        // context. The resource itself is put into the image dictionary, so the queued image no
        // longer depends on that context. A name that is not found stays as it is, and a colour
        // space given as an array is not looked up.
        if (!bDevice) {
            CObjectPtr pResource = m_pContext->m_resources.GetResource("ColorSpace", pSpace->GetName());
            if (!pResource.IsNull())
                pImage->AddEntry(szKey, pResource);
        }
    }
    CContentItem* pItem = m_queue.Push();
    pItem->m_pImage.reset(MakeImage(CObjectPtr(pImage), m_state.m_aCTM));
    pItem->m_state = m_state;
    pItem->m_nAnnotationFlags = m_nAnnotationFlags;
}

// Builds a logical expression over the indices of the document's optional content groups, such as
// "0 || 2". An empty string means that no condition applies, and BeginMarkedContent then makes no
// item.
std::string CContentParserEx::OptionalContentCondition(CDocument* pDocument, CObject* pProperties) {
    if (pDocument == nullptr || pProperties == nullptr)
        return std::string();
    auto IndexOf = [pDocument](CObject* p) {
        for (int i = 0; i < pDocument->GetOCGCount(); ++i) {
            COCG* pGroup = pDocument->GetOCG(i);
            if (pGroup != nullptr && ObjectKey(pGroup->GetObject()) == ObjectKey(p))
                return i;
        }
        return -1;
    };
    CObjectPtr pType = (*pProperties)["Type"];
    // Anything that is not a membership dictionary is taken as a group itself and gives just its
    // index, or nothing when the document does not list it.
    if (!IsName(pType, "OCMD")) {
        const int n = IndexOf(pProperties);
        return n >= 0 ? std::to_string(n) : std::string();
    }
    CObjectPtr pOCGs = (*pProperties)["OCGs"];
    if (pOCGs.IsNull())
        return std::string();
    std::vector<CObject*> groups;
    if (pOCGs->IsArray()) {
        for (int i = 0; i < pOCGs->GetSize(); ++i) {
            CObjectPtr e = pOCGs[i];
            if (!e.IsNull())
                groups.push_back(e.Get());
        }
    } else {
        groups.push_back(pOCGs.Get());
    }
    if (groups.empty())
        return std::string();
    CObjectPtr pP = (*pProperties)["P"];
    // AnyOn is the default when P is absent. An unknown value, or one that is not a name, leaves
    // szJoin null and so gives no condition. For groups 0 and 2, AllOn gives "0 && 2" and AnyOff
    // gives "!0 || !2".
    const char* szP = pP.IsNull() ? "AnyOn" : (pP->IsName() ? pP->GetName() : "");
    const char* szNot = "";
    const char* szJoin = nullptr;
    if (std::strcmp(szP, "AllOn") == 0)
        szJoin = " && ";
    else if (std::strcmp(szP, "AnyOn") == 0)
        szJoin = " || ";
    else if (std::strcmp(szP, "AllOff") == 0)
        szNot = "!", szJoin = " && ";
    else if (std::strcmp(szP, "AnyOff") == 0)
        szNot = "!", szJoin = " || ";
    if (szJoin == nullptr)
        return std::string();
    std::string s;
    // Each element once, even when the document lists a group twice.
    for (CObject* p : groups) {
        const int n = IndexOf(p);
        // Groups the document does not list are left out. The joiner depends on s and not on the
        // loop position, so a skipped first group leaves no stray operator.
        if (n < 0)
            continue;
        if (!s.empty())
            s += szJoin;
        s += szNot + std::to_string(n);
    }
    return s;
}

// Queues a condition item for an OC sequence whose properties are given by name, and notes in
// m_aMarkers that its end needs an item too. This happens whatever the extract flags say; the
// callers that want other kinds pass over it.
void CContentParserEx::BeginMarkedContent(const char* szTag, SOperand* pProperties, int nCount) {
    const int nDepth = m_nMarkedDepth + 1;
    // Markers exist for the first levels only; deeper levels make no optional-content items.
    if (nDepth < kMarkedContentDepth) {
        // Depths count from 1. The slot is cleared first because Reset sets the depth to 0 but
        // leaves the markers, so an old mark could otherwise produce an end without a beginning.
        m_aMarkers[nDepth] = 0;
        if (szTag != nullptr && std::strcmp(szTag, "OC") == 0 && nCount == 1 && pProperties != nullptr &&
            pProperties->m_nType == eTokName && m_pContext != nullptr) {
            CObjectPtr p = m_pContext->m_resources.GetProperties(m_pDocument, pProperties->m_name.GetString());
            std::string condition = OptionalContentCondition(m_pDocument, p.Get());
            if (!condition.empty()) {
                m_queue.Push()->m_condition = std::move(condition);
                m_aMarkers[nDepth] = 1;
            }
        }
    }
    // Counted beyond the marker limit as well, so that each EMC is matched with the right level on
    // the way back.
    ++m_nMarkedDepth;
    CContentParser::BeginMarkedContent(szTag, pProperties, nCount);
}

// Queues a condition end only for a level that queued a condition. With a Span inside an OC
// sequence, the first EMC finds marker 0 at depth 2 and adds nothing, and the second finds 1 at
// depth 1 and adds the end. A surplus EMC at depth 0 leaves depth and markers alone and goes only
// to the base class.
void CContentParserEx::EndMarkedContent() {
    if (m_nMarkedDepth > 0) {
        if (m_nMarkedDepth < kMarkedContentDepth && m_aMarkers[m_nMarkedDepth] != 0) {
            m_queue.Push()->m_bConditionEnd = true;
            m_aMarkers[m_nMarkedDepth] = 0;
        }
        --m_nMarkedDepth;
    }
    CContentParser::EndMarkedContent();
}

} // namespace PDF
