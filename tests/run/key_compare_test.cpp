// The sorts' key comparison: the order of plain byte-by-byte comparison, by
// unsigned code, for differences at every position and prefixes.
#include "run/key_compare.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/bounded_string.h"

namespace run {
namespace {

TEST(CompareKeys, OrdersAsBytesByUnsignedCode) {
  const std::string base = "FILE000 .TXT     950 09:05 03-07-91 R..A";
  for (std::size_t at = 0; at < base.size(); ++at) {
    for (const char other : {'\x00', ' ', 'a', '\x7F', '\x80', '\xE1', '\xFF'}) {
      std::string changed = base;
      changed[at] = other;
      EXPECT_EQ(CompareKeys(changed, base), platform::CompareText(changed, base))
          << "byte " << int(static_cast<unsigned char>(other)) << " at " << at;
      EXPECT_EQ(CompareKeys(base, changed), platform::CompareText(base, changed)) << at;
    }
  }
  for (std::size_t length = 0; length <= base.size(); ++length) {
    const std::string prefix = base.substr(0, length);
    EXPECT_EQ(CompareKeys(prefix, base), platform::CompareText(prefix, base)) << length;
    EXPECT_EQ(CompareKeys(base, prefix), platform::CompareText(base, prefix)) << length;
    EXPECT_EQ(CompareKeys(prefix, prefix), std::strong_ordering::equal) << length;
  }
}

}  // namespace
}  // namespace run
