/*
 * Puts the virtual PC and the program's global state (options, volume label, listing, back matter,
 * run and toolkit) back to their starting values, so that nothing set by one test is still there
 * in the next.
 */
#include "tests/support/test_machine.h"

#include "listing/back_matter.h"
#include "listing/listing_state.h"
#include "options/options.h"
#include "run/run_state.h"
#include "toolkit/toolkit_state.h"

namespace testing_support {

void FreshMachine(const platform::MachineConfig& config) {
  platform::ResetMachine(config);
  options::Options = {};
  options::VolumeLabel = "";
  listing::Listing = {};
  listing::BackMatter = {};
  run::Run = {};
  toolkit::ResetToolkit();
}

platform::MachineConfig Profile(platform::VideoAdapter adapter, int rows) {
  platform::MachineConfig config;
  config.adapter = adapter;
  config.rows = rows;
  return config;
}

}  // namespace testing_support
