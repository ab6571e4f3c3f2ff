// A random source that draws what a test says: each draw calls the test's
// function under a lock, so draws from several threads are serialised.
// ScopedRandomSource installs one for a scope (SetRandomSourceForTest).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

#include "framework/platform/SystemRandom.h"

namespace platform {

class ScriptedRandom final : public RandomSource {
 public:
  explicit ScriptedRandom(std::function<uint32_t()> draw) : draw_(std::move(draw)) {}

  bool Fill32(uint32_t* value) override {
    const std::lock_guard<std::mutex> held(lock_);
    *value = draw_();
    return true;
  }

 private:
  std::mutex lock_;
  std::function<uint32_t()> draw_;
};

class ScopedRandomSource {
 public:
  explicit ScopedRandomSource(std::function<uint32_t()> draw) : source_(std::move(draw)) {
    SetRandomSourceForTest(&source_);
  }
  ~ScopedRandomSource() { SetRandomSourceForTest(nullptr); }
  ScopedRandomSource(const ScopedRandomSource&) = delete;
  ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

 private:
  ScriptedRandom source_;
};

}  // namespace platform
