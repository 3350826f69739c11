// The SQLite store: schema, counting, the row cap, and that counts survive a restart.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

#include "store/sqlite_store.hpp"

namespace orlune::store {
namespace {

class SqliteStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("orlune-store-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string url() const { return "sqlite:" + (dir_ / "sub" / "orlune.db").string(); }
  std::filesystem::path dir_;
};

TEST_F(SqliteStoreTest, CreatesItsFolderAndSchemaAndAnswersPing) {
  OpenedStore opened = openStore(url());
  ASSERT_TRUE(opened.store) << opened.error;
  EXPECT_EQ(opened.store->ping(), StoreStatus::Ok);
  EXPECT_EQ(opened.store->backend(), "sqlite");
  EXPECT_EQ(static_cast<SqliteStore&>(*opened.store).schemaVersion(), 2);
}

TEST_F(SqliteStoreTest, CountsChecksPerDayPlatformAndVersionAcrossRestarts) {
  {
    OpenedStore opened = openStore(url());
    ASSERT_TRUE(opened.store) << opened.error;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(opened.store->countUpdateCheck("2026-09-14", "windows", "1.2.1"), StoreStatus::Ok);
    EXPECT_EQ(opened.store->countUpdateCheck("2026-09-14", "android", "1.2.0"), StoreStatus::Ok);
    EXPECT_EQ(opened.store->countUpdateCheck("2026-09-15", "windows", "1.2.1"), StoreStatus::Ok);
  }
  OpenedStore reopened = openStore(url());
  ASSERT_TRUE(reopened.store) << reopened.error;
  auto [status, rows] = reopened.store->updateChecks("2026-09-14");
  ASSERT_EQ(status, StoreStatus::Ok);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].platform, "android");
  EXPECT_EQ(rows[0].count, 1);
  EXPECT_EQ(rows[1].platform, "windows");
  EXPECT_EQ(rows[1].version, "1.2.1");
  EXPECT_EQ(rows[1].count, 3);
}

TEST_F(SqliteStoreTest, ADayNeverHoldsMoreRowsThanTheCap) {
  OpenedStore opened = openStore(url());
  ASSERT_TRUE(opened.store) << opened.error;
  for (int i = 0; i < kMaxUpdateCheckRowsPerDay + 50; ++i)
    ASSERT_EQ(opened.store->countUpdateCheck("2026-09-14", "windows", "1." + std::to_string(i)),
              StoreStatus::Ok);
  auto [status, rows] = opened.store->updateChecks("2026-09-14");
  ASSERT_EQ(status, StoreStatus::Ok);
  EXPECT_EQ(static_cast<std::int64_t>(rows.size()), kMaxUpdateCheckRowsPerDay);
  std::int64_t total = 0, other = 0;
  for (const auto& r : rows) {
    total += r.count;
    if (r.platform == "other") other = r.count;
  }
  EXPECT_EQ(total, kMaxUpdateCheckRowsPerDay + 50) << "no check may be lost";
  EXPECT_EQ(other, 51);
}

TEST_F(SqliteStoreTest, AFailedQueryIsNotAnEmptyAnswerAndMakesTheStoreUnhealthy) {
  OpenedStore opened = openStore(url());
  ASSERT_TRUE(opened.store) << opened.error;
  ASSERT_EQ(opened.store->countUpdateCheck("2026-09-14", "windows", "1.2.0"), StoreStatus::Ok);
  EXPECT_TRUE(opened.store->health().ok) << opened.store->health().reason;

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "sub" / "orlune.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db, "DROP TABLE update_checks; DROP TABLE throttle", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);

  auto listed = opened.store->updateChecks("2026-09-14");
  EXPECT_EQ(listed.status, StoreStatus::Unavailable);
  StoreHealth health = opened.store->health();
  EXPECT_FALSE(health.ok) << "the last probe's outcome may not stand after a failure";
  EXPECT_NE(health.reason.find("health probe"), std::string::npos) << health.reason;
}

TEST_F(SqliteStoreTest, ADatabaseFromANewerProgramIsNotTouched) {
  std::filesystem::create_directories(dir_ / "sub");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "sub" / "orlune.db").c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  OpenedStore opened = openStore(url());
  EXPECT_FALSE(opened.store);
  EXPECT_NE(opened.error.find("newer than this program"), std::string::npos) << opened.error;
}

TEST(OpenStore, RefusesAddressesItCannotServe) {
  for (const char* url : {"sqlite:", "mysql://x", "var/orlune.db"}) {
    OpenedStore opened = openStore(url);
    EXPECT_FALSE(opened.store) << url;
    EXPECT_FALSE(opened.error.empty()) << url;
  }
  // Nothing listens on port 1: the reason names the database, never the password.
  OpenedStore pg = openStore("postgresql://orlune:hunter2@127.0.0.1:1/orlune");
  EXPECT_FALSE(pg.store);
  EXPECT_NE(pg.error.find("cannot connect to PostgreSQL"), std::string::npos) << pg.error;
  EXPECT_EQ(pg.error.find("hunter2"), std::string::npos) << pg.error;
}

TEST(OpenStore, AddressesAreShownWithoutTheirPassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"postgresql://orlune:s3cr%40t@db.example:5432/orlune",
       "postgresql://orlune:***@db.example:5432/orlune"},
      {"postgres://orlune@db.example/orlune", "postgres://orlune@db.example/orlune"},
      {"postgresql://db.example/orlune?user=o&password=s3cret&sslmode=require",
       "postgresql://db.example/orlune?user=o&password=***&sslmode=require"},
      {"postgresql://o:p@h/db?password=q", "postgresql://o:***@h/db?password=***"},
      {"sqlite:var/orlune.db", "sqlite:var/orlune.db"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(redactedUrl(url), shown) << url;
}

}  // namespace
}  // namespace orlune::store
