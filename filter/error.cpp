/*
 * Builds an error's text once, at construction.
 */
#include "filter/error.h"

#include "filter/report/error_texts.h"

namespace filter {

Error::Error(ErrorKind kind, ErrorDetail detail)
    : kind_(kind), detail_(detail), text_(ErrorText(kind, detail)) {}

Error Error::AsEndOfData() const {
  Error wrapped = *this;
  // Equality compares the text too, so the copy differs from *this.
  wrapped.text_.insert(0, kFormatPrefix);
  return wrapped;
}

}  // namespace filter
