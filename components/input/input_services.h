#pragma once

#include <string>
#include <vector>

#include "core/object/containers/singleton.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/vec2.h"
#include "math/vec3.h"

// What the frame loop calls of the input layer and the components: the
// input manager, the queries of named inputs, and the component update
// balancer.
//
// First form: an input is down only while press() holds it (tests, a
// headless host), by its id in the Inputs enum or by its name; there are no
// devices or resolvers. The components, physics and input part completes
// them.

#define KW_FIELDS_InputManager(F)                                     \
  F(_initialized, Core::kwBoolMetaField, Core::kwNotPersistent())     \
  F(_updateCount, Core::kwIntMetaField, Core::kwNotPersistent())

class InputManager : public Core::kwTSingleton<InputManager> {
  KW_CLASS_VIA(InputManager, Core::kwSingleton, Core::kwTSingleton<InputManager>, KW_FIELDS_InputManager)
 public:
  explicit InputManager(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  virtual void initialize() { _initialized = true; }
  virtual void update(float) { ++_updateCount; }
  virtual void deinitialize() { _initialized = false; }

  bool _initialized = false;
  int _updateCount = 0;
};

class Input {
 public:
  // The id of the Escape key in the Inputs enum.
  static constexpr int kKeyboardEscape = 24;

  // True while the input is held down (any player for -1).
  static bool getInputDown(int id, int player);
  static bool getInputDown(const char* name, int player);

  // True when the named input's value is above 0.5 (player -1: the global
  // scope).
  static bool getInput(const char* name, int player) { return getInputDown(name, player); }
  // The pointer's position in screen units.
  static Math::kwVec2f getMousePosition() { return _mousePosition; }
  static void setMousePosition(const Math::kwVec2f& position) { _mousePosition = position; }

  static void press(int id);
  static void press(const char* name);
  static void releaseAll();

 private:
  static inline std::vector<int> _downIds;
  static inline std::vector<std::string> _downNames;
  static inline Math::kwVec2f _mousePosition{0.0f, 0.0f};
};

// Whether the ray from origin along direction enters the box [min, max]:
// point is where it enters and distance how far along the direction (the
// origin and 0 when the origin lies inside). A direction component below
// 5e-7 in size counts as parallel: the ray then meets the box only when the
// origin lies within the box's range on that axis. On a miss (a box wholly
// behind the origin included) point stays (0, 0, 0).
bool rayIntersectAABox(const Math::kwVec3f& origin, const Math::kwVec3f& direction, const Math::kwVec3f& min,
                       const Math::kwVec3f& max, Math::kwVec3f& point, float& distance);

class Component;

#define KW_FIELDS_ComponentUpdateBalancer(F)                                                   \
  F(_frameCounter, Core::kwUnsignedIntMetaField, Core::kwNotPersistent())                      \
  F(_scheduleCounters, Core::kwUnsignedIntArrayMetaField, Core::kwNum(8), Core::kwNotPersistent()) \
  F(_enabled, Core::kwBoolMetaField, Core::kwNotPersistent())

struct ComponentUpdateBalancerData;

// Spreads the components that ask for the same update period (2, 4, ...
// 256 frames) evenly over the frames of the period. Off until the debug
// settings are applied: then every component is due every frame.
class ComponentUpdateBalancer : public Core::kwTSingleton<ComponentUpdateBalancer> {
  KW_CLASS_VIA(ComponentUpdateBalancer, Core::kwSingleton, Core::kwTSingleton<ComponentUpdateBalancer>,
               KW_FIELDS_ComponentUpdateBalancer)
 public:
  explicit ComponentUpdateBalancer(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  // Once per frame, so every component of a frame sees one counter.
  virtual void update() { ++_frameCounter; }

  // Period 1 runs every frame; 2 to 256 (powers of two) take the next
  // phase of that period; any other period changes nothing.
  void setUpdateFrequency(ComponentUpdateBalancerData& data, unsigned period);

  // True when the component's frequency mask is 0 or the balancer is
  // disabled; otherwise when (frame counter - the component's schedule) AND
  // mask is 0 (every period divides 2^32, so the counter may wrap).
  template <class C>
  bool shouldUpdate(const C* component) const {
    const auto& data = component->_balancerData;
    if (data._frequencyMask == 0 || !_enabled) return true;
    return ((_frameCounter - data._schedule) & data._frequencyMask) == 0;
  }
  static bool shouldUpdate(const ComponentUpdateBalancer* balancer, const Component* component);

  uint32_t _frameCounter = 0;
  uint32_t _scheduleCounters[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  bool _enabled = false;
};
