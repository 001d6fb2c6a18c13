#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/property_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/vec2.h"
#include "math/vec4.h"
#include "script/system/system_object.h"

namespace DotNet {
struct NativeTable;
}  // namespace DotNet
namespace Sg {
class kwFxMaterial;
}  // namespace Sg

class TrellisAnimation;
class TrellisMenu;
class TrellisScriptedCommon;
class TrellisVisual;

// Domains kept open for as long as this object lives: each name opened in
// order when it is instantiated (in the UI instance's pool), each closed
// when it is released (their menus are not closed first). Without a UI
// instance or a list, nothing.
#define KW_FIELDS_UIDomainLoader(F) \
  F(_domains, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>())

class UIDomainLoader : public Core::kwObject {
  KW_CLASS(UIDomainLoader, Core::kwObject, KW_FIELDS_UIDomainLoader)
  UIDomainLoader() = default;
  void userInstantiate(bool fromFile) override;
  void userRelease() override;

  Core::kwStringRefList* _domains = nullptr;  // counted
};

// A sample of a script-visible container: `_output` is a property over
// `_name`. Nothing in the UI uses it.
void kwUIExampleGetOutput(const Core::kwObject* owner, void* value);
void kwUIExampleSetOutput(Core::kwObject* owner, const void* value);
struct kwUIExampleOutput {
  void apply(Core::kwPropertyFieldMetaField* field) const;
};
#define KW_FIELDS_UIExampleContainer(F)                             \
  F(_output, Core::kwPropertyFieldMetaField, kwUIExampleOutput{})  \
  F(_name, Core::kwStringMetaField)

class UIExampleContainer : public DotNet::Object {
  KW_CLASS(UIExampleContainer, DotNet::Object, KW_FIELDS_UIExampleContainer)
  [[no_unique_address]] struct {
  } _output;
  Core::kwStringRef _name;
};

// What the scripts reach of the UI instance. Every operation tolerates a
// missing UI instance and null names or objects by doing nothing (or
// answering false or null). Main thread only.
class TrellisScriptInterface : public Core::kwTSingleton<TrellisScriptInterface> {
  KW_CLASS_VIA(TrellisScriptInterface, Core::kwSingleton, Core::kwTSingleton<TrellisScriptInterface>, KW_NO_FIELDS)
 public:
  explicit TrellisScriptInterface(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}

  static void openDomain(const char* name);
  static void closeDomain(const char* name);
  // A handle to the object (made for it when it has none) is the menu's
  // external object; null: an empty handle.
  static void openMenu(const char* name, Core::kwObject* external);
  static TrellisMenu* openMenuInstance(const char* name, Core::kwObject* external);
  static void update(float seconds);
  static void closeMenu(const char* name);
  // The widget's menu: its instance closed when it is one, else the menu.
  static void closeMenu(TrellisScriptedCommon* widget);
  static void closeMenu(TrellisMenu* menu);
  static void deactivateMenu(TrellisScriptedCommon* widget);
  static bool isPointInsideAnyMenu(const Math::kwVec2f& point);
  static bool isPointStoppedByAnyMenu(const Math::kwVec2f& point);
  static bool isMenuOpen(const char* name);
  static bool isDomainOpen(const char* name);
  // The `_color` of a UI material ((0, 0, 0, 0) for anything else).
  static Math::kwVec4f getMaterialColor(Core::kwObject* material);
  static void setMaterialColor(Core::kwObject* material, const Math::kwVec4f& color);
  // A 3D or 2D sprite's wipe material gets the progress; anything else:
  // nothing.
  static void setWipeProgress(Core::kwObject* visual, float progress);
  // The length in frames at 30 a second, rounded (saturated; NaN: 0).
  static int getAnimationLengthInFrames(const TrellisAnimation* animation);
  static float getAnimationLengthInSeconds(const TrellisAnimation* animation);
  // A copy in the material's pool with fresh attribute lists, rebuilt; a
  // new reference (null for null).
  static Sg::kwFxMaterial* copyMaterial(Sg::kwFxMaterial* material);
  // Kept alive until the draw thread has consumed the current frame.
  static void delayUnloadObject(Core::kwObject* object);
  static float getFrameDelta();
};

class TrellisScriptInterfaceBindings : public DotNet::Object {
  KW_CLASS(TrellisScriptInterfaceBindings, DotNet::Object, KW_NO_FIELDS)
};

extern const DotNet::NativeTable kTrellisScriptInterfaceBindingsNatives;
