#pragma once

namespace kwtool {

// Prints every registered class with its parent; 0 on success.
int commandClasses();

}  // namespace kwtool
