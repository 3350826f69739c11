// Every failure the service reports, and the one place that turns it into an HTTP answer:
// {"ok": false, "error": <code>, "message": <text for the user>}.
#pragma once

#include <string>
#include <string_view>

#include "http/message.hpp"

namespace orlune::http {

enum class ApiError {
  BadRequest,            // the request line or target cannot be used
  InvalidBody,           // body is not JSON, or not the object the call expects
  UnsupportedMediaType,  // body sent with a type other than JSON
  NotFound,
  MethodNotAllowed,
  UnknownProduct,
  OriginNotAllowed,  // CORS preflight from an origin that is not configured
  BodyTooLarge,
  HeaderTooLarge,
  Busy,  // connection cap reached
  StoreUnavailable,
  Internal,
};

struct ErrorInfo {
  int status;
  std::string_view code;     // machine-readable, lower case words ("invalid body")
  std::string_view message;  // shown to the user by the app where it shows service texts
};

ErrorInfo errorInfo(ApiError e);

// The JSON error answer; `message` replaces the default text when not empty.
Response errorResponse(ApiError e, std::string_view message = {});

// A JSON answer with `Cache-Control: no-store` (dynamic answers are never cached).
Response jsonResponse(int status, std::string body);

}  // namespace orlune::http
