/*
 * The sets of disks a box's image names tell of: a name holding "Disk N of
 * M" (or "Disc", with or without blanks, in brackets or not: "(Disk 2 of
 * 4)", "Disk1of3") is disk N of the set named by the rest of it, M disks.
 * Pure functions of the names.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace listing {

// Where a name places its disk in a set.
struct SetPlace {
  std::string title;  // the name without its marker, blanks between words single
  std::uint32_t number = 0;
  std::uint32_t of = 0;
};

// The set name places its disk in, from its last "Disk N of M"; none when
// it has none, or N or M is 0 or above 9999.
std::optional<SetPlace> FindSetPlace(std::string_view name);

// A set with the disks of the box found in it.
struct DiskSet {
  std::string title;
  std::uint32_t of = 0;
  struct Member {
    std::uint32_t number = 0;  // in the set
    std::uint32_t disk = 0;    // in the box
  };
  std::vector<Member> present;         // by number, then disk
  std::vector<std::uint32_t> missing;  // 1..of that no disk is
};

// A disk of the box and the name its set is found in.
struct NamedDisk {
  std::uint32_t disk = 0;
  std::string name;
};

// The sets of two disks or more that disks' names tell of, in the order of
// their first disk; the disks of a set share its title and M.
std::vector<DiskSet> FindDiskSets(const std::vector<NamedDisk>& disks);

}  // namespace listing
