// How the database calls of this layer report a failed statement: one line
// with the statement's diagnostic text, written to the main log whatever its
// output switch says (a failed database call must reach the operator even
// while the switchable log is off), after which the statement is dropped and
// its connection sent to be reopened. Any thread.
#pragma once

#include "framework/odbc/NODBCCall.h"

// Writes "[<pool>] <call> <context>: <diagnostic text>" (no context when
// `context_format` is null; "no connection available" when the pool had
// none free) under `source`/`line`, then Invalidate()s the call.
void LogStatementFailure(NODBCCall& call, const char* source, int line,
                         const char* context_format, ...) __attribute__((format(printf, 4, 5)));
