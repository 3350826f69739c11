// Content codings and entity-tag hashing for the bodies the service precompresses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orlune::http {

// Brotli at the highest quality: done once per body at start, so size beats speed.
std::string brotliCompress(std::string_view data);
// gzip (RFC 1952) at level 9.
std::string gzipCompress(std::string_view data);

// Decoders, for checking what was sent; nothing when the input is not a valid stream or
// would decode to more than `limit` bytes.
std::optional<std::string> brotliDecompress(std::string_view data, std::size_t limit);
std::optional<std::string> gzipDecompress(std::string_view data, std::size_t limit);

// A short content hash (BLAKE2b, 12 bytes, hex) to build entity tags from.
std::string contentHash(std::string_view data);

}  // namespace orlune::http
