/*
 * Turns a model file's already loaded scene into something an entity can draw, and keeps it in
 * step with that entity. setModel is the centre: initialising and a finished asset update both go
 * through it, and it detaches the old scene, finds the new one by path, puts the entity's own top
 * above it and adds the model to the render layer. The update calls then reapply dirty materials
 * and copy the entity's world matrix. _addedToRenderer is shared by the enable, disable and
 * scene-changing paths, which test it so that adds and removes stay paired. The tint, shader and
 * time settings live on nodes of the render model, so they need one to exist first.
 */
#include "components/model/model_component.h"

#include "components/animation/animation_component.h"

#include "components/model/model_component_bindings.h"
#include "components/model/model_shader_parameter_attr.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "core/io/file_path.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/hash.h"
#include "framework/app/framework.h"
#include "framework/entity/entity.h"
#include "framework/level/level.h"
#include "framework/memory/memory_system.h"
#include "framework/registration/framework_classes.h"
#include "framework/systems/data_loading.h"
#include "framework/systems/kilnworks_systems.h"
#include "framework/systems/render_layer.h"
#include "framework/systems_level/level_systems.h"
#include "render/anim/skeleton.h"
#include "render/attrs/state_attrs.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"

KW_REGISTER_CLASS(ModelComponent, KW_FIELDS_ModelComponent)
KW_REGISTER_CLASS(ModelChangedMessage, KW_FIELDS_ModelChangedMessage)
KW_REGISTER_CLASS(MaterialNodeList, KW_NO_FIELDS, Core::kwHolds<Sg::kwFxMaterialNode>{})
KW_REGISTER_CLASS(MaterialSlotAssignment, KW_FIELDS_MaterialSlotAssignment)
KW_REGISTER_CLASS(MaterialSlotAssignmentList, KW_NO_FIELDS, Core::kwHolds<MaterialSlotAssignment>{})

namespace {

// The model's transform node, made on first use.
Sg::kwModelNode* modelNodeOf(Render::kwModel* model) {
  // Callers get null for a missing model, a full pool, or a transform of another class, and treat
  // all three as "no node". The type test is what makes the cast below valid.
  if (model == nullptr) return nullptr;
  if (model->_transform == nullptr) model->_transform = Sg::kwModelNode::instantiateFromPool(model->getMemoryPool());
  if (model->_transform == nullptr || !model->_transform->isOfType(Sg::kwModelNode::getClassMetaSafe())) return nullptr;
  return static_cast<Sg::kwModelNode*>(model->_transform);
}

}  // namespace

// Also installs the animation component classes, so a caller of this function gets both sets from
// one call.
void installModelComponentClasses() {
  installFrameworkClass("ModelComponent", &ModelComponent::getClassMetaSafe);
  installFrameworkClass("ModelChangedMessage", &ModelChangedMessage::getClassMetaSafe);
  installFrameworkClass("ModelComponentShaderParameterAttr", &ModelComponentShaderParameterAttr::getClassMetaSafe);
  installFrameworkClass("ModelComponentBindings", &ModelComponentBindings::getClassMetaSafe);
  installFrameworkClass("MaterialNodeList", &MaterialNodeList::getClassMetaSafe);
  installFrameworkClass("MaterialSlotAssignment", &MaterialSlotAssignment::getClassMetaSafe);
  installFrameworkClass("MaterialSlotAssignmentList", &MaterialSlotAssignmentList::getClassMetaSafe);
  installAnimationComponentClasses();
}

// The entity's own pieces go before the render model, and the base class is released last, while
// this class no longer holds any counted reference.
void ModelComponent::userRelease() {
  releaseInstance();
  Core::kwObjectReleaseAndClear(_model);
  Component::userRelease();
}

// Both material lists are dropped together, which keeps the rule that they exist as a pair. The
// render model and its scene are left alone, so callers that want the picture gone also call
// setNode(nullptr).
void ModelComponent::releaseInstance() {
  Core::kwObjectReleaseAndClear(_actor);
  Core::kwObjectReleaseAndClear(_materialNodes);
  Core::kwObjectReleaseAndClear(_materialNodeSourceHandles);
}

bool ModelComponent::isStaticEntity() const {
  const Entity* entity = getEntity();
  return entity != nullptr && entity->getFlag(kEntityStatic);
}

// Every condition must hold: a static entity, a level, and an active light-mapped system in it.
// Without a level the component draws its model normally.
bool ModelComponent::isStaticLightMapped() const {
  if (!isStaticEntity()) return false;
  const Level* level = getLevel();
  return level != nullptr && level->_lightMappedModelSystem != nullptr && level->_lightMappedModelSystem->_isActive;
}

// Neither this nor removeFromRenderer tests the flag itself; the caller must check
// _addedToRenderer first, or the layer is asked to add the same model twice.
void ModelComponent::addToRenderer() {
  _addedToRenderer = true;
  getRenderLayer().addModel(_model);
}

void ModelComponent::removeFromRenderer() {
  _addedToRenderer = false;
  getRenderLayer().removeModel(_model);
}

Core::kwStringRef ModelComponent::getInstalledModelFilename() const {
  if (_modelFilename.isEmpty()) return Core::kwStringRef();
  Core::kwFilePath* path = Core::kwFilePath::instantiate(nullptr);
  if (path == nullptr) return Core::kwStringRef();
  Core::kwStringRef result;
  // Both path calls report success as 0. If either fails the result stays empty, which setModel
  // treats like an unset file name.
  if (path->set(_modelFilename.c_str()) == 0 && path->setExtension("kwz") == 0) result = Core::kwStringRef(path->getPath());
  Core::kwObjectRelease(path);
  return result;
}

// A model file no level loaded: the entities on it draw nothing. Said once
// a path, however many components name it.
static void warnModelNotLoaded(const char* path) {
  // Lives as long as the program and is keyed by the full path, although the message prints at
  // most 300 characters of it.
  static std::unordered_set<std::string> warned;
  if (!warned.insert(path).second) return;
  Core::kwReportWarning("ModelComponent: the model file '%.300s' is not loaded (no level names it as a dependency); "
                        "the entities on it draw nothing.",
                        path);
}

// The old scene is always let go first, so any early return below leaves the component with its
// new file name but no scene, outside the renderer, and with no message sent.
void ModelComponent::setModel(const char* name, bool reapplyAssignments) {
  if (_model == nullptr) _model = Render::kwModel::instantiateFromPool(getMemoryPool());
  if (_model == nullptr) return;
  if (_addedToRenderer) removeFromRenderer();
  _model->setNode(nullptr);
  // Runs after the removal above, so _addedToRenderer is false here and only the flags and class
  // are written; the model is not put back with an empty scene.
  applyModelSettings();
  releaseInstance();
  // The name may point into _modelFilename itself, as it does from onInitialize and
  // onPostAssetUpdate. Holding the text in its own reference first keeps it valid while the field
  // is assigned.
  const Core::kwStringRef keep(name != nullptr ? name : "");
  _modelFilename = keep;
  const Core::kwStringRef path = getInstalledModelFilename();
  if (path.isEmpty() || isStaticLightMapped()) return;
  Core::kwObjectDirectory* directory = findObjectDirectory(path.c_str());
  if (directory == nullptr) {
    warnModelNotLoaded(path.c_str());
    return;
  }
  auto* info = static_cast<Sg::kwSceneInfo*>(directory->getObjectByType(Sg::kwSceneInfo::getClassMetaSafe(), 0));
  if (info == nullptr || info->_sceneGraph == nullptr) return;
  Sg::kwNode* scene = info->_sceneGraph;
  bool changed = false;
  Sg::kwNode* root = nullptr;  // counted
  // Cleared before any node is built, because both buildInstanceScene and the attach below can set
  // it, and a leftover true would reject a good scene.
  _instanceIncomplete = false;
  if (scene->isOfType(Sg::kwGroup::getClassMetaSafe())) {
    root = buildInstanceScene(scene, changed);
  } else {
    // Takes a reference so that root is counted on both branches and the releases below balance.
    Core::kwObjectAddRef(scene);
    root = scene;
  }
  if (root == scene) {
    // Nothing of the entity's own: a group of the model's own above it.
    Core::kwObjectRelease(root);
    // Gives back the reference on the shared scene before root is pointed at the new group. If the
    // group cannot be made, root becomes null and the check below gives up.
    auto* group = Sg::kwGroup::instantiateFromPool(getMemoryPool());
    root = group;
    if (group != nullptr) attach(group, scene);
  }
  // A top that could not be made whole (a full pool) is not taken: the
  // component shows no model, and keeps nothing of it.
  if (root == nullptr || _instanceIncomplete) {
    Core::kwObjectRelease(root);
    releaseInstance();
    return;
  }
  const bool taken = _model->setNode(root);
  Core::kwObjectRelease(root);
  if (!taken) {
    releaseInstance();
    return;
  }
  startKeyframeTime(_model->_scene);
  // Assignments retarget material copies only, so they are skipped when this build made none.
  if (reapplyAssignments && changed) reloadMaterialAssignments();
  // Without the shader attribute the model is not shown at all: the scene just taken is detached
  // again and the entity's own pieces are dropped.
  if (!updateShaderParameters()) {
    _model->setNode(nullptr);
    releaseInstance();
    return;
  }
  // A disabled component still takes the scene but stays out of the renderer; onEnabled adds it
  // later.
  if (getEnabled() && !_addedToRenderer) addToRenderer();
  if (getEntity() != nullptr) {
    updateModelTransform();
    auto* message = ModelChangedMessage::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdTemporary));
    if (message != nullptr) {
      // Despite its name the field holds this component, not the render model, and it is
      // uncounted, so a receiver that keeps it must manage its lifetime itself.
      message->_model = this;
      sendMessage(message);
      Core::kwObjectRelease(message);
    }
  }
}

void ModelComponent::updateModelTransform() {
  const Entity* entity = getEntity();
  Sg::kwModelNode* node = entity != nullptr ? modelNodeOf(_model) : nullptr;
  if (node != nullptr) entity->getTransform(node->_matrix, TES_WORLD);
}

void ModelComponent::applyModelSettings() {
  if (_model == nullptr) return;
  // kOn casts even for static entities, kOff never does, and kAuto casts only when there is an
  // entity and it is not static. The result is bit 0 of the model's flags; the other bits are
  // preserved.
  const bool casts = _castShadows == kOn || (_castShadows == kAuto && getEntity() != nullptr && !isStaticEntity());
  _model->_flags = casts ? (_model->_flags | 1u) : (_model->_flags & ~1u);
  _model->_class = _modelClass;
  if (_addedToRenderer) {
    removeFromRenderer();
    addToRenderer();
  }
}

bool ModelComponent::updateShaderParameters() {
  Sg::kwModelNode* node = modelNodeOf(_model);
  if (node == nullptr || node->_attributes == nullptr) return false;
  ModelComponentShaderParameterAttr* attr = nullptr;
  for (int i = 0; i < node->_attributes->getCount() && attr == nullptr; ++i) {
    Attrs::kwAttr* a = node->_attributes->getAt(i);
    // Compares the exact class, so an attribute of a derived class does not count, and only unit 0
    // is considered.
    if (a != nullptr && a->getMeta() == ModelComponentShaderParameterAttr::getClassMetaSafe() && a->_cachedUnitID == 0) {
      attr = static_cast<ModelComponentShaderParameterAttr*>(a);
    }
  }
  if (attr == nullptr) {
    attr = ModelComponentShaderParameterAttr::instantiateFromPool(_model->getMemoryPool());
    if (attr == nullptr) return false;
    attr->_cachedUnitID = 0;
    const bool added = node->_attributes->append(attr) == 0;
    Core::kwObjectRelease(attr);  // the list holds it, or it is gone
    if (!added) return false;
  }
  attr->_readOnlyCopy = true;
  // A snapshot taken at this call: a later change of the entity's static flag shows only when this
  // runs again, as it does in each setModel that gets this far.
  attr->_staticEntity = isStaticEntity();
  return true;
}

void ModelComponent::onInitialize() { setModel(_modelFilename.c_str(), true); }

// Out of the renderer first, then the scene, then the entity's own pieces, so the layer never
// holds a model being taken apart. The render model and the file name stay, ready for another
// onInitialize.
void ModelComponent::onDeinitialize() {
  if (_addedToRenderer) removeFromRenderer();
  if (_model != nullptr) _model->setNode(nullptr);
  releaseInstance();
}

void ModelComponent::onEnabled() {
  // The flag test makes repeated calls harmless, which matters because onScreenEnter comes here
  // too. The model may still be without a scene at this point.
  if (!_addedToRenderer && _model != nullptr && !isStaticLightMapped()) addToRenderer();
}

void ModelComponent::onDisabled() {
  if (_addedToRenderer) removeFromRenderer();
}

void ModelComponent::onUpdate(float) {
  // The flag starts out true, so the first update after construction applies the assignments even
  // if nobody has marked them.
  if (_dirtyMaterialSlots) reloadMaterialAssignments();
  updateModelTransform();
}

void ModelComponent::onSystemUpdate(float) {
  if (_dirtyMaterialSlots) reloadMaterialAssignments();
  updateModelTransform();
}

// First half of a reload: lets go of the scene when the changed asset is this component's file,
// compared by path hash. onPostAssetUpdate makes the same tests and takes the file again.
// Light-mapped static entities hold no scene, so both halves skip them.
void ModelComponent::onPreAssetUpdate(const char* assetPath) {
  if (_modelFilename.isEmpty() || assetPath == nullptr) return;
  if (Core::kwHashFilePath(getInstalledModelFilename().c_str()) != Core::kwHashFilePath(assetPath)) return;
  if (isStaticLightMapped()) return;
  if (_addedToRenderer) removeFromRenderer();
  if (_model != nullptr) _model->setNode(nullptr);
  releaseInstance();
}

void ModelComponent::onPostAssetUpdate(const char* assetPath) {
  if (_modelFilename.isEmpty() || assetPath == nullptr) return;
  if (Core::kwHashFilePath(getInstalledModelFilename().c_str()) != Core::kwHashFilePath(assetPath)) return;
  if (isStaticLightMapped()) return;
  setModel(_modelFilename.c_str(), true);
}

// The bound of the shared scene (below the model's own group).
static const Math::kwAABox* sceneBoxOf(const Render::kwModel* model) {
  if (model == nullptr || model->_scene == nullptr) return nullptr;
  const Sg::kwNode* node = model->_scene;
  // Looks one level down only. For a plain scene, setModel puts a new group without a bound on
  // top, so the box comes from its first child, the shared scene.
  if (node->_bound == nullptr && node->isOfType(Sg::kwGroup::getClassMetaSafe())) {
    const auto* group = static_cast<const Sg::kwGroup*>(node);
    if (group->getChildCount() > 0 && group->getChild(0) != nullptr) node = group->getChild(0);
  }
  if (node->_bound == nullptr || !node->_bound->isOfType(Math::kwAABox::getClassMetaSafe())) return nullptr;
  return static_cast<const Math::kwAABox*>(node->_bound);
}

void ModelComponent::onComputeBounds(Math::kwVec3f& min, Math::kwVec3f& max, ComputeBoundPriorities& priority) {
  // A box already given with a higher priority than the default wins. On either early return, min,
  // max and priority are left as they came in.
  if (priority > kDefaultPriority) return;
  const Math::kwAABox* box = sceneBoxOf(_model);
  if (box == nullptr) return;
  min = box->_min;
  max = box->_max;
  priority = kModelComponentPriority;
}

Math::kwAABox* ModelComponent::getBoundingAABox() const {
  auto* out = Math::kwAABox::instantiateFromPool(getMemoryPool());
  if (out == nullptr) return nullptr;
  if (const Math::kwAABox* box = sceneBoxOf(_model)) {
    out->_min = box->_min;
    out->_max = box->_max;
  }
  return out;
}

// Returns a borrowed pointer, owned by the node's attribute list. Unlike the shader attribute
// search, a derived colour class is accepted. Null means there is no node or the pool is full.
Attrs::kwColorAttr* ModelComponent::colorAttr() {
  Sg::kwModelNode* node = modelNodeOf(_model);
  if (node == nullptr || node->_attributes == nullptr) return nullptr;
  for (int i = 0; i < node->_attributes->getCount(); ++i) {
    Attrs::kwAttr* a = node->_attributes->getAt(i);
    if (a != nullptr && a->isOfType(Attrs::kwColorAttr::getClassMetaSafe()) && a->_cachedUnitID == 0) {
      return static_cast<Attrs::kwColorAttr*>(a);
    }
  }
  auto* attr = Attrs::kwColorAttr::instantiateFromPool(_model->getMemoryPool());
  if (attr == nullptr) return nullptr;
  attr->_cachedUnitID = 0;
  const bool added = node->_attributes->append(attr) == 0;
  Core::kwObjectRelease(attr);  // the list holds it, or it is gone
  return added ? attr : nullptr;
}

void ModelComponent::setColor(const Math::kwVec4f& color) {
  if (Attrs::kwColorAttr* attr = colorAttr()) attr->_color = color;
}

Math::kwVec4f ModelComponent::getColor() {
  const Attrs::kwColorAttr* attr = colorAttr();
  return attr != nullptr ? attr->_color : Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void ModelComponent::setColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // About 1/255, mapping bytes to the 0 to 1 range: 255 gives 1.0 and 51 gives 0.2.
  constexpr float k = 0.003921569f;
  setColor(Math::kwVec4f(r * k, g * k, b * k, a * k));
}

namespace {

Sg::kwNode* findNamed(Sg::kwNode* root, const char* name) {
  if (root == nullptr || name == nullptr) return nullptr;
  std::unordered_set<const Sg::kwNode*> seen;
  std::vector<Sg::kwNode*> stack{root};
  while (!stack.empty()) {
    Sg::kwNode* node = stack.back();
    stack.pop_back();
    // A subtree shared by several parents is searched once, and a cycle cannot loop forever.
    if (node == nullptr || !seen.insert(node).second) continue;
    if (Core::kwStricmp(node->getName().c_str(), name) == 0) return node;
    if (node->isOfType(Sg::kwGroup::getClassMetaSafe())) {
      auto* group = static_cast<Sg::kwGroup*>(node);
      // Pushed last to first so the first child is popped first: children A and B go on as B, A,
      // and all of A's subtree is searched before B.
      for (int i = group->getChildCount() - 1; i >= 0; --i) stack.push_back(group->getChild(i));
    }
  }
  return nullptr;
}

// Walks from the node up its first parents to the model's scene, taking
// in every transform's matrix (row vectors: the node's own first).
void composeNodes(Math::kwMatrix44f& m, const Sg::kwNode* node, const Sg::kwNode* scene) {
  // Guards against a loop among the parents. The matrix passed in is the starting point: with a
  // node transform N below P, an identity input ends as N times P. The scene's own transform is
  // included before the walk stops.
  std::unordered_set<const Sg::kwNode*> seen;
  while (node != nullptr && seen.insert(node).second) {
    if (node->isOfType(Sg::kwTransform::getClassMetaSafe())) {
      Math::kwMatrix44f out;
      out.multiply(m, static_cast<const Sg::kwTransform*>(node)->_m);
      m = out;
    }
    if (node == scene || node->getParentCount() == 0) break;
    node = node->getParent(0);
  }
}

// The space's matrix after the node's own.
void composeSpace(Math::kwMatrix44f& m, const Entity* entity, TransformEvaluationSpace space) {
  // Any space other than local or parent is evaluated as world.
  if (entity == nullptr || space == TES_LOCAL) return;
  Math::kwMatrix44f outer;
  entity->getTransform(outer, space == TES_PARENT ? TES_PARENT : TES_WORLD);
  Math::kwMatrix44f out;
  out.multiply(m, outer);
  m = out;
}

}  // namespace

bool ModelComponent::tryGetNodeTransform(Math::kwMatrix44f& m, const char* nodeName,
                                         TransformEvaluationSpace space) const {
  m.makeIdentity();
  const Sg::kwNode* scene = _model != nullptr ? _model->_scene : nullptr;
  const Sg::kwNode* node = nodeName != nullptr ? findNamed(const_cast<Sg::kwNode*>(scene), nodeName) : nullptr;
  composeNodes(m, node, scene);
  composeSpace(m, getEntity(), space);
  return node != nullptr;
}

bool ModelComponent::tryGetBoneTransform(Math::kwMatrix44f& m, const char* boneName,
                                         TransformEvaluationSpace space) const {
  m.makeIdentity();
  // The bone's current matrix in its actor's space: the bone is looked up in
  // the skeleton of the actor's animation system (below its matrix count).
  bool found = false;
  const Anim::kwAnimationSystem2* system = _actor != nullptr ? _actor->_animationSystem : nullptr;
  const Anim::kwSkeleton2* skeleton = system != nullptr ? system->getSkeleton() : nullptr;
  if (skeleton != nullptr && boneName != nullptr && system->getBoneMatrices() != nullptr) {
    const int index = skeleton->getBoneIndex(boneName);
    // The skeleton may know more bones than the animation system has matrices for, so the index is
    // checked against the matrix count too.
    if (index >= 0 && index < system->getBoneMatrixCount()) {
      m = system->getBoneMatrices()[index];
      found = true;
    }
  }
  // Also runs when the bone was not found, so on false the matrix still carries the transforms
  // from the actor up to the scene, followed by the space's matrix.
  composeNodes(m, _actor, _model != nullptr ? _model->_scene : nullptr);
  composeSpace(m, getEntity(), space);
  return found;
}

namespace {

// Whether a scene holds a node that moves with the walk's time (looked at
// once per model, at most kMostNodes visits: shared subtrees count again).
bool movesWithTime(const Sg::kwNode* node, int& budget) {
  // The budget is shared by the whole recursion. Starting from 4096, the 4096th visit still counts
  // and the next returns false, so a very large scene may be taken as one that does not move.
  if (node == nullptr || --budget < 0) return false;
  if (node->isOfType(Sg::kwTimeTransform::getClassMetaSafe())) return true;
  if (node->isOfType(Sg::kwTransform::getClassMetaSafe())) {
    const auto* transform = static_cast<const Sg::kwTransform*>(node);
    if (transform->_transformInput != nullptr || transform->_transformInput3 != nullptr) return true;
  }
  if (!node->isOfType(Sg::kwGroup::getClassMetaSafe())) return false;
  const auto* group = static_cast<const Sg::kwGroup*>(node);
  for (int i = 0; i < group->getChildCount(); ++i) {
    if (movesWithTime(group->getChild(i), budget)) return true;
  }
  return false;
}

constexpr int kMostNodes = 4096;

}  // namespace

void ModelComponent::startKeyframeTime(const Sg::kwNode* scene) {
  const KilnworksSystems* systems = KilnworksSystems::findInstance();
  int budget = kMostNodes;
  if (_model == nullptr || systems == nullptr || !movesWithTime(scene, budget)) return;
  auto* time = _model->getExtraNode<Sg::kwTimeTransform>();
  // Scale 0 is how setTimeSeconds pins a moment, and that moment survives a change of scene.
  if (time == nullptr || time->_scale == 0.0f) return;
  // The engine time passes draw this frame with, less the frame's own step.
  const float step = Framework::frameTime != nullptr ? Framework::frameTime->_secondsDelta : 0.0f;
  time->_scale = 1.0f;
  // With the engine time at 10 s and a step of 0.05 s the bias is -9.95, so this frame shows the
  // animation at 0.05 s.
  time->_bias = -Core::kwTimeArithmetic::subtractSeconds(systems->_time, step, true);
}

void ModelComponent::setTimeSeconds(float seconds) {
  if (_model == nullptr) return;
  if (auto* time = _model->getExtraNode<Sg::kwTimeTransform>()) {
    // Scale 0 removes the running time and leaves only the bias: 2.5 shows second 2.5 on every
    // frame until another call changes it.
    time->_scale = 0.0f;
    time->_bias = seconds;
  }
}
