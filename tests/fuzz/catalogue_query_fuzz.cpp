// Fuzzes the parser of --find's queries: any text gives a query or an
// error inside the text, and a query's words and sums keep their shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/catalogue/catalogue_query.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const platform::QueryParse parse = platform::ParseCatalogueQuery(text);
  if (!parse.query) {
    if (parse.error.empty() || (parse.error_position > size))
      std::abort();
    return 0;
  }
  for (const platform::NameWord& word : parse.query->words) {
    if (word.text.empty())
      std::abort();
  }
  for (const platform::SumPrefix& sum : parse.query->sums) {
    if (sum.hex.size() < 8 || sum.hex.size() > 40)
      std::abort();
  }
  return 0;
}
