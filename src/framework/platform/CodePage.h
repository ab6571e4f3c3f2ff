// Conversion of the few Korean log texts from UTF-8 (the encoding of our
// sources) to code page 949, the encoding in which they are written to the
// logs. Safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class CodePage {
 public:
  // The text in CP949. Characters that CP949 cannot hold, and bytes that are
  // not valid UTF-8, become '?'; ASCII passes unchanged.
  static std::string Utf8ToCp949(std::string_view utf8);
};

}  // namespace platform
