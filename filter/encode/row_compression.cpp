#include "filter/encode/row_compression.h"

namespace filter::encoder_internal {

WholeStreamData::WholeStreamData(ChunkWriter& chunks, std::size_t stream_size, std::size_t row_size)
    : chunks_(chunks),
      stream_size_(stream_size),
      stream_(stream_size),
      compressor_(stream_size),
      rows_(stream_.data(), row_size) {}

void WholeStreamData::Finish() {
  WriteIdatChunks(chunks_, compressor_.Compress({stream_.data(), stream_size_}));
}

StreamedData::StreamedData(ChunkWriter& chunks, std::size_t row_size)
    : chunks_(chunks),
      row_size_(row_size),
      row_(std::make_unique_for_overwrite<uint8_t[]>(row_size)),
      idat_(chunks),
      compressor_(idat_) {}

bool StreamedData::RowDone() {
  compressor_.Compress({row_.get(), row_size_});
  return chunks_.ok();
}

void StreamedData::Finish() {
  compressor_.Finish();
  idat_.Close();
}

}  // namespace filter::encoder_internal
