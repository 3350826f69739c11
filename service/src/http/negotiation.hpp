// Pure parsers for the request headers and queries that decide what is sent back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orlune::http {

enum class Encoding { Identity, Gzip, Brotli };

std::string_view encodingToken(Encoding e);  // "", "gzip", "br"

// Chooses the content coding from an Accept-Encoding value, preferring Brotli, then gzip,
// then none, among the codings the client accepts with a non-zero weight.
// Examples: "gzip, deflate, br" -> Brotli; "gzip;q=1, br;q=0" -> Gzip; "*" -> Brotli;
// "" -> Identity; "br;q=0.0, *;q=0.5" -> Gzip (the star covers codings not named).
Encoding chooseEncoding(std::string_view acceptEncoding);

// True when an If-None-Match value names the entity tag `etag` (a quoted strong tag).
// The comparison is the weak one that If-None-Match uses: a W/ prefix on either side
// is ignored. "*" matches any tag. Example: `W/"ab", "cd"` matches `"ab"`.
bool etagMatches(std::string_view ifNoneMatch, std::string_view etag);

// Decodes %XX escapes (and '+' as space when `plusIsSpace`). Returns nothing for a
// malformed escape such as "%G1" or a trailing "%4".
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);

// The decoded value of the first `name` parameter of a query ("a=1&product=orlune"), or
// nothing when it is absent or badly encoded. A parameter without '=' has the empty value.
std::optional<std::string> queryParam(std::string_view query, std::string_view name);

}  // namespace orlune::http
