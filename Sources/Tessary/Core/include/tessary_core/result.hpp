// Result<T> and Error of the shell's records: the value of a read that can fail in an expected way,
// or the message saying why. The same type the document model uses, so messages read alike.
#pragma once

#include "quadrel_doc/result.hpp"

namespace tessary_core {

using quadrel_doc::Error;
using quadrel_doc::Result;

}  // namespace tessary_core
