// A PostgreSQL cluster of one test's own, made with scripts/db/cluster.sh
// (schema and development seed) in a state folder of the test, for tests
// that stop the database or end every connection of the server's role and
// so cannot share the suite's cluster. Owned by the test's thread; the
// destructor deletes the cluster.
#pragma once

#include <string>
#include <vector>

#include "framework/platform/ChildProcess.h"
#include "support/TempDir.h"

class PrivateCluster {
 public:
  // `source_dir`: the working tree; `state_dir`: the folder of this cluster's
  // state (kept between runs, so that a run killed half-way is cleaned up by
  // the next one).
  PrivateCluster(std::string source_dir, std::string state_dir)
      : source_dir_(std::move(source_dir)), state_dir_(std::move(state_dir)) {}
  ~PrivateCluster() {
    if (made_) Script({"destroy", "--yes"});
  }
  PrivateCluster(const PrivateCluster&) = delete;
  PrivateCluster& operator=(const PrivateCluster&) = delete;

  // Creates (or recovers) and starts the cluster; false with the script's
  // output in *error.
  bool Start(std::string* error) {
    made_ = true;
    if (Script({"start"})) return true;
    *error = Output();
    return false;
  }
  // Stops it; the data is kept.
  bool Stop() { return Script({"stop"}); }
  // Runs `sql` on one database as the server's role; false when psql failed.
  bool Psql(const std::string& database, const std::string& sql) {
    return Script({"psql", database, "-q", "-v", "ON_ERROR_STOP=1", "-c", sql});
  }

  // The state folder: the .dsn files and the password a server copies.
  const std::string& state_dir() const { return state_dir_; }
  // What the script printed so far.
  std::string Output() const { return ReadFile(state_dir_ + ".txt"); }

 private:
  bool Script(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), source_dir_ + "/scripts/db/cluster.sh");
    // cluster.sh takes the first free port from here. Below 32768, the range
    // the kernel hands out to outgoing connections (whose local port no
    // listener check sees), and apart from the ports the script tests use.
    constexpr int kFirstPort = 26629;
    platform::ChildProcess script;
    return script.Start("/bin/bash", arguments, "",
                        {{"HSVR_DB_DIR", state_dir_}, {"HSVR_DB_PORT", std::to_string(kFirstPort)}},
                        state_dir_ + ".txt") &&
           script.Wait(120000) && script.exit_code() == 0;
  }

  std::string source_dir_;
  std::string state_dir_;
  bool made_ = false;
};
