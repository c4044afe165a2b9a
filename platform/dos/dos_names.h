/*
 * DOS 8.3 names for the host names of one directory, decided together: the
 * names are taken in bytewise order of their host names, turned into code
 * page 437 bytes, and every name that already is a valid 8.3 name claims its
 * upper-case form before any other gets a "~n" alias. Pure functions of the
 * names given; DosNameMaker only keeps its working buffers between calls.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/bounded_string.h"

namespace platform {

// An 8.3 name as DOS shows it: at most 8 characters, "." and at most 3 more.
using DosName = BoundedString<12>;

// Appends the code page 437 form of a UTF-8 host name to out: "_" for each
// character code page 437 lacks and for each byte that is not valid UTF-8.
void AppendHostNameAsCp437(std::string_view host_name, std::string& out);

// The code page 437 form of a UTF-8 host name.
std::string HostNameToCp437(std::string_view host_name);

// A letter a to z as its capital; every other byte as it is (DOS names
// are capitals only in ASCII).
inline char UpperCase(char ch) {
  return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
}

// A word of eight bytes with a to z as capitals, as UpperCase makes them.
inline std::uint64_t CapitalsOf(std::uint64_t bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const std::uint64_t low_seven = bytes & (0x7F * kOnes);
  const std::uint64_t from_a = low_seven + (0x80 - 'a') * kOnes;
  const std::uint64_t past_z = low_seven + (0x80 - 'z' - 1) * kOnes;
  const std::uint64_t small = from_a & ~past_z & ~bytes & (0x80 * kOnes);
  return bytes - (small >> 2);
}

template <typename Word>
inline Word LoadWord(const char* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Whether the words of Word's size at the start and at the end of own (in
// capitals) and of dos_name are the same: every byte of names of one
// length between one and two words long.
template <typename Word>
inline bool SameEndsInCapitals(const char* own, const char* dos_name, std::size_t length) {
  const std::size_t last = length - sizeof(Word);
  return CapitalsOf(LoadWord<Word>(own)) == LoadWord<Word>(dos_name) &&
         CapitalsOf(LoadWord<Word>(own + last)) == LoadWord<Word>(dos_name + last);
}

// Whether own in capitals is dos_name (of the same length): a word at a
// time, each loaded whole, as DOS names are at most 12 bytes long.
inline bool SameInCapitals(std::string_view own, std::string_view dos_name) {
  const std::size_t length = own.size();
  if (length >= sizeof(std::uint64_t) && length <= 2 * sizeof(std::uint64_t))
    return SameEndsInCapitals<std::uint64_t>(own.data(), dos_name.data(), length);
  if (length >= sizeof(std::uint32_t) && length < sizeof(std::uint64_t))
    return SameEndsInCapitals<std::uint32_t>(own.data(), dos_name.data(), length);
  for (std::size_t i = 0; i < length; ++i) {
    if (UpperCase(own[i]) != dos_name[i])
      return false;
  }
  return true;
}

// True when name (code page 437 bytes) is a valid 8.3 name in either case.
bool IsValidDosName(std::string_view name);

// The largest "~n" number an alias can have: "~" and 7 digits fill the name part.
constexpr std::uint32_t kLargestAliasNumber = 9999999;

// A DOS name told by what its host name needs beside it to give it:
// kOwnFormCode for the host name's code page 437 form in capitals (a
// valid 8.3 name that claimed it), 1 to kLargestAliasNumber for the alias
// of that number (AliasOf), kNoDosNameCode when no alias was left.
using DosNameCode = std::uint32_t;
constexpr DosNameCode kOwnFormCode = 0;
constexpr DosNameCode kNoDosNameCode = 0xFFFFFFFFu;

// The alias numbered n of host_name: its basis cut to fit, "~n", and "."
// with its extension when it has one.
DosName AliasOf(std::string_view host_name, std::uint32_t n);

// The DOS name code stands for beside host_name.
DosName DosNameFromCode(std::string_view host_name, DosNameCode code);

// Works out the DOS names of a directory, reusing its buffers from call to
// call. Its tables are sized by need: one slot pair per name for the names
// claimed, and one entry per distinct alias basis for the numbers.
class DosNameMaker {
 public:
  // Sets codes[i] to the code of the DOS name of host_name_at(i), for count
  // names in bytewise order. A name no alias is left for (beyond ~9999999)
  // gets kNoDosNameCode.
  using HostNameAt = std::function<std::string_view(std::size_t index)>;
  void Make(std::size_t count, const HostNameAt& host_name_at, std::vector<DosNameCode>& codes);
  // Gives back the room of its tables.
  void Release();

 private:
  // The names claimed so far: an open-addressing set of indexes into the
  // names made, each beside its name's hash, cleared without freeing.
  class ClaimedNames {
   public:
    void Reset(std::size_t expected, const HostNameAt& host_name_at,
               const std::vector<DosNameCode>& codes);
    // Claims name for entry index (whose code must be set to it at once),
    // unless it was claimed before: then false.
    bool Claim(std::string_view name, std::uint32_t index);

   private:
    const HostNameAt* host_name_at_ = nullptr;
    const std::vector<DosNameCode>* codes_ = nullptr;
    std::vector<std::uint64_t> slots_;  // hash << 32 | index + 1; 0 is free
  };

  // The next alias number of each basis and extension, growing as needed.
  class NextNumbers {
   public:
    void Reset();
    // The number stored for key, made 1 when there is none.
    std::uint32_t& At(std::string_view key);

   private:
    struct Slot {
      DosName key;
      std::uint32_t next = 0;  // 0 is free
    };
    std::size_t SlotOf(std::string_view key) const;
    void Grow();
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
  };

  // Whether every name is an ASCII 8.3 name and no two can share their
  // capitals: then each claims its own form and no table is needed.
  static bool AllClaimOwnForm(std::size_t count, const HostNameAt& host_name_at);

  std::string scratch_;
  ClaimedNames claimed_;
  NextNumbers next_number_;
};

// The DOS names of host_names (in bytewise order), in the same order.
std::vector<DosName> MakeDosNames(const std::vector<std::string>& host_names);

}  // namespace platform
