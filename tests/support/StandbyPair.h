// A primary and its synchronous streaming standby of one test's own, made
// with scripts/db/standby.sh in a state folder of the test: node a's
// cluster.sh state (schema, development seed) in a/, and the four .dsn files
// naming both nodes, for tests that kill, promote or restart the database
// under a running server. Owned by the test's thread; the destructor deletes
// both nodes.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "framework/platform/ChildProcess.h"
#include "support/TempDir.h"

class StandbyPair {
 public:
  // `source_dir`: the working tree; `state_dir`: the folder of this pair's
  // state (kept between runs, so that a pair a killed run left behind is
  // deleted by the next one).
  StandbyPair(std::string source_dir, std::string state_dir)
      : source_dir_(std::move(source_dir)), state_dir_(std::move(state_dir)) {}
  ~StandbyPair() {
    if (made_) Script({"destroy", "--yes"});
  }
  StandbyPair(const StandbyPair&) = delete;
  StandbyPair& operator=(const StandbyPair&) = delete;

  // Deletes what an earlier run left, then creates and starts both nodes
  // (node a the primary); false with the script's output in *error.
  bool Start(std::string* error) {
    made_ = true;
    if (Script({"destroy", "--yes"}) && Script({"start"})) return true;
    *error = Output();
    return false;
  }
  // SIGKILL of the primary's postmaster and its backends (a lost machine).
  bool KillPrimary() { return Script({"kill-primary"}); }
  // The standby becomes the primary; returns once it accepts writes.
  bool Promote() { return Script({"promote"}); }
  // Starts node "a" or "b" again as it was; returns once it accepts connections.
  bool Restart(const std::string& node) { return Script({"restart", node}); }
  // Runs `sql` on one node's database as the server's role; what psql
  // printed (unaligned, tuples only, one row per line, without the last
  // line break), or "<psql failed>".
  std::string Psql(const std::string& node, const std::string& database, const std::string& sql) {
    const std::string output = state_dir_ + ".psql.txt";
    std::remove(output.c_str());
    platform::ChildProcess psql;
    if (!psql.Start("/bin/bash",
                    {source_dir_ + "/scripts/db/standby.sh", "psql", node, database, "-q", "-v",
                     "ON_ERROR_STOP=1", "-tAc", sql},
                    "", Environment(), output) ||
        !psql.Wait(30000) || psql.exit_code() != 0) {
      return "<psql failed>";
    }
    std::string text = ReadFile(output);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // The folder with the four .dsn files and the password that name both nodes.
  const std::string& state_dir() const { return state_dir_; }
  // Node a's cluster.sh state folder (HSVR_DB_DIR of cluster.sh for it).
  std::string node_a_dir() const { return state_dir_ + "/a"; }
  // What the script printed so far.
  std::string Output() const { return ReadFile(state_dir_ + ".txt"); }

 private:
  std::map<std::string, std::string> Environment() const {
    // Node a is looked for from here, node b from 50 above. Below 32768, the
    // range the kernel hands out to outgoing connections, and apart from the
    // ports the script tests and the private test clusters use; a port is
    // claimed by making its data folder, so pairs of parallel runs never meet.
    constexpr int kFirstPort = 20150;
    return {{"HSVR_STANDBY_DIR", state_dir_}, {"HSVR_STANDBY_PORT", std::to_string(kFirstPort)}};
  }
  bool Script(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), source_dir_ + "/scripts/db/standby.sh");
    platform::ChildProcess script;
    return script.Start("/bin/bash", arguments, "", Environment(), state_dir_ + ".txt") &&
           script.Wait(120000) && script.exit_code() == 0;
  }

  std::string source_dir_;
  std::string state_dir_;
  bool made_ = false;
};
