// The service's storage, behind one interface per backend: SQLite for a single machine
// (the default, "sqlite:var/orlune.db") and PostgreSQL for a shared deployment. Handlers
// see only this interface; each call runs on the worker pool and is one transaction, so
// nothing is left half-written. Everything that decides a request (sessions, captchas,
// throttling counters, re-bind tickets) lives here, never in one process's memory, so
// several service processes can share one database. The schema grows by numbered
// migrations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlune::store {

enum class StoreStatus { Ok, Unavailable };

// A call's result, or StoreStatus::Unavailable when the database did not answer.
template <typename T>
struct Result {
  StoreStatus status = StoreStatus::Ok;
  T value{};
  bool ok() const { return status == StoreStatus::Ok; }
  static Result unavailable() { return {StoreStatus::Unavailable, T{}}; }
};

// Whether the store can write, and why not.
struct StoreHealth {
  bool ok = true;
  std::string reason;  // empty when ok
};

// Instants are milliseconds since 1970 (UTC) throughout.
using Millis = std::int64_t;

// One user: a guest (announced id only) or an account (a user name, or a WeChat or Douyin
// binding). `anonId` is the public id the app knows the user by.
struct User {
  std::string anonId;
  std::int64_t numId = 0;  // the account number
  std::string username;    // empty for none
  std::string passwordHash;
  std::string platform;
  std::string wxId, wxNick;  // WeChat identity (union id, else open id); empty when unbound
  std::string dyId, dyNick;  // Douyin identity
  Millis createdAt = 0;
  bool isAccount() const { return !username.empty() || !wxId.empty() || !dyId.empty(); }
};

enum class Provider { Wechat, Douyin };
std::string_view providerName(Provider p);  // "wechat", "douyin"

struct Session {
  std::string anonId;  // the user the token speaks for
  std::string device;  // the id the device announced when it got the token
  Millis expiresAt = 0;
};

enum class BindOutcome { Ok, NoUser, UsernameSet, UsernameTaken };
enum class RenameOutcome { Ok, NoUser, NoUsername, UsernameTaken };
enum class UnbindOutcome { Ok, NoUser, NotBound, LastSignIn };

struct ThrottleRule {
  int maxFailures = 5;  // failures within the window that lock the key
  Millis window = 15 * 60 * 1000;
  Millis lockFor = 15 * 60 * 1000;
};

// A binding that was refused because the identity belongs to another account; kept until
// the user confirms the move (or the ticket expires).
struct RebindTicket {
  Provider provider = Provider::Wechat;
  std::string providerId, nick;
  std::string fromAnonId;  // the account that holds the binding now
  std::string toAnonId;    // the account that asked for it
};

// What a provider sign-in did.
struct ProviderSignIn {
  enum class Kind { SignedIn, Conflict } kind = Kind::SignedIn;
  std::string anonId;  // the account signed in to
  std::int64_t numId = 0;
  bool isNew = false;
  std::string holderAnonId;  // Conflict: the account holding the binding
  std::int64_t holderNumId = 0;
};

struct CloudItem {
  std::string kind;
  std::string json;  // the item as JSON text
};

struct Notification {
  std::int64_t id = 0;
  std::string title, body, bodyHtml;
  Millis createdAt = 0;
  bool everyone = true;
};

struct Feedback {
  std::int64_t id = 0;
  std::string anonId, type, content, contact, status, reply;
  Millis createdAt = 0;
};

// How many update checks one day saw from one platform and program version.
struct UpdateCheckCount {
  std::string day;  // "2026-09-14" (UTC)
  std::string platform;
  std::string version;
  std::int64_t count = 0;
};

// Rows one day may add before further platform and version pairs are counted together
// under "other": the counted texts come from anonymous requests and must not fill the disk.
inline constexpr std::int64_t kMaxUpdateCheckRowsPerDay = 500;

class Store {
 public:
  virtual ~Store() = default;

  virtual std::string_view backend() const = 0;  // "sqlite"
  virtual StoreStatus ping() = 0;                // the database answers
  // Whether a write gets through: a full disk or a read-only database answers reads
  // while every write fails.
  virtual StoreHealth health() = 0;

  // Adds one to the day's count for the platform and version (no id, no address: only
  // the number of checks, to know which versions are still in use).
  virtual StoreStatus countUpdateCheck(std::string_view day, std::string_view platform,
                                       std::string_view version) = 0;
  virtual Result<std::vector<UpdateCheckCount>> updateChecks(std::string_view day) = 0;

  // ---- users ----
  virtual Result<std::optional<User>> userByAnonId(std::string_view anonId) = 0;
  virtual Result<std::optional<User>> userByUsername(std::string_view username) = 0;
  // Creates a guest; false when the id is taken.
  virtual Result<bool> createGuest(std::string_view anonId, std::string_view platform,
                                   Millis now) = 0;
  virtual Result<BindOutcome> bindUsername(std::string_view anonId, std::string_view username,
                                           std::string_view passwordHash) = 0;
  virtual Result<RenameOutcome> rename(std::string_view anonId, std::string_view username) = 0;
  // Sets the password and revokes every session of the user but `keepTokenHash` (if any).
  virtual StoreStatus setPassword(std::string_view anonId, std::string_view passwordHash,
                                  std::string_view keepTokenHash) = 0;

  // ---- sessions (tokens are stored only as hashes) ----
  virtual StoreStatus addSession(std::string_view tokenHash, const Session& session,
                                 Millis now) = 0;
  virtual Result<std::optional<Session>> session(std::string_view tokenHash) = 0;
  virtual StoreStatus revokeSession(std::string_view tokenHash) = 0;

  // ---- single-use secrets: captchas, OAuth codes, re-bind tickets ----
  virtual StoreStatus addCaptcha(std::string_view tokenHash, std::string_view answer,
                                 Millis expiresAt, Millis now) = 0;
  // Removes the captcha and answers its text when it had not expired.
  virtual Result<std::optional<std::string>> takeCaptcha(std::string_view tokenHash,
                                                         Millis now) = 0;
  // False when the code was seen before (a replay).
  virtual Result<bool> useCodeOnce(std::string_view codeHash, Millis expiresAt, Millis now) = 0;
  virtual StoreStatus addTicket(std::string_view ticketHash, const RebindTicket& ticket,
                                Millis expiresAt, Millis now) = 0;
  virtual Result<std::optional<RebindTicket>> takeTicket(std::string_view ticketHash,
                                                         Millis now) = 0;

  // ---- throttling: failures per key ("login-user:…", "login-addr:…") ----
  // The time the key is locked until, or 0.
  virtual Result<Millis> lockedUntil(std::string_view key, Millis now) = 0;
  // Counts a failure; answers the lock time when this failure locked the key, else 0.
  virtual Result<Millis> addFailure(std::string_view key, const ThrottleRule& rule, Millis now) = 0;
  virtual StoreStatus clearFailures(std::string_view key) = 0;

  // ---- WeChat and Douyin ----
  // Signs in with a provider identity. With `callerAnonId` (proved by a token): binds the
  // identity to that user when nobody holds it, signs in to the holder when the caller is
  // a mere guest, and reports a conflict when the caller is another account. Without it:
  // signs in to the holder, or creates an account with `newAnonId`.
  virtual Result<ProviderSignIn> providerSignIn(Provider provider, std::string_view providerId,
                                                std::string_view nick,
                                                std::string_view callerAnonId,
                                                std::string_view newAnonId,
                                                std::string_view platform, Millis now) = 0;
  // Moves the binding of the ticket to its `toAnonId`; a holder left with no way to sign
  // in (a guest profile) is removed with its data. False when the holder changed since.
  virtual Result<bool> rebind(const RebindTicket& ticket) = 0;
  virtual Result<UnbindOutcome> unbind(std::string_view anonId, Provider provider) = 0;

  // ---- cloud copy ----
  // Writes every item or none.
  virtual StoreStatus putCloudItems(std::string_view anonId, const std::vector<CloudItem>& items,
                                    Millis now) = 0;
  virtual Result<std::optional<std::string>> cloudItem(std::string_view anonId,
                                                       std::string_view kind) = 0;

  // ---- notices and feedback ----
  // `anonId` empty: a notice to everyone. Answers the new id.
  virtual Result<std::int64_t> addNotification(std::string_view anonId, std::string_view title,
                                               std::string_view body, std::string_view bodyHtml,
                                               Millis now) = 0;
  // The notices for everyone and for the user, newest first.
  virtual Result<std::vector<Notification>> notifications(std::string_view anonId, int limit) = 0;
  // Hides the user's own notices (notices to everyone stay).
  virtual StoreStatus clearNotifications(std::string_view anonId) = 0;
  virtual Result<std::int64_t> addFeedback(const Feedback& feedback) = 0;
  virtual Result<std::optional<Feedback>> lastFeedback(std::string_view anonId) = 0;
  virtual Result<std::vector<Feedback>> feedbackList(bool openOnly, int limit) = 0;
  // False when there is no such feedback.
  virtual Result<bool> answerFeedback(std::int64_t id, std::string_view reply,
                                      std::string_view status) = 0;
};

struct OpenedStore {
  std::unique_ptr<Store> store;
  std::string error;  // why it could not be opened, when store is empty
};

// Opens the database named by `url`: "sqlite:PATH" (the folder is created when missing;
// "sqlite::memory:" for a throw-away database), or "postgresql://…" (a libpq connection
// URI) with `connections` connections, one per worker thread. Other schemes are refused
// with a reason.
OpenedStore openStore(std::string_view url, int connections = 1);

// The address as it may be logged or shown: a password in it is replaced by "***".
std::string redactedUrl(std::string_view url);

}  // namespace orlune::store
