// Base64 with the standard alphabet ("A"-"Z", "a"-"z", "0"-"9", "+", "/"), as the receiver's VRS
// credentials field carries "user:password".
#pragma once

#include <string>
#include <string_view>

namespace dunel::ops {

// Padded with "=" to a multiple of four characters.
std::string base64Encode(std::string_view bytes);

// Decodes the way the receiver's credentials field is read: "=" characters are skipped and
// decoding stops at the first character outside the alphabet, keeping what was decoded before
// it. Trailing bits that do not make a whole byte are dropped.
std::string base64DecodeLenient(std::string_view text);

}  // namespace dunel::ops
