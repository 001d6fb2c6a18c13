/*
 * Delivers messages to an entity's components and provides its picking, tag, printing and
 * transform operations. A message's class name becomes a method name, which invokeComponentMethod
 * looks up on the initialized, enabled components during a guarded ComponentWalk; 0 means handled
 * and 1 means not. Printing first collects the whole text recursively, then hands it to a string
 * or to the engine's output. The transform operations forward to the transform component and,
 * without one, do nothing or return a neutral value. World position is the exception, as it is
 * composed along the parent chain.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "components/input/input_services.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/report.h"
#include "framework/entity/entity.h"
#include "framework/entity/entity_walk.h"
#include "framework/entity/tags/entity_tag.h"
#include "scripting/component/dotnet_component.h"

using Math::kwVec3f;

// ---- Messages ----

int Entity::dispatchMessage(Core::kwObject* message, bool query) {
  if (message == nullptr || message->getMeta() == nullptr) return 1;
  const char* className = message->getMeta()->getName().c_str();
  const char* dot = std::strrchr(className, '.');
  const char* last = dot != nullptr ? dot + 1 : className;
  char method[256];
  // Only the part after the last dot counts: a class named Game.Messages.Hit gives onHit. Classes
  // with the same last part therefore share a method name, and names too long for the buffer are
  // cut to 255 characters.
  std::snprintf(method, sizeof(method), "on%s", last);
  const int result = invokeComponentMethod(message, method, query);
  // Runs after the specific handler, and its result is dropped, so an entity that handles a
  // message only through onAnyMessage still returns 1. A query skips it because it would run the
  // handlers.
  if (!query) invokeComponentMethod(message, "onAnyMessage", false);
  return result;
}

int Entity::handleMessage(Core::kwObject* message) { return dispatchMessage(message, false); }

bool Entity::respondsToMessage(Core::kwObject* message) { return dispatchMessage(message, true) == 0; }

int Entity::invokeComponentMethod(Core::kwObject* message, const char* name, bool query) {
  if (name == nullptr) return 1;
  const bool any = std::strcmp(name, "onAnyMessage") == 0;
  const Core::kwName key(name);
  const Core::kwMetaObject* messageClass = message != nullptr ? message->getMeta() : nullptr;
  int result = 1;
  // Keeps the entity alive if a handler drops the last other reference to it. Declared before the
  // walk, it is destroyed after it, so the walk can still finish its table while the entity
  // exists.
  Core::kwSmartPointer<Entity> hold(this);
  ComponentWalk walk(_components);
  bool stopped = false;
  walk.forEach([&](Component* component) {
    // forEach has no early exit, so stopped turns the remaining calls into no-ops. Only a query
    // sets it; a delivered message goes on to the other components even after one has handled it.
    if (stopped || !component->isCreatedAndInitialized() || !Component::isEnabled(component)) return;
    if (component->isOfType(DotNetComponent::getClassMetaSafe())) {
      auto* script = static_cast<DotNetComponent*>(component);
      const DotNetMethodTable* table = script->getMethodTable();
      // Without a method table the script component finds and runs the handler itself. With one,
      // the lookup and the parameter checks are made below.
      if (table == nullptr) {
        DotNet::DotNetMethodDefinition* handler = script->findMessageHandler(name, message, any);
        if (handler == nullptr) return;
        if (query) {
          result = 0;
          stopped = true;
          return;
        }
        Core::kwSmartPointer<Component> keep(component);
        if (script->runMessageHandler(handler, message)) result = 0;
        return;
      }
      const DotNetMethod* method = table != nullptr ? table->find(key) : nullptr;
      if (method == nullptr || method->parameterCount != 2) return;
      // The two parameters are the component and the message. The declared class must be exactly
      // the message's class, so a handler for a base class is not called for a derived message;
      // onAnyMessage takes any class.
      if (!any && (method->secondElementType != kDotNetElementTypeObject || method->secondClass != messageClass)) {
        return;
      }
      if (query) {
        result = 0;
        stopped = true;
        return;
      }
      // The handler may remove its own component, so a reference is held until it returns.
      Core::kwSmartPointer<Component> keep(component);
      if (method->body != nullptr && method->body(script, message)) result = 0;
      return;
    }
    Core::kwMetaFunction* function = component->getMeta()->getMetaFunction(name);
    if (function == nullptr) return;
    // Finding a meta function is enough to count as handled, whereas a script handler counts only
    // if it ran and returned true.
    result = 0;
    if (query) {
      stopped = true;
      return;
    }
    using Native = void (*)(Core::kwObject* self, Core::kwObject* argument);
    // The first word of the stored pointer is called as a plain function taking the component and
    // the message, so a function registered under a message name must have this signature.
    auto native = reinterpret_cast<Native>(function->_functionPointer.words[0]);
    if (native != nullptr) native(component, message);
  });
  return result;
}

// ---- Picking, tag and print ----

kwVec3f Entity::getRayIntersection(const kwVec3f& origin, const kwVec3f& direction) const {
  kwVec3f point(0.0f, 0.0f, 0.0f);
  // An entity without bounds gives the point (0, 0, 0).
  if (_bounds == nullptr || _bounds->_worldBounds == nullptr) return point;
  float distance = 0.0f;
  rayIntersectAABox(origin, direction, _bounds->_worldBounds->_min, _bounds->_worldBounds->_max, point, distance);
  return point;
}

bool Entity::isClicked(float halfSize) const {
  Level* level = getLevel();
  EntityGameTree& tree = EntityGameTree::get();
  if (level == nullptr || tree.worldToScreen == nullptr || !Input::getInput("Mouse Left", -1)) return false;
  const Math::kwVec2f mouse = Input::getMousePosition();
  kwVec3f screen;
  if (!tree.worldToScreen(level, getPosition(TES_WORLD), screen)) return false;
  const float dx = mouse.x - screen.x;
  const float dy = mouse.y - screen.y;
  // The hit area is a square around the projected position, edges included: with a halfSize of 10,
  // an offset of 10 on either axis still counts and 10.5 does not.
  return (dx < 0 ? -dx : dx) <= halfSize && (dy < 0 ? -dy : dy) <= halfSize;
}

Core::kwStringRef Entity::getEntityTag() const {
  if (_propertiesComponent == nullptr || _propertiesComponent->_entityTag.isNull()) return Core::kwStringRef();
  Core::kwObject* object = _propertiesComponent->_entityTag.getObject();
  // The tag is held by handle, so its object may be missing or of another type; both read as no
  // tag.
  if (object == nullptr || !object->isOfType(EntityTag::getClassMetaSafe())) return Core::kwStringRef();
  return static_cast<EntityTag*>(object)->_stringVal;
}

namespace {

// The entity's line, then (with components) one line per component of its
// table, its class name two levels deeper, then (with children) the
// children's, one level deeper.
void printInto(Entity* entity, int indentation, bool children, bool components, std::string& out,
               std::vector<Entity*>& path) {
  for (Entity* earlier : path) {
    if (earlier == entity) return;  // a loop of child links ends here
  }
  // Two blanks per level, with negative levels treated as 0. At indentation 1 the entity starts
  // after 2 blanks, its components after 6 and its children after 4.
  const size_t blanks = static_cast<size_t>(indentation < 0 ? 0 : indentation) * 2;
  out.append(blanks, ' ');
  out += entity->_name.isEmpty() ? "(null)" : entity->_name.c_str();
  out += '\n';
  // Popped again at the end, so the path holds only the entities above the current one. An entity
  // linked from two branches is printed under both.
  path.push_back(entity);
  if (components) {
    if (ComponentHashTable* table = entity->safeGetComponents()) {
      for (int slot = 0; slot < table->getCapacity(); ++slot) {
        Component* component = table->componentAt(slot);
        if (component == nullptr) continue;
        out.append(blanks + 4, ' ');
        out += component->getTypeName();
        out += '\n';
        component->print(indentation + 2);
      }
      // Gives back the reference that came with safeGetComponents, once the slots have been
      // visited.
      Core::kwObjectRelease(table);
    }
  }
  for (int i = 0; children && i < entity->getNumChildren(); ++i) {
    if (Entity* child = entity->getChild(i)) printInto(child, indentation + 1, true, components, out, path);
  }
  path.pop_back();
}

// Lines for `out`, or for the engine's plain output (one line a call) when
// there is none.
void deliver(const std::string& text, std::string* out) {
  if (out != nullptr) {
    *out += text;
    return;
  }
  // Each piece keeps its line break, and a last line without one is still sent. For "a\nbc\n" the
  // pieces start at 0 and 2. Passing the text as an argument rather than as the format keeps
  // percent signs in names from being interpreted.
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    Core::kwOutput("%.*s", static_cast<int>(next - start), text.c_str() + start);
    start = next;
  }
}

}  // namespace

// The one recursive switch turns on both children and components; without it only the entity's own
// line is printed. printTree always includes children and lets the caller choose components.
void Entity::print(int indentation, bool recursive, std::string* out) {
  std::vector<Entity*> path;
  std::string text;
  printInto(this, indentation, recursive, recursive, text, path);
  deliver(text, out);
}

void Entity::printTree(int indentation, bool withComponents, std::string* out) {
  std::vector<Entity*> path;
  std::string text;
  printInto(this, indentation, true, withComponents, text, path);
  deliver(text, out);
}

// ---- Transform operations ----

void Entity::setTransform(const Math::kwMatrix44f& m, TransformEvaluationSpace space) {
  if (_transformComponent != nullptr) _transformComponent->setTransform(m, space);
}

kwVec3f Entity::getPosition(TransformEvaluationSpace space) const {
  if (_transformComponent == nullptr) return kwVec3f(0.0f, 0.0f, 0.0f);
  if (space != TES_WORLD) return _transformComponent->getPosition(space);
  Math::kwMatrix44f world;
  // World position is the translation of the matrix composed along the parent chain, while other
  // spaces are answered by the component directly.
  getTransform(world, TES_WORLD);
  return world.getTranslationVector();
}

void Entity::setPosition(const kwVec3f& position, TransformEvaluationSpace space) {
  if (_transformComponent != nullptr) _transformComponent->setPosition(position, space);
}

Math::kwQuaternionf Entity::getOrientation(TransformEvaluationSpace space) const {
  return _transformComponent != nullptr ? _transformComponent->getOrientation(space)
                                        : Math::kwQuaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void Entity::setOrientation(const Math::kwQuaternionf& orientation, TransformEvaluationSpace space) {
  if (_transformComponent != nullptr) _transformComponent->setOrientation(orientation, space);
}

kwVec3f Entity::getRotationAngles(TransformEvaluationSpace space) const {
  return _transformComponent != nullptr ? _transformComponent->getRotationAngles(space) : kwVec3f(0.0f, 0.0f, 0.0f);
}

void Entity::setRotationAngles(const kwVec3f& angles, TransformEvaluationSpace space) {
  if (_transformComponent != nullptr) _transformComponent->setRotationAngles(angles, space);
}

kwVec3f Entity::getScale(TransformEvaluationSpace space) const {
  // The neutral scale is 1 on each axis, since 0 would collapse whatever is multiplied by it.
  return _transformComponent != nullptr ? _transformComponent->getScale(space) : kwVec3f(1.0f, 1.0f, 1.0f);
}

void Entity::setScale(const kwVec3f& scale, TransformEvaluationSpace space) {
  if (_transformComponent != nullptr) _transformComponent->setScale(scale, space);
}

void Entity::move(const kwVec3f& offset, TransformEvaluationSpace space) {
  if (_transformComponent != nullptr) _transformComponent->move(offset, space);
}

void Entity::rotate(float x, float y, float z, TransformEvaluationSpace space) {
  // These angles are in degrees; rotateRadians takes the same three values in radians.
  if (_transformComponent != nullptr) _transformComponent->rotateDegrees(kwVec3f(x, y, z), space);
}

void Entity::rotate(const Math::kwQuaternionf& rotation) {
  if (_transformComponent != nullptr) _transformComponent->rotate(rotation);
}

void Entity::rotateRadians(float x, float y, float z, TransformEvaluationSpace space) {
  if (_transformComponent != nullptr) _transformComponent->rotateRadians(kwVec3f(x, y, z), space);
}

namespace {

// A point given in the space, in world coordinates.
kwVec3f worldPoint(const TransformComponent* transform, const kwVec3f& point, TransformEvaluationSpace space) {
  if (space == TES_WORLD) return point;
  Math::kwMatrix44f frame;
  if (space == TES_PARENT) {
    transform->getParentWorldTransform(frame);
  } else {
    transform->getTransform(frame, TES_WORLD);
  }
  kwVec3f out;
  frame.transformPoint(point, out);
  return out;
}

}  // namespace

bool Entity::lookAt(const kwVec3f& point, TransformEvaluationSpace space) {
  if (_transformComponent == nullptr) return false;
  return _transformComponent->lookAt(worldPoint(_transformComponent, point, space));
}

bool Entity::rotateTowards(const kwVec3f& point, float degreesPerSecond, float step, TransformEvaluationSpace space) {
  if (_transformComponent == nullptr) return false;
  return _transformComponent->rotateTowards(worldPoint(_transformComponent, point, space), degreesPerSecond, step);
}

void Entity::getTransformAxes(kwVec3f& x, kwVec3f& y, kwVec3f& z, TransformEvaluationSpace space) const {
  // Without a transform component x, y and z keep the values the caller gave them, so they should
  // be set beforehand.
  if (_transformComponent != nullptr) _transformComponent->getTransformAxes(x, y, z, space);
}

void Entity::getWorldAxes(kwVec3f& x, kwVec3f& y, kwVec3f& z) const {
  if (_transformComponent != nullptr) _transformComponent->getAxes(x, y, z);
}
