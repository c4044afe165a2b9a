/*
 * The run-length step of ARC's packed, squeezed and crunched methods and of
 * squeezed files: 90h n repeats the byte before it until n bytes of it have
 * been given in all; 90h 00h is one 90h byte.
 */
#pragma once

#include <cstdint>

#include "platform/archives/member_decoding.h"

namespace platform::archives {

// Expands runs into out as bytes arrive.
class RunLengthExpander : public ByteOutput {
 public:
  explicit RunLengthExpander(ByteOutput& out) : out_(out) {}
  bool Put(std::uint8_t byte) override;
  bool PutBytes(const std::uint8_t* bytes, std::size_t count) override;

 private:
  ByteOutput& out_;
  std::uint8_t last_ = 0;
  bool after_marker_ = false;
};

}  // namespace platform::archives
