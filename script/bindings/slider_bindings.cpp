#include "script/bindings/slider_bindings.h"

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "script/bindings/binding_support.h"

namespace DotNet {

KW_BINDING_EMPTY_NATIVE_TABLE(kkwSliderNatives, "kwSlider");
KW_BINDING_EMPTY_NATIVE_TABLE(kkwDotNetSliderNatives, "kwDotNetSlider");

KW_REGISTER_CLASS(kwSliderHandleList, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwSliderUpdater, KW_FIELDS_kwSliderUpdater)
KW_REGISTER_CLASS(kwSlider, KW_FIELDS_kwSlider, KW_BINDING_META, KW_BINDING_NATIVES(kkwSliderNatives))
KW_REGISTER_CLASS(kwDotNetSlider, KW_NO_FIELDS, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  KW_BINDING_NATIVES(kkwDotNetSliderNatives))
KW_REGISTER_CLASS(kwCallbackSlider, KW_FIELDS_kwCallbackSlider, KW_BINDING_META)

}  // namespace DotNet
