// Walking a squeezed stream's code tree: the first bits of each code through
// a table made from the tree, the rest of a longer one bit by bit.
#include "platform/archives/squeeze_decoder.h"

#include <array>
#include <cstdint>

namespace platform::archives {

namespace {

constexpr int kMaxNodes = 256;
constexpr int kEndOfData = 256;
constexpr unsigned kTableBits = 10;
constexpr std::size_t kDecodedBatchBytes = 4096;

using Children = std::array<std::array<int, 2>, kMaxNodes>;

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

// What the next kTableBits bits of a code, first bit lowest, lead to from
// the root: a leaf after `bits` of them, or (bits == kTableBits) a node
// still inside the tree.
struct TableEntry {
  std::int16_t leaf_or_node = 0;  // -1 - value for a leaf, as in the tree
  std::uint8_t bits = 0;
};

using CodeTable = std::array<TableEntry, std::size_t{1} << kTableBits>;

// Fills the entries whose low `depth` bits are `prefix`, the path to node.
void FillTable(const Children& children, int node, unsigned depth, unsigned prefix,
               CodeTable& table) {
  for (unsigned bit = 0; bit < 2; ++bit) {
    const int child = children[static_cast<std::size_t>(node)][bit];
    const unsigned path = prefix | bit << depth;
    const unsigned length = depth + 1;
    if (child < 0) {
      for (unsigned entry = path; entry < table.size(); entry += 1u << length)
        table[entry] = {static_cast<std::int16_t>(child), static_cast<std::uint8_t>(length)};
    } else if (length == kTableBits) {
      table[path] = {static_cast<std::int16_t>(child), static_cast<std::uint8_t>(length)};
    } else {
      FillTable(children, child, length, path, table);
    }
  }
}

// The packed bits, first bit lowest. It takes only bytes the input holds
// already, so the source is read no further than a walk bit by bit reads it.
class SqueezedBits {
 public:
  explicit SqueezedBits(PackedInput& in) : in_(in) {}

  unsigned Count() const { return count_; }
  // Tops up from the input's buffer; gives how many bits are held.
  unsigned TopUp() {
    while (count_ <= 56 && in_.Buffered() > 0) {
      bits_ |= static_cast<std::uint64_t>(in_.TakeBuffered()) << count_;
      count_ += 8;
    }
    return count_;
  }
  unsigned Low(unsigned count) const { return static_cast<unsigned>(bits_) & ((1u << count) - 1); }
  void Take(unsigned count) {
    bits_ >>= count;
    count_ -= count;
  }
  // The next bit, or -1 at the end of the data.
  int Bit() {
    if (count_ == 0) {
      const int byte = in_.Get();
      if (byte < 0)
        return -1;
      bits_ = static_cast<std::uint64_t>(byte);
      count_ = 8;
    }
    const int bit = static_cast<int>(bits_ & 1);
    Take(1);
    return bit;
  }

 private:
  PackedInput& in_;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
};

// Decoded bytes gathered before they go to the output.
class DecodedBatch {
 public:
  explicit DecodedBatch(ByteOutput& out) : out_(out) {}
  bool Put(std::uint8_t byte) {
    bytes_[filled_++] = byte;
    return filled_ < bytes_.size() || Flush();
  }
  bool Flush() {
    const std::size_t filled = filled_;
    filled_ = 0;
    return out_.PutBytes(bytes_.data(), filled);
  }

 private:
  ByteOutput& out_;
  std::array<std::uint8_t, kDecodedBatchBytes> bytes_;
  std::size_t filled_ = 0;
};

// Walks from node bit by bit to a leaf; -1 - value, or 0 at the end of the data.
int WalkToLeaf(const Children& children, int node, SqueezedBits& bits) {
  while (node >= 0) {
    const int bit = bits.Bit();
    if (bit < 0)
      return 0;
    node = children[static_cast<std::size_t>(node)][static_cast<std::size_t>(bit)];
  }
  return node;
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

  CodeTable table;
  FillTable(children, 0, 0, 0, table);
  SqueezedBits bits(in);
  DecodedBatch batch(out);
  // The tool's encoder may leave out the byte holding the end code: the
  // end of the stored data ends it too, the size and check then deciding.
  for (;;) {
    int leaf = 0;
    if (bits.Count() >= kTableBits || bits.TopUp() >= kTableBits) {
      const TableEntry& entry = table[bits.Low(kTableBits)];
      bits.Take(entry.bits);
      leaf = entry.leaf_or_node < 0 ? entry.leaf_or_node
                                    : WalkToLeaf(children, entry.leaf_or_node, bits);
    } else {
      leaf = WalkToLeaf(children, 0, bits);
    }
    const int value = -1 - leaf;
    if (leaf == 0 || value == kEndOfData)
      return batch.Flush() ? StreamStatus::Ok : StreamStatus::OutputStopped;
    if (!batch.Put(static_cast<std::uint8_t>(value)))
      return StreamStatus::OutputStopped;
  }
}

}  // namespace platform::archives
