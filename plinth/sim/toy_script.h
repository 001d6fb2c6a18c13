#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/accessory/accessory.h"
#include "platform/accessory/memory_accessory.h"
#include "plinth/sim/plinth_reader_sim.h"

// A toy script: toys placed on and taken off a simulated reader at given
// frames, one event a line:
//
//   FRAME place SLOT TAG.bin     a 1,024-byte tag image, the path relative
//                                to the script's folder
//   FRAME remove SLOT
//
// Blank lines and lines starting with '#' are skipped. Frames count from 0
// and may not go back; slots are 0-15. A line that does not parse, a slot
// outside 0-15, a missing or wrong-sized image or a frame before the one
// above is refused with its line number.
struct ToyScriptEvent {
  enum Kind : int { kPlace = 0, kRemove = 1 };
  long frame = 0;
  Kind kind = kPlace;
  int slot = 0;
  std::vector<uint8_t> image;  // kPlace: the 1,024 stored bytes
};

struct ToyScript {
  std::vector<ToyScriptEvent> events;
};

// Reads an image by the path the line names (already joined with the
// folder); false when there is none.
using ToyImageLoader = std::function<bool(const std::string& path, std::vector<uint8_t>& bytes)>;

// Parses text; folder is joined to the image paths. False with error set
// ("line N: ...") on the first bad line.
bool parseToyScript(const std::string& text, const std::string& folder, const ToyImageLoader& loader, ToyScript& out,
                    std::string& error);
// The same for a file, its images read from disk.
bool loadToyScript(const std::string& path, ToyScript& out, std::string& error);

// A simulated reader behind an in-memory accessory, plugged into a manager
// and run in virtual time by the caller's frames: each frame places and
// removes the toys the script names for it, lets the reader's time pass,
// hands its due replies to the accessory and the game's reports to it.
// The manager's run loop delivers the stream events.
class ToyScriptFeed {
 public:
  ToyScriptFeed(PlatformAccessory::AccessoryManager& manager, ToyScript script);
  ~ToyScriptFeed();
  ToyScriptFeed(const ToyScriptFeed&) = delete;
  ToyScriptFeed& operator=(const ToyScriptFeed&) = delete;

  // Before the game's update of the frame: events, time, replies.
  void beforeUpdate(float seconds);
  // After it (and the run loop): the reports the game wrote.
  void afterUpdate();
  long frame() const { return _frame; }
  PlinthReaderSim& sim() { return _sim; }

 private:
  PlatformAccessory::AccessoryManager& _manager;
  ToyScript _script;
  size_t _next = 0;
  long _frame = 0;
  PlinthReaderSim _sim;
  std::shared_ptr<PlatformAccessory::MemoryAccessory> _accessory;
  std::vector<uint8_t> _written;
};
