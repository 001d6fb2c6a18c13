/*
 * Turns device inputs, known by id and by name, into smoothed axes and button states, and answers
 * queries about them. Resolvers register their inputs in a shared lookup list; getKey follows an
 * id to its entry and asks that entry's resolver for the value. An update lets the enabled
 * resolvers refresh, feeds raw values into the axes, then runs the resolvers' post step.
 * initialize has to come first, because it fills the name table that the axis queries search. The
 * static functions at the end query the singleton and mix in simulated presses and lifts from
 * lists of their own.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "components/input/input_resolvers.h"
#include "components/input/input_services.h"
#include "components/input/touch_resolvers.h"
#include "core/runtime/platform/statistics.h"

namespace {

// Raw magnitudes at or below this count as no input when step chooses the button state. It is
// separate from an axis's _dead, which decides whether the value grows or decays.
constexpr float kActive = 5e-7f;

float clampUnit(float v) { return std::clamp(v, -1.0f, 1.0f); }

// Folds ASCII capitals only: 'A' (65) becomes 'a' (97), while bytes from 128 up stay as they are,
// so the result does not depend on the locale.
unsigned char foldByte(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

}  // namespace

// Has to fold exactly as foldedNameEquals does: "Fire" and "fire" compare equal, so they must also
// hash equal or a lookup would miss. The 64-bit product wraps, which is defined for unsigned
// types.
std::size_t foldedNameHash(std::string_view name) {
  std::uint64_t hash = 1469598103934665603ull;
  for (char c : name) {
    hash ^= foldByte(static_cast<unsigned char>(c));
    hash *= 1099511628211ull;
  }
  return static_cast<std::size_t>(hash);
}

bool foldedNameEquals(std::string_view a, std::string_view b) {
  // Folding maps one byte to one byte, so names of different lengths cannot match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldByte(static_cast<unsigned char>(a[i])) != foldByte(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Takes over the settings but not the running values or states, so a copy does not inherit a held
// button or a half-grown value.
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

void StringRefInputResolverRefHashTable::put(std::string_view name, InputResolver* resolver) {
  // The new reference is taken before the old one is dropped. When the same resolver is put again
  // under its name, releasing first could destroy it while the slot still points to it.
  Core::kwObjectAddRef(resolver);
  InputResolver** slot = _table.find(name);
  if (slot != nullptr) {
    InputResolver* old = *slot;
    *slot = resolver;
    Core::kwObjectRelease(old);
    return;
  }
  _table.put(name, resolver);
}

// Returns a borrowed pointer: no reference is added, so it is good only while the table or another
// owner holds the resolver.
InputResolver* StringRefInputResolverRefHashTable::find(std::string_view name) const {
  InputResolver* const* slot = _table.find(name);
  return slot != nullptr ? *slot : nullptr;
}

void StringRefInputResolverRefHashTable::clear() {
  _table.forEach([](const std::string&, InputResolver*& resolver) { Core::kwObjectReleaseAndClear(resolver); });
  _table.release();
}

// Axes that share a name share one list, which lets getAxis weigh them against each other. An axis
// with a null or empty name gets a fresh list in _unnamed, where find does not reach it but clear
// can still release it.
void InputAxisListTable::add(const char* name, InputAxis* axis, Core::kwMemoryPool* pool) {
  InputAxisList* list = name != nullptr && name[0] != '\0' ? find(name) : nullptr;
  if (list == nullptr) {
    list = InputAxisList::instantiateFromPool(pool);
    if (list == nullptr) return;
    if (name != nullptr && name[0] != '\0')
      _table.put(name, list);
    else
      _unnamed.push_back(list);
  }
  list->append(axis);
}

InputAxisList* InputAxisListTable::find(const char* name) const {
  if (name == nullptr) return nullptr;
  InputAxisList* const* slot = _table.find(name);
  return slot != nullptr ? *slot : nullptr;
}

void InputAxisListTable::clear() {
  _table.forEach([](const std::string&, InputAxisList*& list) { Core::kwObjectReleaseAndClear(list); });
  _table.release();
  for (InputAxisList*& list : _unnamed) Core::kwObjectReleaseAndClear(list);
  // Swapping with an empty vector gives the capacity back, which the vector's own clear() need not
  // do.
  std::vector<InputAxisList*>().swap(_unnamed);
}

InputManager::InputManager(Core::kwMemoryPool* pool) : kwTSingleton(pool) {
  // Without an active object system both lists stay null; axisList and resolverList create them on
  // first use.
  if (Core::kwIsObjectSystemActive()) {
    _axisList = InputAxisList::instantiateFromPool(pool);
    _inputResolverList = InputResolverList::instantiateFromPool(pool);
  }
}

InputManager::~InputManager() {
  releaseTables();
  Core::kwObjectReleaseAndClear(_axisList);
  Core::kwObjectReleaseAndClear(_inputResolverList);
}

void InputManager::userInstantiate(bool fromFile) {
  kwTSingleton::userInstantiate(fromFile);
  if (Core::kwStatisticContext* statistics = Core::kwStatisticContext::getInstance())
    _inputManagerStat = statistics->getHandle("Pyrewell/InputManager", true);
}

void InputManager::userRelease() {
  releaseTables();
  Core::kwObjectReleaseAndClear(_axisList);
  Core::kwObjectReleaseAndClear(_inputResolverList);
  kwTSingleton::userRelease();
}

void InputManager::onFileLoaded() {
  kwTSingleton::onFileLoaded();
  keepInputFieldType(this, _axisList, "_axisList");
  keepInputFieldType(this, _inputResolverList, "_inputResolverList");
}

// Creates only the tables that are still null, so calling it again keeps what is registered. A
// creation may leave null, which is why callers test the tables they need afterwards.
void InputManager::makeTables() {
  Core::kwMemoryPool* pool = getMemoryPool();
  if (_inputLookupList == nullptr) _inputLookupList = InputLookupEntryList::instantiateFromPool(pool);
  if (_nameToInputTable == nullptr) _nameToInputTable = StringRefIntHashTable::instantiateFromPool(pool);
  if (_inputResolverTable == nullptr)
    _inputResolverTable = StringRefInputResolverRefHashTable::instantiateFromPool(pool);
  if (_axisListTable == nullptr) _axisListTable = InputAxisListTable::instantiateFromPool(pool);
}

void InputManager::releaseTables() {
  Core::kwObjectReleaseAndClear(_mouseResolver);
  Core::kwObjectReleaseAndClear(_touchResolver);
  Core::kwObjectReleaseAndClear(_inputResolverTable);
  Core::kwObjectReleaseAndClear(_nameToInputTable);
  Core::kwObjectReleaseAndClear(_axisListTable);
  Core::kwObjectReleaseAndClear(_inputLookupList);
}

InputAxisList* InputManager::axisList() {
  if (_axisList == nullptr) _axisList = InputAxisList::instantiateFromPool(getMemoryPool());
  return _axisList;
}

InputResolverList* InputManager::resolverList() {
  if (_inputResolverList == nullptr) _inputResolverList = InputResolverList::instantiateFromPool(getMemoryPool());
  return _inputResolverList;
}

// Advances one axis by dt. Input inside the dead zone lets the value fall back towards zero at the
// rate _gravity; other input pushes it by raw times _sensitivity. A negative player selects the
// global slot, otherwise player indexes the per-player arrays.
void InputAxis::step(int player, float raw, float dt) {
  float v = value(player);
  const float prevRaw = rawValue(player);
  if (std::fabs(raw) < _dead) {
    const float g = dt * _gravity;
    if (v >= 0.0f) {
      v -= g;
      // Stops at zero without swinging to the other side: with v 0.2, dt 0.1 and _gravity 3 the
      // step is 0.3, and -0.1 becomes 0. The negated tests here and in the other branch also turn
      // NaN into 0.
      if (!(v > 0.0f)) v = 0.0f;
    } else {
      v += g;
      if (!(v < 0.0f)) v = 0.0f;
    }
  } else {
    if (_invert) raw = -raw;
    // With _snap a change of direction starts from zero: at dt 0.1 and _sensitivity 3, v 0.6 with
    // raw -1 drops to 0 and ends at -0.3, where it would otherwise only get back to 0.3. The test
    // needs the final sign of raw, so it follows the inversion.
    if (_snap && ((v > 0.0f && raw < 0.0f) || (v < 0.0f && raw > 0.0f))) v = 0.0f;
    v += raw * (dt * _sensitivity);
    if (_type == AT_DEVICE_AXIS) {
      // A device axis does not grow past its present deflection: raw 0.5 keeps v between -0.5 and
      // 0.5 however long it is held. A key axis has no such limit and ramps up to 1.
      const float limit = std::fabs(raw);
      v = std::clamp(v, -limit, limit);
    }
  }
  v = clampUnit(v);
  // The state follows the raw values, not the smoothed one. From rest, raw 0, 1, 1, 0, 0 gives up,
  // pressed, down, released, up, so pressed and released each last one step.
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

// Built-in resolvers go in before those of _inputResolverList, so a listed resolver can take over
// their ids or replace one by using its name. If a table is missing the function returns early and
// leaves _initialized as it was.
void InputManager::initialize() {
  makeTables();
  if (_inputLookupList == nullptr || _nameToInputTable == nullptr || _inputResolverTable == nullptr ||
      _axisListTable == nullptr)
    return;
  // Emptied first, or a second initialize would append the same axes to their named lists again.
  _axisListTable->clear();
  _axisListTable->_table.reserve(128);
  _inputResolverTable->_table.reserve(64);
  _inputLookupList->setCount(kInputCount);
  _nameToInputTable->_table.reserve(kInputCount);

  Core::kwMemoryPool* pool = getMemoryPool();
  InputResolver* builtIns[] = {KeyboardInputResolver::instantiateFromPool(pool),
                               MouseInputResolver::instantiateFromPool(pool),
                               ControllerInputResolver::instantiateFromPool(pool),
                               TouchInputResolver::instantiateFromPool(pool)};
  // The order is fixed: names[i] belongs to builtIns[i], and the casts below rely on index 1 being
  // the mouse and 3 the touch resolver.
  const char* const names[] = {"Keyboard", "Mouse", "Controllers", "Touch"};
  for (int i = 0; i < 4; ++i) {
    InputResolver* resolver = builtIns[i];
    if (resolver == nullptr) continue;
    resolver->initialize();
    resolver->registerInputs(this);
    registerInputResolver(names[i], resolver);
  }
  // The table already has its own references. The creation references of the mouse and touch
  // resolvers pass to the members; those of the other two are given up. This has to precede the
  // listed resolvers, since registering one as "Mouse" or "Touch" clears the matching member.
  Core::kwObjectRelease(_mouseResolver);
  _mouseResolver = static_cast<MouseInputResolver*>(builtIns[1]);  // the creation's reference
  Core::kwObjectRelease(_touchResolver);
  _touchResolver = static_cast<TouchInputResolver*>(builtIns[3]);
  Core::kwObjectRelease(builtIns[0]);
  Core::kwObjectRelease(builtIns[2]);

  const int axisCount = _axisList != nullptr ? _axisList->getCount() : 0;
  for (int i = 0; i < axisCount; ++i) {
    InputAxis* axis = _axisList->getAt(i);
    if (axis != nullptr) _axisListTable->add(axis->_name.c_str(), axis, pool);
  }

  const int resolverCount = _inputResolverList != nullptr ? _inputResolverList->getCount() : 0;
  for (int i = 0; i < resolverCount; ++i) {
    InputResolver* resolver = _inputResolverList->getAt(i);
    if (resolver == nullptr) continue;
    resolver->initialize();
    // Inputs are registered before the name. When this resolver replaces a built-in, the ids it
    // took already point to it, and forgetResolver empties just the slots that still name the old
    // one.
    resolver->registerInputs(this);
    registerInputResolver(resolver->_resolverName.c_str(), resolver);
  }
  _initialized = true;
}

// Resolvers update first so that the axes read this step's input, and postUpdate waits until the
// axes are done. A disabled resolver gets neither call, though getKey still asks it for values.
void InputManager::update(float dt) {
  ++_updateCount;
  if (_inputResolverTable != nullptr) {
    _inputResolverTable->forEach([dt](InputResolver* resolver) {
      if (resolver->_enabled) resolver->update(dt);
    });
  }
  // A pending _reset skips the axis step for one update; the flag is then cleared and the next
  // update steps the axes again.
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
  if (_inputResolverTable != nullptr) {
    _inputResolverTable->forEach([dt](InputResolver* resolver) {
      if (resolver->_enabled) resolver->postUpdate(dt);
    });
  }
}

// Undoes initialize but leaves _axisList and _inputResolverList alone, so a later initialize can
// build the tables again from them. Resolvers are deinitialised while the table still holds them;
// after the clear there would be none left to call.
void InputManager::deinitialize() {
  Core::kwObjectReleaseAndClear(_mouseResolver);
  Core::kwObjectReleaseAndClear(_touchResolver);
  if (_inputResolverTable != nullptr) {
    _inputResolverTable->forEach([](InputResolver* resolver) { resolver->deinitialize(); });
    _inputResolverTable->clear();
  }
  // The storage goes back too: a manager read from a file may outlive the
  // shut-down with its directory.
  if (_nameToInputTable != nullptr) _nameToInputTable->_table.release();
  if (_axisListTable != nullptr) _axisListTable->clear();
  if (_inputLookupList != nullptr) _inputLookupList->removeAll();
  _initialized = false;
}

// Appends a copy, so the caller's axis may go away; the returned reference is the axis that update
// steps, and it is good while the list holds it. Queries by name use the table that initialize
// fills, so axes belong in the list before that call.
InputAxis& InputManager::addAxis(const InputAxis& axis) {
  InputAxisList* list = axisList();
  InputAxis* copy = InputAxis::instantiateFromPool(getMemoryPool());
  copy->copyDefinition(axis);
  list->append(copy);
  copy->release();  // the list holds it
  return *copy;
}

// Listed resolvers are set up and registered inside initialize, so this call comes before it.
void InputManager::addResolver(InputResolver* resolver) {
  if (InputResolverList* list = resolverList()) list->append(resolver);
}

// An unregistered or out-of-range id reads as 0, so an axis can leave some of its buttons
// unassigned.
float InputManager::keyValue(int inputId, int player) const {
  float value = 0.0f;
  bool changed = false;
  getKey(inputId, player, value, changed);
  return value;
}

float InputManager::axisRawInput(const InputAxis& axis, int player) const {
  if (axis._type == AT_KEY_OR_BUTTON) {
    // Opposite keys cancel, 1 - 1 = 0, and a button held together with its alternative gives 2,
    // which is clamped to 1.
    float sum = keyValue(axis._positiveButton, player);
    sum += keyValue(axis._altPositiveButton, player);
    sum -= keyValue(axis._negativeButton, player);
    sum -= keyValue(axis._altNegativeButton, player);
    return clampUnit(sum);
  }
  if (axis._type == AT_DEVICE_AXIS) return clampUnit(keyValue(axis._deviceAxis, player));
  return 0.0f;
}

const InputAxisList* InputManager::axesNamed(const char* name, int player) const {
  if (name == nullptr || !isValidPlayer(player) || _axisListTable == nullptr) return nullptr;
  return _axisListTable->find(name);
}

// Among axes of the same name the one furthest from zero wins with its sign: 0.3 and -0.8 give
// -0.8. The comparison is strict, so on a tie such as 0.5 and -0.5 the earlier axis stays.
float InputManager::getAxis(const char* name, int player) const {
  const InputAxisList* list = axesNamed(name, player);
  float best = 0.0f;
  if (list != nullptr)
    for (int i = 0; i < list->getCount(); ++i)
      if (const InputAxis* axis = list->getAt(i); axis != nullptr && std::fabs(axis->value(player)) > std::fabs(best))
        best = axis->value(player);
  return best;
}

// Chooses as getAxis does but on the unsmoothed values, so a different axis may win.
float InputManager::getAxisRaw(const char* name, int player) const {
  const InputAxisList* list = axesNamed(name, player);
  float best = 0.0f;
  if (list != nullptr)
    for (int i = 0; i < list->getCount(); ++i)
      if (const InputAxis* axis = list->getAt(i); axis != nullptr && std::fabs(axis->rawValue(player)) > std::fabs(best))
        best = axis->rawValue(player);
  return best;
}

// Pressed counts as well as down, so this is already true in the step in which getButtonDown is.
// One matching axis is enough.
bool InputManager::getButton(const char* name, int player) const {
  const InputAxisList* list = axesNamed(name, player);
  if (list != nullptr)
    for (int i = 0; i < list->getCount(); ++i)
      if (const InputAxis* axis = list->getAt(i);
          axis != nullptr && (axis->state(player) == AS_PRESSED || axis->state(player) == AS_DOWN))
        return true;
  return false;
}

// True for one axis step per press, since the next step turns pressed into down or released.
bool InputManager::getButtonDown(const char* name, int player) const {
  const InputAxisList* list = axesNamed(name, player);
  if (list != nullptr)
    for (int i = 0; i < list->getCount(); ++i)
      if (const InputAxis* axis = list->getAt(i); axis != nullptr && axis->state(player) == AS_PRESSED) return true;
  return false;
}

bool InputManager::getButtonUp(const char* name, int player) const {
  const InputAxisList* list = axesNamed(name, player);
  if (list != nullptr)
    for (int i = 0; i < list->getCount(); ++i)
      if (const InputAxis* axis = list->getAt(i); axis != nullptr && axis->state(player) == AS_RELEASED) return true;
  return false;
}

// Gives -1 for an unknown name; the functions that take an id reject negative ones.
int InputManager::findInputId(const char* name) const {
  if (name == nullptr || _nameToInputTable == nullptr) return -1;
  const int* id = _nameToInputTable->_table.find(name);
  return id != nullptr ? *id : -1;
}

void InputManager::getKey(const char* name, int player, float& value, bool& changed) const {
  value = 0.0f;
  changed = false;
  if (name == nullptr || !isValidPlayer(player)) return;
  const int id = findInputId(name);
  if (id >= 0) getKey(id, player, value, changed);
}

// Both outputs are set before any test, so an early return leaves 0 and false. A slot that is
// empty, because nothing registered the id or forgetResolver cleared it, ends the same way.
void InputManager::getKey(int inputId, int player, float& value, bool& changed) const {
  value = 0.0f;
  changed = false;
  if (!isValidPlayer(player) || _inputLookupList == nullptr || inputId < 0 || inputId >= _inputLookupList->getCount())
    return;
  const InputLookupEntry* entry = _inputLookupList->getAt(inputId);
  if (entry != nullptr && entry->_resolver != nullptr) entry->_resolver->getValue(*entry, player, value, changed);
}

// Binds an id, and a name if there is one, to a resolver. The two userdata numbers travel in the
// entry that getKey passes back, so the resolver can tell its inputs apart. No reference to the
// resolver is taken here, hence forgetResolver has to clear its entries before it goes.
void InputManager::registerInput(const char* name, int inputId, int userdata0, int userdata1,
                                 InputResolver* resolver) {
  if (inputId < 0 || inputId >= kInputCount) return;
  makeTables();
  if (_inputLookupList == nullptr || _nameToInputTable == nullptr) return;
  // Registration can also happen while the list is short, for example after deinitialize emptied
  // it, so the length is restored before setAt uses the index.
  if (_inputLookupList->getCount() < kInputCount) _inputLookupList->setCount(kInputCount);
  InputLookupEntry* entry = InputLookupEntry::instantiateFromPool(getMemoryPool());
  if (entry == nullptr) return;
  entry->_userdata0 = userdata0;
  entry->_userdata1 = userdata1;
  entry->_resolver = resolver;
  _inputLookupList->setAt(inputId, entry);  // releases the entry that was there
  entry->release();                         // the list holds it
  // Without a name the input is reachable by id alone. Several names may lead to the same id.
  if (name != nullptr) _nameToInputTable->_table.put(name, inputId);
}

// Replaces the resolver that has this name. The old one's entries and its mouse or touch member go
// first, because put drops the table's reference and that may be the last. Registering the same
// resolver again skips this clean-up.
void InputManager::registerInputResolver(const char* name, InputResolver* resolver) {
  if (name == nullptr) return;
  makeTables();
  if (_inputResolverTable == nullptr) return;
  InputResolver* old = _inputResolverTable->find(name);
  if (old != nullptr && old != resolver) {
    // No entry may name a released resolver.
    forgetResolver(old);
    if (_mouseResolver == old) Core::kwObjectReleaseAndClear(_mouseResolver);
    if (_touchResolver == old) Core::kwObjectReleaseAndClear(_touchResolver);
  }
  _inputResolverTable->put(name, resolver);
}

// Empties slots without shortening the list, because an id is an index into it and the others must
// keep their places. Names stay mapped to their ids, which then read as 0.
void InputManager::forgetResolver(const InputResolver* resolver) {
  const int count = _inputLookupList != nullptr ? _inputLookupList->getCount() : 0;
  for (int i = 0; i < count; ++i) {
    const InputLookupEntry* entry = _inputLookupList->getAt(i);
    if (entry != nullptr && entry->_resolver == resolver) _inputLookupList->setAt(i, nullptr);
  }
}

// Removes the lookup entries that point to this resolver before it is torn down. The manager may
// be gone already, so it is looked up and tested.
void InputResolver::userRelease() {
  if (InputManager* manager = InputManager::findInstance()) manager->forgetResolver(this);
  Core::kwObject::userRelease();
}

InputResolver* InputManager::getInputResolver(const char* name) const {
  if (name == nullptr || _inputResolverTable == nullptr) return nullptr;
  return _inputResolverTable->find(name);
}

// The position comes from touch 0 of the touch resolver, not from _mouseResolver.
Math::kwVec2f InputManager::getMousePosition() const { return getTouchPosition(0); }

Math::kwVec2f InputManager::getTouchPosition(int index) const {
  if (_touchResolver == nullptr) return Math::kwVec2f(0.0f, 0.0f);
  const Math::kwVec4f p = static_cast<InputResolver*>(_touchResolver)->getDevicePosition(index);
  return Math::kwVec2f(p.x, p.y);
}

Math::kwVec4f InputManager::getDevicePosition(const char* resolverName, int index) const {
  InputResolver* resolver = getInputResolver(resolverName);
  return resolver != nullptr ? resolver->getDevicePosition(index) : Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f);
}

// ---- Input: static queries over the singleton ----

namespace {
// Can be null, so the functions below test it and fall back to a neutral result.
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

// Ids and names have separate lists, so a press made by id is not seen by a query by name, even
// for the same input.
bool Input::pressed(int id) { return std::find(_downIds.begin(), _downIds.end(), id) != _downIds.end(); }

bool Input::pressed(const char* name) {
  if (name == nullptr) return false;
  for (const std::string& down : _downNames)
    if (foldedNameEquals(down, name)) return true;
  return false;
}

// A simulated press wins over the device and reads as a full 1. The axis and button queries do not
// look at these lists; they see only what the resolvers report.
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

// Turns an analogue value into on or off: 0.6 is on, exactly 0.5 is off.
bool Input::getInput(int id, int player) { return getInputRaw(id, player) > 0.5f; }
bool Input::getInput(const char* name, int player) { return getInputRaw(name, player) > 0.5f; }

// Needs a value above 0.5 together with the resolver's changed flag, so a held key does not keep
// answering once the flag drops. A simulated press has no such flag and answers true on each call
// until releaseAll.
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

// Starts from value 0 and changed false. With an invalid player or no manager it is the changed
// test that makes the result false, as 0 alone would pass the comparison.
bool Input::getInputUp(int id, int player) {
  if (isValidPlayer(player) && std::find(_upIds.begin(), _upIds.end(), id) != _upIds.end()) return true;
  float value = 0.0f;
  bool changed = false;
  if (isValidPlayer(player) && manager()) manager()->getKey(id, player, value, changed);
  return value < 0.5f && changed;
}

bool Input::getInputUp(const char* name, int player) {
  if (name != nullptr && isValidPlayer(player) &&
      std::find(_upNames.begin(), _upNames.end(), std::string(name)) != _upNames.end()) {
    return true;
  }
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

// Uses the stored _mousePosition when there is no manager or no touch resolver, where the
// manager's own function would give (0, 0).
Math::kwVec2f Input::getMousePosition() {
  InputManager* m = manager();
  if (m != nullptr && m->_touchResolver != nullptr) return m->getMousePosition();
  return _mousePosition;
}

Math::kwVec2f Input::getTouchPosition(int index) {
  return manager() ? manager()->getTouchPosition(index) : Math::kwVec2f(0.0f, 0.0f);
}

// Duplicates are kept, which does no harm to a search. Lifting the same id does not remove the
// press.
void Input::press(int id) { _downIds.push_back(id); }

void Input::press(const char* name) {
  if (name != nullptr) _downNames.emplace_back(name);
}

void Input::lift(int id) { _upIds.push_back(id); }

void Input::lift(const char* name) {
  if (name != nullptr) _upNames.emplace_back(name);
}

// Ends simulated presses and lifts together; without this call they would go on answering queries.
void Input::releaseAll() {
  _downIds.clear();
  _downNames.clear();
  _upIds.clear();
  _upNames.clear();
}
