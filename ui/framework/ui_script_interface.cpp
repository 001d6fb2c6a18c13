/*
 * Lets scripts drive the UI. A native entry unpacks the arguments of its call, runs a static
 * operation of TrellisScriptInterface and packs the answer into the result. The operations keep no
 * state: those that need the UI instance look it up afresh on each call and do nothing when there
 * is none. Domains are opened and closed through UISystem as lists of one name, while menu calls
 * go straight to the instance. Apart from that path stand an object that ties a list of domains to
 * its own lifetime and a sample container whose property is served by two callbacks.
 */
#include "ui/framework/ui_script_interface.h"

#include <cmath>
#include <limits>

#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/bindings/native_arguments.h"
#include "framework/materials/framework_materials.h"
#include "framework/memory/memory_system.h"
#include "render/attrs/attr.h"
#include "render/attrs/attr_queue.h"
#include "render/context/render_context.h"
#include "render/scene/material_classes.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"
#include "ui/action/trellis_animation.h"
#include "ui/functional/trellis_domain.h"
#include "ui/functional/trellis_menu.h"
#include "ui/instance/trellis_instance.h"
#include "ui/scripted/trellis_scripted_button.h"
#include "ui/scripted/trellis_scripted_common.h"
#include "ui/framework/trellis_material.h"
#include "ui/framework/ui_system.h"
#include "ui/visual/trellis_2d_visuals.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

// ---- UIDomainLoader ----

void UIDomainLoader::userInstantiate(bool fromFile) {
  // The base class goes first here and last in userRelease, so the domain work lies between the
  // two.
  kwObject::userInstantiate(fromFile);
  TrellisInstance* ui = TrellisInstance::findInstance();
  if (ui == nullptr || _domains == nullptr) return;
  for (int i = 0; i < _domains->getCount(); ++i) {
    // Entries with null text are skipped. The pool is the UI instance's own, whereas
    // UISystem::openDomains uses the framework's persistent pool.
    if (const char* name = (*_domains)[i].c_str()) ui->openDomain(name, ui->getMemoryPool());
  }
}

// Closes the same names, first to last, not in reverse. It calls closeDomain directly, without the
// menu closing and the extra update that UISystem::closeDomains performs.
void UIDomainLoader::userRelease() {
  // Looked up again instead of remembered from userInstantiate, since the instance may have gone
  // in the meantime; then there is nothing left to close.
  TrellisInstance* ui = TrellisInstance::findInstance();
  if (ui != nullptr && _domains != nullptr) {
    for (int i = 0; i < _domains->getCount(); ++i) {
      if (const char* name = (*_domains)[i].c_str()) ui->closeDomain(name);
    }
  }
  kwObject::userRelease();
}

// ---- UIExampleContainer ----

void kwUIExampleGetOutput(const Core::kwObject* owner, void* value) {
  *static_cast<Core::kwStringRef*>(value) = static_cast<const UIExampleContainer*>(owner)->_name;
}

// The value must point to a kwStringRef. The string kind set as _innerMetaField in
// kwUIExampleOutput::apply is what promises this to both callbacks.
void kwUIExampleSetOutput(Core::kwObject* owner, const void* value) {
  static_cast<UIExampleContainer*>(owner)->_name = *static_cast<const Core::kwStringRef*>(value);
}

// Turns the field into a view: the inner kind says what the callbacks' untyped pointers refer to,
// and the callbacks read and write `_name` in place of storage of its own.
void kwUIExampleOutput::apply(Core::kwPropertyFieldMetaField* field) const {
  field->_innerMetaField = Core::kwStringMetaField::getGenericMetaFieldSafe();
  field->_getCallbackFunction = &kwUIExampleGetOutput;
  field->_setCallbackFunction = &kwUIExampleSetOutput;
  // `_name` is a registered field itself, so the text is already kept there; a persistent property
  // would hold the same value a second time.
  field->setPersistent(false);
}

// ---- TrellisScriptInterface ----

namespace {

// Null while no UI instance exists, so each caller tests the result before using it.
TrellisInstance* uiInstance() { return TrellisInstance::findInstance(); }

// Lets callers pass an optional object straight through: null skips assignObject and leaves the
// handle as constructed.
Core::kwHandle handleTo(Core::kwObject* object) {
  Core::kwHandle handle;
  if (object != nullptr) handle.assignObject(object);
  return handle;
}

// Scripts can pass an object of another class, so the class is tested before the static cast.
// Callers treat null as "not a UI material".
TrellisMaterial* uiMaterial(Core::kwObject* material) {
  return material != nullptr && material->isOfType(TrellisMaterial::getClassMetaSafe()) ? static_cast<TrellisMaterial*>(material)
                                                                                        : nullptr;
}

// The material a 3D or a 2D sprite names; null for any other visual.
Core::kwObject* spriteMaterial(Core::kwObject* visual) {
  if (visual == nullptr) return nullptr;
  // The two sprite classes are tested separately because each has its own `_material` member,
  // reached by its own cast.
  if (visual->isOfType(TrellisSprite::getClassMetaSafe())) return static_cast<TrellisSprite*>(visual)->_material.getObject();
  if (visual->isOfType(Trellis2DSprite::getClassMetaSafe())) return static_cast<Trellis2DSprite*>(visual)->_material.getObject();
  return nullptr;
}

}  // namespace

KW_REGISTER_CLASS(TrellisScriptInterface, KW_NO_FIELDS)

void TrellisScriptInterface::openDomain(const char* name) {
  if (name == nullptr) return;
  // UISystem works on lists, so the single name is wrapped in a list of one entry. The new list
  // arrives with a reference and the smart pointer adds its own; releasing the first means the
  // list goes when this function returns.
  Core::kwSmartPointer<Core::kwStringRefList> names(Core::kwStringRefList::instantiateFromPool(
      Core::kwGetMemoryPool(kPoolIdPyrewellTemporary)));
  names->release();  // the smart pointer keeps the one reference
  names->append(Core::kwStringRef(name));
  // Only the list lives in the temporary pool. UISystem opens the domain itself in the persistent
  // pool, so it outlasts this call.
  UISystem::openDomains(names.get());
}

// Goes through UISystem instead of calling the instance's closeDomain, because the domain's menus
// must be closed and given an update first. A script calling this therefore runs a UI update of
// zero seconds before it returns.
void TrellisScriptInterface::closeDomain(const char* name) {
  if (name == nullptr) return;
  Core::kwSmartPointer<Core::kwStringRefList> names(Core::kwStringRefList::instantiateFromPool(
      Core::kwGetMemoryPool(kPoolIdPyrewellTemporary)));
  names->release();
  names->append(Core::kwStringRef(name));
  UISystem::closeDomains(names.get());
}

void TrellisScriptInterface::openMenu(const char* name, Core::kwObject* external) {
  if (TrellisInstance* ui = uiInstance(); ui != nullptr && name != nullptr) ui->openMenuByName(name, handleTo(external));
}

// The menu returned is the one to hand to the closeMenu overload that takes a menu. Null means no
// UI instance, a null name, or that the instance gave no menu.
TrellisMenu* TrellisScriptInterface::openMenuInstance(const char* name, Core::kwObject* external) {
  TrellisInstance* ui = uiInstance();
  return ui != nullptr && name != nullptr ? ui->openMenuInstance(name, handleTo(external)) : nullptr;
}

// An additional step on top of the frame the framework drives. The time is passed on as given,
// neither clamped nor checked.
void TrellisScriptInterface::update(float seconds) {
  if (TrellisInstance* ui = uiInstance()) ui->update(seconds);
}

void TrellisScriptInterface::closeMenu(const char* name) {
  if (TrellisInstance* ui = uiInstance(); ui != nullptr && name != nullptr) ui->closeMenuByName(name);
}

void TrellisScriptInterface::closeMenu(TrellisScriptedCommon* widget) {
  TrellisInstance* ui = uiInstance();
  if (ui == nullptr || widget == nullptr || widget->_parentMenu == nullptr) return;
  TrellisMenu* menu = widget->_parentMenu;
  // A menu with `_instanced` set is a running instance and has a closing call of its own; a menu
  // without it was opened directly and is closed as such.
  if (menu->_instanced != nullptr) {
    ui->closeMenuInstance(menu);
  } else {
    ui->closeOpenMenu(menu);
  }
}

// Expects an instance, such as openMenuInstance returns: unlike the widget overload, it does not
// look at `_instanced` before choosing the call.
void TrellisScriptInterface::closeMenu(TrellisMenu* menu) {
  if (TrellisInstance* ui = uiInstance(); ui != nullptr && menu != nullptr) ui->closeMenuInstance(menu);
}

// Runs onDeinitialize on the scripted buttons of the widget's menu, the widget included if it is
// one of them. The menu itself is not closed here.
void TrellisScriptInterface::deactivateMenu(TrellisScriptedCommon* widget) {
  TrellisInstance* ui = uiInstance();
  if (ui == nullptr || widget == nullptr || widget->_parentMenu == nullptr) return;
  TrellisMenu* menu = widget->_parentMenu;
  // A menu that is not open is left alone, so its buttons' hooks do not run.
  if (!ui->isMenuOpen(menu) || menu->_scriptedObjects == nullptr) return;
  // A hook may close the menu or drop widgets, so the list and each button
  // are held for the walk.
  Core::kwSmartPointer<TrellisScriptedCommonList> widgets = menu->_scriptedObjects;
  // The count is read anew on each pass, so the index stays inside a list that a hook has
  // shortened.
  for (int i = 0; i < widgets->getCount(); ++i) {
    Core::kwSmartPointer<TrellisScriptedCommon> each = widgets->getAt(i);
    // The list holds scripted widgets of several kinds and may have empty entries; only buttons
    // have the hook called here.
    if (!each || !each->isOfType(TrellisScriptedButton::getClassMetaSafe())) continue;
    static_cast<TrellisScriptedButton*>(each.get())->onDeinitialize();
  }
}

// The instance tests points in three dimensions, so the 2D point is placed at z = 0.
// isPointStoppedByAnyMenu does the same.
bool TrellisScriptInterface::isPointInsideAnyMenu(const Math::kwVec2f& point) {
  TrellisInstance* ui = uiInstance();
  return ui != nullptr && ui->isPointInsideAnyMenu(Math::kwVec3f(point.x, point.y, 0.0f), false);
}

bool TrellisScriptInterface::isPointStoppedByAnyMenu(const Math::kwVec2f& point) {
  TrellisInstance* ui = uiInstance();
  return ui != nullptr && ui->isPointStoppedByAnyMenu(Math::kwVec3f(point.x, point.y, 0.0f), false);
}

bool TrellisScriptInterface::isMenuOpen(const char* name) {
  TrellisInstance* ui = uiInstance();
  if (ui == nullptr || name == nullptr) return false;
  // Finding the name is not enough, as a menu can be known to the instance without being open;
  // hence the second question below.
  const TrellisMenu* menu = ui->findMenu(name);
  return menu != nullptr && ui->isMenuOpen(menu);
}

bool TrellisScriptInterface::isDomainOpen(const char* name) {
  TrellisInstance* ui = uiInstance();
  if (ui == nullptr || name == nullptr) return false;
  // findOpenDomain hands over a reference, which must be given back or each query would keep the
  // domain alive. The release is also reached with null when no such domain is open. Afterwards
  // the pointer is only compared with null, not followed.
  TrellisDomain* domain = ui->findOpenDomain(name);
  Core::kwObjectRelease(domain);  // only whether it is open was asked
  return domain != nullptr;
}

// The zero colour for other objects looks the same as a UI material that really is transparent
// black, so it cannot serve as a type test.
Math::kwVec4f TrellisScriptInterface::getMaterialColor(Core::kwObject* material) {
  const TrellisMaterial* m = uiMaterial(material);
  return m != nullptr ? m->_color : Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f);
}

void TrellisScriptInterface::setMaterialColor(Core::kwObject* material, const Math::kwVec4f& color) {
  if (TrellisMaterial* m = uiMaterial(material)) {
    m->_color = color;
    // Marked after the write, so that the mark covers the new colour.
    m->setDirty();
  }
}

void TrellisScriptInterface::setWipeProgress(Core::kwObject* visual, float progress) {
  Core::kwObject* material = spriteMaterial(visual);
  // Sprites can carry other materials, so the class is tested before the cast; a null material
  // ends here too.
  if (material == nullptr || !material->isOfType(TrellisWipeMaterial::getClassMetaSafe())) return;
  auto* wipe = static_cast<TrellisWipeMaterial*>(material);
  // updateWipeProgress takes no argument, so the field must hold the new value before the call.
  // The progress is stored without clamping.
  wipe->_wipeProgress = progress;
  wipe->updateWipeProgress();
}

int TrellisScriptInterface::getAnimationLengthInFrames(const TrellisAnimation* animation) {
  if (animation == nullptr) return 0;
  // Adding a half before the cut rounds to the nearest frame: 0.51 s gives 15.3 + 0.5 = 15.8, so
  // 15, and 0.52 s gives 15.6 + 0.5 = 16.1, so 16. Double is used because it holds the int limits
  // below exactly, which float does not.
  const double frames = static_cast<double>(animation->_lengthFloat) * 30.0 + 0.5;
  // NaN compares false with both limits and would reach the cast, where its conversion to int is
  // undefined.
  if (std::isnan(frames)) return 0;
  // Converting a value outside int's range is undefined as well, so both ends are capped first;
  // infinities are caught here too.
  if (frames >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (frames <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(frames);  // toward zero
}

float TrellisScriptInterface::getAnimationLengthInSeconds(const TrellisAnimation* animation) {
  return animation != nullptr ? animation->_lengthFloat : 0.0f;
}

Sg::kwFxMaterial* TrellisScriptInterface::copyMaterial(Sg::kwFxMaterial* material) {
  // The leading :: is needed: without it the name would find this very method, which would call
  // itself without end.
  return ::copyMaterial(material);
}

void TrellisScriptInterface::delayUnloadObject(Core::kwObject* object) {
  Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
  Attrs::kwAttrQueue* queue = context != nullptr ? context->getAttrQueue() : nullptr;
  // Without a render context or queue nothing is deferred, and the object lives only as long as
  // its other references.
  if (object != nullptr && queue != nullptr) queue->deferRelease(object);
}

float TrellisScriptInterface::getFrameDelta() {
  const TrellisInstance* ui = uiInstance();
  return ui != nullptr ? ui->_frameDelta : 0.0f;
}

// ---- The natives ----

namespace {

// Arguments count from 1 in these tables. A null name is passed on as it is, since the operations
// check for it.
const char* nameOf(DotNetMethodCall* call, int i) { return textOf(call, i); }

// The colour and frame delta natives take their result objects from these pools and pass null to
// returnCreated when there are none.
DotNetPools* valuePools() { return Core::kwTSingleton<DotNetPools>::getInstance(); }

// Overloads are told apart by a number at the end: closeMenuWrapped takes a name,
// closeMenuWrapped1 a widget and closeMenuWrapped2 a menu. The plain openMenu entries pass no
// external object, their numbered forms pass argument 2. The point queries answer false when
// argument 1 does not yield a vector. setMaterialColorWrapped accepts either vector class by
// trying both casts, and does nothing if neither fits; its numbered form takes four floats.
constexpr NativeEntry kInterfaceEntries[] = {
    KW_NATIVE("get_Instance", { return returnObject(result, TrellisScriptInterface::getInstance()); }),
    KW_NATIVE("openDomainWrapped", {
      TrellisScriptInterface::openDomain(nameOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("openMenuWrapped", {
      TrellisScriptInterface::openMenu(nameOf(call, 1), nullptr);
      return returnNone();
    }),
    KW_NATIVE("openMenuInstanceWrapped",
              { return returnObject(result, TrellisScriptInterface::openMenuInstance(nameOf(call, 1), nullptr)); }),
    KW_NATIVE("openMenuWrapped1", {
      TrellisScriptInterface::openMenu(nameOf(call, 1), objectOf(call, 2));
      return returnNone();
    }),
    KW_NATIVE("openMenuInstanceWrapped1", {
      return returnObject(result, TrellisScriptInterface::openMenuInstance(nameOf(call, 1), objectOf(call, 2)));
    }),
    KW_NATIVE("closeDomainWrapped", {
      TrellisScriptInterface::closeDomain(nameOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("updateWrapped", {
      TrellisScriptInterface::update(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("closeMenuWrapped", {
      TrellisScriptInterface::closeMenu(nameOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("closeMenuWrapped1", {
      TrellisScriptInterface::closeMenu(objectOf<TrellisScriptedCommon>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("closeMenuWrapped2", {
      TrellisScriptInterface::closeMenu(objectOf<TrellisMenu>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("deactivateMenuWrapped", {
      TrellisScriptInterface::deactivateMenu(objectOf<TrellisScriptedCommon>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("isPointInsideAnyMenuWrapped", {
      Math::kwVec2f point(0.0f, 0.0f);
      return returnBool(result, vector2Of(call, 1, point) && TrellisScriptInterface::isPointInsideAnyMenu(point));
    }),
    KW_NATIVE("isPointStoppedByAnyMenuWrapped", {
      Math::kwVec2f point(0.0f, 0.0f);
      return returnBool(result, vector2Of(call, 1, point) && TrellisScriptInterface::isPointStoppedByAnyMenu(point));
    }),
    KW_NATIVE("isMenuOpenWrapped", { return returnBool(result, TrellisScriptInterface::isMenuOpen(nameOf(call, 1))); }),
    KW_NATIVE("isDomainOpenWrapped", { return returnBool(result, TrellisScriptInterface::isDomainOpen(nameOf(call, 1))); }),
    KW_NATIVE("getMaterialColorWrapped", {
      Vector4Const* made = valuePools() != nullptr ? valuePools()->allocateVector4Const() : nullptr;
      if (made != nullptr) made->_storage = TrellisScriptInterface::getMaterialColor(objectOf(call, 1));
      return returnCreated(result, made);
    }),
    KW_NATIVE("setMaterialColorWrapped", {
      const Vector4* v = objectOf<Vector4>(call, 2);
      const Vector4Const* c = objectOf<Vector4Const>(call, 2);
      if (v != nullptr) TrellisScriptInterface::setMaterialColor(objectOf(call, 1), v->_storage);
      if (c != nullptr) TrellisScriptInterface::setMaterialColor(objectOf(call, 1), c->_storage);
      return returnNone();
    }),
    KW_NATIVE("setMaterialColorWrapped1", {
      TrellisScriptInterface::setMaterialColor(
          objectOf(call, 1), Math::kwVec4f(floatOf(call, 2), floatOf(call, 3), floatOf(call, 4), floatOf(call, 5)));
      return returnNone();
    }),
    KW_NATIVE("setWipeProgressWrapped", {
      TrellisScriptInterface::setWipeProgress(objectOf(call, 1), floatOf(call, 2));
      return returnNone();
    }),
    KW_NATIVE("getAnimationLengthInFramesWrapped", {
      return returnInt(result, TrellisScriptInterface::getAnimationLengthInFrames(objectOf<TrellisAnimation>(call, 1)));
    }),
    KW_NATIVE("getAnimationLengthInSecondsWrapped", {
      return returnFloat(result, TrellisScriptInterface::getAnimationLengthInSeconds(objectOf<TrellisAnimation>(call, 1)));
    }),
    KW_NATIVE("copyMaterialWrapped", {
      return returnCreated(result, TrellisScriptInterface::copyMaterial(objectOf<Sg::kwFxMaterial>(call, 1)));
    }),
    KW_NATIVE("delayUnloadObjectWrapped", {
      TrellisScriptInterface::delayUnloadObject(objectOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("getFrameDeltaWrapped", {
      Duration* made = valuePools() != nullptr ? valuePools()->allocateDuration() : nullptr;
      if (made != nullptr) made->_storage = TrellisScriptInterface::getFrameDelta();
      return returnCreated(result, made);
    }),
};

// Unlike the interface natives, these act on the object they are called on, and reach `_name`
// directly instead of going through the property callbacks.
constexpr NativeEntry kExampleEntries[] = {
    KW_NATIVE("getOutput", {
      const auto* c = thisOf<UIExampleContainer>(call);
      return returnName(result, c != nullptr ? c->_name : Core::kwStringRef());
    }),
    KW_NATIVE("setOutput", {
      if (auto* c = thisOf<UIExampleContainer>(call)) {
        // Null text is replaced before the kwStringRef is built, so none is made from a null
        // pointer here.
        const char* text = textOf(call, 1);
        c->_name = Core::kwStringRef(text != nullptr ? text : "");
      }
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kUIExampleContainerNatives, "UIExampleContainer", kExampleEntries);

}  // namespace

// Placed outside the unnamed namespace because the header declares this table extern; the
// example's table is named only by the registration below.
KW_BINDING_NATIVE_TABLE(kTrellisScriptInterfaceBindingsNatives, "TrellisScriptInterfaceBindings", kInterfaceEntries);

// The registrations come after the tables they name. KW_BINDING_BINDS pairs
// TrellisScriptInterface, registered above without natives, with the bindings class that carries
// them.
KW_REGISTER_CLASS(UIDomainLoader, KW_FIELDS_UIDomainLoader)
KW_REGISTER_CLASS(UIExampleContainer, KW_FIELDS_UIExampleContainer, KW_BINDING_META,
                  KW_BINDING_NATIVES(kUIExampleContainerNatives))
KW_REGISTER_CLASS(TrellisScriptInterfaceBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kTrellisScriptInterfaceBindingsNatives),
                  KW_BINDING_BINDS(TrellisScriptInterface, TrellisScriptInterfaceBindings))
