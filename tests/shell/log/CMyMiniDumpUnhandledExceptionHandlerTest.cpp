/*
 * Takes the crash handler through a full cycle: clearing old dumps at construction, writing a dump
 * when a fatal signal arrives, and passing the dump's path to the next start. The crashes run
 * inside EXPECT_EXIT, which executes its statement in a child process, so the parent survives and
 * can read what the child left in the shared temporary folder. Those files have to be examined
 * before another handler is built for the same executable, because its construction consumes the
 * crash record.
 */
#include "shell/log/CMyMiniDumpUnhandledExceptionHandler.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <vector>

#include <gtest/gtest.h>

#include "shell/ShellFiles.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Sorted because directory iteration has no fixed order. Digits sort before letters, so a stamped
// dump comes ahead of the last-crash record, and the crash test relies on that for names[0] and
// names[1].
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The files are created out of date order, so "newest" has to come from the stamp in the name:
// January goes, February and March stay. The .log file and the much older dump of another program
// must be left alone.
TEST(CMyMiniDumpUnhandledExceptionHandlerTest, KeepsTheTwoNewestDumps) {
  TempDir dir;
  for (const char* name :
       {"CharacterServer.20260101000000.dmp", "CharacterServer.20260301000000.dmp",
        "CharacterServer.20260201000000.dmp", "CharacterServer.log", "Other.20200101000000.dmp"}) {
    WriteFile(dir.File(name), "x");
  }
  CMyMiniDumpUnhandledExceptionHandler handler(dir.File("CharacterServer"), nullptr);
  EXPECT_TRUE(handler.IsOk());
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"CharacterServer.20260201000000.dmp",
                                      "CharacterServer.20260301000000.dmp", "CharacterServer.log",
                                      "Other.20200101000000.dmp"}));
}

TEST(CMyMiniDumpUnhandledExceptionHandlerTest, PathWithoutFolderInstallsNothing) {
  CMyMiniDumpUnhandledExceptionHandler handler("CharacterServer", nullptr);
  EXPECT_FALSE(handler.IsOk());
}

TEST(CMyMiniDumpUnhandledExceptionHandlerTest, CrashWritesADumpAndStillDies) {
  TempDir dir;
  // The extension is not part of the dump's name: the files expected below start with
  // "CharacterServer." followed directly by the stamp.
  const std::string exe = dir.File("CharacterServer.bin");
  // Exit code 3 marks a handler that failed to install, which does not satisfy KilledBySignal. The
  // process must still die of the original signal after the dump is written, so its parent sees
  // the real cause.
  EXPECT_EXIT(
      {
        CMyMiniDumpUnhandledExceptionHandler handler(exe, nullptr);
        if (!handler.IsOk()) std::_Exit(3);
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");

  const std::vector<std::string> names = Names(dir.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex("CharacterServer\\.\\d{14}\\.dmp"))) << names[0];
  // The record for the next start names the dump.
  EXPECT_EQ(names[1], "CharacterServer.last-crash");
  // Exact equality: the record holds the full path and nothing else, not even a line break.
  EXPECT_EQ(ReadFile(dir.File(names[1])), dir.File(names[0]));
  const std::string dump = ReadFile(dir.File(names[0]));
  EXPECT_NE(dump.find("crash: SIGSEGV (11)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("backtrace:"), std::string::npos);
  EXPECT_NE(dump.find("memory map:"), std::string::npos);
  EXPECT_NE(dump.find("[stack]"), std::string::npos);  // a line of /proc/self/maps
  EXPECT_NE(dump.find("threads:"), std::string::npos);

  // The next handler of that executable takes the record (once).
  {
    CMyMiniDumpUnhandledExceptionHandler next(exe, nullptr);
    EXPECT_EQ(next.previous_crash_dump(), dir.File(names[0]));
  }
  CMyMiniDumpUnhandledExceptionHandler after(exe, nullptr);
  // A record that survived its first reading would report the same crash again at each later
  // start.
  EXPECT_EQ(after.previous_crash_dump(), "");
  EXPECT_FALSE(fs::exists(dir.File("CharacterServer.last-crash")));
}

TEST(CMyMiniDumpUnhandledExceptionHandlerTest, DumpsGoToTheFolderNamedAndTheCallbackGetsThePath) {
  TempDir dir;
  const std::string dumps = dir.File("dumps");
  // The last argument is a pattern matched against the child's standard error, which is how the
  // parent sees the path the callback received. The digits are written as [0-9] because POSIX
  // extended expressions have no \d.
  EXPECT_EXIT(
      {
        CMyMiniDumpUnhandledExceptionHandler handler(
            dir.File("CharacterServer"),
            [](const char* dump_path) { std::fprintf(stderr, "callback: %s\n", dump_path); },
            dumps);
        if (!handler.IsOk()) std::_Exit(3);
        std::raise(SIGABRT);
      },
      ::testing::KilledBySignal(SIGABRT), "callback: .*/dumps/CharacterServer\\.[0-9]{14}\\.dmp");
  // Two files, as in the crash test above: the dump and its record both go to the chosen folder.
  EXPECT_EQ(Names(dumps).size(), 2u);
}

}  // namespace
