// The last error of a thread.
//
// Most operations answer a boolean or a count and leave their error as the calling
// thread's last error; success leaves an empty error with code 0.
#pragma once

#include "base/error.h"

namespace BSE {

// Makes the error the calling thread's last error (the thread owns it then) and deletes
// the previous one; null is replaced by a new, empty CError with code 0.
void SetLastError(IError* error);

// The calling thread's last-error slot.
class CTLSError {
public:
    // The current last error, never null: when the thread has none yet, an empty CError
    // with code 0 is made and set first. The slot keeps owning it.
    static IError* Get();
    // Moves the current last error out of the slot; the caller owns it. An empty slot
    // gives a new CError with code 0. The slot is empty afterwards.
    static IError* Take();
    // As SetLastError.
    static void Set(IError* error) { SetLastError(error); }
};

} // namespace BSE
