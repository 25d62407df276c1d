// The document model's pull iterator: an extractor hands out its items one at a time,
// each by value, until an item that says the input is exhausted.
//
// Header only and kept low (it needs nothing but the reference-counting interface), so
// that every layer that produces items for the document model can implement it.
#pragma once

#include "base/object.h"

namespace DOC {

template <class T> class IExtractor : public virtual BSE::IObject {
public:
    ~IExtractor() override = default;
    // Starts again at the first item. Extractors that cannot restart raise an exception.
    virtual void Reset() = 0;
    // The next item; once the input is exhausted, the end item on every call.
    virtual T GetNext() = 0;
};

} // namespace DOC
