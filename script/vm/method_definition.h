#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/containers/vector.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"
#include "script/vm/dotnet_type.h"
#include "script/vm/method_call.h"
#include "script/vm/type_meta_field.h"

// Script methods: a signature (flags, return type, parameter types) and the
// definition that adds what a call needs (run function, frame sizes, body,
// declaring type, owning library).
//
// The parameter list counts `this` as parameter 0 for instance methods; its
// count is the number of values a call takes from the caller's stack.
//
// The reader of script libraries creates definitions from their records
// and the method tables of script classes chain them by name (`_next`;
// method_tables.h).

namespace DotNet {

class DotNetLibrary;

#define KW_FIELDS_DotNetMethodSignature(F)                   \
  F(_flags, ::Core::kwUnsignedIntMetaField)                  \
  F(_retType, ::DotNet::DotNetTypeMetaField)                 \
  F(_parameters, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetTypeList>(), ::Core::kwConstruct())

class DotNetMethodSignature : public Core::kwObject {
  KW_CLASS(DotNetMethodSignature, Core::kwObject, KW_FIELDS_DotNetMethodSignature)
  DotNetMethodSignature() = default;

  // Values a call takes from the caller's stack (0 without a list).
  int getParameterCount() const { return _parameters != nullptr ? _parameters->getCount() : 0; }
  bool isStatic() const { return (_flags & StaticMethod) != 0; }
  bool returnsVoid() const { return _retType.getElementType() == kElementTypeVoid; }

  uint32_t _flags = 0;                     // FlagTypes; 0x20 binds no native, 0x40 binds by index
  DotNetType _retType;                     // void methods: (null, 0x40000001)
  DotNetTypeList* _parameters = nullptr;   // counted, created with the signature
};

#define KW_FIELDS_DotNetMethodDefinition(F)                                                          \
  F(_method, ::Core::kwRawRefMetaField, ::Core::kwNotPersistent())                                   \
  F(_stackHeight, ::Core::kwIntMetaField)                                                            \
  F(_locals, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetTypeList>())           \
  F(_next, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetMethodDefinition>())     \
  F(_declaringType, ::DotNet::DotNetTypeMetaField)                                                   \
  F(_IL, ::Core::kwVectorMetaField, ::Core::kwVectorOf<::Core::kwUnsignedCharMetaField>())           \
  F(_methodIndex, ::Core::kwIntMetaField, ::Core::kwDefault(-1))                                     \
  F(_owner, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetLibrary>(), ::Core::kwNotCounted()) \
  F(_name, ::Core::kwStringMetaField)

class DotNetMethodDefinition : public DotNetMethodSignature {
  KW_CLASS(DotNetMethodDefinition, DotNetMethodSignature, KW_FIELDS_DotNetMethodDefinition)
  DotNetMethodDefinition() = default;

  // Local slots of a frame (0 without a list).
  int getLocalCount() const { return _locals != nullptr ? _locals->getCount() : 0; }
  // The first byte of the body; null without one.
  uint8_t* getFirstByte() const { return const_cast<uint8_t*>(_IL.getData()); }

  DotNetNativeFunction _method = nullptr;   // run function: the interpreter or a native
  int32_t _stackHeight = 0;                 // evaluation-stack slots of a frame
  DotNetTypeList* _locals = nullptr;        // counted; local types, or null
  DotNetMethodDefinition* _next = nullptr;  // counted; next of the same-name chain
  DotNetType _declaringType;                // the class the method belongs to
  Core::kwVector<uint8_t> _IL;              // the body; rewritten in place by the interpreter
  int32_t _methodIndex = -1;                // native's position in the binding class's table, -1 for none
  DotNetLibrary* _owner = nullptr;          // not counted: the library whose tokens the body uses
  Core::kwStringRef _name;
  // Not reflected: a synchronous call of the method that did not finish was
  // reported (once per method, however often it happens).
  bool _reportedUnfinished = false;
};

// The method tables of a library (entries may be null).
class DotNetMethodDefinitionList : public Core::kwTObjectList<DotNetMethodDefinition> {
  KW_CLASS_VIA(DotNetMethodDefinitionList, Core::kwObjectList, Core::kwTObjectList<DotNetMethodDefinition>, KW_NO_FIELDS)
  explicit DotNetMethodDefinitionList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<DotNetMethodDefinition>(pool) {}
};

}  // namespace DotNet
