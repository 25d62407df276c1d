// Saves beyond the nesting the output may have: nothing is written for them, and their restore
// sets again what the saves still open set since the last save written.
//
// From the save written that reaches the replay base on, every write that sets state the
// generator does not keep (colour spaces and colours written as they stand, graphics-state
// resources, fonts written as they stand) and every clip is recorded in the innermost save,
// written or replayed; a save written that is restored drops its records. A restore of a
// replayed save writes "Q q", which brings back the state at the base's q, and writes the records
// of the base and of the replayed saves still open again, in their order: a clip and a graphics
// state with a soft mask under the transformation they were set in. The state the generator
// keeps is then asked for as it was at the save, and written where it differs on the next flush.
#include <cmath>
#include <cstring>

#include "base/geometry.h"
#include "pdf/content/contentgeneratorex.h"

namespace PDF {

namespace {

void CopyReplayMatrix(const double* from, double* to) { std::memcpy(to, from, 6 * sizeof(double)); }

constexpr size_t kMaxReplayItems = 4096;
constexpr size_t kMaxReplayedItems = size_t(1) << 20;

} // namespace

void CContentGeneratorEx::CompactReplayLevel(SReplayLevel& level) {
    // A write that sets what an earlier record of the save set makes that record useless: a
    // colour space (or a device colour, which sets its space) the records of that side's colour
    // before it, a colour the colours before it since the side's last space, a graphics state
    // its own earlier records (each sets the same again: the last of each keeps the order of
    // what differs), a font the fonts before it. Clips all stay.
    std::vector<SReplayItem>& items = level.m_items;
    std::vector<bool> keep(items.size(), true);
    bool aSpace[2] = {false, false}, aColor[2] = {false, false};
    bool bFont = false;
    std::vector<const std::string*> states;
    for (size_t i = items.size(); i-- > 0;) {
        const SReplayItem& item = items[i];
        switch (item.m_kind) {
        case SReplayItem::kStrokeSpace:
        case SReplayItem::kFillSpace:
        case SReplayItem::kDeviceColor: {
            const int side = item.m_kind == SReplayItem::kStrokeSpace ? 1
                             : item.m_kind == SReplayItem::kFillSpace ? 0
                                                                        : (item.m_bStroke ? 1 : 0);
            keep[i] = !aSpace[side];
            aSpace[side] = true;
            break;
        }
        case SReplayItem::kColorN: {
            const int side = item.m_bStroke ? 1 : 0;
            keep[i] = !aSpace[side] && !aColor[side];
            aColor[side] = true;
            break;
        }
        case SReplayItem::kExtGState: {
            bool bLater = false;
            for (const std::string* pName : states)
                bLater = bLater || *pName == item.m_name;
            keep[i] = !bLater;
            if (!bLater)
                states.push_back(&item.m_name);
            break;
        }
        case SReplayItem::kFont:
            keep[i] = !bFont;
            bFont = true;
            break;
        case SReplayItem::kClip:
            break;
        }
    }
    size_t n = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (keep[i]) {
            if (n != i)
                items[n] = std::move(items[i]);
            ++n;
        }
    items.resize(n);
}

bool CContentGeneratorEx::HasReplayedSaves() const {
    for (const std::unique_ptr<SReplayLevel>& pLevel : m_replayLevels)
        if (pLevel->m_nWrittenDepth == 0)
            return true;
    return false;
}

bool CContentGeneratorEx::CanReplaySave() {
    // (A restore goes back to the first save recorded, which must be open.)
    if (m_replayLevels.empty() || m_replayLevels.front()->m_nWrittenDepth != m_nReplayBase)
        return false;
    // (The innermost save's records are final once a save opens inside it: they are folded.)
    CompactReplayLevel(*m_replayLevels.back());
    size_t n = 0;
    for (const std::unique_ptr<SReplayLevel>& pLevel : m_replayLevels) {
        if (pLevel->m_bOverflow)
            return false;
        n += pLevel->m_items.size();
    }
    return n <= kMaxReplayItems && m_nReplayedItems + n <= kMaxReplayedItems;
}

CContentGeneratorEx::SReplayItem* CContentGeneratorEx::Record(SReplayItem::EKind kind) {
    if (!IsRecording())
        return nullptr;
    SReplayLevel& level = *m_replayLevels.back();
    if (level.m_bOverflow)
        return nullptr;
    if (level.m_items.size() >= kMaxReplayItems)
        CompactReplayLevel(level);
    if (level.m_items.size() >= kMaxReplayItems) {
        // (More than a save keeps: no save is replayed while this one is open.)
        level.m_bOverflow = true;
        level.m_items.clear();
        return nullptr;
    }
    SReplayItem& item = level.m_items.emplace_back();
    item.m_kind = kind;
    return &item;
}

void CContentGeneratorEx::WriteStateExtGState(const char* szName, bool bMask) {
    if (szName != nullptr) {
        if (SReplayItem* pItem = Record(SReplayItem::kExtGState)) {
            pItem->m_name = szName;
            pItem->m_bMatrix = bMask;
            CopyReplayMatrix(m_written.m_aCTM, pItem->m_aMatrix);
        }
    }
    WriteExtGState(szName);
}

void CContentGeneratorEx::WriteFont(const char* szName, double dSize) {
    if (szName != nullptr) {
        if (SReplayItem* pItem = Record(SReplayItem::kFont)) {
            pItem->m_name = szName;
            pItem->m_dSize = dSize;
        }
    }
    CContentGenerator::WriteFont(szName, dSize);
}

bool CContentGeneratorEx::LineTo(double x, double y) {
    if (!CContentGenerator::LineTo(x, y))
        return false;
    if (IsRecording()) {
        m_pathOps += 'l';
        m_pathNumbers.insert(m_pathNumbers.end(), {x, y});
    }
    return true;
}

bool CContentGeneratorEx::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    if (!CContentGenerator::CurveTo(x1, y1, x2, y2, x3, y3))
        return false;
    if (IsRecording()) {
        m_pathOps += 'c';
        m_pathNumbers.insert(m_pathNumbers.end(), {x1, y1, x2, y2, x3, y3});
    }
    return true;
}

bool CContentGeneratorEx::ClosePath() {
    if (!CContentGenerator::ClosePath())
        return false;
    if (IsRecording())
        m_pathOps += 'h';
    return true;
}

void CContentGeneratorEx::ClipWritten() {
    if (SReplayItem* pItem = Record(SReplayItem::kClip)) {
        pItem->m_ops = m_pathOps;
        pItem->m_numbers = m_pathNumbers;
        pItem->m_bEvenOdd = m_bClipEvenOdd;
        pItem->m_bMatrix = true;
        CopyReplayMatrix(m_written.m_aCTM, pItem->m_aMatrix);
    }
}

void CContentGeneratorEx::PathEnded() {
    m_pathOps.clear();
    m_pathNumbers.clear();
}

bool CContentGeneratorEx::ReplayMatrix(const double* pTarget) {
    // m such that m × written = target: the written matrix inverted, then the target's applied.
    const double* w = m_written.m_aCTM;
    BSE::CTransformMatrix m(w[0], w[1], w[2], w[3], w[4], w[5]);
    if (!m.Invert())
        return false;
    m.Multiply(BSE::CTransformMatrix(pTarget[0], pTarget[1], pTarget[2], pTarget[3], pTarget[4], pTarget[5]));
    const double aMatrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    bool bIdentity = true;
    for (int i = 0; i < 6; ++i)
        bIdentity = bIdentity && std::fabs(aMatrix[i] - identity[i]) <= 1e-9;
    if (!bIdentity)
        WriteMatrixWithinLimits(aMatrix);
    CopyReplayMatrix(pTarget, m_written.m_aCTM);
    CopyReplayMatrix(pTarget, m_requested.m_aCTM);
    return true;
}

void CContentGeneratorEx::Replay(const SReplayItem& item) {
    // (Under a transformation that cannot be inverted nothing drawn shows: a clip or mask set
    // there is left.)
    if (item.m_bMatrix && !ReplayMatrix(item.m_aMatrix))
        return;
    switch (item.m_kind) {
    case SReplayItem::kStrokeSpace:
        WriteStrokeColorSpace(item.m_name.c_str());
        break;
    case SReplayItem::kFillSpace:
        WriteFillColorSpace(item.m_name.c_str());
        break;
    case SReplayItem::kDeviceColor:
        WriteDeviceColor(item.m_nFamily, item.m_value, item.m_bStroke);
        break;
    case SReplayItem::kColorN:
        WriteColorN(item.m_value, item.m_bPattern ? item.m_name.c_str() : nullptr, item.m_bStroke);
        break;
    case SReplayItem::kExtGState:
        WriteExtGState(item.m_name.c_str());
        break;
    case SReplayItem::kFont:
        CContentGenerator::WriteFont(item.m_name.c_str(), item.m_dSize);
        break;
    case SReplayItem::kClip: {
        size_t k = 0;
        for (char op : item.m_ops) {
            const double* p = item.m_numbers.data() + k;
            const size_t nNeeded = op == 'm' || op == 'l' ? 2 : op == 'c' ? 6 : op == 'r' ? 4 : 0;
            if (k + nNeeded > item.m_numbers.size())
                break;
            if (op == 'm')
                CContentGenerator::MoveTo(p[0], p[1]);
            else if (op == 'l')
                CContentGenerator::LineTo(p[0], p[1]);
            else if (op == 'c')
                CContentGenerator::CurveTo(p[0], p[1], p[2], p[3], p[4], p[5]);
            else if (op == 'r')
                CContentGenerator::Rectangle(p[0], p[1], p[2], p[3]);
            else if (op == 'h')
                CContentGenerator::ClosePath();
            k += nNeeded;
        }
        if (IsPathOpen()) {
            SetClipEvenOdd(item.m_bEvenOdd);
            Clip();
            EndPath();
        }
        break;
    }
    }
}

void CContentGeneratorEx::SaveGraphicsStateReplayed() {
    // (As SaveGraphicsState: text shown after the save keeps the text matrix asked for.)
    const bool bInText = IsTextObjectOpen();
    FlushGraphicsState(false, true);
    if (bInText)
        m_bTextMatrixDirty = true;
    auto pLevel = std::make_unique<SReplayLevel>(m_pDocument);
    pLevel->m_requested = m_requested;
    m_replayLevels.push_back(std::move(pLevel));
}

bool CContentGeneratorEx::RestoreGraphicsStateReplayed() {
    if (m_replayLevels.empty() || m_replayLevels.back()->m_nWrittenDepth != 0)
        return RestoreGraphicsState();
    const std::unique_ptr<SReplayLevel> pLevel = std::move(m_replayLevels.back());
    m_replayLevels.pop_back();
    // (The saves written since the first recorded one are closed: the last written is it.)
    size_t nWritten = 0;
    for (const std::unique_ptr<SReplayLevel>& pOpen : m_replayLevels)
        if (pOpen->m_nWrittenDepth != 0)
            nWritten = pOpen->m_nWrittenDepth;
    if (m_nDepth == 0 || nWritten != m_nDepth || nWritten != m_nReplayBase)
        return false;
    double aTm[6], aTlm[6];
    CopyReplayMatrix(m_requested.m_aTextMatrix, aTm);
    CopyReplayMatrix(m_requested.m_aTextLineMatrix, aTlm);
    const bool bInText = IsTextObjectOpen();
    m_bReplaying = true;
    RestoreGraphicsState();
    SaveGraphicsState();
    bool bParameters = false;
    for (const std::unique_ptr<SReplayLevel>& pOpen : m_replayLevels) {
        if (pOpen->m_bTextClip)
            m_bUnreplayedTextClip = true;
        m_nReplayedItems += pOpen->m_items.size();
        for (const SReplayItem& item : pOpen->m_items) {
            Replay(item);
            bParameters = bParameters || item.m_kind == SReplayItem::kExtGState || item.m_kind == SReplayItem::kFont;
        }
    }
    m_bReplaying = false;
    // The state of the save: its transformation now, the rest where it differs on the next
    // flush. Graphics states and fonts written again may have set any parameter the generator
    // keeps: those are written again as asked. (The transparency they set is the save's, as
    // every write of it was replayed in order.)
    ReplayMatrix(pLevel->m_requested.m_aCTM);
    m_requested = pLevel->m_requested;
    CGraphicsState& w = m_written;
    CopyReplayMatrix(m_requested.m_aCTM, w.m_aCTM);
    w.m_dFillAlpha = m_requested.m_dFillAlpha;
    w.m_dStrokeAlpha = m_requested.m_dStrokeAlpha;
    w.m_nBlendMode = m_requested.m_nBlendMode;
    w.m_bAlphaIsShape = m_requested.m_bAlphaIsShape;
    w.m_pSoftMask = m_requested.m_pSoftMask;
    if (bParameters) {
        w.m_dLineWidth = -1;
        w.m_nLineCap = w.m_nLineJoin = -1;
        w.m_dMiterLimit = -1;
        w.m_nDashCount = -1;
        w.m_dDashPhase = -1;
        w.m_nRenderingIntent = -1;
        w.m_dFlatness = -1;
        w.m_bStrokeOverprint = !m_requested.m_bStrokeOverprint;
        w.m_nOverprintMode = -1;
        w.m_bTextKnockout = !m_requested.m_bTextKnockout;
        w.m_pFont = nullptr;
        w.m_dCharSpacing = w.m_dWordSpacing = w.m_dNegatedLeading = w.m_dTextRise = 3.141e-10;
        w.m_dHorizontalScaling = 1.0000000003141;
        w.m_nTextRenderingMode = -1;
    }
    if (bInText) {
        CopyReplayMatrix(aTm, m_requested.m_aTextMatrix);
        CopyReplayMatrix(aTlm, m_requested.m_aTextLineMatrix);
        m_bTextMatrixDirty = true;
    }
    return true;
}

} // namespace PDF
