#include "core/io/archive/decompress_job.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/io/archive/archive_format.h"

namespace Core {

namespace {

std::atomic<uint64_t> gJobsRun{0};

// Raw LZMA1 with the five property bytes in front: byte 0 = (pb * 5 + lp) * 9
// + lc, bytes 1-4 the dictionary size. The decoder is told the output size
// and accepts a stream with or without an end marker after it. The
// dictionary never needs to exceed the output, so it is capped there (the
// decoder allocates it per block).
int decodeLzma(const uint8_t* properties, const uint8_t* data, uint32_t length, uint8_t* output,
               uint32_t outputSize) {
  uint32_t d = properties[0];
  if (d >= 9 * 5 * 5) return 1;
  lzma_options_lzma options;
  std::memset(&options, 0, sizeof options);
  options.lc = d % 9;
  d /= 9;
  options.lp = d % 5;
  options.pb = d / 5;
  uint32_t dictionary = kwArchiveReadLittle32(properties + 1);
  dictionary = std::min(dictionary, outputSize);
  options.dict_size = std::max<uint32_t>(dictionary, LZMA_DICT_SIZE_MIN);
  options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  options.ext_size_low = outputSize;
  options.ext_size_high = 0;
  const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return 1;
  stream.next_in = data;
  stream.avail_in = length;
  stream.next_out = output;
  stream.avail_out = outputSize;
  const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
  const bool ok = ret == LZMA_STREAM_END && stream.total_in == length && stream.total_out == outputSize;
  lzma_end(&stream);
  return ok ? 0 : 1;
}

// Raw deflate (no zlib header or checksum). The stream must end within the
// c bytes, use all of them and produce exactly the output size.
int decodeDeflate(const uint8_t* data, uint32_t length, uint8_t* output, uint32_t outputSize) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  if (inflateInit2(&stream, -15) != Z_OK) return 1;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = length;
  stream.next_out = output;
  stream.avail_out = outputSize;
  const int ret = inflate(&stream, Z_FINISH);
  const bool ok = ret == Z_STREAM_END && stream.total_in == length && stream.total_out == outputSize;
  inflateEnd(&stream);
  return ok ? 0 : 1;
}

void decompressKernel(jqBatch* batch) {
  kwDecompressJobData data;
  std::memcpy(&data, batch->data, sizeof data);
  kwRunDecompressJob(data);
}

jqJobType gDecompressJobType("Decompress", 1, &decompressKernel);

}  // namespace

const jqJobType* kwGetDecompressJobType() { return &gDecompressJobType; }

int kwDecompressBlock(const uint8_t* input, uint32_t inputSize, uint8_t* output, uint32_t outputSize,
                      uint32_t mode) {
  if (input == nullptr || output == nullptr || outputSize == 0 || inputSize < kwArchiveLengthPrefixSize) return 1;
  const uint32_t c = kwArchiveReadLittle16(input);
  const uint64_t available = inputSize - kwArchiveLengthPrefixSize;
  if (mode == kArchiveCompressionLzma) {
    if (available < uint64_t{kwArchiveLzmaPropertiesSize} + c) return 1;
    const uint8_t* properties = input + kwArchiveLengthPrefixSize;
    return decodeLzma(properties, properties + kwArchiveLzmaPropertiesSize, c, output, outputSize);
  }
  if (mode == kArchiveCompressionDeflate) {
    if (available < c) return 1;
    return decodeDeflate(input + kwArchiveLengthPrefixSize, c, output, outputSize);
  }
  return 1;
}

void kwRunDecompressJob(const kwDecompressJobData& data) {
  gJobsRun.fetch_add(1, std::memory_order_relaxed);
  const int result = kwDecompressBlock(data._input, data._inputSize, data._output, data._outputSize, data._mode);
  if (data._doneFlag != nullptr) {
    std::atomic_ref<int32_t>(*data._doneFlag)
        .store(result == 0 ? kwDecompressDone : kwDecompressFailed, std::memory_order_release);
  }
}

uint64_t kwGetDecompressJobCount() { return gJobsRun.load(std::memory_order_relaxed); }

}  // namespace Core
