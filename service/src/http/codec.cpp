/*
 * Compresses and decompresses whole bodies in memory with Brotli and gzip, and hashes them to
 * short hex strings. The compressors size their output for the worst case up front and throw on
 * failure. The decompressors cannot know the output size, so they work chunk by chunk under a
 * caller's limit and return nothing on failure.
 */
#include "http/codec.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <sodium.h>
#include <zlib.h>

#include <array>
#include <stdexcept>

namespace orlune::http {

std::string brotliCompress(std::string_view data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()), '\0');
  // `size` goes in as the room available and comes back as the bytes written, hence the resize
  // below. A bound of 0 means that the encoder could not give one, which is why an empty buffer
  // counts as failure.
  std::size_t size = out.size();
  if (out.empty() ||
      !BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                             data.size(), reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string gzipCompress(std::string_view data) {
  z_stream zs{};
  // 15 window bits + 16 selects the gzip wrapper.
  if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip set-up failed");
  // deflateBound is asked after deflateInit2 because the bound depends on those settings. With
  // that much room, a single Z_FINISH call can end the stream.
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  // Freed before the result is checked, so the throw below does not leak zlib's state.
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip compression failed");
  return out;
}

std::optional<std::string> brotliDecompress(std::string_view data, std::size_t limit) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return std::nullopt;
  std::string out;
  std::array<uint8_t, 16384> chunk{};
  std::size_t availIn = data.size();
  const uint8_t* nextIn = reinterpret_cast<const uint8_t*>(data.data());
  BrotliDecoderResult rc;
  do {
    std::size_t availOut = chunk.size();
    uint8_t* nextOut = chunk.data();
    rc = BrotliDecoderDecompressStream(st, &availIn, &nextIn, &availOut, &nextOut, nullptr);
    // `availOut` is what the decoder left unused, so the difference is what it wrote. The limit is
    // tested after the append, so `out` can pass it by at most one chunk of 16384 bytes.
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - availOut);
  } while (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && out.size() <= limit);
  BrotliDecoderDestroyInstance(st);
  // A truncated stream ends the loop asking for more input and fails here; bytes left over after a
  // complete stream fail as well.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || availIn != 0 || out.size() > limit)
    return std::nullopt;
  return out;
}

std::optional<std::string> gzipDecompress(std::string_view data, std::size_t limit) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  std::string out;
  std::array<char, 16384> chunk{};
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
    zs.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(chunk.data(), chunk.size() - zs.avail_out);
  } while (rc == Z_OK && out.size() <= limit);
  inflateEnd(&zs);
  // Only one gzip member is accepted: a second one would remain in `avail_in` and be refused.
  if (rc != Z_STREAM_END || zs.avail_in != 0 || out.size() > limit) return std::nullopt;
  return out;
}

std::string contentHash(std::string_view data) {
  [[maybe_unused]] static const int ready = sodium_init();
  std::array<unsigned char, 12> digest{};
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : digest) {
    // High half first, so byte 0x3f gives "3f" and the 12 bytes give 24 characters.
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 15]);
  }
  return hex;
}

}  // namespace orlune::http
