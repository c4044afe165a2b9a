/*
 * Test support: a check run as a user without privileges. The tests may run
 * as root, whom access(2) lets write any file; a refusal of a file its mode
 * keeps from being written shows only to another user.
 *
 *   const std::string seen = RunUnprivileged([&] { return Attempt(path); });
 */
#pragma once

#include <functional>
#include <string>

namespace testing_support {

// Runs check in a child process that is the user and group nobody (65534)
// when the tests run as root, and as they run otherwise; gives the text it
// returned. The child writes nothing else and never returns to the test.
// Anything the child must reach (a HostTree's folder) must be open to it.
std::string RunUnprivileged(const std::function<std::string()>& check);

}  // namespace testing_support
