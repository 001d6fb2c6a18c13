#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/kwx/kwx_file.h"
#include "core/io/kwb/kwb_file.h"
#include "core/io/kwx_files/kwx_fields.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/resolver_lookup.h"
#include "core/object/meta/field_change.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/name.h"
#include "core/io/xml/xml_document.h"
#include "core/io/xml/xml_node.h"
#include "core/object/containers/container.h"
#include "core/object/containers/memory_block.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/vector.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/property_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/handles/memory_handle.h"
#include "core/object/handles/name.h"
#include "core/io/thumbnails/thumbnail_set.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/value_text.h"
#include "core/object/meta/attributes.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/binary_encoder.h"
#include "core/io/objects/object_file_services.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"

// Reading a KWX document into a directory.
//
// A KWX file is outside input: every "count" is checked before it sizes a
// block (negative, non-numeric or beyond the block limit is refused), the
// base64 parts of a binary are decoded into exactly "count" bytes (a binary
// whose parts hold more is refused, one that holds less is zero-filled), and
// unknown classes, unknown fields and elements without their required
// attributes are skipped.
//
// "dependency" elements load their directories through the object stream
// manager (as the binary reader does) before the objects that name them.
//
// A memory-handle field's binary becomes a new block owned by a new handle.
//
// An object element's "base" (read only) names the object that an object of
// a class with a true kwDataInheritanceAttribute is first copied from.
//
// With _useThumbnails, "thumbnail" elements fill the directory's thumbnail
// set.
//
// The reader's state is the file's: the objects it creates are held by
// `_ownedObjectList` (creation order) until the read ends; references of
// fields go into `_unresolvedReferences` beside those of containers (field
// entries carry their field, container entries none), and fields whose
// binary comes later into `_unresolvedBinaries` (refname after the dot,
// alignment in `_index`). Every text they hold points into the document,
// which the file keeps.

namespace Core {

namespace {

bool parseCount(const char* text, long long* out) {
  if (text == nullptr) return false;
  char* end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  if (end == text || n < 0 || n > static_cast<long long>(kwKWXMaxBlockBytes)) return false;
  *out = n;
  return true;
}

struct Reader {
  Reader(kwKWXFile* f, kwObjectDirectory* d, kwMemoryPool* p) : file(f), directory(d), pool(p) {}
  kwKWXFile* file;
  kwObjectDirectory* directory;
  kwMemoryPool* pool;

  bool ownNamespace(const char* text, size_t length) const {
    const char* name = file->_kwxName.c_str();
    return (length == 4 && std::strncmp(text, "this", 4) == 0) ||
           (length == std::strlen(name) && std::strncmp(text, name, length) == 0);
  }

  // The text names an object of this file ("this.x", the file's own
  // namespace, or a bare name), not null.
  bool namesOwnObject(const char* text) const {
    if (text == nullptr || text[0] == '\0' || std::strcmp(text, "(null)") == 0) return false;
    const char* dot = std::strchr(text, '.');
    return dot == nullptr || ownNamespace(text, static_cast<size_t>(dot - text));
  }

  kwObject* resolve(const char* text, bool* unresolved) {
    if (text == nullptr || text[0] == '\0' || std::strcmp(text, "(null)") == 0) return nullptr;
    const char* dot = std::strchr(text, '.');
    if (dot != nullptr && ownNamespace(text, static_cast<size_t>(dot - text))) return file->findObject(dot + 1);
    if (dot == nullptr) return file->findObject(text);
    kwObject* found = findOutside(text);
    if (found == nullptr && unresolved != nullptr) *unresolved = true;
    return found;
  }

  // An object of another file by its handle name: a dependency named by the
  // namespace, the file's resolver set, the process-wide set, then the
  // handle manager (through the directory).
  kwObject* findOutside(const char* text) {
    const char* dot = std::strchr(text, '.');
    if (dot != nullptr && static_cast<size_t>(dot - text) < 256) {
      const std::string nameSpace(text, static_cast<size_t>(dot - text));
      const kwName space(nameSpace.c_str());
      const kwName name(dot + 1);
      for (int i = 0; i < file->_dependencies.getCount(); ++i) {
        auto* dependency = static_cast<kwObjectDirectory*>(file->_dependencies[i]);
        if (dependency == nullptr || dependency->_name.getHash() != space.getHash()) continue;
        if (kwObject* found = dependency->getObjectByName(kwName(), name)) return found;
      }
      const kwHandleName handleName(space, name);
      for (kwReferenceResolverSet* set : {file->_referenceResolverSet, file->_globalReferenceResolverSet}) {
        if (kwObject* found = kwFindObjectInResolverSet(set, handleName)) return found;
      }
    }
    bool unresolved = false;
    return directory->findObjectByReference(text, file->_discardObjectNames, &unresolved);
  }

  // A handle's text with this document's own prefix ("this." or the
  // document's name) replaced by the file's namespace, so that the handle
  // names the object this file's namespace gives it.
  std::string qualifiedHandleText(const char* text) const {
    const char* dot = std::strchr(text, '.');
    const char* space = file->getNamespace();
    if (dot == nullptr || space == nullptr || !ownNamespace(text, static_cast<size_t>(dot - text))) return text;
    return std::string(space) + dot;
  }

  // A handle field or element: a non-empty text is parsed into the handle
  // (returns true); an empty or absent text returns false.
  bool readHandle(kwMetaField* kind, void* handle, const char* text) {
    if (text == nullptr || text[0] == '\0') return false;
    kind->parseValue(handle, qualifiedHandleText(text).c_str(), nullptr);
    return true;
  }
  // A value's text through the field's kind. An enum's text that names
  // none of its values (and is no number) is reported, and the field then
  // holds kNoEnumValue, which is none of its values either: keeping the
  // default instead would make the object what its file did not say (a
  // static ground read as a dynamic body), while a value outside the enum
  // is refused by the code that checks it, as a number outside it is.
  static constexpr int32_t kNoEnumValue = INT32_MIN;
  void readValue(kwObject* object, kwMetaField* field, kwMetaField* kind, void* value, const char* text) {
    if (kind->parseValue(value, text, nullptr) != 0) return;
    if (kind->getKindLayout() != &kwEnumLayout) {
      // A text that is no value of the field's kind ("nan" for a number):
      // the field keeps what it held, and the object counts as not read
      // whole (a conversion writes nothing).
      if (text[kwSkipSpace(text)] != '\0') {
        kwReportError("KWX %s: field '%s' of class '%s' reads \"%.200s\", which is not a value of its kind; the "
                      "object is not read whole.",
                      file->_fileName.c_str(), field->_fieldName.c_str(), object->getTypeName(), text);
        directory->countLostObject();
      }
      return;
    }
    std::memcpy(value, &kNoEnumValue, sizeof kNoEnumValue);
    kwReportError("KWX %s: field '%s' of class '%s' reads \"%.200s\", which names no value of its enum; the field "
                  "holds no value of it (%d).",
                  file->_fileName.c_str(), field->_fieldName.c_str(), object->getTypeName(), text, kNoEnumValue);
  }
  static const char* handleText(kwXmlNode* node) {
    const char* ref = kwXmlGetAttribute(node, "ref");
    return ref != nullptr ? ref : kwXmlGetAttribute(node, "value");
  }

  // A reference of a field (or of one element of it) to resolve once every
  // object exists.
  void addPending(kwObject* object, kwMetaField* field, int index, bool vector, const char* text) {
    kwKWXUnresolvedEntry entry;
    entry._object = object;
    entry._field = field;
    entry._index = index;
    entry._reference = text;
    entry._namespace = file->getNamespace();
    entry._flags = vector ? kwKWXEntryVectorFlag : 0u;
    if (file->_unresolvedReferences->append(entry) != 0) {
      kwReportError("KWX: no memory to record the reference \"%s\"; it stays unset.", text);
    }
  }

  // Sizes a block field for count elements of its kind, in its pool.
  int sizeBlock(kwObject* object, kwMetaField* field, long long count, bool vector) {
    kwMetaField* kind = kwKWXElementKind(field);
    const long long elementSize = kind != nullptr ? kind->getTypeSize() : 1;
    if (elementSize <= 0 || count * elementSize > static_cast<long long>(kwKWXMaxBlockBytes)) return 1;
    if (vector) {
      kwVectorBase* v = reinterpret_cast<kwVectorBase*>(field->valueIn(object));
      if (v->setCapacity(static_cast<int>(count), static_cast<int>(elementSize)) != 0) return 1;
      struct Fill : kwVectorBase {
        static void set(kwVectorBase* b, int n) { static_cast<Fill*>(b)->_count = n; }
      };
      Fill::set(v, static_cast<int>(count));
      return 0;
    }
    auto* memoryField = static_cast<kwMemoryRefMetaField*>(field);
    memoryField->destructField(object);
    kwMemory* block = memoryField->blockIn(object);
    kwMemoryPool* blockPool = block->getMemoryPool() != nullptr ? block->getMemoryPool() : object->getMemoryPool();
    if (count == 0) return 0;
    return block->allocateArray(static_cast<size_t>(count), static_cast<size_t>(elementSize), blockPool);
  }

  void readItems(kwObject* object, kwMetaField* field, kwXmlNode* var, bool vector) {
    long long count = 0;
    const char* countText = kwXmlGetAttribute(var, "count");
    if (countText == nullptr) return;
    if (!parseCount(countText, &count) || sizeBlock(object, field, count, vector) != 0) {
      kwReportError("KWX: field '%s' gives the count \"%s\", which is refused.", field->_fieldName.c_str(), countText);
      return;
    }
    kwMetaField* kind = kwKWXElementKind(field);
    if (kind == nullptr) return;
    const kwMemory& block = vector ? reinterpret_cast<kwVectorBase*>(field->valueIn(object))->getMemory()
                                   : *reinterpret_cast<kwMemory*>(field->valueIn(object));
    auto* data = static_cast<uint8_t*>(block.getData());
    const size_t elementSize = static_cast<size_t>(kind->getTypeSize());
    int i = 0;
    const char* itemName = vector ? "vectoritem" : "arrayitem";
    for (kwXmlNode* item = kwXmlGetNextElement(var, nullptr); item != nullptr && i < count;
         item = kwXmlGetNextElement(var, item)) {
      if (std::strcmp(kwXmlGetName(item), itemName) != 0) continue;
      if (kwKWXIsReferenceKind(kind)) {
        const char* ref = kwXmlGetAttribute(item, "ref");
        if (ref != nullptr) addPending(object, field, i, vector, ref);
      } else if (kwKWXIsHandleKind(kind)) {
        readHandle(kind, data + static_cast<size_t>(i) * elementSize, handleText(item));
      } else if (const char* value = kwXmlGetAttribute(item, "value")) {
        readValue(object, field, kind, data + static_cast<size_t>(i) * elementSize, value);
      }
      ++i;
    }
  }

  void readField(kwObject* object, kwXmlNode* var) {
    const char* name = kwXmlGetAttribute(var, "name");
    kwMetaObject* meta = object->getMeta();
    kwMetaField* field = name != nullptr && meta != nullptr ? meta->getMetaFieldByName(name) : nullptr;
    if (field == nullptr) {
      // Old files may hold fields a class has since lost.
      kwReportWarning("KWX %s: class '%s' has no field '%s'; its value is skipped.", file->_fileName.c_str(),
                      object->getTypeName(), name != nullptr ? kwEscapedText(name).c_str() : "(no name)");
      return;
    }
    // A property has no storage of its own: its text goes through its set
    // accessor, which stores it where the class keeps it (also a property
    // that files leave out because the fields it shows are stored).
    auto* property = dynamic_cast<kwPropertyFieldMetaField*>(field);
    if (property != nullptr && !field->getStatic()) {
      if (const char* text = kwXmlGetAttribute(var, "value")) property->setFieldFromString(object, text, nullptr);
      return;
    }
    if (kwKWXIsSkipped(object, field)) {
      if (!field->isPersistent() || field->getStatic()) {
        kwReportWarning("KWX %s: field '%s' of class '%s' is not read from files; its value is skipped.",
                        file->_fileName.c_str(), name, object->getTypeName());
      }
      return;
    }
    uint8_t* value = field->valueIn(object);
    const int count = field->getArrayCount();
    switch (kwKWXFormOf(field)) {
      case kwKWXFieldForm::kReference: {
        if (count == 1) {
          // A null reference writes no "ref": reading it stores null.
          const char* ref = kwXmlGetAttribute(var, "ref");
          addPending(object, field, 0, false, ref != nullptr ? ref : "(null)");
        } else {
          int i = 0;
          for (kwXmlNode* item = kwXmlGetNextElement(var, nullptr); item != nullptr && i < count;
               item = kwXmlGetNextElement(var, item)) {
            if (std::strcmp(kwXmlGetName(item), "arrayitem") != 0) continue;
            if (const char* ref = kwXmlGetAttribute(item, "ref")) addPending(object, field, i, false, ref);
            ++i;
          }
        }
        break;
      }
      case kwKWXFieldForm::kString:
      case kwKWXFieldForm::kValue: {
        if (count == 1) {
          if (const char* text = kwXmlGetAttribute(var, "value")) readValue(object, field, field, value, text);
          break;
        }
        const size_t elementSize = static_cast<size_t>(field->getElementSize());
        const kwKindLayout* layout = field->getKindLayout();
        int i = 0;
        for (kwXmlNode* item = kwXmlGetNextElement(var, nullptr); item != nullptr && i < count;
             item = kwXmlGetNextElement(var, item)) {
          if (std::strcmp(kwXmlGetName(item), "arrayitem") != 0) continue;
          const char* text = kwXmlGetAttribute(item, "value");
          if (text != nullptr && kwKWXFormOf(field) == kwKWXFieldForm::kString) {
            reinterpret_cast<kwStringRef*>(value)[i] = kwStringRef(text);
          } else if (text != nullptr && layout != nullptr && layout->parse != nullptr) {
            layout->parse(value + static_cast<size_t>(i) * elementSize, text);
          }
          ++i;
        }
        break;
      }
      case kwKWXFieldForm::kBinary:
      case kwKWXFieldForm::kMemoryHandle: {
        const char* ref = kwXmlGetAttribute(var, "binary");
        if (ref == nullptr) break;
        const char* dot = std::strchr(ref, '.');
        if (dot == nullptr || !ownNamespace(ref, static_cast<size_t>(dot - ref))) break;
        long long alignment = 0;
        if (const char* text = kwXmlGetAttribute(var, "alignment")) parseCount(text, &alignment);
        kwKWXUnresolvedEntry wait;
        wait._object = object;
        wait._field = field;
        wait._reference = dot + 1;
        wait._index = static_cast<int>(alignment);
        if (file->_unresolvedBinaries->append(wait) != 0) kwReportError("KWX: no memory to record binary '%s'.", ref);
        break;
      }
      case kwKWXFieldForm::kHandle: {
        auto* handles = reinterpret_cast<kwHandle*>(value);
        if (count == 1) {
          if (!readHandle(field, handles, handleText(var))) handles->release();
          break;
        }
        // Each element by itself: an empty or absent text leaves it as it is.
        int i = 0;
        for (kwXmlNode* item = kwXmlGetNextElement(var, nullptr); item != nullptr && i < count;
             item = kwXmlGetNextElement(var, item)) {
          if (std::strcmp(kwXmlGetName(item), "arrayitem") != 0) continue;
          if (const char* text = handleText(item); text != nullptr && text[0] != '\0') {
            handles[i].fromString(qualifiedHandleText(text).c_str());
          }
          ++i;
        }
        break;
      }
      case kwKWXFieldForm::kBlock:
        readItems(object, field, var, false);
        break;
      case kwKWXFieldForm::kVector:
        readItems(object, field, var, true);
        break;
      case kwKWXFieldForm::kNone:
        break;
    }
  }

  void readObject(kwXmlNode* node) {
    const char* refname = kwXmlGetAttribute(node, "refname");
    const char* type = kwXmlGetAttribute(node, "type");
    const char* ref = kwXmlGetAttribute(node, "ref");
    const char* rootText = kwXmlGetAttribute(node, "root");
    const bool root = rootText != nullptr && kwStricmp(rootText, "true") == 0;
    kwObject* object = nullptr;
    if (ref != nullptr) {
      bool unresolved = false;
      object = findOutside(ref);
      (void)unresolved;
    } else {
      if (refname == nullptr || type == nullptr) return;
      kwMetaObject* meta = kwFindMetaObject(type);
      const char* refusal = meta == nullptr ? "its class is unknown" : kwObjectFileRefusal(meta);
      if (refusal != nullptr) {
        kwReportError("KWX %s: object '%s' of class '%s' is not read: %s.", file->_fileName.c_str(),
                      kwEscapedText(refname).c_str(), kwEscapedText(type).c_str(), refusal);
        directory->countLostObject();
        return;
      }
      object = meta->createInstance(pool);
      if (object == nullptr) return;
      // The owned list takes over the creation reference.
      const bool held = file->_ownedObjectList->append(object) == 0;
      object->release();
      if (!held) {
        kwReportError("KWX: no memory to hold object '%s'; it is not read.", refname);
        return;
      }
      // A class that inherits data starts as a copy of its base (an object
      // of the same class, named as references are); the fields read below
      // replace what the element gives.
      if (const char* baseText = kwXmlGetAttribute(node, "base")) {
        auto* inheritance = static_cast<kwDataInheritanceAttribute*>(
            meta->getAttribute(kwDataInheritanceAttribute::getClassMetaSafe(), true));
        kwObject* base = inheritance != nullptr && inheritance->_value ? resolve(baseText, nullptr) : nullptr;
        if (base != nullptr && base != object && base->getMeta() == meta) object->copyFrom(base, 1);
      }
    }
    if (object == nullptr) return;
    if (refname != nullptr) file->addObject(object, refname);
    const bool listed = root || (ref == nullptr && (file->_rootAllObjects || object->rootAllInstances()));
    if (listed) {
      const char* name = file->_discardObjectNames || refname == nullptr ? "" : refname;
      directory->insertObject(directory->getObjectCount(), object, "", name);
    }
    if (ref != nullptr) return;
    if (auto* container = dynamic_cast<kwContainer*>(object)) container->readFromXml(node, file);
    for (kwXmlNode* var = kwXmlGetNextElement(node, nullptr); var != nullptr; var = kwXmlGetNextElement(node, var)) {
      if (std::strcmp(kwXmlGetName(var), "var") == 0) readField(object, var);
    }
  }

  // A directory this file refers to, loaded (blocking) through the stream
  // manager and added to the directory's dependencies.
  void readDependency(kwXmlNode* node) {
    const char* name = kwXmlGetAttribute(node, "name");
    const char* path = kwXmlGetAttribute(node, "path");
    if (name == nullptr || path == nullptr) return;
    kwObjectLoadParameters parameters;
    parameters._targetMemoryPool = file->_targetMemoryPool;
    parameters._rootAllObjects = file->_rootAllObjects;
    parameters._assertObjectLifetimes = file->_assertObjectLifetimes;
    kwObjectDirectory* loaded = kwKWBFile::loadDependency(path, name, true, &parameters);
    if (loaded == nullptr) {
      kwReportError("KWX: dependency '%s' (%s) cannot be loaded.", name, path);
      return;
    }
    directory->addDependency(loaded);
    file->_dependencies.append(loaded);
    kwObjectRelease(loaded);
  }

  // Decodes the parts of a binary into count bytes at data; 1 when they
  // hold more.
  static int decodeParts(kwXmlNode* node, uint8_t* data, long long count) {
    kwBinaryEncoder decoder;
    decoder._lineLength = kwKWXLineLength;
    size_t at = 0;
    for (kwXmlNode* part = kwXmlGetNextElement(node, nullptr); part != nullptr; part = kwXmlGetNextElement(node, part)) {
      if (std::strcmp(kwXmlGetName(part), "part") != 0) continue;
      const char* text = kwXmlGetAttribute(part, "value");
      if (text == nullptr) continue;
      uint8_t* end = decoder.decode(data + at, static_cast<size_t>(count) - at, text);
      if (end == nullptr) return 1;
      at = static_cast<size_t>(end - data);
    }
    return 0;
  }

  // A memory-handle field: the bytes go into a new block in the object's
  // pool, owned by a new handle that replaces the field's.
  void readHandleBinary(kwXmlNode* node, const kwKWXUnresolvedEntry& wait, long long count, const char* refname) {
    auto* handle = reinterpret_cast<kwMemoryHandle*>(wait._field->valueIn(wait._object));
    handle->release();
    if (count == 0) return;
    kwMemory block;
    const size_t alignment = wait._index > 0 ? static_cast<size_t>(wait._index) : 4;
    if (block.allocateAligned(static_cast<size_t>(count), alignment, wait._object->getMemoryPool()) != 0) return;
    std::memset(block.getData(), 0, static_cast<size_t>(count));
    if (decodeParts(node, static_cast<uint8_t*>(block.getData()), count) != 0) {
      kwReportError("KWX: binary '%s' holds more than its %lld bytes; it is not read.", refname, count);
      block.release();
      return;
    }
    handle->assign(block, true);
    if (handle->isNull()) block.release();  // no handle could be made
  }

  // One thumbnail entry: "kwInt" and "kwFloat" as 4 bytes, "kwString" as
  // its text with the zero, "kwRawRef" as "count" bytes from the parts.
  void readThumbnail(kwXmlNode* node) {
    const char* refname = kwXmlGetAttribute(node, "refname");
    const char* type = kwXmlGetAttribute(node, "type");
    if (refname == nullptr || type == nullptr) return;
    int32_t value = -1;
    std::vector<uint8_t> data;
    const char* text = kwXmlGetAttribute(node, "value");
    if (std::strcmp(type, "kwInt") == 0) {
      long long number = 0;
      if (text != nullptr) kwScanInteger(text, &number);
      const int32_t word = static_cast<int32_t>(number);
      data.resize(4);
      std::memcpy(data.data(), &word, 4);
      value = 0;
    } else if (std::strcmp(type, "kwFloat") == 0) {
      float number = 0;
      if (text != nullptr) kwScanFloat(text, &number);
      data.resize(4);
      std::memcpy(data.data(), &number, 4);
      value = 1;
    } else if (std::strcmp(type, "kwString") == 0) {
      const char* stored = text != nullptr ? text : "";
      data.assign(stored, stored + std::strlen(stored) + 1);
      value = 2;
    } else if (std::strcmp(type, "kwRawRef") == 0) {
      long long count = 0;
      if (!parseCount(kwXmlGetAttribute(node, "count"), &count) || count > INT32_MAX) return;
      data.assign(static_cast<size_t>(count), 0);
      if (count > 0 && decodeParts(node, data.data(), count) != 0) {
        kwReportError("KWX: thumbnail '%s' holds more than its %lld bytes; it is not read.", refname, count);
        return;
      }
      value = 3;
    } else {
      return;  // unknown types are skipped
    }
    if (directory->_thumbnails == nullptr) {
      directory->_thumbnails = kwThumbnailSet::getClassMetaSafe()->createInstance(directory->getMemoryPool());
      if (directory->_thumbnails == nullptr) return;
    }
    ThumbnailTable* table = static_cast<kwThumbnailSet*>(directory->_thumbnails)->getTable();
    if (table == nullptr || thumbnailTableSet(table, refname, value, data.data(), static_cast<int32_t>(data.size())) != 0) {
      kwReportError("KWX: thumbnail '%s' cannot be stored.", refname);
    }
  }

  void readBinary(kwXmlNode* node) {
    const char* refname = kwXmlGetAttribute(node, "refname");
    long long count = 0;
    if (refname == nullptr || !parseCount(kwXmlGetAttribute(node, "count"), &count)) return;
    kwKWXUnresolvedEntryList* binaries = file->_unresolvedBinaries;
    for (int b = 0; b < binaries->getCount(); ++b) {
      if (std::strcmp((*binaries)[b]._reference, refname) != 0) continue;
      const kwKWXUnresolvedEntry wait = (*binaries)[b];
      binaries->remove(b);
      if (kwKWXFormOf(wait._field) == kwKWXFieldForm::kMemoryHandle) {
        readHandleBinary(node, wait, count, refname);
        return;
      }
      auto* field = static_cast<kwMemoryRefMetaField*>(wait._field);
      field->destructField(wait._object);
      kwMemory* block = field->blockIn(wait._object);
      kwMemoryPool* blockPool = block->getMemoryPool() != nullptr ? block->getMemoryPool() : wait._object->getMemoryPool();
      if (count == 0) return;
      const size_t alignment = wait._index > 0 ? static_cast<size_t>(wait._index) : 4;
      if (block->allocateAligned(static_cast<size_t>(count), alignment, blockPool) != 0) return;
      auto* data = static_cast<uint8_t*>(block->getData());
      std::memset(data, 0, static_cast<size_t>(count));
      if (decodeParts(node, data, count) != 0) {
        // More bytes than "count": the element is refused, never written past.
        kwReportError("KWX: binary '%s' holds more than its %lld bytes; it is not read.", refname, count);
        block->release();
      }
      return;
    }
  }

  // The class a reference field, or an element of a vector or block of
  // references, refers to (null: any object).
  static const kwMetaObject* referredClass(kwMetaField* field, kwMetaField* kind) {
    if (const auto* vector = dynamic_cast<const kwVectorMetaField*>(field); vector != nullptr && kind != field) {
      if (vector->_elementType != nullptr) return vector->_elementType;
    }
    const auto* ref = dynamic_cast<const kwObjectRefMetaField*>(kind);
    return ref != nullptr ? ref->_metaObject : nullptr;
  }

  // True unless `target` is an object of another class than the field (or
  // its element kind) refers to (reported; such a value is not stored).
  static bool fitsField(const kwKWXUnresolvedEntry& p, kwMetaField* kind, const kwObject* target) {
    const kwMetaObject* wanted = referredClass(p._field, kind);
    if (target == nullptr || wanted == nullptr || target->isOfType(wanted)) return true;
    kwReportError("KWX: '%s' is a %s, not a %s as the field %s takes; it is not stored.", p._reference,
                  target->getTypeName(), wanted->getName().c_str(), p._field->_fieldName.c_str());
    return false;
  }

  // The field entries of `_unresolvedReferences` (container entries are
  // their containers' to resolve).
  void resolvePending() {
    for (int i = 0; i < file->getUnresolvedCount(); ++i) {
      const kwKWXUnresolvedEntry& p = *file->getUnresolved(i);
      if (p._field == nullptr || p._object == nullptr) continue;
      bool unresolved = false;
      kwObject* target = resolve(p._reference, &unresolved);
      if (target == nullptr && !unresolved && namesOwnObject(p._reference)) {
        // A dangling name of the file's own: stored as null, as before,
        // but said, naming the file, the object and the field.
        const char* owner = file->findName(p._object);
        kwReportWarning("KWX %s: field '%s' of '%s' (%s) names '%s', which the file does not hold; it is left null.",
                        file->_fileName.c_str(), p._field->_fieldName.c_str(), owner != nullptr ? owner : "?",
                        p._object->getTypeName(), p._reference);
      }
      if (unresolved) {
        file->getUnresolved(i)->_flags |= kwKWXEntryUnresolvedFlag;
        // The directory keeps its own copy of the text: the document goes
        // before the directory resolves it.
        if (directory->addUnresolvedExternal(p._object, p._field, p._index, p._reference, nullptr,
                                             file->_discardObjectNames ? kwUnresolvedHashOnlyFlag : 0u) != 0) {
          kwReportError("KWX: the reference '%s' cannot be kept for a later resolve.", p._reference);
        }
        continue;
      }
      // An object of another class than the field refers to is not stored.
      // (Refused: the field keeps what it holds.)
      if (!fitsField(p, p._field, target)) continue;
      if (auto* ref = dynamic_cast<kwObjectRefMetaField*>(p._field)) {
        if (p._field->getArrayCount() == 1) {
          ref->store(p._object, target);
        } else if (auto* array = dynamic_cast<kwObjectRefArrayMetaField*>(p._field)) {
          array->setElement(p._object, p._index, target);
        }
        continue;
      }
      // An element of a block or vector of references.
      kwMetaField* kind = kwKWXElementKind(p._field);
      const bool vector = (p._flags & kwKWXEntryVectorFlag) != 0;
      const kwMemory& block = vector ? reinterpret_cast<kwVectorBase*>(p._field->valueIn(p._object))->getMemory()
                                     : *reinterpret_cast<kwMemory*>(p._field->valueIn(p._object));
      auto** items = static_cast<kwObject**>(block.getData());
      if (items == nullptr || kind == nullptr || static_cast<size_t>(p._index) >= block.getSize() / sizeof(kwObject*)) {
        continue;
      }
      if (!fitsField(p, kind, target)) continue;
      const bool counted = static_cast<kwRefMetaField*>(p._field)->_refCounted;
      if (counted) {
        kwObjectAddRef(target);
        kwObjectRelease(items[p._index]);
      }
      items[p._index] = target;
    }
  }
};

kwObject* lookupOtherFile(void* user, const char* text, bool* unresolved) {
  auto* directory = static_cast<kwObjectDirectory*>(user);
  return directory->findObjectByReference(text, false, unresolved);
}

}  // namespace

int kwKWXFile::readFile(const char* path, kwObjectDirectory* directory) {
  if (path == nullptr || directory == nullptr) return 1;
  kwMemoryPool* pool = _targetMemoryPool != nullptr ? _targetMemoryPool : kwGetMemoryPool(kwPoolIdDefault);
  directory->_sourceFileType = kKWX;
  if (_globalReferenceResolverSet == nullptr) {
    _globalReferenceResolverSet = kwGetGlobalResolverSet();
    kwObjectAddRef(_globalReferenceResolverSet);
  }
  clearTables();
  _dependencies.releaseAll();
  if (!ensureTables()) return 1;
  _fileName = kwStringRef(path);
  // The file's own document is read again; a lent one is left to its owner.
  if (!_ownsDocument) {
    dropDocument();
    _document = kwXmlDocument::instantiateFromPool(kwGetMemoryPool(kwPoolIdTemporary));
    if (_document == nullptr) return 1;
    _ownsDocument = true;
  }
  if (_document->load(path) != 0) return 1;
  kwXmlNode* root = _document->getFirstNode();
  if (root == nullptr || std::strcmp(kwXmlGetName(root), "kwx") != 0) {
    kwReportError("KWX: '%s' is not a kwx document.", path);
    return 1;
  }
  Reader reader(this, directory, pool);
  const char* kwxName = kwXmlGetAttribute(root, "name");
  _kwxName = kwStringRef(kwxName != nullptr ? kwxName : "this");
  // A document that names no namespace of its own takes its directory's:
  // the loaded objects' handles are bound under the directory's name, so
  // "this.x" in a handle names the object x of this file as loaded.
  const char* directoryName = directory->getName().getText();
  const bool byDirectory = kwxName == nullptr && directoryName != nullptr && directoryName[0] != '\0';
  _namespace = byDirectory ? kwStringRef(directoryName) : _kwxName;
  _externalLookup = &lookupOtherFile;
  _externalUser = directory;
  for (kwXmlNode* node = kwXmlGetNextElement(root, nullptr); node != nullptr; node = kwXmlGetNextElement(root, node)) {
    const char* name = kwXmlGetName(node);
    if (std::strcmp(name, "dependency") == 0) reader.readDependency(node);
    else if (std::strcmp(name, "object") == 0) reader.readObject(node);
    else if (std::strcmp(name, "binary") == 0) reader.readBinary(node);
    else if (_useThumbnails && std::strcmp(name, "thumbnail") == 0) reader.readThumbnail(node);
  }
  reader.resolvePending();
  resolveContainerReferences();
  const int created = _ownedObjectList->getCount();
  for (int i = created - 1; i >= 0; --i) _ownedObjectList->getAt(i)->postRead();
  // What the objects derive from their fields follows what the text gave.
  for (int i = created - 1; i >= 0; --i) kwRunFieldChangeHandlers(_ownedObjectList->getAt(i));
  for (int i = created - 1; i >= 0; --i) _ownedObjectList->getAt(i)->onFileLoaded();
  if (_assertObjectLifetimes) {
    if (directory->_debugObjects == nullptr) directory->_debugObjects = kwObjectList::instantiateFromPool(directory->getMemoryPool());
    for (int i = 0; i < created && directory->_debugObjects != nullptr; ++i) {
      directory->_debugObjects->append(_ownedObjectList->getAt(i));
    }
  }
  // The reader's creation references: what nothing holds now is dropped,
  // except what the directory's objects reach (uncounted references).
  directory->holdReachedObjects(_ownedObjectList);
  _ownedObjectList->removeAll();
  // The names stay (the file holds their objects and keeps the document):
  // a write with this file updates the document and keeps them. The binaries
  // that no "binary" element gave stay unread.
  clearUnresolved();
  _unresolvedBinaries->setCount(0);
  _namespace.clear();
  _externalLookup = nullptr;
  _externalUser = nullptr;
  return 0;
}

}  // namespace Core
