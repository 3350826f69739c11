// Maps requests to handlers: the "/api/" paths by exact path and method, everything else to
// the web app. Also the one place every answer passes before it is written (CORS, common
// headers, HEAD).
#pragma once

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

class Router {
 public:
  explicit Router(CorsPolicy cors) : cors_(std::move(cors)) {}

  // Registers `handler` for `method` on `path`. A GET route also answers HEAD.
  void add(Method method, std::string path, Handler handler, Work work = Work::Inline);
  // Answers GET and HEAD outside "/api/" (the web app's files).
  void setSiteHandler(Handler handler) { site_ = std::move(handler); }

  struct Dispatch {
    const Handler* handler = nullptr;  // set unless `immediate` holds the answer
    Work work = Work::Inline;
    std::optional<Response> immediate;  // 404, 405, preflight
  };
  Dispatch dispatch(const Request& request) const;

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
  };
  std::unordered_map<std::string, std::vector<Route>> routes_;
  Handler site_;
  CorsPolicy cors_;
};

bool isApiPath(std::string_view path);

}  // namespace orlune::http
