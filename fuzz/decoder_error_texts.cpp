#include "fuzz/decoder_error_texts.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filter/error_texts.h"

namespace fuzz {
namespace {

using filter::ErrorKind;
using filter::ErrorTextEntry;

bool ConsumePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// The decimal number at the front of text, at most ten digits, consumed.
std::optional<unsigned long long> ConsumeDecimal(std::string_view& text) {
  const auto end = std::find_if(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) == 0;
  });
  const auto digits = static_cast<std::size_t>(end - text.begin());
  if (digits == 0 || digits > 10) return std::nullopt;
  const unsigned long long number = std::stoull(std::string(text.substr(0, digits)));
  text.remove_prefix(digits);
  return number;
}

// The numbers of text when it follows the entry's pattern, "%d" standing
// for a decimal number.
std::optional<std::vector<unsigned long long>> Match(const ErrorTextEntry& entry,
                                                     std::string_view text) {
  if (!ConsumePrefix(text, filter::PrefixOf(entry.group))) return std::nullopt;
  std::vector<unsigned long long> numbers;
  std::string_view pattern = entry.pattern;
  while (!pattern.empty()) {
    const std::size_t hole = pattern.find("%d");
    if (!ConsumePrefix(text, pattern.substr(0, hole))) return std::nullopt;
    if (hole == std::string_view::npos) break;
    pattern.remove_prefix(hole + 2);
    std::optional<unsigned long long> number = ConsumeDecimal(text);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  if (!text.empty()) return std::nullopt;
  return numbers;
}

// What the decoder's checks allow for the numbers of a kind: only a skipped
// chunk longer than 2147483647 bytes, as an unsigned 32-bit number, has a bad
// length.
bool Plausible(ErrorKind kind, const std::vector<unsigned long long>& numbers) {
  if (kind != ErrorKind::kBadChunkLength) return true;
  return numbers[0] > 2147483647ULL && numbers[0] <= 4294967295ULL;
}

bool IsPlainText(std::string_view text) {
  return std::ranges::any_of(filter::ErrorTextTable(), [text](const ErrorTextEntry& entry) {
    if (entry.origin != filter::ErrorOrigin::kDecoder) return false;
    const auto numbers = Match(entry, text);
    return numbers && Plausible(entry.kind, *numbers);
  });
}

}  // namespace

bool IsDecoderErrorText(std::string_view text) {
  if (IsPlainText(text)) return true;
  return ConsumePrefix(text, filter::kFormatPrefix) && IsPlainText(text);
}

}  // namespace fuzz
