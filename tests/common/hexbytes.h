// Bytes of test fixtures given as hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

namespace testbytes {

// Bytes from hexadecimal digits ("0041 00FF" -> 00 41 00 FF); other characters are skipped.
inline std::string Hex(std::string_view digits) {
    std::string out;
    int half = -1;
    for (char c : digits) {
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
        if (v < 0)
            continue;
        if (half < 0) {
            half = v;
        } else {
            out.push_back(static_cast<char>(half * 16 + v));
            half = -1;
        }
    }
    return out;
}

// The 48 samples 0, 5, ..., 235 of a 4 x 4 RGB image and 1000 zero bytes past them, deflated
// (the last four bytes the check value).
inline std::string FlateSamplesWithZerosPastThem() {
    return Hex("78da6360e5e217919453d6d03532b77174f30e088d8a4fc9cc2baea86d6aef99386df682a5abd66fd9"
               "b9eff089b397aedf79f8ec35c3281805a360d8030080491609");
}

} // namespace testbytes
