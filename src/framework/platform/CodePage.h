// Code page 949, the encoding of the clients' names and of the Korean log
// texts: conversion of those texts from UTF-8 (the encoding of our sources),
// and the checks names need. Safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

class CodePage {
 public:
  // The text in CP949. Characters that CP949 cannot hold, and bytes that are
  // not valid UTF-8, become '?'; ASCII passes unchanged.
  static std::string Utf8ToCp949(std::string_view utf8);
  // The text is well-formed CP949 (ASCII included) and every character of it
  // has a Unicode equivalent, so the database can store it as text.
  static bool IsCp949(std::string_view text);
  // The length of the CP949 character that starts with byte `lead`: 2 for a
  // lead byte of a double-byte character (0x81 to 0xFE), else 1.
  static size_t Cp949CharLength(unsigned char lead) { return lead >= 0x81 && lead <= 0xFE ? 2 : 1; }
};

}  // namespace platform
