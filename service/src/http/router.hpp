// Maps requests to handlers: the "/api/" paths by exact path and method, everything else to
// the web app. Also the one place every answer passes before it is written (CORS, common
// headers, HEAD).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/cors.hpp"
#include "http/message.hpp"

namespace orlune::http {

using Handler = std::function<Response(const Request&)>;

// Where a handler runs: on the connection's own I/O thread (answers held in memory), or on
// the worker pool (anything that may wait on the store), so a slow call never holds up
// the connections that share its I/O thread.
enum class Work { Inline, Worker };

// Bodies of the calls that take a small JSON object (an update check, a sign-in, a
// feedback of 1,000 characters even when every one is sent as a \uXXXX escape).
inline constexpr std::size_t kSmallBodyBytes = 16u << 10;

// How much request body a route reads, and for how long. Every route takes the small
// default unless it names its own when it is added; a route that takes more, such as the
// cloud copy, passes its limit:
//   router.add(Method::Post, "/api/mine/data", handler, Work::Worker, BodyLimit{1u << 20});
// A larger body is refused with 413 before it is read; the server also keeps all bodies
// being read together within one memory budget (503 beyond it).
struct BodyLimit {
  std::size_t maxBytes = kSmallBodyBytes;
  std::chrono::milliseconds timeout{0};  // whole body; zero takes the server's --body-timeout
};

class Router {
 public:
  explicit Router(CorsPolicy cors) : cors_(std::move(cors)) {}

  // Registers `handler` for `method` on `path`. A GET route also answers HEAD.
  void add(Method method, std::string path, Handler handler, Work work = Work::Inline,
           BodyLimit body = {});
  // Answers GET and HEAD outside "/api/" (the web app's files).
  void setSiteHandler(Handler handler) { site_ = std::move(handler); }

  struct Dispatch {
    const Handler* handler = nullptr;  // set unless `immediate` holds the answer
    Work work = Work::Inline;
    std::optional<Response> immediate;  // 404, 405, preflight
  };
  Dispatch dispatch(const Request& request) const;

  // The body limit of the route that will answer a request, known from its head alone.
  // Paths without a route, other methods and the web app's files get the small default.
  BodyLimit bodyLimit(const Request& head) const;
  // The largest limit of any route (what a body may need before its route is known).
  std::size_t largestBodyLimit() const { return largestBody_; }

  // Runs the handler that dispatch chose, turning an escaped exception into a 500.
  static Response run(const Handler& handler, const Request& request);

  // Applied to every answer, also to errors made by the server itself.
  void finish(const Request& request, Response& response) const;

  // Convenience for tests and the fuzz harness: dispatch, run and finish in one call.
  Response handle(const Request& request) const;

 private:
  struct Route {
    Method method;
    Handler handler;
    Work work;
    BodyLimit body;
  };
  std::unordered_map<std::string, std::vector<Route>> routes_;
  Handler site_;
  CorsPolicy cors_;
  std::size_t largestBody_ = kSmallBodyBytes;
};

bool isApiPath(std::string_view path);

}  // namespace orlune::http
