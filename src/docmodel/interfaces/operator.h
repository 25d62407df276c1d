// The operators of the document model's content streams: a code, the kind of its payload
// and the payload, owned by the operator. Moving an operator leaves code 0 and kind 0
// behind; copying deep-copies the payload (object references are shared, counted);
// destruction frees the payload by its kind.
//
// Header only and kept low, next to the interfaces the payloads refer to.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/geometry.h"
#include "base/object.h"
#include "colour/values/colorvalue.h"
#include "docmodel/interfaces/interfaces.h"

namespace DOC {

// The transparency values of a paint or a painting record.
struct CAlpha {
    double m_dAlpha = 1.0;
    BSE::CObjectPtr<ISoftMask> m_pSoftMask;
    std::int32_t m_nBlendMode = 0; // index of the blend-mode table, 0 Normal
    std::int32_t m_nAlphaIsShape = 0;
};

// The four transfer functions (DOC::IFunction): all null the identity, all the same one
// function for every component.
struct CTransfer {
    BSE::CObjectPtr<BSE::IObject> m_ap[4];
    bool IsIdentity() const { return !m_ap[0] && !m_ap[1] && !m_ap[2] && !m_ap[3]; }
};

// A paint of a path or a text run: what fills or strokes it.
struct CPaint {
    BSE::CObjectPtr<BSE::IObject> m_pColorSpace; // none: not painted on this side
    CColorValue m_color;
    BSE::CObjectPtr<BSE::IObject> m_pPaint; // a pattern
    double m_dSmoothness = -1;              // negative: not set
    CAlpha m_alpha;
    std::int32_t m_nOverprint = 0; // 0 off, 1 on with overprint mode 0, 2 on with mode 1

    bool IsPainted() const { return m_pColorSpace || m_pPaint; }
};

struct CStrokePaint : CPaint {
    double m_dLineWidth = 1.0;
    std::int32_t m_nLineCap = 0;
    std::int32_t m_nLineJoin = 0;
    double m_dMiterLimit = 10.0;
    std::vector<double> m_aDashes;
    double m_dDashPhase = 0;
    unsigned char m_bAdjust = 0;
};

enum EFillRule : std::int32_t { eNonZero = 0, eEvenOdd = 1 };

// Payload kind 1.
struct CMatrixPayload {
    double m_ad[6] = {1, 0, 0, 1, 0, 0};
    BSE::CTransformMatrix GetMatrix() const {
        return BSE::CTransformMatrix(m_ad[0], m_ad[1], m_ad[2], m_ad[3], m_ad[4], m_ad[5]);
    }
};

// Payload kind 2.
struct CPathPayload {
    CStrokePaint m_stroke;
    CPaint m_fill;
    std::int32_t m_nField = 0; // the fill rule (EFillRule)
    unsigned char m_bClip = 0;
    std::int32_t m_nClipRule = eNonZero;
    double m_dFlatness = 1.0;
    std::int32_t m_nRenderingIntent = 1;
    CTransfer m_transfer;
    BSE::CObjectPtr<IPath> m_pPath;

    CPathPayload() = default;
    explicit CPathPayload(IPath* path) : m_pPath(path) {}
};

// Payload kind 3: an image, an image mask or a shading, told by the operator code, with the
// values of its painting record (the fill paint only for an image mask, the smoothness only
// for a shading).
struct CObjectPayload {
    BSE::CObjectPtr<BSE::IObject> m_pObject;
    std::int32_t m_nOverprint = 0;
    std::int32_t m_nRenderingIntent = 1;
    CAlpha m_alpha;
    CTransfer m_transfer;
    CPaint m_fill;
    double m_dSmoothness = -1;
};

// Payload kind 6.
struct CGroupPayload {
    BSE::CObjectPtr<ITransparencyGroup> m_pGroup;
    std::int32_t m_n1 = 0; // overprint (0, 1 or 2 as in a paint)
    std::int32_t m_n2 = 1; // rendering intent
    double m_dAlpha = 1.0;
    BSE::CObjectPtr<ISoftMask> m_pSoftMask;
    std::int32_t m_nBlendMode = 0; // 0 normal
    std::int32_t m_nField = 0;     // alpha is shape
};

// One stretch of text shown with one font, one text matrix and one text state.
struct CTextRun {
    CStrokePaint m_stroke;
    CPaint m_fill;
    unsigned char m_bClip = 0;
    std::int32_t m_nClipRule = eNonZero;
    double m_dFlatness = 1.0;
    std::int32_t m_nRenderingIntent = 1;
    CTransfer m_transfer;
    std::vector<std::string> m_aStrings;
    std::vector<double> m_aAdjustments; // thousandths of text space, one per string
    BSE::CTransformMatrix m_textMatrix;
    BSE::CObjectPtr<BSE::IObject> m_pFont; // a DOC::IFont
    double m_dFontSize = 0;
    double m_dCharSpacing = 0;
    double m_dWordSpacing = 0;
    double m_dHorizontalScaling = 1.0;
    double m_dRise = 0;

    CTextRun() = default;
    CTextRun(BSE::IObject* font, double size) : m_pFont(font), m_dFontSize(size) {}
    bool IsPainted() const { return m_stroke.IsPainted() || m_fill.IsPainted(); }
    double GetAdjustment(std::size_t i) const { return i < m_aAdjustments.size() ? m_aAdjustments[i] : 0.0; }
};

// Payload kind 8: the runs are owned by the payload.
struct CTextPayload {
    std::int32_t m_nLeading = 1; // the text knockout (non-zero: knockout)
    std::vector<CTextRun*> m_aRuns;

    CTextPayload() = default;
    CTextPayload(const CTextPayload& o) : m_nLeading(o.m_nLeading) {
        m_aRuns.reserve(o.m_aRuns.size());
        for (const CTextRun* r : o.m_aRuns)
            m_aRuns.push_back(new CTextRun(*r));
    }
    CTextPayload& operator=(const CTextPayload&) = delete;
    ~CTextPayload() {
        for (CTextRun* r : m_aRuns)
            delete r;
    }
    // Destroys run i and closes the gap; an index out of range is ignored.
    void RemoveRun(std::size_t i) {
        if (i >= m_aRuns.size())
            return;
        delete m_aRuns[i];
        m_aRuns.erase(m_aRuns.begin() + static_cast<std::ptrdiff_t>(i));
    }
};

struct COperator {
    enum ECode : std::int32_t {
        eEnd = 0,
        eSave = 1,
        eRestore = 2,
        eConcatMatrix = 3,
        ePath = 4,
        eImage = 5,
        eImageMask = 6,
        eGroup = 7,
        eShading = 8,
        eText = 9
    };
    enum EKind : std::int32_t {
        eNone = 0,
        eMatrix = 1,
        ePathKind = 2,
        eObject = 3,
        eGroupKind = 6,
        eTextKind = 8
    };

    std::int32_t m_nCode = eEnd;
    std::int32_t m_nKind = eNone;
    void* m_pPayload = nullptr;

    COperator() = default;
    explicit COperator(std::int32_t code) : m_nCode(code) {}
    COperator(std::int32_t code, CMatrixPayload* p) : m_nCode(code), m_nKind(eMatrix), m_pPayload(p) {}
    COperator(std::int32_t code, CPathPayload* p) : m_nCode(code), m_nKind(ePathKind), m_pPayload(p) {}
    COperator(std::int32_t code, CObjectPayload* p) : m_nCode(code), m_nKind(eObject), m_pPayload(p) {}
    COperator(std::int32_t code, CGroupPayload* p) : m_nCode(code), m_nKind(eGroupKind), m_pPayload(p) {}
    COperator(std::int32_t code, CTextPayload* p) : m_nCode(code), m_nKind(eTextKind), m_pPayload(p) {}

    COperator(COperator&& o) noexcept : m_nCode(o.m_nCode), m_nKind(o.m_nKind), m_pPayload(o.m_pPayload) {
        o.m_nCode = eEnd;
        o.m_nKind = eNone;
        o.m_pPayload = nullptr;
    }
    COperator(const COperator& o) : m_nCode(o.m_nCode), m_nKind(o.m_nKind) {
        m_pPayload = CopyPayload(o.m_nKind, o.m_pPayload);
        if (m_pPayload == nullptr && o.m_pPayload != nullptr) {
            m_nCode = eEnd; // a payload that cannot be copied gives the empty operator
            m_nKind = eNone;
        }
    }
    COperator& operator=(COperator o) noexcept {
        std::swap(m_nCode, o.m_nCode);
        std::swap(m_nKind, o.m_nKind);
        std::swap(m_pPayload, o.m_pPayload);
        return *this;
    }
    ~COperator() { FreePayload(m_nKind, m_pPayload); }

    CMatrixPayload* GetMatrix() const {
        return m_nKind == eMatrix ? static_cast<CMatrixPayload*>(m_pPayload) : nullptr;
    }
    CPathPayload* GetPath() const {
        return m_nKind == ePathKind ? static_cast<CPathPayload*>(m_pPayload) : nullptr;
    }
    CObjectPayload* GetObject() const {
        return m_nKind == eObject ? static_cast<CObjectPayload*>(m_pPayload) : nullptr;
    }
    CGroupPayload* GetGroup() const {
        return m_nKind == eGroupKind ? static_cast<CGroupPayload*>(m_pPayload) : nullptr;
    }
    CTextPayload* GetText() const {
        return m_nKind == eTextKind ? static_cast<CTextPayload*>(m_pPayload) : nullptr;
    }

private:
    static void* CopyPayload(std::int32_t kind, const void* p) {
        if (p == nullptr)
            return nullptr;
        switch (kind) {
        case eMatrix:
            return new CMatrixPayload(*static_cast<const CMatrixPayload*>(p));
        case ePathKind:
            return new CPathPayload(*static_cast<const CPathPayload*>(p));
        case eObject:
            return new CObjectPayload(*static_cast<const CObjectPayload*>(p));
        case eGroupKind:
            return new CGroupPayload(*static_cast<const CGroupPayload*>(p));
        case eTextKind:
            return new CTextPayload(*static_cast<const CTextPayload*>(p));
        default:
            return nullptr;
        }
    }
    static void FreePayload(std::int32_t kind, void* p) {
        switch (kind) {
        case eMatrix:
            delete static_cast<CMatrixPayload*>(p);
            break;
        case ePathKind:
            delete static_cast<CPathPayload*>(p);
            break;
        case eObject:
            delete static_cast<CObjectPayload*>(p);
            break;
        case eGroupKind:
            delete static_cast<CGroupPayload*>(p);
            break;
        case eTextKind:
            delete static_cast<CTextPayload*>(p);
            break;
        default:
            break;
        }
    }
};

} // namespace DOC
