#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "components/input/input_resolvers.h"
#include "components/input/input_services.h"
#include "components/input/touch_resolvers.h"

namespace {

constexpr float kActive = 5e-7f;

float clampUnit(float v) { return std::clamp(v, -1.0f, 1.0f); }

unsigned char foldByte(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

}  // namespace

std::size_t foldedNameHash(std::string_view name) {
  std::uint64_t hash = 1469598103934665603ull;
  for (char c : name) {
    hash ^= foldByte(static_cast<unsigned char>(c));
    hash *= 1099511628211ull;
  }
  return static_cast<std::size_t>(hash);
}

bool foldedNameEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldByte(static_cast<unsigned char>(a[i])) != foldByte(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

void InputAxis::copyDefinition(const InputAxis& other) {
  _scope = other._scope;
  _name = other._name;
  _descriptiveName = other._descriptiveName;
  _descriptiveNegativeName = other._descriptiveNegativeName;
  _negativeButton = other._negativeButton;
  _positiveButton = other._positiveButton;
  _altNegativeButton = other._altNegativeButton;
  _altPositiveButton = other._altPositiveButton;
  _gravity = other._gravity;
  _dead = other._dead;
  _sensitivity = other._sensitivity;
  _snap = other._snap;
  _invert = other._invert;
  _type = other._type;
  _deviceAxis = other._deviceAxis;
}

InputManager::InputManager(Core::kwMemoryPool* pool) : kwTSingleton(pool) {
  if (Core::kwIsObjectSystemActive()) _axisList = InputAxisList::instantiateFromPool(pool);
}

InputManager::~InputManager() { Core::kwObjectReleaseAndClear(_axisList); }

void InputManager::userRelease() {
  Core::kwObjectReleaseAndClear(_axisList);
  kwTSingleton::userRelease();
}

InputAxisList* InputManager::axisList() {
  if (_axisList == nullptr) _axisList = InputAxisList::instantiateFromPool(getMemoryPool());
  return _axisList;
}

void InputAxis::step(int player, float raw, float dt) {
  float v = value(player);
  const float prevRaw = rawValue(player);
  if (std::fabs(raw) < _dead) {
    const float g = dt * _gravity;
    if (v >= 0.0f) {
      v -= g;
      if (!(v > 0.0f)) v = 0.0f;
    } else {
      v += g;
      if (!(v < 0.0f)) v = 0.0f;
    }
  } else {
    if (_invert) raw = -raw;
    if (_snap && ((v > 0.0f && raw < 0.0f) || (v < 0.0f && raw > 0.0f))) v = 0.0f;
    v += raw * (dt * _sensitivity);
    if (_type == AT_DEVICE_AXIS) {
      const float limit = std::fabs(raw);
      v = std::clamp(v, -limit, limit);
    }
  }
  v = clampUnit(v);
  const bool was = std::fabs(prevRaw) > kActive;
  const bool now = std::fabs(raw) > kActive;
  const int state = (!was && now) ? AS_PRESSED : (was && !now) ? AS_RELEASED : now ? AS_DOWN : AS_UP;
  if (player < 0) {
    _globalValue = v;
    _globalValueRaw = raw;
    _globalState = state;
  } else {
    _playerValues[player] = v;
    _playerValuesRaw[player] = raw;
    _playerState[player] = state;
  }
}

void InputManager::initialize() {
  _axisListTable.reserve(128);
  _inputResolverTable.reserve(64);
  _inputLookupList.resize(kInputCount);
  _nameToInputTable.reserve(kInputCount);

  auto keyboard = std::make_shared<KeyboardInputResolver>();
  auto mouse = std::make_shared<MouseInputResolver>();
  auto controllers = std::make_shared<ControllerInputResolver>();
  auto touch = std::make_shared<TouchInputResolver>();
  const std::pair<const char*, std::shared_ptr<InputResolver>> builtIns[] = {
      {"Keyboard", keyboard}, {"Mouse", mouse}, {"Controllers", controllers}, {"Touch", touch}};
  for (const auto& [name, resolver] : builtIns) {
    resolver->initialize();
    resolver->registerInputs(this);
    registerInputResolver(name, resolver);
  }
  _mouseResolver = mouse.get();
  _touchResolver = touch.get();

  _axisListTable.clear();
  _unnamedAxisLists.clear();
  const int axisCount = _axisList != nullptr ? _axisList->getCount() : 0;
  for (int i = 0; i < axisCount; ++i) {
    InputAxis* axis = _axisList->getAt(i);
    if (axis == nullptr) continue;
    if (axis->_name.isEmpty()) {
      _unnamedAxisLists.push_back(std::make_unique<std::vector<InputAxis*>>(1, axis));
      continue;
    }
    if (std::vector<InputAxis*>* list = _axisListTable.find(axis->_name.c_str()))
      list->push_back(axis);
    else
      _axisListTable.put(axis->_name.c_str(), std::vector<InputAxis*>{axis});
  }

  for (const std::shared_ptr<InputResolver>& resolver : _inputResolverList) {
    if (resolver == nullptr) continue;
    resolver->initialize();
    resolver->registerInputs(this);
    registerInputResolver(resolver->_resolverName.c_str(), resolver);
  }
  _initialized = true;
}

void InputManager::update(float dt) {
  ++_updateCount;
  _inputResolverTable.forEach([dt](const std::string&, std::shared_ptr<InputResolver>& resolver) {
    if (resolver != nullptr && resolver->_enabled) resolver->update(dt);
  });
  if (!_reset) {
    const int axisCount = _axisList != nullptr ? _axisList->getCount() : 0;
    for (int i = 0; i < axisCount; ++i) {
      InputAxis* axis = _axisList->getAt(i);
      if (axis == nullptr) continue;
      if (axis->_scope == AS_GLOBAL) {
        axis->step(-1, axisRawInput(*axis, -1), dt);
      } else if (axis->_scope == AS_PLAYER) {
        for (int p = 0; p < 4; ++p) axis->step(p, axisRawInput(*axis, p), dt);
      }
    }
  }
  _reset = false;
  _inputResolverTable.forEach([dt](const std::string&, std::shared_ptr<InputResolver>& resolver) {
    if (resolver != nullptr && resolver->_enabled) resolver->postUpdate(dt);
  });
}

void InputManager::deinitialize() {
  _mouseResolver = nullptr;
  _touchResolver = nullptr;
  _inputResolverTable.forEach([](const std::string&, std::shared_ptr<InputResolver>& resolver) {
    if (resolver != nullptr) resolver->deinitialize();
  });
  // The storage goes back too: a manager read from a file may outlive the
  // shut-down with its directory.
  _inputResolverTable.release();
  _nameToInputTable.release();
  _axisListTable.release();
  std::vector<std::unique_ptr<InputLookupEntry>>().swap(_inputLookupList);
  std::vector<std::unique_ptr<std::vector<InputAxis*>>>().swap(_unnamedAxisLists);
  _initialized = false;
}

InputAxis& InputManager::addAxis(const InputAxis& axis) {
  InputAxisList* list = axisList();
  InputAxis* copy = InputAxis::instantiateFromPool(getMemoryPool());
  copy->copyDefinition(axis);
  list->append(copy);
  copy->release();  // the list holds it
  return *copy;
}

void InputManager::addResolver(std::shared_ptr<InputResolver> resolver) {
  _inputResolverList.push_back(std::move(resolver));
}

float InputManager::keyValue(int inputId, int player) const {
  float value = 0.0f;
  bool changed = false;
  getKey(inputId, player, value, changed);
  return value;
}

float InputManager::axisRawInput(const InputAxis& axis, int player) const {
  if (axis._type == AT_KEY_OR_BUTTON) {
    float sum = keyValue(axis._positiveButton, player);
    sum += keyValue(axis._altPositiveButton, player);
    sum -= keyValue(axis._negativeButton, player);
    sum -= keyValue(axis._altNegativeButton, player);
    return clampUnit(sum);
  }
  if (axis._type == AT_DEVICE_AXIS) return clampUnit(keyValue(axis._deviceAxis, player));
  return 0.0f;
}

const std::vector<InputAxis*>* InputManager::axesNamed(const char* name, int player) const {
  if (name == nullptr || !isValidPlayer(player)) return nullptr;
  return _axisListTable.find(name);
}

float InputManager::getAxis(const char* name, int player) const {
  const std::vector<InputAxis*>* list = axesNamed(name, player);
  float best = 0.0f;
  if (list != nullptr)
    for (const InputAxis* axis : *list)
      if (std::fabs(axis->value(player)) > std::fabs(best)) best = axis->value(player);
  return best;
}

float InputManager::getAxisRaw(const char* name, int player) const {
  const std::vector<InputAxis*>* list = axesNamed(name, player);
  float best = 0.0f;
  if (list != nullptr)
    for (const InputAxis* axis : *list)
      if (std::fabs(axis->rawValue(player)) > std::fabs(best)) best = axis->rawValue(player);
  return best;
}

bool InputManager::getButton(const char* name, int player) const {
  const std::vector<InputAxis*>* list = axesNamed(name, player);
  if (list != nullptr)
    for (const InputAxis* axis : *list)
      if (axis->state(player) == AS_PRESSED || axis->state(player) == AS_DOWN) return true;
  return false;
}

bool InputManager::getButtonDown(const char* name, int player) const {
  const std::vector<InputAxis*>* list = axesNamed(name, player);
  if (list != nullptr)
    for (const InputAxis* axis : *list)
      if (axis->state(player) == AS_PRESSED) return true;
  return false;
}

bool InputManager::getButtonUp(const char* name, int player) const {
  const std::vector<InputAxis*>* list = axesNamed(name, player);
  if (list != nullptr)
    for (const InputAxis* axis : *list)
      if (axis->state(player) == AS_RELEASED) return true;
  return false;
}

int InputManager::findInputId(const char* name) const {
  if (name == nullptr) return -1;
  const int* id = _nameToInputTable.find(name);
  return id != nullptr ? *id : -1;
}

void InputManager::getKey(const char* name, int player, float& value, bool& changed) const {
  value = 0.0f;
  changed = false;
  if (name == nullptr || !isValidPlayer(player)) return;
  const int id = findInputId(name);
  if (id >= 0) getKey(id, player, value, changed);
}

void InputManager::getKey(int inputId, int player, float& value, bool& changed) const {
  value = 0.0f;
  changed = false;
  if (!isValidPlayer(player) || inputId < 0 || inputId >= static_cast<int>(_inputLookupList.size())) return;
  const InputLookupEntry* entry = _inputLookupList[static_cast<std::size_t>(inputId)].get();
  if (entry != nullptr && entry->_resolver != nullptr) entry->_resolver->getValue(*entry, player, value, changed);
}

void InputManager::registerInput(const char* name, int inputId, int userdata0, int userdata1,
                                 InputResolver* resolver) {
  if (inputId < 0 || inputId >= kInputCount) return;
  if (_inputLookupList.size() < static_cast<std::size_t>(kInputCount)) _inputLookupList.resize(kInputCount);
  auto entry = std::make_unique<InputLookupEntry>();
  entry->_userdata0 = userdata0;
  entry->_userdata1 = userdata1;
  entry->_resolver = resolver;
  _inputLookupList[static_cast<std::size_t>(inputId)] = std::move(entry);
  if (name != nullptr) _nameToInputTable.put(name, inputId);
}

void InputManager::registerInputResolver(const char* name, std::shared_ptr<InputResolver> resolver) {
  if (name == nullptr) return;
  if (std::shared_ptr<InputResolver>* old = _inputResolverTable.find(name)) {
    InputResolver* released = old->get();
    if (released != nullptr && released != resolver.get()) {
      for (std::unique_ptr<InputLookupEntry>& entry : _inputLookupList)
        if (entry != nullptr && entry->_resolver == released) entry.reset();
      if (_mouseResolver == released) _mouseResolver = nullptr;
      if (_touchResolver == released) _touchResolver = nullptr;
    }
  }
  _inputResolverTable.put(name, std::move(resolver));
}

InputResolver* InputManager::getInputResolver(const char* name) const {
  if (name == nullptr) return nullptr;
  const std::shared_ptr<InputResolver>* found = _inputResolverTable.find(name);
  return found != nullptr ? found->get() : nullptr;
}

Math::kwVec2f InputManager::getMousePosition() const { return getTouchPosition(0); }

Math::kwVec2f InputManager::getTouchPosition(int index) const {
  if (_touchResolver == nullptr) return Math::kwVec2f(0.0f, 0.0f);
  const Math::kwVec4f p = _touchResolver->getDevicePosition(index);
  return Math::kwVec2f(p.x, p.y);
}

Math::kwVec4f InputManager::getDevicePosition(const char* resolverName, int index) const {
  InputResolver* resolver = getInputResolver(resolverName);
  return resolver != nullptr ? resolver->getDevicePosition(index) : Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f);
}

// ---- Input: static queries over the singleton ----

namespace {
InputManager* manager() { return InputManager::findInstance(); }
}  // namespace

float Input::getAxis(const char* name, int player) { return manager() ? manager()->getAxis(name, player) : 0.0f; }
float Input::getAxisRaw(const char* name, int player) {
  return manager() ? manager()->getAxisRaw(name, player) : 0.0f;
}
bool Input::getButton(const char* name, int player) { return manager() && manager()->getButton(name, player); }
bool Input::getButtonDown(const char* name, int player) {
  return manager() && manager()->getButtonDown(name, player);
}
bool Input::getButtonUp(const char* name, int player) { return manager() && manager()->getButtonUp(name, player); }

bool Input::pressed(int id) { return std::find(_downIds.begin(), _downIds.end(), id) != _downIds.end(); }

bool Input::pressed(const char* name) {
  if (name == nullptr) return false;
  for (const std::string& down : _downNames)
    if (foldedNameEquals(down, name)) return true;
  return false;
}

float Input::getInputRaw(int id, int player) {
  if (!isValidPlayer(player)) return 0.0f;
  if (pressed(id)) return 1.0f;
  float value = 0.0f;
  bool changed = false;
  if (manager()) manager()->getKey(id, player, value, changed);
  return value;
}

float Input::getInputRaw(const char* name, int player) {
  if (name == nullptr || !isValidPlayer(player)) return 0.0f;
  if (pressed(name)) return 1.0f;
  float value = 0.0f;
  bool changed = false;
  if (manager()) manager()->getKey(name, player, value, changed);
  return value;
}

bool Input::getInput(int id, int player) { return getInputRaw(id, player) > 0.5f; }
bool Input::getInput(const char* name, int player) { return getInputRaw(name, player) > 0.5f; }

bool Input::getInputDown(int id, int player) {
  if (!isValidPlayer(player)) return false;
  if (pressed(id)) return true;
  float value = 0.0f;
  bool changed = false;
  if (manager()) manager()->getKey(id, player, value, changed);
  return value > 0.5f && changed;
}

bool Input::getInputDown(const char* name, int player) {
  if (name == nullptr || !isValidPlayer(player)) return false;
  if (pressed(name)) return true;
  float value = 0.0f;
  bool changed = false;
  if (manager()) manager()->getKey(name, player, value, changed);
  return value > 0.5f && changed;
}

bool Input::getInputUp(int id, int player) {
  float value = 0.0f;
  bool changed = false;
  if (isValidPlayer(player) && manager()) manager()->getKey(id, player, value, changed);
  return value < 0.5f && changed;
}

bool Input::getInputUp(const char* name, int player) {
  float value = 0.0f;
  bool changed = false;
  if (name != nullptr && isValidPlayer(player) && manager()) manager()->getKey(name, player, value, changed);
  return value < 0.5f && changed;
}

void Input::resetInputAxes() {
  if (manager()) manager()->resetInputAxes();
}

Math::kwVec4f Input::getDevicePosition(const char* resolverName, int index) {
  return manager() ? manager()->getDevicePosition(resolverName, index) : Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f);
}

InputResolver* Input::getInputResolver(const char* name) {
  return manager() ? manager()->getInputResolver(name) : nullptr;
}

Math::kwVec2f Input::getMousePosition() {
  InputManager* m = manager();
  if (m != nullptr && m->_touchResolver != nullptr) return m->getMousePosition();
  return _mousePosition;
}

Math::kwVec2f Input::getTouchPosition(int index) {
  return manager() ? manager()->getTouchPosition(index) : Math::kwVec2f(0.0f, 0.0f);
}

void Input::press(int id) { _downIds.push_back(id); }

void Input::press(const char* name) {
  if (name != nullptr) _downNames.emplace_back(name);
}

void Input::releaseAll() {
  _downIds.clear();
  _downNames.clear();
}
