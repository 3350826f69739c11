// The store's logic, written once over the Db connection interface, so SQLite and
// PostgreSQL answer every call alike. Each call is one transaction.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "store/db.hpp"
#include "store/store.hpp"

namespace orlune::store {

class SqlStore : public Store {
 public:
  StoreStatus ping() override;
  StoreHealth health() override;
  StoreStatus countUpdateCheck(std::string_view day, std::string_view platform,
                               std::string_view version) override;
  Result<std::vector<UpdateCheckCount>> updateChecks(std::string_view day) override;

  Result<std::optional<User>> userByAnonId(std::string_view anonId) override;
  Result<std::optional<User>> userByUsername(std::string_view username) override;
  Result<bool> createGuest(std::string_view anonId, std::string_view platform, Millis now) override;
  Result<BindOutcome> bindUsername(std::string_view anonId, std::string_view username,
                                   std::string_view passwordHash) override;
  Result<RenameOutcome> rename(std::string_view anonId, std::string_view username) override;
  StoreStatus setPassword(std::string_view anonId, std::string_view passwordHash,
                          std::string_view keepTokenHash) override;

  StoreStatus addSession(std::string_view tokenHash, const Session& session, Millis now) override;
  Result<std::optional<Session>> session(std::string_view tokenHash) override;
  StoreStatus revokeSession(std::string_view tokenHash) override;

  StoreStatus addCaptcha(std::string_view tokenHash, std::string_view answer, Millis expiresAt,
                         Millis now) override;
  Result<std::optional<std::string>> takeCaptcha(std::string_view tokenHash, Millis now) override;
  Result<bool> useCodeOnce(std::string_view codeHash, Millis expiresAt, Millis now) override;
  StoreStatus addTicket(std::string_view ticketHash, const RebindTicket& ticket, Millis expiresAt,
                        Millis now) override;
  Result<std::optional<RebindTicket>> takeTicket(std::string_view ticketHash, Millis now) override;

  Result<Millis> lockedUntil(std::string_view key, Millis now) override;
  Result<Millis> addFailure(std::string_view key, const ThrottleRule& rule, Millis now) override;
  StoreStatus clearFailures(std::string_view key) override;

  Result<ProviderSignIn> providerSignIn(Provider provider, std::string_view providerId,
                                        std::string_view nick, std::string_view callerAnonId,
                                        std::string_view newAnonId, std::string_view platform,
                                        Millis now) override;
  Result<bool> rebind(const RebindTicket& ticket) override;
  Result<UnbindOutcome> unbind(std::string_view anonId, Provider provider) override;

  StoreStatus putCloudItems(std::string_view anonId, const std::vector<CloudItem>& items,
                            Millis now) override;
  Result<std::optional<std::string>> cloudItem(std::string_view anonId,
                                               std::string_view kind) override;

  Result<std::int64_t> addNotification(std::string_view anonId, std::string_view title,
                                       std::string_view body, std::string_view bodyHtml,
                                       Millis now) override;
  Result<std::vector<Notification>> notifications(std::string_view anonId, int limit) override;
  StoreStatus clearNotifications(std::string_view anonId) override;
  Result<std::int64_t> addFeedback(const Feedback& feedback) override;
  Result<std::optional<Feedback>> lastFeedback(std::string_view anonId) override;
  Result<std::vector<Feedback>> feedbackList(bool openOnly, int limit) override;
  Result<bool> answerFeedback(std::int64_t id, std::string_view reply,
                              std::string_view status) override;

 protected:
  // Lends the backend's connection (SQLite: the one, under a lock; PostgreSQL: one of the
  // pool) for the length of `use`.
  virtual void withDb(const std::function<void(Db&)>& use) = 0;

  // Runs `body` in a transaction, again when the database asks for a retry. `body` must
  // set its results afresh on every run. Failures are logged with `what`.
  StoreStatus transact(const char* what, const std::function<void(Db&)>& body);

 private:
  void noteFailure(const char* what, const char* error);

  // Failed calls so far, and the last one's description.
  std::atomic<std::uint64_t> failures_{0};
  std::mutex failureMutex_;
  std::string lastFailure_;

  // The last write probe: its time, its outcome, and the failures counted before it.
  std::mutex healthMutex_;
  std::optional<std::chrono::steady_clock::time_point> probedAt_;
  StoreHealth probed_;
  std::uint64_t failuresAtProbe_ = 0;
};

// How long a good write probe stands while no call fails.
inline constexpr std::chrono::seconds kHealthProbeEvery{5};

// Sessions one user keeps at most; the oldest go first.
inline constexpr int kMaxSessionsPerUser = 20;

}  // namespace orlune::store
