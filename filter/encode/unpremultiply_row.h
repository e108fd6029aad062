#pragma once

#include <cstddef>
#include <cstdint>

namespace filter {

// Turns a row of 8-bit premultiplied R, G, B, A samples, in place, into the
// samples of the 8-bit alpha form: each colour channel C over alpha A becomes
// bits 8 to 15 of 65535 * C / A (zero where A is 0), alpha stays. The same
// bytes as StoreSamples<OutputForm::RGBA8> gives an RGBA8 colour, a row at a
// time so that the pixels go through the vector lanes.
void UnpremultiplyRow(uint8_t* samples, std::size_t pixels);

}  // namespace filter
