/*
 * Text in XML 1.0 as the DAT manifest writes and reads it: the five markup
 * characters and tab, CR and LF as references, so attribute values keep
 * them; characters XML 1.0 cannot hold at all (the other C0 controls,
 * U+FFFE, U+FFFF, bytes that are not UTF-8) written as U+FFFD.
 */
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Appends text (UTF-8) to out escaped for an attribute value or element content.
void AppendXmlEscaped(std::string& out, std::string_view text);

// The text of an attribute value or element content with its references
// resolved; false with the reason when it holds markup or a bad reference.
bool XmlUnescape(std::string_view text, std::string& out, std::string& reason);

}  // namespace platform
