// How messages quote text that came from outside (script lines and their words, file paths):
// control bytes escaped, so that a name cannot drive the terminal, and long text cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Most bytes of a text that a message quotes: a line or a path of megabytes is not echoed whole.
inline constexpr std::size_t kMostQuoted = 200;

// `text` with each control character (C0, DEL, and C1 as UTF-8 writes it) shown as \xNN of its
// bytes and each backslash doubled; everything else, other UTF-8 included, as it is.
std::string printable(std::string_view text);

// printable() of `text` when it is at most kMostQuoted bytes; otherwise of its first bytes (never a
// part of a UTF-8 character), followed by "... (N bytes)".
std::string excerpt(std::string_view text);

// printable() of at most the first kMostQuoted bytes of `text` (cut as excerpt() cuts), with
// nothing added.
std::string printableStart(std::string_view text);

}  // namespace engine
