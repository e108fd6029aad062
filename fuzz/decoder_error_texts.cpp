#include "fuzz/decoder_error_texts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <string>
#include <string_view>

namespace fuzz {
namespace {

constexpr std::string_view kFormatPrefix = "png: invalid format: ";
constexpr std::string_view kUnsupportedPrefix = "png: unsupported feature: ";

constexpr std::array<std::string_view, 14> kFormatDetails = {"not a PNG file",
                                                             "chunk out of order",
                                                             "bad IHDR length",
                                                             "invalid interlace method",
                                                             "non-positive dimension",
                                                             "bad PLTE length",
                                                             "PLTE, color type mismatch",
                                                             "bad tRNS length",
                                                             "tRNS, color type mismatch",
                                                             "not enough pixel data",
                                                             "bad filter type",
                                                             "too much pixel data",
                                                             "invalid checksum",
                                                             "bad IEND length"};

constexpr std::array<std::string_view, 3> kUnsupportedDetails = {
    "compression method", "filter method", "dimension overflow"};

constexpr std::array<std::string_view, 4> kLayerTexts = {
    "unexpected EOF", "zlib: invalid header", "zlib: invalid dictionary", "zlib: invalid checksum"};

bool IsDecimal(std::string_view text) {
  return !text.empty() && text.size() <= 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(c) != 0; });
}

bool Contains(std::span<const std::string_view> texts, std::string_view text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool ConsumePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// "Bad chunk length: N", N above 2147483647 as an unsigned 32-bit number.
bool IsBadChunkLength(std::string_view detail) {
  if (!ConsumePrefix(detail, "Bad chunk length: ") || !IsDecimal(detail)) return false;
  const unsigned long long length = std::stoull(std::string(detail));
  return length > 2147483647ULL && length <= 4294967295ULL;
}

// "bit depth D, color type C", a pair that IHDR does not allow.
bool IsUnsupportedPair(std::string_view detail) {
  if (!ConsumePrefix(detail, "bit depth ")) return false;
  const std::size_t comma = detail.find(", color type ");
  return comma != std::string_view::npos && IsDecimal(detail.substr(0, comma)) &&
         IsDecimal(detail.substr(comma + std::string_view(", color type ").size()));
}

bool IsFlateText(std::string_view text) {
  return ConsumePrefix(text, "flate: corrupt input before offset ") && IsDecimal(text);
}

bool IsPlainText(std::string_view text) {
  std::string_view detail = text;
  if (ConsumePrefix(detail, kFormatPrefix)) {
    return Contains(kFormatDetails, detail) || IsBadChunkLength(detail);
  }
  detail = text;
  if (ConsumePrefix(detail, kUnsupportedPrefix)) {
    return Contains(kUnsupportedDetails, detail) || IsUnsupportedPair(detail);
  }
  return Contains(kLayerTexts, text) || IsFlateText(text);
}

}  // namespace

bool IsDecoderErrorText(std::string_view text) {
  if (IsPlainText(text)) return true;
  return ConsumePrefix(text, kFormatPrefix) && IsPlainText(text);
}

}  // namespace fuzz
