// The row filter's loops compiled for AVX2: twice the lanes of the SSE2
// that every x86-64 processor has, and the absolute value that Paeth's
// distances need in one instruction.
#if defined(__x86_64__)

#include "filter/encode/row_filter_loops.h"

namespace filter::row_filter_loops {
namespace {

struct Avx2 {
  template <FilterType T, std::size_t Distance, bool kStore>
  struct Loop {
    __attribute__((target("avx2"))) static uint64_t Run(const uint8_t* row, const uint8_t* prev,
                                                        std::size_t n, uint64_t limit,
                                                        uint8_t* out) {
      return FilterLoop<T, Distance, kStore>(row, prev, n, limit, out);
    }
  };
};

}  // namespace

const RowFilterLoops* Avx2LoopsFor(FilterDistance distance) {
  return LoopsFor<Avx2>(distance);
}

}  // namespace filter::row_filter_loops

#endif
