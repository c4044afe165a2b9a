/*
 * A volume label a user gives a host drive, checked against what a DOS
 * label may hold.
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kMaxLabelChars = 11;

// The label of host text name in code page 437; empty with what a label
// must be in expected when name cannot be one.
std::string VolumeLabelOf(std::string_view name, std::string& expected);

}  // namespace platform
