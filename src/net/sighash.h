// The hash object of the signature layer, as far as the network layer's request record needs
// it: the digest algorithm and the digest value of the data to be signed. The signature layer
// implements it.
#pragma once

#include <cstddef>

#include "base/object.h"

namespace SIG {

class CHash : public BSE::CObject {
public:
    // The digest algorithm as the dotted text of its object identifier.
    virtual const char* GetAlgorithm() const = 0;
    // Writes the digest value into the buffer when it fits and answers its length; a null
    // buffer asks for the length.
    virtual std::size_t GetValue(unsigned char* buffer, std::size_t size) const = 0;

protected:
    ~CHash() override = default;
};

} // namespace SIG
