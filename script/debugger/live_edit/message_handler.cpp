/*
 * Carries out the tool's messages on live objects and posts failures back as text. receiveMessage
 * holds a message back or passes it on, and handleMessage decodes it and picks the handler. Text
 * payloads are split at "^" in place, so the parts live only as long as the decoded buffer.
 * Creation, destruction, field changes and item removal first ask the callbacks through notify,
 * where a handled answer stops the change, then act and notify again. Field changes also spread to
 * an object's aliases.
 */
#include "script/debugger/live_edit/message_handler.h"

#include <strings.h>

#include <cstring>

#include "core/object/containers/container.h"
#include "core/object/containers/hash_table.h"
#include "core/object/fields/bit_field_kind.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/property_kind.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "script/debugger/live_edit/communicator.h"
#include "script/debugger/live_edit/field_text.h"
#include "script/debugger/live_edit/wire_kinds.h"

namespace DotNet {

namespace {

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }
const char* orNull(const char* text) { return text != nullptr ? text : "(null)"; }

// Null counts as fitting because handleNameOf turns it into an empty part; exactly
// kHandlePartMaxLength characters still fit.
bool partFits(const char* text) { return text == nullptr || std::strlen(text) <= kHandlePartMaxLength; }

// A handle the tool may name: a name, and parts that fit.
bool isNameable(const char* ns, const char* name) {
  // The namespace may be null or empty; the name may not.
  return name != nullptr && name[0] != '\0' && partFits(ns) && partFits(name);
}

Core::kwHandleName handleNameOf(const char* ns, const char* name) {
  return Core::kwHandleName(Core::kwName(orEmpty(ns)), Core::kwName(orEmpty(name)));
}

// "ns.name", "(null)" for a missing part.
std::string joinHandle(const char* ns, const char* name) {
  // The focus list stores and searches this very text, so focusObject and unfocusObject must both
  // build it here to meet the same entry.
  std::string text = orNull(ns);
  text += '.';
  text += orNull(name);
  return text;
}

// Splits "ns.name" at its first dot (the caller checked there is one).
void splitHandle(const char* text, std::string& ns, std::string& name) {
  // Only the first dot counts: "a.b.c" gives the namespace "a" and the name "b.c". Without a dot
  // the pointer would be null, hence the isQualified check before each call.
  const char* dot = std::strchr(text, '.');
  ns.assign(text, static_cast<size_t>(dot - text));
  name.assign(dot + 1);
}

// Cuts the text in place by writing NUL over each separator, so the buffer must be writable and
// must outlive the returned pointers. "a^^b" cut at '^' gives "a", "" and "b". An empty text gives
// one empty part; only a null text gives none.
std::vector<char*> splitAt(char* text, char separator) {
  std::vector<char*> out;
  if (text == nullptr) return out;
  out.push_back(text);
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == separator) {
      *p = '\0';
      out.push_back(p + 1);
    }
  }
  return out;
}

// A part that was not sent comes back as null, unlike one sent empty, so handlers must allow for
// both.
const char* at(const std::vector<char*>& fields, size_t i) { return i < fields.size() ? fields[i] : nullptr; }

// The field's kind name without its "MetaField" ending.
std::string kindName(const Core::kwMetaObject* meta) {
  if (meta == nullptr) return "";
  std::string name = meta->getName().c_str();
  // Nine is the length of "MetaField": "kwIntMetaField" has 14 characters and keeps the first 5,
  // "kwInt". A name of nine characters or fewer gives an empty text.
  return name.size() > 9 ? name.substr(0, name.size() - 9) : std::string();
}

// A reference field typed to this class points at a class description, so its value is looked up
// by class name instead of through the handle manager.
Core::kwMetaObject* metaOfMetas() { return Core::kwMetaObject::getClassMetaSafe(); }

}  // namespace

std::vector<char*> splitFields(char* text) { return splitAt(text, '^'); }

Core::kwMetaObjectList* kwDotNetMessageHandler::getStaticMetaFunctionProviders() {
  return _staticMetaFunctionProviders;
}

void kwDotNetMessageHandler::userInstantiate(bool fromFile) {
  Core::kwObject::userInstantiate(fromFile);
  if (_aliasTable != nullptr) _aliasTable->setCapacity(256);
  // handleObjectCreated makes its objects from this pool.
  _objectPool = Core::kwGetMemoryPool(Core::kwPoolIdDefault);
}

// Gives null for an unusable name, a missing manager or an unbound handle, so callers need a
// single check. The caller gets no reference: code that runs callbacks or unbinds the object and
// still uses it afterwards must hold one itself, as destroyObject and renameObject do.
Core::kwObject* kwDotNetMessageHandler::findObject(const char* ns, const char* name) {
  if (!isNameable(ns, name)) return nullptr;
  Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::findInstance();
  if (manager == nullptr) return nullptr;
  const Core::kwHandleName handle = handleNameOf(ns, name);
  if (!handle.isValid()) return nullptr;
  return manager->get(handle);
}

// Returns whether a callback marked the event as handled. Callers take true as a veto for the
// "before" events and ignore it for the later ones. Without a callback list the answer is false
// and the change goes ahead. The arguments live on this stack frame and borrow the caller's
// strings.
bool kwDotNetMessageHandler::notify(int kind, Core::kwObject* object, const char* ns, const char* name,
                                    const char* text, Core::kwMetaField* field, Core::kwMetaObject* meta) {
  Mirabel::kwMirabelCallbackArgs args;
  args.kind = kind;
  args.object = object;
  args.objectNamespace = ns;
  args.objectName = name;
  args.text = orEmpty(text);
  args.field = field;
  args.meta = meta;
  if (_callbacks == nullptr) return false;
  // Callbacks may change the list: walk a held copy.
  std::vector<Core::kwSmartPointer<Mirabel::kwMirabelBaseCallback>> held;
  for (int i = 0; i < _callbacks->getCount(); ++i) held.emplace_back(_callbacks->getAt(i));
  for (auto& callback : held) {
    // The callbacks share one args object and the walk does not stop at the first that sets
    // handled, so a later one receives what an earlier one wrote.
    if (callback) (*callback)(&args);
  }
  return args.handled;
}

void kwDotNetMessageHandler::post(int kind, const std::string& text) {
  // The extra byte sends the closing NUL: "a.b" goes out with length 4. postMessage copies the
  // payload, so a temporary string is enough.
  if (_communicator != nullptr) _communicator->postMessage(kind, text.c_str(), static_cast<int>(text.size()) + 1);
}

// Drops the held messages without handling them. The byte count must go back to zero with the
// list, or the next group would start with part of its allowance used up.
void kwDotNetMessageHandler::clearGroup() {
  if (_messageGroup != nullptr) _messageGroup->removeAll();
  _groupMessages = false;
  _groupBytes = 0;
}

// Between kBeginGroup and kEndGroup, messages are copied and held, then handled in order of
// arrival at the end. Outside a group they are handled at once. A second begin inside a group
// changes nothing, and an end without a begin finds an empty list.
void kwDotNetMessageHandler::receiveMessage(int kind, const uint8_t* payload, int length) {
  if (length < 0) return;
  if (kind == kEndGroup) {
    // The group is closed before the held messages run; clearing the flag after them would end a
    // group opened meanwhile.
    _groupMessages = false;
    _groupBytes = 0;
    if (_messageGroup == nullptr) return;
    // Handle a detached queue: a message may open a new group.
    std::vector<Core::kwSmartPointer<Mirabel::kwMirabelMessage>> queued;
    for (int i = 0; i < _messageGroup->getCount(); ++i) queued.emplace_back(_messageGroup->getAt(i));
    _messageGroup->removeAll();
    for (auto& message : queued) handleMessage(message->getKind(), message->getPayload(), message->getLength());
    return;
  }
  if (kind == kBeginGroup) {
    _groupMessages = true;
    return;
  }
  // While the communicator is blocking, a message is handled at once even inside a group, ahead of
  // those already held back.
  const bool blocking = _communicator != nullptr && _communicator->_blocking;
  if (!_groupMessages || blocking || _messageGroup == nullptr) {
    handleMessage(kind, payload, length);
    return;
  }
  // A group that never ends would hold back every later message: past its
  // bounds the group is dropped and the link reset.
  if (_messageGroup->getCount() >= _groupMessageLimit ||
      static_cast<int64_t>(length) > static_cast<int64_t>(_groupByteLimit) - _groupBytes) {
    // The test compares the length with the room left, in 64 bits, so the sum cannot overflow.
    // With a limit of 4194304 bytes and 4194000 held, a message of 304 bytes still fits and one of
    // 305 does not. The message that goes past the bound is dropped together with the group.
    Core::kwReportWarning(
        "DebugLink: a message group goes past %d messages or %d bytes (settings \"DebugLink/@groupMessageLimit\" and "
        "\"DebugLink/@groupByteLimit\"); the group is dropped and the link reset.",
        _groupMessageLimit, _groupByteLimit);
    clearGroup();
    if (_communicator != nullptr) _communicator->resetLink();
    return;
  }
  // The payload belongs to the caller, so a message that is handled later needs its own copy.
  auto* copy = Mirabel::kwMirabelMessage::instantiateFromPool(getMemoryPool());
  if (copy == nullptr) return;
  if (copy->allocatePayload(length)) {
    _groupBytes += length;
    if (payload != nullptr && length > 0) std::memcpy(copy->getPayload(), payload, static_cast<size_t>(length));
    copy->setKind(kind);
    copy->setLength(length);
    _messageGroup->append(copy);
  }
  // Gives back the reference from instantiateFromPool, whether or not the copy was queued.
  copy->release();
}

// Decodes in two steps. The first switch finishes the kinds that need the whole text or a single
// name and lets the kinds made of several parts through; the second picks their handler. A new
// kind with parts must be listed in both, because the first ignores kinds it does not know.
void kwDotNetMessageHandler::handleMessage(int kind, const uint8_t* payload, int length) {
  // A null payload is accepted with length 0 only, and then reads as an empty text.
  if (length < 0 || (payload == nullptr && length > 0)) return;
  // Binary data is taken out first, since it may hold NUL bytes, at which the text decoding would
  // stop.
  if (kind == kBinaryDataChanged) {
    handleBinaryData(payload, length);
    return;
  }
  // The text ends at its NUL or at the payload's end, whichever comes first.
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  if (length > 0) std::memcpy(buffer.data(), payload, static_cast<size_t>(length));
  char* text = buffer.data();
  switch (kind) {
    case kObjectFocused:
    case kObjectUnFocused:
    case kObjectCreated:
    case kObjectDestroyed:
    case kObjectNameChanged:
    case kObjectTypeChanged:
    case kObjectFieldChanged:
    case kSpawnObject:
    case kObjectItemRemoved:
      break;
    case kObjectFields:
      handleObjectFields(text);
      return;
    case kRequestObject: {
      if (!Core::kwHandleName::isQualified(text)) return;
      std::string ns, name;
      splitHandle(text, ns, name);
      if (Core::kwObject* object = findObject(ns.c_str(), name.c_str())) {
        if (_communicator != nullptr) _communicator->sendObjectFields(object);
      } else {
        alertUnknownObject(ns.c_str(), name.c_str(), nullptr, nullptr, nullptr);
      }
      return;
    }
    case kCallFunction:
      callFunction(text);
      return;
    case kExposedFunctions:
      // The text is not null here, so the split gives at least one part and the index is valid
      // even for an empty payload.
      sendExposedFunctions(splitFields(text)[0]);
      return;
    case kDescribeType:
      // An unknown type gets no reply, unlike kExposedFunctions, which answers it with a text.
      if (text[0] != '\0' && Core::kwFindMetaObject(text) != nullptr) describeType(text);
      return;
    default:
      return;
  }
  const std::vector<char*> f = splitFields(text);
  const char* a = at(f, 0);
  const char* b = at(f, 1);
  const char* c = at(f, 2);
  const char* d = at(f, 3);
  switch (kind) {
    case kObjectFocused:
      if (_messageLogging) Core::kwOutput("kObjectFocused %s %s\n", orNull(a), orNull(b));
      focusObject(a, b);
      break;
    case kObjectUnFocused:
      if (_messageLogging) Core::kwOutput("kObjectUnFocused %s %s\n", orNull(a), orNull(b));
      unfocusObject(a, b);
      break;
    case kObjectCreated:
      if (_messageLogging) Core::kwOutput("kObjectCreated %s %s %s\n", orNull(c), orNull(a), orNull(b));
      // The type comes last in the message, after namespace and name, but handleObjectCreated
      // takes it first.
      handleObjectCreated(c, a, b);
      break;
    case kObjectDestroyed:
      if (_messageLogging) Core::kwOutput("kObjectDestroyed %s %s\n", orNull(a), orNull(b));
      destroyObject(a, b);
      break;
    case kObjectNameChanged:
      if (_messageLogging) Core::kwOutput("kObjectNameChanged %s %s %s %s\n", orNull(a), orNull(b), orNull(c), orNull(d));
      renameObject(a, b, c, d);
      break;
    case kObjectTypeChanged:
      if (_messageLogging) Core::kwOutput("kObjectTypeChanged %s %s %s\n", orNull(a), orNull(b), orNull(c));
      // The old object has to give up its name before one of the new type is bound to it. The
      // parts point into the local buffer, so they stay valid after the object is gone.
      destroyObject(a, b);
      handleObjectCreated(c, a, b);
      break;
    case kObjectFieldChanged:
      if (_messageLogging) Core::kwOutput("kObjectFieldChanged %s %s %s %s\n", orNull(a), orNull(b), orNull(c), orNull(d));
      handleFieldChange(a, b, c, d);
      break;
    case kSpawnObject:
      if (_messageLogging) Core::kwOutput("kSpawnObject %s %s\n", orNull(a), orNull(b));
      spawnObject(a, b);
      break;
    case kObjectItemRemoved:
      if (_messageLogging) Core::kwOutput("kObjectItemRemoved %s %s %s\n", orNull(a), orNull(b), orNull(c));
      handleItemRemoved(a, b, c);
      break;
    default:
      break;
  }
}

void kwDotNetMessageHandler::alertUnknownObject(const char* ns, const char* name, const char* ownerNs,
                                                const char* ownerName, const char* field) {
  std::string text = joinHandle(ns, name);
  if (ownerNs != nullptr && ownerName != nullptr) {
    text += '^';
    text += ownerNs;
    text += '.';
    text += ownerName;
  }
  if (field != nullptr) {
    text += '^';
    text += field;
  }
  if (_messageLogging) Core::kwOutput("alertUnknownObject %s %s\n", orNull(ns), orNull(name));
  post(kUnknownObject, text);
}

void kwDotNetMessageHandler::focusObject(const char* ns, const char* name) {
  if (findObject(ns, name) == nullptr || _focusedObjectsList == nullptr) {
    alertUnknownObject(ns, name, nullptr, nullptr, nullptr);
    return;
  }
  const Core::kwStringRef text(joinHandle(ns, name).c_str());
  const int found = _focusedObjectsList->find(text);
  // Removing an earlier entry before appending keeps a handle in the list once and moves a
  // repeated focus to the end.
  if (found >= 0) _focusedObjectsList->remove(found);
  _focusedObjectsList->append(text);
}

void kwDotNetMessageHandler::unfocusObject(const char* ns, const char* name) {
  if (findObject(ns, name) == nullptr || _focusedObjectsList == nullptr) {
    alertUnknownObject(ns, name, nullptr, nullptr, nullptr);
    return;
  }
  const int found = _focusedObjectsList->find(Core::kwStringRef(joinHandle(ns, name).c_str()));
  // An object that exists but was not focused is no error and gets no reply.
  if (found >= 0) _focusedObjectsList->remove(found);
}

void kwDotNetMessageHandler::handleObjectCreated(const char* type, const char* ns, const char* name) {
  Core::kwMetaObject* meta = type != nullptr && type[0] != '\0' ? Core::kwFindMetaObject(type) : nullptr;
  if (meta == nullptr || !isNameable(ns, name)) {
    std::string text = orEmpty(ns);
    text += '^';
    text += orEmpty(name);
    text += '^';
    text += orEmpty(type);
    // The type decides the reply: when both the type and the name are unusable, the tool gets
    // kUnknownType.
    post(meta == nullptr ? kUnknownType : kCreateFailed, text);
    return;
  }
  if (Core::kwObject* existing = findObject(ns, name)) {
    Core::kwMetaObject* actual = existing->getMeta();
    // A class can have an instantiate function that names another class to be made in its place,
    // so an existing object of either class counts as already created.
    Core::kwMetaGetFunction instantiate = meta->getInstantiateFunction();
    if (actual == meta || (instantiate != nullptr && actual == instantiate())) return;
  }
  // A veto ends the creation without a reply to the tool.
  if (notify(Mirabel::kMirabelEventBeforeObjectCreated, nullptr, ns, name, "", nullptr, meta)) return;
  Core::kwObject* object = meta->createInstance(_objectPool);
  if (object == nullptr) {
    std::string text = orEmpty(ns);
    text += '^';
    text += orEmpty(name);
    text += '^';
    text += type;
    post(kCreateFailed, text);
    return;
  }
  Core::kwHandle handle;
  Core::kwObjectHandleManager::getInstance()->add(handle, object, handleNameOf(ns, name), false);
  handle.release();
  // Done before the created event, so callbacks receive a table that is already activated.
  if (object->isOfType(Core::kwHashTable::getClassMetaSafe())) static_cast<Core::kwHashTable*>(object)->activate(1);
  // Objects of ours that lost their binding meanwhile (replaced under their
  // name) are let go.
  std::erase_if(_created, [](const Core::kwSmartPointer<Core::kwObject>& made) { return !made->hasHandle(); });
  _created.emplace_back(object);
  // _created has its own reference by now, so dropping the one from createInstance leaves the
  // object alive for the event below.
  object->release();
  notify(Mirabel::kMirabelEventObjectCreated, object, ns, name, "", nullptr, object->getMeta());
}

void kwDotNetMessageHandler::destroyObject(const char* ns, const char* name) {
  Core::kwObject* object = findObject(ns, name);
  if (object == nullptr) {
    alertUnknownObject(ns, name, nullptr, nullptr, nullptr);
    return;
  }
  // Removing the handle and the _created entry may drop the last other references, yet the final
  // event still passes the object on.
  const Core::kwSmartPointer<Core::kwObject> hold(object);
  if (notify(Mirabel::kMirabelEventBeforeObjectDestroyed, object, ns, name, "", nullptr, object->getMeta())) return;
  Core::kwObjectHandleManager::getInstance()->removeObject(object);
  // Only objects made by handleObjectCreated are listed here; for others the loop finds nothing.
  for (auto it = _created.begin(); it != _created.end(); ++it) {
    if (it->get() == object) {
      _created.erase(it);
      break;
    }
  }
  notify(Mirabel::kMirabelEventObjectDestroyed, object, ns, name, "", nullptr, object->getMeta());
}

// Rebinds the object by removing its handle and adding a new one. Aliases are keyed by handle, so
// their entry must move as well: it is taken out while the old name still leads to the old handle,
// and put back under the new one.
void kwDotNetMessageHandler::renameObject(const char* ns, const char* name, const char* newNs, const char* newName) {
  Core::kwObject* object = findObject(ns, name);
  if (object == nullptr) {
    alertUnknownObject(ns, name, nullptr, nullptr, nullptr);
    return;
  }
  if (!isNameable(newNs, newName)) {
    Core::kwReportWarning("Live edit: %s.%s cannot be renamed to an invalid handle name.", orNull(ns), orNull(name));
    return;
  }
  // Keeps the object alive between removeObject and add, while it has no handle.
  const Core::kwSmartPointer<Core::kwObject> hold(object);
  Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::getInstance();
  Core::kwHandle oldHandle;
  manager->getHandleForName(oldHandle, handleNameOf(ns, name));
  // Holds the alias list while it is out of the table.
  Core::kwSmartPointer<Core::kwObject> aliases;
  const bool hasAliases = _aliasTable != nullptr && !oldHandle.isNull() && _aliasTable->lookup(oldHandle, aliases);
  if (hasAliases) _aliasTable->remove(oldHandle, Core::kwHashTraits<Core::kwHandle>::hash(oldHandle));
  manager->removeObject(object);
  Core::kwHandle newHandle;
  manager->add(newHandle, object, handleNameOf(newNs, newName), false);
  if (hasAliases && !newHandle.isNull()) {
    _aliasTable->insert(newHandle, aliases, Core::kwHashTraits<Core::kwHandle>::hash(newHandle));
  }
}

void kwDotNetMessageHandler::spawnObject(const char* ns, const char* name) {
  Core::kwObject* object = findObject(ns, name);
  if (object == nullptr) {
    alertUnknownObject(ns, name, nullptr, nullptr, nullptr);
    return;
  }
  // The spawning itself is left to the callbacks; this method only makes sure that the object
  // exists.
  notify(Mirabel::kMirabelEventSpawn, object, ns, name, "", nullptr, object->getMeta());
}

// Applies one text value to an object and then, by calling itself, to the aliases that have an
// object. An unknown object is reported, but its aliases are still tried. A reference whose target
// is unknown, unchanged or of the wrong class ends the call before the aliases are reached.
void kwDotNetMessageHandler::handleFieldChange(const char* ns, const char* name, const char* fieldName,
                                               const char* value) {
  // A missing value and "(null)" in any letter case become empty. An empty text is no qualified
  // handle, so for an object reference it leads to a null target and clears the field.
  if (value == nullptr || strcasecmp(value, "(null)") == 0) value = "";
  Core::kwObject* object = findObject(ns, name);
  bool toAliases = true;
  if (object == nullptr) {
    alertUnknownObject(ns, name, nullptr, nullptr, fieldName);
  } else {
    const Core::kwSmartPointer<Core::kwObject> hold(object);
    Core::kwMetaObject* meta = object->getMeta();
    // For a container the field name is an item key, and the callbacks get a null field. The
    // lookup further down still runs, since the container's class can have a field of that name
    // too.
    if (object->isOfType(Core::kwContainer::getClassMetaSafe())) {
      if (!notify(Mirabel::kMirabelEventBeforeFieldChange, object, ns, name, value, nullptr, meta)) {
        auto* container = static_cast<Core::kwContainer*>(object);
        if (fieldName != nullptr && container->setItemFromString(fieldName, value) != 0) {
          const std::string handle = handleTextOf(object);
          if (_messageLogging) {
            Core::kwOutput("handleFieldChange failed for kwContainer='%s' with field='%s' and value='%s'\n",
                           handle.c_str(), fieldName, value);
          }
          post(kContainerChangeFailed, handle + "^" + fieldName + "^" + value);
        }
        notify(Mirabel::kMirabelEventFieldChanged, object, ns, name, value, nullptr, meta);
      }
    }
    Core::kwMetaField* field = meta != nullptr && fieldName != nullptr ? meta->getMetaFieldByName(fieldName) : nullptr;
    if (field != nullptr) {
      // Object references that name nothing, or nothing new, stop here.
      if (fieldIsOfKind(field, Core::kwObjectRefMetaField::getClassMetaSafe()) && field->getArrayCount() == 1) {
        auto* ref = static_cast<Core::kwObjectRefMetaField*>(field);
        Core::kwObject* target = nullptr;
        if (Core::kwHandleName::isQualified(value)) {
          std::string targetNs, targetName;
          splitHandle(value, targetNs, targetName);
          // What the field refers to decides the lookup: classes are found by class name, field
          // descriptions through _metaFieldResolver, other objects by handle. The first two use
          // the namespace only in the report.
          Core::kwMetaObject* refersTo = ref->_metaObject;
          if (refersTo != nullptr && refersTo->isOfType(metaOfMetas())) {
            target = targetName.empty() ? nullptr : Core::kwFindMetaObject(targetName.c_str());
          } else if (refersTo != nullptr && refersTo->isOfType(Core::kwMetaField::getClassMetaSafe())) {
            if (_metaFieldResolver != nullptr) _metaFieldResolver->resolveReference(target, targetName.c_str());
          } else {
            target = findObject(targetNs.c_str(), targetName.c_str());
          }
          // Only a qualified text gets here, so null means a name that was not found, not a
          // cleared reference.
          if (target == nullptr) {
            alertUnknownObject(targetNs.c_str(), targetName.c_str(), orNull(ns), orNull(name), fieldName);
            return;
          }
        }
        // Storing the same target again would run the callbacks and the field's change function
        // for nothing.
        if (target == ref->loadPointer(object)) return;
        // A null target passes, as clearing a reference needs no class check.
        if (target != nullptr && ref->_metaObject != nullptr && !target->isOfType(ref->_metaObject)) return;
        changeField(object, ns, name, field, value);
        toAliases = true;
      } else {
        changeField(object, ns, name, field, value);
      }
    }
  }
  if (!toAliases || _aliasTable == nullptr) return;
  Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::findInstance();
  if (manager == nullptr || !isNameable(ns, name)) return;
  Core::kwHandle handle;
  manager->getHandleForName(handle, handleNameOf(ns, name));
  Core::kwSmartPointer<Core::kwObject> aliasList;
  if (handle.isNull() || !_aliasTable->lookup(handle, aliasList) || !aliasList) return;
  if (!aliasList->isOfType(Core::kwHandleList::getClassMetaSafe())) return;
  auto* list = static_cast<Core::kwHandleList*>(aliasList.get());
  // The names are copied out first, because the recursive calls can run callbacks that change the
  // alias list.
  std::vector<std::pair<std::string, std::string>> targets;
  for (int i = 0; i < list->getCount(); ++i) {
    Core::kwHandle alias = (*list)[i];
    if (alias.getObject() == nullptr) continue;
    targets.emplace_back(alias.getNamespace().getString().c_str(), alias.getName().getString().c_str());
  }
  for (auto& [aliasNs, aliasName] : targets) {
    if (aliasNs == orEmpty(ns) && aliasName == orEmpty(name)) continue;  // an alias of itself
    handleFieldChange(aliasNs.c_str(), aliasName.c_str(), fieldName, value);
  }
}

// Writes the value in the way its kind needs, in a fixed order: "before" event, write, the field's
// change function, "changed" event. An early return skips whatever would follow it, including the
// last two.
void kwDotNetMessageHandler::changeField(Core::kwObject* object, const char* ns, const char* name,
                                         Core::kwMetaField* field, const char* value) {
  Core::kwMetaObject* meta = object->getMeta();
  const Core::kwInvalidateFunction changed = field->getInvFunction();
  if (fieldIsOfKind(field, Core::kwObjectRefMetaField::getClassMetaSafe()) && field->getArrayCount() == 1) {
    if (notify(Mirabel::kMirabelEventBeforeFieldChange, object, ns, name, value, field, meta)) return;
    // The target is looked up again after the "before" event, since a callback may have bound or
    // removed objects meanwhile. It stays null for an unqualified text, which clears the
    // reference.
    Core::kwObject* target = nullptr;
    if (Core::kwHandleName::isQualified(value)) {
      std::string targetNs, targetName;
      splitHandle(value, targetNs, targetName);
      auto* ref = static_cast<Core::kwObjectRefMetaField*>(field);
      if (ref->_metaObject != nullptr && ref->_metaObject->isOfType(metaOfMetas())) {
        target = Core::kwFindMetaObject(targetName.c_str());
      } else if (ref->_metaObject != nullptr && ref->_metaObject->isOfType(Core::kwMetaField::getClassMetaSafe())) {
        if (_metaFieldResolver != nullptr) _metaFieldResolver->resolveReference(target, targetName.c_str());
      } else {
        target = findObject(targetNs.c_str(), targetName.c_str());
      }
    }
    field->setValue(object, &target);
  } else if (fieldIsOfKind(field, Core::kwMemoryRefMetaField::getClassMetaSafe())) {
    auto* memoryField = static_cast<Core::kwMemoryRefMetaField*>(field);
    Core::kwMetaField* element = memoryField->_memType;
    // These element kinds, which appendFieldValue prints as "Not Supported", are turned away
    // before a callback hears of the change.
    if (element == nullptr || fieldIsOfKind(element, Core::kwUnsignedCharMetaField::getClassMetaSafe()) ||
        fieldIsOfKind(element, Core::kwObjectRefMetaField::getClassMetaSafe())) {
      return;
    }
    if (notify(Mirabel::kMirabelEventBeforeFieldChange, object, ns, name, value, field, meta)) return;
    std::string copy = value;
    // Splitting writes into its text, so it works on a copy and the last event still gets the
    // whole value. "1;2;3" resizes the block to 3 elements; an empty value gives one empty part
    // and therefore 1 element.
    const std::vector<char*> texts = splitAt(copy.data(), ';');
    const int size = element->getTypeSize();
    if (size <= 0) return;
    Core::kwMemoryPool* pool = object->getMemoryPool();
    if (memoryField->resizeMemory(object, static_cast<unsigned>(texts.size()), pool) != 0) return;
    auto* block = reinterpret_cast<Core::kwMemory*>(field->valueIn(object));
    // The data pointer must be read after the resize, which may have moved the block.
    auto* values = static_cast<uint8_t*>(block->getData());
    if (values != nullptr) {
      for (size_t i = 0; i < texts.size(); ++i) element->parseValue(values + i * static_cast<size_t>(size), texts[i], nullptr);
    }
  } else if (field->getArrayCount() > 1) {
    if (fieldIsOfKind(field, Core::kwObjectRefMetaField::getClassMetaSafe())) return;
    // The parent of an array kind is the kind of its elements, so the parent's name leads to a
    // prototype that can parse one element.
    Core::kwMetaObject* parent = field->getMeta() != nullptr ? field->getMeta()->getParent() : nullptr;
    Core::kwMetaField* element = parent != nullptr ? Core::kwFindMetaFieldPrototype(parent->getName().c_str()) : nullptr;
    if (element == nullptr) return;
    if (notify(Mirabel::kMirabelEventBeforeFieldChange, object, ns, name, value, field, meta)) return;
    std::string copy = value;
    const std::vector<char*> texts = splitAt(copy.data(), ';');
    const int size = field->getElementSize();
    const int count = size > 0 ? field->getTypeSize() / size : 0;
    uint8_t* values = field->valueIn(object);
    // The array keeps its length. With 16 bytes of 4-byte elements the count is 4: "1;2" sets the
    // first two and parses an empty text for the other two, while a fifth text would be ignored.
    for (int i = 0; i < count; ++i) {
      element->parseValue(values + static_cast<size_t>(i) * static_cast<size_t>(size),
                          static_cast<size_t>(i) < texts.size() ? texts[static_cast<size_t>(i)] : "", nullptr);
    }
  } else {
    if (notify(Mirabel::kMirabelEventBeforeFieldChange, object, ns, name, value, field, meta)) return;
    field->setFieldFromString(object, value, nullptr);
  }
  // Runs after the write, so it finds the new value, and before the event, so callbacks meet the
  // object with its change function already applied.
  if (changed != nullptr) changed(object);
  notify(Mirabel::kMirabelEventFieldChanged, object, ns, name, value, field, meta);
}

void kwDotNetMessageHandler::handleObjectFields(char* text) {
  const std::vector<char*> f = splitFields(text);
  const char* handle = at(f, 0);
  if (!Core::kwHandleName::isQualified(handle)) return;
  std::string ns, name;
  splitHandle(handle, ns, name);
  if (findObject(ns.c_str(), name.c_str()) == nullptr) {
    alertUnknownObject(ns.c_str(), name.c_str(), nullptr, nullptr, nullptr);
    return;
  }
  // Part 0 is the handle, part 1 is not read, and pairs of name and value start at part 2:
  // "a.b^T^x^1^y^2" sets x to 1 and y to 2. A last name without a value passes null, which counts
  // as empty. Each call looks the object up again, so its removal by a callback midway is noticed.
  for (size_t i = 2; i < f.size(); i += 2) handleFieldChange(ns.c_str(), name.c_str(), f[i], at(f, i + 1));
}

void kwDotNetMessageHandler::handleItemRemoved(const char* ns, const char* name, const char* item) {
  Core::kwObject* object = findObject(ns, name);
  if (object == nullptr) {
    // The item takes the place of the field in the report.
    alertUnknownObject(ns, name, nullptr, nullptr, item);
    return;
  }
  // Objects that are no hash table are passed over without a reply.
  if (!object->isOfType(Core::kwHashTable::getClassMetaSafe())) return;
  const Core::kwSmartPointer<Core::kwObject> hold(object);
  if (notify(Mirabel::kMirabelEventBeforeItemRemoved, object, ns, name, item, nullptr, object->getMeta())) return;
  if (static_cast<Core::kwHashTable*>(object)->removeItemFromString(orEmpty(item)) != 0) {
    const std::string handle = handleTextOf(object);
    if (_messageLogging) {
      Core::kwOutput("handleItemRemoved failed for kwHashTable='%s' and item='%s'\n", handle.c_str(), orEmpty(item));
    }
    post(kItemRemoveFailed, handle + "^" + orEmpty(item));
  }
  notify(Mirabel::kMirabelEventItemRemoved, object, ns, name, item, nullptr, object->getMeta());
}

// The payload is a word with the data's offset, the names as text, then the data. The offset
// counts from the payload's start and includes its own 4 bytes: with "a^b" and a NUL it is 8, and
// a payload of 20 bytes leaves 12 bytes of data.
void kwDotNetMessageHandler::handleBinaryData(const uint8_t* payload, int length) {
  if (payload == nullptr || length < 4) {
    Core::kwReportWarning("Live edit: binary data of %d bytes has no offset; dropped.", length);
    return;
  }
  const int32_t offset = Mirabel::readWord(payload);
  // An offset equal to the length is allowed and means empty data.
  if (offset < 4 || offset > length) {
    Core::kwReportWarning("Live edit: binary data offset %d lies outside its %d bytes; dropped.", offset, length);
    return;
  }
  std::string names(reinterpret_cast<const char*>(payload + 4), static_cast<size_t>(offset - 4));
  names.resize(std::strlen(names.c_str()));
  const std::vector<char*> f = splitFields(names.data());
  const char* ns = at(f, 0);
  const char* name = at(f, 1);
  if (_messageLogging) Core::kwOutput("kBinaryDataChanged %s %s\n", orNull(ns), orNull(name));
  Core::kwObject* object = findObject(ns, name);
  if (object == nullptr || object->getMeta() == nullptr) return;
  Core::kwMetaFunction* function = object->getMeta()->getMetaFunction("mirabelBinaryDataChanged");
  if (function == nullptr || function->_functionPointer.words[0] == 0) return;
  // The call goes through a plain address, so the registered function must have exactly the
  // signature of kwBinaryDataFunction. It receives a pointer into the payload, not a copy.
  reinterpret_cast<kwBinaryDataFunction>(function->_functionPointer.words[0])(object, payload + offset, length - offset);
}

// Part 0 names the function and the rest are its arguments: "f^1^2" calls f with two. Providers
// that have the function are called in list order, not just the first; object providers get
// themselves as the first argument, static ones null. With more than four arguments the function
// counts as found but is not called.
void kwDotNetMessageHandler::callFunction(const char* text) {
  std::string copy = orEmpty(text);
  const std::vector<char*> f = splitFields(copy.data());
  if (f.empty()) return;
  const char* functionName = f[0];
  const int argumentCount = static_cast<int>(f.size()) - 1;
  Core::kwStringRef arguments[4];
  if (argumentCount <= 4) {
    for (int i = 0; i < argumentCount; ++i) arguments[i] = Core::kwStringRef(f[static_cast<size_t>(i) + 1]);
  }
  bool found = false;
  if (_metaFunctionProviders != nullptr) {
    // The called functions may change the provider list, so the walk uses a held copy.
    std::vector<Core::kwSmartPointer<Core::kwObject>> providers;
    for (int i = 0; i < _metaFunctionProviders->getCount(); ++i) providers.emplace_back(_metaFunctionProviders->getAt(i));
    for (auto& provider : providers) {
      if (!provider || provider->getMeta() == nullptr) continue;
      Core::kwMetaFunction* function = provider->getMeta()->getMetaFunction(functionName);
      if (function == nullptr) continue;
      found = true;
      if (argumentCount <= 4 && function->_functionPointer.words[0] != 0) {
        reinterpret_cast<kwLiveEditFunction>(function->_functionPointer.words[0])(provider.get(), argumentCount, arguments);
      }
    }
  }
  if (_staticMetaFunctionProviders != nullptr) {
    for (int i = 0; i < _staticMetaFunctionProviders->getCount(); ++i) {
      Core::kwMetaObject* meta = _staticMetaFunctionProviders->getAt(i);
      Core::kwMetaFunction* function = meta != nullptr ? meta->getMetaFunction(functionName) : nullptr;
      if (function == nullptr) continue;
      found = true;
      if (argumentCount <= 4 && function->_functionPointer.words[0] != 0) {
        reinterpret_cast<kwLiveEditFunction>(function->_functionPointer.words[0])(nullptr, argumentCount, arguments);
      }
    }
  }
  // Splitting cut up only the copy, so the reply repeats the whole request with its arguments.
  if (!found) post(kFunctionNotFound, orEmpty(text));
}

void kwDotNetMessageHandler::sendExposedFunctions(const char* type) {
  Core::kwMetaObject* meta = type != nullptr && type[0] != '\0' ? Core::kwFindMetaObject(type) : nullptr;
  std::string text;
  text.reserve(512);
  if (meta == nullptr) {
    text = "Unknown type ";
    text += orEmpty(type);
    text += '.';
  } else {
    const int count = meta->getMetaFunctionCount();
    text = "Type ";
    text += type;
    text += " has ";
    text += std::to_string(count);
    text += " exposed functions.";
    for (int i = 0; i < count; ++i) {
      Core::kwMetaFunction* function = meta->getMetaFunctionByIndex(i);
      // The separator is written even for a null function, so the number of names after the
      // sentence agrees with the count in it.
      text += '^';
      if (function != nullptr) text += function->_functionName.c_str();
    }
  }
  post(kExposedFunctions, text);
}

// Posts the class and its parent, then three parts for each field: name, type and default. A class
// kwA derived from kwB with an integer field x whose default prints as 5 gives
// "kwA^kwB^x^kwInt^5". Empty parts keep their separators, so a reader can count in threes.
void kwDotNetMessageHandler::describeType(const char* type) {
  Core::kwMetaObject* meta = Core::kwFindMetaObject(type);
  if (meta == nullptr) return;
  std::string text = meta->getName().c_str();
  text += '^';
  if (meta->getParent() != nullptr) text += meta->getParent()->getName().c_str();
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    Core::kwMetaField* field = meta->getMetaField(i);
    if (field == nullptr) continue;
    text += '^';
    text += field->_fieldName.c_str();
    text += '^';
    // Set for handles, properties and bit fields without a stored default; their third part stays
    // empty.
    bool noDefault = false;
    if (fieldIsOfKind(field, Core::kwObjectRefMetaField::getClassMetaSafe())) {
      auto* ref = static_cast<Core::kwObjectRefMetaField*>(field);
      if (ref->_metaObject != nullptr) text += ref->_metaObject->getName().c_str();
    } else if (fieldIsOfKind(field, Core::kwHandleMetaField::getClassMetaSafe())) {
      auto* handle = static_cast<Core::kwHandleMetaField*>(field);
      if (handle->_metaObject != nullptr) text += handle->_metaObject->getName().c_str();
      noDefault = true;
    } else if (fieldIsOfKind(field, Core::kwEnumMetaField::getClassMetaSafe())) {
      Core::kwMetaEnum* metaEnum = static_cast<Core::kwEnumMetaField*>(field)->getMetaEnum();
      if (metaEnum != nullptr) text += metaEnum->kwBaseMeta::getName().c_str();
    } else if (fieldIsOfKind(field, Core::kwPropertyFieldMetaField::getClassMetaSafe())) {
      Core::kwMetaField* inner = static_cast<Core::kwPropertyFieldMetaField*>(field)->_innerMetaField;
      if (inner != nullptr && fieldIsOfKind(inner, Core::kwEnumMetaField::getClassMetaSafe()) &&
          static_cast<Core::kwEnumMetaField*>(inner)->getMetaEnum() != nullptr) {
        text += static_cast<Core::kwEnumMetaField*>(inner)->getMetaEnum()->kwBaseMeta::getName().c_str();
      } else if (inner != nullptr) {
        text += kindName(inner->getMeta());
      }
      noDefault = true;
    } else {
      text += kindName(field->getMeta());
    }
    text += '^';
    if (fieldIsOfKind(field, Core::kwBitFieldMetaField::getClassMetaSafe()) && field->getDefault() == nullptr) noDefault = true;
    // A field without a default storage starts as zero bytes.
    alignas(16) static const uint8_t kZero[256] = {};
    const void* value = field->getDefault();
    // The zero block may stand in only for a field that fits its 256 bytes, or printing could read
    // past its end. A larger field without a default gets an empty part.
    if (value == nullptr && field->getTypeSize() <= static_cast<int>(sizeof kZero)) value = kZero;
    if (!noDefault && value != nullptr) {
      Core::kwStringRef printed;
      field->valueToString(printed, value, nullptr);
      text += printed.c_str();
    }
  }
  post(kTypeDescription, text);
}

namespace {

void makeStaticProviders() {
  // An existing list is kept, so a second call neither leaks it nor loses its entries.
  if (kwDotNetMessageHandler::_staticMetaFunctionProviders != nullptr) return;
  kwDotNetMessageHandler::_staticMetaFunctionProviders =
      Core::kwMetaObjectList::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdStatic));
}

void releaseStaticProviders() {
  Core::kwMetaObjectList* list = kwDotNetMessageHandler::_staticMetaFunctionProviders;
  // The shared pointer is cleared before the list is emptied, so code reached from there finds no
  // list instead of a half-emptied one; callFunction checks for null.
  kwDotNetMessageHandler::_staticMetaFunctionProviders = nullptr;
  if (list != nullptr) {
    list->removeAll();
    list->release();
  }
}

}  // namespace

// Ties the static provider list to the class: it is made after registration and released at
// shutdown.
KW_REGISTER_CLASS(kwDotNetMessageHandler, KW_FIELDS_kwDotNetMessageHandler, ::Core::kwPostRegistration{&makeStaticProviders},
                  ::Core::kwShutdownCallback{&releaseStaticProviders})

}  // namespace DotNet
