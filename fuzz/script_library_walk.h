#pragma once

// Uses everything a loaded script library holds, so that faults in what the
// loader accepted show: every type's name and a new instance's fields as
// text, every method's body bytes, parameter types and chain, static values,
// field references and strings. Returns a sum the caller keeps alive.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/object/meta/meta_object.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/library.h"
#include "script/vm/script_memory.h"

inline size_t walkScriptLibrary(DotNet::DotNetLibrary* library) {
  size_t sum = 0;
  Core::kwStringRef text;
  for (int i = 0; i < library->_ownedTypes->getCount(); ++i) {
    Core::kwBaseMeta* meta = library->_ownedTypes->getAt(i);
    if (meta == nullptr) continue;
    sum += std::strlen(meta->_name.c_str());
    auto* klass = dynamic_cast<Core::kwMetaObject*>(meta);
    if (klass == nullptr || klass->isAbstract()) continue;
    Core::kwObject* object = klass->createInstance(DotNet::getScriptPool());
    if (object == nullptr) continue;
    for (int f = 0; f < klass->getMetaFieldCount(); ++f) {
      klass->getMetaField(f)->getFieldString(text, object, nullptr);
      sum += std::strlen(text.c_str());
    }
    object->release();
  }
  for (DotNet::DotNetMethodDefinitionList* list : {library->_methodDefs, library->_methodRefs}) {
    for (int i = 0; i < list->getCount(); ++i) {
      DotNet::DotNetMethodDefinition* m = list->getAt(i);
      if (m == nullptr) continue;
      for (int b = 0; b < m->_IL.getCount(); ++b) sum += m->_IL[b];
      for (int p = 0; p < m->getParameterCount(); ++p) {
        DotNet::DotNetData::getTypeName(text, (*m->_parameters)[p]);
        sum += std::strlen(text.c_str());
      }
      for (DotNet::DotNetMethodDefinition* n = m->_next; n != nullptr; n = n->_next) ++sum;
    }
  }
  for (int i = 0; i < library->_staticFields->getCount(); ++i) {
    const DotNet::DotNetFieldDefinition& field = (*library->_staticFields)[i];
    sum += std::strlen(field.Name);
    field.Data.toString(text, nullptr);
    sum += std::strlen(text.c_str());
  }
  for (int i = 0; i < library->_fields->getCount(); ++i) sum += library->_fields->getAt(i) != nullptr ? 1 : 0;
  for (uint32_t offset = 0; offset < static_cast<uint32_t>(library->_stringTable.getCount()); offset += 3) {
    if (const char* s = library->getString(0x70000000u | offset)) sum += std::strlen(s);
  }
  return sum;
}
