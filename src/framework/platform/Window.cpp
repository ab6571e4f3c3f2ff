/*
 * Runs a window as a message loop. PumpMessages sleeps in poll, then handles pipe bytes, back-end
 * events, posted events, due timers and at last one paint, in that order. Posting threads put an
 * event in a locked queue and write a byte to the pipe; the signal handler writes a byte only. The
 * procedure's callbacks run inside the pump and may call back into the window, even pumping again
 * through AskYesNo. PostQuit merely sets a flag, which the pump checks between steps.
 */
#include "framework/platform/Window.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <climits>

#include "framework/platform/Clock.h"
#include "framework/platform/MessageBox.h"

namespace platform {
namespace {

constexpr char kWakeByte = 'w';
constexpr char kCloseByte = 'c';
constexpr char kReloadByte = 'r';

// Write end of the pipe of the window that receives SIGINT/SIGTERM (and SIGHUP
// once a reload is installed).
std::atomic<int> g_close_signal_fd{-1};

void OnWindowSignal(int signal) {
  // The interrupted code may be about to read errno, which the write below can change.
  const int saved_errno = errno;
  const int fd = g_close_signal_fd.load();
  if (fd >= 0) {
    const char byte = signal == SIGHUP ? kReloadByte : kCloseByte;
    [[maybe_unused]] ssize_t ignored = write(fd, &byte, 1);
  }
  errno = saved_errno;
}

}  // namespace

void WindowProcedure::OnClose(Window& window) { window.PostQuit(0); }

Window::Window(WindowProcedure& procedure, std::unique_ptr<WindowBackend> backend)
    : procedure_(procedure), backend_(std::move(backend)) {
  // Non-blocking at both ends: the pump reads until the pipe is empty without hanging, and a full
  // pipe drops a byte rather than stall the signal handler. After a failure the -1 makes Create
  // refuse.
  if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe_[0] = wake_pipe_[1] = -1;
}

Window::~Window() {
  // Withdraws the descriptor only if it is still this window's, so one installed later by another
  // window stays. This comes before the closes, so that a later signal does not write to a closed
  // descriptor.
  int expected = wake_pipe_[1];
  g_close_signal_fd.compare_exchange_strong(expected, -1);
  if (wake_pipe_[0] >= 0) close(wake_pipe_[0]);
  if (wake_pipe_[1] >= 0) close(wake_pipe_[1]);
}

bool Window::Create(const std::string& title, int width, int height) {
  if (created_ || wake_pipe_[0] < 0) return false;
  // A failed Open leaves created_ false, so Create may be tried again. The back end is open before
  // OnCreate runs, so buttons made there reach it.
  if (backend_ != nullptr && !backend_->Open(title, width, height)) return false;
  created_ = true;
  title_ = title;
  procedure_.OnCreate(*this);
  Invalidate(true);
  return true;
}

void Window::SetTitle(const std::string& title) {
  title_ = title;
  if (backend_ != nullptr) backend_->SetTitle(title);
}

bool Window::CreateButton(int command_id, const std::string& text, int x, int y, int width,
                          int height) {
  buttons_.push_back({command_id, text, x, y, width, height});
  if (backend_ != nullptr) backend_->AddButton(buttons_.back());
  return true;
}

void Window::Invalidate(bool erase) {
  invalid_ = true;
  // A wish to erase sticks until the next paint: Invalidate(true) followed by Invalidate(false)
  // still clears the canvas.
  erase_ = erase_ || erase;
}

void Window::SetTimer(int timer_id, uint32_t period_ms) {
  timers_[timer_id] = Timer{period_ms, timeGetTime() + period_ms};
}

void Window::KillTimer(int timer_id) { timers_.erase(timer_id); }

void Window::DrawText(int x, int y, const std::string& text, uint32_t color) {
  canvas_.TextOut(x, y, text, color);
  if (paint_listener_) paint_listener_(*this);
  if (backend_ != nullptr) backend_->Show(canvas_);
}

void Window::Paint() {
  if (erase_) canvas_.Clear();
  // Both flags drop before OnPaint, so an Invalidate made while painting asks for another paint
  // instead of being lost.
  invalid_ = false;
  erase_ = false;
  procedure_.OnPaint(*this, canvas_);
  ++paint_count_;
  if (paint_listener_) paint_listener_(*this);
  if (backend_ != nullptr) backend_->Show(canvas_);
}

void Window::PostQuit(int exit_code) {
  quit_ = true;
  exit_code_ = exit_code;
}

void Window::Wake() {
  const char byte = kWakeByte;
  [[maybe_unused]] ssize_t ignored = write(wake_pipe_[1], &byte, 1);
}

void Window::PostCommand(int command_id) {
  {
    // The event is queued before the wake-up byte is written, so a loop woken by that byte finds
    // it.
    std::lock_guard<std::mutex> lock(events_mutex_);
    events_.emplace_back(Event::kCommand, command_id);
  }
  Wake();
}

void Window::PostClose() {
  {
    std::lock_guard<std::mutex> lock(events_mutex_);
    events_.emplace_back(Event::kClose, 0);
  }
  Wake();
}

void Window::PostRightButton() {
  {
    std::lock_guard<std::mutex> lock(events_mutex_);
    events_.emplace_back(Event::kRightButton, 0);
  }
  Wake();
}

bool Window::InstallCloseSignals() {
  // Stored before the handler is installed, so the first signal already has a pipe to go to.
  g_close_signal_fd.store(wake_pipe_[1]);
  struct sigaction action {};
  action.sa_handler = &OnWindowSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

bool Window::InstallReloadSignal(std::function<void()> on_reload) {
  on_reload_ = std::move(on_reload);
  g_close_signal_fd.store(wake_pipe_[1]);
  struct sigaction action {};
  action.sa_handler = &OnWindowSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGHUP, &action, nullptr) == 0;
}

bool Window::AskYesNo(const std::string& text, const std::string& title) {
  if (answerer_) return answerer_(text, title);
  if (backend_ == nullptr || question_open_ || quit_ || !backend_->OpenQuestion(text, title)) {
    return MessageBox::Show(text, title, MessageBox::Buttons::kYesNo) == MessageBox::Answer::kYes;
  }
  // The box is modal: this loop runs the window's messages until an answer
  // comes or the window is closed, which answers No.
  question_open_ = true;
  question_answer_ = -1;
  // Handlers run inside this nested loop. If the window quits first, the answer is still -1, which
  // the return below turns into No.
  while (question_answer_ < 0 && PumpMessages(kInfinite)) {
  }
  if (!display_lost_) backend_->CloseQuestion();
  question_open_ = false;
  return question_answer_ == 1;
}

void Window::Dispatch(const WindowEvent& event) {
  switch (event.kind) {
    case WindowEvent::Kind::kCommand:
      procedure_.OnCommand(*this, event.value);
      break;
    case WindowEvent::Kind::kRightButton:
      procedure_.OnRightButton(*this);
      break;
    case WindowEvent::Kind::kClose:
      procedure_.OnClose(*this);
      break;
    case WindowEvent::Kind::kRepaint:
      Invalidate(true);
      break;
    case WindowEvent::Kind::kAnswer:
      // An answer that arrives with no question open is dropped.
      if (question_open_) question_answer_ = event.value;
      break;
    case WindowEvent::Kind::kDisplayLost:
      // Nothing can be shown any more: the window counts as closed.
      display_lost_ = true;
      procedure_.OnClose(*this);
      // An overridden OnClose may decline to quit, but without a display the loop has to end. An
      // exit code it did set is kept.
      if (!quit_) PostQuit(0);
      break;
  }
}

bool Window::PumpMessages(uint32_t timeout_ms) {
  if (quit_) return false;
  // Sleep until an event, the next timer or the time-out, whichever is first.
  uint32_t wait_ms = invalid_ ? 0 : timeout_ms;
  // Events already read into the back end's queue do not make its descriptor readable, so poll
  // could sleep past them.
  if (backend_ != nullptr && !display_lost_ && backend_->HasQueuedEvents()) wait_ms = 0;
  const uint32_t now = timeGetTime();
  for (const auto& [id, timer] : timers_) {
    // The signed difference survives the wrap of the 32-bit clock: with due 5 and now 4294967290
    // it gives 11 ms. An overdue timer gives zero or less, and then poll does not wait.
    const int32_t until = static_cast<int32_t>(timer.due - now);
    wait_ms = std::min<uint32_t>(wait_ms, until <= 0 ? 0u : static_cast<uint32_t>(until));
  }
  pollfd fds[2] = {{wake_pipe_[0], POLLIN, 0}, {-1, POLLIN, 0}};
  nfds_t count = 1;
  if (backend_ != nullptr && !display_lost_ && backend_->event_fd() >= 0) {
    fds[1].fd = backend_->event_fd();
    count = 2;
  }
  const int ready = poll(fds, count, wait_ms == kInfinite ? -1 : static_cast<int>(wait_ms));

  if (ready > 0) {
    char bytes[64];
    ssize_t got;
    // Emptied completely, so many wake-ups cost one round. A plain wake byte needs no action, as
    // its event is in the queue.
    while ((got = read(wake_pipe_[0], bytes, sizeof bytes)) > 0) {
      for (ssize_t i = 0; i < got; ++i) {
        if (bytes[i] == kCloseByte) procedure_.OnClose(*this);
        if (bytes[i] == kReloadByte && on_reload_) on_reload_();
      }
    }
  }
  if (backend_ != nullptr && !display_lost_) {
    for (const WindowEvent& event : backend_->TakeEvents()) {
      if (quit_) break;
      Dispatch(event);
    }
  }
  std::deque<std::pair<Event, int>> events;
  {
    std::lock_guard<std::mutex> lock(events_mutex_);
    // Swapping the queue out frees the lock before the handlers run, so they can post again
    // without deadlock; what they post waits for the next round.
    events.swap(events_);
  }
  for (const auto& [event, id] : events) {
    if (quit_) break;
    switch (event) {
      case Event::kCommand:
        procedure_.OnCommand(*this, id);
        break;
      case Event::kClose:
        procedure_.OnClose(*this);
        break;
      case Event::kRightButton:
        procedure_.OnRightButton(*this);
        break;
    }
  }
  const uint32_t after = timeGetTime();
  for (auto& [id, timer] : timers_) {
    if (quit_) break;
    if (static_cast<int32_t>(after - timer.due) >= 0) {
      // Counted from now rather than from the old due time, so missed periods are not made up: a
      // 1000 ms timer due at 5000 and handled at 5300 is next due at 6300. Set before OnTimer, so
      // a nested pump does not fire it again at once.
      timer.due = after + timer.period_ms;
      procedure_.OnTimer(*this, id);
    }
  }
  // Painting comes last, so all the Invalidate calls of this round share one paint.
  if (invalid_ && !quit_) Paint();
  return !quit_;
}

int Window::RunMessageLoop() {
  while (PumpMessages(kInfinite)) {
  }
  return exit_code_;
}

}  // namespace platform
