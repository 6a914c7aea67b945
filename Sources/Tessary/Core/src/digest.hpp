// Digests shared by the package code.
#pragma once

#include <string>
#include <string_view>

namespace tessary_core::digest {

// SHA-256 of `text` as 64 lower-case hex digits.
std::string sha256Hex(std::string_view text);

}  // namespace tessary_core::digest
