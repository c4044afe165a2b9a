// Archives listed and decoded whole for tests; sample contents.
#include "tests/support/archive_listing.h"

#include <random>

namespace testing_support {

using platform::archives::ArchiveReader;

std::vector<ListedMember> ListAndDecode(ArchiveReader* reader, std::string* end_reason) {
  std::vector<ListedMember> listed;
  if (reader == nullptr)
    return listed;
  ListedMember entry;
  std::string reason;
  while (reader->Next(entry.member, reason)) {
    entry.bytes.clear();
    entry.result = reader->Decode(entry.member, [&](std::span<const std::uint8_t> piece) {
      entry.bytes.insert(entry.bytes.end(), piece.begin(), piece.end());
      return true;
    });
    listed.push_back(entry);
  }
  if (end_reason != nullptr)
    *end_reason = reason;
  return listed;
}

std::string RepeatingText(std::size_t bytes) {
  std::string text;
  for (int line = 0; text.size() < bytes; ++line)
    text +=
        "Line " + std::to_string(line % 97) + ": the quick brown fox jumps over the lazy dog\r\n";
  text.resize(bytes);
  return text;
}

std::string NoiseBytes(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(bytes, '\0');
  for (char& byte : text)
    byte = static_cast<char>(random() & 0xFF);
  return text;
}

std::string WordMix(std::size_t bytes) {
  std::mt19937 random(7);
  const std::string words[] = {"archive ", "member ", "volume ", "DISK ", "\r\n", "0123 ", "zz "};
  std::string text;
  while (text.size() < bytes) {
    text += words[random() % 7];
    if (random() % 5 == 0)
      text += static_cast<char>('a' + random() % 26);
  }
  text.resize(bytes);
  return text;
}

}  // namespace testing_support
