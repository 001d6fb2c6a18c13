#include "framework/bindings/input_bindings.h"

#include "components/input/input_services.h"
#include "framework/bindings/native_arguments.h"
#include "scripting/values/dotnet_pools.h"
#include "scripting/values/script_values.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

// The player in slot i of a call that passes one; the global scope for the
// forms without.
int playerOf(DotNetMethodCall* call, int i, bool given) { return given ? intOf(call, i) : -1; }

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

#define KW_INPUT_BY_ID(plain, withPlayer, R, f)                                                   \
  KW_NATIVE(plain, { return R(result, Input::f(intOf(call, 0), playerOf(call, 1, false))); }),   \
  KW_NATIVE(withPlayer, { return R(result, Input::f(intOf(call, 0), playerOf(call, 1, true))); }),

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
    // First form: the resolvers are not engine objects yet, so the scripts
    // get none; the reflected resolvers complete it.
    KW_NATIVE("getInputResolverWrapped", { return returnObject(result, nullptr); }),
    KW_NATIVE("getMousePositionWrapped", { return returnVector2Const(result, Input::getMousePosition()); }),
    KW_NATIVE("getTouchPositionWrapped",
              { return returnVector2Const(result, Input::getTouchPosition(intOf(call, 0))); }),
    KW_NATIVE("ResetInputAxesWrapped", {
      Input::resetInputAxes();
      return returnNone();
    }),
};
static_assert(sizeof(kInputEntries) / sizeof(kInputEntries[0]) == 63);
KW_BINDING_NATIVE_TABLE(kInputBindingsNatives, "InputBindings", kInputEntries);

}  // namespace

KW_REGISTER_CLASS(InputBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kInputBindingsNatives),
                  KW_BINDING_BINDS(Input, InputBindings))
