// Placeholder until the screen listing is built; replaced by its real code.
#include "listing/screen_listing.h"

namespace listing {

void ShowListing(std::string_view) {}

}  // namespace listing
