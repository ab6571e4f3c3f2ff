// The database fails over under a running server, end to end: the real
// CharacterServer on a primary and synchronous standby of the test's own
// (scripts/db/standby.sh), its four data sources naming both nodes. Players
// log in, make and delete characters and record every answer while the
// primary is killed (SIGKILL) and the standby promoted, or the primary is
// killed and started again. A login gets through again after the promotion
// (or restart; the time it took is printed); every make and delete answered
// as done is on the primary that follows, and no write answered otherwise
// was applied, unless the server logged that its connection broke under it
// (then it cannot know); no session, pending login or database connection
// stays taken. The players run on threads of their own; the kill, the
// checks and the probe logins on the test's thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/platform/Clock.h"
#include "protocol/ClientDeletePackets.h"
#include "support/ServerUnderTest.h"
#include "support/StandbyPair.h"
#include "tools/peersim/GameClientSimulator.h"

namespace {

using Client = GameClientSimulator;
using SteadyClock = std::chrono::steady_clock;
constexpr uint32_t kTimeoutMs = 10000;
constexpr const char* kCode = "2468";     // every account's second password
constexpr const char* kBirth = "900101";  // the deletion code
// Job i is account kFirstAid + i logging in and making (even i) or deleting
// (odd i) kWrites characters one after the other on its connection, in slots
// 0 to kWrites - 1: the deleted ones are made beforehand, their deletion
// reserved two days ago. A job whose login is refused is tried again, so an
// outage of any length uses up no jobs. Accounts from kFirstAid + kJobs on
// are the probe's.
constexpr int32_t kFirstAid = 3700000;
constexpr int kJobs = 1000;
constexpr int kWrites = 6;
constexpr int kPlayers = 4;
// A player's pause between two writes: most players are logged in with
// writes to come when the primary goes, not in the middle of a login.
constexpr uint32_t kPauseMs = 30;
// How long nothing accepts writes before the promotion or restart.
constexpr uint32_t kGapMs = 1000;

int64_t MsSince(SteadyClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

// One write (make or delete) as its player saw it; written by that player's
// thread only, read after the players have ended.
struct Record {
  bool written = false;  // the request went out (logged in, past the second password)
  bool done = false;     // answered as done
  std::string answer;    // what came, for the failure messages
  std::string seen;      // the same without the ids, for the summary
  int64_t answered_ms = -1;  // since the load began
};

class DatabaseFailoverEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(pair_.Start(&error)) << error;
    // The server rows go to node a, which streams them to node b.
    server_ = std::make_unique<ServerUnderTest>(HSVR_CHARACTER_SERVER, HSVR_DBPWCRYPT,
                                                HSVR_SOURCE_DIR, pair_.node_a_dir());
    ASSERT_TRUE(server_->Prepare(&error)) << error;
    server_->UseDataSources(pair_.state_dir());
    AccountServerSimulator::Account admit;
    admit.birth_date = kBirth;
    server_->account().SetAccountRange(kFirstAid, kFirstAid + kJobs + 1000, admit);
    const std::string first = std::to_string(kFirstAid);
    const std::string last = std::to_string(kFirstAid + kJobs - 1);
    ASSERT_EQ(pair_.Psql("a", "global",
                         "INSERT INTO secondpw (aid, code_hash, status) SELECT g, h.code, 1 "
                         "FROM generate_series(" + first + ", " + last + ") g, "
                         "(SELECT crypt('" + kCode + "', gen_salt('bf')) AS code) h"),
              "");
    ASSERT_EQ(pair_.Psql("a", "character",
                         "SELECT count(admin_add_character(g, k, 'f' || g || 'd' || k, 0, "
                         "'town01', 1, 1)) FROM generate_series(" + first + " + 1, " + last +
                         ", 2) g, generate_series(0, " + std::to_string(kWrites - 1) + ") k"),
              std::to_string(kJobs / 2 * kWrites));
    ASSERT_EQ(pair_.Psql("a", "character",
                         "UPDATE charinfo SET delete_reserve_time = (now() AT TIME ZONE 'UTC') - "
                         "interval '2 days' WHERE aid BETWEEN " + first + " AND " + last),
              "");
    std::istringstream rows(pair_.Psql(
        "a", "character",
        "SELECT aid || ' ' || slot || ' ' || gid FROM charinfo WHERE aid BETWEEN " + first +
            " AND " + last));
    for (int32_t aid = 0, slot = 0, gid = 0; rows >> aid >> slot >> gid;) {
      gid_of_[{aid, slot}] = gid;
    }
    ASSERT_EQ(gid_of_.size(), static_cast<size_t>(kJobs / 2 * kWrites));
    ASSERT_TRUE(server_->Start(&error)) << error;
    admin_port_ = server_->AdminPort();
    ASSERT_NE(admin_port_, 0) << server_->MainLog();
  }
  void TearDown() override {
    StopPlayers();
    server_.reset();
  }

  static int32_t Aid(int job) { return kFirstAid + job; }
  static bool IsMake(int job) { return job % 2 == 0; }
  static std::string MadeName(int job, int slot) {
    return "f" + std::to_string(Aid(job)) + "m" + std::to_string(slot);
  }
  int32_t Gid(int job, int slot) const { return gid_of_.at({Aid(job), slot}); }
  Record& At(int job, int slot) { return records_[job * kWrites + slot]; }

  // One player: takes the next job until told to stop or none are left. A
  // player whose login or write did not get done waits a little longer before
  // trying again or going on, as a person would.
  void Play() {
    for (;;) {
      if (stop_.load()) return;
      const int job = next_job_.fetch_add(1);
      if (job >= kJobs) return;
      while (!stop_.load() && !Run(job)) platform::SleepMs(50);
    }
  }
  // False when the login was refused (nothing was written).
  bool Run(int job) {
    const auto aid = static_cast<uint32_t>(Aid(job));
    Client client;
    const Client::Login login = client.LoginAndList(server_->rows().address(),
                                                    server_->rows().client_port(), aid, kTimeoutMs);
    std::string refused;
    if (!login.admitted) {
      refused = login.connected ? "login refused, code " + std::to_string(login.refusal_code)
                                : "no connection";
    } else if (!client.PassSecondPassword(login, kCode, kTimeoutMs)) {
      refused = "second password not passed (state " +
                std::to_string(login.second_password_state) + ")";
    }
    if (!refused.empty()) {
      std::lock_guard<std::mutex> lock(refusals_mutex_);
      ++refusals_[refused];
      return false;
    }
    for (int slot = 0; slot < kWrites && !stop_.load(); ++slot) {
      Record& record = At(job, slot);
      record.written = true;
      bool closed = false;
      if (IsMake(job)) {
        const Client::Make make = client.MakeCharacter(slot, MadeName(job, slot), 0, kTimeoutMs);
        record.done = make.answer == Client::Make::Answer::kAccepted;
        record.answer = Client::DescribeMake(aid, make);
        closed = make.answer == Client::Make::Answer::kNone;
        record.seen = record.done ? "make accepted"
                      : closed    ? "make: no answer"
                                  : "make refused, code " + std::to_string(make.code);
      } else {
        const auto gid = static_cast<uint32_t>(Gid(job, slot));
        const Client::Deletion deletion = client.DeleteWithCode(gid, kBirth, kTimeoutMs);
        record.done = deletion.answer_id == protocol::HEADER_HC_DELETE_CHAR3::kId &&
                      deletion.result == protocol::HEADER_HC_DELETE_CHAR3::kDeleted;
        record.answer = Client::DescribeDeletion(aid, gid, deletion);
        closed = deletion.answer_id == 0;
        record.seen = closed ? "delete: no answer"
                             : "delete answered " + std::to_string(deletion.answer_id) +
                                   " result " + std::to_string(deletion.result);
      }
      record.answered_ms = MsSince(load_began_);
      if (record.done) done_.fetch_add(1);
      if (closed) break;
      platform::SleepMs(record.done ? kPauseMs : 50);
    }
    return true;
  }

  void StartPlayers() {
    load_began_ = SteadyClock::now();
    for (int i = 0; i < kPlayers; ++i) players_.emplace_back([this] { Play(); });
  }
  void StopPlayers() {
    stop_.store(true);
    for (std::thread& player : players_) player.join();
    players_.clear();
  }
  // Waits (up to 30 s) until `count` writes were answered as done in all.
  bool WaitForDone(int count) {
    const auto start = SteadyClock::now();
    while (done_.load() < count) {
      if (MsSince(start) > 30000 || next_job_.load() >= kJobs) return false;
      platform::SleepMs(10);
    }
    return true;
  }

  // Milliseconds from `since` to the first login that gets its list and its
  // second-password state (fresh probe accounts, tried every 50 ms); -1 when
  // none does within 30 s.
  int64_t FirstLoginAfter(SteadyClock::time_point since) {
    for (uint32_t aid = kFirstAid + kJobs; MsSince(since) < 30000; ++aid) {
      Client probe;
      const Client::Login login = probe.LoginAndList(server_->rows().address(),
                                                     server_->rows().client_port(), aid, 2000);
      if (login.admitted && login.second_password_state >= 0) return MsSince(since);
      platform::SleepMs(50);
    }
    return -1;
  }

  // How many make calls of each account and delete calls of each character
  // (by gid) the server's log says lost their connection under them: such a
  // write may or may not have been applied, and it was answered as failed.
  void ReadInDoubt(std::map<int32_t, int>* makes, std::map<int32_t, int>* deletes) const {
    std::istringstream log(server_->MainLog());
    for (std::string line; std::getline(log, line);) {
      if (line.find("connection lost") == std::string::npos) continue;
      const auto key = [&](const char* call, const std::string& name, std::map<int32_t, int>* into) {
        const size_t at = line.find(name);
        if (line.find(call) != std::string::npos && at != std::string::npos) {
          ++(*into)[std::stoi(line.substr(at + name.size()))];
        }
      };
      key("usp_MakeCharInfo_Tribe", "AID(", makes);
      key("DeleteCharInfo", "GID(", deletes);
    }
  }

  // Every write's answer against the rows of the primary `node`; prints a
  // summary. Empty when nothing is wrong, else one line per wrong write.
  std::string CheckAnswers(const std::string& node, int64_t kill_ms, int64_t back_ms) {
    const std::string first = std::to_string(kFirstAid);
    const std::string last = std::to_string(kFirstAid + kJobs - 1);
    const auto rows = [&](const std::string& sql) {
      std::multiset<std::string> found;
      std::istringstream lines(pair_.Psql(node, "character", sql));
      for (std::string line; std::getline(lines, line);) found.insert(line);
      return found;
    };
    const std::multiset<std::string> made =
        rows("SELECT name FROM charinfo WHERE aid BETWEEN " + first + " AND " + last);
    const std::multiset<std::string> kept =
        rows("SELECT gid FROM charinfo_deleted WHERE aid BETWEEN " + first + " AND " + last);
    const std::multiset<std::string> listed =
        rows("SELECT gid FROM charinfo WHERE aid BETWEEN " + first + " AND " + last);
    std::map<int32_t, int> doubtful_makes;
    std::map<int32_t, int> doubtful_deletes;
    ReadInDoubt(&doubtful_makes, &doubtful_deletes);

    std::string wrong;
    int written = 0, done[3] = {}, doubtful_applied = 0;
    std::map<std::string, int> seen;
    for (int job = 0; job < kJobs; ++job) {
      // Makes of this account applied though answered failed, which its
      // logged lost connections must cover.
      int unanswered_makes = 0;
      for (int slot = 0; slot < kWrites; ++slot) {
        const Record& record = At(job, slot);
        bool applied = false;
        bool in_doubt = false;
        std::string what;
        if (IsMake(job)) {
          const std::string name = MadeName(job, slot);
          const size_t count = made.count(name);
          if (count > 1) wrong += "make " + name + ": " + std::to_string(count) + " characters\n";
          applied = count > 0;
          in_doubt = record.written && !record.done && applied &&
                     ++unanswered_makes <= doubtful_makes[Aid(job)];
          what = "make " + name;
        } else {
          const std::string gid = std::to_string(Gid(job, slot));
          applied = kept.count(gid) != 0;
          if (applied == (listed.count(gid) != 0)) {
            wrong += "delete " + gid + ": listed " + std::to_string(!applied) +
                     " and kept as deleted " + std::to_string(applied) + "\n";
          }
          in_doubt = record.written && doubtful_deletes[Gid(job, slot)] > 0;
          what = "delete " + gid;
        }
        if (record.written) ++seen[record.seen];
        written += record.written ? 1 : 0;
        if (record.done) {
          ++done[record.answered_ms < kill_ms ? 0 : record.answered_ms < back_ms ? 1 : 2];
        }
        if (record.done && !applied) {
          wrong += what + " was answered as done and is missing: " + record.answer + "\n";
        } else if (!record.done && applied && !in_doubt) {
          wrong += what + " was applied but not answered as done (" +
                   (record.written ? record.answer : "never sent") + ")\n";
        }
        doubtful_applied += !record.done && applied ? 1 : 0;
      }
    }
    std::printf(
        "writes sent %d; answered done: %d before the primary was "
        "gone, %d while it was away, %d after its return; answered failed though applied "
        "(their connection broke under the call, as logged): %d\n",
        written, done[0], done[1], done[2], doubtful_applied);
    for (const auto& [what, count] : seen) std::printf("  %4d  %s\n", count, what.c_str());
    for (const auto& [why, count] : refusals_) {
      std::printf("  %4d  %s (the login was tried again)\n", count, why.c_str());
    }
    return wrong;
  }

  // The figures of /metrics that say what the server holds: sessions,
  // pending logins, pooled objects in use, listed accounts, and each database
  // pool's open, idle and reconnecting connections. One "sample value" line
  // each, in the exposition's order.
  std::string Holdings() const {
    std::istringstream metrics(server_->AdminGet(admin_port_, "/metrics").body);
    std::string held;
    for (std::string line; std::getline(metrics, line);) {
      for (const char* name :
           {"hsvr_sessions{", "hsvr_pending_logins ", "hsvr_users ", "hsvr_keep_times ",
            "hsvr_db_pool_connections{", "hsvr_db_pool_free{", "hsvr_db_pool_reconnecting{",
            "hsvr_second_password_db_up ", "hsvr_ready "}) {
        if (line.rfind(name, 0) == 0) held += line + "\n";
      }
      if (line.rfind("hsvr_pooled_objects{", 0) == 0 && line.find("used") != std::string::npos) {
        held += line + "\n";
      }
    }
    return held;
  }

  // True when `held` (of Holdings) shows no client session, pending login or
  // client session object in use, and every database pool open, with all its
  // connections idle, and the server ready.
  static bool IsIdle(const std::string& held) {
    std::map<std::string, double> values;
    std::istringstream lines(held);
    for (std::string line; std::getline(lines, line);) {  // labels may hold blanks
      const size_t blank = line.rfind(' ');
      if (blank != std::string::npos) values[line.substr(0, blank)] = std::stod(line.substr(blank + 1));
    }
    const auto value = [&](const std::string& sample) {
      const auto found = values.find(sample);
      return found != values.end() ? found->second : -1;
    };
    bool idle = value("hsvr_sessions{kind=\"client\"}") == 0 && value("hsvr_pending_logins") == 0 &&
                value("hsvr_pooled_objects{pool=\"client_session\",state=\"used\"}") == 0 &&
                value("hsvr_ready") == 1 && value("hsvr_second_password_db_up") == 1;
    int pools = 0;
    for (const auto& [sample, connections] : values) {
      const std::string prefix = "hsvr_db_pool_connections";
      if (sample.rfind(prefix, 0) != 0) continue;
      const std::string labels = sample.substr(prefix.size());
      ++pools;
      idle = idle && connections > 0 && value("hsvr_db_pool_free" + labels) == connections &&
             value("hsvr_db_pool_reconnecting" + labels) == 0;
    }
    return idle && pools > 0;
  }

  // The whole run: players at work, the primary killed, `recover` (the
  // promotion or the restart), players at work again; then the checks
  // against `primary_after`, the node that is the primary then.
  void FailOver(const char* what, const std::function<bool()>& recover,
                const std::string& primary_after) {
    // The pools are full and idle once the start-up's probe logins are over.
    std::string idle;
    ASSERT_TRUE(ServerUnderTest::WaitFor([&] { return IsIdle(idle = Holdings()); })) << idle;
    StartPlayers();
    ASSERT_TRUE(WaitForDone(20)) << "the players got nothing done before the kill\n"
                                 << server_->MainLog();
    ASSERT_TRUE(pair_.KillPrimary()) << pair_.Output();
    const int64_t kill_ms = MsSince(load_began_);
    platform::SleepMs(kGapMs);
    ASSERT_TRUE(recover()) << pair_.Output();
    const auto back = SteadyClock::now();
    const int64_t back_ms = MsSince(load_began_);
    const int done_when_back = done_.load();
    const int64_t login_ms = FirstLoginAfter(back);
    std::printf("the first login got through %lld ms after the %s returned\n",
                static_cast<long long>(login_ms), what);
    EXPECT_NE(login_ms, -1) << "no login within 30 s of the " << what << "\n"
                            << server_->MainLog();
    EXPECT_TRUE(WaitForDone(done_when_back + 20))
        << "the players got nothing done after the " << what << "\n"
        << server_->MainLog();
    StopPlayers();

    EXPECT_EQ(CheckAnswers(primary_after, kill_ms, back_ms), "") << server_->MainLog();
    // Everything taken during the run is given back: the figures return to
    // those before it (a pool may have grown meanwhile; all of it is idle).
    const auto without_pools = [](const std::string& held) {
      std::istringstream lines(held);
      std::string kept;
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("hsvr_db_pool_", 0) != 0) kept += line + "\n";
      }
      return kept;
    };
    std::string held;
    EXPECT_TRUE(ServerUnderTest::WaitFor([&] {
      held = Holdings();
      return without_pools(held) == without_pools(idle) && IsIdle(held);
    }))
        << "30 s after the players left, the server holds\n"
        << held << "instead of\n"
        << idle;
  }

  StandbyPair pair_{HSVR_SOURCE_DIR,
                    std::string(HSVR_TEST_STATE_DIR) + "/" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  std::unique_ptr<ServerUnderTest> server_;
  uint16_t admin_port_ = 0;
  std::map<std::pair<int32_t, int32_t>, int32_t> gid_of_;  // deleted: (account, slot) -> gid
  std::vector<Record> records_ = std::vector<Record>(kJobs * kWrites);
  std::mutex refusals_mutex_;
  std::map<std::string, int> refusals_;  // refused logins by what was seen; under refusals_mutex_
  std::atomic<int> next_job_{0};
  std::atomic<int> done_{0};
  std::atomic<bool> stop_{false};
  SteadyClock::time_point load_began_ = SteadyClock::now();
  std::vector<std::thread> players_;
};

TEST_F(DatabaseFailoverEndToEndTest, ThePrimaryIsKilledAndTheStandbyPromoted) {
  FailOver("promotion", [&] { return pair_.Promote(); }, "b");
}

TEST_F(DatabaseFailoverEndToEndTest, ThePrimaryIsKilledAndStartedAgain) {
  FailOver("restart", [&] { return pair_.Restart("a"); }, "a");
}

}  // namespace
