// Registration of the display classes: window, input devices, input
// context and controllers. The portable classes create the running
// platform's, and its window is stored in object files as a kwWindow.

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "gfx/device/visual_context.h"
#include "gfx/display/input_context.h"
#include "gfx/display/window.h"
#include "math/meta/math_meta_fields.h"

namespace Display {

using namespace Core;

KW_REGISTER_CLASS(kwWindow, KW_FIELDS_kwWindow, kwAbstract{}, kwInstantiateAs<kwQuernWindow>{})
KW_REGISTER_CLASS(kwQuernWindow, KW_NO_FIELDS, kwSaveAs<kwWindow>{}, kwOverride<kwIntMetaField>("_width", kwDefault(320)))

KW_REGISTER_CLASS(kwBaseInputDevice, KW_FIELDS_kwBaseInputDevice)
KW_REGISTER_CLASS(kwKeyboardInputDevice, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwMouseInputDevice, KW_FIELDS_kwMouseInputDevice)
KW_REGISTER_CLASS(kwInputDevice, KW_FIELDS_kwInputDevice)
KW_REGISTER_CLASS(kwInputDeviceList, KW_NO_FIELDS, kwHolds<kwInputDevice>{})

KW_REGISTER_CLASS(kwInputContext, KW_FIELDS_kwInputContext, kwInstantiateAs<kwQuernInputContext>{})
KW_REGISTER_CLASS(kwQuernInputContext, KW_NO_FIELDS)

KW_REGISTER_CLASS(kwController, KW_FIELDS_kwController, kwAbstract{}, kwInstantiateAs<kwQuernController>{})
KW_REGISTER_CLASS(kwQuernController, KW_NO_FIELDS)

}  // namespace Display
