// The account service against the real program: sessions, passwords, throttling, captcha
// and reset, the cloud copy, notices and feedback. Every suite here runs once per store
// (SQLite, and PostgreSQL when the test can start one).
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "accounts_support.hpp"
#include "handlers/captcha.hpp"

namespace orlune::testing {
namespace {

// Checks the account service from the outside, through HTTP calls and its admin command, and
// judges it by statuses, error codes and what later reads return. The tests of a suite share one
// server and database per store, so they register guests with random ids and build user names from
// those ids to keep out of each other's way. This suite runs with no extra arguments, while the
// throttling suite lowers limits and lifetimes so that it can wait for them. Many checks depend on
// the calls before them, because a refused request must leave the state that the next one needs.
class AccountsTest : public AccountSuite {
 protected:
  static void SetUpTestSuite() { startAccounts({}); }
};

TEST_P(AccountsTest, ADeviceAnnouncesItselfBindsSignsInAndReadsItsAccount) {
  // Registers by hand instead of with registerGuest, because the test needs the whole answer,
  // header included. The token is therefore not known to tokenOf.
  std::string id = freshId();
  Answer first = call("POST", "/api/mine/register",
                      {{"anonId", id}, {"product", "orlune"}, {"platform", "windows"}});
  ASSERT_EQ(first.status, 200) << first.body;
  std::string token = first.json["sessionToken"];
  // At six bits a character, 42 characters hold only 252 bits, so 256 bits take 43.
  EXPECT_EQ(token.size(), 43u) << "256 random bits";
  EXPECT_EQ(first.header("x-session-token"), token);

  // The id is public: announcing it again without its token is refused.
  expectError(call("POST", "/api/mine/register", {{"anonId", id}, {"product", "orlune"}}), 409,
              "id taken");
  // With its token the id may be announced again and gets a second token. The first one is not
  // revoked: the rest of the test goes on using it.
  Answer again = call("POST", "/api/mine/register", {{"anonId", id}}, token);
  ASSERT_EQ(again.status, 200);
  EXPECT_NE(again.json["sessionToken"], token);

  // Binding needs the token of that very id.
  Json bind = {{"anonId", id}, {"username", "  mama" + id + "  "}, {"password", " abc123 "}};
  // No token at all is 401, while a valid token of another user is 403. Both are tried before the
  // real bind, which succeeds only if neither of them bound the name.
  expectError(call("POST", "/api/mine/bind", bind), 401, "unauthorized");
  std::string other = registerGuest();
  expectError(call("POST", "/api/mine/bind", bind, tokenOf(other)), 403, "token mismatch");
  Answer bound = call("POST", "/api/mine/bind", bind, token);
  ASSERT_EQ(bound.status, 200) << bound.body;
  EXPECT_EQ(bound.json["ok"], true);
  // The same id with the same name reports that this id already has a name, not that the name is
  // taken. The second code needs another id, which the next step uses.
  expectError(call("POST", "/api/mine/bind", bind, token), 409, "username already set");
  bind["anonId"] = other;
  expectError(call("POST", "/api/mine/bind", bind, tokenOf(other)), 409, "username taken");

  // Sign in from another device: the spaces at the ends are not part of the password.
  Answer in = call("POST", "/api/mine/login", {{"username", "mama" + id}, {"password", "abc123"}});
  // The name was bound with spaces at its ends as well, and signing in without them finds it.
  ASSERT_EQ(in.status, 200) << in.body;
  EXPECT_EQ(in.json["anonId"], id);
  std::string loginToken = in.json["sessionToken"];

  Answer sync = call("GET", "/api/mine/sync?anonId=" + id, {}, loginToken);
  ASSERT_EQ(sync.status, 200);
  EXPECT_EQ(sync.json["username"], "mama" + id);
  EXPECT_EQ(sync.json["inviteCode"], id);
  // A string and not a number; the reset test cuts its last four characters.
  EXPECT_TRUE(sync.json["numId"].is_string());
  EXPECT_TRUE(sync.json["createdAt"].is_number_integer());
  EXPECT_EQ(sync.json["wxBound"], false);
  EXPECT_EQ(sync.json["douyinBound"], false);

  // The id alone proves nothing; a token of another user neither.
  expectError(call("GET", "/api/mine/sync?anonId=" + id), 401, "unauthorized");
  expectError(call("GET", "/api/mine/sync?anonId=" + id, {}, tokenOf(other)), 403,
              "token mismatch");
  // A token the service never gave out gets the same answer as one that was revoked.
  expectError(call("GET", "/api/mine/sync?anonId=" + id, {}, "not-a-token-at-all"), 401,
              "session expired");

  // Signing out revokes that token only.
  ASSERT_EQ(call("POST", "/api/mine/logout", Json::object(), loginToken).status, 200);
  expectError(call("GET", "/api/mine/sync?anonId=" + id, {}, loginToken), 401, "session expired");
  // The token from registration has outlived a second registration, a sign-in and the sign-out of
  // the other session.
  EXPECT_EQ(call("GET", "/api/mine/sync?anonId=" + id, {}, token).status, 200);
}

// The bodies are compared whole, so that no difference in wording can tell a caller which user
// names exist.
TEST_P(AccountsTest, AnUnknownUserAndAWrongPasswordGetTheSameAnswer) {
  std::string id = registerGuest();
  ASSERT_EQ(bindAccount(id, "papa" + id, "secret99"), 200);
  Answer wrong =
      call("POST", "/api/mine/login", {{"username", "papa" + id}, {"password", "secret98"}});
  // Uses the password that is right for the other account, so the name alone is at fault.
  Answer unknown =
      call("POST", "/api/mine/login", {{"username", "nobody" + id}, {"password", "secret99"}});
  expectError(wrong, 401, "wrong password");
  EXPECT_EQ(wrong.body, unknown.body);
  EXPECT_EQ(wrong.status, unknown.status);
}

TEST_P(AccountsTest, BadBodiesGetAClearErrorAndChangeNothing) {
  std::string id = registerGuest();
  std::string token = tokenOf(id);
  struct Case {
    Json body;
    int status;
    const char* error;
  };
  // 33 characters, which is more than a user name may have.
  const std::string longName(33, 'n');
  // Each row spoils one thing in an otherwise good body, so the expected code can have one cause
  // only. The order of the service's checks shows too: a password of 21 characters is "password
  // too long", but one of 300 is already an "invalid body". In "mum\x01x" the second x is not a
  // hex digit, so it ends the escape and the name holds one control character.
  const Case cases[] = {
      {{{"anonId", id}, {"password", "abc123"}}, 400, "invalid body"},
      {{{"anonId", id}, {"username", 12345}, {"password", "abc123"}}, 400, "invalid body"},
      {{{"anonId", id}, {"username", "ab"}, {"password", "abc123"}}, 400, "invalid username"},
      {{{"anonId", id}, {"username", longName}, {"password", "abc123"}}, 400, "invalid username"},
      {{{"anonId", id}, {"username", "mum\x01x"}, {"password", "abc123"}}, 400, "invalid username"},
      {{{"anonId", id}, {"username", "mumxyz"}, {"password", "ab12"}}, 400, "password too short"},
      {{{"anonId", id}, {"username", "mumxyz"}, {"password", "abcdefghij1234567890x"}},
       400,
       "password too long"},
      {{{"anonId", id}, {"username", "mumxyz"}, {"password", "abcdefgh"}}, 400, "weak password"},
      {{{"anonId", id}, {"username", "mumxyz"}, {"password", "12345678"}}, 400, "weak password"},
      {{{"anonId", "short"}, {"username", "mumxyz"}, {"password", "abc123"}}, 400, "invalid body"},
      {{{"anonId", id}, {"username", "mumxyz"}, {"password", std::string(300, 'a')}},
       400,
       "invalid body"},
  };
  for (const Case& c : cases) {
    // Prints the body of the row with any failure inside expectError, which would otherwise not
    // say which row it was.
    SCOPED_TRACE(c.body.dump());
    expectError(call("POST", "/api/mine/bind", c.body, token), c.status, c.error);
  }
  // Sent with raw, because call can only send JSON that is complete.
  Answer notJson = raw("POST", "/api/mine/bind", "{\"anonId\":", token);
  expectError(notJson, 400, "invalid body");
  // The media type is refused before the missing login fields could matter: the answer is 415 and
  // not 400.
  Answer form = raw("POST", "/api/mine/login", "username=a&password=b", "",
                    "application/x-www-form-urlencoded");
  expectError(form, 415, "unsupported media type");
  // A guest's name reads as "", so this would show if any of the bodies above had been accepted.
  EXPECT_EQ(call("GET", "/api/mine/sync?anonId=" + id, {}, token).json["username"], "")
      << "nothing was bound";
}

TEST_P(AccountsTest, RenameAndPasswordChangeRevokeWhatTheyShould) {
  std::string id = registerGuest();
  std::string name = "nana" + id;
  ASSERT_EQ(bindAccount(id, name, "first111"), 200);
  // Two sessions of one account: the phone makes the changes, and the tablet shows what happens to
  // a session that took no part.
  std::string phone = login(name, "first111");
  std::string tablet = login(name, "first111");

  std::string taken = registerGuest();
  ASSERT_EQ(bindAccount(taken, "taken" + taken, "first111"), 200);
  // The refused rename leaves the old name in place, and the phone's session can try again.
  expectError(
      call("POST", "/api/mine/rename", {{"anonId", id}, {"username", "taken" + taken}}, phone), 409,
      "username taken");
  // The space before the new name is dropped, as it is when binding. Renaming revokes nothing,
  // since the phone's token is used again below.
  Answer renamed =
      call("POST", "/api/mine/rename", {{"anonId", id}, {"username", " nainai" + id}}, phone);
  ASSERT_EQ(renamed.status, 200);
  EXPECT_EQ(renamed.json["username"], "nainai" + id);

  // A wrong current password is refused without ending the session; the next call succeeds with
  // the same token.
  expectError(call("POST", "/api/mine/change-password",
                   {{"anonId", id}, {"currentPwd", "wrong111"}, {"newPwd", "second22"}}, phone),
              401, "wrong password");
  Answer changed =
      call("POST", "/api/mine/change-password",
           {{"anonId", id}, {"currentPwd", "first111"}, {"newPwd", "second22"}}, phone);
  ASSERT_EQ(changed.status, 200) << changed.body;
  // The change ends the old sessions, including the one that asked for it, so the answer has to
  // carry a new token for the caller to stay signed in.
  std::string fresh = changed.json["sessionToken"];
  for (const std::string& old : {phone, tablet})
    expectError(call("GET", "/api/mine/sync?anonId=" + id, {}, old), 401, "session expired");
  EXPECT_EQ(call("GET", "/api/mine/sync?anonId=" + id, {}, fresh).status, 200);
  // Uses the new name, so that only the old password can be the reason for the refusal.
  expectError(
      call("POST", "/api/mine/login", {{"username", "nainai" + id}, {"password", "first111"}}), 401,
      "wrong password");
  EXPECT_FALSE(login("nainai" + id, "second22").empty());

  // A guest has no name to change.
  std::string guest = registerGuest();
  // A valid session is not enough: the name must first be set by binding.
  expectError(call("POST", "/api/mine/rename", {{"anonId", guest}, {"username", "guest" + guest}},
                   tokenOf(guest)),
              409, "username not set");
}

TEST_P(AccountsTest, CaptchaIsAPictureOfPathsUsedOnceAndResetRevokesEverySession) {
  std::string id = registerGuest();
  std::string name = "yeye" + id;
  ASSERT_EQ(bindAccount(id, name, "forgot11"), 200);
  // A session opened before the reset, kept to show at the end that the reset revoked it.
  std::string session = login(name, "forgot11");
  std::string numId = call("GET", "/api/mine/sync?anonId=" + id, {}, session).json["numId"];
  // A reset asks for the last four characters of numId next to the captcha. They can only be read
  // here because the test is signed in.
  std::string last4 = numId.substr(numId.size() - 4);

  Captcha c = captcha();
  EXPECT_EQ(c.svg.find("<text"), std::string::npos) << "characters are drawn, not written";
  // An assertion that stops the test, since the rest is pointless if the picture could not be
  // read. A path that matches no known glyph would leave the answer shorter than four.
  ASSERT_EQ(c.answer.size(), 4u) << c.svg;

  // Fills in the user name and leaves the captcha, answer, digits and password to the caller, so
  // each call below shows what it gets wrong.
  auto reset = [&](const Captcha& cap, const std::string& answer, const std::string& digits,
                   const std::string& password) {
    return call("POST", "/api/mine/reset-password",
                {{"username", name},
                 {"numLast4", digits},
                 {"newPwd", password},
                 {"captchaToken", cap.token},
                 {"captchaAnswer", answer}});
  };
  // Picks an answer that is sure to be wrong: normally "AAAA", and "BBBB" in the rare case that
  // "AAAA" is the right one.
  std::string wrongAnswer = c.answer == "AAAA" ? "BBBB" : "AAAA";
  expectError(reset(c, wrongAnswer, last4, "newpass1"), 400, "captcha invalid");
  // A captcha is used up by the first attempt, right or wrong.
  expectError(reset(c, c.answer, last4, "newpass1"), 400, "captcha invalid");
  Captcha c2 = captcha();
  // The same trick for the digits: "0000" unless the user really has them.
  std::string wrongDigits = last4 == "0000" ? "1111" : "0000";
  // The captcha is right here, so the refusal is about the digits and has a code of its own.
  expectError(reset(c2, c2.answer, wrongDigits, "newpass1"), 401, "invalid credential");
  Captcha c3 = captcha();
  // A password that breaks the rules is refused before the captcha is used up. The next call
  // depends on this, as it sends c3 again and must succeed.
  expectError(reset(c3, c3.answer, last4, "short"), 400, "password too short");
  // The answer goes in lower case with spaces around it, and both are forgiven.
  Answer done = reset(c3, "  " + lower(c3.answer) + " ", last4, "newpass1");
  ASSERT_EQ(done.status, 200) << done.body << " (the answer ignores case)";
  expectError(call("GET", "/api/mine/sync?anonId=" + id, {}, session), 401, "session expired");
  EXPECT_FALSE(login(name, "newpass1").empty());
}

TEST_P(AccountsTest, FourteenItemsGoUpAndComeBackAndAPushIsAllOrNothing) {
  std::string id = registerGuest();
  std::string token = tokenOf(id);
  // A guest has a valid token but no account, so the cloud copy is closed to it. Binding opens it
  // for the same token.
  expectError(call("POST", "/api/mine/data",
                   {{"anonId", id}, {"kind", "tasks"}, {"data", Json::array()}}, token),
              403, "account required");
  ASSERT_EQ(bindAccount(id, "cloud" + id, "cloud123"), 200);

  const char* kinds[] = {"schedule",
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
  // Everything is written before anything is read, so an item that overwrote another would be
  // noticed.
  for (const char* kind : kinds) {
    // The value carries its own kind, which tells the items apart when they come back. The list
    // mixes a number, text outside ASCII and a null, all of which must survive the round trip.
    Json data = {{"kind", kind}, {"list", {1, "二", nullptr}}};
    Answer put =
        call("POST", "/api/mine/data", {{"anonId", id}, {"kind", kind}, {"data", data}}, token);
    ASSERT_EQ(put.status, 200) << kind << ": " << put.body;
  }
  for (const char* kind : kinds) {
    Answer got =
        call("GET", std::string("/api/mine/data?kind=") + kind + "&anonId=" + id, {}, token);
    ASSERT_EQ(got.status, 200) << kind;
    EXPECT_EQ(got.json["data"], (Json{{"kind", kind}, {"list", {1, "二", nullptr}}})) << kind;
  }

  // An item of exactly 256 KiB as JSON text fits; one byte more does not.
  std::string filler(256 * 1024 - 2, 'x');
  // The limit counts the JSON text, and the two quotes around the string belong to it: 262142
  // characters and 2 quotes make 262144 bytes, which is 256 KiB.
  Answer atLimit =
      call("POST", "/api/mine/data", {{"anonId", id}, {"kind", "recipe"}, {"data", filler}}, token);
  EXPECT_EQ(atLimit.status, 200) << atLimit.body;
  expectError(call("POST", "/api/mine/data",
                   {{"anonId", id}, {"kind", "recipe"}, {"data", filler + "x"}}, token),
              413, "item too large");

  // Several items at once: one of them too large, and none is written.
  Json items = {{"tasks", "changed"}, {"plans", "changed"}, {"alarms", filler + "x"}};
  expectError(call("POST", "/api/mine/data", {{"anonId", id}, {"items", items}}, token), 413,
              "item too large");
  // Only the object from the first loop has a "kind" field; had the refused push written its part,
  // the data would be the string "changed".
  EXPECT_EQ(call("GET", "/api/mine/data?kind=tasks&anonId=" + id, {}, token).json["data"]["kind"],
            "tasks");
  // The same push with the large item made small goes through, so size was the only thing wrong
  // with it.
  items["alarms"] = "changed";
  ASSERT_EQ(call("POST", "/api/mine/data", {{"anonId", id}, {"items", items}}, token).status, 200);
  EXPECT_EQ(call("GET", "/api/mine/data?kind=plans&anonId=" + id, {}, token).json["data"],
            "changed");

  expectError(
      call("POST", "/api/mine/data", {{"anonId", id}, {"kind", "mine"}, {"data", 1}}, token), 400,
      "unknown kind");
  // Leaving out "data" is an error and is not taken as an empty item.
  expectError(call("POST", "/api/mine/data", {{"anonId", id}, {"kind", "tasks"}}, token), 400,
              "invalid body");
  expectError(call("GET", "/api/mine/data?kind=tasks&anonId=" + id, {}, tokenOf(registerGuest())),
              403, "token mismatch");

  // A fresh account has nothing in the cloud: data is null.
  std::string empty = registerGuest();
  ASSERT_EQ(bindAccount(empty, "empty" + empty, "cloud123"), 200);
  // An item never written is still a 200, so a client need not treat a new account as a failure.
  Answer none = call("GET", "/api/mine/data?kind=tasks&anonId=" + empty, {}, tokenOf(empty));
  EXPECT_EQ(none.status, 200);
  EXPECT_TRUE(none.json["data"].is_null());
}

TEST_P(AccountsTest, NoticesToEveryoneAndToOneUserAndFeedbackWithItsAnswer) {
  std::string id = registerGuest();
  std::string other = registerGuest();
  std::string token = tokenOf(id);
  // Without --to a notice goes to everyone. The lists below are compared in full and the server is
  // shared, so another test in this suite that notified everyone would break them.
  ASSERT_EQ(admin({"notify", "--title", "全站公告", "--body", "大家好"}).exitCode, 0);
  ASSERT_EQ(
      admin({"notify", "--to", id, "--title", "给你的", "--body-html", "<b>你好</b>"}).exitCode, 0);
  // Has the length of a real id, so the refusal is about the user and not the form.
  EXPECT_NE(admin({"notify", "--to", "ZZZZZZZZ", "--title", "x", "--body", "y"}).exitCode, 0)
      << "an unknown user is refused";

  // Returns the titles in the order the server sent them; comparing whole vectors then checks
  // order and number as well as content.
  auto titles = [&](const std::string& who) {
    Answer a =
        call("GET", "/api/notifications?anonId=" + who + "&product=orlune", {}, tokenOf(who));
    EXPECT_EQ(a.status, 200) << a.body;
    std::vector<std::string> t;
    for (const auto& n : a.json["list"]) t.push_back(n["title"]);
    return t;
  };
  // The personal notice was sent second and is listed first. The other user must not see it at
  // all.
  EXPECT_EQ(titles(id), (std::vector<std::string>{"给你的", "全站公告"}));
  EXPECT_EQ(titles(other), (std::vector<std::string>{"全站公告"}));
  Answer listed = call("GET", "/api/notifications?anonId=" + id + "&product=orlune", {}, token);
  // The markup comes back as it was sent, under a field of its own.
  EXPECT_EQ(listed.json["list"][0]["bodyHtml"], "<b>你好</b>");
  // The time differs from run to run, so only the length of its text is checked.
  EXPECT_EQ(listed.json["list"][0]["createdAt"].get<std::string>().size(), 20u);
  expectError(call("GET", "/api/notifications?anonId=" + id + "&product=orlune"), 401,
              "unauthorized");
  // Removes what was sent to this user alone; the next check shows that the notice to everyone
  // remains.
  ASSERT_EQ(call("DELETE", "/api/notifications?anonId=" + id + "&product=orlune", {}, token).status,
            200);
  EXPECT_EQ(titles(id), (std::vector<std::string>{"全站公告"})) << "notices to everyone stay";

  // Before any feedback the answer holds a null and not an error.
  EXPECT_TRUE(
      call("GET", "/api/mine/feedback/last?anonId=" + id, {}, token).json["feedback"].is_null());
  Json fb = {{"anonId", id},
             {"content", " 希望增加夜间模式 "},
             {"type", "suggest"},
             {"contact", "wx: abc"},
             {"productSlug", "orlune"}};
  expectError(call("POST", "/api/feedback", fb), 401, "unauthorized");
  Answer sent = call("POST", "/api/feedback", fb, token);
  ASSERT_EQ(sent.status, 200) << sent.body;
  // The admin command needs this id further down to say which feedback it answers.
  std::int64_t fbId = sent.json["id"];
  // The bad pairs are a text of one character, an unknown type, a number as content and a text of
  // 2001 characters. The first row spells out the pair type, and the others take it from there.
  for (auto [content, type] : {std::pair<Json, Json>{"好", "bug"},
                               {"正常内容", "unknown"},
                               {12, "bug"},
                               {std::string(2001, 'x'), "bug"}}) {
    Json bad = fb;
    bad["content"] = content;
    bad["type"] = type;
    expectError(call("POST", "/api/feedback", bad, token), 400, "invalid body");
  }
  // Still the feedback sent first, so none of the refused ones was stored. Its content has lost
  // the spaces at both ends.
  Answer last = call("GET", "/api/mine/feedback/last?anonId=" + id, {}, token);
  EXPECT_EQ(last.json["feedback"]["content"], "希望增加夜间模式");
  EXPECT_EQ(last.json["feedback"]["status"], "pending");
  EXPECT_EQ(last.json["feedback"]["replied"], false);

  AdminResult listedOpen = admin({"feedback", "list"});
  EXPECT_NE(listedOpen.output.find("希望增加夜间模式"), std::string::npos) << listedOpen.output;
  // Sets the reply and the status in one command, run as a separate process on the same database.
  ASSERT_EQ(admin({"feedback", "answer", std::to_string(fbId), "--reply", "已安排", "--status",
                   "approved"})
                .exitCode,
            0);
  // The running server shows the answer without a restart.
  last = call("GET", "/api/mine/feedback/last?anonId=" + id, {}, token);
  EXPECT_EQ(last.json["feedback"]["reply"], "已安排");
  EXPECT_EQ(last.json["feedback"]["status"], "approved");
  EXPECT_EQ(last.json["feedback"]["replied"], true);
}

INSTANTIATE_STORES(AccountsTest);

// Throttling and expiry, with short times so the test can wait them out.
class ThrottleTest : public AccountSuite {
 protected:
  static void SetUpTestSuite() {
    // The session time is in days: 0.00003 times 86400 is about 2.6 seconds. An address may fail
    // more often than an account, 5 times against 3, so three failures on one name lock the
    // account while their address is still under its own limit.
    startAccounts({"--login-attempts", "3", "--login-attempts-per-address", "5", "--lockout", "2",
                   "--session-days", "0.00003", "--captcha-seconds", "1"});
  }
};

TEST_P(ThrottleTest, AnAccountLocksAfterItsFailuresAndAnAddressAfterMore) {
  std::string id = registerGuest();
  std::string name = "lock" + id;
  ASSERT_EQ(bindAccount(id, name, "right123"), 200);
  // The failures come from one loopback address and the next sign-in from the default one, which
  // shows that the lock belongs to the account and not to the address.
  const char* from = "127.0.0.2";
  // Matches --login-attempts. The third failure is still answered with 401; the lock shows on the
  // call after it.
  for (int i = 0; i < 3; ++i)
    expectError(
        call("POST", "/api/mine/login", {{"username", name}, {"password", "wrong123"}}, "", from),
        401, "wrong password");
  // Even the right password is refused while the account is locked.
  Answer locked = call("POST", "/api/mine/login", {{"username", name}, {"password", "right123"}});
  expectError(locked, 429, "too many attempts");
  int retry = std::stoi(locked.header("retry-after"));
  // The lockout is 2 seconds, and part of it may have passed when the answer is written, so both 1
  // and 2 are right.
  EXPECT_GE(retry, 1);
  EXPECT_LE(retry, 2);
  // The lockout of 2 seconds plus a small margin.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(call("POST", "/api/mine/login", {{"username", name}, {"password", "right123"}}).status,
            200)
      << "the lock ends";

  // One address trying many names is stopped too, while others are not.
  const char* attacker = "127.0.0.3";
  // Five different names with one failure each: no account comes near its limit of 3, but the
  // address reaches its limit of 5.
  for (int i = 0; i < 5; ++i)
    call("POST", "/api/mine/login", {{"username", "guess" + std::to_string(i)}, {"password", "x1"}},
         "", attacker);
  // The right password of an account that is not locked, so only the address can be the reason.
  expectError(
      call("POST", "/api/mine/login", {{"username", name}, {"password", "right123"}}, "", attacker),
      429, "too many attempts");
  // The same sign-in from a fresh address works, which also proves that the account was open all
  // along.
  EXPECT_EQ(call("POST", "/api/mine/login", {{"username", name}, {"password", "right123"}}, "",
                 "127.0.0.4")
                .status,
            200);
}

TEST_P(ThrottleTest, SessionsAndCaptchasExpire) {
  std::string id = registerGuest();  // sessions last about 2.6 s here
  std::string token = tokenOf(id);
  // Has to run soon after the registration, while the session of about 2.6 seconds is alive.
  EXPECT_EQ(call("GET", "/api/mine/sync?anonId=" + id, {}, token).status, 200);
  Captcha c = captcha();
  // One wait covers both, as 2.8 seconds is longer than the session and well past the single
  // second of the captcha.
  std::this_thread::sleep_for(std::chrono::milliseconds(2800));
  expectError(call("GET", "/api/mine/sync?anonId=" + id, {}, token), 401, "session expired");
  // The answer is the right one, so only the age of the captcha can spoil it. The user does not
  // exist, yet the error names the captcha, which is therefore checked first.
  expectError(call("POST", "/api/mine/reset-password",
                   {{"username", "nobody"},
                    {"numLast4", "1234"},
                    {"newPwd", "abc123"},
                    {"captchaToken", c.token},
                    {"captchaAnswer", c.answer}}),
              400, "captcha invalid");
}

INSTANTIATE_STORES(ThrottleTest);

}  // namespace
}  // namespace orlune::testing
