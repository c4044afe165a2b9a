/*
 * The check of a volume label: no control characters, none of the
 * characters DOS keeps out of labels, at most 11 characters.
 */
#include "platform/dos/volume_label.h"

#include "platform/dos/dos_names.h"

namespace platform {

namespace {

constexpr std::string_view kLabelForbidden = "*?/\\|.,;:+=<>[]\"";

}  // namespace

std::string VolumeLabelOf(std::string_view name, std::string& expected) {
  for (const char ch : name) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F || kLabelForbidden.find(ch) != std::string_view::npos) {
      expected =
          "a volume label cannot hold control characters or "
          "* ? / \\ | . , ; : + = < > [ ] \"";
      return {};
    }
  }
  std::string label = HostNameToCp437(name);
  if (label.size() > kMaxLabelChars) {
    expected = "a name of at most 11 characters";
    return {};
  }
  return label;
}

}  // namespace platform
