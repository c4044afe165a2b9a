/*
 * The query of --find, parsed (a pure function): words that match 8.3 or
 * long names, and fields that narrow the entries found:
 *
 *   readme "read me" *.txt disk?.img   names (every word must match)
 *   size>N size<N                      bytes, N with K, M or G (1024s)
 *   date>1991-01-01 date<1992-12-31    the entry's day
 *   disk:NAME* box:NAME*               the Floppy Name (or image file
 *                                      name), the box's name; * and ?
 *   sha1:HEX md5:HEX crc32:HEX         a sum, or its first 8 digits or more
 *   deleted:yes deleted:no             only deleted entries, or none (the
 *                                      default)
 *
 * Words and values may be quoted ("my file"); a bad query gives the
 * position (0-based byte) and what is wrong there.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/catalogue/catalogue_names.h"

namespace platform {

enum class SumKind { Crc32, Md5, Sha1 };

struct SumPrefix {
  SumKind kind = SumKind::Sha1;
  std::string hex;  // lower case, at least 8 digits, at most the sum's
};

struct CatalogueQuery {
  std::vector<NameWord> words;
  std::optional<std::uint64_t> size_above;  // size > this
  std::optional<std::uint64_t> size_below;  // size < this
  std::string date_after;                   // YYYY-MM-DD: the day after it or later; empty: any
  std::string date_before;                  // the day before it or earlier
  std::vector<std::string> disk_patterns;   // folded; every one must match
  std::vector<std::string> box_patterns;
  std::vector<SumPrefix> sums;
  bool deleted = false;  // only deleted entries; otherwise none
};

struct QueryParse {
  std::optional<CatalogueQuery> query;
  std::size_t error_position = 0;
  std::string error;  // what is wrong at error_position; empty when query is set
};

// Parses text as a query.
QueryParse ParseCatalogueQuery(std::string_view text);

}  // namespace platform
