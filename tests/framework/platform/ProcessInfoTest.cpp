#include "framework/platform/ProcessInfo.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ProcessInfoTest, ExecutableAndWorkingDirectory) {
  const std::string exe = ProcessInfo::ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  EXPECT_EQ(std::filesystem::path(exe).filename(), "platform_tests");
  EXPECT_EQ(ProcessInfo::WorkingDirectory(), std::filesystem::current_path().string());
}

}  // namespace
}  // namespace platform
