/*
 * Gives scripts two ways to the input state: static natives on Input and instance natives on
 * InputManager. The static ones read arguments from slot 0, the manager ones from slot 1, behind
 * the receiver. Macros write out most entries, because the same few queries exist under many
 * script names, with and without a player. Pooled vector objects are returned by the static side,
 * plain vector values by the manager side.
 */
#include "framework/bindings/input_bindings.h"

#include "components/input/input_services.h"
#include "framework/bindings/native_arguments.h"
#include "core/utils/variant.h"
#include "math/meta/math_meta_fields.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

// The player in slot i of a call that passes one; the global scope for the
// forms without.
int playerOf(DotNetMethodCall* call, int i, bool given) { return given ? intOf(call, i) : -1; }

// Takes a Vector4Const from the script pools, fills it and passes its reference to the result. If
// the pools are gone or give nothing, made stays null and the script receives null.
int returnVector4Const(DotNetData* result, const Math::kwVec4f& value) {
  DotNetPools* pools = Core::kwTSingleton<DotNetPools>::getInstance();
  Vector4Const* made = pools != nullptr ? pools->allocateVector4Const() : nullptr;
  if (made != nullptr) made->_storage = value;
  return returnCreated(result, made);
}

// The four queries of an input id, each under the names of the five
// families: (script name without player, with player).
#define KW_INPUT_ID_FAMILY(Q, Op, R, f)                          \
  Q("getMouseInput" Op, "getMouseInput" Op "1", R, f)            \
  Q("getKeyboardInput" Op, "getKeyboardInput" Op "1", R, f)      \
  Q("getControllerInput" Op, "getControllerInput" Op "1", R, f)  \
  Q("getTouchInput" Op, "getTouchInput" Op "1", R, f)            \
  Q("getInput" Op "Wrapped2", "getInput" Op "Wrapped3", R, f)

// Slot 0 is the input id, slot 1 the player, which the plain form does not read: it passes -1. The
// family name does not reach Input, so getMouseInputDown and getTouchInputDown with id 7 both call
// getInputDown(7, -1). The comma at the end belongs to the macro, so uses in the table carry none.
#define KW_INPUT_BY_ID(plain, withPlayer, R, f)                                                   \
  KW_NATIVE(plain, { return R(result, Input::f(intOf(call, 0), playerOf(call, 1, false))); }),   \
  KW_NATIVE(withPlayer, { return R(result, Input::f(intOf(call, 0), playerOf(call, 1, true))); }),

// Differs from the id form only in reading slot 0 as text, which selects the overload of f that
// takes a name. The pointer comes straight from textOf and may be null.
#define KW_INPUT_BY_NAME(plain, withPlayer, R, f)                                                 \
  KW_NATIVE(plain, { return R(result, Input::f(textOf(call, 0), playerOf(call, 1, false))); }),  \
  KW_NATIVE(withPlayer, { return R(result, Input::f(textOf(call, 0), playerOf(call, 1, true))); }),

constexpr NativeEntry kInputEntries[] = {
    KW_INPUT_ID_FAMILY(KW_INPUT_BY_ID, "", returnBool, getInput)
    KW_INPUT_ID_FAMILY(KW_INPUT_BY_ID, "Raw", returnFloat, getInputRaw)
    KW_INPUT_ID_FAMILY(KW_INPUT_BY_ID, "Down", returnBool, getInputDown)
    KW_INPUT_ID_FAMILY(KW_INPUT_BY_ID, "Up", returnBool, getInputUp)
    KW_INPUT_BY_NAME("getInputWrapped", "getInputWrapped1", returnBool, getInput)
    KW_INPUT_BY_NAME("getInputRawWrapped", "getInputRawWrapped1", returnFloat, getInputRaw)
    KW_INPUT_BY_NAME("getInputDownWrapped", "getInputDownWrapped1", returnBool, getInputDown)
    KW_INPUT_BY_NAME("getInputUpWrapped", "getInputUpWrapped1", returnBool, getInputUp)
    KW_INPUT_BY_NAME("getAxisWrapped", "getAxisWrapped1", returnFloat, getAxis)
    KW_INPUT_BY_NAME("getAxisRawWrapped", "getAxisRawWrapped1", returnFloat, getAxisRaw)
    KW_INPUT_BY_NAME("getButtonWrapped", "getButtonWrapped1", returnBool, getButton)
    KW_INPUT_BY_NAME("getButtonDownWrapped", "getButtonDownWrapped1", returnBool, getButtonDown)
    KW_INPUT_BY_NAME("getButtonUpWrapped", "getButtonUpWrapped1", returnBool, getButtonUp)
    KW_NATIVE("getDevicePositionWrapped",
              { return returnVector4Const(result, Input::getDevicePosition(textOf(call, 0), intOf(call, 1))); }),
    KW_NATIVE("getInputResolverWrapped", { return returnObject(result, Input::getInputResolver(textOf(call, 0))); }),
    KW_NATIVE("getMousePositionWrapped", { return returnVector2Const(result, Input::getMousePosition()); }),
    KW_NATIVE("getTouchPositionWrapped",
              { return returnVector2Const(result, Input::getTouchPosition(intOf(call, 0))); }),
    KW_NATIVE("ResetInputAxesWrapped", {
      Input::resetInputAxes();
      return returnNone();
    }),
};
// Pins the expansion: five families times two forms times four queries give 40, nine queries by
// name give 18, and five entries are written by hand. Adding or dropping an entry means changing
// this number too.
static_assert(sizeof(kInputEntries) / sizeof(kInputEntries[0]) == 63);
KW_BINDING_NATIVE_TABLE(kInputBindingsNatives, "InputBindings", kInputEntries);

InputManager* managerOf(DotNetMethodCall* call) { return thisOf<InputManager>(call); }

// A two- or four-float value (not a pooled object).
template <class Kind, class V>
int returnValue(DotNetData* result, const V& value) {
  *result = DotNetData(Utils::kwVariant(&value, Kind::getGenericMetaFieldSafe()));
  // The value was written to result directly, so the exit code that announces a return value has
  // to be given here.
  return DotNet::kDotNetExitReturnValue;
}

// An out argument is written only when its slot refers to storage: a
// plain value slot is left alone.
bool isReference(const DotNetData& slot) {
  return slot.getRepresentation() == DotNet::Indirect ||
         slot.getRepresentation() == DotNet::RawIndirect || slot.isFieldReference();
}

// Key is a name or an id and picks the matching InputManager::getKey. Slot 1 holds the key, slot 2
// the player, and slots 3 and 4 the value and the changed flag, which go in and come out.
template <class Key>
int getKeyInto(DotNetMethodCall* call, Key key) {
  DotNetData& valueSlot = call->_parameters[3];
  DotNetData& changedSlot = call->_parameters[4];
  // The locals start from what the caller passed in. Without a manager, a value of 0.5 is
  // therefore written back as 0.5 and not reset to 0.
  float value = valueSlot.getFloat();
  bool changed = changedSlot.getBool();
  if (InputManager* m = managerOf(call)) m->getKey(key, intOf(call, 2), value, changed);
  DotNetData v;
  v.setFloat(value);
  DotNetData c;
  c.setBool(changed);
  if (isReference(valueSlot)) valueSlot.storeIndirect(v);
  if (isReference(changedSlot)) changedSlot.storeIndirect(c);
  return returnNone();
}

// Without a manager the answer is an empty value of the method's own return type: 0 for the axes,
// false for the buttons. The call inside decltype is not evaluated, so the null pointer is not
// used there.
#define KW_MANAGER_BY_NAME(name, R, f)                                                            \
  KW_NATIVE(name, {                                                                               \
    InputManager* m = managerOf(call);                                                            \
    return R(result, m != nullptr ? m->f(textOf(call, 1), intOf(call, 2)) : decltype(m->f("", 0)){}); \
  })

// The two registerInput forms differ by one integer, which moves the resolver from slot 4 to slot
// 5. Position queries answer zero vectors when there is no manager.
constexpr NativeEntry kInputManagerEntries[] = {
    KW_NATIVE("get_Instance", { return returnObject(result, InputManager::getInstance()); }),
    KW_MANAGER_BY_NAME("getAxis", returnFloat, getAxis),
    KW_MANAGER_BY_NAME("getAxisRaw", returnFloat, getAxisRaw),
    KW_MANAGER_BY_NAME("getButton", returnBool, getButton),
    KW_MANAGER_BY_NAME("getButtonDown", returnBool, getButtonDown),
    KW_MANAGER_BY_NAME("getButtonUp", returnBool, getButtonUp),
    KW_NATIVE("getKey", { return getKeyInto(call, textOf(call, 1)); }),
    KW_NATIVE("getKey1", { return getKeyInto(call, intOf(call, 1)); }),
    KW_NATIVE("getMousePosition", {
      InputManager* m = managerOf(call);
      return returnValue<Math::kwVec2fMetaField>(result, m != nullptr ? m->getMousePosition() : Math::kwVec2f(0.0f, 0.0f));
    }),
    KW_NATIVE("getTouchPosition", {
      InputManager* m = managerOf(call);
      return returnValue<Math::kwVec2fMetaField>(result, m != nullptr ? m->getTouchPosition(intOf(call, 1))
                                                                      : Math::kwVec2f(0.0f, 0.0f));
    }),
    KW_NATIVE("getDevicePosition", {
      InputManager* m = managerOf(call);
      return returnValue<Math::kwVec4fMetaField>(
          result, m != nullptr ? m->getDevicePosition(textOf(call, 1), intOf(call, 2)) : Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f));
    }),
    KW_NATIVE("getInputResolver", {
      InputManager* m = managerOf(call);
      return returnObject(result, m != nullptr ? m->getInputResolver(textOf(call, 1)) : nullptr);
    }),
    // A name and a resolver are both needed; an id outside the inputs is
    // ignored by the manager.
    KW_NATIVE("registerInput", {
      InputManager* m = managerOf(call);
      InputResolver* resolver = objectOf<InputResolver>(call, 4);
      const char* name = textOf(call, 1);
      if (m != nullptr && resolver != nullptr && name != nullptr)
        m->registerInput(name, intOf(call, 2), intOf(call, 3), resolver);
      return returnNone();
    }),
    KW_NATIVE("registerInput1", {
      InputManager* m = managerOf(call);
      InputResolver* resolver = objectOf<InputResolver>(call, 5);
      const char* name = textOf(call, 1);
      if (m != nullptr && resolver != nullptr && name != nullptr)
        m->registerInput(name, intOf(call, 2), intOf(call, 3), intOf(call, 4), resolver);
      return returnNone();
    }),
    // The resolver is filed as it stands: not initialised, no inputs.
    KW_NATIVE("registerInputResolver", {
      InputManager* m = managerOf(call);
      const char* name = textOf(call, 1);
      if (m != nullptr && name != nullptr) m->registerInputResolver(name, objectOf<InputResolver>(call, 2));
      return returnNone();
    }),
};
// One instance getter, five queries by name, two key reads, three positions, the resolver lookup
// and three registrations.
static_assert(sizeof(kInputManagerEntries) / sizeof(kInputManagerEntries[0]) == 15);

}  // namespace

// Stands outside the unnamed namespace, unlike the table for Input, and is not used by the
// registration below.
KW_BINDING_NATIVE_TABLE(kInputManagerNatives, "InputManager", kInputManagerEntries);

// Only Input is reached through a separate binding class here; its natives are attached to
// InputBindings, which is then bound to Input.
KW_REGISTER_CLASS(InputBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kInputBindingsNatives),
                  KW_BINDING_BINDS(Input, InputBindings))
