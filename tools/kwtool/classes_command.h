#pragma once

namespace kwtool {

// kwtool classes [--scripts DIR]: prints every registered class with its
// parent (with the script libraries of DIR loaded, their classes too); 0
// on success, 2 for other arguments.
int commandClasses(int argc, char** argv);

}  // namespace kwtool
