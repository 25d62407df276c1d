// The "Signature Sizes" cache: the size a service reported for a signature of a given signer,
// service and options, so that the size request of the next signing run sends nothing.
#pragma once

#include <cstdint>
#include <string>

#include "signature/service/sigrequest.h"
#include "streams/filecache.h"

namespace SIGSVR {

// The process-wide cache, made on first use.
BSE::CFileCache<false>& GetSignatureSizeCache();
// The 20-byte SHA-1 key of a request's signer, options and the service URL.
void GetSignatureSizeKey(const CRequest& request, const char* szUrl, unsigned char key[20]);
// The entry name: 32 Base32 characters of the key and ".bin".
std::string GetSignatureSizeFileName(const CRequest& request, const char* szUrl);
// The cached size, or 0.
std::uint32_t LookupSignatureSize(BSE::CFileCache<false>& cache, const char* szUrl, const CRequest& request);
bool StoreSignatureSize(BSE::CFileCache<false>& cache, const char* szUrl, const CRequest& request,
                        std::uint32_t size);

} // namespace SIGSVR
