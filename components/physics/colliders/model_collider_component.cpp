/*
 * Finds the collision file that belongs to a collider and wraps its scene in a Bullet triangle
 * mesh. The path comes from getCollisionFileDependency, the scene from the directory of loaded
 * objects, and a strider feeds the scene's triangles to the shape. Shape and strider are made and
 * destroyed as a pair. When the path follows the entity's model component, adding or removing such
 * a component runs the whole build again.
 */
#include "components/physics/colliders/model_collider_component.h"

#include <cctype>
#include <string>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>

#include "components/model/model_component.h"
#include "components/physics/world/bullet_memory.h"
#include "components/physics/world/model_mesh_strider.h"
#include "components/physics/world/physics_interop.h"
#include "core/io/file_path.h"
#include "core/io/objects/object_directory.h"
#include "framework/systems/data_loading.h"
#include "render/model/model.h"
#include "render/scene/scene_nodes.h"

namespace {

void collisionFileFunction(Core::kwObject* self, Core::kwObject*) {
  // The meta function's form: the path is read through the operation.
  (void)static_cast<ModelColliderComponent*>(self)->getCollisionFileDependency();
}

void addModelColliderFunctions(Core::kwMetaObject* meta) {
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&collisionFileFunction)}};
  static const char* const names[] = {"getCollisionFileDependency", nullptr};
  meta->addMetaFunctions(records, names);
}

// Every ".kwz" of the text taken out, whatever its case.
std::string withoutKwz(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0';) {
    // The tests stop at the first mismatch, so a dot near the end never reads past the terminator.
    // Joined text is not scanned again: ".k.kwzwz" comes out as ".kwz".
    if (p[0] == '.' && std::tolower(static_cast<unsigned char>(p[1])) == 'k' &&
        std::tolower(static_cast<unsigned char>(p[2])) == 'w' && std::tolower(static_cast<unsigned char>(p[3])) == 'z') {
      p += 4;
      continue;
    }
    out += *p++;
  }
  return out;
}

}  // namespace

KW_REGISTER_CLASS(ModelColliderComponent, KW_FIELDS_ModelColliderComponent,
                  Core::kwClassStep{&addModelColliderFunctions})

Core::kwStringRef ModelColliderComponent::getCollisionFileDependency() const {
  if (getEntity() == nullptr) return Core::kwStringRef();
  if (_useModelComponentFilename) {
    if (auto* model = static_cast<ModelComponent*>(getComponent(ModelComponent::getClassMetaSafe()))) {
      const Core::kwStringRef path = model->getInstalledModelFilename();
      // A model component without a file name ends the search here; `_modelFilename` is the
      // fallback only when the entity has no model component.
      if (path.isEmpty()) return Core::kwStringRef();
      // With the suffix "_collision", "models:/crate.KWZ" becomes "models:/crate_collision.kwz".
      const std::string name = withoutKwz(path.c_str()) + _suffix.c_str() + ".kwz";
      return Core::kwStringRef(name.c_str());
    }
  }
  if (_modelFilename.isEmpty()) return Core::kwStringRef();
  Core::kwFilePath* path = Core::kwFilePath::instantiate(nullptr);
  if (path == nullptr) return Core::kwStringRef();
  Core::kwStringRef result;
  // Both calls return 0 on success; a failure in either leaves the result empty, and the path
  // object is still released below.
  if (path->set(_modelFilename.c_str()) == 0 && path->setExtension("kwz") == 0) result = Core::kwStringRef(path->getPath());
  Core::kwObjectRelease(path);
  return result;
}

bool ModelColliderComponent::followsModel(const Component* other) const {
  return _useModelComponentFilename && other != nullptr && other->isOfType(ModelComponent::getClassMetaSafe());
}

void ModelColliderComponent::onComponentAdded(Component* component) {
  if (followsModel(component) && isCreatedAndInitialized()) rebuild();
}

void ModelColliderComponent::onComponentRemoved(Component* component) {
  if (followsModel(component) && isCreatedAndInitialized()) rebuild();
}

void ModelColliderComponent::destroyCollisionShape() {
  // The shape reads the strider: the shape goes first.
  ColliderComponent::destroyCollisionShape();
  delete _meshStrider;
  _meshStrider = nullptr;
}

void ModelColliderComponent::createCollisionShape() {
  // Comes first so that each early return below leaves the collider with no shape instead of an
  // outdated one.
  destroyCollisionShape();
  const Core::kwStringRef path = getCollisionFileDependency();
  Sg::kwNode* scene = nullptr;
  if (!path.isEmpty()) {
    if (Core::kwObjectDirectory* directory = findObjectDirectory(path.c_str())) {
      auto* info = static_cast<Sg::kwSceneInfo*>(directory->getObjectByType(Sg::kwSceneInfo::getClassMetaSafe(), 0));
      if (info != nullptr) scene = info->_sceneGraph;
    }
  }
  if (scene == nullptr) return;
  auto* model = Render::kwModel::instantiateFromPool(getMemoryPool());
  if (model == nullptr) return;
  model->setNode(scene);
  installBulletAllocator();
  auto* strider = new ModelMeshStrider();
  strider->setModel(model);
  Core::kwObjectRelease(model);
  // A tree over no triangles cannot be built: no shape then.
  if (strider->getTriangleCount() == 0) {
    delete strider;
    return;
  }
  _meshStrider = strider;
  auto* shape = new btBvhTriangleMeshShape(strider, true, true);
  const Math::kwVec3f s = getWorldScale();
  const float p = PhysicsInteropt::_scale;
  // Scaling goes on the shape and leaves the model's vertices alone: a physics scale of 0.01 and a
  // world scale of 2 give 0.02 on that axis. Bullet rebuilds the tree for the new size.
  shape->setLocalScaling(btVector3(p * s.x, p * s.y, p * s.z));
  _collisionShape = shape;
}
