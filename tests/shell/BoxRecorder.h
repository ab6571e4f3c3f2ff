// Records the message boxes shown while it exists (and keeps them off standard
// error), so tests can check their titles and texts.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "framework/platform/MessageBox.h"

class BoxRecorder {
 public:
  struct Box {
    std::string title;
    std::string text;
  };

  BoxRecorder() {
    platform::MessageBox::SetEchoToStandardErrorForTest(false);
    platform::MessageBox::SetHook([this](const std::string& title, const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      boxes_.push_back({title, text});
    });
  }
  ~BoxRecorder() {
    platform::MessageBox::SetHook(nullptr);
    platform::MessageBox::SetEchoToStandardErrorForTest(true);
  }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;

  std::vector<Box> boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Box> boxes_;
};
