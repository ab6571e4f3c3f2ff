// A fresh temporary folder for one test, removed with everything in it when
// the test ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

class TempDir {
 public:
  TempDir() {
    // No test is running when a TempDir is made outside a test body, for example in a global; the
    // info is null then and the name falls back to "test".
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("hsvr-") + (info ? info->name() : "test") + "-";
    // The six X's only mark a length: MakeUnique cuts them off and appends its own suffix, so
    // "hsvr-Foo-XXXXXX" can become "hsvr-Foo-48213-0".
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "XXXXXX")).string();
    path_ = MakeUnique(pattern);
  }
  ~TempDir() {
    // The error_code overload reports a failed removal instead of throwing, which in a destructor
    // would end the test program.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  static std::string MakeUnique(const std::string& pattern) {
    for (unsigned attempt = 0;; ++attempt) {
      std::string candidate = pattern.substr(0, pattern.size() - 6) +
                              std::to_string(std::random_device{}() % 1000000u) + "-" +
                              std::to_string(attempt);
      std::error_code error;
      // create_directory returns true only when it made the folder itself, so one that already
      // exists is not shared; the next attempt draws another name.
      if (std::filesystem::create_directory(candidate, error)) return candidate;
    }
  }

  std::string path_;
};

// The whole content of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
