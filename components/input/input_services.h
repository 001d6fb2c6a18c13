#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/input/input_axes.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/platform/stat_handle_meta_field.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "math/vec4.h"

// What the frame loop calls of the input layer and the components: the
// input manager, the queries of named inputs, and the component update
// balancer.
//
// The axes come from the `_axisList` of the manager read from the input
// manager file (or from addAxis); extra resolvers from its
// `_inputResolverList` (or addResolver).
// Input::press stays as a feed for hosts without devices: a pressed id or
// name counts as down.

class MouseInputResolver;
class TouchInputResolver;

#define KW_FIELDS_InputManager(F)                                                                          \
  F(_axisList, Core::kwObjectRefMetaField, Core::kwRefersTo<InputAxisList>(), Core::kwConstruct(),         \
    Core::kwReconstruct())                                                                                 \
  F(_inputLookupList, Core::kwObjectRefMetaField, Core::kwRefersTo<InputLookupEntryList>(),                \
    Core::kwConstruct(), Core::kwNotPersistent())                                                          \
  F(_nameToInputTable, Core::kwObjectRefMetaField, Core::kwRefersTo<StringRefIntHashTable>(),              \
    Core::kwConstruct(), Core::kwNotPersistent())                                                          \
  F(_inputResolverTable, Core::kwObjectRefMetaField, Core::kwRefersTo<StringRefInputResolverRefHashTable>(), \
    Core::kwConstruct(), Core::kwNotPersistent())                                                          \
  F(_axisListTable, Core::kwObjectRefMetaField, Core::kwRefersTo<InputAxisListTable>(), Core::kwConstruct(), \
    Core::kwNotPersistent())                                                                               \
  F(_reset, Core::kwBoolMetaField, Core::kwNotPersistent())                                                \
  F(_inputResolverList, Core::kwObjectRefMetaField, Core::kwRefersTo<InputResolverList>(), Core::kwConstruct(), \
    Core::kwReconstruct())                                                                                 \
  F(_mouseResolver, Core::kwObjectRefMetaField, Core::kwRefersTo<MouseInputResolver>(), Core::kwNotPersistent()) \
  F(_touchResolver, Core::kwObjectRefMetaField, Core::kwRefersTo<TouchInputResolver>(), Core::kwNotPersistent()) \
  F(_inputManagerStat, Core::kwStatHandleMetaField, Core::kwNotPersistent())                               \
  F(_initialized, Core::kwBoolMetaField, Core::kwNotPersistent())                                          \
  F(_updateCount, Core::kwIntMetaField, Core::kwNotPersistent())

class InputManager : public Core::kwTSingleton<InputManager> {
  KW_CLASS_VIA(InputManager, Core::kwSingleton, Core::kwTSingleton<InputManager>, KW_FIELDS_InputManager)
 public:
  explicit InputManager(Core::kwMemoryPool* pool = nullptr);
  ~InputManager() override;
  void userInstantiate(bool fromFile) override;
  void userRelease() override;
  // Lists of another class than their fields name are left out.
  void onFileLoaded() override;
  // Builds the tables, groups the axes by name and starts the extra
  // resolvers.
  virtual void initialize();
  // Updates the enabled resolvers, then every axis (unless a reset was
  // asked for), then lets the resolvers finish the frame.
  virtual void update(float dt);
  virtual void deinitialize();

  // Appends a copy of the axis definition; it joins the name table at
  // initialize.
  InputAxis& addAxis(const InputAxis& axis);
  // The axis list, made when missing.
  InputAxisList* axisList();
  // Appends a resolver defined with the manager's data (started at
  // initialize); the list takes a reference.
  void addResolver(InputResolver* resolver);
  // The list of data-defined resolvers, made when missing.
  InputResolverList* resolverList();

  float getAxis(const char* name, int player) const;
  float getAxisRaw(const char* name, int player) const;
  bool getButton(const char* name, int player) const;
  bool getButtonDown(const char* name, int player) const;
  bool getButtonUp(const char* name, int player) const;

  void getKey(const char* name, int player, float& value, bool& changed) const;
  void getKey(int inputId, int player, float& value, bool& changed) const;

  void registerInput(const char* name, int inputId, int userdata0, InputResolver* resolver) {
    registerInput(name, inputId, userdata0, 0, resolver);
  }
  void registerInput(const char* name, int inputId, int userdata0, int userdata1, InputResolver* resolver);
  // Inserts (or replaces) the resolver under the name; the table takes a
  // reference. Lookup entries that named a replaced resolver are cleared.
  void registerInputResolver(const char* name, InputResolver* resolver);
  InputResolver* getInputResolver(const char* name) const;
  // Clears the lookup entries that name the resolver.
  void forgetResolver(const InputResolver* resolver);
  // The input id a display name stands for, or -1.
  int findInputId(const char* name) const;

  Math::kwVec2f getMousePosition() const;
  Math::kwVec2f getTouchPosition(int index) const;
  Math::kwVec4f getDevicePosition(const char* resolverName, int index) const;

  void resetInputAxes() { _reset = true; }

  InputAxisList* _axisList = nullptr;  // counted; made with the manager
  InputLookupEntryList* _inputLookupList = nullptr;           // counted; index = input id
  StringRefIntHashTable* _nameToInputTable = nullptr;         // counted
  StringRefInputResolverRefHashTable* _inputResolverTable = nullptr;  // counted
  InputAxisListTable* _axisListTable = nullptr;               // counted
  bool _reset = false;
  InputResolverList* _inputResolverList = nullptr;  // counted; made with the manager
  MouseInputResolver* _mouseResolver = nullptr;     // counted
  TouchInputResolver* _touchResolver = nullptr;     // counted
  int32_t _inputManagerStat = 0;
  bool _initialized = false;
  int _updateCount = 0;

 private:
  float axisRawInput(const InputAxis& axis, int player) const;
  float keyValue(int inputId, int player) const;
  const InputAxisList* axesNamed(const char* name, int player) const;
  // The tables, made when missing.
  void makeTables();
  void releaseTables();
};

// The static queries over the manager; reflected without fields so that
// the scripts' class `Input` binds to it.
class Input : public Core::kwObject {
  KW_CLASS(Input, Core::kwObject, KW_NO_FIELDS)
 public:
  explicit Input(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  // The id of the Escape key in the Inputs enum.
  static constexpr int kKeyboardEscape = 24;

  static float getAxis(const char* name, int player);
  static float getAxisRaw(const char* name, int player);
  static bool getButton(const char* name, int player);
  static bool getButtonDown(const char* name, int player);
  static bool getButtonUp(const char* name, int player);

  // The input's value is above 0.5 (a pressed feed counts as 1).
  static bool getInput(int id, int player);
  static bool getInput(const char* name, int player);
  static float getInputRaw(int id, int player);
  static float getInputRaw(const char* name, int player);
  // The input went on in its device's last update (or is pressed by the
  // feed).
  static bool getInputDown(int id, int player);
  static bool getInputDown(const char* name, int player);
  // The input went off in its device's last update.
  static bool getInputUp(int id, int player);
  static bool getInputUp(const char* name, int player);

  static void resetInputAxes();
  static Math::kwVec4f getDevicePosition(const char* resolverName, int index);
  static InputResolver* getInputResolver(const char* name);

  // The pointer's position in screen units: the manager's first touch when
  // a touch resolver is there, else the position set by the feed.
  static Math::kwVec2f getMousePosition();
  static void setMousePosition(const Math::kwVec2f& position) { _mousePosition = position; }
  static Math::kwVec2f getTouchPosition(int index);

  static void press(int id);
  static void press(const char* name);
  // The feed's release: the input counts as gone off (getInputUp) until
  // releaseAll.
  static void lift(int id);
  static void lift(const char* name);
  static void releaseAll();

 private:
  static bool pressed(int id);
  static bool pressed(const char* name);
  static inline std::vector<int> _downIds;
  static inline std::vector<std::string> _downNames;
  static inline std::vector<int> _upIds;
  static inline std::vector<std::string> _upNames;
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
