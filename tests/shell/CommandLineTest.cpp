// The command line's table: each accepted form and the value it sets, each
// refused form and the reason given.
#include "shell/CommandLine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Accepted {
  std::vector<std::string> arguments;
  CommandLine::View view;
  bool help;
  bool version;
  bool check_config;
  std::string config_dir;
  std::string log_dir;
  std::string dump_dir;
};

TEST(CommandLineTest, AcceptedFormsSetTheirValues) {
  using View = CommandLine::View;
  const Accepted cases[] = {
      {{}, View::kAuto, false, false, false, "", "", ""},
      {{"--view=x11"}, View::kX11, false, false, false, "", "", ""},
      {{"--view", "terminal"}, View::kTerminal, false, false, false, "", "", ""},
      {{"--view=headless"}, View::kHeadless, false, false, false, "", "", ""},
      {{"--help"}, View::kAuto, true, false, false, "", "", ""},
      {{"-h"}, View::kAuto, true, false, false, "", "", ""},
      {{"--version"}, View::kAuto, false, true, false, "", "", ""},
      {{"--config-dir", "/etc/hsvr", "--log-dir=/var/log/hsvr", "--dump-dir", "dumps"},
       View::kAuto, false, false, false, "/etc/hsvr", "/var/log/hsvr", "dumps"},
      {{"--check-config", "--config-dir=/etc/hsvr"}, View::kAuto, false, false, true, "/etc/hsvr",
       "", ""},
      // Order does not matter; the last of a repeated view wins.
      {{"--dump-dir=d", "--view=x11", "--config-dir=c", "--view=headless"}, View::kHeadless,
       false, false, false, "c", "", "d"},
  };
  for (const Accepted& c : cases) {
    const std::string label = ::testing::PrintToString(c.arguments);
    CommandLine line;
    ASSERT_TRUE(line.Parse(c.arguments)) << label << ": " << line.error();
    EXPECT_EQ(line.view(), c.view) << label;
    EXPECT_EQ(line.help(), c.help) << label;
    EXPECT_EQ(line.version(), c.version) << label;
    EXPECT_EQ(line.check_config(), c.check_config) << label;
    EXPECT_EQ(line.config_dir(), c.config_dir) << label;
    EXPECT_EQ(line.log_dir(), c.log_dir) << label;
    EXPECT_EQ(line.dump_dir(), c.dump_dir) << label;
  }
}

TEST(CommandLineTest, RefusedFormsNameTheReason) {
  const struct {
    std::vector<std::string> arguments;
    std::string reason;
  } cases[] = {
      {{"--verbose"}, "unknown option \"--verbose\""},
      {{"config.txt"}, "unknown option \"config.txt\""},
      {{"--view=window"}, "unknown view \"window\""},
      {{"--view"}, "--view"},
      {{"--config-dir"}, "--config-dir"},
      {{"--log-dir="}, "--log-dir"},
      {{"--dump-dir", ""}, "--dump-dir: the folder name is empty"},
  };
  for (const auto& c : cases) {
    const std::string label = ::testing::PrintToString(c.arguments);
    CommandLine line;
    EXPECT_FALSE(line.Parse(c.arguments)) << label;
    EXPECT_NE(line.error().find(c.reason), std::string::npos) << label << ": " << line.error();
  }
}

TEST(CommandLineTest, UsageListsEveryOption) {
  const std::string usage = CommandLine::Usage();
  for (const char* option : {"--view x11|terminal|headless", "--config-dir DIR", "--log-dir DIR",
                             "--dump-dir DIR", "--check-config", "--version", "--help"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option << " missing from:\n" << usage;
  }
}

}  // namespace
