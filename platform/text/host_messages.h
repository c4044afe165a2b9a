/*
 * The messages VORN prints on the host, outside its screen: each starts with
 * "vorn: ", and outside text in them (a file name, a TERM value, an option's
 * value) never reaches the terminal as a control sequence.
 */
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kMessagePrefix = "vorn: ";

// The text with every byte that a terminal could take as control shown as
// \xNN: C0 controls, DEL, C1 controls (raw or in UTF-8) and bytes that are
// not UTF-8. Other UTF-8 characters, backslashes included, stay as they are.
std::string EscapeControls(std::string_view text);

// The text as a host message: each of its lines with "vorn: " before it
// (unless it starts so already) and its control bytes escaped.
std::string HostMessage(std::string_view text);

// text in single quotes, as a message names what was given: 'text'.
std::string Quoted(std::string_view text);

// text as one word for a POSIX shell: as it is when it needs no quoting,
// else in single quotes.
std::string ShellWord(std::string_view text);

// Prints the text as a host message, with a line end, on standard error.
void PrintHostMessage(std::string_view text);

}  // namespace platform
