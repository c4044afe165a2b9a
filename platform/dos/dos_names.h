/*
 * DOS 8.3 names for the host names of one directory, decided together: the
 * names are taken in bytewise order of their host names, turned into code
 * page 437 bytes, and every name that already is a valid 8.3 name claims its
 * upper-case form before any other gets a "~n" alias. Pure functions of the
 * names given; DosNameMaker only keeps its working buffers between calls.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bounded_string.h"

namespace platform {

// An 8.3 name as DOS shows it: at most 8 characters, "." and at most 3 more.
using DosName = BoundedString<12>;

// Appends the code page 437 form of a UTF-8 host name to out: "_" for each
// character code page 437 lacks and for each byte that is not valid UTF-8.
void AppendHostNameAsCp437(std::string_view host_name, std::string& out);

// The code page 437 form of a UTF-8 host name.
std::string HostNameToCp437(std::string_view host_name);

// True when name (code page 437 bytes) is a valid 8.3 name in either case.
bool IsValidDosName(std::string_view name);

// Works out the DOS names of a directory, reusing its buffers from call to call.
class DosNameMaker {
 public:
  // Sets out[i] to the DOS name of host_names[i]; host_names must be in
  // bytewise order. A name no alias is left for (beyond ~9999999) stays empty.
  void Make(const std::vector<std::string_view>& host_names, std::vector<DosName>& out);

 private:
  // An open-addressing table from names to numbers, cleared without freeing.
  class NameTable {
   public:
    void Reset(std::size_t expected);
    // The value stored for name, or nullptr.
    std::uint32_t* Find(std::string_view name);
    void Insert(std::string_view name, std::uint32_t value);

   private:
    std::size_t SlotOf(std::string_view name) const;
    std::vector<DosName> keys_;
    std::vector<std::uint32_t> values_;
  };

  std::string cp437_chars_;
  std::vector<std::uint32_t> cp437_ends_;
  std::vector<bool> named_;
  NameTable claimed_;
  NameTable next_number_;
};

// The DOS names of host_names (in bytewise order), in the same order.
std::vector<DosName> MakeDosNames(const std::vector<std::string>& host_names);

}  // namespace platform
