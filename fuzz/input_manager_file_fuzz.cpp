// libFuzzer target: any bytes as the input manager file
// "system:/InputManager.kwz", loaded as post-initialisation loads it; the
// manager it gave is initialised, run for a few frames under a drag on the
// left half and a tap on the right, queried, and shut down.

#include <vector>

#include "components/input/input_manager_file.h"
#include "components/input/input_resolvers.h"
#include "components/input/input_services.h"
#include "fuzz/framework_files_fuzz.h"

namespace {

// The touch device: slot presence flags, then x and y per slot.
class TouchSignals : public InputSignals {
 public:
  int count() const override { return 33; }
  float signal(int index) const override { return values[index]; }
  bool changed(int index) const override { return flags[index]; }
  void set(int index, float value) {
    flags[index] = values[index] != value;
    values[index] = value;
  }
  float values[33] = {};
  bool flags[33] = {};
};

class TouchDevices : public InputDevices {
 public:
  const InputSignals* touch() const override { return &screen; }
  Math::kwVec2f windowSize() const override { return Math::kwVec2f(1024.0f, 768.0f); }
  TouchSignals screen;
};

struct Touch {
  float down, x, y;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startFramework();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!kwfuzz::writeDataFile("system:/InputManager.kwz", data, size)) return 0;
  if (loadInputManagerFile("system:/InputManager.kwx")) {
    InputManager* manager = InputManager::findInstance();
    TouchDevices devices;
    setInputDevices(&devices);
    manager->initialize();
    const Touch frames[] = {{1, 200, 600}, {1, 260, 590}, {1, 320, 560}, {0, 320, 560},
                            {1, 900, 650}, {1, 900, 650}, {0, 900, 650}, {0, 0, 0}};
    float sum = 0.0f;
    for (const Touch& t : frames) {
      devices.screen.set(0, t.down);
      devices.screen.set(11, t.x);
      devices.screen.set(12, t.y);
      manager->update(1.0f / 30.0f);
      for (const char* axis : {"Horizontal", "Vertical", "Jump"}) {
        sum += manager->getAxis(axis, -1);
        sum += manager->getButtonDown(axis, -1) ? 1.0f : 0.0f;
      }
      for (int id = 0; id < 175; ++id) {
        float value = 0.0f;
        bool changed = false;
        manager->getKey(id, -1, value, changed);
        sum += value;
      }
    }
    kwfuzz::useObject(manager);
    manager->deinitialize();
    setInputDevices(nullptr);
    volatile float keep = sum;
    (void)keep;
  }
  unloadInputManagerFile();
  return 0;
}
