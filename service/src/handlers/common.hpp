// Request checks that several areas share.
#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "core/json.hpp"
#include "http/errors.hpp"
#include "http/message.hpp"

namespace orlune::handlers {

// True when the `product` query names this service's product, or is absent.
bool productAccepted(const http::Request& request);

// True for "application/json", with or without parameters ("application/json; charset=utf-8").
bool isJsonContentType(std::string_view contentType);

// The body of a POST as a JSON object, or the error to answer: a body sent as another
// type gets 415 (so a page elsewhere cannot post it as a form without a preflight), a body
// that is not a JSON object gets 400 "invalid body".
std::variant<Json, http::ApiError> jsonObjectBody(const http::Request& request);

}  // namespace orlune::handlers
