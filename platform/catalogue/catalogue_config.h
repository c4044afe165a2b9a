/*
 * The catalogue's part of the machine's configuration, as the command line
 * fills it.
 */
#pragma once

#include <string>
#include <string_view>

namespace platform {

// --catalogue FILE or default.
inline constexpr std::string_view kDefaultCatalogueName = "default";

struct CatalogueConfig {
  // --catalogue: FILE (absolute), or kDefaultCatalogueName; empty: none.
  std::string catalogue;
};

}  // namespace platform
