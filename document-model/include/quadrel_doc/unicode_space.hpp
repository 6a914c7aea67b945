// Unicode white space at the ends of a text, as colour texts are read.
#pragma once

#include <string_view>

namespace quadrel_doc {

// The text without the Unicode white space at either end. A malformed or overlong UTF-8 sequence
// is never taken for a space.
std::string_view trim_unicode_space(std::string_view s);

}  // namespace quadrel_doc
