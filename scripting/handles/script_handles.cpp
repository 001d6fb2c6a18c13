/*
 * Gives scripts lookup of engine objects by handle name and draws from one shared random
 * generator. The natives in the lower half unpack the script's arguments, call the static
 * functions above them and pack the result; the two tables bind them when the classes register.
 * All draws work on `_random`, but in different orders: integer and boolean draws step first and
 * read the new seed, while float draws use the value left by the previous step and then step.
 */
#include "scripting/handles/script_handles.h"

#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/text/string_ref.h"
#include "framework/entity/entity.h"
#include "script/bindings/binding_support.h"
#include "script/system/native_tables.h"
#include "script/vm/script_meta_object.h"

using namespace DotNet;

Core::kwObject* ObjectHandleManager::getObjectByHandle(const char* text) {
  if (text == nullptr || text[0] == '\0') return nullptr;
  Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::findInstance();
  if (manager == nullptr) return nullptr;
  const Core::kwStringRef interned(text);
  Core::kwHandleName name;
  // Text that does not parse and text that parses to an invalid name both end as null, the same
  // answer as for an unbound name.
  if (name.setFromText(interned) != 0 || !name.isValid()) return nullptr;
  return manager->find(name);
}

Core::kwObject* ObjectHandleManager::getEntity(const char* text) {
  Core::kwObject* object = getObjectByHandle(text);
  // The type test also accepts classes derived from Entity; an object of another type is answered
  // as null, so a caller cannot tell it from an unknown name.
  return object != nullptr && object->isOfType(Entity::getClassMetaSafe()) ? object : nullptr;
}

int32_t Random::getInt(int32_t min, int32_t max) {
  // The full range from -2^31 to 2^31 - 1 gives 2^32 - 1 here, and the divisor below becomes 2^32;
  // in 32 bits that divisor would wrap to 0.
  const int64_t range = static_cast<int64_t>(max) - static_cast<int64_t>(min);
  if (range < 1) return min;
  Utils::kwRandomStep(_random);
  const uint64_t r = Utils::kwRandomRotated(_random);
  // The added 1 makes max reachable: for getInt(1, 6) the range is 5, r % 6 lies in 0 to 5, and
  // the result in 1 to 6.
  return static_cast<int32_t>(static_cast<int64_t>(min) + static_cast<int64_t>(r % (static_cast<uint64_t>(range) + 1)));
}

int32_t Random::getInt() {
  Utils::kwRandomStep(_random);
  // The 32 bits are taken as a signed number, so the draw can be negative.
  return static_cast<int32_t>(Utils::kwRandomRotated(_random));
}

float Random::getFloat(float min, float max) {
  // Read before the step, so this result was already settled by the last step or setSeed. With a
  // prepared value of 1.25, getFloat(10, 20) gives 12.5.
  const float next = _random._cachedFloat;
  Utils::kwRandomStep(_random);
  return min + (next - 1.0f) * (max - min);
}

float Random::getFloat() {
  const float next = _random._cachedFloat;
  Utils::kwRandomStep(_random);
  return next - 1.0f;
}

bool Random::getBool() {
  Utils::kwRandomStep(_random);
  // Rotating right by 12 brings this bit to the lowest place, so the answer matches the low bit
  // getInt() would have given for the same step.
  return (_random._seed & 0x1000u) != 0;
}

void Random::setSeed(uint32_t value) {
  _random._seed = value != 0 ? value : 1u;
  // This step also renews the prepared float, so the next getFloat follows the new seed. getSeed
  // afterwards does not give the value back: after setSeed(1) it reads 16807.
  Utils::kwRandomStep(_random);
}

namespace {

int getObjectByHandleNative(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnObject(result, ObjectHandleManager::getObjectByHandle(argument(call, 0).getString()));
}

int getEntityNative(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnObject(result, ObjectHandleManager::getEntity(argument(call, 0).getString()));
}

// Each row holds the native's name, its function, the script method and its parameter types. The
// types must agree with what the function reads from the call by index.
constexpr NativeEntry kHandleEntries[] = {
    {"getObjectByHandle_Internal", &getObjectByHandleNative, "getObjectByHandle", "string"},
    {"getEntity_Internal", &getEntityNative, "getEntity", "string"},
};
const NativeTable kHandleNatives{"ObjectHandleManager", kHandleEntries,
                                 static_cast<int>(sizeof(kHandleEntries) / sizeof(kHandleEntries[0]))};

// The script methods are static, so argument 0 is the first real parameter and not an instance.
int getIntRange(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnInt(result, Random::getInt(argument(call, 0).getInt(), argument(call, 1).getInt()));
}
int getIntPlain(DotNetMethodCall*, DotNetThread*, DotNetData* result) { return returnInt(result, Random::getInt()); }
int getFloatRange(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFloat(result, Random::getFloat(argument(call, 0).getFloat(), argument(call, 1).getFloat()));
}
int getFloatPlain(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return returnFloat(result, Random::getFloat());
}
int getBoolNative(DotNetMethodCall*, DotNetThread*, DotNetData* result) { return returnBool(result, Random::getBool()); }
int getSeedNative(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return returnUInt(result, Random::getSeed());
}
int setSeedNative(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Random::setSeed(argument(call, 0).getUInt());
  return kDotNetExitReturnVoid;
}

// The overloads of getInt and getFloat share a script name; their parameter lists and separate
// native names keep them apart.
constexpr NativeEntry kRandomEntries[] = {
    {"getInt_Internal", &getIntRange, "getInt", "int,int"},
    {"getInt1_Internal", &getIntPlain, "getInt", ""},
    {"getFloat_Internal", &getFloatRange, "getFloat", "float,float"},
    {"getFloat1_Internal", &getFloatPlain, "getFloat", ""},
    {"getBool_Internal", &getBoolNative, "getBool", ""},
    {"get_Seed_Internal", &getSeedNative, "get_Seed", ""},
    {"set_Seed_Internal", &setSeedNative, "set_Seed", "uint"},
};
const NativeTable kRandomNatives{"Random", kRandomEntries,
                                 static_cast<int>(sizeof(kRandomEntries) / sizeof(kRandomEntries[0]))};

}  // namespace

KW_REGISTER_CLASS(ObjectHandleManager, KW_NO_FIELDS, ::Core::kwMetaMeta<kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachNativesStep<&kHandleNatives>})
KW_REGISTER_CLASS(Random, KW_FIELDS_Random, ::Core::kwMetaMeta<kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachNativesStep<&kRandomNatives>})
