#include "framework/platform/Thread.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>

#include "framework/platform/Clock.h"
#include "framework/platform/CrashHandler.h"

namespace platform {

struct Thread::Control {
  std::mutex mutex;
  std::condition_variable ended_cv;
  bool ended = false;
  int exit_code = 0;
};

Thread::Thread() = default;

Thread::~Thread() { Close(); }

bool Thread::Start(const std::string& name, std::function<int()> body) {
  if (thread_.joinable()) return false;
  auto control = std::make_shared<Control>();
  std::promise<uint32_t> id_promise;
  std::future<uint32_t> id_future = id_promise.get_future();
  try {
    thread_ = std::thread([control, name, body = std::move(body),
                           id_promise = std::move(id_promise)]() mutable {
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      // Its own signal stack, so that the crash handler can still write a
      // dump when this thread overflows its stack.
      const CrashHandler::ThreadStack signal_stack;
      id_promise.set_value(static_cast<uint32_t>(gettid()));
      const int code = body();
      std::lock_guard<std::mutex> lock(control->mutex);
      control->exit_code = code;
      control->ended = true;
      control->ended_cv.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  control_ = std::move(control);
  id_ = id_future.get();
  return true;
}

bool Thread::HasEnded() const {
  if (!control_) return false;
  std::lock_guard<std::mutex> lock(control_->mutex);
  return control_->ended;
}

bool Thread::WaitForEnd(uint32_t timeout_ms) {
  if (!control_) return true;
  std::unique_lock<std::mutex> lock(control_->mutex);
  if (timeout_ms == kInfinite) {
    control_->ended_cv.wait(lock, [this] { return control_->ended; });
    return true;
  }
  return control_->ended_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                     [this] { return control_->ended; });
}

void Thread::Close() {
  if (!thread_.joinable()) return;
  // An ended body is joined (cheap: the thread is past its last statement);
  // a running one is detached, which is how a stubborn thread is abandoned.
  if (HasEnded()) {
    thread_.join();
  } else {
    thread_.detach();
  }
  control_.reset();
  id_ = 0;
}

int Thread::exit_code() const {
  if (!control_) return 0;
  std::lock_guard<std::mutex> lock(control_->mutex);
  return control_->exit_code;
}

}  // namespace platform
