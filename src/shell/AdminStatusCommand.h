// The status command (CharacterServer --status): asks a running server's
// admin endpoint for /status.txt and prints it. Main thread, before and
// instead of start-up.
#pragma once

#include <string>

// `target` is ADDRESS:PORT, or empty for ADMIN_LISTEN of the
// character.config.txt in the working directory (its default when absent).
// Returns the exit code: 0 ready, 3 running but not ready, 1 unreachable or
// switched off (the reason on standard error).
int RunStatusCommand(const std::string& target);
