// Walking a squeezed stream's code tree bit by bit.
#include "platform/archives/squeeze_decoder.h"

#include <array>
#include <cstdint>

namespace platform::archives {

namespace {

constexpr int kMaxNodes = 256;
constexpr int kEndOfData = 256;

bool ReadWord(PackedInput& in, int& value) {
  const int low = in.Get();
  if (low < 0)
    return false;
  const int high = in.Get();
  if (high < 0)
    return false;
  value = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
  return true;
}

}  // namespace

StreamStatus Unsqueeze(PackedInput& in, ByteOutput& out, std::string& reason) {
  int node_count = 0;
  if (!ReadWord(in, node_count))
    return StreamStatus::EndedEarly;
  if (node_count < 0 || node_count > kMaxNodes) {
    reason = "a code tree of " + std::to_string(node_count) + " nodes";
    return StreamStatus::Bad;
  }
  std::array<std::array<int, 2>, kMaxNodes> children{};
  for (int node = 0; node < node_count; ++node) {
    for (int& child : children[node]) {
      if (!ReadWord(in, child))
        return StreamStatus::EndedEarly;
      const bool leaf_ok = child < 0 && -1 - child <= kEndOfData;
      const bool node_ok = child >= 0 && child < node_count;
      if (!leaf_ok && !node_ok) {
        reason = "a code tree that does not hold together";
        return StreamStatus::Bad;
      }
    }
  }
  // An empty tree stands for empty data.
  if (node_count == 0)
    return StreamStatus::Ok;

  int node = 0;
  for (;;) {
    // The tool's encoder may leave out the byte holding the end code: the
    // end of the stored data ends it too, the size and check then deciding.
    const int byte = in.Get();
    if (byte < 0)
      return StreamStatus::Ok;
    for (int bit = 0; bit < 8; ++bit) {
      node = children[node][(byte >> bit) & 1];
      if (node >= 0)
        continue;
      const int value = -1 - node;
      if (value == kEndOfData)
        return StreamStatus::Ok;
      if (!out.Put(static_cast<std::uint8_t>(value)))
        return StreamStatus::OutputStopped;
      node = 0;
    }
  }
}

}  // namespace platform::archives
