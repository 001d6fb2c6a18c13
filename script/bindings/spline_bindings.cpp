#include "script/bindings/spline_bindings.h"

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "script/bindings/binding_support.h"

namespace DotNet {

KW_BINDING_EMPTY_NATIVE_TABLE(kkwSplineEnumeratorNatives, "kwSplineEnumerator");
KW_BINDING_EMPTY_NATIVE_TABLE(kkwSplineBindingsNatives, "kwSplineBindings");
KW_BINDING_EMPTY_NATIVE_TABLE(kkwSplinePointBindingsNatives, "kwSplinePointBindings");

KW_REGISTER_CLASS(kwSplineEnumerator, KW_FIELDS_kwSplineEnumerator, KW_BINDING_META,
                  KW_BINDING_NATIVES(kkwSplineEnumeratorNatives), KW_BINDING_INTERFACE)
KW_REGISTER_CLASS(kwSplineBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kkwSplineBindingsNatives),
                  KW_BINDING_BINDS(::Utils::kwSpline, kwSplineBindings))
KW_REGISTER_CLASS(kwSplinePointBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kkwSplinePointBindingsNatives),
                  KW_BINDING_BINDS(::Utils::kwSplinePoint, kwSplinePointBindings))

}  // namespace DotNet
