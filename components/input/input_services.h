#pragma once

#include <string>
#include <vector>

#include "core/object/containers/singleton.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

// What the frame loop calls of the input layer and the components: the
// input manager, the queries of named inputs, and the component update
// balancer.
//
// First form: an input is down only while press() holds it (tests, a
// headless host), by its id in the Inputs enum or by its name; there are no
// devices or resolvers, and the balancer only counts its updates. The
// components, physics and input part completes them.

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

  static void press(int id);
  static void press(const char* name);
  static void releaseAll();

 private:
  static inline std::vector<int> _downIds;
  static inline std::vector<std::string> _downNames;
};

#define KW_FIELDS_ComponentUpdateBalancer(F) F(_frameCounter, Core::kwIntMetaField, Core::kwNotPersistent())

class ComponentUpdateBalancer : public Core::kwTSingleton<ComponentUpdateBalancer> {
  KW_CLASS_VIA(ComponentUpdateBalancer, Core::kwSingleton, Core::kwTSingleton<ComponentUpdateBalancer>,
               KW_FIELDS_ComponentUpdateBalancer)
 public:
  explicit ComponentUpdateBalancer(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  virtual void update() { ++_frameCounter; }

  int _frameCounter = 0;
};
