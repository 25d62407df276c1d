/*
 * Fallback validity checks of both counted bases, so a derived class without its own override
 * reports itself invalid.
 */
#include "base/object.h"

#include "base/trace.h"

namespace BSE {

bool CObject::IsValid() const {
    BSE_TRACE("E", "BSE Object", "BSE Object: IsValid() not implemented.");
    return false;
}

bool CThreadSafeObject::IsValid() const {
    BSE_TRACE("E", "BSE Object", "BSE Object: IsValid() not implemented.");
    return false;
}

} // namespace BSE
