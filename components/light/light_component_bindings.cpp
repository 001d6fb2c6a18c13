/*
 * Lets script code reach the native light components. Each table maps method names to small
 * functions that find the component behind the script object, read or write it, and pack the
 * result; the registrations at the end join a table to its binding class and component class. A
 * call whose component cannot be found is harmless: getters answer null, zero, false or an empty
 * name, and setters do nothing. Some setters write a plain field, others go through a component
 * method because more has to happen.
 */
#include "components/light/light_component_bindings.h"

#include "components/light/light_components.h"
#include "framework/bindings/native_arguments.h"
#include "script/bindings/binding_support.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

// The attenuation setter writes straight into the component's field. The render light is untouched
// until the component's next updateLight copies the value over, so a script that sets it sees the
// effect a little later.
constexpr NativeEntry kPointEntries[] = {
    KW_NATIVE("getLightWrapped", {
      auto* c = thisOf<PointLightComponent>(call);
      return returnObject(result, c != nullptr ? c->_light : nullptr);
    }),
    KW_NATIVE("get_Attenuation", {
      auto* c = thisOf<PointLightComponent>(call);
      return returnVector2Const(result, c != nullptr ? c->_attenuation : Math::kwVec2f(0.0f, 0.0f));
    }),
    KW_NATIVE("set_Attenuation", {
      if (auto* c = thisOf<PointLightComponent>(call)) vector2Of(call, 1, c->_attenuation);
      return returnNone();
    }),
};
// The class name given as text has to be the class that registers this table below, as the
// compiler cannot check the string against it.
KW_BINDING_NATIVE_TABLE(kPointNatives, "PointLightComponentBindings", kPointEntries);

// Attenuation and falloff are separate pairs on the component, and both setters leave the copying
// to SpotLightComponent::updateLight. The entries are typed to SpotLightComponent, so the point
// light's table cannot be shared even where the bodies look alike.
constexpr NativeEntry kSpotEntries[] = {
    KW_NATIVE("getLightWrapped", {
      auto* c = thisOf<SpotLightComponent>(call);
      return returnObject(result, c != nullptr ? c->_light : nullptr);
    }),
    KW_NATIVE("get_Attenuation", {
      auto* c = thisOf<SpotLightComponent>(call);
      return returnVector2Const(result, c != nullptr ? c->_attenuation : Math::kwVec2f(0.0f, 0.0f));
    }),
    KW_NATIVE("set_Attenuation", {
      if (auto* c = thisOf<SpotLightComponent>(call)) vector2Of(call, 1, c->_attenuation);
      return returnNone();
    }),
    KW_NATIVE("get_Falloff", {
      auto* c = thisOf<SpotLightComponent>(call);
      return returnVector2Const(result, c != nullptr ? c->_falloff : Math::kwVec2f(0.0f, 0.0f));
    }),
    KW_NATIVE("set_Falloff", {
      if (auto* c = thisOf<SpotLightComponent>(call)) vector2Of(call, 1, c->_falloff);
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kSpotNatives, "SpotLightComponentBindings", kSpotEntries);

// Shadows go through setCastsShadows, not the bare field, so a valid component updates its light
// within the same call. Writing _castsShadows directly here would delay the change until the next
// update.
constexpr NativeEntry kDirectionalEntries[] = {
    KW_NATIVE("onPostInitializeWrapped", {
      if (auto* c = thisOf<DirectionalLightComponent>(call)) c->onPostInitialize();
      return returnNone();
    }),
    KW_NATIVE("getLightWrapped", {
      auto* c = thisOf<DirectionalLightComponent>(call);
      return returnObject(result, c != nullptr ? c->_light : nullptr);
    }),
    KW_NATIVE("get_CastsShadows", {
      auto* c = thisOf<DirectionalLightComponent>(call);
      return returnBool(result, c != nullptr && c->_castsShadows);
    }),
    KW_NATIVE("set_CastsShadows", {
      if (auto* c = thisOf<DirectionalLightComponent>(call)) c->setCastsShadows(boolOf(call, 1));
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kDirectionalNatives, "DirectionalLightComponentBindings", kDirectionalEntries);

// The name and namespace setters must use the component's methods, because those withdraw the old
// published name before changing it and publish the new one after. A direct write would leave the
// old redirect behind. The getters read the fields, so they also answer for a light that is not
// published at present.
constexpr NativeEntry kNamedEntries[] = {
    KW_NATIVE("onInitializeWrapped", {
      if (auto* c = thisOf<NamedDirectionalLightComponent>(call)) c->onInitialize();
      return returnNone();
    }),
    KW_NATIVE("onDeinitializeWrapped", {
      if (auto* c = thisOf<NamedDirectionalLightComponent>(call)) c->onDeinitialize();
      return returnNone();
    }),
    KW_NATIVE("onEnabledWrapped", {
      if (auto* c = thisOf<NamedDirectionalLightComponent>(call)) c->onEnabled();
      return returnNone();
    }),
    KW_NATIVE("onDisabledWrapped", {
      if (auto* c = thisOf<NamedDirectionalLightComponent>(call)) c->onDisabled();
      return returnNone();
    }),
    KW_NATIVE("setNameWrapped", {
      if (auto* c = thisOf<NamedDirectionalLightComponent>(call)) c->setName(textOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("setNamespaceWrapped", {
      if (auto* c = thisOf<NamedDirectionalLightComponent>(call)) c->setNamespace(textOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("get_Namespace", {
      auto* c = thisOf<NamedDirectionalLightComponent>(call);
      return returnName(result, c != nullptr ? c->_namespace : Core::kwStringRef());
    }),
    KW_NATIVE("get_Name", {
      auto* c = thisOf<NamedDirectionalLightComponent>(call);
      return returnName(result, c != nullptr ? c->_name : Core::kwStringRef());
    }),
};
KW_BINDING_NATIVE_TABLE(kNamedNatives, "NamedDirectionalLightComponentBindings", kNamedEntries);

// Both setters change plain fields that SunComponent::updateLight reads when it next computes the
// colour. Turning scattering off needs no undo step, since that update starts again from the
// component's own colour.
constexpr NativeEntry kSunEntries[] = {
    KW_NATIVE("get_EnableColorScattering", {
      auto* c = thisOf<SunComponent>(call);
      return returnBool(result, c != nullptr && c->_enableColorScattering);
    }),
    KW_NATIVE("set_EnableColorScattering", {
      if (auto* c = thisOf<SunComponent>(call)) c->_enableColorScattering = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_ScatteringTurbitity", {
      auto* c = thisOf<SunComponent>(call);
      return returnFloat(result, c != nullptr ? c->_scatteringTurbitity : 0.0f);
    }),
    KW_NATIVE("set_ScatteringTurbitity", {
      if (auto* c = thisOf<SunComponent>(call)) c->_scatteringTurbitity = floatOf(call, 1);
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kSunNatives, "SunComponentBindings", kSunEntries);

}  // namespace

// Binding classes carry no fields of their own: their state lives in the component named in
// KW_BINDING_BINDS. The table, the binding class and the component must belong together, as thisOf
// in the entries looks for that component type.
KW_REGISTER_CLASS(PointLightComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kPointNatives),
                  KW_BINDING_BINDS(PointLightComponent, PointLightComponentBindings))
KW_REGISTER_CLASS(SpotLightComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kSpotNatives),
                  KW_BINDING_BINDS(SpotLightComponent, SpotLightComponentBindings))
KW_REGISTER_CLASS(DirectionalLightComponentBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kDirectionalNatives),
                  KW_BINDING_BINDS(DirectionalLightComponent, DirectionalLightComponentBindings))
KW_REGISTER_CLASS(NamedDirectionalLightComponentBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kNamedNatives),
                  KW_BINDING_BINDS(NamedDirectionalLightComponent, NamedDirectionalLightComponentBindings))
KW_REGISTER_CLASS(SunComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kSunNatives),
                  KW_BINDING_BINDS(SunComponent, SunComponentBindings))
