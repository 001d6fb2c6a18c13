/*
 * Exposes the controller's static functions and the tag's methods to scripts as two tables of
 * native entries. Each entry wraps a short body in a plain function that reads arguments from the
 * call's parameter slots, forwards to PlinthController or PlinthTag, and stores a result or
 * returns the void code. Controller entries take their value from slot 0. Tag entries first
 * resolve the object in slot 0 through a checked lookup, so their own arguments begin at slot 1.
 * No state is kept here.
 */
#include "plinth/script/plinth_natives.h"

#include "plinth/script/plinth_controller.h"
#include "script/bindings/binding_support.h"
#include "script/vm/dotnet_data.h"
#include "script/values/vector3_const.h"
#include "script/values/vector_ops.h"

namespace DotNet {
namespace {

// Returned by entries that store nothing in the result slot, which is why the entry macro marks
// that parameter maybe_unused.
constexpr int kVoid = kDotNetExitReturnVoid;

// The index goes straight to the parameter array with no range check here, so it must agree with
// the parameter string of the entry that uses it.
bool boolIn(DotNetMethodCall* call, int i) { return call->_parameters[i].getBool(); }
float floatIn(DotNetMethodCall* call, int i) { return call->_parameters[i].getFloat(); }
int32_t intIn(DotNetMethodCall* call, int i) { return intArgument(call, i); }

// The PlinthTag in slot 0, or null for no object or another class.
PlinthTag* tagIn(DotNetMethodCall* call) {
  Core::kwObject* object = VectorOps::objectInSlot(call, 0);
  // The null test has to come first because isOfType is called through the pointer. The class test
  // is what makes the static_cast below valid.
  if (object == nullptr || !object->isOfType(PlinthTag::getClassMetaSafe())) return nullptr;
  return static_cast<PlinthTag*>(object);
}

// The name must be a string literal, since it is joined to the suffix by literal concatenation:
// "tickle" becomes "tickle_Internal", and the plain name is stored as well. The unary plus turns
// the lambda into a function pointer, so a body cannot capture and sees just call and result. The
// body is variadic because braces do not shield commas from the preprocessor;
// setFrayMarchAbilityLevel has such commas.
#define KW_PLINTH_NATIVE(name, parameters, ...)                                                              \
  NativeEntry {                                                                                              \
    name "_Internal",                                                                                        \
        +[]([[maybe_unused]] DotNetMethodCall* call, DotNetThread*, [[maybe_unused]] DotNetData* result) -> int { \
          __VA_ARGS__                                                                                        \
        },                                                                                                   \
        name, parameters                                                                                     \
  }

// A tag getter: the value of expression over `tag`, or Zero without a tag.
#define KW_TAG_GETTER(name, store, expression, zero)                   \
  KW_PLINTH_NATIVE(name, "", {                                         \
    PlinthTag* tag = tagIn(call);                                      \
    return store(result, tag != nullptr ? (expression) : (zero));      \
  })
// The statement becomes the unbraced body of the if, so it must be a single statement; a second
// one would run without a tag, where the pointer is null and out of scope.
#define KW_TAG_ACTION(name, statement)            \
  KW_PLINTH_NATIVE(name, "", {                    \
    if (PlinthTag* tag = tagIn(call)) statement; \
    return kVoid;                                 \
  })
// The method is a bare member name pasted after the arrow. The new value is in slot 1 because the
// tag itself occupies slot 0.
#define KW_TAG_SETTER(name, method)                                      \
  KW_PLINTH_NATIVE(name, "int", {                                        \
    if (PlinthTag* tag = tagIn(call)) tag->method(intIn(call, 1));       \
    return kVoid;                                                        \
  })

// Copies the controller's colour into a pooled object for the script. If the pool yields nothing,
// the script receives a null object instead of a colour.
int returnColor(DotNetData* result) {
  Vector3Const* color = Vector3Const::instantiateFromPool(nullptr);
  if (color == nullptr) return returnObject(result, nullptr);
  color->_storage = PlinthController::getColor();
  // The code is held in a local because the release must fall between storing the object and
  // returning. Releasing before the store would give up this function's reference while the slot
  // had none yet.
  const int code = returnObject(result, color);
  Core::kwObjectRelease(color);  // the result slot holds the only reference
  return code;
}

constexpr NativeEntry kControllerEntries[] = {
    KW_PLINTH_NATIVE("set_Enabled", "bool", {
      PlinthController::setEnabled(boolIn(call, 0));
      return kVoid;
    }),
    KW_PLINTH_NATIVE("get_Enabled", "", { return returnBool(result, PlinthController::getEnabled()); }),
    KW_PLINTH_NATIVE("set_Connect", "bool", {
      PlinthController::setConnect(boolIn(call, 0));
      return kVoid;
    }),
    KW_PLINTH_NATIVE("get_Connect", "", { return returnBool(result, PlinthController::getConnect()); }),
    KW_PLINTH_NATIVE("set_AntennaEnabled", "bool", {
      PlinthController::setAntennaEnabled(boolIn(call, 0));
      return kVoid;
    }),
    KW_PLINTH_NATIVE("get_AntennaEnabled", "", { return returnBool(result, PlinthController::getAntennaEnabled()); }),
    KW_PLINTH_NATIVE("set_Verbose", "bool", {
      PlinthController::setVerbose(boolIn(call, 0));
      return kVoid;
    }),
    KW_PLINTH_NATIVE("get_Verbose", "", { return returnBool(result, PlinthController::getVerbose()); }),
    KW_PLINTH_NATIVE("set_Color", "object", {
      // Scripts hand in either vector class (the property reads back a
      // Vector3Const; a Vector3 converts to it).
      if (const Math::kwVec3f* color = VectorOps::vectorIn<Vector3>(call, 0)) {
        PlinthController::setColor(*color);
      } else if (const Math::kwVec3f* fixed = VectorOps::vectorIn<Vector3Const>(call, 0)) {
        // Reached when slot 0 gave no Vector3. If this lookup is null too, neither branch runs and
        // the controller keeps its previous colour, with no error reported to the script.
        PlinthController::setColor(*fixed);
      }
      return kVoid;
    }),
    KW_PLINTH_NATIVE("get_Color", "", { return returnColor(result); }),
    KW_PLINTH_NATIVE("get_Connected", "", { return returnBool(result, PlinthController::getConnected()); }),
    KW_PLINTH_NATIVE("get_ConnectionState", "", { return returnBool(result, PlinthController::getConnectionState()); }),
    KW_PLINTH_NATIVE("get_AntennaState", "", { return returnBool(result, PlinthController::getAntennaState()); }),
    KW_PLINTH_NATIVE("get_BatteryRemaining", "", { return returnFloat(result, PlinthController::getBatteryRemaining()); }),
    KW_PLINTH_NATIVE("get_BatteryStatus", "", { return returnInt(result, PlinthController::getBatteryStatus()); }),
    KW_PLINTH_NATIVE("update", "float", {
      PlinthController::update(floatIn(call, 0));
      return kVoid;
    }),
    KW_PLINTH_NATIVE("tickle", "", {
      PlinthController::tickle();
      return kVoid;
    }),
    KW_PLINTH_NATIVE("get_PlinthTags", "", { return returnObject(result, PlinthController::getPlinthTags()); }),
};

// The parameter strings leave out the tag: "int,int" for setFrayMarchAbilityLevel describes slots
// 1 and 2, not 0 and 1. A new entry with arguments must keep this shift by one.
constexpr NativeEntry kTagEntries[] = {
    KW_PLINTH_NATIVE("activate", "int", {
      if (PlinthTag* tag = tagIn(call)) tag->activate(intIn(call, 1));
      return kVoid;
    }),
    KW_TAG_GETTER("get_Presence", returnInt, tag->getPresence(), 0),
    KW_TAG_GETTER("get_DoneReading", returnBool, tag->getDoneReading(), false),
    KW_TAG_GETTER("get_DoneWriting", returnBool, tag->getDoneWriting(), false),
    KW_TAG_GETTER("get_Error", returnInt, tag->getError(), 0),
    KW_TAG_ACTION("readTagData", tag->readTagData()),
    KW_TAG_ACTION("readMagicMoment", tag->readMagicMoment()),
    KW_TAG_ACTION("readData", tag->readData()),
    KW_TAG_ACTION("write", tag->write()),
    KW_TAG_ACTION("reset", tag->reset()),
    KW_TAG_ACTION("format", tag->format()),
    KW_TAG_ACTION("corrupt", tag->corrupt()),
    KW_TAG_GETTER("get_ReadingTagData", returnBool, tag->getReadingTagData(), false),
    KW_TAG_GETTER("get_ReadingMagicMoment", returnBool, tag->getReadingMagicMoment(), false),
    KW_TAG_GETTER("get_ReadingData", returnBool, tag->getReadingData(), false),
    KW_TAG_GETTER("get_SerialNumber", returnUInt, tag->getSerialNumber(), 0u),
    KW_TAG_GETTER("get_ToyType", returnInt, tag->getToyType(), 0),
    KW_TAG_GETTER("get_SubType", returnInt, tag->getSubType(), 0),
    KW_TAG_GETTER("get_Experience", returnInt, tag->getExperience(), 0),
    KW_TAG_SETTER("set_Experience", setExperience),
    KW_TAG_GETTER("get_Money", returnInt, tag->getMoney(), 0),
    KW_TAG_SETTER("set_Money", setMoney),
    KW_TAG_GETTER("get_PlatformUse", returnInt, tag->getPlatformUse(), 0),
    KW_TAG_ACTION("registerPlatformUse", tag->registerPlatformUse()),
    KW_TAG_GETTER("get_FrayMarchAbilitiesSlotCount", returnInt, tag->getFrayMarchAbilitiesSlotCount(), 0),
    KW_TAG_SETTER("set_FrayMarchAbilitiesSlotCount", setFrayMarchAbilitiesSlotCount),
    KW_TAG_GETTER("get_FrayMarchPlinthMasterLevel", returnInt, tag->getFrayMarchPlinthMasterLevel(), 0),
    KW_TAG_SETTER("set_FrayMarchPlinthMasterLevel", setFrayMarchPlinthMasterLevel),
    KW_PLINTH_NATIVE("getFrayMarchAbilityLevel", "int", {
      PlinthTag* tag = tagIn(call);
      return returnInt(result, tag != nullptr ? tag->getFrayMarchAbilityLevel(intIn(call, 1)) : 0);
    }),
    KW_PLINTH_NATIVE("setFrayMarchAbilityLevel", "int,int", {
      if (PlinthTag* tag = tagIn(call)) tag->setFrayMarchAbilityLevel(intIn(call, 1), intIn(call, 2));
      return kVoid;
    }),
};

}  // namespace

// The tables are defined outside the unnamed namespace because the header declares them extern in
// DotNet. The entry arrays they refer to stay private to this file.
KW_BINDING_NATIVE_TABLE(kPlinthControllerNatives, "PlinthController", kControllerEntries);
KW_BINDING_NATIVE_TABLE(kPlinthTagNatives, "PlinthTag", kTagEntries);

}  // namespace DotNet
