#pragma once

// The sample's hud, shown on every drawn run (--no-hud hides it): a red
// sprite over (2, 34) to (12, 44), the text "Hi" in white at (40, 2) in the
// built-in font, both of model class "hud" and drawn by the renderer's hud
// pass, and a green debug line from the origin up to (0, 0, 2.5) in the
// world, queued again every frame.

namespace GameProgram {

// Once per frame, before the frame is drawn: makes the sprite and the text
// on the first call (once the render context exists) and queues the line.
void hudFrame();
// Takes the sprite and the text off the screen.
void hudRelease();

}  // namespace GameProgram
