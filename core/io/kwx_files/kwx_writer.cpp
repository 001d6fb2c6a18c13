#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/kwx/kwx_file.h"
#include "core/io/kwx_files/kwx_fields.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/resolver_lookup.h"
#include "core/object/handles/handle.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/io/xml/xml_document.h"
#include "core/io/xml/xml_node.h"
#include "core/object/containers/container.h"
#include "core/object/containers/memory_block.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/vector.h"
#include "core/object/fields/property_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/io/thumbnails/thumbnail_set.h"
#include "core/object/handles/memory_handle.h"
#include "core/runtime/platform/binary_encoder.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"

// Writing a directory as a KWX document.
//
// The objects written are the directory's objects and everything they reach
// through object references (fields, blocks and vectors of references, and
// container items), minus objects of the directory's dependencies, which are
// written as references "namespace.name". Each object gets a refname: its
// name in the directory, else its class name; a name already taken gets the
// first free hexadecimal counter "%s%x" from the number of names so far plus
// one.
//
// A file that read a document and then writes updates that document in
// place: old object elements of the same refname and class are emptied and
// written again (their other attributes, such as "base", survive), those of
// objects no longer written and every old binary are removed, and all other
// elements stay.
//
// An object is written as its class says it is saved (a platform class
// saved as its portable parent): that class names the element's type, gives
// the fields written and followed, and the refname of an unnamed object.
//
// Memory-handle fields write their block as a binary, like byte blocks.
//
// With _useThumbnails the directory's thumbnail entries are written first;
// a document updated in place loses its old "thumbnail" elements first, so
// that the set is never listed twice.
//
// The writer's state is the file's: the objects written are `_objectList`
// (writing order; element i is named by element i of `_nameList`, found
// through `_nameIndexHash`), and the blocks written at the end are copies in
// `_deferredBinaries` (taken when their field is written, so a memory-handle
// block is copied under its shared lock), numbered by `_binaryBlockIndex`,
// with the handle record of each in `_deferredBinaryHandles` (null for plain
// blocks).

namespace Core {

namespace {

// The class an object is written as: its save class when it has one that
// the object is an instance of (the object then holds every field that class
// names), else its own class.
kwMetaObject* writtenClass(const kwObject* object) {
  kwMetaObject* meta = object->getMeta();
  if (meta == nullptr) return nullptr;
  if (kwMetaGetFunction saveMeta = meta->getSaveMetaFunction(); saveMeta != nullptr) {
    kwMetaObject* saved = saveMeta();
    if (saved != nullptr && object->isOfType(saved)) return saved;
  }
  return meta;
}

const char* writtenClassName(const kwObject* object) {
  kwMetaObject* meta = writtenClass(object);
  return meta != nullptr ? meta->getName().c_str() : object->getTypeName();
}

struct Writer {
  Writer(kwKWXFile* f, kwObjectDirectory* d) : file(f), directory(d) {}
  ~Writer() {
    for (auto& entry : former) kwObjectRelease(entry.first);
  }
  kwKWXFile* file;
  kwObjectDirectory* directory;
  // Names of a document read before; each object carries a reference for
  // the write, so that no new object can take its address meanwhile.
  std::vector<std::pair<kwObject*, std::string>> former;
  bool failed = false;

  int count() const { return file->getNamedCount(); }
  kwObject* object(int i) const { return file->getNamedObject(i); }
  const char* name(int i) const {
    const char* text = file->getNamedName(i);
    return text != nullptr ? text : "";
  }

  bool written(const kwObject* object) const { return file->_objectList->find(object) >= 0; }

  // Copies a block to be written at the end and names it; false when no
  // copy could be had.
  bool deferBinary(const kwMemory& block, kwMemoryHandle::Record* record, char* name, size_t capacity) {
    kwMemory copy;
    if (block.getSize() > 0) {
      if (copy.allocateAligned(block.getSize(), block.getAlignment(), kwGetMemoryPool(kwPoolIdTemporary)) != 0) {
        failed = true;
        return false;
      }
      std::memcpy(copy.getData(), block.getData(), block.getSize());
    }
    if (file->_deferredBinaries->append(copy) != 0) {
      copy.release();
      failed = true;
      return false;
    }
    if (file->_deferredBinaryHandles->append(record) != 0) failed = true;
    ++file->_binaryBlockIndex;
    std::snprintf(name, capacity, "this.binary%x", static_cast<unsigned>(file->_binaryBlockIndex));
    return true;
  }

  // The name of an object of another file: "dependency.name" when a
  // dependency that keeps names lists it; else the name a resolver of the
  // file's set, then of the process-wide set, gives it; else its handle
  // name when its handle lies in a system namespace of the handle manager.
  bool externalName(const kwObject* object, std::string* text) const {
    for (int i = 0; directory != nullptr && i < directory->getDependencyCount(); ++i) {
      kwObjectDirectory* dependency = directory->getDependency(i);
      if (dependency == nullptr || dependency->_objectList == nullptr || !dependency->_useNameList) continue;
      const int index = dependency->_objectList->find(object);
      if (index < 0) continue;
      const char* name = dependency->getObjectName(index).getText();
      const char* space = dependency->getName().getText();
      if (name == nullptr || name[0] == '\0') continue;
      *text = std::string(space != nullptr ? space : "") + "." + name;
      return true;
    }
    auto* target = const_cast<kwObject*>(object);
    for (kwReferenceResolverSet* set : {file->_referenceResolverSet, file->_globalReferenceResolverSet}) {
      kwStringRef nameSpace;
      kwStringRef name;
      if (kwFindReferenceName(set, target, nameSpace, name) == 0) {
        *text = std::string(nameSpace.c_str()) + "." + name.c_str();
        return true;
      }
    }
    kwObjectHandleManager* handles = kwObjectHandleManager::getInstance();
    if (handles != nullptr && object != nullptr && object->hasHandle() && handles->isInSystemNamespace(target)) {
      kwHandleName handleName;
      handles->getHandleName(handleName, target);
      if (handleName.isValid()) {
        *text = handleName.toString().c_str();
        return true;
      }
    }
    return false;
  }

  void collect(kwObject* object) {
    if (object == nullptr || written(object)) return;
    std::string external;
    if (externalName(object, &external)) return;
    if (file->_objectList->append(object) != 0) {
      failed = true;
      return;
    }
    if (auto* container = dynamic_cast<kwContainer*>(object)) {
      kwObjectList* held = kwObjectList::instantiateFromPool(kwGetMemoryPool(kwPoolIdTemporary));
      if (held != nullptr) {
        container->findAllObjects(file, held);
        for (int i = 0; i < held->getCount(); ++i) collect(held->getAt(i));
        held->release();
      }
    }
    kwMetaObject* meta = writtenClass(object);
    for (int i = 0; meta != nullptr && i < meta->getMetaFieldCount(); ++i) {
      kwMetaField* field = meta->getMetaField(i);
      if (kwKWXIsSkipped(object, field) || field->_size == 0) continue;
      const uint8_t* value = field->valueIn(object);
      const kwKWXFieldForm form = kwKWXFormOf(field);
      if (form == kwKWXFieldForm::kReference) {
        for (int e = 0; e < field->getArrayCount(); ++e) collect(reinterpret_cast<kwObject* const*>(value)[e]);
      } else if ((form == kwKWXFieldForm::kBlock || form == kwKWXFieldForm::kVector) &&
                 kwKWXIsReferenceKind(kwKWXElementKind(field))) {
        const kwMemory& block = form == kwKWXFieldForm::kBlock ? *reinterpret_cast<const kwMemory*>(value)
                                                                : reinterpret_cast<const kwVectorBase*>(value)->getMemory();
        const size_t count = form == kwKWXFieldForm::kBlock ? block.getSize() / sizeof(kwObject*)
                                                            : static_cast<size_t>(reinterpret_cast<const kwVectorBase*>(value)->getCount());
        auto* const* items = static_cast<kwObject* const*>(block.getData());
        for (size_t k = 0; items != nullptr && k < count; ++k) collect(items[k]);
      }
    }
  }

  bool nameTaken(const std::string& name) const { return file->findNameIndex(name.c_str()) >= 0; }

  // Names the collected objects in order; the names taken so far rule out
  // a name (without regard to case).
  void nameObjects() {
    for (int i = 0; i < count(); ++i) {
      kwObject* object = this->object(i);
      std::string name;
      for (const auto& entry : former) {
        if (entry.first == object) name = entry.second;
      }
      const int index = directory->_objectList != nullptr ? directory->_objectList->find(object) : -1;
      if (name.empty() && index >= 0 && directory->_useNameList) {
        const char* text = directory->getObjectName(index).getText();
        if (text != nullptr) name = text;
      }
      if (name.empty()) name = writtenClassName(object);
      if (nameTaken(name)) {
        for (unsigned counter = static_cast<unsigned>(i) + 1;; ++counter) {
          char candidate[512];
          std::snprintf(candidate, sizeof candidate, "%s%x", name.c_str(), counter);
          if (!nameTaken(candidate)) {
            name = candidate;
            break;
          }
        }
      }
      if (file->nameCollected(name.c_str()) != 0) failed = true;
    }
  }

  // Containers and fields name references alike (kwKWXFile::getReferenceString
  // with this writer's names of other files).
  std::string referenceText(const kwObject* object) {
    char text[1024];
    return file->getReferenceString(object, text, sizeof text);
  }

  kwXmlNode* child(kwXmlNode* parent, const char* name) {
    kwXmlNode* node = file->addChildElement(parent, name);
    if (node == nullptr) failed = true;
    return node;
  }
  void set(kwXmlNode* node, const char* name, const char* text) {
    if (node == nullptr || kwXmlSetAttribute(node, name, text) != 0) failed = true;
  }

  void valueText(kwMetaField* kind, const void* value, std::string* out) {
    kwStringRef text;
    kind->valueToString(text, value, nullptr);
    *out = text.c_str() != nullptr ? text.c_str() : "";
  }

  // A set handle's text: "this.<refname>" when its object is written here,
  // else the handle's own namespace and name.
  std::string handleText(const kwHandle& handle) {
    kwHandle copy(handle);
    kwObject* target = copy.getObject();
    if (target == nullptr) target = ownObjectNamed(copy);
    if (target != nullptr && written(target)) return referenceText(target);
    const kwStringRef text = copy.toString();
    return text.c_str() != nullptr ? text.c_str() : "";
  }

  // The object of the directory that an unbound handle names under the
  // directory's own name (a file read but not loaded, whose objects no
  // handle is bound to yet), so that it is written relative to the file.
  kwObject* ownObjectNamed(kwHandle& handle) const {
    if (directory == nullptr || handle.isNull() || directory->getName().isEmpty()) return nullptr;
    if (handle.getNamespace().getHash() != directory->getName().getHash()) return nullptr;
    return directory->getObjectByName(kwName(), handle.getName());
  }

  // One element of a block or vector: "ref" or "value".
  void writeElement(kwXmlNode* item, kwMetaField* kind, const uint8_t* element) {
    if (kwKWXIsReferenceKind(kind)) {
      set(item, "ref", referenceText(*reinterpret_cast<kwObject* const*>(element)).c_str());
    } else {
      std::string text;
      valueText(kind, element, &text);
      set(item, "value", text.c_str());
    }
  }

  bool equalsDefault(kwMetaField* field, const uint8_t* value) {
    if (kwKWXFormOf(field) != kwKWXFieldForm::kValue) return false;
    const void* defaultValue = field->getDefault();
    const size_t size = field->_size;
    if (defaultValue != nullptr) return std::memcmp(defaultValue, value, size) == 0;
    for (size_t i = 0; i < size; ++i) {
      if (value[i] != 0) return false;
    }
    return true;
  }

  void writeFields(kwXmlNode* node, kwObject* object) {
    kwMetaObject* meta = writtenClass(object);
    for (int i = 0; meta != nullptr && i < meta->getMetaFieldCount(); ++i) {
      kwMetaField* field = meta->getMetaField(i);
      if (kwKWXIsSkipped(object, field)) continue;
      const kwKWXFieldForm form = kwKWXFormOf(field);
      if (form == kwKWXFieldForm::kNone) continue;
      const uint8_t* value = field->valueIn(object);
      if (!file->_writeDefaultValues && equalsDefault(field, value)) continue;
      // A property has no storage of its own: its value is what its
      // accessor gives (a property of an object kind gives none).
      auto* property = dynamic_cast<kwPropertyFieldMetaField*>(field);
      kwStringRef propertyText;
      if (property != nullptr) {
        if (property->_innerMetaField == nullptr || property->_getCallbackFunction == nullptr ||
            dynamic_cast<kwObjectRefMetaField*>(property->_innerMetaField) != nullptr) {
          continue;
        }
        property->getFieldString(propertyText, object, nullptr);
        if (propertyText.c_str() == nullptr) continue;
      }
      kwXmlNode* var = child(node, "var");
      set(var, "name", field->_fieldName.c_str());
      if (property != nullptr) {
        set(var, "value", propertyText.c_str());
        continue;
      }
      const int count = field->getArrayCount();
      switch (form) {
        case kwKWXFieldForm::kReference:
          if (count == 1) {
            kwObject* target = *reinterpret_cast<kwObject* const*>(value);
            if (target != nullptr) set(var, "ref", referenceText(target).c_str());
          } else {
            for (int e = 0; e < count; ++e) {
              set(child(var, "arrayitem"), "ref", referenceText(reinterpret_cast<kwObject* const*>(value)[e]).c_str());
            }
          }
          break;
        case kwKWXFieldForm::kHandle: {
          const auto* handles = reinterpret_cast<const kwHandle*>(value);
          if (count == 1) {
            if (!handles->isNull()) set(var, "ref", handleText(*handles).c_str());
          } else {
            for (int e = 0; e < count; ++e) {
              set(child(var, "arrayitem"), "value", handles[e].isNull() ? "" : handleText(handles[e]).c_str());
            }
          }
          break;
        }
        case kwKWXFieldForm::kString:
          if (count == 1) {
            const char* text = reinterpret_cast<const kwStringRef*>(value)->c_str();
            if (text != nullptr) set(var, "value", text);
          } else {
            for (int e = 0; e < count; ++e) {
              const char* text = reinterpret_cast<const kwStringRef*>(value)[e].c_str();
              set(child(var, "arrayitem"), "value", text != nullptr ? text : "");
            }
          }
          break;
        case kwKWXFieldForm::kBinary: {
          const auto* block = reinterpret_cast<const kwMemory*>(value);
          if (!block->hasData()) break;
          char name[64];
          if (!deferBinary(*block, nullptr, name, sizeof name)) break;
          if (block->getAlignment() != 4) kwXmlSetAttributeInt(var, "alignment", static_cast<int>(block->getAlignment()));
          set(var, "binary", name);
          break;
        }
        case kwKWXFieldForm::kMemoryHandle: {
          // The block is copied under a shared lock.
          kwMemoryHandle handle(*reinterpret_cast<const kwMemoryHandle*>(value));
          kwMemory block;
          if (handle.isNull() || handle.lockShared(&block) != 0) break;
          char name[64];
          const bool deferred = block.hasData() && block.getSize() != 0 &&
                                deferBinary(block, handle.getRecord(), name, sizeof name);
          handle.unlockShared();
          if (!deferred) break;
          if (block.getAlignment() != 4) kwXmlSetAttributeInt(var, "alignment", static_cast<int>(block.getAlignment()));
          set(var, "binary", name);
          break;
        }
        case kwKWXFieldForm::kBlock:
        case kwKWXFieldForm::kVector: {
          kwMetaField* kind = kwKWXElementKind(field);
          if (kind == nullptr) break;
          const size_t elementSize = static_cast<size_t>(kind->getTypeSize());
          const kwMemory& block = form == kwKWXFieldForm::kBlock ? *reinterpret_cast<const kwMemory*>(value)
                                                                  : reinterpret_cast<const kwVectorBase*>(value)->getMemory();
          const int n = form == kwKWXFieldForm::kBlock
                            ? static_cast<int>(elementSize > 0 ? block.getSize() / elementSize : 0)
                            : reinterpret_cast<const kwVectorBase*>(value)->getCount();
          kwXmlSetAttributeInt(var, "count", n);
          const char* itemName = form == kwKWXFieldForm::kBlock ? "arrayitem" : "vectoritem";
          const auto* data = static_cast<const uint8_t*>(block.getData());
          for (int e = 0; data != nullptr && e < n; ++e) writeElement(child(var, itemName), kind, data + e * elementSize);
          break;
        }
        case kwKWXFieldForm::kValue: {
          if (count == 1) {
            std::string text;
            valueText(field, value, &text);
            if (!text.empty()) set(var, "value", text.c_str());
          } else {
            const kwKindLayout* layout = field->getKindLayout();
            const size_t elementSize = static_cast<size_t>(field->getElementSize());
            for (int e = 0; layout != nullptr && layout->print != nullptr && e < count; ++e) {
              char text[1024];
              layout->print(text, sizeof text, value + e * elementSize);
              set(child(var, "arrayitem"), "value", text);
            }
          }
          break;
        }
        case kwKWXFieldForm::kNone:
          break;
      }
    }
  }

  void writeObject(kwXmlNode* root, int i) { writeObjectInto(child(root, "object"), i); }

  // Writes object i into an element (new, or an old one emptied of its
  // children: the attributes that the writing sets replace their values,
  // the others stay).
  void writeObjectInto(kwXmlNode* node, int i) {
    kwObject* object = this->object(i);
    set(node, "refname", name(i));
    set(node, "type", writtenClassName(object));
    const bool listed = directory->_objectList != nullptr && directory->_objectList->find(object) >= 0;
    if (file->_rootAllObjects || object->rootAllInstances() || listed) set(node, "root", "true");
    object->preparePlatformWrite();
    object->preWrite();
    if (auto* container = dynamic_cast<kwContainer*>(object)) {
      if (file->writeContainer(container, node) != 0) failed = true;
    }
    writeFields(node, object);
    object->postWrite();
    object->finishPlatformWrite();
  }

  // The base64 "part" children of a binary or a raw thumbnail.
  void writeParts(kwXmlNode* node, const uint8_t* data, size_t size) {
    kwBinaryEncoder encoder;
    encoder._lineLength = kwKWXLineLength;
    char line[kwKWXLineLength];
    size_t at = 0;
    while (data != nullptr && at < size) {
      const size_t piece = std::min<size_t>(kwKWXPartBytes, size - at);
      const size_t used = encoder.encode(line, data + at, piece);
      if (used == 0) {
        failed = true;
        break;
      }
      set(child(node, "part"), "value", line);
      at += used;
    }
  }

  // One element per thumbnail entry, in order, by its value word: 0 int,
  // 1 float, 2 text, 3 raw bytes; other value words write nothing.
  void writeThumbnails(kwXmlNode* root, kwObjectDirectory* directory) {
    if (directory->_thumbnails == nullptr) {
      directory->_thumbnails = kwThumbnailSet::getClassMetaSafe()->createInstance(directory->getMemoryPool());
      if (directory->_thumbnails == nullptr) return;
    }
    const ThumbnailTable* table = static_cast<kwThumbnailSet*>(directory->_thumbnails)->getTable();
    for (int i = 0; table != nullptr; ++i) {
      int32_t length = 0;
      const uint8_t* data = thumbnailTableGetEntryData(table, i, &length);
      const char* name = thumbnailTableGetName(table, i);
      if (name == nullptr) break;
      const int32_t value = thumbnailTableGetEntryValue(table, i);
      static const char* const kTypes[] = {"kwInt", "kwFloat", "kwString", "kwRawRef"};
      if (value < 0 || value > 3) continue;
      if ((value == 0 || value == 1) && (data == nullptr || length < 4)) continue;
      kwXmlNode* node = child(root, "thumbnail");
      set(node, "refname", name);
      set(node, "type", kTypes[value]);
      char text[64];
      if (value == 0) {
        int32_t number = 0;
        std::memcpy(&number, data, 4);
        std::snprintf(text, sizeof text, "%d", number);
        set(node, "value", text);
      } else if (value == 1) {
        float number = 0;
        std::memcpy(&number, data, 4);
        std::snprintf(text, sizeof text, "%f", static_cast<double>(number));
        set(node, "value", text);
      } else if (value == 2) {
        // The stored text ends at its zero (or at the entry's end).
        std::string stored(reinterpret_cast<const char*>(data), data != nullptr ? static_cast<size_t>(length) : 0u);
        set(node, "value", stored.c_str());
      } else {
        kwXmlSetAttributeInt(node, "count", static_cast<int>(length));
        writeParts(node, data, static_cast<size_t>(length));
      }
    }
  }

  void writeBinaries(kwXmlNode* root) {
    const kwMemoryList& binaries = *file->_deferredBinaries;
    for (int i = 0; i < binaries.getCount(); ++i) {
      const kwMemory& block = binaries[i];
      kwXmlNode* node = child(root, "binary");
      char name[64];
      std::snprintf(name, sizeof name, "binary%x", static_cast<unsigned>(i) + 1u);
      set(node, "refname", name);
      kwXmlSetAttributeInt(node, "count", static_cast<int>(block.getSize()));
      writeParts(node, static_cast<const uint8_t*>(block.getData()), block.getSize());
    }
  }
};

bool nameOfOtherFile(void* user, const kwObject* object, char* buffer, size_t capacity) {
  std::string text;
  if (!static_cast<const Writer*>(user)->externalName(object, &text)) return false;
  std::snprintf(buffer, capacity, "%s", text.c_str());
  return true;
}

}  // namespace

int kwKWXFile::writeFile(const char* path, kwObjectDirectory* directory) {
  if (path == nullptr || directory == nullptr) return 1;
  directory->_sourceFileType = kKWX;
  if (!ensureTables()) return 1;
  _fileName = kwStringRef(path);
  if (_globalReferenceResolverSet == nullptr) {
    _globalReferenceResolverSet = kwGetGlobalResolverSet();
    kwObjectAddRef(_globalReferenceResolverSet);
  }
  Writer writer(this, directory);
  // A document this file read before is updated in place.
  kwXmlNode* existing = _document != nullptr ? _document->getFirstNode() : nullptr;
  if (existing != nullptr && std::strcmp(kwXmlGetName(existing), "kwx") != 0) existing = nullptr;
  if (existing != nullptr) {
    for (int i = 0; i < getNamedCount(); ++i) {
      kwObject* object = getNamedObject(i);
      kwObjectAddRef(object);
      writer.former.emplace_back(object, getNamedName(i) != nullptr ? getNamedName(i) : "");
    }
  } else if (_ownsDocument && _document != nullptr) {
    _document->clear();
  } else {
    dropDocument();
    _document = kwXmlDocument::instantiateFromPool(kwGetMemoryPool(kwPoolIdTemporary));
    if (_document == nullptr) return 1;
    _ownsDocument = true;
  }
  clearTables();
  _externalNamer = &nameOfOtherFile;
  _namerUser = &writer;
  for (int i = 0; i < directory->getObjectCount(); ++i) writer.collect(directory->getObject(i));
  writer.nameObjects();
  kwXmlNode* root = existing;
  if (root != nullptr) {
    kwXmlRemoveAttribute(root, "name");
  } else if ((root = _document->addNode("kwx")) == nullptr) {
    clearTables();
    _externalNamer = nullptr;
    _namerUser = nullptr;
    return 1;
  }
  if (_useThumbnails) {
    // The set is written whole: thumbnails of a document read before go.
    for (kwXmlNode* node = existing != nullptr ? kwXmlGetNextElement(root, nullptr) : nullptr; node != nullptr;) {
      kwXmlNode* next = kwXmlGetNextElement(root, node);
      if (std::strcmp(kwXmlGetName(node), "thumbnail") == 0) kwXmlRemoveChild(root, node);
      node = next;
    }
    writer.writeThumbnails(root, directory);
  }
  for (int i = 0; i < directory->getDependencyCount(); ++i) {
    kwObjectDirectory* dependency = directory->getDependency(i);
    if (dependency == nullptr) continue;
    kwXmlNode* node = writer.child(root, "dependency");
    writer.set(node, "name", dependency->getName().getText() != nullptr ? dependency->getName().getText() : "");
    writer.set(node, "path", dependency->getPath() != nullptr ? dependency->getPath() : "");
  }
  const int count = writer.count();
  std::vector<bool> done(static_cast<size_t>(count), false);
  if (existing != nullptr) {
    // Old objects of the same refname and class are written again in place;
    // old objects that are gone and every old binary are removed; the rest
    // stays.
    for (kwXmlNode* node = kwXmlGetNextElement(root, nullptr); node != nullptr;) {
      kwXmlNode* next = kwXmlGetNextElement(root, node);
      const char* name = kwXmlGetName(node);
      if (std::strcmp(name, "binary") == 0) {
        kwXmlRemoveChild(root, node);
      } else if (std::strcmp(name, "object") == 0) {
        const char* refname = kwXmlGetAttribute(node, "refname");
        const int i = findNameIndex(refname);
        if (i < 0 || i >= count) {
          kwXmlRemoveChild(root, node);
        } else {
          const char* type = kwXmlGetAttribute(node, "type");
          if (!done[static_cast<size_t>(i)] && type != nullptr &&
              std::strcmp(type, writtenClassName(writer.object(i))) == 0) {
            kwXmlRemoveChildren(node);
            writer.writeObjectInto(node, i);
            done[static_cast<size_t>(i)] = true;
          }
        }
      }
      node = next;
    }
  }
  for (int i = 0; i < count; ++i) {
    if (!done[static_cast<size_t>(i)]) writer.writeObject(root, i);
  }
  writer.writeBinaries(root);
  // The result is the save's: a file that was not written is a failure.
  const int result = writer.failed ? 1 : (_document->save(path) == 0 ? 0 : 1);
  if (writer.failed) kwReportError("KWX: the document for '%s' could not be built.", path);
  clearTables();  // the names were the writer's
  _externalNamer = nullptr;
  _namerUser = nullptr;
  return result;
}

}  // namespace Core
