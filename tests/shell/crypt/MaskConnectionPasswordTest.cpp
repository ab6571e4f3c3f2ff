#include "shell/crypt/MaskConnectionPassword.h"

#include <gtest/gtest.h>

namespace {

TEST(MaskConnectionPasswordTest, HidesEveryPasswordValue) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"FILEDSN=/w/character.dsn;PWD=s3cret;UID=game;", "FILEDSN=/w/character.dsn;PWD=XXX;UID=game;"},
      {"PWD=a;PWD=b;", "PWD=XXX;PWD=XXX;"},
      {"PWD=;rest", "PWD=XXX;rest"},
      {"no password here", "no password here"},
      // Safer than a plain "PWD=.*?;": other spellings, a last pair without
      // ';', and braced values holding ';' hide the password too.
      {"DSN=x;pwd=lower;", "DSN=x;pwd=XXX;"},
      {"DSN=x;PWD=at the end", "DSN=x;PWD=XXX"},
      {"PWD={a;b}};c};UID=u", "PWD=XXX;UID=u"},
      {"PWD=line\nbreak;x", "PWD=XXX;x"},
      // Regression: blanks around '=' or before the brace let the braced
      // value (or part of it) through.
      {"PWD= {a;b};UID=u", "PWD= XXX;UID=u"},
      {"PWD ={a;b};UID=u", "PWD =XXX;UID=u"},
      {"PWD={a}x;UID=u", "PWD=XXX;UID=u"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskConnectionPassword(c.in), c.out) << c.in;
}

}  // namespace
