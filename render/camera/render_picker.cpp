/*
 * Registers the picker classes with the object system: the helper as abstract, its list as a
 * holder of helpers, the picker with its fields.
 */
#include "render/camera/render_picker.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/ray.h"

using namespace Core;

namespace Render {

KW_REGISTER_CLASS(kwRenderPickerHelper, KW_FIELDS_kwRenderPickerHelper, kwAbstract{})
KW_REGISTER_CLASS(kwRenderPickerHelperList, KW_NO_FIELDS, kwHolds<kwRenderPickerHelper>{})
KW_REGISTER_CLASS(kwRenderPicker, KW_FIELDS_kwRenderPicker)

}  // namespace Render
