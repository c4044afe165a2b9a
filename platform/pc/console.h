/*
 * The run-time's console services: text mode and attribute, the console
 * output window, the snow-check and direct-video switches, clearing the
 * screen, the speaker and the millisecond delay. No text is written through
 * the console by this program; the window and switches are only kept.
 */
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint16_t kTextModeMono = 7;
inline constexpr std::uint16_t kTextModeColour80 = 3;
inline constexpr std::uint16_t kFont8x8 = 0x100;  // added to a mode: 43/50 rows on EGA/VGA

// The text mode in effect (the run-time's LastMode).
std::uint16_t CurrentTextMode();

// Sets a text mode; this clears the screen.
void SetTextMode(std::uint16_t mode);

// The console's text attribute (the run-time's TextAttr).
std::uint8_t TextAttribute();
void SetTextAttribute(std::uint8_t attr);

// Sets the console output window (screen columns and rows counted from 1).
void SetConsoleWindow(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom);

// Clears the console window in the text attribute and homes the cursor there.
void ClearScreen();

// The console's snow-check and direct-video switches.
void SetCheckSnow(bool on);
bool CheckSnow();
void SetDirectVideo(bool on);
bool DirectVideo();

// Waits delay_ms milliseconds; the display is brought up to date first.
void Delay(std::uint32_t delay_ms);

// Starts a tone of hz on the speaker (the terminal bell) / silences it.
void Sound(std::uint32_t hz);
void NoSound();

}  // namespace platform
