// dbpwcrypt: the operators' tool for the encoded database passwords of
// character.config.txt (GAME_DBPW, USER_DBPW, GLOBAL_DBPW). It uses the
// server's own cipher (CStringCrypt), so what it writes the server reads.
//
//   dbpwcrypt encode            reads the password from the first line of
//                               standard input, prints the encoded value
//   dbpwcrypt decode <value>    prints the decoded password (for checking)
//
// The password is read from standard input rather than the command line so
// that it does not show in the process list or the shell history.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "shell/crypt/CStringCrypt.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: dbpwcrypt encode           (password on standard input)\n"
               "       dbpwcrypt decode <value>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const CStringCrypt crypt;
  if (std::strcmp(argv[1], "encode") == 0 && argc == 2) {
    std::string password;
    if (!std::getline(std::cin, password)) {
      std::fprintf(stderr, "dbpwcrypt: no password on standard input\n");
      return 1;
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    std::printf("%s\n", crypt.Encode(password).c_str());
    return 0;
  }
  if (std::strcmp(argv[1], "decode") == 0 && argc == 3) {
    std::string plain;
    std::string error;
    if (!crypt.Decode(argv[2], plain, error)) {
      std::fprintf(stderr, "dbpwcrypt: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s\n", plain.c_str());
    return 0;
  }
  return Usage();
}
