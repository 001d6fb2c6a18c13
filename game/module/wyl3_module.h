#pragma once

// The game module's entry points that the application shell calls.
//
// First form: the game registers none of its own classes yet. The game
// module completes registerTypes.
class Wyl3Module {
 public:
  // The two landscape orientations (mask 12) on the device system.
  static void setSupportedOrientations();
  static void registerTypes();
};
