// The keys of character.config.txt that the server reads, in one table with
// the kind of value each takes, and the check that names the lines an
// operator got wrong: a key the server does not know, a number that is not
// one. Pure functions over a loaded file; safe from any thread.
#pragma once

#include <string>
#include <vector>

class CInfoScript;

struct ConfigKey {
  enum class Kind {
    kNumber,  // read as a decimal number; text that is not one reads as 0
    kText,    // a word used as written (passwords, addresses, keys)
    kFlag,    // only its presence counts
  };
  const char* name;
  Kind kind;
};

// Every key of character.config.txt the server reads. A key added to the
// server is added here, or every start names it as unknown.
const std::vector<ConfigKey>& KnownConfigKeys();

// One line per problem of `config` (loaded from `file_name`), in file order:
// "<file> line <n>: unknown key "<key>" (value "<value>")" or
// "<file> line <n>: <key> "<value>" is not a number (read as <number>)".
std::vector<std::string> FindConfigKeyProblems(const CInfoScript& config,
                                               const std::string& file_name);
