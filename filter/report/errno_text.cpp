#include "filter/report/errno_text.h"

#include <cstring>

namespace filter {

std::string ErrnoText(int number) {
  // strerrordesc_np, unlike strerror, is null for an unknown number rather
  // than "Unknown error N", and does not depend on the locale.
  const char* description = strerrordesc_np(number);
  if (description == nullptr || *description == '\0') return "errno " + std::to_string(number);
  std::string text(description);
  if (text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace filter
