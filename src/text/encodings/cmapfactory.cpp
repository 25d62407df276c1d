/*
 * Keeps the factory in one atomic pointer; the release store pairs with the acquire load, so a
 * reader also sees what was written before the installation.
 */
#include "text/encodings/cmapfactory.h"

#include <atomic>

namespace PDF {

namespace {

std::atomic<PFNCreateCMapEncoding> g_cmapFactory{nullptr};

} // namespace

void SetCMapEncodingFactory(PFNCreateCMapEncoding factory) {
    g_cmapFactory.store(factory, std::memory_order_release);
}

PFNCreateCMapEncoding GetCMapEncodingFactory() {
    return g_cmapFactory.load(std::memory_order_acquire);
}

} // namespace PDF
