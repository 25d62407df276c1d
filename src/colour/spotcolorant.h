// The walk over the spot colorants of a DeviceN space: the Separation spaces of its colorant
// map, in the map's entry order (the order in which names first entered it).
//
// The extractor points into the map of its colour space without holding the space: the caller
// keeps the space alive while it walks.
#pragma once

#include "base/map.h"
#include "base/object.h"
#include "colour/colorspace.h"
#include "docmodel/interfaces/extractor.h"

namespace PDF {

class CSpotColorantExtractor : public BSE::CObject,
                               public DOC::IExtractor<BSE::CObjectPtr<DOC::ISeparationColorSpace>> {
public:
    explicit CSpotColorantExtractor(BSE::CIObjectMap<char*>* pMap);

    // Starts again at the first entry.
    void Reset() override;
    // The next colorant's Separation space, or none at the end (the position then stays).
    BSE::CObjectPtr<DOC::ISeparationColorSpace> GetNext() override;

protected:
    ~CSpotColorantExtractor() override = default;

private:
    BSE::CIObjectMap<char*>* m_pMap;
    int m_nPosition = 0;
};

} // namespace PDF
