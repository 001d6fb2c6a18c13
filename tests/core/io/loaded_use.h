#pragma once

#include <string>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/containers/hash_table.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"

// Uses what a load gave, as the tools do: every object is walked through
// its references (hash tables slot by slot) and the directory is written in
// each object-file form that has a saver. Faults of damaged input hide in
// these uses rather than in the decode. Gives the number of writes that
// failed.

namespace Core {

inline int kwtestWalkLoaded(kwObject* object, kwMetaField* field, void*) {
  if (field != nullptr || object == nullptr) return 0;
  if (object->isOfType(kwHashTable::getClassMetaSafe())) {
    auto* table = static_cast<kwHashTable*>(object);
    kwStringRef text;
    for (int i = 0; i < table->getCapacity(); ++i) {
      if (!table->isValid(i)) continue;
      table->getElementText(text, kwHashSide::kKeys, i);
      table->getElementText(text, kwHashSide::kValues, i);
    }
  }
  return 0;
}

// Prints every field of an object (the text forms a dump shows) and walks
// what it reaches.
inline void kwtestUseObject(kwObject* object) {
  if (object == nullptr) return;
  object->traverseReferences(&kwtestWalkLoaded, nullptr, nullptr);
  kwMetaObject* meta = object->getMeta();
  kwStringRef text;
  for (int i = 0; meta != nullptr && i < meta->getMetaFieldCount(); ++i) {
    kwMetaField* field = meta->getMetaField(i);
    if (field->getStatic()) continue;
    field->getFieldString(text, object, nullptr);
  }
}

inline int kwtestUseLoaded(kwObjectDirectory* directory, const char* stem = "host:/used") {
  if (directory == nullptr) return 0;
  for (int i = 0; i < directory->getObjectCount(); ++i) {
    if (kwObject* object = directory->getObject(i)) object->traverseReferences(&kwtestWalkLoaded, nullptr, nullptr);
  }
  int failed = 0;
  for (const char* extension : {"kwx", "kwb", "kwz"}) {
    kwObjectSaver* saver = kwObjectSaver::findSaverByExtension(extension);
    if (saver == nullptr) continue;
    const std::string path = std::string(stem) + "." + extension;
    if (saver->write(directory, path.c_str(), nullptr) != 0) ++failed;
  }
  return failed;
}

}  // namespace Core
