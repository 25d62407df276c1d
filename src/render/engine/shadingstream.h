// The reader of mesh shading data (shading types 4 to 7): a buffered big-endian stream over the
// decoded shading stream that hands out edge flags, decoded points and decoded colours.
//
// Values are read as whole bytes (8, 16, 24 or 32 bits); the stream is valid only with 8-bit
// flags, coordinates and components of at least 8 bits, 1 to 32 colour components and a Decode
// array that holds every range it needs (the coordinate ranges and one pair per component, or
// one pair with a function). Nothing is allocated by the data's claims: the readers hand out
// one value at a time.
#pragma once

#include "base/geometry.h"
#include "colour/values/colorvalue.h"
#include "streams/bufferedstream.h"

namespace PDF {
class CFunction;
class CObject;
} // namespace PDF

namespace EREI {

class CShadingStream : public BSE::CBufferedInputStream {
public:
    static constexpr int kMaxComponents = 32;

    // The decoded data, the shading dictionary, the colour components of its colour space and
    // whether the records carry edge flags (false for type 5).
    CShadingStream(BSE::IBasicStream<unsigned char>* pData, PDF::CObject* pShading, int nComponents, bool bHasFlags);
    ~CShadingStream() override;
    CShadingStream(const CShadingStream&) = delete;
    CShadingStream& operator=(const CShadingStream&) = delete;

    bool IsValid() const override;

    // The next flag, or -1 at the end of the data.
    int ReadFlag();
    // The next value of 8, 16, 24 or 32 bits; -1 (all bits) when the data ends inside it; 0
    // without consuming anything for another width.
    int64_t ReadValue(int nBits);
    // 0, or -1 when the data ended.
    int ReadPoint(BSE::CPoint& point);
    int ReadColor(DOC::CColorValue& color);

    int GetComponentCount() const { return m_nComponents; }
    bool HasFunction() const { return m_pFunction != nullptr; }

private:
    PDF::CFunction* m_pFunction = nullptr;
    int m_iBitsPerFlag = 8;
    int m_iBitsPerCoordinate = 0;
    int m_iBitsPerComponent = 0;
    int m_nComponents = 0;
    bool m_bDecodeComplete = false;
    bool m_bComponentsFit = false;
    double m_dXMin = 0, m_dXMax = 0, m_dYMin = 0, m_dYMax = 0;
    double m_aDMin[kMaxComponents] = {};
    double m_aDMax[kMaxComponents] = {};
    double m_dCoordMax = 1;
    double m_dCompMax = 1;
};

} // namespace EREI
