/*
 * The intro screen: a stored image of the whole 80 x 25 text screen in the
 * layout of PC text video memory (2000 cells from the top left, each a code
 * page 437 character byte followed by its attribute byte), shown once at
 * start-up until a key is pressed.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace listing {

inline constexpr std::size_t kIntroScreenBytes = 4000;

// The intro image, ready to be copied into text video memory.
extern const std::array<std::uint8_t, kIntroScreenBytes> IntroScreen;

// Copies the intro image into the adapter's video memory, parks the cursor in
// the band below the text panel and waits for one key.
void ShowIntroScreen();

}  // namespace listing
