/*
 * Checks the app's configuration record and serves it from memory. checkClientConfig compares each
 * interface text with a table of known names and shapes; wrong shapes become problems, while
 * unknown names become notes only. ClientConfigHandler does no checking of its own, so the check
 * has to come before it is constructed. It turns the record into a response once, and each request
 * is answered from that.
 */
#include "handlers/client_config.hpp"

#include <algorithm>

#include "core/json_check.hpp"
#include "handlers/common.hpp"

namespace orlune::handlers {
namespace {

enum class Shape { Text, TextObject, TextList, TourList };

struct Member {
  std::string_view name;
  Shape shape;
};

// A new interface text needs an entry here; without one it is merely noted as unknown and its
// shape goes unchecked.
constexpr Member kTextMembers[] = {
    {"brand", Shape::TextObject},  {"shareWatermark", Shape::Text}, {"dataMgmtNotice", Shape::Text},
    {"footer", Shape::Text},       {"footerHtml", Shape::Text},     {"guide", Shape::TextObject},
    {"tour", Shape::TourList},     {"alarmHint", Shape::Text},      {"rateHint", Shape::Text},
    {"settingsHint", Shape::Text}, {"pomodoro", Shape::TextList},   {"readEmpty", Shape::Text},
    {"planEmpty", Shape::Text},    {"seo", Shape::TextObject},
};

bool textOrNull(const OrderedJson& v) {
  return v.is_string() || v.is_null();
}

// Iterating visits the values of an object as well as the entries of a list, so this serves both.
// An empty one passes.
bool allTexts(const OrderedJson& v, bool (*ok)(const OrderedJson&)) {
  return std::all_of(v.begin(), v.end(), ok);
}

// The object test must come first, since value() throws on other types. A missing member reads as
// null, so {} passes while {"title": 5} does not.
bool tourEntry(const OrderedJson& v) {
  return v.is_object() && textOrNull(v.value("title", OrderedJson())) &&
         textOrNull(v.value("text", OrderedJson()));
}

std::string_view shapeWords(Shape s) {
  switch (s) {
    case Shape::Text: return "a text";
    case Shape::TextObject: return "an object of texts";
    case Shape::TextList: return "a list of texts";
    case Shape::TourList: return "a list of {\"title\", \"text\"} objects";
  }
  return "";
}

bool fits(const OrderedJson& v, Shape s) {
  // Null fits every shape, so it is settled before the switch. For a list of texts, ["a", null]
  // fits and a bare "a" does not.
  if (v.is_null()) return true;
  switch (s) {
    case Shape::Text: return v.is_string();
    case Shape::TextObject: return v.is_object() && allTexts(v, textOrNull);
    case Shape::TextList: return v.is_array() && allTexts(v, textOrNull);
    case Shape::TourList: return v.is_array() && allTexts(v, tourEntry);
  }
  return false;
}

}  // namespace

std::vector<std::string> checkClientConfig(const OrderedJson& config,
                                           std::vector<std::string>& notes) {
  std::vector<std::string> out;
  if (!config.is_object()) return {"must be an object (the configuration record, with \"texts\")"};
  MemberCheck check(config, "configuration", out);
  // The returned pointers are not needed: the calls are made for the problems they add to the
  // list.
  check.text("guideMdHtml", Need::Optional);
  check.text("algoMdHtml", Need::Optional);
  for (auto it = config.begin(); it != config.end(); ++it)
    if (it.key() != "texts" && it.key() != "guideMdHtml" && it.key() != "algoMdHtml")
      notes.push_back("configuration member " + inQuotes(it.key()) + " is not one the app reads");
  auto texts = config.find("texts");
  // A record without "texts" is complete. One where it is null is not: null is accepted for the
  // texts inside, not for the object that holds them.
  if (texts == config.end()) return out;
  if (!texts->is_object()) {
    out.push_back("\"texts\" must be an object");
    return out;
  }
  for (auto it = texts->begin(); it != texts->end(); ++it) {
    auto known = std::find_if(std::begin(kTextMembers), std::end(kTextMembers),
                              [&](const Member& m) { return m.name == it.key(); });
    if (known == std::end(kTextMembers)) {
      notes.push_back("text " + inQuotes(it.key()) + " is not one the app shows");
    } else if (!fits(*it, known->shape)) {
      out.push_back("text " + inQuotes(it.key()) + " must be " +
                    std::string(shapeWords(known->shape)) + ", or null");
    }
  }
  return out;
}

// The nested braces build an object, not a list, because each inner pair begins with a string.
ClientConfigHandler::ClientConfigHandler(const OrderedJson& config)
    : resource_(dumpJson(OrderedJson{{"ok", true}, {"config", config}}),
                "application/json; charset=utf-8", "no-cache", true) {}

http::Response ClientConfigHandler::operator()(const http::Request& request) const {
  if (!productAccepted(request)) return http::errorResponse(http::ApiError::UnknownProduct);
  return resource_.respond(request);
}

}  // namespace orlune::handlers
