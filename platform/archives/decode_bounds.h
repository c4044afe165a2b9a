/*
 * Bounds the readers of ours keep to whatever an archive claims: members
 * listed and bytes decoded per archive, and the claimed size and ratio
 * past which a member is taken for a decompression bomb and not decoded.
 */
#pragma once

#include <cstdint>
#include <string>

namespace platform::archives {

// No archive lists more members than this.
inline constexpr std::uint64_t kMaxArchiveMembers = 65536;
// No archive decodes to more bytes than this, all its members together.
inline constexpr std::uint64_t kMaxArchiveDecodedBytes = 4ull << 30;
// A member claiming at least this many bytes ...
inline constexpr std::uint64_t kBombFloorBytes = 64ull << 20;
// ... and more than this many for each packed byte is not decoded.
inline constexpr std::uint64_t kBombRatio = 1000;

// Why a member claiming bytes from packed_bytes is not decoded when the
// archive has already given decoded_bytes, or "" when it may be.
std::string RefusedClaim(std::uint64_t bytes, std::uint64_t packed_bytes,
                         std::uint64_t decoded_bytes);

}  // namespace platform::archives
