// Placeholder until the printed listing is built; replaced by its real code.
#include "listing/printed_body.h"

namespace listing {

void PrintListing(std::uint16_t, std::string_view) {}

}  // namespace listing
