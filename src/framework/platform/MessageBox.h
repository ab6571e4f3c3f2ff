// Message boxes of the headless back end: the title and text go to standard
// error and to a hook (the shell points it at the main log), and the box
// answers at once without waiting for anybody: OK for an OK box, No for a
// Yes/No question. Safe from any thread.
#pragma once

#include <functional>
#include <string>

namespace platform {

class MessageBox {
 public:
  enum class Buttons { kOk, kYesNo };
  enum class Answer { kOk, kYes, kNo };

  // Receives (title, text) of every box shown while it is installed.
  using Hook = std::function<void(const std::string& title, const std::string& text)>;

  static Answer Show(const std::string& text, const std::string& title,
                     Buttons buttons = Buttons::kOk);

  // Installs the hook (an empty function removes it). The hook runs on the
  // thread that shows the box, under a lock: it must not show a box itself.
  static void SetHook(Hook hook);

  // When set to false, boxes are not echoed to standard error (tests).
  static void SetEchoToStandardErrorForTest(bool echo);
};

}  // namespace platform
