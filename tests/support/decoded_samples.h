#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "filter/image/decoded_images.h"

namespace filter::test {

// A datastream as our own decoder reads it, at most max_read bytes a read,
// laid out like LibpngReadRaw's samples so that the two can be compared.
struct DecodedSamples {
  bool ok = false;
  std::string error;
  std::size_t kind = 0;  // index of the DecodedImage alternative
  std::vector<uint16_t> samples;
};

DecodedSamples DecodeSamples(std::span<const uint8_t> png, std::size_t max_read = SIZE_MAX);

// The index of decoded kind K among the DecodedImage alternatives.
template <class K, std::size_t I = 0>
constexpr std::size_t KindIndex() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, DecodedImage>, K>) {
    return I;
  } else {
    return KindIndex<K, I + 1>();
  }
}

}  // namespace filter::test
