#pragma once

// Starts and stops the object system for the tool's commands: the memory
// context with its initial pools, activated frames and the default frame's
// pools, the default string pool, then the registration context.
//
// First form: the Core start-up and shut-down take this over; the tool then
// calls those instead.

namespace kwtool {

// 0 when the object system runs, 1 (with a message on stderr) when it could
// not be started.
int startObjectSystem();
void stopObjectSystem();

}  // namespace kwtool
