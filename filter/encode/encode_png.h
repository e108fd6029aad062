#pragma once

// The encoder's templates, compiled for each image type so that every pixel
// loop sees through the image's At: the plan (size check, opacity scan,
// form) and the conversion of the image's colours to rows of the form, down
// to each colour's samples. The rows then go to EncodeRows, the compiled
// half (encode_rows.h), through one virtual call a row.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "filter/byte_stream.h"
#include "filter/encode/encode_rows.h"
#include "filter/encode/output_form.h"
#include "filter/encode/unpremultiply_row.h"
#include "filter/error.h"
#include "filter/image/color.h"
#include "filter/image/color_model.h"
#include "filter/image/decoded_images.h"
#include "filter/image/image_concept.h"
#include "filter/png/big_endian.h"

namespace filter {

// v - min taken modulo 2^64, so that no bounds can overflow it.
inline uint64_t OffsetFrom(int64_t min, int64_t v) {
  return static_cast<uint64_t>(v) - static_cast<uint64_t>(min);
}

// Refuses an empty image and one too large for IHDR's 32-bit fields.
inline Expected<ImageSize> CheckImageSize(const Rect& bounds) {
  const auto width = static_cast<int64_t>(OffsetFrom(bounds.MinX, bounds.MaxX));
  const auto height = static_cast<int64_t>(OffsetFrom(bounds.MinY, bounds.MaxY));
  constexpr int64_t kLimit = int64_t{1} << 32;
  if (width <= 0 || height <= 0 || width >= kLimit || height >= kLimit) {
    return Error(ErrorKind::kInvalidImageSize, {width, height});
  }
  return ImageSize{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

// Reads every pixel until the first whose alpha is not full.
template <Image I>
bool IsOpaque(const I& image) {
  const Rect bounds = image.Bounds();
  for (int64_t y = bounds.MinY; y < bounds.MaxY; ++y) {
    for (int64_t x = bounds.MinX; x < bounds.MaxX; ++x) {
      if (image.At(x, y).Premul16().a != 65535) return false;
    }
  }
  return true;
}

// Whether the form of an image with this model depends on an opacity scan:
// every model but the two grey ones can carry alpha.
inline bool FormDependsOnOpacity(ColorModel model) {
  return !(model == Gray8Model || model == Gray16Model);
}

// The form for a model, compared by identity; `opaque` is the result of the
// opacity scan and counts only where FormDependsOnOpacity. Every model that is
// none of the four named ones, a palette model included, takes the 16-bit forms.
inline OutputForm SelectOutputForm(ColorModel model, bool opaque) {
  if (model == Gray8Model) return OutputForm::Gray8;
  if (model == Gray16Model) return OutputForm::Gray16;
  if (model == RGBA8Model || model == StraightRGBA8Model) {
    return opaque ? OutputForm::RGB8 : OutputForm::RGBA8;
  }
  return opaque ? OutputForm::RGB16 : OutputForm::RGBA16;
}

// The size check, then the form for the colour model and, where the model
// can carry alpha, for the result of the opacity scan.
template <Image I>
Expected<EncodingPlan> PlanEncoding(const I& image) {
  const Expected<ImageSize> size = CheckImageSize(image.Bounds());
  if (!size) return size.error();
  const filter::ColorModel model = image.ColorModel();
  const bool opaque = FormDependsOnOpacity(model) && IsOpaque(image);
  return EncodingPlan{*size, SelectOutputForm(model, opaque)};
}

namespace detail {

// Luma with weights summing to 65536, rounded; the sum stays below 2^32.
inline uint32_t Luma(const Premul& p) {
  return 19595u * p.r + 38470u * p.g + 7471u * p.b + 32768u;
}

// Undoes premultiplication. Nothing clamps: a channel above alpha gives a
// quotient above 65535, and the caller keeps only the bits it stores.
inline uint32_t Unpremultiply(uint32_t c, uint32_t a) {
  return 65535u * c / a;
}

inline void StoreStraight8(uint8_t* out, const Premul& p) {
  if (p.a == 65535) {
    out[0] = static_cast<uint8_t>(p.r >> 8);
    out[1] = static_cast<uint8_t>(p.g >> 8);
    out[2] = static_cast<uint8_t>(p.b >> 8);
    out[3] = 255;
  } else if (p.a == 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
  } else {
    out[0] = static_cast<uint8_t>(Unpremultiply(p.r, p.a) >> 8);
    out[1] = static_cast<uint8_t>(Unpremultiply(p.g, p.a) >> 8);
    out[2] = static_cast<uint8_t>(Unpremultiply(p.b, p.a) >> 8);
    out[3] = static_cast<uint8_t>(p.a >> 8);
  }
}

inline void StoreStraight16(uint8_t* out, const Premul& p) {
  if (p.a == 65535) {
    StoreBig16(out, p.r);
    StoreBig16(out + 2, p.g);
    StoreBig16(out + 4, p.b);
    StoreBig16(out + 6, 65535);
  } else if (p.a == 0) {
    StoreBig16(out, 0);
    StoreBig16(out + 2, 0);
    StoreBig16(out + 4, 0);
    StoreBig16(out + 6, 0);
  } else {
    StoreBig16(out, Unpremultiply(p.r, p.a));
    StoreBig16(out + 2, Unpremultiply(p.g, p.a));
    StoreBig16(out + 4, Unpremultiply(p.b, p.a));
    StoreBig16(out + 6, p.a);
  }
}

}  // namespace detail

// Writes the samples of one pixel in form F. A colour already of the form's
// own kind is stored as it stands; an 8-bit premultiplied colour takes the
// division-free path to the alpha forms; every other colour goes through its
// Premul16 read-out.
template <OutputForm F, Color C>
inline void StoreSamples(uint8_t* out, const C& color) {
  if constexpr (F == OutputForm::Gray8 && std::is_same_v<C, Gray8>) {
    out[0] = color.Y;
  } else if constexpr (F == OutputForm::Gray16 && std::is_same_v<C, Gray16>) {
    StoreBig16(out, color.Y);
  } else if constexpr (F == OutputForm::RGBA8 && std::is_same_v<C, StraightRGBA8>) {
    out[0] = color.R;
    out[1] = color.G;
    out[2] = color.B;
    out[3] = color.A;
  } else if constexpr (F == OutputForm::RGBA16 && std::is_same_v<C, StraightRGBA16>) {
    StoreBig16(out, color.R);
    StoreBig16(out + 2, color.G);
    StoreBig16(out + 4, color.B);
    StoreBig16(out + 6, color.A);
  } else if constexpr (F == OutputForm::RGBA8 && std::is_same_v<C, RGBA8>) {
    detail::StoreStraight8(out, color);
  } else if constexpr (F == OutputForm::RGBA16 && std::is_same_v<C, RGBA8>) {
    detail::StoreStraight16(out, color);
  } else {
    const Premul p = color.Premul16();
    if constexpr (F == OutputForm::Gray8) {
      out[0] = static_cast<uint8_t>(detail::Luma(p) >> 24);
    } else if constexpr (F == OutputForm::Gray16) {
      StoreBig16(out, detail::Luma(p) >> 16);
    } else if constexpr (F == OutputForm::RGB8) {
      out[0] = static_cast<uint8_t>(p.r >> 8);
      out[1] = static_cast<uint8_t>(p.g >> 8);
      out[2] = static_cast<uint8_t>(p.b >> 8);
    } else if constexpr (F == OutputForm::RGB16) {
      StoreBig16(out, p.r);
      StoreBig16(out + 2, p.g);
      StoreBig16(out + 4, p.b);
    } else if constexpr (F == OutputForm::RGBA8) {
      detail::StoreStraight8(out, p);
    } else {
      detail::StoreStraight16(out, p);
    }
  }
}

// Whether (x, y) lies inside bounds, in the form of the decoded kinds' own
// check, with the size check's differences.
inline bool InsideBounds(const Rect& bounds, int64_t x, int64_t y) {
  return OffsetFrom(bounds.MinX, x) < OffsetFrom(bounds.MinX, bounds.MaxX) &&
         OffsetFrom(bounds.MinY, y) < OffsetFrom(bounds.MinY, bounds.MaxY);
}

// A colour's samples in form F, for ConvertRow's loop.
template <OutputForm F>
struct FormSamples {
  template <Color C>
  static void Store(uint8_t* out, const C& color) {
    StoreSamples<F>(out, color);
  }
};

// One row of image in form F, each pixel read once through At and stored by
// Samples. What it needs comes as arguments rather than members, and
// samples is restrict, so that the byte stores into it do not make it
// reload them per pixel. Every pixel it is asked for lies inside the
// image's bounds (the row and width come from the checked bounds), and the
// compiler is told so: that drops At's own bounds check and the address
// arithmetic behind it from the loop, a third to a half of its
// instructions. UBSan's unreachable check traps should a caller ever break
// it. Not inlined: a call after the loop in the same function keeps the
// compiler from dropping At's bounds check.
template <OutputForm F, Image I, class Samples = FormSamples<F>>
[[gnu::noinline]] void ConvertRow(const I& image, int64_t min_x, int64_t y, uint32_t width,
                                  uint8_t* __restrict samples) {
  constexpr std::size_t kFormBytesPerPixel = Describe(F).bytes_per_pixel;
  const Rect bounds = image.Bounds();
  for (uint32_t column = 0; column < width; ++column) {
    const int64_t x = min_x + column;
    if (!InsideBounds(bounds, x, y)) __builtin_unreachable();
    Samples::Store(samples + std::size_t{column} * kFormBytesPerPixel, image.At(x, y));
  }
}

// An 8-bit premultiplied colour's channels as they come.
struct PremultipliedSamples {
  static void Store(uint8_t* out, const RGBA8& colour) {
    out[0] = colour.R;
    out[1] = colour.G;
    out[2] = colour.B;
    out[3] = colour.A;
  }
};

// ConvertRow<OutputForm::RGBA8> for premultiplied 8-bit colours: they are
// stored as they come and divided by their alpha afterwards, the whole row
// at once, so that the division's multipliers go through the vector lanes,
// which a loop through At does not.
template <Image I>
void ConvertPremultipliedRow(const I& image, int64_t min_x, int64_t y, uint32_t width,
                             uint8_t* samples) {
  ConvertRow<OutputForm::RGBA8, I, PremultipliedSamples>(image, min_x, y, width, samples);
  UnpremultiplyRow(samples, width);
}

// The rows of an image in the planned form, through the row function for
// that form, picked once here. The width comes from the checked bounds, so a
// row holds whatever the image answers. The plan is the image's own and rows
// are asked for below its height, which ConvertRow counts on.
template <Image I>
class ImageRows final : public RowSource {
 public:
  ImageRows(const I& image, const EncodingPlan& plan)
      : image_(image),
        bounds_(image.Bounds()),
        width_(plan.size.width),
        convert_(RowFunctionFor(plan.form)) {}

  void Convert(uint32_t row, uint8_t* samples) override {
    convert_(image_, bounds_.MinX, bounds_.MinY + row, width_, samples);
  }

 private:
  using RowFunction = void (*)(const I&, int64_t, int64_t, uint32_t, uint8_t*);

  static RowFunction RowFunctionFor(OutputForm form) {
    switch (form) {
      case OutputForm::Gray8:
        return &ConvertRow<OutputForm::Gray8, I>;
      case OutputForm::Gray16:
        return &ConvertRow<OutputForm::Gray16, I>;
      case OutputForm::RGB8:
        return &ConvertRow<OutputForm::RGB8, I>;
      case OutputForm::RGBA8:
        if constexpr (std::is_same_v<decltype(std::declval<const I&>().At(0, 0)), RGBA8>)
          return &ConvertPremultipliedRow<I>;
        return &ConvertRow<OutputForm::RGBA8, I>;
      case OutputForm::RGB16:
        return &ConvertRow<OutputForm::RGB16, I>;
      case OutputForm::RGBA16:
        break;
    }
    return &ConvertRow<OutputForm::RGBA16, I>;
  }

  const I& image_;
  Rect bounds_;
  uint32_t width_;
  RowFunction convert_;
};

// Writes image to stream as one PNG datastream: signature, IHDR, IDAT chunks
// and IEND, in the colour type and bit depth that its colour model and, where
// the model can carry alpha, its opacity call for. Nothing is written before
// the form is chosen and every buffer is reserved, so running out of memory
// (std::bad_alloc) leaves the stream untouched. Returns the first error met:
// a refused size, or the first failed write, after which nothing more is
// written.
template <Image I>
Status EncodePng(ByteSink& stream, const I& image, EncodeOptions options = {}) {
  const Expected<EncodingPlan> plan = PlanEncoding(image);
  if (!plan) return plan.error();
  ImageRows rows(image, *plan);
  return EncodeRows(stream, *plan, rows, options);
}

// The same datastream for the view View<D> over a decoded image that the
// caller hands over: once a row has been read through the view, its memory
// may take filtered rows, so the rows are filtered where the image is, or be
// given back to the system, and the image ends with the call. The plan,
// opacity scan included, reads the whole image before any row is
// overwritten, and every row is read in order, so At sees what it would see
// over an image that is kept.
template <template <Image> class View, class D>
requires requires(D& decoded) {
  { decoded.Pixels() } -> std::same_as<PixelRows&>;
}
Status EncodePng(ByteSink& stream, D image, EncodeOptions options = {}) {
  const View<D> view{image};
  const Expected<EncodingPlan> plan = PlanEncoding(view);
  if (!plan) return plan.error();
  ImageRows rows(view, *plan);
  return EncodeRows(stream, *plan, rows, options, &image.Pixels());
}

}  // namespace filter
