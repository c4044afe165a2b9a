/*
 * The DOS side's state: drives with their host roots and current
 * directories, the current drive, and the searches in progress.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct DosState {
  char current_drive = 'C';
};

}  // namespace platform
