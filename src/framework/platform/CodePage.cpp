#include "framework/platform/CodePage.h"

#include <errno.h>
#include <iconv.h>

namespace platform {

std::string CodePage::Utf8ToCp949(std::string_view utf8) {
  // One converter per call: iconv descriptors carry shift state and are not
  // safe to share between threads, and these texts are rare.
  iconv_t converter = iconv_open("CP949", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);

  std::string out;
  out.reserve(utf8.size());
  char* in = const_cast<char*>(utf8.data());  // iconv's signature; it does not write the input
  size_t in_left = utf8.size();
  char buffer[256];
  while (in_left > 0) {
    char* next = buffer;
    size_t out_left = sizeof buffer;
    const size_t result = iconv(converter, &in, &in_left, &next, &out_left);
    const int error = errno;
    out.append(buffer, static_cast<size_t>(next - buffer));
    if (result != static_cast<size_t>(-1)) continue;
    if (error == E2BIG) continue;  // buffer full: flush and go on
    // A sequence cut at the end of the text (EINVAL) becomes one '?'.
    out.push_back('?');
    if (error != EILSEQ) break;
    // EILSEQ: not convertible, or not UTF-8. Skip the offending byte and the
    // continuation bytes of the same character.
    ++in;
    --in_left;
    while (in_left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
      ++in;
      --in_left;
    }
  }
  iconv_close(converter);
  return out;
}

bool CodePage::IsCp949(std::string_view text) {
  iconv_t converter = iconv_open("UTF-8", "CP949");
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  char* in = const_cast<char*>(text.data());  // iconv's signature; it does not write the input
  size_t in_left = text.size();
  bool valid = true;
  char buffer[256];
  while (in_left > 0) {
    char* next = buffer;
    size_t out_left = sizeof buffer;
    if (iconv(converter, &in, &in_left, &next, &out_left) != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;  // buffer full: the output is not wanted
    valid = false;                 // EILSEQ (not CP949) or EINVAL (cut short)
    break;
  }
  iconv_close(converter);
  return valid;
}

}  // namespace platform
