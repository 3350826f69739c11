// Every failure the service reports, and the one place that turns it into an HTTP answer:
// {"ok": false, "error": <code>, "message": <text for the user>}.
#pragma once

#include <string>
#include <string_view>

#include "core/json.hpp"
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
  // Accounts and sessions.
  Unauthorized,     // no session token
  SessionExpired,   // a token that is unknown, revoked or expired
  TokenMismatch,    // a token of another user than the id the call names
  IdTaken,          // a device announcing an id that another device holds
  AccountRequired,  // a guest asking for what needs an account (the cloud copy)
  InvalidUsername,
  UsernameSet,  // "bind" on an id that has an account already
  UsernameTaken,
  NoUsername,  // rename or password change without a user name
  PasswordTooShort,
  PasswordTooLong,
  WeakPassword,
  WrongPassword,      // sign-in or password change with a wrong password
  InvalidCredential,  // password reset with a wrong user name or account digits
  CaptchaInvalid,     // wrong, used or expired captcha
  TooManyAttempts,    // throttled (with Retry-After)
  NotBound,
  LastSignIn,      // unbinding the only way left to sign in
  WechatConflict,  // the WeChat identity is bound to another account
  DouyinConflict,
  CodeInvalid,          // a provider sign-in code that is used, expired or refused
  TicketInvalid,        // a re-bind ticket that is unknown, used, expired or someone else's
  ProviderUnavailable,  // the provider did not answer as it should
  ProviderNotConfigured,
  UnknownKind,   // a cloud item name that is not one of the fourteen
  ItemTooLarge,  // a cloud item over its limit
};

struct ErrorInfo {
  int status;
  std::string_view code;     // machine-readable, lower case words ("invalid body")
  std::string_view message;  // shown to the user by the app where it shows service texts
};

ErrorInfo errorInfo(ApiError e);

// The JSON error answer; `message` replaces the default text when not empty.
Response errorResponse(ApiError e, std::string_view message = {});
// The same with further members in the answer object (`extra` is an object).
Response errorResponse(ApiError e, std::string_view message, Json extra);

// A JSON answer with `Cache-Control: no-store` (dynamic answers are never cached).
Response jsonResponse(int status, std::string body);

}  // namespace orlune::http
