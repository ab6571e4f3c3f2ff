// Hides the password of an ODBC connection string before it is logged. A pure
// function; safe from any thread.
#pragma once

#include <string>
#include <string_view>

// Every "PWD=<value>;" becomes "PWD=XXX;". The keyword is matched in any case
// (ODBC keywords are case-insensitive, so "pwd=" carries a password too), with
// blanks allowed around '=' and before a brace. The value ends at the next
// ';'; a braced value "{...}" runs to its closing brace ("}}" inside is an
// escaped brace) and on to the ';' after it, so a ';' inside the braces stays
// hidden; a value with no end runs to the end of the text, hidden as well.
std::string MaskConnectionPassword(std::string_view text);
