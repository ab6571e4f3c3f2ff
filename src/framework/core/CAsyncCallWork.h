// A general async work of two calls: `run` on an async work thread, then
// `complete` on the thread that drains the manager's responses (the
// process-manager thread). Pooled (pool "AsyncCallWork") in the general async
// work manager's pools; the requester sets both calls before queuing it, and
// each call is dropped once made, so nothing it captured outlives its use.
#pragma once

#include <functional>
#include <utility>

#include "framework/core/NAsyncWork.h"

class CAsyncCallWork : public NAsyncWork {
 public:
  static constexpr const char* kPoolName = "AsyncCallWork";

  CAsyncCallWork() : NAsyncWork(kPoolName) {}
  ~CAsyncCallWork() override = default;

  void Reset() override {
    run_ = nullptr;
    complete_ = nullptr;
  }
  void Set(std::function<void()> run, std::function<void()> complete) {
    run_ = std::move(run);
    complete_ = std::move(complete);
  }

  // Runs once; never asks for another run.
  bool Execute() override {
    if (run_) run_();
    run_ = nullptr;
    return false;
  }
  void OnComplete() override {
    std::function<void()> complete = std::move(complete_);
    complete_ = nullptr;
    if (complete) complete();
  }

 private:
  std::function<void()> run_;
  std::function<void()> complete_;
};
