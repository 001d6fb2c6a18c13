#include "components/model/model_component_bindings.h"

#include "components/model/model_component.h"
#include "core/object/handles/object_handle_manager.h"
#include "framework/bindings/native_arguments.h"
#include "script/bindings/binding_support.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

ModelComponent* model(DotNet::DotNetMethodCall* call) { return thisOf<ModelComponent>(call); }

// The handle of an object (an empty handle for null).
Core::kwHandle handleOf(Core::kwObject* object) {
  Core::kwHandle handle;
  if (object != nullptr) {
    if (auto* manager = Core::kwObjectHandleManager::getInstance()) {
      manager->getHandleForObject(handle, object);
      if (handle.getObject() != object) manager->addRuntime(handle, object);
    }
  }
  return handle;
}

int nodeTransform(DotNet::DotNetMethodCall* call, DotNet::DotNetData* result, bool bone, bool spaceGiven) {
  ModelComponent* m = model(call);
  auto* out = objectOf<Matrix44>(call, 1);
  const char* name = textOf(call, 2);
  if (m == nullptr || out == nullptr || name == nullptr) return returnBool(result, false);
  const auto space = spaceGiven ? static_cast<TransformEvaluationSpace>(intOf(call, 3)) : TES_WORLD;
  const bool found = bone ? m->tryGetBoneTransform(out->_storage, name, space)
                          : m->tryGetNodeTransform(out->_storage, name, space);
  return returnBool(result, found);
}

constexpr NativeEntry kModelEntries[] = {
    KW_NATIVE("onInitializeWrapped", {
      if (ModelComponent* m = model(call)) m->onInitialize();
      return returnNone();
    }),
    KW_NATIVE("onDeinitializeWrapped", {
      if (ModelComponent* m = model(call)) m->onDeinitialize();
      return returnNone();
    }),
    KW_NATIVE("updateModelTransformWrapped", {
      if (ModelComponent* m = model(call)) m->updateModelTransform();
      return returnNone();
    }),
    KW_NATIVE("onUpdateWrapped", {
      if (ModelComponent* m = model(call)) m->onUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onSystemUpdateWrapped", {
      if (ModelComponent* m = model(call)) m->onSystemUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onScreenEnterWrapped", {
      if (ModelComponent* m = model(call)) m->onScreenEnter();
      return returnNone();
    }),
    KW_NATIVE("onScreenExitWrapped", {
      if (ModelComponent* m = model(call)) m->onScreenExit();
      return returnNone();
    }),
    KW_NATIVE("onEnabledWrapped", {
      if (ModelComponent* m = model(call)) m->onEnabled();
      return returnNone();
    }),
    KW_NATIVE("onDisabledWrapped", {
      if (ModelComponent* m = model(call)) m->onDisabled();
      return returnNone();
    }),
    KW_NATIVE("getInstalledModelFilenameWrapped", {
      ModelComponent* m = model(call);
      return returnName(result, m != nullptr ? m->getInstalledModelFilename() : Core::kwStringRef());
    }),
    KW_NATIVE("setModelWrapped", {
      const char* name = textOf(call, 1);
      if (ModelComponent* m = model(call)) m->setModel(name != nullptr ? name : "", true);
      return returnNone();
    }),
    KW_NATIVE("getBoundingAABoxWrapped", {
      ModelComponent* m = model(call);
      return m != nullptr ? returnCreated(result, m->getBoundingAABox()) : returnObject(result, nullptr);
    }),
    KW_NATIVE("setMaterialOverrideWrapped", {
      if (ModelComponent* m = model(call)) m->setMaterialOverride(handleOf(objectOf(call, 1)), handleOf(objectOf(call, 2)));
      return returnNone();
    }),
    KW_NATIVE("clearMaterialOverridesWrapped", {
      if (ModelComponent* m = model(call)) m->clearMaterialOverrides();
      return returnNone();
    }),
    KW_NATIVE("reloadMaterialAssignmentsWrapped", {
      if (ModelComponent* m = model(call)) m->reloadMaterialAssignments();
      return returnNone();
    }),
    KW_NATIVE("setTimeSecondsWrapped", {
      if (ModelComponent* m = model(call)) m->setTimeSeconds(floatOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("setColorWrapped", {
      auto* v = objectOf<Vector4>(call, 1);
      if (ModelComponent* m = model(call); m != nullptr && v != nullptr) m->setColor(v->_storage);
      return returnNone();
    }),
    KW_NATIVE("setColorWrapped1", {
      auto* c = objectOf<Color>(call, 1);
      if (ModelComponent* m = model(call); m != nullptr && c != nullptr) {
        m->setColor(c->_storage.r, c->_storage.g, c->_storage.b, c->_storage.a);
      }
      return returnNone();
    }),
    KW_NATIVE("getColorWrapped", {
      ModelComponent* m = model(call);
      DotNetPools* pools = DotNetPools::findInstance();
      Vector4Const* made = m != nullptr && pools != nullptr ? pools->allocateVector4Const() : nullptr;
      if (made != nullptr) made->_storage = m->getColor();
      return returnCreated(result, made);
    }),
    KW_NATIVE("tryGetNodeTransformWrapped", { return nodeTransform(call, result, false, false); }),
    KW_NATIVE("tryGetNodeTransformWrapped1", { return nodeTransform(call, result, false, true); }),
    KW_NATIVE("tryGetBoneTransformWrapped", { return nodeTransform(call, result, true, false); }),
    KW_NATIVE("tryGetBoneTransformWrapped1", { return nodeTransform(call, result, true, true); }),
    KW_NATIVE("get_ModelFilename", {
      ModelComponent* m = model(call);
      return returnName(result, m != nullptr ? m->_modelFilename : Core::kwStringRef());
    }),
    KW_NATIVE("get_Model", {
      ModelComponent* m = model(call);
      return returnObject(result, m != nullptr ? m->_model : nullptr);
    }),
    KW_NATIVE("set_Model", {
      ModelComponent* m = model(call);
      auto* given = objectOf<Render::kwModel>(call, 1);
      if (m != nullptr) {
        Core::kwObjectAddRef(given);
        Core::kwObjectRelease(m->_model);
        m->_model = given;
      }
      return returnNone();
    }),
    KW_NATIVE("get_Actor", {
      ModelComponent* m = model(call);
      return returnObject(result, m != nullptr ? m->_actor : nullptr);
    }),
    KW_NATIVE("get_MaterialAssignments", {
      ModelComponent* m = model(call);
      return returnObject(result, m != nullptr ? m->_materialAssignments.getObject() : nullptr);
    }),
    KW_NATIVE("set_MaterialAssignments", {
      if (ModelComponent* m = model(call)) {
        m->_materialAssignments = handleOf(objectOf(call, 1));
        m->reloadMaterialAssignments();
      }
      return returnNone();
    }),
    KW_NATIVE("get_DirtyMaterialSlots", {
      ModelComponent* m = model(call);
      return returnBool(result, m != nullptr && m->_dirtyMaterialSlots);
    }),
    KW_NATIVE("set_DirtyMaterialSlots", {
      if (ModelComponent* m = model(call)) m->_dirtyMaterialSlots = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_ModelClass", {
      ModelComponent* m = model(call);
      return returnName(result, m != nullptr ? m->_modelClass : Core::kwStringRef());
    }),
    KW_NATIVE("set_ModelClass", {
      const char* text = textOf(call, 1);
      if (ModelComponent* m = model(call)) {
        m->_modelClass = Core::kwStringRef(text != nullptr ? text : "");
        m->applyModelSettings();
      }
      return returnNone();
    }),
    KW_NATIVE("get_CastShadows", {
      ModelComponent* m = model(call);
      return returnInt(result, m != nullptr ? m->_castShadows : 0);
    }),
    KW_NATIVE("set_CastShadows", {
      if (ModelComponent* m = model(call)) {
        m->_castShadows = intOf(call, 1);
        m->applyModelSettings();
      }
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kModelNatives, "ModelComponentBindings", kModelEntries);

}  // namespace

KW_REGISTER_CLASS(ModelComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kModelNatives),
                  KW_BINDING_BINDS(ModelComponent, ModelComponentBindings))
