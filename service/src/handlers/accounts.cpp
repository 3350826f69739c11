/*
 * Answers the account calls: guest registration, password sign-in, WeChat and Douyin sign-in, the
 * cloud copy, notices and feedback. Calls that act for a known user take the id from the body or
 * query and have `authorise` match it with the session of the bearer token before they touch that
 * user's data. The sign-in paths end in `issue`, which stores a token's hash and sends the token
 * itself. Sessions, failure counts, captchas, used codes and tickets live in the store, so the
 * handlers keep nothing between calls.
 */
#include "handlers/accounts.hpp"

#include <array>
#include <ctime>

#include <spdlog/spdlog.h>

#include "core/product.hpp"
#include "core/text.hpp"
#include "handlers/captcha.hpp"
#include "handlers/common.hpp"
#include "http/errors.hpp"
#include "http/negotiation.hpp"

namespace orlune::handlers {
namespace {

using http::ApiError;
using http::Request;
using http::Response;
using store::Millis;
using store::StoreStatus;

// `isCloudKind` matches these names exactly, case included. Keep the array size equal to the
// number of names: a larger size would leave empty entries at the end, and "" would then pass as a
// kind.
constexpr std::array<std::string_view, 14> kCloudKinds = {"schedule",
                                                          "tasks",
                                                          "alarms",
                                                          "taskCheck",
                                                          "reading",
                                                          "milestoneDone",
                                                          "shortTermMilestones",
                                                          "readingPlans",
                                                          "plans",
                                                          "planLogs",
                                                          "profile",
                                                          "companion",
                                                          "recipe",
                                                          "companionHistory"};

// Counted in characters, so 32 three-byte characters, 96 bytes, still fit.
constexpr std::size_t kMaxUsernameChars = 32;
constexpr std::size_t kMaxPasswordBytes = 256;  // what a sign-in takes at most
// 8 MiB, or 8388608 bytes, for the whole request; `pushData` checks the size of each item apart.
constexpr std::size_t kCloudCopyBodyBytes = 8u << 20;
constexpr std::size_t kMaxFeedbackChars = 2000;
constexpr std::size_t kMaxContactChars = 100;
constexpr std::size_t kMaxCodeBytes = 512;
constexpr std::size_t kMaxPlatformBytes = 32;
constexpr int kNotificationsShown = 100;

// Characters, not bytes, of a UTF-8 text (the parser has checked the encoding).
std::size_t charCount(std::string_view s) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
  // characters: "计划1" has 7 bytes and gives 3.
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// White space at both ends goes, as the app trims what it sends.
std::string trimmed(std::string_view s) {
  // Unlike `trimSpace`, this takes line breaks too.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Control characters go (but line breaks and tabs when `keepLines`): a stored text is
// shown to people, and a NUL cannot be stored in every database.
std::string withoutControls(std::string_view s, bool keepLines) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // Without the cast, a signed `char` would make the bytes of multi-byte characters negative,
    // and they would be dropped as if below 0x20.
    auto u = static_cast<unsigned char>(c);
    bool line = c == '\n' || c == '\t' || c == '\r';
    if ((u >= 0x20 && u != 0x7F) || (keepLines && line)) out += c;
  }
  return out;
}

// At most `maxBytes` bytes of a UTF-8 text, cut between characters, never inside one.
std::string cutAtChar(std::string s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  // `s[end]` exists because the text is longer than `maxBytes`. Example: three-byte characters cut
  // at 64 have a continuation byte there, so `end` steps back to the lead byte at 63 and 21
  // characters remain.
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  s.resize(end);
  return s;
}

// A name with a control character is refused, not cleaned as nicknames and feedback are, so nobody
// ends up with a name other than the one they sent.
bool hasControl(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// An error that carries extra members, such as the conflict in `providerLogin`, calls
// `http::errorResponse` directly.
Response fail(ApiError e, std::string_view message = {}) {
  return http::errorResponse(e, message);
}

// `body` must be a JSON object, since a member is added to it; a call with nothing to report
// passes `Json::object()`.
Response ok(Json body) {
  body["ok"] = true;
  return http::jsonResponse(200, dumpJson(body));
}

// Handlers give this answer when a store call fails, which keeps an outage apart from a missing
// user or an ended session.
Response storeDown() {
  return fail(ApiError::StoreUnavailable);
}

// The password rule of the app: 6 to 20 characters with a Latin letter and a digit.
std::optional<ApiError> passwordProblem(const std::string& password) {
  // Length is judged first and in characters: "abc12" is too short, "abcdef" is weak for want of a
  // digit. Other characters are allowed and count towards the length.
  std::size_t n = charCount(password);
  if (n < 6) return ApiError::PasswordTooShort;
  if (n > 20) return ApiError::PasswordTooLong;
  bool letter = false, digit = false;
  for (char c : password) {
    letter |= (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    digit |= c >= '0' && c <= '9';
  }
  if (!letter || !digit) return ApiError::WeakPassword;
  return std::nullopt;
}

// Expects a trimmed name, as outer spaces would count towards the 3 characters.
bool usernameFits(const std::string& name) {
  std::size_t n = charCount(name);
  return n >= 3 && n <= kMaxUsernameChars && !hasControl(name);
}

std::string isoTime(Millis ms) {
  // The division drops the milliseconds: 1500 becomes 1970-01-01T00:00:01Z. `gmtime_r` fills the
  // local `tm`, where `gmtime` may share one buffer between threads.
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return out;
}

// Reduces the client's platform to a short word: "" when it is absent or not a text, "other" when
// it is longer than 32 bytes or has characters outside a-z, 0-9, "-" and "_". "Windows" becomes
// "other" because of its capital.
std::string platformWord(const Json& body) {
  auto it = body.find("platform");
  if (it == body.end() || !it->is_string()) return "";
  std::string p = it->get<std::string>();
  if (p.size() > kMaxPlatformBytes) return "other";
  for (char c : p)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return "other";
  return p;
}

// The members a call reads, each checked for presence and type.
class Members {
 public:
  // Keeps a reference, so the parsed body must outlive this object.
  explicit Members(const Json& body) : body_(body) {}
  // A text member; records the first problem.
  std::string text(const char* key, std::size_t maxBytes, bool required = true) {
    auto it = body_.find(key);
    // null counts as absent. An absent optional member gives "" without a problem, but one of the
    // wrong type or over the limit is a problem all the same.
    if (it == body_.end() || it->is_null()) {
      if (required && !problem_) problem_ = std::string("缺少 ") + key;
      return {};
    }
    if (!it->is_string()) {
      if (!problem_) problem_ = std::string(key) + " 须为文本";
      return {};
    }
    const std::string& v = it->get_ref<const std::string&>();
    if (v.size() > maxBytes) {
      if (!problem_) problem_ = std::string(key) + " 过长";
      return {};
    }
    return v;
  }
  // Ask this after reading the members and before using them: a "" from `text` may stand for a
  // member that was refused.
  const std::optional<std::string>& problem() const { return problem_; }

 private:
  const Json& body_;
  std::optional<std::string> problem_;
};

}  // namespace

bool isCloudKind(std::string_view kind) {
  for (auto k : kCloudKinds)
    if (k == kind) return true;
  return false;
}

// Wall-clock time, not a steady clock: expiry times are kept in the store and must mean the same
// after a restart or in another process.
Millis nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Holds the handlers and what they share. Working data stays in locals, and no handler assigns to
// these members, so calls on several threads do not mix.
struct Accounts::Impl {
  store::Store& store;
  AccountSettings settings;
  // Gives the time for expiry, throttling and stored dates alike, so a replaced clock moves them
  // all together.
  std::function<Millis()> clock;
  PasswordHasher hasher;
  HttpFetch fetch;

  // Members are initialised in the order of their declaration. `hasher` and `fetch` read
  // `settings` and not `a`, which has been moved from by then, so `settings` must stay declared
  // before them. An empty `c` falls back to `nowMillis`.
  Impl(store::Store& s, AccountSettings a, std::function<Millis()> c)
      : store(s),
        settings(std::move(a)),
        clock(c ? std::move(c) : nowMillis),
        hasher(settings.passwordHashesAtOnce),
        fetch(curlFetch(settings.oauth.timeoutMs)) {}

  // ---- the caller's identity ----

  struct Caller {
    std::string anonId;
    // The store finds the session by this hash; `signOut` revokes with it.
    std::string tokenHash;
  };

  // Returns the token, or "" for another scheme. The scheme's name is matched in any case. "Bearer
  // " without a token is trimmed to 6 characters, fails the length test and gives "" as well.
  static std::string bearer(const Request& r) {
    std::string_view h = trimSpace(r.header("authorization"));
    if (h.size() < 7 || !equalsNoCase(h.substr(0, 7), "bearer ")) return {};
    return std::string(trimSpace(h.substr(7)));
  }

  // The session of the request's token, when it is valid (not revoked, not expired).
  std::variant<Caller, Response> session(const Request& r) {
    std::string token = bearer(r);
    if (token.empty()) return fail(ApiError::Unauthorized);
    // `issue` makes tokens of 43 characters, so one above 128 cannot be valid and is refused
    // before it costs a hash and a lookup.
    if (token.size() > 128) return fail(ApiError::SessionExpired);
    std::string hash = sha256Hex(token);
    auto s = store.session(hash);
    if (!s.ok()) return storeDown();
    // An expiry equal to the current time already counts as over.
    if (!s.value || s.value->expiresAt <= clock()) return fail(ApiError::SessionExpired);
    return Caller{s.value->anonId, hash};
  }

  // The session, which must speak for `anonId`.
  std::variant<Caller, Response> authorise(const Request& r, const std::string& anonId) {
    // A token can be valid and still belong to another id; without this comparison the id in the
    // request could name someone else's account. When `session` fails, `c` is null and its error
    // passes through.
    auto s = session(r);
    if (auto* c = std::get_if<Caller>(&s); c && c->anonId != anonId)
      return fail(ApiError::TokenMismatch);
    return s;
  }

  // A new token for `anonId`, added to `answer` (member and header).
  Response issue(const std::string& anonId, const std::string& device, Json answer) {
    // The plain token leaves in this answer and is not stored, so a client that loses it has to
    // sign in again.
    std::string token = randomToken();
    Millis now = clock();
    store::Session s{anonId, device, now + settings.sessionLifetime};
    // Stored before the answer is built: a client must not receive a token that the store does not
    // know.
    if (store.addSession(sha256Hex(token), s, now) != StoreStatus::Ok) return storeDown();
    answer["ok"] = true;
    answer["sessionToken"] = token;
    answer["sessionExpiresAt"] = s.expiresAt;
    Response r = http::jsonResponse(200, dumpJson(answer));
    r.set("X-Session-Token", token);
    return r;
  }

  // ---- throttling ----

  std::optional<Response> throttled(std::initializer_list<std::string> keys) {
    Millis now = clock();
    Millis until = 0;
    for (const auto& k : keys) {
      auto r = store.lockedUntil(k, now);
      if (!r.ok()) return storeDown();
      // The latest end wins, since the caller has to wait for all the keys.
      until = std::max(until, r.value);
    }
    if (until == 0) return std::nullopt;
    Response resp = fail(ApiError::TooManyAttempts);
    // Rounds up to whole seconds: 1500 ms left give (1500 + 999) / 1000 = 2, and 1 ms gives 1.
    // Rounding down would invite the client back while the lock still holds.
    resp.set("Retry-After", std::to_string((until - now + 999) / 1000));
    return resp;
  }

  // Best effort: when the store cannot count, the handler still gives its answer. Registrations,
  // captchas and feedback are counted through it as well, though they are no failures. The log
  // line leaves out the key, which may hold a user name or an address.
  void countFailure(const std::string& key, const store::ThrottleRule& rule) {
    if (store.addFailure(key, rule, clock()).status != StoreStatus::Ok)
      spdlog::warn("a failed attempt was not counted: the store is unavailable");
  }

  // ---- request bodies ----

  using Body = std::variant<Json, Response>;
  static Body body(const Request& r) {
    auto b = jsonObjectBody(r);
    if (auto* e = std::get_if<ApiError>(&b)) return fail(*e);
    return std::move(std::get<Json>(b));
  }

  // The id the call names: a member of the body, or the query's `anonId`.
  static std::optional<std::string> anonIdOf(const Json* body, const Request& r) {
    // When there is a body, the query is not consulted, even if the member is missing. A text
    // without the form of an id gives nothing, so callers need not check it again.
    std::optional<std::string> id;
    if (body) {
      auto it = body->find("anonId");
      if (it != body->end() && it->is_string()) id = it->get<std::string>();
    } else {
      id = http::queryParam(r.query, "anonId");
    }
    if (!id || !isAnonId(*id)) return std::nullopt;
    return id;
  }

  static Response badId() { return fail(ApiError::InvalidBody, "anonId 须为 8 位设备编号"); }

  // ---- calls ----

  Response registerDevice(const Request& r) {
    auto b = body(r);
    // The pattern of the handlers here: a step returns a variant, and a `Response` in it is the
    // finished error answer to pass on.
    if (auto* e = std::get_if<Response>(&b)) return std::move(*e);
    const Json& q = std::get<Json>(b);
    auto id = anonIdOf(&q, r);
    if (!id) return badId();
    // A missing `product` is accepted; another name or another type is refused.
    if (auto p = q.find("product"); p != q.end() && (!p->is_string() || *p != kProduct))
      return fail(ApiError::UnknownProduct);
    // A new guest has no proven identity yet, so the peer address is what can be counted.
    std::string addrKey = "register-addr:" + r.peer;
    // A known id: a device announcing itself again proves it with its token.
    if (!bearer(r).empty()) {
      // This branch creates no guest and does not count against the address; it adds one more
      // session.
      auto s = authorise(r, *id);
      if (auto* e = std::get_if<Response>(&s)) return std::move(*e);
      return issue(*id, *id, Json::object());
    }
    if (auto t = throttled({addrKey})) return std::move(*t);
    auto created = store.createGuest(*id, platformWord(q), clock());
    if (!created.ok()) return storeDown();
    // The id exists and no token came with the request, so nothing shows that the caller owns it.
    if (!created.value) return fail(ApiError::IdTaken);
    countFailure(addrKey, settings.registerPerAddress);  // guests per address are counted
    return issue(*id, *id, Json::object());
  }

  // Gives the user behind the token a name and a password. Name, password rule and session are
  // checked before `hash`, which occupies a hashing slot and much memory, so a request that is
  // refused for them does not take one.
  Response bind(const Request& r) {
    auto b = body(r);
    if (auto* e = std::get_if<Response>(&b)) return std::move(*e);
    const Json& q = std::get<Json>(b);
    auto id = anonIdOf(&q, r);
    if (!id) return badId();
    Members m(q);
    // 1024 limits the bytes of the raw member; `usernameFits` then applies the limit in characters
    // to the trimmed name.
    std::string name = trimmed(m.text("username", 1024));
    // `login`, `changePassword` and `resetPassword` trim in the same way. Changing one of them
    // alone would shut out people who type outer white space with their password.
    std::string password = trimmed(m.text("password", kMaxPasswordBytes));
    if (m.problem()) return fail(ApiError::InvalidBody, *m.problem());
    if (!usernameFits(name)) return fail(ApiError::InvalidUsername);
    if (auto p = passwordProblem(password)) return fail(*p);
    auto s = authorise(r, *id);
    if (auto* e = std::get_if<Response>(&s)) return std::move(*e);
    std::string hash = hasher.hash(password);
    // An empty hash means that hashing failed. Stored, it would make an account whose password
    // never verifies.
    if (hash.empty()) return fail(ApiError::Busy);
    auto outcome = store.bindUsername(*id, name, hash);
    if (!outcome.ok()) return storeDown();
    switch (outcome.value) {
      case store::BindOutcome::Ok: return ok({{"username", name}});
      case store::BindOutcome::NoUser: return fail(ApiError::SessionExpired);
      case store::BindOutcome::UsernameSet: return fail(ApiError::UsernameSet);
      case store::BindOutcome::UsernameTaken: return fail(ApiError::UsernameTaken);
    }
    // Reached when the value is none of the cases, for instance after an outcome is added to the
    // enum but not here.
    return fail(ApiError::Internal);
  }

  // Signs in by user name and password. Name and address are throttled side by side: one bounds
  // guesses at a name from many addresses, the other guesses at many names from one address.
  Response login(const Request& r) {
    auto b = body(r);
    if (auto* e = std::get_if<Response>(&b)) return std::move(*e);
    const Json& q = std::get<Json>(b);
    Members m(q);
    std::string name = trimmed(m.text("username", 1024));
    std::string password = trimmed(m.text("password", kMaxPasswordBytes));
    if (m.problem()) return fail(ApiError::InvalidBody, *m.problem());
    // `Members` accepts a member that is present but blank, so the trimmed texts are tested here.
    if (name.empty() || password.empty()) return fail(ApiError::InvalidBody, "请输入用户名和密码");
    std::string userKey = "login-user:" + name, addrKey = "login-addr:" + r.peer;
    if (auto t = throttled({userKey, addrKey})) return std::move(*t);
    auto user = store.userByUsername(name);
    if (!user.ok()) return storeDown();
    // An unknown name costs the same hashing as a wrong password and answers the same.
    bool good = user.value ? hasher.verify(user.value->passwordHash, password)
                           : (hasher.verifyNothing(password), false);
    // Failures are counted for names that do not exist too, so a lock does not reveal whether a
    // name is taken.
    if (!good) {
      countFailure(userKey, settings.loginPerUser);
      countFailure(addrKey, settings.loginPerAddress);
      return fail(ApiError::WrongPassword);
    }
    // The address keeps its count; otherwise signing in to one's own account would wipe the
    // failures made on other names.
    store.clearFailures(userKey);
    // The device comes from the body's id, or else from the header. No token proves it, so it is
    // just recorded with the session and grants nothing here; a text without the form of an id
    // becomes "".
    std::string device = anonIdOf(&q, r).value_or(std::string(r.header("x-anon-id")));
    if (!isAnonId(device)) device.clear();
    // `good` is true only when a user was found, so `user.value` can be dereferenced.
    const store::User& u = *user.value;
    return issue(
        u.anonId, device,
        {{"anonId", u.anonId}, {"numId", std::to_string(u.numId)}, {"username", u.username}});
  }

  // The account as its owner sees it. The invite code is the anonymous id itself, and the provider
  // ids are not sent, just whether they are set.
  Json accountJson(const store::User& u) {
    Json j = {{"anonId", u.anonId},
              {"numId", std::to_string(u.numId)},
              {"createdAt", u.createdAt},
              {"inviteCode", u.anonId},
              {"username", u.username},
              {"wxNick", u.wxNick},
              {"dyNick", u.dyNick},
              {"wxBound", !u.wxId.empty()},
              {"douyinBound", !u.dyId.empty()}};
    return j;
  }

  // GET calls: the id from the query, checked against the token.
  std::variant<std::string, Response> getCaller(const Request& r) {
    auto id = anonIdOf(nullptr, r);
    if (!id) return badId();
    auto s = authorise(r, *id);
    if (auto* e = std::get_if<Response>(&s)) return std::move(*e);
    return *id;
  }

  // POST calls: the body and the id in it, checked against the token.
  struct Posted {
    Json body;
    std::string anonId;
    std::string tokenHash;
  };
  std::variant<Posted, Response> postCaller(const Request& r) {
    auto b = body(r);
    if (auto* e = std::get_if<Response>(&b)) return std::move(*e);
    // The body is moved out because it travels on in `Posted`; from here on `q` must be read, not
    // `b`.
    Json q = std::move(std::get<Json>(b));
    auto id = anonIdOf(&q, r);
    if (!id) return badId();
    auto s = authorise(r, *id);
    if (auto* e = std::get_if<Response>(&s)) return std::move(*e);
    return Posted{std::move(q), *id, std::get<Caller>(s).tokenHash};
  }

  Response sync(const Request& r) {
    auto c = getCaller(r);
    if (auto* e = std::get_if<Response>(&c)) return std::move(*e);
    auto user = store.userByAnonId(std::get<std::string>(c));
    if (!user.ok()) return storeDown();
    // A session whose user is not found is answered like an expired one.
    if (!user.value) return fail(ApiError::SessionExpired);
    return ok(accountJson(*user.value));
  }

  // Changes a name that exists; a user without one gets `NoUsername` and goes through `bind`.
  // Whether the new name is free is left to `store.rename`, since a lookup here could be overtaken
  // by another request.
  Response rename(const Request& r) {
    auto c = postCaller(r);
    if (auto* e = std::get_if<Response>(&c)) return std::move(*e);
    Posted& p = std::get<Posted>(c);
    Members m(p.body);
    std::string name = trimmed(m.text("username", 1024));
    if (m.problem()) return fail(ApiError::InvalidBody, *m.problem());
    if (!usernameFits(name)) return fail(ApiError::InvalidUsername);
    auto outcome = store.rename(p.anonId, name);
    if (!outcome.ok()) return storeDown();
    switch (outcome.value) {
      case store::RenameOutcome::Ok: return ok({{"username", name}});
      case store::RenameOutcome::NoUser: return fail(ApiError::SessionExpired);
      case store::RenameOutcome::NoUsername: return fail(ApiError::NoUsername);
      case store::RenameOutcome::UsernameTaken: return fail(ApiError::UsernameTaken);
    }
    return fail(ApiError::Internal);
  }

  // Asks for the current password besides the token, so holding an open session is not enough to
  // change it.
  Response changePassword(const Request& r) {
    auto c = postCaller(r);
    if (auto* e = std::get_if<Response>(&c)) return std::move(*e);
    Posted& p = std::get<Posted>(c);
    Members m(p.body);
    std::string current = trimmed(m.text("currentPwd", kMaxPasswordBytes));
    std::string next = trimmed(m.text("newPwd", kMaxPasswordBytes));
    if (m.problem()) return fail(ApiError::InvalidBody, *m.problem());
    if (auto problem = passwordProblem(next)) return fail(*problem);
    auto user = store.userByAnonId(p.anonId);
    if (!user.ok()) return storeDown();
    if (!user.value) return fail(ApiError::SessionExpired);
    if (user.value->username.empty()) return fail(ApiError::NoUsername);
    // The same key as in `login`: wrong passwords given here and there add up, so this call offers
    // no second set of tries.
    std::string userKey = "login-user:" + user.value->username;
    if (auto t = throttled({userKey})) return std::move(*t);
    if (!hasher.verify(user.value->passwordHash, current)) {
      countFailure(userKey, settings.loginPerUser);
      return fail(ApiError::WrongPassword, "当前密码错误");
    }
    std::string hash = hasher.hash(next);
    if (hash.empty()) return fail(ApiError::Busy);
    // Every session of the account ends; the caller gets a new one.
    if (store.setPassword(p.anonId, hash, "") != StoreStatus::Ok) return storeDown();
    // Must follow `setPassword`, or the new session would end together with the old ones.
    return issue(p.anonId, p.anonId, Json::object());
  }

  Response captcha(const Request& r) {
    std::string addrKey = "captcha-addr:" + r.peer;
    if (auto t = throttled({addrKey})) return std::move(*t);
    // Counted before the picture is drawn, because the work and the stored entry arise whether or
    // not the captcha is ever answered.
    countFailure(addrKey, {120, 5 * 60 * 1000, 5 * 60 * 1000});
    CaptchaPicture pic = makeCaptcha();
    std::string token = randomToken(16);
    Millis now = clock();
    // The answer stays in the store under the token's hash. The client gets the token and the
    // picture, and sends the token back with its answer to `resetPassword`.
    if (store.addCaptcha(sha256Hex(token), pic.answer, now + settings.captchaLifetime, now) !=
        StoreStatus::Ok)
      return storeDown();
    return ok({{"token", token}, {"svg", pic.svg}});
  }

  // Sets a new password for someone who cannot sign in, on a solved captcha and the last four
  // digits of the account number. Members, password rule and throttle come before the captcha is
  // taken, so a mistake there does not cost the person a captcha. No session is issued; a sign-in
  // has to follow.
  Response resetPassword(const Request& r) {
    auto b = body(r);
    if (auto* e = std::get_if<Response>(&b)) return std::move(*e);
    const Json& q = std::get<Json>(b);
    Members m(q);
    std::string name = trimmed(m.text("username", 1024));
    std::string digits = trimmed(m.text("numLast4", 16));
    std::string next = trimmed(m.text("newPwd", kMaxPasswordBytes));
    std::string token = m.text("captchaToken", 128);
    std::string answer = trimmed(m.text("captchaAnswer", 16));
    if (m.problem()) return fail(ApiError::InvalidBody, *m.problem());
    if (auto problem = passwordProblem(next)) return fail(*problem);
    std::string userKey = "reset-user:" + name, addrKey = "reset-addr:" + r.peer;
    if (auto t = throttled({userKey, addrKey})) return std::move(*t);
    // The captcha is used up by this attempt whatever follows.
    auto expected = store.takeCaptcha(sha256Hex(token), clock());
    if (!expected.ok()) return storeDown();
    // Letter case does not matter. The failure counts against the address and not the name, so
    // requests without a solved captcha cannot lock the reset of somebody's account.
    if (!expected.value || !equalsNoCase(*expected.value, answer)) {
      countFailure(addrKey, settings.loginPerAddress);
      return fail(ApiError::CaptchaInvalid);
    }
    auto user = store.userByUsername(name);
    if (!user.ok()) return storeDown();
    std::string numId = user.value ? std::to_string(user.value->numId) : "";
    // Example: the number 100234 has 6 digits, so the 4 from position 2, "0234", are compared with
    // `digits`. The size test comes first because `size() - 4` would wrap around for a shorter
    // number. An unknown name fails here with the same error as wrong digits.
    bool match = user.value && digits.size() == 4 && numId.size() >= 4 &&
                 numId.compare(numId.size() - 4, 4, digits) == 0;
    if (!match) {
      countFailure(userKey, settings.loginPerUser);
      countFailure(addrKey, settings.loginPerAddress);
      return fail(ApiError::InvalidCredential);
    }
    std::string hash = hasher.hash(next);
    if (hash.empty()) return fail(ApiError::Busy);
    if (store.setPassword(user.value->anonId, hash, "") != StoreStatus::Ok) return storeDown();
    store.clearFailures(userKey);
    // Clears the sign-in failures too, so earlier wrong passwords do not hold back the first
    // sign-in with the new one.
    store.clearFailures("login-user:" + name);
    return ok(Json::object());
  }

  // ---- cloud copy ----

  std::optional<Response> needAccount(const std::string& anonId) {
    // Nothing returned means that the caller may go on. A valid token is not enough for the cloud
    // copy: a guest has one as well.
    auto user = store.userByAnonId(anonId);
    if (!user.ok()) return storeDown();
    if (!user.value) return fail(ApiError::SessionExpired);
    if (!user.value->isAccount()) return fail(ApiError::AccountRequired);
    return std::nullopt;
  }

  // Takes either `items`, an object from kind to data, or one `kind` with its `data`; `items` wins
  // when both are there. Entries are checked and collected before the store is written, so a bad
  // one leaves the earlier copy as it was.
  Response pushData(const Request& r) {
    auto c = postCaller(r);
    if (auto* e = std::get_if<Response>(&c)) return std::move(*e);
    Posted& p = std::get<Posted>(c);
    std::vector<store::CloudItem> items;
    auto add = [&](const std::string& kind, const Json& data) -> std::optional<Response> {
      if (!isCloudKind(kind)) return fail(ApiError::UnknownKind, "未知的数据项：" + kind);
      std::string text = dumpJson(data);
      if (text.size() > kMaxCloudItemBytes)
        return fail(ApiError::ItemTooLarge, "数据项 " + kind + " 过大（每项上限 256 KB）");
      items.push_back({kind, std::move(text)});
      return std::nullopt;
    };
    if (auto all = p.body.find("items"); all != p.body.end()) {
      // Several items at once: all are written or none.
      if (!all->is_object() || all->empty())
        return fail(ApiError::InvalidBody, "items 须为非空对象");
      for (auto it = all->begin(); it != all->end(); ++it)
        if (auto e = add(it.key(), it.value())) return std::move(*e);
    } else {
      auto kind = p.body.find("kind");
      if (kind == p.body.end() || !kind->is_string())
        return fail(ApiError::InvalidBody, "缺少 kind");
      if (!p.body.contains("data")) return fail(ApiError::InvalidBody, "缺少 data");
      if (auto e = add(kind->get<std::string>(), p.body["data"])) return std::move(*e);
    }
    if (auto e = needAccount(p.anonId)) return std::move(*e);
    if (store.putCloudItems(p.anonId, items, clock()) != StoreStatus::Ok) return storeDown();
    return ok({{"saved", items.size()}});
  }

  Response pullData(const Request& r) {
    auto c = getCaller(r);
    if (auto* e = std::get_if<Response>(&c)) return std::move(*e);
    const std::string& anonId = std::get<std::string>(c);
    auto kind = http::queryParam(r.query, "kind");
    if (!kind) return fail(ApiError::InvalidBody, "缺少 kind");
    if (!isCloudKind(*kind)) return fail(ApiError::UnknownKind);
    if (auto e = needAccount(anonId)) return std::move(*e);
    auto item = store.cloudItem(anonId, *kind);
    if (!item.ok()) return storeDown();
    // `data` stays null when nothing is stored for the kind and also when the stored text does not
    // parse; the call succeeds either way.
    Json data = nullptr;
    if (item.value) {
      // Parsed again so that `data` goes out as a JSON value and not as a text that holds JSON.
      auto parsed = parseRequestJson(*item.value);
      if (parsed) data = std::move(*parsed);
    }
    return ok({{"kind", *kind}, {"data", std::move(data)}});
  }

  // ---- notices and feedback ----

  Response listNotifications(const Request& r) {
    auto c = getCaller(r);
    if (auto* e = std::get_if<Response>(&c)) return std::move(*e);
    auto list = store.notifications(std::get<std::string>(c), kNotificationsShown);
    if (!list.ok()) return storeDown();
    // Starts as an array because a default `Json` is null, and an empty list must go out as [].
    Json out = Json::array();
    for (const auto& n : list.value)
      out.push_back({{"id", n.id},
                     {"title", n.title},
                     {"createdAt", isoTime(n.createdAt)},
                     {"body", n.body},
                     {"bodyHtml", n.bodyHtml},
                     {"everyone", n.everyone}});
    return ok({{"list", std::move(out)}});
  }

  Response clearNotifications(const Request& r) {
    auto c = getCaller(r);
    if (auto* e = std::get_if<Response>(&c)) return std::move(*e);
    if (store.clearNotifications(std::get<std::string>(c)) != StoreStatus::Ok) return storeDown();
    return ok(Json::object());
  }

  // What the sender sees again: the contact is left out, and `replied` follows from the reply
  // text, not from `status`.
  static Json feedbackJson(const store::Feedback& f) {
    return {{"id", f.id},
            {"type", f.type},
            {"content", f.content},
            {"status", f.status},
            {"replied", !f.reply.empty()},
            {"reply", f.reply},
            {"createdAt", isoTime(f.createdAt)}};
  }

  Response lastFeedback(const Request& r) {
    auto c = getCaller(r);
    if (auto* e = std::get_if<Response>(&c)) return std::move(*e);
    auto f = store.lastFeedback(std::get<std::string>(c));
    if (!f.ok()) return storeDown();
    // Having sent no feedback yet is a normal answer with null, not an error.
    return ok({{"feedback", f.value ? feedbackJson(*f.value) : Json(nullptr)}});
  }

  Response submitFeedback(const Request& r) {
    auto c = postCaller(r);
    if (auto* e = std::get_if<Response>(&c)) return std::move(*e);
    Posted& p = std::get<Posted>(c);
    Members m(p.body);
    // A UTF-8 character has at most 4 bytes, so 8000 bytes hold any 2000 characters; the exact
    // limit is tested below on the cleaned text. Controls go before trimming, since removing one
    // at the end can bare a space behind it.
    std::string content = trimmed(withoutControls(m.text("content", kMaxFeedbackChars * 4), true));
    std::string type = m.text("type", 16, false);
    // A contact is a single line, so line breaks and tabs are dropped as well.
    std::string contact =
        trimmed(withoutControls(m.text("contact", kMaxContactChars * 4, false), false));
    if (m.problem()) return fail(ApiError::InvalidBody, *m.problem());
    if (charCount(content) < 2) return fail(ApiError::InvalidBody, "内容至少 2 字");
    if (charCount(content) > kMaxFeedbackChars)
      return fail(ApiError::InvalidBody, "内容最多 2000 字");
    if (charCount(contact) > kMaxContactChars)
      return fail(ApiError::InvalidBody, "联系方式最多 100 字");
    if (type.empty()) type = "other";
    if (type != "suggest" && type != "bug" && type != "praise" && type != "other")
      return fail(ApiError::InvalidBody, "未知的反馈类型");
    std::string key = "feedback:" + p.anonId;
    if (auto t = throttled({key})) return std::move(*t);
    store::Feedback f;
    f.anonId = p.anonId;
    f.type = type;
    f.content = content;
    f.contact = contact;
    f.createdAt = clock();
    auto id = store.addFeedback(f);
    if (!id.ok()) return storeDown();
    // Counted after saving, so a submission that was refused or could not be stored does not use
    // up the user's share.
    countFailure(key, settings.feedbackPerUser);
    return ok({{"id", id.value}});
  }

  // ---- WeChat and Douyin ----

  Response providerLogin(const Request& r, OAuthFlow flow) {
    auto b = body(r);
    if (auto* e = std::get_if<Response>(&b)) return std::move(*e);
    const Json& q = std::get<Json>(b);
    Members m(q);
    std::string code = m.text("code", kMaxCodeBytes);
    if (m.problem()) return fail(ApiError::InvalidBody, *m.problem());
    if (code.empty()) return fail(ApiError::InvalidBody, "缺少 code");
    if (auto p = q.find("product"); p != q.end() && (!p->is_string() || *p != kProduct))
      return fail(ApiError::UnknownProduct);
    if (flow == OAuthFlow::Douyin) {
      std::string channel = m.text("channel", 16, false);
      if (!channel.empty() && channel != "web" && channel != "app")
        return fail(ApiError::InvalidBody, "channel 须为 web 或 app");
    }
    // The id in the body counts only with a token that proves it; otherwise the identity
    // signs in to its own account (or a new one), never to someone else's id.
    std::string caller;
    if (!bearer(r).empty()) {
      auto id = anonIdOf(&q, r);
      if (!id) return badId();
      auto s = authorise(r, *id);
      if (auto* e = std::get_if<Response>(&s)) return std::move(*e);
      caller = *id;
    }
    Millis now = clock();
    // Marked before the exchange, so that two requests with one code do not both reach the
    // provider; if the exchange then fails, the code stays used. The flow's number in the key
    // keeps equal codes of two flows apart. The entry is given 10 minutes, 600000 ms.
    auto fresh = store.useCodeOnce(sha256Hex(std::to_string(static_cast<int>(flow)) + ":" + code),
                                   now + 10 * 60 * 1000, now);
    if (!fresh.ok()) return storeDown();
    if (!fresh.value) return fail(ApiError::CodeInvalid);
    OAuthOutcome o = exchangeCode(settings.oauth, fetch, flow, code);
    // The provider's detail goes to the log, while the client gets just the kind of error.
    switch (o.kind) {
      case OAuthOutcome::Kind::Ok: break;
      case OAuthOutcome::Kind::NotConfigured: return fail(ApiError::ProviderNotConfigured);
      case OAuthOutcome::Kind::CodeRefused:
        spdlog::info("a sign-in code was refused by the provider: {}", o.detail);
        return fail(ApiError::CodeInvalid);
      case OAuthOutcome::Kind::ProviderDown:
        spdlog::warn("the sign-in provider did not answer as it should: {}", o.detail);
        return fail(ApiError::ProviderUnavailable);
    }
    // The WeChat flows map to one provider, so they share one binding in the store.
    store::Provider provider =
        flow == OAuthFlow::Douyin ? store::Provider::Douyin : store::Provider::Wechat;
    // Cleaned before it is cut, so that dropped characters do not use up the 64 bytes.
    std::string nick = cutAtChar(withoutControls(o.nick, false), 64);
    // Drawn in advance in case the store has to create a user. The id that counts afterwards is
    // `in.value.anonId`, which need not be this one.
    std::string newId = randomIdText(8);
    auto in = store.providerSignIn(provider, o.id, nick, caller, newId, platformWord(q), now);
    if (!in.ok()) return storeDown();
    // The ticket records the present holder and the caller, so `rebind` can move the identity
    // later without a new code from the provider. The store keeps the ticket's hash, as with
    // session tokens.
    if (in.value.kind == store::ProviderSignIn::Kind::Conflict) {
      std::string ticket = randomToken();
      store::RebindTicket t{provider, o.id, nick, in.value.holderAnonId, caller};
      if (store.addTicket(sha256Hex(ticket), t, now + settings.ticketLifetime, now) !=
          StoreStatus::Ok)
        return storeDown();
      std::string num = std::to_string(in.value.holderNumId);
      return http::errorResponse(
          provider == store::Provider::Wechat ? ApiError::WechatConflict : ApiError::DouyinConflict,
          {}, Json{{"rebindTicket", ticket}, {"boundNumTail", num.substr(num.size() - 4)}});
    }
    // A sign-in without a proven id is recorded with an empty device.
    std::string device = caller.empty() ? std::string() : caller;
    return issue(in.value.anonId, device,
                 {{"anonId", in.value.anonId},
                  {"numId", std::to_string(in.value.numId)},
                  {"inviteCode", in.value.anonId},
                  {"isNew", in.value.isNew}});
  }

  // The second step after a conflict in `providerLogin`: moves the provider's identity to the
  // caller, who must send the ticket under the id it was made for.
  Response rebind(const Request& r, store::Provider provider) {
    auto c = postCaller(r);
    if (auto* e = std::get_if<Response>(&c)) return std::move(*e);
    Posted& p = std::get<Posted>(c);
    Members m(p.body);
    std::string ticket = m.text("ticket", 128);
    if (m.problem()) return fail(ApiError::InvalidBody, *m.problem());
    auto t = store.takeTicket(sha256Hex(ticket), clock());
    if (!t.ok()) return storeDown();
    // `t.value` is tested first because the other two conditions read it. A ticket that is
    // unknown, made for another user or meant for the other provider gives the same error.
    if (!t.value || t.value->toAnonId != p.anonId || t.value->provider != provider)
      return fail(ApiError::TicketInvalid);
    auto moved = store.rebind(*t.value);
    if (!moved.ok()) return storeDown();
    if (!moved.value) return fail(ApiError::TicketInvalid);
    return ok({{"anonId", p.anonId}});
  }

  // Takes a provider's sign-in off the user. Whether that is allowed is left to `store.unbind`;
  // this call turns its outcomes into answers.
  Response unbind(const Request& r, store::Provider provider) {
    auto c = postCaller(r);
    if (auto* e = std::get_if<Response>(&c)) return std::move(*e);
    auto outcome = store.unbind(std::get<Posted>(c).anonId, provider);
    if (!outcome.ok()) return storeDown();
    switch (outcome.value) {
      case store::UnbindOutcome::Ok: return ok(Json::object());
      case store::UnbindOutcome::NoUser: return fail(ApiError::SessionExpired);
      case store::UnbindOutcome::NotBound: return fail(ApiError::NotBound);
      case store::UnbindOutcome::LastSignIn: return fail(ApiError::LastSignIn);
    }
    return fail(ApiError::Internal);
  }

  // ---- the Douyin return page ----

  // Douyin sends the browser back here with `code` and `state` (or without a code when
  // the user declined). A state the app started in its sign-in box ("login.f.…") makes a
  // page that hands the code to the app's page around it; a state of a full-page
  // sign-in ("login.…") sends the browser back to the app with `dy_code` and `dy_state`.
  // Each state is honoured once, by whichever process gets it: it is recorded in the
  // database. The app itself checks that the state is the one it made.
  Response douyinReturn(const Request& r) {
    // An absent parameter reads as "".
    auto text = [&](const char* name) { return http::queryParam(r.query, name).value_or(""); };
    std::string code = text("code"), state = text("state"), error = text("error");
    // Passes a text of letters, digits and the characters in `extra`, neither empty nor longer
    // than `max`. The redirect below puts such texts into an address without encoding them, so
    // widening `extra` needs a look there.
    auto plain = [](const std::string& s, std::size_t max, std::string_view extra) {
      if (s.empty() || s.size() > max) return false;
      for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              extra.find(c) != std::string_view::npos))
          return false;
      return true;
    };
    // "login.f." starts with "login." too, so the test below covers both kinds; `framed` just
    // picks how the answer travels.
    const bool framed = state.starts_with("login.f.");
    if (!plain(state, 128, ".") || !state.starts_with("login."))
      return returnPage(400, "登录校验失败，请重新发起抖音登录", std::nullopt);
    Millis now = clock();
    // The prefix keeps states apart from the sign-in codes that `providerLogin` records through
    // the same call. The state is spent even when no usable code came, so another try needs a new
    // one.
    auto fresh =
        store.useCodeOnce(sha256Hex("douyin-state:" + state), now + settings.stateLifetime, now);
    if (!fresh.ok()) return returnPage(503, "服务暂时不可用，请稍后重试", std::nullopt);
    if (!fresh.value) return returnPage(400, "该授权已使用，请重新发起抖音登录", std::nullopt);
    if (code.empty() || !plain(code, kMaxCodeBytes, "._-~")) {
      // Without a code, `error=access_denied` gives "access_denied", while an error text that is
      // missing or has other characters gives "no_code". A code that `plain` refuses gives
      // "bad_code".
      std::string reason = code.empty() ? (plain(error, 64, "_-") ? error : "no_code") : "bad_code";
      if (!framed) return returnPage(200, "抖音授权未完成，请返回重试", std::nullopt);
      return returnPage(200, "抖音授权未完成",
                        Json{{"type", "orlune-douyin-error"}, {"error", reason}, {"state", state}});
    }
    if (!framed) {
      // 303 makes the browser go on with a GET. `jsonResponse` serves as the builder here, and its
      // body is dropped.
      Response to = http::jsonResponse(303, "{}");
      to.body.reset();
      // No encoding is needed: besides letters and digits, the code can hold "._-~" and the state
      // ".", and none of these has a special meaning in a query.
      to.set("Location", "/?dy_code=" + code + "&dy_state=" + state);
      // The address holds a sign-in code, so the redirect must not be kept by caches, and the next
      // header keeps it out of referrers.
      to.set("Cache-Control", "no-store");
      to.set("Referrer-Policy", "no-referrer");
      return to;
    }
    return returnPage(200, "正在返回…",
                      Json{{"type", "orlune-douyin-code"}, {"code", code}, {"state", state}});
  }

  // A small page with `note`, and, with `message`, a script that posts it to the page
  // that framed this one when that page is the app's (its own origin or a listed one).
  Response returnPage(int status, const std::string& note, std::optional<Json> message) {
    // Fresh for each page: the policy below admits scripts and styles by this nonce.
    std::string nonce = randomToken(16);
    // `note` goes into the HTML as it stands. The callers pass fixed texts; a text from the
    // request would have to be escaped first.
    std::string body =
        "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width\"><title>抖音登录</title>"
        "<style nonce=\"" +
        nonce +
        "\">body{font:16px/1.6 sans-serif;margin:2em;color:#222}"
        "a{color:#0b57d0}</style></head><body><p>" +
        note + "</p>";
    if (message) {
      Json origins = Json::array();
      for (const auto& o : settings.appOrigins) origins.push_back(o);
      std::string data = dumpJson(Json{{"message", *message}, {"origins", origins}});
      // Inside a script element "<" would end it early; "\u003c" reads the same as JSON.
      std::string safe;
      // Replacing each "<" cannot harm the JSON, where the character can stand only inside a
      // string.
      for (char c : data) safe += c == '<' ? std::string("\\u003c") : std::string(1, c);
      // The data sits in an element that the browser does not run and is read through
      // `textContent`, so its values do not become code. `postMessage` is tried for each origin,
      // and the browser delivers it just where the framing page matches; the `catch` skips an
      // entry that is no valid origin. Opened outside a frame, the page shows a link back instead.
      body += "<script type=\"application/json\" id=\"r\">" + safe + "</script>" +
              "<script nonce=\"" + nonce +
              "\">(function(){var r=JSON.parse("
              "document.getElementById('r').textContent);if(window.parent===window){"
              "document.body.insertAdjacentHTML('beforeend','<p><a href=\"/\">返回</a></p>');"
              "return;}[location.origin].concat(r.origins).forEach(function(o){"
              "try{window.parent.postMessage(r.message,o);}catch(e){}});})();</script>";
    } else {
      body += "<p><a href=\"/\">返回</a></p>";
    }
    body += "</body></html>";
    Response page = http::jsonResponse(status, std::move(body));
    page.set("Content-Type", "text/html; charset=utf-8");
    page.set("Cache-Control", "no-store");
    page.set("Referrer-Policy", "no-referrer");
    // `base-uri` and `form-action` do not fall back to `default-src`, so they are closed by name.
    page.set("Content-Security-Policy", "default-src 'none'; script-src 'nonce-" + nonce +
                                            "'; style-src 'nonce-" + nonce +
                                            "'; base-uri 'none'; form-action 'none'");
    return page;
  }

  Response signOut(const Request& r) {
    // Uses `session` and not `authorise`: the token alone says which session to end, so neither a
    // body nor an id is needed.
    auto s = session(r);
    if (auto* e = std::get_if<Response>(&s)) return std::move(*e);
    if (store.revokeSession(std::get<Caller>(s).tokenHash) != StoreStatus::Ok) return storeDown();
    return ok(Json::object());
  }
};

// `clock` may be empty. Building `Impl` already makes one password hash, so libsodium must have
// been started before.
Accounts::Accounts(store::Store& store, AccountSettings settings,
                   std::function<store::Millis()> clock)
    : impl_(std::make_unique<Impl>(store, std::move(settings), std::move(clock))) {}

// Defined here because `std::unique_ptr` needs the complete `Impl` to delete it.
Accounts::~Accounts() = default;

// Registers the handlers. The lambdas refer to `*impl_`, so this object must outlive the calls
// made through the router. The routes ask for `Work::Worker`, as handlers may wait for the store,
// for a hashing slot or for a provider.
void Accounts::addRoutes(http::Router& router) {
  using http::Method, http::Work;
  Impl& a = *impl_;
  // `call` is copied into the lambda, as the parameter is gone when a request comes. `a` is itself
  // a reference, so capturing it by reference binds to the `Impl` object, which stays after this
  // function returns.
  auto post = [&](const char* path, Response (Impl::*call)(const Request&)) {
    router.add(
        Method::Post, path, [&a, call](const Request& r) { return (a.*call)(r); }, Work::Worker);
  };
  auto get = [&](const char* path, Response (Impl::*call)(const Request&)) {
    router.add(
        Method::Get, path, [&a, call](const Request& r) { return (a.*call)(r); }, Work::Worker);
  };
  post("/api/mine/register", &Impl::registerDevice);
  post("/api/mine/bind", &Impl::bind);
  post("/api/mine/login", &Impl::login);
  post("/api/mine/logout", &Impl::signOut);
  get("/api/mine/sync", &Impl::sync);
  post("/api/mine/rename", &Impl::rename);
  post("/api/mine/change-password", &Impl::changePassword);
  get("/api/mine/captcha", &Impl::captcha);
  post("/api/mine/reset-password", &Impl::resetPassword);
  // The cloud copy takes up to fourteen items of 256 KiB at once; the limit leaves room
  // for JSON escapes, which the stored form does not keep.
  router.add(
      Method::Post, "/api/mine/data", [&a](const Request& r) { return a.pushData(r); },
      Work::Worker, http::BodyLimit{kCloudCopyBodyBytes, std::chrono::seconds(60)});
  get("/api/mine/data", &Impl::pullData);
  get("/api/mine/feedback/last", &Impl::lastFeedback);
  get("/api/notifications", &Impl::listNotifications);
  // Added directly because `post` and `get` fix their method.
  router.add(
      Method::Delete, "/api/notifications",
      [&a](const Request& r) { return a.clearNotifications(r); }, Work::Worker);
  post("/api/feedback", &Impl::submitFeedback);
  // One handler serves the four sign-in routes. The path decides the flow, so the body has no say
  // in it.
  auto login = [&](const char* path, OAuthFlow flow) {
    router.add(
        Method::Post, path, [&a, flow](const Request& r) { return a.providerLogin(r, flow); },
        Work::Worker);
  };
  login("/api/mine/wx-login", OAuthFlow::WechatMini);
  login("/api/mine/wx-app-login", OAuthFlow::WechatApp);
  login("/api/mine/wx-web-login", OAuthFlow::WechatWeb);
  login("/api/mine/douyin-login", OAuthFlow::Douyin);
  // The provider comes from the path here too; `rebind` compares it with the one in the ticket.
  auto perProvider = [&](const char* path, store::Provider p,
                         Response (Impl::*call)(const Request&, store::Provider)) {
    router.add(
        Method::Post, path, [&a, p, call](const Request& r) { return (a.*call)(r, p); },
        Work::Worker);
  };
  get("/api/douyin/callback", &Impl::douyinReturn);
  perProvider("/api/mine/wx-rebind", store::Provider::Wechat, &Impl::rebind);
  perProvider("/api/mine/douyin-rebind", store::Provider::Douyin, &Impl::rebind);
  perProvider("/api/mine/wx-unbind", store::Provider::Wechat, &Impl::unbind);
  perProvider("/api/mine/douyin-unbind", store::Provider::Douyin, &Impl::unbind);
}

}  // namespace orlune::handlers
