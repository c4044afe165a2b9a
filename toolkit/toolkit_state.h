/*
 * The toolkit's module state as a whole: the video state, CurrentScreen, the
 * working page state with CursorOwner, ExplodeDelay and WindowErrorHook.
 */
#pragma once

namespace toolkit {

// Puts every piece of the toolkit's state back to its state before start-up.
void ResetToolkit();

}  // namespace toolkit
