/*
 * Answers a request in steps: dispatch either fills immediate or points to a handler, run calls
 * that handler, and finish adds the common headers. Handler pointers lead into routes_ or site_,
 * so registration has to be over before requests are dispatched. Lookups only read the tables, and
 * the first route with a matching method wins.
 */
#include "http/router.hpp"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "http/errors.hpp"

namespace orlune::http {

bool isApiPath(std::string_view path) {
  return path.starts_with("/api/");
}

void Router::add(Method method, std::string path, Handler handler, Work work, BodyLimit body) {
  // Starts at the small default, so a route with a smaller limit does not lower it.
  largestBody_ = std::max(largestBody_, body.maxBytes);
  routes_[std::move(path)].push_back(Route{method, std::move(handler), work, body});
}

BodyLimit Router::bodyLimit(const Request& head) const {
  if (!isApiPath(head.path)) return {};
  auto it = routes_.find(head.path);
  if (it == routes_.end()) return {};
  // Same HEAD to GET mapping as in dispatch, so the limit belongs to the route that will answer.
  Method wanted = head.method == Method::Head ? Method::Get : head.method;
  for (const Route& r : it->second)
    if (r.method == wanted) return r.body;
  return {};
}

Router::Dispatch Router::dispatch(const Request& request) const {
  Dispatch d;
  if (!isApiPath(request.path)) {
    if (site_ && (request.method == Method::Get || request.method == Method::Head)) {
      d.handler = &site_;
      return d;
    }
    if (!site_) {
      d.immediate = errorResponse(ApiError::NotFound);
      return d;
    }
    d.immediate = errorResponse(ApiError::MethodNotAllowed);
    d.immediate->set("Allow", "GET, HEAD");
    return d;
  }
  // Comes before the path lookup, so OPTIONS on an unregistered API path also goes to cors_
  // instead of getting a 404.
  if (request.method == Method::Options) {
    d.immediate = cors_.preflight(request);
    return d;
  }
  auto it = routes_.find(request.path);
  if (it == routes_.end()) {
    d.immediate = errorResponse(ApiError::NotFound);
    return d;
  }
  Method wanted = request.method == Method::Head ? Method::Get : request.method;
  // Collected while searching and used only if no method matches: GET and POST routes give "GET,
  // HEAD, POST, OPTIONS".
  std::string allow;
  for (const Route& r : it->second) {
    if (r.method == wanted) {
      d.handler = &r.handler;
      d.work = r.work;
      return d;
    }
    if (!allow.empty()) allow += ", ";
    allow += methodName(r.method);
    if (r.method == Method::Get) allow += ", HEAD";
  }
  d.immediate = errorResponse(ApiError::MethodNotAllowed);
  d.immediate->set("Allow", allow + ", OPTIONS");
  return d;
}

// Exceptions stop here because the server's I/O and worker threads do not catch them; the text
// goes to the log, not into the answer.
Response Router::run(const Handler& handler, const Request& request) {
  try {
    return handler(request);
  } catch (const std::exception& e) {
    spdlog::error("{} {} failed: {}", methodName(request.method), request.path, e.what());
  } catch (...) {
    spdlog::error("{} {} failed with an unknown error", methodName(request.method), request.path);
  }
  return errorResponse(ApiError::Internal);
}

void Router::finish(const Request& request, Response& response) const {
  if (isApiPath(request.path)) cors_.decorate(request, response);
  response.set("X-Content-Type-Options", "nosniff");
  if (request.method == Method::Head) response.omitBody = true;
}

Response Router::handle(const Request& request) const {
  Dispatch d = dispatch(request);
  Response r = d.immediate ? std::move(*d.immediate) : run(*d.handler, request);
  finish(request, r);
  return r;
}

}  // namespace orlune::http
