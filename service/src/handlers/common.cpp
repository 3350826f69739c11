/*
 * Tests whether a request is meant for this product and turns its body into a JSON object or an
 * error.
 */
#include "handlers/common.hpp"

#include "core/product.hpp"
#include "core/text.hpp"
#include "http/negotiation.hpp"

namespace orlune::handlers {

bool productAccepted(const http::Request& request) {
  auto product = http::queryParam(request.query, "product");
  return !product || *product == kProduct;
}

bool isJsonContentType(std::string_view contentType) {
  // Only the part before the first semicolon counts, and letter case does not matter.
  std::string_view media = trimSpace(nextItem(contentType, ';'));
  return equalsNoCase(media, "application/json");
}

std::variant<Json, http::ApiError> jsonObjectBody(const http::Request& request) {
  if (!isJsonContentType(request.header("content-type")))
    return http::ApiError::UnsupportedMediaType;
  auto body = parseRequestJson(request.body);
  if (!body || !body->is_object()) return http::ApiError::InvalidBody;
  return std::move(*body);
}

}  // namespace orlune::handlers
