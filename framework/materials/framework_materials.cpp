/*
 * Registers the framework's material classes, most of them as data with a default shader file, and
 * implements the few that have behaviour. A change to a shader file name either marks the material
 * dirty or, for the system materials, looks the effect up again at once. Wipe settings travel from
 * the material's fields into an instance attribute, and from there into shader constants when the
 * attribute is applied. The constant indices must have been looked up before that last step can
 * write anything. The registration function at the end requests the class metas one after another.
 */
#include "framework/materials/framework_materials.h"

#include <cmath>
#include <string>

#include "core/io/file_path.h"
#include "core/io/objects/object_directory.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/settings/registry.h"
#include "framework/systems/data_loading.h"
#include "gfx/device/visual_context.h"
#include "gfx/device/shader_constant_helper.h"
#include "render/attrs/state_attrs.h"

using namespace Core;

namespace {

// Invalidation callback for the shader file name field. It receives a plain object, so the type
// test must come before the cast; null and objects of other classes are ignored.
void reloadEffectOf(kwObject* object) {
  if (object != nullptr && object->isOfType(PyrewellBaseMaterial::getClassMetaSafe())) {
    static_cast<PyrewellBaseMaterial*>(object)->reloadEffect();
  }
}

// Field setting that ties a field to reloadEffectOf. It is attached to _fxFilename both by
// KW_SYSTEM_SHADER and by the registration of PyrewellBaseMaterial itself.
struct kwReloadsEffect {
  void apply(kwMetaField* field) const { field->setInvFunction(&reloadEffectOf); }
};

}  // namespace

// The base class instantiates first, so the bit cleared here is not overwritten by it, and the
// effect lookup comes last, when the material is set up. The mask clears bit 28 alone and keeps
// the other flags.
void PyrewellBaseMaterial::userInstantiate(bool fromFile) {
  Sg::kwFxMaterial::userInstantiate(fromFile);
  _customMaterialBitfield &= ~(1u << 28);  // _prepareAffectsRenderState
  reloadEffect();
}

// Finds the effect in an object directory that is already loaded; nothing is loaded here. Both
// flags start as false, so without a current registry the lookup is skipped and _effectHandle
// stays as it was. The dirty flag is cleared and the instance attributes are created in every
// case.
void PyrewellBaseMaterial::reloadEffect() {
  bool pyrewell = false;
  bool saffrel = false;
  if (kwRegistry* registry = kwRegistry::getCurrent()) {
    registry->getBool("Pyrewell/@isRunning", pyrewell);
    registry->getBool("Saffrel/@isRunning", saffrel);
  }
  if (pyrewell || saffrel) {
    std::string file;
    // The path object is only a scratch helper from the temporary pool. Its result is copied into
    // a std::string because the object is released before the directory lookup uses the text.
    if (kwFilePath* path = kwFilePath::instantiate(kwGetMemoryPool(kwPoolIdTemporary))) {
      // Both path calls report success as 0. The effect is looked up under the shader's name with
      // another extension: "shaders-shared:/fxaa2.fx" becomes "shaders-shared:/fxaa2.kwz". An
      // empty name or a failed step leaves the string empty, which skips the directory search.
      if (!_fxFilename.isEmpty() && path->set(_fxFilename.c_str()) == 0 && path->setExtension("kwz") == 0) {
        file = path->getPath();
      }
      path->release();
    }
    kwObjectDirectory* directory = file.empty() ? nullptr : findObjectDirectory(file.c_str());
    kwObject* effect = directory != nullptr ? directory->getObjectByType(Sg::kwEffect::getClassMetaSafe(), 0) : nullptr;
    // The effect is null when there is no path, no such directory or no kwEffect in it. The handle
    // is assigned even then, so it does not keep the effect of a previous file name.
    _effectHandle.assignObject(effect);
  }
  setDirty(false);
  createInstanceAttrs();
}

// An offset within 5e-7 of zero counts as none and removes the attribute: 0.0000003 removes it,
// while 0.001 or -0.001 is written to it. The base update runs last and so sees the attribute list
// after this change.
void EggsMaterial::updateInstanceAttrs() {
  kwMetaObject* offsetClass = Attrs::kwSortDepthOffsetAttr::getClassMetaSafe();
  if (std::fabs(_sortDepthOffset) <= 5e-7f) {
    removeInstanceAttr(offsetClass, -1);
  } else if (auto* attr = static_cast<Attrs::kwSortDepthOffsetAttr*>(getInstanceAttr(offsetClass, -1))) {
    attr->_sortDepthOffset = _sortDepthOffset;
  }
  Sg::kwFxMaterial::updateInstanceAttrs();
}

// Writes the two values through the indices that synchronizeDefault stored. Each index is tested
// by itself, so a shader that has only one of the constants still receives that one. Without a
// context or constant helper nothing is written.
void TrellisWipeParametersAttr::apply(Gfx::kwVisualContext* vc) {
  Gfx::kwShaderConstantHelper* helper = vc != nullptr ? vc->_shaderConstantHelper : nullptr;
  if (helper == nullptr) return;
  if (__wipeColorHandle >= 0) helper->setConstant<Math::kwVec4f>(__wipeColorHandle, _wipeColor);
  if (__wipeProgressHandle >= 0) helper->setConstant<float>(__wipeProgressHandle, _wipeProgress);
}

// Looks both constants up by name and then applies the current values. The order matters, because
// apply skips a constant whose index is negative and would otherwise work with the earlier
// indices. Without a helper the stored indices stay unchanged.
void TrellisWipeParametersAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  Gfx::kwShaderConstantHelper* helper = vc != nullptr ? vc->_shaderConstantHelper : nullptr;
  if (helper == nullptr) return;
  __wipeColorHandle = helper->getConstantIndex(kwStringRef(kWipeColorName));
  __wipeProgressHandle = helper->getConstantIndex(kwStringRef(kWipeProgressName));
  apply(vc);
}

namespace {

// The cast relies on the lookup being made by this very class. The result can be null, and each
// caller tests it before writing.
TrellisWipeParametersAttr* wipeAttrOf(TrellisWipeMaterial* material) {
  return static_cast<TrellisWipeParametersAttr*>(
      material->getInstanceAttr(TrellisWipeParametersAttr::getClassMetaSafe(), -1));
}

// Invalidation callback that kwUpdatesWipe installs on a field; objects that are not wipe
// materials are ignored.
void updateWipeOf(kwObject* object) {
  if (object != nullptr && object->isOfType(TrellisWipeMaterial::getClassMetaSafe())) {
    static_cast<TrellisWipeMaterial*>(object)->updateWipeProgress();
  }
}

}  // namespace

// Defined here, after updateWipeOf, because that function is local to this source file and cannot
// be named elsewhere.
void kwUpdatesWipe::apply(kwMetaField* field) const { field->setInvFunction(&updateWipeOf); }

// Copies colour and progress into the attribute before the base update runs. The attribute holds
// the result of wipeAngle, not the raw progress, so each place that writes it must convert in the
// same way.
void TrellisWipeMaterial::updateInstanceAttrs() {
  if (TrellisWipeParametersAttr* attr = wipeAttrOf(this)) {
    attr->_wipeColor = _wipeColor;
    attr->_wipeProgress = wipeAngle(_wipeProgress);
  }
  TrellisMaterial::updateInstanceAttrs();
}

// Carries the fields' values into the attribute once the file is loaded, ahead of the base class's
// own load step.
void TrellisWipeMaterial::onFileLoaded() {
  if (TrellisWipeParametersAttr* attr = wipeAttrOf(this)) {
    attr->_wipeColor = _wipeColor;
    attr->_wipeProgress = wipeAngle(_wipeProgress);
  }
  TrellisMaterial::onFileLoaded();
}

// The short path for a changed progress: it refreshes that one value and leaves the colour and the
// base class's attributes alone.
void TrellisWipeMaterial::updateWipeProgress() {
  if (TrellisWipeParametersAttr* attr = wipeAttrOf(this)) attr->_wipeProgress = wipeAngle(_wipeProgress);
}

// Clones a material and gives the clone attribute lists of its own, so that changing its render
// state or instance attributes does not touch the source. Returns null for a null source or a
// failed clone.
Sg::kwFxMaterial* copyMaterial(Sg::kwFxMaterial* source) {
  if (source == nullptr) return nullptr;
  auto* copy = static_cast<Sg::kwFxMaterial*>(source->clone(1));
  if (copy == nullptr) return nullptr;
  // Fresh lists: the copy's state is its own.
  kwObjectRelease(copy->_renderState);
  // The new list comes from the copy's own memory pool. It replaces the pointer straight after the
  // old list is released, so nothing uses the old one in between.
  copy->_renderState = static_cast<Attrs::kwAttrList*>(Attrs::kwAttrList::getClassMetaSafe()->createInstance(copy->getMemoryPool()));
  kwObjectRelease(copy->_instanceAttrs);
  copy->_instanceAttrs =
      static_cast<Attrs::kwAttrListList*>(Attrs::kwAttrListList::getClassMetaSafe()->createInstance(copy->getMemoryPool()));
  // Both lists must be in place by now, since these calls work on the copy's instance attributes
  // and would otherwise reach the lists it had from the clone.
  copy->updateInstanceAttrs();
  copy->createInstanceAttrs();
  return copy;
}

namespace {

// Every kwDiffuseMaterial made (or loaded) is a DiffuseMaterial.
void instantiateDiffuseAsFramework() {
  // Passes the getter itself, not its result, so the DiffuseMaterial meta is asked for when the
  // function is called.
  Sg::kwDiffuseMaterial::getClassMetaSafe()->setInstantiateFunction(&DiffuseMaterial::getClassMetaSafe);
}

}  // namespace

// Relies on joining adjacent string literals, so the name must be a literal: "Eggs" gives
// "shaders-shared:/Eggs.fx". It expands to two registration arguments separated by a comma.
#define KW_SHADER(name) \
  kwOverride<kwStringMetaField>("_fxFilename", kwDefault("shaders-shared:/" name ".fx"), ::Sg::kwMarksMaterialDirty{}), \
      kwClassAttribute<kwDataInheritanceAttribute>{}
// Same default path as KW_SHADER, but a change reloads the effect instead of marking the material
// dirty. Use it just for classes derived from PyrewellBaseMaterial, because the callback ignores
// other objects.
#define KW_SYSTEM_SHADER(name)                                                                             \
  kwOverride<kwStringMetaField>("_fxFilename", kwDefault("shaders-shared:/" name ".fx"), kwReloadsEffect{}), \
      kwClassAttribute<kwDataInheritanceAttribute>{}

// BlendMaterial, ReflectiveMaterial and StandardMaterial are registered without a shader; their
// variants name one. A shader name need not match its class: FXAAMaterial uses "fxaa2" and
// DeferredLightMaterial uses "light".
KW_REGISTER_CLASS(BlendMaterial, KW_FIELDS_BlendMaterial)
KW_REGISTER_CLASS(BlendUnlitMaterial, KW_NO_FIELDS, KW_SHADER("BlendUnlit"))
KW_REGISTER_CLASS(BlendVertexLitMaterial, KW_NO_FIELDS, KW_SHADER("BlendVertexLit"))
KW_REGISTER_CLASS(BlendDiffuseMaterial, KW_NO_FIELDS, KW_SHADER("BlendDiffuse"))
KW_REGISTER_CLASS(BlendSpecularMaterial, KW_FIELDS_BlendSpecularMaterial, KW_SHADER("BlendSpecular"))
KW_REGISTER_CLASS(ReflectiveMaterial, KW_FIELDS_ReflectiveMaterial)
KW_REGISTER_CLASS(ReflectiveUnlitMaterial, KW_NO_FIELDS, KW_SHADER("ReflectiveUnlit"))
KW_REGISTER_CLASS(ReflectiveVertexLitMaterial, KW_NO_FIELDS, KW_SHADER("ReflectiveVertexLit"))
KW_REGISTER_CLASS(ReflectiveDiffuseMaterial, KW_NO_FIELDS, KW_SHADER("ReflectiveDiffuse"))
KW_REGISTER_CLASS(ReflectiveSpecularMaterial, KW_FIELDS_ReflectiveSpecularMaterial, KW_SHADER("ReflectiveSpecular"))
KW_REGISTER_CLASS(StandardMaterial, KW_FIELDS_StandardMaterial)
KW_REGISTER_CLASS(StandardUnlitMaterial, KW_NO_FIELDS, KW_SHADER("StandardUnlit"))
KW_REGISTER_CLASS(StandardVertexLitMaterial, KW_NO_FIELDS, KW_SHADER("StandardVertexLit"))
KW_REGISTER_CLASS(StandardDiffuseMaterial, KW_NO_FIELDS, KW_SHADER("StandardDiffuse"))
KW_REGISTER_CLASS(StandardSpecularMaterial, KW_FIELDS_StandardSpecularMaterial, KW_SHADER("StandardSpecular"))
KW_REGISTER_CLASS(StandardSpecularNormalMaterial, KW_FIELDS_StandardSpecularNormalMaterial, KW_SHADER("StandardSpecularNormal"))
KW_REGISTER_CLASS(StandardSpecularNormalAOMaterial, KW_FIELDS_StandardSpecularNormalAOMaterial, KW_SHADER("StandardSpecularNormalAO"))
KW_REGISTER_CLASS(StandardFresnelSpecularNormalMaterial, KW_NO_FIELDS, KW_SHADER("StandardFresnelSpecularNormal"))
KW_REGISTER_CLASS(StandardNormalMaterial, KW_FIELDS_StandardNormalMaterial, KW_SHADER("StandardNormal"))
KW_REGISTER_CLASS(StandardNormalAOMaterial, KW_FIELDS_StandardNormalAOMaterial, KW_SHADER("StandardNormalAO"))
KW_REGISTER_CLASS(StandardLightmappedMaterial, KW_NO_FIELDS, KW_SHADER("StandardLightmapped"))
KW_REGISTER_CLASS(OverdrawUnlitMaterial, KW_NO_FIELDS, KW_SHADER("OverdrawUnlit"))
KW_REGISTER_CLASS(EggsMaterial, KW_FIELDS_EggsMaterial, KW_SHADER("Eggs"))
KW_REGISTER_CLASS(MonochromeUnlitMaterial, KW_FIELDS_MonochromeUnlitMaterial, KW_SHADER("MonochromeUnlit"))
KW_REGISTER_CLASS(TrellisWipeParametersAttr, KW_FIELDS_TrellisWipeParametersAttr)
KW_REGISTER_CLASS(TrellisWipeMaterial, KW_FIELDS_TrellisWipeMaterial, KW_SHADER("TrellisWipe"))
KW_REGISTER_CLASS(TextureDensityMaterial, KW_NO_FIELDS, KW_SHADER("TextureDensity"))
KW_REGISTER_CLASS(PyrewellBaseMaterial, KW_NO_FIELDS, kwOverride<kwStringMetaField>("_fxFilename", kwReloadsEffect{},
                  kwFieldAttribute<FileDependencyAttribute>{},
                  kwFieldAttribute<InstalledExtensionAttribute>{[](InstalledExtensionAttribute* a) {
                    // The attribute's value includes the dot, unlike the "kwz" that reloadEffect
                    // passes to setExtension.
                    a->_value = kwStringRef(".kwz");
                  }}))
KW_REGISTER_CLASS(SystemGBufferMaterial, KW_NO_FIELDS, KW_SYSTEM_SHADER("gbuffer"))
KW_REGISTER_CLASS(FXAAMaterial, KW_NO_FIELDS, KW_SYSTEM_SHADER("fxaa2"))
KW_REGISTER_CLASS(DeferredAmbientMaterial, KW_NO_FIELDS, KW_SYSTEM_SHADER("DeferredAmbient"))
KW_REGISTER_CLASS(DeferredLightMaterial, KW_NO_FIELDS, KW_SYSTEM_SHADER("light"))
KW_REGISTER_CLASS(ScreenSpaceShadowMaterial, KW_NO_FIELDS, KW_SYSTEM_SHADER("screenSpaceShadow"))
KW_REGISTER_CLASS(SSAOMaterial, KW_FIELDS_SSAOMaterial, KW_SYSTEM_SHADER("SSAORev2"))
KW_REGISTER_CLASS(AOMaterial, KW_FIELDS_AOMaterial, KW_SYSTEM_SHADER("AO"))
KW_REGISTER_CLASS(BilateralBlurMaterial, KW_FIELDS_BilateralBlurMaterial, KW_SYSTEM_SHADER("7x7BilateralBlur"))
KW_REGISTER_CLASS(PyrewellBaseMaterialList, KW_NO_FIELDS, kwHolds<PyrewellBaseMaterial>{})
KW_REGISTER_CLASS(DiffuseMaterial, KW_NO_FIELDS, kwSaveAs<Sg::kwDiffuseMaterial>{},
                  kwOverride<kwStringMetaField>("_textureName_diffuse", ::Sg::kwMarksMaterialDirty{},
                                                kwFieldAttribute<FileDependencyAttribute>{},
                                                kwFieldAttribute<InstalledExtensionAttribute>{[](InstalledExtensionAttribute* a) {
                                                  a->_value = kwStringRef(".kwb");
                                                }}),
                  kwPostRegistration{&instantiateDiffuseAsFramework})
KW_REGISTER_CLASS(MaterialInfo, KW_FIELDS_MaterialInfo)

void kwRegisterFrameworkMaterials() {
  // The returned metas are dropped; the calls are made for their effect of bringing each class's
  // meta into being. The general classes stand before their variants.
  BlendMaterial::getClassMetaSafe();
  BlendUnlitMaterial::getClassMetaSafe();
  BlendVertexLitMaterial::getClassMetaSafe();
  BlendDiffuseMaterial::getClassMetaSafe();
  BlendSpecularMaterial::getClassMetaSafe();
  ReflectiveMaterial::getClassMetaSafe();
  ReflectiveUnlitMaterial::getClassMetaSafe();
  ReflectiveVertexLitMaterial::getClassMetaSafe();
  ReflectiveDiffuseMaterial::getClassMetaSafe();
  ReflectiveSpecularMaterial::getClassMetaSafe();
  StandardMaterial::getClassMetaSafe();
  StandardUnlitMaterial::getClassMetaSafe();
  StandardVertexLitMaterial::getClassMetaSafe();
  StandardDiffuseMaterial::getClassMetaSafe();
  StandardSpecularMaterial::getClassMetaSafe();
  StandardSpecularNormalMaterial::getClassMetaSafe();
  StandardSpecularNormalAOMaterial::getClassMetaSafe();
  StandardFresnelSpecularNormalMaterial::getClassMetaSafe();
  StandardNormalMaterial::getClassMetaSafe();
  StandardNormalAOMaterial::getClassMetaSafe();
  StandardLightmappedMaterial::getClassMetaSafe();
  OverdrawUnlitMaterial::getClassMetaSafe();
  EggsMaterial::getClassMetaSafe();
  TrellisMaterial::getClassMetaSafe();
  MonochromeUnlitMaterial::getClassMetaSafe();
  TrellisWipeMaterial::getClassMetaSafe();
  TextureDensityMaterial::getClassMetaSafe();
  PyrewellBaseMaterial::getClassMetaSafe();
  SystemGBufferMaterial::getClassMetaSafe();
  FXAAMaterial::getClassMetaSafe();
  DeferredAmbientMaterial::getClassMetaSafe();
  DeferredLightMaterial::getClassMetaSafe();
  ScreenSpaceShadowMaterial::getClassMetaSafe();
  SSAOMaterial::getClassMetaSafe();
  AOMaterial::getClassMetaSafe();
  BilateralBlurMaterial::getClassMetaSafe();
  PyrewellBaseMaterialList::getClassMetaSafe();
  // This class's registration also carries the step that redirects the instantiation of
  // kwDiffuseMaterial, so dropping the line could affect more than DiffuseMaterial itself.
  DiffuseMaterial::getClassMetaSafe();
  MaterialInfo::getClassMetaSafe();
}
