#include "script/vm/instructions.h"

#include <new>

#include "core/object/fields/string_kind.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_ref.h"
#include "script/system/delegate.h"
#include "script/system/system_classes.h"
#include "script/vm/call_path.h"
#include "script/vm/dotnet_array.h"
#include "script/vm/field_reference.h"
#include "script/vm/interpreter.h"
#include "script/vm/library.h"
#include "script/vm/method_definition.h"
#include "script/vm/script_meta_kinds.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"
#include "script/vm/type_tests.h"

// The slow paths of the interpreter's handlers, and the opcode tables.
//
// Every access that a damaged or hostile body could turn into a bad memory
// access is tested here: values used as objects or arrays must hold one
// (a number never becomes a pointer), a field is read or written only on
// an object whose class has it, element accesses test the index and use
// the array's own item layout, and stores go only through real references.

namespace DotNet {

// ---- Tables ----

namespace {

#define KW_OPCODE_ROW(code, text, handler, operand, pops, pushes, flow) \
  {text, Operand::operand, pops, pushes, Flow::flow, !kwIsPassedOver(#handler)},

constexpr bool kwSameText(const char* a, const char* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}
constexpr bool kwIsPassedOver(const char* handler) {
  return kwSameText(handler, "Unsupported") || kwSameText(handler, "BadOperand") || kwSameText(handler, "Prefix");
}

constexpr OpcodeInfo kOneByte[256] = {KW_DOTNET_OPCODES(KW_OPCODE_ROW)};
constexpr OpcodeInfo kPrefixed[32] = {KW_DOTNET_PREFIXED_OPCODES(KW_OPCODE_ROW)};
constexpr OpcodeInfo kNothing = {nullptr, Operand::kNone, 0, 0, Flow::kNext, false};

#undef KW_OPCODE_ROW

// Longest Indirect chain followed (a longer one only comes from damage).
constexpr int kMaxIndirection = 64;

const DotNetData* followIndirect(const DotNetData* value) {
  for (int i = 0; value != nullptr && value->_representation == Indirect; ++i) {
    if (i == kMaxIndirection) return nullptr;
    value = static_cast<const DotNetData*>(value->getPointer());
  }
  return value;
}

// Whether a value's words are an object reference (a class-typed value or
// an array), as opposed to a number, a string or a raw reference.
bool holdsObjectWords(const DotNetData* value) {
  const uint32_t flags = value->_type._flags;
  if ((flags & kIsArray) == 0 && (flags & kIsSimple) != 0) return false;
  const uint32_t representation = value->_representation & BaseRepFilter;
  return representation == Normal || representation == Complex;
}

// The value a field reference's field holds (read into out).
bool readReferencedField(const DotNetData* value, DotNetData& out) {
  auto* reference = static_cast<DotNetFieldReference*>(value->getPointer());
  if (reference == nullptr) return false;
  DotNetData::readField(out, reference->_target, reference->_field, false);
  return true;
}

DotNetLibrary* libraryOf(const DotNetMethodCall* frame) {
  return frame->_method != nullptr ? frame->_method->_owner : nullptr;
}

const DotNetType* referencedType(const DotNetMethodCall* frame, uint32_t index) {
  const DotNetLibrary* library = libraryOf(frame);
  const DotNetTypeList* types = library != nullptr ? library->_referencedTypes : nullptr;
  if (types == nullptr || index >= static_cast<uint32_t>(types->getCount())) return nullptr;
  return types->getData() + index;
}

Core::kwMetaField* fieldOf(const DotNetMethodCall* frame, uint32_t index) {
  const DotNetLibrary* library = libraryOf(frame);
  const Core::kwMetaFieldList* fields = library != nullptr ? library->_fields : nullptr;
  if (fields == nullptr || index >= static_cast<uint32_t>(fields->getCount())) return nullptr;
  return fields->getAt(static_cast<int>(index));
}

// Whether object's class has field (its own or inherited). Fields keep
// their place in derived classes, so the place is tried first.
bool holdsField(const Core::kwObject* object, const Core::kwMetaField* field) {
  const Core::kwMetaObject* meta = object->getMeta();
  if (meta == nullptr) return false;
  const int at = field->_internalIndex;
  if (at >= 0 && at < meta->getMetaFieldCount() && meta->getMetaField(at) == field) return true;
  return meta->getFieldIndex(field) >= 0;
}

// The object of an instance-field access: the value's object when its
// class has the field, else null (read the default, write nothing).
Core::kwObject* fieldHolder(const DotNetData& value, const Core::kwMetaField* field) {
  Core::kwObject* object = objectOfValue(value);
  return object != nullptr && holdsField(object, field) ? object : nullptr;
}

// Moves value into a slot that owns nothing.
void placeMoved(DotNetData* slot, DotNetData& value) {
  __builtin_memcpy(static_cast<void*>(slot), static_cast<const void*>(&value), sizeof(DotNetData));
  value._representation = Normal;
}

// An element of an array value: the array and the item's address, or null
// for a null array or an index outside 0 to count - 1.
struct ElementAt {
  DotNetArray* array = nullptr;
  uint8_t* item = nullptr;
};

ElementAt elementAt(const DotNetData& arrayValue, const DotNetData& indexValue) {
  ElementAt at;
  at.array = arrayOfValue(arrayValue);
  if (at.array == nullptr || at.array->_data == nullptr) return at;
  const int32_t index = static_cast<int32_t>(indexValue.getWord());
  if (index < 0 || index >= at.array->_count) return at;
  at.item = static_cast<uint8_t*>(at.array->_data) + static_cast<ptrdiff_t>(index) * at.array->_itemSize;
  return at;
}

enum class ItemLayout : uint8_t { kRaw, kString, kSlot };

ItemLayout layoutOf(const DotNetArray* array) {
  const uint32_t type = array->_type._flags;
  if (DotNetArray::holdsValueSlots(type) || array->_itemSize == static_cast<int>(sizeof(DotNetData))) {
    return ItemLayout::kSlot;
  }
  if ((type & kTypeMask) == kElementTypeString) return ItemLayout::kString;
  return ItemLayout::kRaw;
}

// The raw bits of an item of a raw array, at most width bytes of it
// (zero-extended).
uint32_t loadRawBits(const DotNetArray* array, const uint8_t* item, int width) {
  uint32_t bits = 0;
  const int n = width < array->_itemSize ? width : array->_itemSize;
  __builtin_memcpy(&bits, item, static_cast<size_t>(n > 0 ? n : 0));
  return bits;
}

// The value kind of an item of a raw array read as a whole value.
uint32_t rawItemValueWord(const DotNetArray* array) {
  switch (array->_type._flags & kTypeMask) {
    case kElementTypeBoolean:
      return kBoolWord;
    case kElementTypeU1:
    case kElementTypeU2:
    case kElementTypeU4:
      return kU4Word;
    case kElementTypeR4:
      return kR4Word;
    default:
      return kI4Word;
  }
}

uint32_t signExtend(uint32_t bits, int width) {
  if (width == 1) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(bits)));
  if (width == 2) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(bits)));
  return bits;
}

// The class System.ValueType.
const Core::kwMetaObject* valueTypeClass() { return ValueType::getClassMetaSafe(); }

// Equal shapes (parameter count, a result or none) of two methods: an
// override of another shape would leave the caller's stack unbalanced.
bool sameShape(const DotNetMethodDefinition* a, const DotNetMethodDefinition* b) {
  return a->getParameterCount() == b->getParameterCount() && a->returnsVoid() == b->returnsVoid();
}

}  // namespace

const OpcodeInfo& opcodeInfo(uint8_t code) { return kOneByte[code]; }

const OpcodeInfo& prefixedOpcodeInfo(uint8_t second) { return second < 32 ? kPrefixed[second] : kNothing; }

int operandSize(Operand operand) {
  switch (operand) {
    case Operand::kNone:
      return 0;
    case Operand::kInt8:
    case Operand::kArg8:
    case Operand::kLoc8:
    case Operand::kBranch8:
    case Operand::kBad1:
      return 1;
    case Operand::kBad2:
      return 2;
    case Operand::kBad8:
      return 8;
    default:
      return 4;
  }
}

// ---- Faults ----

int endThread(DotNetMethodCall* frame, DotNetThread* thread, const char* what) {
  const DotNetMethodDefinition* method = frame != nullptr ? frame->_method : nullptr;
  Core::kwStringRef typeName;
  if (method != nullptr) DotNetData::getTypeName(typeName, method->_declaringType);
  const uint8_t* first = method != nullptr ? method->getFirstByte() : nullptr;
  const long offset = first != nullptr && frame->_pc != nullptr ? static_cast<long>(frame->_pc - first) : 0;
  Core::kwReportError("DotNet: %s.%s %s (before IL offset %ld); the script thread is ended.",
                      typeName.c_str() != nullptr ? typeName.c_str() : "?",
                      method != nullptr && method->_name.c_str() != nullptr ? method->_name.c_str() : "?", what, offset);
  if (thread != nullptr) thread->_fault = what;
  return kDotNetExitEnded;
}

// ---- Values as objects ----

Core::kwObject* objectOfValue(const DotNetData& value) {
  const DotNetData* v = followIndirect(&value);
  if (v == nullptr || v->_data == 0) return nullptr;
  if ((v->_representation & BaseRepFilter) == (Complex | FieldReference)) {
    DotNetData read;
    if (!readReferencedField(v, read) || !holdsObjectWords(&read)) return nullptr;
    // The field keeps the object alive after the read value lets go of it.
    return static_cast<Core::kwObject*>(read.getPointer());
  }
  return holdsObjectWords(v) ? static_cast<Core::kwObject*>(v->getPointer()) : nullptr;
}

DotNetArray* arrayOfValue(const DotNetData& value) {
  const DotNetData* v = followIndirect(&value);
  if (v == nullptr || v->_data == 0) return nullptr;
  if ((v->_representation & BaseRepFilter) == (Complex | FieldReference)) {
    DotNetData read;
    if (!readReferencedField(v, read) || !read.isArray() || !holdsObjectWords(&read)) return nullptr;
    return static_cast<DotNetArray*>(read.getPointer());
  }
  return v->isArray() && holdsObjectWords(v) ? static_cast<DotNetArray*>(v->getPointer()) : nullptr;
}

// ---- Arithmetic and conversions with owned operands ----

void computeNegOwned(DotNetData* a) {
  DotNetData operand;
  operand.moveFrom(*a);
  placeMoved(a, operand);
  computeNeg(a);
}

void computeNotOwned(DotNetData* a) {
  DotNetData operand;
  operand.moveFrom(*a);
  setPlain(a, kU4Word, ~operand.getWord());
}

void convert(DotNetData* top, Conversion conversion) {
  DotNetData operand;
  if ((top->_representation & Complex) != 0) {
    operand.moveFrom(*top);
  } else {
    __builtin_memcpy(static_cast<void*>(&operand), static_cast<const void*>(top), sizeof(DotNetData));
  }
  switch (conversion) {
    case Conversion::kI1:
      setPlain(top, kI4Word, signExtend(static_cast<uint32_t>(operand.toInt32()), 1));
      break;
    case Conversion::kI2:
      setPlain(top, kI4Word, signExtend(static_cast<uint32_t>(operand.toInt32()), 2));
      break;
    case Conversion::kI4:
      setPlain(top, kI4Word, static_cast<uint32_t>(operand.toInt32()));
      break;
    case Conversion::kU1:
      setPlain(top, kU4Word, operand.toUInt32() & 0xFFu);
      break;
    case Conversion::kU2:
      setPlain(top, kU4Word, operand.toUInt32() & 0xFFFFu);
      break;
    case Conversion::kU4:
      setPlain(top, kU4Word, operand.toUInt32());
      break;
    case Conversion::kR4:
      setFloatPlain(top, isIntegerWord(operand._type._flags) ? static_cast<float>(static_cast<int32_t>(operand.getWord()))
                                                             : operand.toSingle());
      break;
    case Conversion::kRUn:
      setFloatPlain(top, isIntegerWord(operand._type._flags) ? static_cast<float>(operand.getWord()) : operand.toSingle());
      break;
  }
}

// ---- Arguments and locals ----

void loadLocalAddress(DotNetData* slot, DotNetData* local) {
  // A script value type lives in an object, which stands for its address.
  if ((local->_type._flags & (kIsSimple | kIsArray)) == 0 && (local->_type._flags & kTypeMask) == kElementTypeObject) {
    Core::kwObject* object = objectOfValue(*local);
    const Core::kwMetaObject* valueType = object != nullptr ? valueTypeClass() : nullptr;
    if (valueType != nullptr && object->isOfType(valueType)) {
      copyInto(slot, *local);
      return;
    }
  }
  setIndirect(slot, local);
}

// ---- References ----

void loadIndirectInt(DotNetData* top, bool isUnsigned) {
  DotNetData reference;
  reference.moveFrom(*top);
  if (isUnsigned) {
    setPlain(top, kU4Word, reference.getUInt());
  } else {
    setPlain(top, kI4Word, static_cast<uint32_t>(reference.getInt()));
  }
}

void loadIndirectFloat(DotNetData* top) {
  DotNetData reference;
  reference.moveFrom(*top);
  setFloatPlain(top, reference.getFloat());
}

void loadIndirectRef(DotNetData* top) {
  DotNetData reference;
  reference.moveFrom(*top);
  bool isString = reference._type._flags == kStringTypeWord && reference._type._meta == nullptr;
  if (!isString && (reference._representation & BaseRepFilter) == (Complex | FieldReference) && reference._data != 0) {
    auto* target = static_cast<DotNetFieldReference*>(reference.getPointer());
    isString = target->_field != nullptr && target->_field->getMeta() == Core::kwStringMetaField::getClassMetaSafe();
  }
  if (isString) {
    // The text gets a reference of its own: the slot it was read from may
    // change before the value is used.
    const Core::kwStringRef text(reference.getString());
    DotNetData value(text);
    placeMoved(top, value);
    return;
  }
  DotNetData value;
  value.setObject(objectOfValue(reference), true);
  placeMoved(top, value);
}

namespace {

bool isReference(const DotNetData& value) {
  const uint32_t representation = value._representation;
  return representation == Indirect || representation == RawIndirect ||
         (representation & BaseRepFilter) == (Complex | FieldReference);
}

}  // namespace

void storeIndirectNumber(DotNetData* reference, uint32_t typeWord) {
  DotNetData* valueSlot = reference + 1;
  DotNetData number;
  if ((typeWord & kTypeMask) == kElementTypeR4) {
    number.setFloat(valueSlot->getFloat());
  } else {
    number.setValue(DotNetType(nullptr, typeWord), static_cast<uint32_t>(valueSlot->getInt()));
  }
  if (isReference(*reference)) reference->storeIndirect(number);
  dropOwned(valueSlot);
  dropOwned(reference);
}

void storeIndirectRef(DotNetData* reference) {
  DotNetData* valueSlot = reference + 1;
  if (isReference(*reference)) reference->storeIndirect(*valueSlot);
  dropOwned(valueSlot);
  dropOwned(reference);
}

// ---- box and constrained. ----

namespace {

// The kind a boxed value of the type takes: the numbers and the boolean
// (a value on the stack is I4 whatever small type it was stored as; the
// type the instruction names decides its kind). 0: not such a type.
uint32_t boxedWord(const DotNetType* type) {
  if (type == nullptr || (type->_flags & (kIsSimple | kIsArray)) != kIsSimple) return 0;
  switch (type->getElementType()) {
    case kElementTypeBoolean:
    case kElementTypeChar:
    case kElementTypeI1:
    case kElementTypeU1:
    case kElementTypeI2:
    case kElementTypeU2:
    case kElementTypeI4:
    case kElementTypeU4:
      return type->getElementType() | kIsSimple;
    default:
      return 0;
  }
}

// An integer payload as the word of its boxed kind.
uint32_t boxedPayload(uint32_t word, uint32_t kind) {
  switch (kind & kTypeMask) {
    case kElementTypeBoolean: return word != 0 ? 1u : 0u;
    case kElementTypeI1: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(word)));
    case kElementTypeU1: return word & 0xFFu;
    case kElementTypeI2: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(word)));
    case kElementTypeChar:
    case kElementTypeU2: return word & 0xFFFFu;
    default: return word;
  }
}

bool isIntegerOrBoolean(uint32_t flags) {
  return isIntegerWord(flags) || (flags & (kIsArray | kTypeMask)) == kElementTypeBoolean;
}

}  // namespace

void boxValue(DotNetMethodCall* frame, DotNetData* top, uint32_t index) {
  const uint32_t kind = boxedWord(referencedType(frame, index));
  if (kind == 0 || top->_representation != Normal || !isIntegerOrBoolean(top->_type._flags)) return;
  setPlain(top, kind, boxedPayload(top->getWord(), kind));
}

void constrainReceiver(DotNetMethodCall* frame, DotNetData* sp, uint32_t index, const uint8_t* next) {
  const DotNetType* constraint = referencedType(frame, index);
  // A float is constrained like the integers: the call gets the value the
  // address holds, never the address.
  const bool isFloat = constraint != nullptr && (constraint->_flags & (kIsSimple | kIsArray)) == kIsSimple &&
                       constraint->getElementType() == kElementTypeR4;
  const uint32_t kind = isFloat ? (kElementTypeR4 | kIsSimple) : boxedWord(constraint);
  const DotNetMethodDefinition* running = frame->_method;
  const uint8_t* end = running->getFirstByte() + running->_IL.getCount();
  if (constraint == nullptr || end - next < 5 || next[0] != 0x6F) return;  // only before callvirt
  const DotNetLibrary* library = libraryOf(frame);
  DotNetType* templateParameters = nullptr;
  const DotNetMethodDefinition* method =
      library != nullptr ? library->resolveMethodToken(readUInt32(next + 1), &templateParameters) : nullptr;
  if (method == nullptr) return;
  const int count = method->getParameterCount();
  if (count < 1 || count > sp - frame->_stack) return;
  DotNetData* receiver = sp - count;
  if (!isReference(*receiver)) return;
  // The receiver is the address of the value: the call gets the value.
  DotNetData reference;
  reference.moveFrom(*receiver);
  if (kind == 0) {
    // Any other type (an enum, a class): a field's address gives way to
    // what the field holds, so that a number's word is never taken for an
    // object; the address of a local is followed by the call itself.
    DotNetData value;
    const bool isField = (reference._representation & BaseRepFilter) == (Complex | FieldReference);
    if (isField && readReferencedField(&reference, value)) {
      placeMoved(receiver, value);
    } else {
      placeMoved(receiver, reference);
    }
    return;
  }
  if (isFloat) {
    setFloatPlain(receiver, reference.getFloat());
    return;
  }
  setPlain(receiver, kind, boxedPayload(reference.getUInt(), kind));
}

// ---- Calls and method values ----

namespace {

template <bool kMayEnter>
[[gnu::always_inline]] inline int invokeTokenAs(DotNetMethodCall* frame, DotNetThread* thread, uint32_t token,
                                                bool isVirtual) {
  // The run loop saved the code address after the instruction: the site.
  const uint8_t* site = frame->_pc;
  const DotNetLibrary* library = libraryOf(frame);
  CallSite& entry = gCallSites[callSiteSlot(site)];
  DotNetType* templateParameters = nullptr;
  DotNetMethodDefinition* method = nullptr;
  int count = 0;
  if (entry.site == site && entry.library == library && entry.token == token &&
      entry.generation == gCallSiteGeneration && library != nullptr) [[likely]] {
    method = entry.method;
    templateParameters = entry.templateParameters;
    count = entry.parameterCount;
  } else {
    method = library != nullptr ? library->resolveMethodToken(token, &templateParameters) : nullptr;
    if (method == nullptr) return endThread(frame, thread, "calls a method reference that did not resolve");
    count = method->getParameterCount();
    entry = CallSite{site, library, token, gCallSiteGeneration, method, templateParameters, count};
    entry.shape = loopShapeOf(method);
  }
  if (count > frame->_stackHeight) return endThread(frame, thread, "calls a method with more arguments than its stack holds");
  if (method->_method == nullptr) {
    // A constructor that has nothing to run (an engine class's synthetic
    // one, reached from a derived constructor) returns at once.
    frame->pop(count);
    return kDotNetExitContinue;
  }
  if (count == 0 && !method->returnsVoid() && frame->_stackHeight >= frame->_method->_stackHeight) {
    return endThread(frame, thread, "calls a method whose result has no room on its stack");
  }
  if (thread->_currentCall != frame) [[unlikely]] return invokeFromStack(thread, method, templateParameters, isVirtual, count);
  const DotNetData* arguments = frame->_stack + (frame->_stackHeight - count);
  // An instance call on an object (null `this` takes the call path, which
  // answers it).
  const bool onObject = count > 0 && !arguments[0].isSimple() && arguments[0]._data != 0;
  LoopShape shape = entry.shape;
  if (isVirtual && onObject) {
    // A callvirt on an object: the site keeps the target its last
    // receiver's class gave (the targets have the method's shape).
    const Core::kwBaseMeta* meta = arguments[0]._type._meta;
    if (entry.receiverMeta != meta || meta == nullptr) [[unlikely]] {
      entry.target = virtualTargetOf(method, &arguments[0]);
      entry.receiverMeta = meta;
      entry.targetShape = loopShapeOf(entry.target);
    }
    method = entry.target;
    shape = entry.targetShape;
    isVirtual = false;
  }
  if (kMayEnter && shape.stackSlots >= 0 && !isVirtual && method->_method == &runInterpreter &&
      (onObject || method->isStatic() || count == 0 || arguments[0].isSimple())) {
    if (enterLoopFrame(thread, method, count, templateParameters, shape) != nullptr) return kEnteredLoopFrame;
  }
  if (onObject && !isVirtual && shape.stackSlots < 0) {
    // A native on an object: one that needs no frame runs here, on the
    // caller's slots (an attached debugger sees every call's frame).
    if (entry.boundNative != method->_method) [[unlikely]] {
      entry.boundNative = method->_method;
      entry.frameFree = isFrameFreeNative(method->_method);
    }
    if (entry.frameFree && !isDebuggerAttached()) return callFrameFree(frame, method, templateParameters, count);
  }
  return invokeFromStack(thread, method, templateParameters, isVirtual, count);
}

}  // namespace

int invokeToken(DotNetMethodCall* frame, DotNetThread* thread, uint32_t token, bool isVirtual) {
  return invokeTokenAs<false>(frame, thread, token, isVirtual);
}

int invokeTokenInLoop(DotNetMethodCall* frame, DotNetThread* thread, uint32_t token, bool isVirtual) {
  return invokeTokenAs<true>(frame, thread, token, isVirtual);
}

int newObject(DotNetMethodCall* frame, DotNetThread* thread, uint32_t token) {
  const DotNetLibrary* library = libraryOf(frame);
  DotNetType* templateParameters = nullptr;
  DotNetMethodDefinition* constructor =
      library != nullptr ? library->resolveMethodToken(token, &templateParameters) : nullptr;
  if (constructor == nullptr) return endThread(frame, thread, "creates an object with a constructor that did not resolve");
  const int count = constructor->getParameterCount();
  if (count < 1 || count - 1 > frame->_stackHeight || frame->_stackHeight >= frame->_method->_stackHeight) {
    return endThread(frame, thread, "creates an object with arguments its stack does not hold");
  }
  Core::kwMetaObject* klass = nullptr;
  if (!constructor->_declaringType.isSimple()) klass = dynamic_cast<Core::kwMetaObject*>(constructor->_declaringType._meta);
  DotNetData object;
  Core::kwObject* made = object.createInstance(klass);
  // A closed generic delegate type (Action`1[System.Int32]) makes an object
  // of its generic class: the object reports the closed type.
  if (auto* delegate = dynamic_cast<MulticastDelegate*>(made); delegate != nullptr && klass != nullptr &&
                                                                delegate->getMeta() != klass &&
                                                                dynamic_cast<kwDotNetTypeSpecMetaObject*>(klass) != nullptr &&
                                                                klass->isOfType(delegate->getMeta())) {
    delegate->_meta = klass;
    object._type._meta = klass;
    }

  // A constructor with nothing to run of its own (an engine class's
  // synthetic one, a native no-op) is not called when it takes no
  // arguments; one with a body always runs, so that what it initialises is
  // set.
  const bool hasBody = constructor->_method == &runInterpreter && constructor->getFirstByte() != nullptr;
  if (count == 1 && !hasBody) {
    frame->pushMoved(object);
    return kDotNetExitContinue;
  }
  if (constructor->_method == nullptr) {
    // Nothing to run: the arguments are dropped.
    frame->pop(count - 1);
    frame->pushMoved(object);
    return kDotNetExitContinue;
  }
  // The arguments move up one slot; the object goes below them as `this`.
  DotNetData* arguments = frame->_stack + frame->_stackHeight - (count - 1);
  if (count > 1) {
    __builtin_memmove(static_cast<void*>(arguments + 1), static_cast<const void*>(arguments),
                      static_cast<size_t>(count - 1) * sizeof(DotNetData));
  }
  copyInto(arguments, object);
  ++frame->_stackHeight;
  const int code = thread->invokeMethod(constructor, templateParameters, false);
  if (code == kDotNetExitYield) {
    // The constructor's frame delivers the object when it ends.
    for (DotNetMethodCall* call = thread->_currentCall; call != nullptr; call = call->_previous) {
      if (call->_method == constructor && !call->_constructorCall) {
        call->_constructorCall = true;
        break;
      }
    }
    return code;
  }
  if (code != kDotNetExitContinue) return code;
  frame->pushMoved(object);
  return kDotNetExitContinue;
}

int loadMethodValue(DotNetMethodCall* frame, DotNetThread* thread, uint32_t token, bool isVirtual) {
  const DotNetLibrary* library = libraryOf(frame);
  DotNetMethodDefinition* method = library != nullptr ? library->resolveMethodToken(token, nullptr) : nullptr;
  if (method == nullptr) return endThread(frame, thread, "takes a method reference that did not resolve");
  DotNetData* slot = frame->_stack + frame->_stackHeight;
  if (isVirtual) {
    // ldvirtftn consumes its object and takes the override of its class.
    --slot;
    DotNetData object;
    object.moveFrom(*slot);
    if (!object.isSimple()) {
      if (kwDotNetMetaObject* meta = asScriptMeta(object._type._meta)) {
        DotNetMethodDefinition* found = meta->findOverride(method);
        if (found != nullptr && sameShape(found, method)) method = found;
      }
    }
  } else {
    ++frame->_stackHeight;
  }
  setPlain(slot, kCallWord, reinterpret_cast<uintptr_t>(method));
  return kDotNetExitContinue;
}

// ---- Fields ----

int loadField(DotNetMethodCall* frame, DotNetThread* thread, uint32_t index, uint8_t* rewrite) {
  Core::kwMetaField* field = fieldOf(frame, index);
  if (field == nullptr) return endThread(frame, thread, "reads a field reference that did not resolve");
  if (rewrite != nullptr) *rewrite = OpCodes::kLdfldResolved;
  DotNetData* top = frame->_stack + frame->_stackHeight - 1;
  DotNetData objectValue;
  objectValue.moveFrom(*top);
  DotNetData value;
  DotNetData::readField(value, fieldHolder(objectValue, field), field, true);
  placeMoved(top, value);
  return kDotNetExitContinue;
}

int loadFieldAddress(DotNetMethodCall* frame, DotNetThread* thread, uint32_t index) {
  Core::kwMetaField* field = fieldOf(frame, index);
  if (field == nullptr) return endThread(frame, thread, "takes a field reference that did not resolve");
  DotNetData* top = frame->_stack + frame->_stackHeight - 1;
  DotNetData objectValue;
  objectValue.moveFrom(*top);
  DotNetData reference;
  DotNetFieldReference::create(reference, fieldHolder(objectValue, field), field);
  placeMoved(top, reference);
  return kDotNetExitContinue;
}

int storeField(DotNetMethodCall* frame, DotNetThread* thread, uint32_t index) {
  Core::kwMetaField* field = fieldOf(frame, index);
  if (field == nullptr) return endThread(frame, thread, "writes a field reference that did not resolve");
  DotNetData* valueSlot = frame->_stack + frame->_stackHeight - 1;
  DotNetData* objectSlot = valueSlot - 1;
  Core::kwObject* object = fieldHolder(*objectSlot, field);
  if (object != nullptr) DotNetData::writeField(object, field, *valueSlot);
  dropOwned(valueSlot);
  dropOwned(objectSlot);
  frame->_stackHeight -= 2;
  return kDotNetExitContinue;
}

DotNetData* staticSlot(DotNetMethodCall* frame, uint32_t index) {
  DotNetLibrary* library = libraryOf(frame);
  DotNetFieldDefinitionList* statics = library != nullptr ? library->_staticFields : nullptr;
  if (statics == nullptr || index >= static_cast<uint32_t>(statics->getCount())) return nullptr;
  return &(*statics)[static_cast<int>(index)].Data;
}

// ---- Strings, types and casts ----

void loadString(DotNetMethodCall* frame, DotNetData* slot, uint32_t token) {
  const DotNetLibrary* library = libraryOf(frame);
  const char* text = library != nullptr ? library->getString(token) : nullptr;
  setPlain(slot, kStringTypeWord, reinterpret_cast<uintptr_t>(text));
}

void loadToken(DotNetMethodCall* frame, DotNetData* slot, uint32_t index) {
  const DotNetType* type = referencedType(frame, index);
  setPlain(slot, kSystemTypeWord, reinterpret_cast<uintptr_t>(type != nullptr ? type->_meta : nullptr));
}

void setNull(DotNetData* slot) {
  slot->_data = 0;
  slot->_type._meta = Core::kwObject::getClassMetaSafe();
  slot->_type._flags = kObjectTypeWord;
  slot->_representation = Normal;
}

void castTo(DotNetMethodCall* frame, DotNetData* top, uint32_t index) {
  const DotNetType* expected = referencedType(frame, index);
  if (expected == nullptr) return;
  if (isTypeCompatible(top->_type, *expected, top->_data != 0)) return;
  dropOwned(top);
  setNull(top);
}

// ---- Arrays ----

void newArray(DotNetMethodCall* frame, DotNetData* top, uint32_t index) {
  const DotNetType* itemType = referencedType(frame, index);
  DotNetData countValue;
  countValue.moveFrom(*top);
  DotNetData array;
  if (itemType != nullptr) {
    DotNetArray::create(array, static_cast<int32_t>(countValue.getWord()), dynamic_cast<Core::kwMetaObject*>(itemType->_meta),
                        itemType->_flags, nullptr);
  } else {
    array.setObject(nullptr, true);
  }
  placeMoved(top, array);
}

void loadLength(DotNetData* top) {
  const DotNetArray* array = arrayOfValue(*top);
  const int32_t count = array != nullptr ? array->_count : 0;
  dropOwned(top);
  setPlain(top, kI4Word, static_cast<uint32_t>(count));
}

void loadElementAddress(DotNetMethodCall* frame, DotNetData* top, uint32_t index) {
  DotNetData* arraySlot = top - 1;
  const DotNetType* tokenType = referencedType(frame, index);
  DotNetType type = tokenType != nullptr ? *tokenType : kVoidType;
  const ElementAt at = elementAt(*arraySlot, *top);
  DotNetData reference;
  if (at.item != nullptr && layoutOf(at.array) == ItemLayout::kSlot) {
    // An item that is a whole value slot is referred to as a slot.
    reference.setReference(reinterpret_cast<DotNetData*>(at.item), reinterpret_cast<DotNetData*>(at.item)->_type);
  } else {
    // Raw storage is read and written by the reference's element type: it
    // must not be wider than the item (string items are never numbers).
    if (at.array != nullptr) {
      const ItemLayout layout = layoutOf(at.array);
      if (layout == ItemLayout::kString) {
        type = DotNetType(nullptr, kStringTypeWord);
      } else if (layout == ItemLayout::kRaw && DotNetArray::itemSizeOf(type._flags) > at.array->_itemSize) {
        type = at.array->_type;
      }
    }
    reference.setRawReference(at.item, type);
  }
  dropOwned(top);
  dropOwned(arraySlot);
  placeMoved(arraySlot, reference);
}

void loadElement(DotNetData* top, Element element) {
  DotNetData* arraySlot = top - 1;
  const ElementAt at = elementAt(*arraySlot, *top);
  uint32_t word = 0;
  if (at.item != nullptr) {
    const int width = element == Element::kI1 || element == Element::kU1   ? 1
                      : element == Element::kI2 || element == Element::kU2 ? 2
                                                                            : 4;
    word = loadRawBits(at.array, at.item, width);
    if (element == Element::kI1 || element == Element::kI2) word = signExtend(word, width);
  }
  dropOwned(top);
  dropOwned(arraySlot);
  setPlain(arraySlot, element == Element::kR4 ? kR4Word : kI4Word, word);
}

void loadElementRef(DotNetData* top) {
  DotNetData* arraySlot = top - 1;
  const ElementAt at = elementAt(*arraySlot, *top);
  DotNetData value;
  if (at.item == nullptr) {
    value.setObject(nullptr, true);
  } else {
    switch (layoutOf(at.array)) {
      case ItemLayout::kSlot:
        value = *reinterpret_cast<const DotNetData*>(at.item);
        break;
      case ItemLayout::kString: {
        const char* text;
        __builtin_memcpy(&text, at.item, sizeof(text));
        // The item holds a counted reference: the value takes one of its own.
        if (text != nullptr) {
          Core::kwStringPool::entryOf(text)->count.fetch_add(1, std::memory_order_relaxed);
          value.adoptOwned(DotNetType(nullptr, kStringTypeWord), reinterpret_cast<uintptr_t>(text), kOwnedString);
        } else {
          value.setValue(DotNetType(nullptr, kStringTypeWord), 0);
        }
        break;
      }
      case ItemLayout::kRaw:
        value.setValue(DotNetType(nullptr, rawItemValueWord(at.array)), loadRawBits(at.array, at.item, 4));
        break;
    }
  }
  dropOwned(top);
  dropOwned(arraySlot);
  placeMoved(arraySlot, value);
}

void storeElement(DotNetData* top, int width) {
  DotNetData* indexSlot = top - 1;
  DotNetData* arraySlot = top - 2;
  const ElementAt at = elementAt(*arraySlot, *indexSlot);
  if (at.item != nullptr) {
    const uint32_t word = top->getWord();
    switch (layoutOf(at.array)) {
      case ItemLayout::kRaw: {
        const int n = width < at.array->_itemSize ? width : at.array->_itemSize;
        __builtin_memcpy(at.item, &word, static_cast<size_t>(n));
        break;
      }
      case ItemLayout::kSlot:
        // A whole value slot takes the number as a value of its own kind.
        reinterpret_cast<DotNetData*>(at.item)->setValue(top->_type, word);
        break;
      case ItemLayout::kString:
        break;  // a number is no string
    }
  }
  dropOwned(top);
  dropOwned(indexSlot);
  dropOwned(arraySlot);
}

void storeElementRef(DotNetData* top) {
  DotNetData* indexSlot = top - 1;
  DotNetData* arraySlot = top - 2;
  const ElementAt at = elementAt(*arraySlot, *indexSlot);
  if (at.item != nullptr) {
    switch (layoutOf(at.array)) {
      case ItemLayout::kSlot:
        *reinterpret_cast<DotNetData*>(at.item) = *top;
        break;
      case ItemLayout::kString: {
        // The item holds one counted reference to an interned copy.
        Core::kwStringRef text(top->getString());
        const char* old;
        __builtin_memcpy(&old, at.item, sizeof(old));
        const char* interned = text.get();
        if (interned != nullptr) Core::kwStringPool::entryOf(interned)->count.fetch_add(1, std::memory_order_relaxed);
        __builtin_memcpy(at.item, &interned, sizeof(interned));
        if (old != nullptr) {
          Core::kwStringPoolEntry* entry = Core::kwStringPool::entryOf(old);
          Core::kwStringRef::releaseData(entry->block, entry);
        }
        break;
      }
      case ItemLayout::kRaw: {
        const uint32_t word = top->getWord();
        const int n = at.array->_itemSize < 4 ? at.array->_itemSize : 4;
        __builtin_memcpy(at.item, &word, static_cast<size_t>(n));
        break;
      }
    }
  }
  dropOwned(top);
  dropOwned(indexSlot);
  dropOwned(arraySlot);
}

}  // namespace DotNet
