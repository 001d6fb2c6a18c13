#pragma once

// Start and stop of the SDK core. init(true) installs the default allocator's
// six hooks; init(false) keeps hooks the caller installed before. quit
// destroys every singleton (newest first, the registry last), reports leaks of
// the default allocator and clears all hooks: after it nhMemory::allocate
// answers null until hooks are installed again.
class nhCore {
 public:
  static void init(bool useDefaultAllocator);
  static void quit();
  static bool isInitialized();
};
