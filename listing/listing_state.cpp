#include "listing/listing_state.h"

namespace listing {

ListingState Listing;

}  // namespace listing
