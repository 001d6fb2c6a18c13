#pragma once

#include <memory>

#include "components/input/input_resolvers.h"

namespace Display {
class kwBaseInputDevice;
}

// The devices of the engine's input context (held by the framework's
// systems) as the resolvers read them, and the render context's window
// size (the view's 1024x768 when there is no window). On this platform the
// context carries the touch device only: keyboard and mouse answer null.
class EngineInputDevices : public InputDevices {
 public:
  static constexpr float kDefaultWidth = 1024.0f;
  static constexpr float kDefaultHeight = 768.0f;

  const InputSignals* keyboard() const override;
  const InputSignals* mouse() const override;
  bool mouseInClientArea() const override;
  const InputSignals* touch() const override;
  Math::kwVec2f windowSize() const override;

 private:
  // The signals of one device, made again when the device changes. The
  // resolvers keep the pointer for as long as the device lives.
  class View {
   public:
    const InputSignals* of(const Display::kwBaseInputDevice* device);

   private:
    std::unique_ptr<InputSignals> _signals;
    const Display::kwBaseInputDevice* _device = nullptr;
  };
  mutable View _keyboard;
  mutable View _mouse;
  mutable View _touch;
};
