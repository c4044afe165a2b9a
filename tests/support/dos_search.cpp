// The entries of a DOS directory search, for tests.
#include "tests/support/dos_search.h"

#include <ios>

namespace testing_support {

// Runs a DOS search to its end and turns the records into plain values, which Names cuts down to
// names and this operator prints, with the packed time in hex.
std::ostream& operator<<(std::ostream& out, const Found& found) {
  return out << found.name << " attr " << int(found.attr) << " time " << std::hex << found.time
             << std::dec << " size " << found.size;
}

std::vector<Found> Search(std::string_view pattern, std::uint8_t mask, int* end) {
  std::vector<Found> found;
  platform::SearchRec rec;
  int status = platform::FindFirst(pattern, mask, rec);
  for (; status == platform::kDosOk; status = platform::FindNext(rec))
    found.push_back({rec.Found.Name.Str(), rec.Found.Attr, rec.Found.Time, rec.Found.Size});
  // The loop ends only on a status other than kDosOk; when nothing matches, it is the one from
  // FindFirst.
  if (end != nullptr)
    *end = status;
  return found;
}

std::vector<std::string> Names(std::string_view pattern, std::uint8_t mask) {
  std::vector<std::string> names;
  for (const Found& found : Search(pattern, mask))
    names.push_back(found.name);
  return names;
}

}  // namespace testing_support
