/*
 * Test support: a fresh virtual PC and fresh program state for each test.
 */
#pragma once

#include "platform/machine/machine.h"

namespace testing_support {

// Resets the machine from config and every program-wide state to its initial values.
void FreshMachine(const platform::MachineConfig& config = {});

// A default machine config with the given video adapter and screen rows.
platform::MachineConfig Profile(platform::VideoAdapter adapter, int rows = 25);

}  // namespace testing_support
