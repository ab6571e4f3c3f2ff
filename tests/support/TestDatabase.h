// Where the tests find the private PostgreSQL cluster that scripts/db/cluster.sh
// runs: the state folder (HSVR_DB_DIR, or run/db of the working tree) holds
// the four .dsn files and the generated password. The CTest fixture
// DbCluster.Start starts the cluster before any database test.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/NLogWriter.h"

namespace testdb {

inline std::string StateDir() {
  const char* dir = std::getenv("HSVR_DB_DIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return HSVR_DEFAULT_DB_DIR;
}

inline std::string Password() {
  std::ifstream in(StateDir() + "/password");
  std::string password;
  std::getline(in, password);
  return password;
}

// Absolute path of the .dsn file of one database (global, ipinfo, characterlog, character).
inline std::string DsnFile(const std::string& database) { return StateDir() + "/" + database + ".dsn"; }

inline std::string ConnectionString(const std::string& database) {
  return "FILEDSN=" + DsnFile(database) + ";PWD=" + Password() + ";";
}

// Collects the lines written to the critical error log while it is installed.
class CapturedLog : public NLogWriter {
 public:
  CapturedLog() { SetCriticalLogWriter(this); }
  ~CapturedLog() override { SetCriticalLogWriter(nullptr); }

  void WriteLine(bool, const char*, int, const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(text);
  }
  bool IsOutputEnabled() const override { return true; }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  std::string All() {
    std::string all;
    for (const auto& line : Lines()) all += line + "\n";
    return all;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace testdb
