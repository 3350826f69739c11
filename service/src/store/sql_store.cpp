/*
 * Holds the store's operations as SQL that runs on whichever connection the backend lends through
 * withDb(). An operation passes its body to transact(), which begins, commits, rolls back and
 * repeats it after a passing conflict. A body can thus run several times and must set its captured
 * result afresh on each run. Failures come back as a status and not as exceptions, and a result's
 * value counts only when that status is Ok, since a rolled-back attempt may have filled it.
 * noteFailure() records what went wrong, and health() reports it.
 */
#include "store/sql_store.hpp"

#include <sodium.h>

#include <algorithm>
#include <thread>

#include <spdlog/spdlog.h>

namespace orlune::store {
namespace {

// Added to the row's id on reading, so id 1 gives numId 10000001. Changing it would change the
// numId of existing users.
constexpr std::int64_t kNumIdBase = 10'000'000;

// userOf() reads these columns by position, so both must change together. The trailing space lets
// a WHERE clause follow directly.
constexpr const char* kUserColumns =
    "SELECT anon_id, id, username, password_hash, platform, wx_id, wx_nick, dy_id, dy_nick, "
    "created_at FROM users ";

// Row::text() turns NULL into an empty text, which is why the methods below test empty() to learn
// whether a user name or a provider id is set.
User userOf(const Row& r) {
  User u;
  u.anonId = r.text(0);
  u.numId = kNumIdBase + r.integer(1);
  u.username = r.text(2);
  u.passwordHash = r.text(3);
  u.platform = r.text(4);
  u.wxId = r.text(5);
  u.wxNick = r.text(6);
  u.dyId = r.text(7);
  u.dyNick = r.text(8);
  u.createdAt = r.integer(9);
  return u;
}

// `where` becomes part of the SQL text, so it must be built from constants; only `v` travels as a
// parameter. If several rows match, the first is taken.
std::optional<User> findUser(Db& db, const std::string& where, Value v) {
  auto rows = db.query(kUserColumns + where, {v});
  if (rows.empty()) return std::nullopt;
  return userOf(rows.front());
}

std::optional<User> byAnonId(Db& db, std::string_view anonId) {
  return findUser(db, "WHERE anon_id = ?", anonId);
}

// Column names cannot be parameters. Choosing from two constants keeps outside text out of the
// statements that are put together with them.
std::string idColumn(Provider p) {
  return p == Provider::Wechat ? "wx_id" : "dy_id";
}
std::string nickColumn(Provider p) {
  return p == Provider::Wechat ? "wx_nick" : "dy_nick";
}

Notification notificationOf(const Row& r) {
  // The last field is true when the row's anon_id is NULL, which marks a notice addressed to
  // everyone.
  return {r.integer(0), r.text(1), r.text(2), r.text(3), r.integer(4), r.isNull(5)};
}

constexpr const char* kFeedbackColumns =
    "SELECT id, anon_id, type, content, contact, status, reply, created_at FROM feedback ";

// Fills the struct by position, so the order of kFeedbackColumns and of the fields of Feedback
// must stay the same.
Feedback feedbackOf(const Row& r) {
  return {r.integer(0), r.text(1), r.text(2), r.text(3),
          r.text(4),    r.text(5), r.text(6), r.integer(7)};
}

}  // namespace

// addTicket() stores this name and takeTicket() turns it back into a Provider, so a changed
// spelling would misread tickets already stored.
std::string_view providerName(Provider p) {
  return p == Provider::Wechat ? "wechat" : "douyin";
}

// Repeats the body only after a DbError marked `retry`, at most eight times in all. A body that
// returns early still commits; only an exception rolls back.
StoreStatus SqlStore::transact(const char* what, const std::function<void(Db&)>& body) {
  constexpr int kAttempts = 8;
  for (int attempt = 1;; ++attempt) {
    // The random wait stays below 4 ms before attempt 2 and doubles its bound up to 64 ms from
    // attempt 6 on. It happens outside withDb(), so no connection is held meanwhile.
    if (attempt > 1) {
      // Transactions that met each other start again at different moments.
      std::this_thread::sleep_for(
          std::chrono::microseconds(randombytes_uniform(1000u << std::min(attempt, 6))));
    }
    try {
      withDb([&](Db& db) {
        db.begin();
        try {
          body(db);
          db.commit();
        } catch (...) {
          // The rollback comes before withDb() takes the connection back, so the next user does
          // not inherit an open transaction. The rethrow leaves the choice of a retry to the
          // handlers below.
          db.rollback();
          throw;
        }
      });
      return StoreStatus::Ok;
    } catch (const DbError& e) {
      if (!e.retry || attempt == kAttempts) {
        noteFailure(what, e.what());
        return StoreStatus::Unavailable;
      }
    } catch (const std::exception& e) {
      // Other exceptions, such as a number that does not parse, would likely return on a new
      // attempt, so they end the call at once.
      noteFailure(what, e.what());
      return StoreStatus::Unavailable;
    }
  }
}

void SqlStore::noteFailure(const char* what, const char* error) {
  spdlog::warn("store: {} failed: {}", what, error);
  {
    // Calls can fail on several threads at once, so the text has its own mutex. The count below is
    // what makes health() drop a good result it still holds.
    std::lock_guard lock(failureMutex_);
    lastFailure_ = std::string(what) + " failed: " + error;
  }
  ++failures_;
}

StoreStatus SqlStore::ping() {
  // Shows only that a connection answers; health() is the check that writes.
  return transact("ping", [](Db& db) { db.query("SELECT 1", {}); });
}

// A committed write (a row added and removed again, never seen by anyone else). A good
// outcome stands for a few seconds unless a call fails meanwhile; a bad one is tried again
// on every check, so the store is healthy again as soon as it can write. A probe that is
// rolled back would prove nothing: the database writes its files only on commit.
StoreHealth SqlStore::health() {
  // Held during the whole probe, so checks arriving together wait for the first one and can then
  // reuse its good result.
  std::lock_guard lock(healthMutex_);
  const auto now = std::chrono::steady_clock::now();
  if (probedAt_ && probed_.ok && now - *probedAt_ < kHealthProbeEvery &&
      failures_ == failuresAtProbe_)
    return probed_;
  StoreStatus status = transact("writing the health probe", [](Db& db) {
    db.execute(
        "INSERT INTO throttle (key, failures, window_start, locked_until) VALUES "
        "('health-probe', 0, 0, 0) ON CONFLICT (key) DO NOTHING",
        {});
    db.execute("DELETE FROM throttle WHERE key = 'health-probe'", {});
  });
  probed_ = {};
  if (status != StoreStatus::Ok) {
    // Taken while healthMutex_ is held. noteFailure() takes only this one, so the two cannot block
    // each other.
    std::lock_guard failureLock(failureMutex_);
    probed_ = {false, lastFailure_};
  }
  probedAt_ = now;
  // Read after the probe, so a failure of the probe itself is already counted in it.
  failuresAtProbe_ = failures_;
  return probed_;
}

StoreStatus SqlStore::countUpdateCheck(std::string_view day, std::string_view platform,
                                       std::string_view version) {
  return transact("counting an update check", [&](Db& db) {
    // The body changes copies because it may run again, and a new attempt must start from the
    // caller's platform and version.
    std::string_view p = platform, v = version;
    bool exists = !db.query(
                         "SELECT 1 FROM update_checks WHERE day = ? AND platform = ? AND "
                         "version = ?",
                         {day, p, v})
                       .empty();
    if (!exists) {
      // The last free row of the day is kept for "other".
      auto rows = db.query("SELECT count(*) FROM update_checks WHERE day = ?", {day});
      // With a cap of 100, a new pair still gets its own row while 98 exist, but at 99 it is
      // counted under "other". Pairs that already have a row go on counting there.
      if (rows.front().integer(0) >= kMaxUpdateCheckRowsPerDay - 1) p = v = "other";
    }
    db.execute(
        "INSERT INTO update_checks (day, platform, version, count) VALUES (?, ?, ?, 1) "
        "ON CONFLICT (day, platform, version) DO UPDATE SET count = update_checks.count + 1",
        {day, p, v});
  });
}

Result<std::vector<UpdateCheckCount>> SqlStore::updateChecks(std::string_view day) {
  Result<std::vector<UpdateCheckCount>> out;
  out.status = transact("listing update checks", [&](Db& db) {
    // A failed attempt may have left rows in the list, and without this a retry would add them
    // twice.
    out.value.clear();
    for (const Row& r : db.query("SELECT platform, version, count FROM update_checks WHERE day "
                                 "= ? ORDER BY platform, version",
                                 {day}))
      out.value.push_back({std::string(day), r.text(0), r.text(1), r.integer(2)});
  });
  return out;
}

// ---- users ----

Result<std::optional<User>> SqlStore::userByAnonId(std::string_view anonId) {
  Result<std::optional<User>> r;
  r.status = transact("reading a user", [&](Db& db) { r.value = byAnonId(db, anonId); });
  return r;
}

Result<std::optional<User>> SqlStore::userByUsername(std::string_view username) {
  Result<std::optional<User>> r;
  r.status = transact("reading a user",
                      [&](Db& db) { r.value = findUser(db, "WHERE username = ?", username); });
  return r;
}

Result<bool> SqlStore::createGuest(std::string_view anonId, std::string_view platform, Millis now) {
  Result<bool> r;
  r.status = transact("creating a guest", [&](Db& db) {
    // A changed-row count of 1 means the guest is new. For a known anonId nothing is written and
    // the answer is false.
    r.value = db.execute(
                  "INSERT INTO users (anon_id, platform, created_at) VALUES (?, ?, ?) "
                  "ON CONFLICT (anon_id) DO NOTHING",
                  {anonId, platform, now}) == 1;
  });
  return r;
}

Result<BindOutcome> SqlStore::bindUsername(std::string_view anonId, std::string_view username,
                                           std::string_view passwordHash) {
  Result<BindOutcome> r;
  r.status = transact("binding a user name", [&](Db& db) {
    // The checks and the UPDATE share one transaction. When two callers want the same free name,
    // one of them meets a conflict or waits, and its run then finds the name taken.
    auto user = byAnonId(db, anonId);
    if (!user) {
      r.value = BindOutcome::NoUser;
    } else if (!user->username.empty()) {
      r.value = BindOutcome::UsernameSet;
    } else if (!db.query("SELECT 1 FROM users WHERE username = ?", {username}).empty()) {
      r.value = BindOutcome::UsernameTaken;
    } else {
      db.execute("UPDATE users SET username = ?, password_hash = ? WHERE anon_id = ?",
                 {username, passwordHash, anonId});
      r.value = BindOutcome::Ok;
    }
  });
  return r;
}

Result<RenameOutcome> SqlStore::rename(std::string_view anonId, std::string_view username) {
  Result<RenameOutcome> r;
  r.status = transact("renaming a user", [&](Db& db) {
    // Only a user who already has a name can be renamed; bindUsername() gives the first one. The
    // user's own current name is not looked up, since it would be reported as taken, and so ends
    // in Ok.
    auto user = byAnonId(db, anonId);
    if (!user) {
      r.value = RenameOutcome::NoUser;
    } else if (user->username.empty()) {
      r.value = RenameOutcome::NoUsername;
    } else if (user->username != username &&
               !db.query("SELECT 1 FROM users WHERE username = ?", {username}).empty()) {
      r.value = RenameOutcome::UsernameTaken;
    } else {
      db.execute("UPDATE users SET username = ? WHERE anon_id = ?", {username, anonId});
      r.value = RenameOutcome::Ok;
    }
  });
  return r;
}

StoreStatus SqlStore::setPassword(std::string_view anonId, std::string_view passwordHash,
                                  std::string_view keepTokenHash) {
  return transact("setting a password", [&](Db& db) {
    // The new hash and the removal of the user's other sessions commit together. If keepTokenHash
    // matches no session, the user is signed out everywhere. An unknown anonId changes nothing and
    // still gives Ok.
    db.execute("UPDATE users SET password_hash = ? WHERE anon_id = ?", {passwordHash, anonId});
    db.execute("DELETE FROM sessions WHERE anon_id = ? AND token_hash <> ?",
               {anonId, keepTokenHash});
  });
}

// ---- sessions ----

StoreStatus SqlStore::addSession(std::string_view tokenHash, const Session& s, Millis now) {
  return transact("adding a session", [&](Db& db) {
    // Expired sessions go first, so they do not take places under the cap applied below.
    db.execute("DELETE FROM sessions WHERE anon_id = ? AND expires_at <= ?",
               {std::string_view(s.anonId), now});
    // The new row is in the table before the trim and counts towards the cap: with a cap of 3 and
    // three older live sessions, the oldest makes room for it. Equal creation times are ordered by
    // token_hash.
    db.execute(
        "INSERT INTO sessions (token_hash, anon_id, device, created_at, expires_at) VALUES (?, ?, "
        "?, ?, ?)",
        {tokenHash, std::string_view(s.anonId), std::string_view(s.device), now, s.expiresAt});
    // Beyond the cap, the oldest sessions of the user go.
    db.execute(
        "DELETE FROM sessions WHERE anon_id = ? AND token_hash NOT IN (SELECT token_hash FROM "
        "sessions WHERE anon_id = ? ORDER BY created_at DESC, token_hash LIMIT ?)",
        {std::string_view(s.anonId), std::string_view(s.anonId),
         std::int64_t{kMaxSessionsPerUser}});
  });
}

Result<std::optional<Session>> SqlStore::session(std::string_view tokenHash) {
  Result<std::optional<Session>> r;
  r.status = transact("reading a session", [&](Db& db) {
    r.value.reset();
    // Expiry is not checked here. An expired session still in the table is returned with its
    // expiresAt, and the caller has to compare.
    auto rows = db.query("SELECT anon_id, device, expires_at FROM sessions WHERE token_hash = ?",
                         {tokenHash});
    if (!rows.empty()) r.value = Session{rows[0].text(0), rows[0].text(1), rows[0].integer(2)};
  });
  return r;
}

StoreStatus SqlStore::revokeSession(std::string_view tokenHash) {
  return transact("revoking a session", [&](Db& db) {
    db.execute("DELETE FROM sessions WHERE token_hash = ?", {tokenHash});
  });
}

// ---- single-use secrets ----

StoreStatus SqlStore::addCaptcha(std::string_view tokenHash, std::string_view answer,
                                 Millis expiresAt, Millis now) {
  return transact("adding a captcha", [&](Db& db) {
    // Captchas that nobody used are removed only here, when a new one is added.
    db.execute("DELETE FROM captchas WHERE expires_at <= ?", {now});
    db.execute("INSERT INTO captchas (token_hash, answer, expires_at) VALUES (?, ?, ?)",
               {tokenHash, answer, expiresAt});
  });
}

Result<std::optional<std::string>> SqlStore::takeCaptcha(std::string_view tokenHash, Millis now) {
  Result<std::optional<std::string>> r;
  r.status = transact("using a captcha", [&](Db& db) {
    r.value.reset();
    // Reading and deleting in one statement lets a captcha be taken only once. The answer is
    // compared by the caller, so a wrong guess uses it up too.
    auto rows = db.query("DELETE FROM captchas WHERE token_hash = ? RETURNING answer, expires_at",
                         {tokenHash});
    // An expired captcha is deleted as well but gives no answer. With expires_at 1000 it still
    // counts at 999 and no longer at 1000.
    if (!rows.empty() && rows[0].integer(1) > now) r.value = rows[0].text(0);
  });
  return r;
}

Result<bool> SqlStore::useCodeOnce(std::string_view codeHash, Millis expiresAt, Millis now) {
  Result<bool> r;
  r.status = transact("recording a sign-in code", [&](Db& db) {
    // Once its entry is cleared here a code counts as new again, so expiresAt must not lie before
    // the moment the code itself stops working.
    db.execute("DELETE FROM used_codes WHERE expires_at <= ?", {now});
    // The insert decides by itself: 1 changed row means first use, 0 means the hash was already
    // recorded.
    r.value = db.execute(
                  "INSERT INTO used_codes (code_hash, expires_at) VALUES (?, ?) ON "
                  "CONFLICT (code_hash) DO NOTHING",
                  {codeHash, expiresAt}) == 1;
  });
  return r;
}

StoreStatus SqlStore::addTicket(std::string_view ticketHash, const RebindTicket& t,
                                Millis expiresAt, Millis now) {
  return transact("adding a re-bind ticket", [&](Db& db) {
    // Clears tickets that ran out without being taken, whichever user they belong to.
    db.execute("DELETE FROM rebind_tickets WHERE expires_at <= ?", {now});
    db.execute(
        "INSERT INTO rebind_tickets (ticket_hash, provider, provider_id, nick, from_anon_id, "
        "to_anon_id, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {ticketHash, providerName(t.provider), std::string_view(t.providerId),
         std::string_view(t.nick), std::string_view(t.fromAnonId), std::string_view(t.toAnonId),
         expiresAt});
  });
}

Result<std::optional<RebindTicket>> SqlStore::takeTicket(std::string_view ticketHash, Millis now) {
  Result<std::optional<RebindTicket>> r;
  r.status = transact("using a re-bind ticket", [&](Db& db) {
    r.value.reset();
    auto rows = db.query(
        "DELETE FROM rebind_tickets WHERE ticket_hash = ? RETURNING provider, provider_id, nick, "
        "from_anon_id, to_anon_id, expires_at",
        {ticketHash});
    // Returning here still commits the DELETE, so an expired ticket is gone after the first try.
    if (rows.empty() || rows[0].integer(5) <= now) return;
    const Row& row = rows[0];
    r.value = RebindTicket{row.text(0) == "wechat" ? Provider::Wechat : Provider::Douyin,
                           row.text(1), row.text(2), row.text(3), row.text(4)};
  });
  return r;
}

// ---- throttling ----

Result<Millis> SqlStore::lockedUntil(std::string_view key, Millis now) {
  Result<Millis> r;
  r.status = transact("reading a throttle", [&](Db& db) {
    auto rows = db.query("SELECT locked_until FROM throttle WHERE key = ?", {key});
    // A lock that has run out reads as 0, the same as no entry. With locked_until 5000 the answer
    // is 5000 at 4999 and 0 at 5000.
    r.value = !rows.empty() && rows[0].integer(0) > now ? rows[0].integer(0) : 0;
  });
  return r;
}

Result<Millis> SqlStore::addFailure(std::string_view key, const ThrottleRule& rule, Millis now) {
  Result<Millis> r;
  r.status = transact("counting a failure", [&](Db& db) {
    r.value = 0;
    db.execute("DELETE FROM throttle WHERE window_start <= ? AND locked_until <= ?",
               {now - rule.window, now});
    auto rows = db.query("SELECT failures, window_start FROM throttle WHERE key = ?", {key});
    std::int64_t failures = 1;
    Millis start = now;
    // The window starts with the first failure and does not slide. Once it is over the count
    // restarts at 1, even if the row is still there because of a running lock.
    if (!rows.empty() && now - rows[0].integer(1) < rule.window) {
      failures = rows[0].integer(0) + 1;
      start = rows[0].integer(1);
    }
    Millis locked = 0;
    // With three failures allowed, a lock of 60000 and failures at 5000, 5200 and 5400, the third
    // locks until 65400. The count returns to 0, so a full new series is needed for the next lock.
    if (failures >= rule.maxFailures) {
      locked = now + rule.lockFor;
      failures = 0;
      start = now;
      r.value = locked;
    }
    // A failure that sets no lock passes 0, and the CASE then keeps the stored locked_until, so
    // counting on does not lift a lock.
    db.execute(
        "INSERT INTO throttle (key, failures, window_start, locked_until) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (key) DO UPDATE SET failures = excluded.failures, window_start = "
        "excluded.window_start, locked_until = CASE WHEN excluded.locked_until > 0 THEN "
        "excluded.locked_until ELSE throttle.locked_until END",
        {key, failures, start, locked});
  });
  return r;
}

StoreStatus SqlStore::clearFailures(std::string_view key) {
  // The row holds both the count and the lock, so this ends a running lock too.
  return transact("clearing a throttle",
                  [&](Db& db) { db.execute("DELETE FROM throttle WHERE key = ?", {key}); });
}

// ---- WeChat and Douyin ----

Result<ProviderSignIn> SqlStore::providerSignIn(Provider provider, std::string_view providerId,
                                                std::string_view nick,
                                                std::string_view callerAnonId,
                                                std::string_view newAnonId,
                                                std::string_view platform, Millis now) {
  Result<ProviderSignIn> r;
  const std::string idCol = idColumn(provider), nickCol = nickColumn(provider);
  r.status = transact("signing in with a provider", [&](Db& db) {
    r.value = ProviderSignIn{};
    // Looks up who holds the provider id and who is calling. The cases below are a holder, a known
    // caller without a holder, and neither.
    auto holder = findUser(db, "WHERE " + idCol + " = ?", providerId);
    std::optional<User> caller;
    if (!callerAnonId.empty()) caller = byAnonId(db, callerAnonId);
    if (holder) {
      // The id belongs to someone else and the caller is an account of its own. Nothing is
      // written; both sides are reported so that the caller of this method can decide.
      if (caller && caller->anonId != holder->anonId && caller->isAccount()) {
        r.value.kind = ProviderSignIn::Kind::Conflict;
        r.value.holderAnonId = holder->anonId;
        r.value.holderNumId = holder->numId;
        r.value.anonId = caller->anonId;
        r.value.numId = caller->numId;
        return;
      }
      // From here the sign-in continues as the holder, also for a guest caller, whose own row
      // stays unchanged. An empty nick keeps the stored one.
      if (!nick.empty())
        db.execute("UPDATE users SET " + nickCol + " = ? WHERE anon_id = ?",
                   {nick, std::string_view(holder->anonId)});
      r.value.anonId = holder->anonId;
      r.value.numId = holder->numId;
      return;
    }
    if (caller) {
      db.execute("UPDATE users SET " + idCol + " = ?, " + nickCol + " = ? WHERE anon_id = ?",
                 {providerId, nick, std::string_view(caller->anonId)});
      r.value.anonId = caller->anonId;
      r.value.numId = caller->numId;
      // `caller` was read before the UPDATE, so this is true when the binding has just turned a
      // guest into an account.
      r.value.isNew = !caller->isAccount();
      return;
    }
    db.execute("INSERT INTO users (anon_id, platform, created_at, " + idCol + ", " + nickCol +
                   ") VALUES (?, ?, ?, ?, ?)",
               {newAnonId, platform, now, providerId, nick});
    r.value.anonId = std::string(newAnonId);
    // The number comes from the id the database gave the new row, so the row is read back. It is
    // there, since it was inserted in this same transaction.
    r.value.numId = byAnonId(db, newAnonId)->numId;
    r.value.isNew = true;
  });
  return r;
}

Result<bool> SqlStore::rebind(const RebindTicket& t) {
  Result<bool> r;
  const std::string idCol = idColumn(t.provider), nickCol = nickColumn(t.provider);
  r.status = transact("moving a binding", [&](Db& db) {
    r.value = false;
    auto holder = findUser(db, "WHERE " + idCol + " = ?", std::string_view(t.providerId));
    auto target = byAnonId(db, t.toAnonId);
    // Things may have changed since the ticket was made: the target may be gone, or the id may
    // have moved to a third user. Both give false with nothing written. An id that nobody holds
    // now may still be bound.
    if (!target || (holder && holder->anonId != t.fromAnonId)) return;
    if (holder) {
      // The old holder loses the id before the target gets it, so two rows do not carry it at
      // once, not even between statements.
      db.execute("UPDATE users SET " + idCol + " = NULL, " + nickCol + " = '' WHERE anon_id = ?",
                 {std::string_view(holder->anonId)});
      // A holder with no other way to sign in was a guest profile: it goes with its data.
      User left = *holder;
      (t.provider == Provider::Wechat ? left.wxId : left.dyId).clear();
      if (!left.isAccount())
        db.execute("DELETE FROM users WHERE anon_id = ?", {std::string_view(holder->anonId)});
    }
    db.execute(
        "UPDATE users SET " + idCol + " = ?, " + nickCol + " = ? WHERE anon_id = ?",
        {std::string_view(t.providerId), std::string_view(t.nick), std::string_view(t.toAnonId)});
    r.value = true;
  });
  return r;
}

Result<UnbindOutcome> SqlStore::unbind(std::string_view anonId, Provider provider) {
  Result<UnbindOutcome> r;
  const std::string idCol = idColumn(provider), nickCol = nickColumn(provider);
  r.status = transact("unbinding", [&](Db& db) {
    auto user = byAnonId(db, anonId);
    if (!user) {
      r.value = UnbindOutcome::NoUser;
      return;
    }
    // A reference into the loaded copy: clearing it below changes no row but lets isAccount()
    // answer for the user as it would be after unbinding.
    std::string& id = provider == Provider::Wechat ? user->wxId : user->dyId;
    if (id.empty()) {
      r.value = UnbindOutcome::NotBound;
      return;
    }
    id.clear();
    if (!user->isAccount()) {
      // Refused because the user would have no way left to sign in. As in the other early returns,
      // the database is unchanged.
      r.value = UnbindOutcome::LastSignIn;
      return;
    }
    // The id becomes NULL but the nick an empty text; userOf() reads both back as empty.
    db.execute("UPDATE users SET " + idCol + " = NULL, " + nickCol + " = '' WHERE anon_id = ?",
               {anonId});
    r.value = UnbindOutcome::Ok;
  });
  return r;
}

// ---- cloud copy ----

StoreStatus SqlStore::putCloudItems(std::string_view anonId, const std::vector<CloudItem>& items,
                                    Millis now) {
  return transact("writing cloud items", [&](Db& db) {
    // The items share one transaction, so either the whole list is stored or nothing. If a kind
    // occurs twice, the later item wins. An empty list gives Ok.
    for (const CloudItem& item : items)
      db.execute(
          "INSERT INTO cloud_items (anon_id, kind, data, updated_at) VALUES (?, ?, ?, ?) "
          "ON CONFLICT (anon_id, kind) DO UPDATE SET data = excluded.data, updated_at = "
          "excluded.updated_at",
          {anonId, std::string_view(item.kind), std::string_view(item.json), now});
  });
}

Result<std::optional<std::string>> SqlStore::cloudItem(std::string_view anonId,
                                                       std::string_view kind) {
  Result<std::optional<std::string>> r;
  r.status = transact("reading a cloud item", [&](Db& db) {
    r.value.reset();
    auto rows =
        db.query("SELECT data FROM cloud_items WHERE anon_id = ? AND kind = ?", {anonId, kind});
    // No row leaves the value unset, which callers can tell from an item stored as an empty text.
    if (!rows.empty()) r.value = rows[0].text(0);
  });
  return r;
}

// ---- notices and feedback ----

Result<std::int64_t> SqlStore::addNotification(std::string_view anonId, std::string_view title,
                                               std::string_view body, std::string_view bodyHtml,
                                               Millis now) {
  Result<std::int64_t> r;
  r.status = transact("adding a notice", [&](Db& db) {
    // An empty anonId addresses everyone and is stored as NULL, the form that notifications() and
    // clearNotifications() rely on.
    Value to = anonId.empty() ? Value(nullptr) : Value(anonId);
    r.value = db.query(
                    "INSERT INTO notifications (anon_id, title, body, body_html, created_at) "
                    "VALUES (?, ?, ?, ?, ?) RETURNING id",
                    {to, title, body, bodyHtml, now})
                  .front()
                  .integer(0);
  });
  return r;
}

Result<std::vector<Notification>> SqlStore::notifications(std::string_view anonId, int limit) {
  Result<std::vector<Notification>> r;
  r.status = transact("listing notices", [&](Db& db) {
    r.value.clear();
    // The limit covers the user's own notices and those for everyone together, newest id first, so
    // many general notices can push out personal ones.
    for (const Row& row :
         db.query("SELECT id, title, body, body_html, created_at, anon_id FROM notifications WHERE "
                  "anon_id IS NULL OR anon_id = ? ORDER BY id DESC LIMIT ?",
                  {anonId, std::int64_t{limit}}))
      r.value.push_back(notificationOf(row));
  });
  return r;
}

StoreStatus SqlStore::clearNotifications(std::string_view anonId) {
  return transact("clearing notices", [&](Db& db) {
    // A comparison with NULL does not match in SQL, so notices for everyone survive and go on
    // being listed.
    db.execute("DELETE FROM notifications WHERE anon_id = ?", {anonId});
  });
}

Result<std::int64_t> SqlStore::addFeedback(const Feedback& f) {
  Result<std::int64_t> r;
  r.status = transact("adding feedback", [&](Db& db) {
    // The id, status and reply in `f` are ignored. A new entry starts as pending with an empty
    // reply, which is what the open list in feedbackList() selects.
    r.value = db.query(
                    "INSERT INTO feedback (anon_id, type, content, contact, status, reply, "
                    "created_at) VALUES (?, ?, ?, ?, 'pending', '', ?) RETURNING id",
                    {std::string_view(f.anonId), std::string_view(f.type),
                     std::string_view(f.content), std::string_view(f.contact), f.createdAt})
                  .front()
                  .integer(0);
  });
  return r;
}

Result<std::optional<Feedback>> SqlStore::lastFeedback(std::string_view anonId) {
  Result<std::optional<Feedback>> r;
  r.status = transact("reading feedback", [&](Db& db) {
    r.value.reset();
    // The highest id stands for the latest entry; created_at plays no part.
    auto rows = db.query(
        std::string(kFeedbackColumns) + "WHERE anon_id = ? ORDER BY id DESC LIMIT 1", {anonId});
    if (!rows.empty()) r.value = feedbackOf(rows[0]);
  });
  return r;
}

Result<std::vector<Feedback>> SqlStore::feedbackList(bool openOnly, int limit) {
  Result<std::vector<Feedback>> r;
  r.status = transact("listing feedback", [&](Db& db) {
    r.value.clear();
    std::string sql = kFeedbackColumns;
    // An entry leaves the open list as soon as it has a reply or its status is no longer pending;
    // either is enough.
    if (openOnly) sql += "WHERE reply = '' AND status = 'pending' ";
    sql += "ORDER BY id DESC LIMIT ?";
    for (const Row& row : db.query(sql, {std::int64_t{limit}})) r.value.push_back(feedbackOf(row));
  });
  return r;
}

Result<bool> SqlStore::answerFeedback(std::int64_t id, std::string_view reply,
                                      std::string_view status) {
  Result<bool> r;
  r.status = transact("answering feedback", [&](Db& db) {
    // False means that no entry has this id. An earlier reply is overwritten, and the status is
    // stored as given, without a check against known values.
    r.value = db.execute("UPDATE feedback SET reply = ?, status = ? WHERE id = ?",
                         {reply, status, id}) == 1;
  });
  return r;
}

}  // namespace orlune::store
