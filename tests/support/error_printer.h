#pragma once

#include <ostream>

#include "filter/error.h"

namespace filter {

// How GoogleTest shows an error in a failed comparison: its kind, detail and
// text. Found by argument-dependent lookup, so it lives beside Error.
inline void PrintTo(const Error& error, std::ostream* os) {
  *os << "kind " << static_cast<int>(error.Kind()) << " (" << error.Detail().first << ", "
      << error.Detail().second << ", chunk type " << error.Detail().chunk_type << ") \""
      << error.Text() << '"';
}

}  // namespace filter
