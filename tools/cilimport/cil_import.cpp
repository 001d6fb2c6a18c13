/*
 * Converts a compiled CLI assembly into a library image for the script runtime. Metadata tables
 * are read into per-row records of types, fields and methods; constructors that only store
 * constants are folded into initial field values; each remaining body is decoded, checked, and
 * copied with its tokens replaced by the library's own indices. Passes run in a fixed order, since
 * later ones read what earlier ones recorded. Constructs the runtime lacks end the import with one
 * message that names the place and the reason, and the caller then gets an empty image.
 */
#include "tools/cilimport/cil_import.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "tools/cilimport/cil_opcodes.h"
#include "tools/cilimport/cli_metadata.h"
#include "script/system/native_tables.h"
#include "script/vm/library_image.h"
#include "script/vm/script_fields.h"
#include "tools/hglwriter/il_builder.h"

namespace Cil {

namespace {

// The base class library's types that map to the script runtime, by full
// name: X(name, element type of a value of the type (kObject: a class),
// runtime class that carries the type's methods, nullptr when there is
// none). Classes map to the runtime class of that name; the primitive types
// map to their element types wherever a type is named (signatures, type
// tokens). A call of a member of one of these types binds to the native the
// runtime class registers for the member of that name and parameter types
// (DotNet::findNative); a member the runtime lacks is refused.
#define CIL_SYSTEM_TYPES(X)                                     \
  X("System.Object", Hgl::kObject, "Object")                    \
  X("System.Type", Hgl::kObject, "Type")                        \
  X("System.Reflection.MemberInfo", Hgl::kObject, "MemberInfo") \
  X("System.Delegate", Hgl::kObject, "Delegate")                \
  X("System.MulticastDelegate", Hgl::kObject, "MulticastDelegate") \
  X("System.Array", Hgl::kObject, "Array")                      \
  X("System.Boolean", Hgl::kBoolean, "Boolean")                 \
  X("System.SByte", Hgl::kI1, nullptr)                          \
  X("System.Byte", Hgl::kU1, nullptr)                           \
  X("System.Int16", Hgl::kI2, "Int16")                          \
  X("System.UInt16", Hgl::kU2, "UInt16")                        \
  X("System.Int32", Hgl::kI4, "Int32")                          \
  X("System.UInt32", Hgl::kU4, "UInt32")                        \
  X("System.Single", Hgl::kR4, "Single")                        \
  X("System.String", Hgl::kString, "String")                    \
  X("System.StringComparison", Hgl::kI4, nullptr)

// One row of the table above. An elementType of kObject sends the type to its runtime class;
// another value makes it a primitive wherever it is named. A null runtimeClass still lets the type
// appear in signatures, but methodRef refuses calls to its members.
struct SystemType {
  const char* name;
  uint32_t elementType;
  const char* runtimeClass;
};

// Row order matters to argumentName, which takes the first row of a matching element type:
// System.Int32 has to stay ahead of System.StringComparison, as both are kI4, or a list of int
// would be named after the latter.
constexpr SystemType kSystemTypes[] = {
#define CIL_SYSTEM_TYPE_ROW(name, elementType, runtimeClass) {name, elementType, runtimeClass},
    CIL_SYSTEM_TYPES(CIL_SYSTEM_TYPE_ROW)
#undef CIL_SYSTEM_TYPE_ROW
};

// The base class library's generic types the runtime provides: full name,
// the name reports give them, the runtime class that carries their natives,
// and the class's names for its type parameters (the native tables name
// parameter types by them).
//   - The collections: a closed type becomes a type spec of the library,
//     the runtime class instantiated with the type arguments.
//   - The dictionary's enumerator and its pairs, value types of the base
//     library: the runtime holds each in an object of its one class
//     (whatever the type arguments), which ldloca of a local holding it
//     pushes as the value's address. A pair never changes, so holding it by
//     reference is holding its value; the enumerator is used only in place
//     (see isEnumerator).
struct GenericType {
  // The full metadata name, with a slash before a nested type, in the form typeRefName builds;
  // findGenericType compares against it exactly.
  const char* name;
  const char* scriptName;
  const char* runtimeClass;
  int arity;
  const char* parameters[2];
  // Decides two things in readGenericInstance: which kind byte the signature must carry (0x11 for
  // a value type, 0x12 for a class), and whether the closed type gets a type spec of its own or
  // shares the one runtime class.
  bool valueType;
  bool isDelegate = false;  // constructed from (object, method) as a delegate type of the assembly is
};

// Adding a row is not enough for a new delegate type: convertToken also recognises Action`1 and
// Func`2 by the start of their closed names when it turns callvirt into call.
constexpr GenericType kGenericTypes[] = {
    {"System.Collections.Generic.List`1", "List`1", "List_1", 1, {"T", nullptr}, false},
    {"System.Collections.Generic.Dictionary`2", "Dictionary`2", "Dictionary_2", 2, {"TKey", "TValue"}, false},
    {"System.Collections.Generic.Dictionary`2/Enumerator", "Dictionary`2/Enumerator", "Enumerator", 2,
     {"TKey", "TValue"}, true},
    {"System.Collections.Generic.KeyValuePair`2", "KeyValuePair`2", "KeyValuePair_2", 2, {"TKey", "TValue"}, true},
    {"System.Action`1", "Action`1", "Action_1", 1, {"T", nullptr}, false, true},
    {"System.Func`2", "Func`2", "Func_2", 2, {"T", "TResult"}, false, true},
};

const GenericType* findGenericType(const std::string& name) {
  for (const GenericType& type : kGenericTypes) {
    if (name == type.name) return &type;
  }
  return nullptr;
}

const SystemType* findSystemType(const std::string& name) {
  for (const SystemType& type : kSystemTypes) {
    if (name == type.name) return &type;
  }
  return nullptr;
}

// Digits is a minimum width padded with zeros: hex(0x2A, 4) gives 0x002A, and a larger value
// simply takes more digits.
std::string hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%0*X", digits, value);
  return text;
}

// Stack effects of the supported opcodes, from the writer's opcode table
// (calls and ret are worked out per instruction).
struct StackEffect {
  int pops = 0;
  int pushes = 0;
};

// One-byte opcodes sit at their own value and two-byte ones, 0xFE followed by a byte, at 256 plus
// that byte: ldftn, 0xFE06, is entry 262. An opcode the writer's table does not list has an effect
// of zero pops and zero pushes. The table is filled on the first call.
const StackEffect& stackEffect(uint16_t code) {
  static const auto table = [] {
    std::array<StackEffect, 512> effects{};
    for (const Hgl::OpInfo& info : Hgl::allOps()) {
      const uint16_t op = static_cast<uint16_t>(info.op);
      effects[op > 0xFF ? 256 + (op & 0xFF) : op] = StackEffect{info.pops, info.pushes};
    }
    return effects;
  }();
  return table[code > 0xFF ? 256 + (code & 0xFF) : code];
}

// What a type-reference is used for: which forms it may take.
enum class TypeUse { kField, kParameter, kReturn, kLocal, kToken };

// Why a dictionary's enumerator may only be used in place.
constexpr const char* kEnumeratorInPlace =
    "the script runtime holds an enumerator in one object, so a copy would move on with the original; use it "
    "only through foreach or a local of its own";

// The count includes `this`, so an instance method may declare at most 254 parameters.
constexpr int kMaxArguments = 255;
constexpr int kMaxLocals = 255;
// Bounds recursion over nested scopes, type specs and arrays, so that metadata which refers to
// itself ends in an error or a plain name and not in endless recursion.
constexpr int kMaxNesting = 8;

// The short name of the attribute (declared by the Runtime library) that
// marks a class (enum) as the script face of the engine class (enum) of its
// name.
constexpr const char kNativeAttribute[] = "NativeAttribute";

// Assemblies of the base class library: their types map to the runtime's
// System classes; every other assembly is a project library.
bool isBaseLibrary(const std::string& name) {
  // The dot in the prefixes is part of the test: System.Core belongs to the base library, while an
  // assembly called SystemTools is a project library.
  return name == "mscorlib" || name == "netstandard" || name == "System" || name.rfind("System.", 0) == 0 ||
         name.rfind("Microsoft.", 0) == 0;
}

// Method attributes (Partition II 23.1.10) and implementation flags.
constexpr uint32_t kMethodStatic = 0x0010;
constexpr uint32_t kMethodVirtual = 0x0040;
constexpr uint32_t kMethodNewSlot = 0x0100;
constexpr uint32_t kMethodAbstract = 0x0400;
constexpr uint32_t kMethodPinvoke = 0x2000;
// The two low bits of the implementation flags say what kind of code a method has: 0 is IL, the
// one kind whose body convertMethod reads, and 3 is code supplied by the runtime, as for a
// delegate's methods.
constexpr uint32_t kImplCodeTypeMask = 0x0003;
constexpr uint32_t kImplRuntime = 0x0003;
constexpr uint32_t kImplInternalCall = 0x1000;
// Field attributes.
constexpr uint32_t kFieldStatic = 0x0010;
constexpr uint32_t kFieldLiteral = 0x0040;
constexpr uint32_t kFieldHasRva = 0x0100;
// Type attributes.
constexpr uint32_t kTypeInterface = 0x0020;

// A closed generic type the assembly names: its type spec's name, the
// generic type and the type arguments.
struct ClosedType {
  // Such as Dictionary`2[System.String,System.Int32]. The name serves as the identity of the
  // closed type: two references with equal names share one type spec.
  std::string name;
  const GenericType* generic = nullptr;
  std::vector<Hgl::TypeTriple> arguments;
};

// The decoded form of a method signature, with types already translated to the library's triples.
// The same record serves the assembly's own methods and referenced ones, so that call conversion
// can work out stack effects without caring which it has.
struct Signature {
  bool hasThis = false;
  std::vector<Hgl::TypeTriple> parameters;  // without `this`
  Hgl::TypeTriple returnType;
  bool returnsValue = false;
};

struct TypeInfo {
  // kSkipped is the default, so a type that classifyTypes passes over (the module type, attribute
  // declarations, the compiler's constant store) stays out of the library, and a use of it in a
  // signature or token is refused by resolveTypeDefOrRef.
  enum Kind { kSkipped, kClass, kInterface, kEnum };
  Kind kind = kSkipped;
  bool isDelegate = false;    // derives from System.MulticastDelegate
  bool native = false;        // carries the native attribute: binds to the engine class of its name
  std::string name;
  // Half-open ranges of rows: first is included, end is not, and first equal to end means an empty
  // list.
  uint32_t fieldFirst = 0, fieldEnd = 0, methodFirst = 0, methodEnd = 0;
  uint32_t enclosing = 0;     // TypeDef row of the enclosing type, 0 for none
  // Stays 0 when the base lives in another library or in System; refuseHiding and
  // foldDefaultConstructor both read that as a base whose methods are not in this assembly.
  uint32_t ownBase = 0;       // TypeDef row of an own base class, 0 for none
  Hgl::TypeTriple base;
  std::vector<Hgl::TypeTriple> interfaces;
  uint32_t defaultCtor = 0;   // MethodDef row of the constructor without parameters
  uint32_t staticCtor = 0;    // MethodDef row of the static constructor
};

struct FieldInfo {
  uint32_t owner = 0;
  bool isStatic = false;
  // False for constants as well, because the code that uses a constant holds its value; a field
  // instruction that names one is therefore refused in convertToken.
  bool imported = false;  // instance or static storage the library carries
  Hgl::TypeTriple type;
  Hgl::Field record;       // instance fields
  Hgl::StaticField statics;  // static fields
  // Position among the library's static fields, given out in readFields; run must add the statics
  // in that same order, since this number is written straight into instructions.
  int staticIndex = -1;
  // Made the first time an instruction names the field, and reused after that; -1 until then.
  int fieldRef = -1;
};

struct MethodInfo {
  uint32_t owner = 0;
  // Assigned in run for the methods of imported types that have no skipped reason. Tokens carry
  // this number, so it must equal the position at which the method is later added to the writer.
  int defIndex = -1;           // -1: not carried into the library
  // Appears in messages, and also steers control: run gives such a method no index, and callTarget
  // turns a call to one on a native class into a reference by name.
  const char* skipped = nullptr;  // why a method of an imported type is left out
  Signature signature;
};

// One decoded instruction.
struct Instruction {
  uint32_t offset = 0;
  uint32_t size = 0;
  const OpcodeInfo* info = nullptr;
  uint32_t operandOffset = 0;
  // One field for the different operand kinds: signed ones are sign-extended, a float is its 32
  // raw bits, and a branch is the distance from the end of the instruction.
  int64_t value = 0;  // immediate, index, token or branch offset
  std::vector<int32_t> targets;  // switch offsets
  // Filled while converting: the stack effect and the branch targets.
  int pops = 0;
  int pushes = 0;
  // Needed where the height after the instruction hides a higher point within it; convertToken
  // sets it for newobj.
  int peak = 0;  // height above the start height reached inside the instruction
  bool converted = false;  // its token already names the library's tables (a rewritten body's own)
};

// A run of instructions of a body replaced by other code (without branches).
struct Replacement {
  // An index into the instruction list, not a byte offset; count instructions from there on are
  // replaced together, and nothing may branch to one after the first.
  size_t first = 0;
  size_t count = 0;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> convertedTokens;  // offsets in bytes of opcodes whose token is the library's
};

// Converts one assembly and is run once. The member tables are filled by the passes in run and
// then read by the body conversion. A failure leaves its text in _error and unwinds through false
// or -1, without undoing what has already gone to the writer.
class Importer {
 public:
  explicit Importer(const Metadata& md) : _md(md) {}

  bool run(Hgl::Image* out);
  const std::string& error() const { return _error; }

 private:
  // Returns false so that a caller can write the failure and its return in one statement;
  // functions that give an index call it and then return -1 themselves.
  bool fail(const std::string& where, const std::string& why) {
    _error = where + ": " + why;
    return false;
  }

  // Names.
  bool nameTypes();
  std::string typeRefName(uint32_t row, int depth) const;
  bool typeRefIsOwn(uint32_t row, int depth) const;
  // Whether a type reference names a type of another project library (an
  // assembly other than the base class library's): such types go by name,
  // resolved against the libraries loaded before.
  bool typeRefIsProject(uint32_t row, int depth) const;
  std::string methodName(uint32_t row) const;
  std::string fieldName(uint32_t row) const;

  // Types, signatures.
  bool classifyTypes();
  // Marks the classes and enums carrying the native attribute (see
  // kNativeAttribute).
  bool markNativeTypes();
  bool resolveTypeDefOrRef(CodedIndex index, bool valueType, int depth, Hgl::TypeTriple* out, std::string* why);
  bool readType(Cursor& cursor, TypeUse use, int depth, Hgl::TypeTriple* out, std::string* why);
  bool readMethodSignature(uint32_t blob, Signature* out, std::string* why);
  // The parameter types of a method signature as the runtime's native tables
  // name them ("string,object"; "" for none); false for a blob it cannot read.
  bool parameterText(uint32_t blob, std::string* out);
  bool typeText(Cursor& cursor, int depth, std::string* out);
  // A GENERICINST after its element type: the closed type's class triple.
  bool readGenericInstance(Cursor& cursor, int depth, Hgl::TypeTriple* out, std::string* why);
  // The name a type argument takes inside a type spec's name.
  std::string argumentName(const Hgl::TypeTriple& triple) const;
  bool readFields();
  bool readMethodSignatures();
  bool refuseHiding();

  // Bodies.
  bool decode(const std::string& where, const MethodBody& body, std::vector<Instruction>* out);
  bool foldStaticConstructor(const TypeInfo& type);
  bool foldDefaultConstructor(uint32_t typeRow, const TypeInfo& type);
  bool convertMethod(uint32_t row, Hgl::Method* out);
  // The replacements a body needs (array initialisers, empty arrays of
  // params calls); false with the error set.
  bool findReplacements(const std::string& where, const std::vector<Instruction>& code,
                        std::vector<Replacement>* out);
  bool initialiserStores(const std::string& where, const std::vector<Instruction>& code, size_t at,
                         Replacement* out, bool* matched);
  bool emptyArray(const std::string& where, const Instruction& in, Replacement* out, bool* matched);
  uint32_t fieldDataSize(uint32_t field) const;
  // Re-encodes a body with its replacements: branches, switch tables and
  // exception clauses follow their instructions to their new offsets.
  bool reencode(const std::string& where, const MethodBody& body, const std::vector<Instruction>& code,
                const std::vector<Replacement>& replacements, std::vector<uint8_t>* storage, MethodBody* out,
                std::set<uint32_t>* converted);
  bool convertToken(const std::string& where, uint32_t methodRow, Instruction& in, const Instruction* before,
                    std::vector<uint8_t>& code);
  bool callTarget(const std::string& where, uint32_t token, uint32_t* newToken, const Signature** signature,
                  std::string* calleeName);
  int methodRef(uint32_t memberRefRow, const std::string& where);
  int closedTypeMethodRef(uint32_t memberRefRow, const std::string& name, const std::string& where);
  // A method of another project library's type: a reference by the type's
  // and the method's names and the signature (the loader finds the method
  // among the libraries loaded before, or the engine class's native).
  int projectMethodRef(uint32_t memberRefRow, const std::string& typeName, const std::string& name,
                       const std::string& where);
  int addNamedMethodRef(const std::string& typeName, const std::string& name, const Signature& signature);
  int referencedType(const Hgl::TypeTriple& triple);
  bool stackHeights(const std::string& where, std::vector<Instruction>& code, uint32_t codeSize, int* maxStack);
  bool readLocals(const std::string& where, uint32_t token, std::vector<Hgl::TypeTriple>* out);

  // Whether a type is the dictionary's enumerator (held in one object, so
  // used only in place: see kEnumeratorInPlace).
  bool isEnumerator(const Hgl::TypeTriple& triple) {
    return triple.elementType == Hgl::kObject && triple.arrayFlag == 0 &&
           triple.nameOffset == classTriple("Enumerator").nameOffset;
  }
  // The finally blocks of foreach over a dictionary, lowered (see the
  // definition); false with the error set for any other handler.
  bool lowerFinallyBlocks(const std::string& where, const MethodBody& body, const std::vector<Instruction>& code,
                          const std::vector<Hgl::TypeTriple>& locals, std::vector<uint8_t>& bytes);
  bool isDisposeCall(uint32_t token);

  // A type's class triple in the library.
  Hgl::TypeTriple classTriple(const std::string& name) {
    const Hgl::TypeTriple triple = _writer.classType(name);
    _classNames.emplace(triple.nameOffset, name);
    return triple;
  }

  // Borrowed, not copied: the metadata must outlive the importer, and decoded bodies point into
  // its bytes.
  const Metadata& _md;
  Hgl::Writer _writer;
  std::string _error;
  // Metadata rows count from 1, so these vectors hold one more entry than their table has rows and
  // a row number indexes them directly.
  std::vector<TypeInfo> _types;    // by TypeDef row (entry 0 unused)
  std::vector<FieldInfo> _fields;  // by Field row
  std::vector<MethodInfo> _methods;  // by MethodDef row
  std::map<std::string, uint32_t> _typeByName;
  // Filled after a reference has been fully checked, so a second call through the same row costs a
  // lookup and adds no second reference to the library.
  std::map<uint32_t, int> _memberRefs;  // MemberRef row -> method reference
  // callTarget hands out pointers to these signatures; entries of a map stay in place when others
  // are added, so the pointers remain valid.
  std::map<uint32_t, Signature> _memberRefSignatures;
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, int> _referencedTypes;
  // An enum's triple looks like a class's, so this set is how the folds and the array initialisers
  // learn that such a value is an int.
  std::set<uint32_t> _enumNames;  // block A offsets of the enums' names
  std::map<uint32_t, std::string> _classNames;   // block A offset -> class name
  std::map<uint32_t, ClosedType> _closedTypes;   // block A offset of a type spec's name -> the closed type
  std::map<uint32_t, std::string> _memberRefNames;  // MemberRef row -> "Type.member" for reports
  std::map<uint32_t, int> _nativeMemberRefs;  // MethodDef row of a native class's constructor or extern -> reference
  std::map<std::string, int> _projectFieldRefs;  // "Type.field" of another library -> field reference
  // The closed type whose member signature is being read: VAR !n is its
  // type argument n.
  const ClosedType* _genericContext = nullptr;
  // The closed type readGenericInstance read last (the outermost one of a
  // nested signature).
  ClosedType _lastClosed;
};

// ---------------------------------------------------------------- names

std::string Importer::typeRefName(uint32_t row, int depth) const {
  // A nested type is named through its encloser: Enumerator inside Dictionary`2 becomes
  // System.Collections.Generic.Dictionary`2/Enumerator. The namespace comes from the outermost
  // type alone, and a chain deeper than kMaxNesting is cut there with the name it has.
  const std::string ns = _md.string(_md.cell(kTypeRef, row, Col::kTypeRefNamespace));
  const std::string name = _md.string(_md.cell(kTypeRef, row, Col::kTypeRefName));
  const CodedIndex scope = _md.codedCell(kTypeRef, row, Col::kTypeRefScope, Coded::kResolutionScope);
  if (scope.table == kTypeRef && scope.row != 0 && depth < kMaxNesting) {
    return typeRefName(scope.row, depth + 1) + "/" + name;
  }
  return ns.empty() ? name : ns + "." + name;
}

// A reference can point back at the module that holds it; an empty scope counts as that too. A
// nested type belongs wherever its outermost encloser does. A scope chain past the nesting limit
// counts as foreign.
bool Importer::typeRefIsOwn(uint32_t row, int depth) const {
  const CodedIndex scope = _md.codedCell(kTypeRef, row, Col::kTypeRefScope, Coded::kResolutionScope);
  if (scope.row == 0 || scope.table == kModule) return true;
  if (scope.table == kTypeRef && depth < kMaxNesting) return typeRefIsOwn(scope.row, depth + 1);
  return false;
}

bool Importer::typeRefIsProject(uint32_t row, int depth) const {
  const CodedIndex scope = _md.codedCell(kTypeRef, row, Col::kTypeRefScope, Coded::kResolutionScope);
  if (scope.table == kTypeRef && scope.row != 0 && depth < kMaxNesting) return typeRefIsProject(scope.row, depth + 1);
  // The row is tested against the table before the assembly's name is read, since it comes
  // straight from the input.
  if (scope.table != kAssemblyRef || scope.row == 0 || scope.row > _md.rows(kAssemblyRef)) return false;
  // The System namespace is the base class library's, whichever assembly
  // a reference names for it.
  if (depth == 0 && typeRefName(row, 0).rfind("System.", 0) == 0) return false;
  // With both rules, a reference to Game.Actor in the assembly GameLib is a project type, while
  // one to System.Object is not, even if it names GameLib as its assembly.
  return !isBaseLibrary(_md.string(_md.cell(kAssemblyRef, scope.row, Col::kAssemblyRefName)));
}

std::string Importer::methodName(uint32_t row) const {
  // Used in messages as well as for names, so it works as soon as nameTypes has set the owners; a
  // method without an owner is shown under <Module>.
  const uint32_t owner = _methods[row].owner;
  const std::string type = owner != 0 ? _types[owner].name : std::string("<Module>");
  return type + "." + _md.string(_md.cell(kMethodDef, row, Col::kMethodName));
}

std::string Importer::fieldName(uint32_t row) const {
  const uint32_t owner = _fields[row].owner;
  const std::string type = owner != 0 ? _types[owner].name : std::string("<Module>");
  return type + "." + _md.string(_md.cell(kField, row, Col::kFieldName));
}

// Sizes the record tables and gives types their full names, and fields and methods their owners.
// The later passes and the naming of methods in messages depend on it, so it must run first.
bool Importer::nameTypes() {
  const uint32_t typeCount = _md.rows(kTypeDef);
  _types.assign(typeCount + 1, TypeInfo{});
  _fields.assign(_md.rows(kField) + 1, FieldInfo{});
  _methods.assign(_md.rows(kMethodDef) + 1, MethodInfo{});
  // With pointer tables the row numbers in a type's field and method lists would go through
  // another table; the ranges below take them as direct row numbers.
  if (_md.rows(kFieldPtr) != 0 || _md.rows(kMethodPtr) != 0 || _md.rows(kParamPtr) != 0) {
    return fail("the assembly", "its tables use pointer tables (an unoptimised form the compiler does not write)");
  }
  for (uint32_t i = 1; i <= _md.rows(kNestedClass); ++i) {
    const uint32_t nested = _md.cell(kNestedClass, i, Col::kNestedClassNested);
    const uint32_t enclosing = _md.cell(kNestedClass, i, Col::kNestedClassEnclosing);
    // A type listed as its own encloser is ignored here, while longer cycles are caught by the
    // length check below.
    if (nested != 0 && enclosing != 0 && nested != enclosing) _types[nested].enclosing = enclosing;
  }
  for (uint32_t t = 1; t <= typeCount; ++t) {
    // The chain of enclosing types, outermost first (bounded: a cycle is
    // malformed input).
    std::vector<uint32_t> chain{t};
    while (_types[chain.back()].enclosing != 0) {
      // The chain starts with the type itself, so up to nine names pass and a tenth is refused. A
      // cycle keeps growing the chain and ends here as well.
      if (chain.size() > kMaxNesting) return fail("type row " + std::to_string(t), "its types nest too deeply or in a cycle");
      chain.push_back(_types[chain.back()].enclosing);
    }
    std::string name;
    // Walks from the outermost type inwards, and only that outermost one adds its namespace: B
    // nested in A of namespace Game gives Game.A/B.
    for (size_t k = chain.size(); k-- > 0;) {
      const uint32_t row = chain[k];
      const std::string ns = _md.string(_md.cell(kTypeDef, row, Col::kTypeDefNamespace));
      const std::string own = _md.string(_md.cell(kTypeDef, row, Col::kTypeDefName));
      if (k + 1 == chain.size()) {
        name = ns.empty() ? own : ns + "." + own;
      } else {
        name += "/" + own;
      }
    }
    if (name.empty()) return fail("type row " + std::to_string(t), "it has no name");
    _types[t].name = name;
    // Types are bound by name in the library, and references into the own assembly are looked up
    // in this map, so a repeated name would make both ambiguous.
    if (_typeByName.count(name) != 0) return fail(name, "two types have this name");
    _typeByName[name] = t;
    _md.childRange(kTypeDef, t, Col::kTypeDefFields, kField, &_types[t].fieldFirst, &_types[t].fieldEnd);
    _md.childRange(kTypeDef, t, Col::kTypeDefMethods, kMethodDef, &_types[t].methodFirst, &_types[t].methodEnd);
    for (uint32_t f = _types[t].fieldFirst; f < _types[t].fieldEnd; ++f) {
      // An owner that is already set means two types claim the same row; letting the second win
      // would change the owner behind ranges already recorded.
      if (_fields[f].owner != 0) return fail(name, "its field list overlaps another type's");
      _fields[f].owner = t;
    }
    for (uint32_t m = _types[t].methodFirst; m < _types[t].methodEnd; ++m) {
      if (_methods[m].owner != 0) return fail(name, "its method list overlaps another type's");
      _methods[m].owner = t;
    }
  }
  return true;
}

// ---------------------------------------------------------------- types

bool Importer::resolveTypeDefOrRef(CodedIndex index, bool valueType, int depth, Hgl::TypeTriple* out,
                                   std::string* why) {
  // Callers that meet a row out of range leave the index empty, so damaged tokens and references
  // end here with a reason.
  if (index.row == 0) {
    *why = "names a type that does not exist";
    return false;
  }
  if (index.table == kTypeSpec) {
    // A type spec can name another type spec, so the depth is passed on and limited; the blob is
    // read as a token use, where void and ref are refused.
    if (depth >= kMaxNesting) {
      *why = "names types nested too deeply";
      return false;
    }
    Cursor blob;
    if (!_md.blob(_md.cell(kTypeSpec, index.row, Col::kTypeSpecSignature), &blob)) {
      *why = "names a type whose signature lies outside the blob heap";
      return false;
    }
    return readType(blob, TypeUse::kToken, depth + 1, out, why);
  }
  std::string name;
  uint32_t own = 0;
  if (index.table == kTypeDef) {
    own = index.row;
  } else if (index.table == kTypeRef) {
    name = typeRefName(index.row, 0);
    // The assembly may refer to its own types through a reference row; the name then has to lead
    // to one of the rows nameTypes recorded, and it is treated as a direct use from there on.
    if (typeRefIsOwn(index.row, 0)) {
      auto found = _typeByName.find(name);
      if (found == _typeByName.end()) {
        *why = "names the type " + name + ", which the assembly does not define";
        return false;
      }
      own = found->second;
    } else if (typeRefIsProject(index.row, 0)) {
      // A type of a library loaded before: by name. Its value types can only
      // be int enums (the importer refuses every other one there).
      *out = valueType ? Hgl::Writer::simple(Hgl::kI4) : classTriple(name);
      return true;
    }
  } else {
    *why = "names a type through a table that holds none";
    return false;
  }
  if (own != 0) {
    const TypeInfo& type = _types[own];
    // Meaningful only after classifyTypes has run, as kSkipped is also what a type holds before it
    // is classified.
    if (type.kind == TypeInfo::kSkipped) {
      *why = "uses the type " + type.name + ", which is not imported";
      return false;
    }
    // The flag comes from the signature's value-type mark, and an enum is the one own value type
    // the importer carries. Instruction tokens pass false, having no such mark.
    if (valueType && type.kind != TypeInfo::kEnum) {
      *why = "uses the value type " + type.name + " (value types are not supported)";
      return false;
    }
    *out = classTriple(type.name);
    return true;
  }
  // By now the name is a foreign one outside the project libraries. System.Int32 becomes the plain
  // kI4 triple, System.Type the class triple of the runtime's Type, and a name missing from the
  // table is refused.
  const SystemType* system = findSystemType(name);
  if (system == nullptr) {
    *why = "uses " + name + ", a type of another assembly that the script runtime does not provide";
    return false;
  }
  *out = system->elementType == Hgl::kObject ? classTriple(system->runtimeClass) : Hgl::Writer::simple(system->elementType);
  return true;
}

// Reads one type from a signature blob and leaves the cursor behind it, so that callers can read
// the next one. On failure *why holds a phrase that continues a sentence about the user of the
// type, which the caller completes with a name. The use says where the type stands and so whether
// void or ref may appear.
bool Importer::readType(Cursor& cursor, TypeUse use, int depth, Hgl::TypeTriple* out, std::string* why) {
  uint8_t element = cursor.u8();
  // A modifier is an element byte and a packed type token; both are skipped, as the type they
  // decorate is unchanged for the runtime.
  while (cursor.ok && (element == 0x1F || element == 0x20)) {  // custom modifiers
    cursor.compressed();
    element = cursor.u8();
  }
  if (!cursor.ok) {
    *why = "has a signature that is cut short";
    return false;
  }
  switch (element) {
    // Void is accepted as a return type and nowhere else, so a parameter or an array item of void
    // is refused.
    case 0x01:
      if (use != TypeUse::kReturn) {
        *why = "has a signature with void in a place that needs a type";
        return false;
      }
      *out = Hgl::Writer::simple(Hgl::kVoid);
      return true;
    // The primitives whose numbers the library shares with the metadata: bool, the 8, 16 and
    // 32-bit integers, float and string. The byte from the signature becomes the element type as
    // it is.
    case 0x02:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0C:
    case 0x0E:
      *out = Hgl::Writer::simple(element);
      return true;
    case 0x03:
      // A character is the runtime's 16-bit integer, as its System table
      // gives Char. What would show one as a character (boxing it, its
      // own methods) names System.Char, which stays refused.
      *out = Hgl::Writer::simple(Hgl::kI2);
      return true;
    case 0x0A:
    case 0x0B:
      *why = "uses 64-bit integers, which the script runtime does not have";
      return false;
    case 0x0D:
      *why = "uses double-precision numbers, which the script runtime does not have";
      return false;
    case 0x0F:
    case 0x1B:
      *why = "uses pointers, which the script runtime does not have";
      return false;
    case 0x10:
      // The result is the type referred to, so `ref int` and `int` give the same triple. The inner
      // type is read as a local, which makes a ref to a ref fail this test and keeps the recursion
      // to one step.
      if (use != TypeUse::kParameter) {
        *why = "uses a reference type (ref) outside a parameter";
        return false;
      }
      return readType(cursor, TypeUse::kLocal, depth, out, why);
    case 0x11:
    case 0x12: {
      // The packed index keeps the table in its two low bits and the row above them: 0x49 has
      // table 1, a type reference, and row 18.
      const uint32_t encoded = cursor.compressed();
      if (!cursor.ok) {
        *why = "has a signature that is cut short";
        return false;
      }
      static constexpr int kTables[3] = {kTypeDef, kTypeRef, kTypeSpec};
      CodedIndex index;
      // An index beyond its table, or with the unused table number 3, leaves the index empty, and
      // resolveTypeDefOrRef reports it.
      if ((encoded & 3) < 3 && (encoded >> 2) <= _md.rows(kTables[encoded & 3])) {
        index.table = kTables[encoded & 3];
        index.row = encoded >> 2;
      }
      return resolveTypeDefOrRef(index, element == 0x11, depth, out, why);
    }
    case 0x13: {
      const uint32_t number = cursor.compressed();
      if (!cursor.ok) {
        *why = "has a signature that is cut short";
        return false;
      }
      // The context is set only while closedTypeMethodRef reads a member of a closed type. For Add
      // on a list of int, type parameter 0 becomes int here, whereas typeText writes the same byte
      // as T.
      if (_genericContext == nullptr || number >= _genericContext->arguments.size()) {
        *why = "uses a type parameter outside a member of List`1, Dictionary`2, Action`1 or Func`2 (generic types of its own "
               "are not supported)";
        return false;
      }
      *out = _genericContext->arguments[number];
      return true;
    }
    case 0x1E:
      *why = "uses a type parameter of a generic method (generic methods are not supported)";
      return false;
    case 0x15:
      return readGenericInstance(cursor, depth, out, why);
    case 0x14:
      *why = "uses a multi-dimensional array, which the script runtime does not have";
      return false;
    case 0x16:
      *why = "uses typed references, which the script runtime does not have";
      return false;
    case 0x18:
    case 0x19:
      *why = "uses native-sized integers, which the script runtime does not have";
      return false;
    case 0x1C:
      *out = classTriple("Object");
      return true;
    case 0x1D: {
      // The depth grows with an array, because its item type is read by a recursive call.
      if (depth >= kMaxNesting) {
        *why = "names types nested too deeply";
        return false;
      }
      Hgl::TypeTriple item;
      if (!readType(cursor, TypeUse::kLocal, depth + 1, &item, why)) return false;
      if (item.arrayFlag != 0) {
        *why = "uses an array of arrays, which the script runtime does not have";
        return false;
      }
      if (isEnumerator(item)) {
        *why = "uses an array of a dictionary's enumerators (" + std::string(kEnumeratorInPlace) + ")";
        return false;
      }
      *out = Hgl::Writer::arrayOf(item);
      // Arrays of classes drop their item's name, so arrays of two different classes have equal
      // triples. A later comparison of signatures cannot tell them apart.
      if (out->elementType == Hgl::kObject) out->nameOffset = 0;
      return true;
    }
    case 0x45:
      *why = "uses a pinned local, which the script runtime does not have";
      return false;
    default:
      *why = "has a signature with the unknown element type " + hex(element, 2);
      return false;
  }
}

std::string Importer::argumentName(const Hgl::TypeTriple& triple) const {
  // Builds the text by which closed types are told apart, so equal triples must give equal names.
  // A class array has no name offset, and its item is therefore written as Object: a list of such
  // arrays is List`1[Object[]]. A char argument is written as System.Int16, since readType has
  // already made it that.
  std::string name;
  if (triple.elementType == Hgl::kObject) {
    auto found = _classNames.find(triple.nameOffset);
    name = found != _classNames.end() ? found->second : "Object";
  } else {
    for (const SystemType& type : kSystemTypes) {
      if (type.elementType == triple.elementType) {
        name = type.name;
        break;
      }
    }
  }
  if (triple.arrayFlag != 0) name += "[]";
  return name;
}

bool Importer::readGenericInstance(Cursor& cursor, int depth, Hgl::TypeTriple* out, std::string* why) {
  // The order in the blob is fixed: the kind byte, the packed index of the generic type, the
  // number of arguments, then the arguments. The cursor stands after the 0x15 byte on entry.
  const uint8_t kind = cursor.u8();
  const uint32_t encoded = cursor.compressed();
  const uint32_t count = cursor.compressed();
  if (!cursor.ok) {
    *why = "has a signature that is cut short";
    return false;
  }
  if (depth >= kMaxNesting) {
    *why = "names types nested too deeply";
    return false;
  }
  const uint32_t row = encoded >> 2;
  std::string name = "a generic type of its own";
  // The name defaults to a phrase for messages; it is replaced when the index is a type reference
  // within its table.
  if ((encoded & 3) == 1 && row != 0 && row <= _md.rows(kTypeRef)) name = typeRefName(row, 0);
  const GenericType* generic = (encoded & 3) == 1 && row != 0 && row <= _md.rows(kTypeRef) && !typeRefIsOwn(row, 0)
                                   ? findGenericType(name)
                                   : nullptr;
  // A known name with the wrong kind byte is refused too: a List`1 marked as a value type would
  // otherwise pass as a class.
  if (generic == nullptr || kind != (generic->valueType ? 0x11 : 0x12)) {
    const char* hint = "it has List`1, Dictionary`2, Action`1 and Func`2";
    // Nested types of the collections get a message of their own, since they appear in the
    // assembly when the source uses foreach or a key or value collection, where the name alone
    // would say little to the script's author.
    if (name.rfind("System.Collections.Generic.List`1/", 0) == 0) {
      hint = "its lists have no enumerator: index a list with a for loop in place of foreach";
    } else if (name.rfind("System.Collections.Generic.Dictionary`2/", 0) == 0) {
      hint = "its dictionaries enumerate their pairs only: use foreach over the dictionary and the pairs' Key and Value";
    }
    *why = "uses " + name + ", a generic type the script runtime does not provide (" + hint + ")";
    return false;
  }
  if (count != static_cast<uint32_t>(generic->arity)) {
    *why = "names " + name + " with " + std::to_string(count) + " type arguments";
    return false;
  }
  ClosedType closed;
  closed.generic = generic;
  // The name grows along with the arguments: for a dictionary from string to int it goes from
  // Dictionary`2[ to Dictionary`2[System.String,System.Int32].
  closed.name = std::string(generic->scriptName) + "[";
  for (uint32_t i = 0; i < count; ++i) {
    Hgl::TypeTriple argument;
    // An argument can itself be a closed type. That inner call sets _lastClosed and may add type
    // specs of its own before this one is finished.
    if (!readType(cursor, TypeUse::kLocal, depth + 1, &argument, why)) return false;
    if (isEnumerator(argument)) {
      *why = "uses a dictionary's enumerator as a type argument (" + std::string(kEnumeratorInPlace) + ")";
      return false;
    }
    closed.arguments.push_back(argument);
    closed.name += (i != 0 ? "," : "") + argumentName(argument);
  }
  closed.name += "]";
  // Value types share one runtime class whatever their arguments, so they get neither a type spec
  // nor an entry among the closed types.
  if (generic->valueType) {
    *out = classTriple(generic->runtimeClass);
  } else {
    *out = classTriple(closed.name);
    // The type spec goes to the writer on the first sight of the name; the map entry that marks it
    // as seen is added a few lines below.
    if (_closedTypes.count(out->nameOffset) == 0) {
      _writer.addTypeSpec({closed.name, classTriple(generic->scriptName), closed.arguments});
    }
  }
  // Assigned after the arguments were read, so that the outermost type overwrites what the nested
  // ones left. It must also come before the next line, which moves the local away.
  _lastClosed = closed;
  if (!generic->valueType && _closedTypes.count(out->nameOffset) == 0) _closedTypes.emplace(out->nameOffset, std::move(closed));
  return true;
}

// Writes a type the way the native tables spell it, with C# keywords for primitives. It parses the
// same blobs as readType but keeps what readType drops, such as the & of a ref and the difference
// between char and short, because overloads of a native are told apart by those.
bool Importer::typeText(Cursor& cursor, int depth, std::string* out) {
  uint8_t element = cursor.u8();
  while (cursor.ok && (element == 0x1F || element == 0x20)) {  // custom modifiers
    cursor.compressed();
    element = cursor.u8();
  }
  // Here the depth limit gives a plain false; the caller reports the member as not provided.
  if (!cursor.ok || depth >= kMaxNesting) return false;
  static const char* const kPrimitive[] = {nullptr, "void", "bool", "char", "sbyte", "byte", "short", "ushort",
                                           "int", "uint", "long", "ulong", "float", "double", "string"};
  // Indexed by the element byte: 0x08 gives int and 0x0E gives string. The null at 0 keeps that
  // byte from matching.
  if (element < sizeof(kPrimitive) / sizeof(kPrimitive[0]) && kPrimitive[element] != nullptr) {
    *out += kPrimitive[element];
    return true;
  }
  switch (element) {
    case 0x1C:
      *out += "object";
      return true;
    case 0x18:
      *out += "IntPtr";
      return true;
    case 0x13: {
      const uint32_t number = cursor.compressed();
      // The name of the parameter is wanted, not the argument: Add of a list of int is looked up
      // as Add with T, since one native serves the lists of different types.
      if (!cursor.ok || _genericContext == nullptr || number >= static_cast<uint32_t>(_genericContext->generic->arity)) {
        return false;
      }
      *out += _genericContext->generic->parameters[number];
      return true;
    }
    case 0x10:
    case 0x1D:
      // The inner type is written first and the suffix after it, so a ref to an int array reads
      // int[]&.
      if (!typeText(cursor, depth + 1, out)) return false;
      *out += element == 0x10 ? "&" : "[]";
      return true;
    case 0x15: {  // a closed generic type: its name and arguments
      // The nested call consumes the kind byte and the packed index and writes the bare name. A
      // pair of the dictionary's own parameters becomes KeyValuePair`2<TKey,TValue>, with the
      // arity mark kept.
      if (!typeText(cursor, depth + 1, out)) return false;
      const uint32_t count = cursor.compressed();
      if (!cursor.ok || count == 0 || count > 2) return false;
      for (uint32_t i = 0; i < count; ++i) {
        *out += i == 0 ? "<" : ",";
        if (!typeText(cursor, depth + 1, out)) return false;
      }
      *out += ">";
      return true;
    }
    case 0x11:
    case 0x12: {
      const uint32_t encoded = cursor.compressed();
      if (!cursor.ok) return false;
      const uint32_t row = encoded >> 2;
      // A type reference is written without its namespace, while an own type gets its full name
      // from the type records.
      if ((encoded & 3) == 1 && row != 0 && row <= _md.rows(kTypeRef)) {
        *out += _md.string(_md.cell(kTypeRef, row, Col::kTypeRefName));
        return true;
      }
      if ((encoded & 3) == 0 && row != 0 && row < _types.size()) {
        *out += _types[row].name;
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

bool Importer::parameterText(uint32_t blobOffset, std::string* out) {
  // Gives the second half of a native's key, the first being the member's name. A signature
  // (string, object) yields string,object.
  out->clear();
  Cursor cursor;
  if (!_md.blob(blobOffset, &cursor)) return false;
  // The calling convention is skipped; readMethodSignature is what judges it.
  cursor.u8();
  const uint32_t count = cursor.compressed();
  if (!cursor.ok || count > kMaxArguments) return false;
  // The return type is not part of the native's key.
  std::string returnText;
  // It still has to be read, because the parameters lie behind it in the blob and a type has no
  // length field to skip by.
  if (!typeText(cursor, 0, &returnText)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (i != 0) *out += ",";
    if (!typeText(cursor, 0, out)) return false;
  }
  return true;
}

bool Importer::readMethodSignature(uint32_t blobOffset, Signature* out, std::string* why) {
  Cursor cursor;
  if (!_md.blob(blobOffset, &cursor)) {
    *why = "its signature lies outside the blob heap";
    return false;
  }
  // The first byte holds flags over a kind: 0x10 generic, 0x20 has `this`, 0x40 `this` listed
  // among the parameters, and the low four bits the kind, where 0 is the default and 6 a field.
  const uint8_t convention = cursor.u8();
  if (!cursor.ok) {
    *why = "its signature is empty";
    return false;
  }
  // This test has to precede the parameter count, since a generic signature has another number in
  // that place.
  if ((convention & 0x10) != 0) {
    *why = "is generic (generic methods are not supported)";
    return false;
  }
  if ((convention & 0x40) != 0 || (convention & 0x0F) != 0) {
    *why = (convention & 0x0F) == 6 ? "is a field, not a method"
                                     : "uses a calling convention other than the default one (variable arguments)";
    return false;
  }
  out->hasThis = (convention & 0x20) != 0;
  const uint32_t count = cursor.compressed();
  if (!cursor.ok || count > kMaxArguments) {
    *why = cursor.ok ? "takes more than 255 arguments" : "its signature is cut short";
    return false;
  }
  if (!readType(cursor, TypeUse::kReturn, 0, &out->returnType, why)) return false;
  out->returnsValue = out->returnType.elementType != Hgl::kVoid;
  // Cleared before filling, so a reused record does not keep parameters of an earlier signature.
  out->parameters.clear();
  for (uint32_t i = 0; i < count; ++i) {
    Hgl::TypeTriple parameter;
    if (!readType(cursor, TypeUse::kParameter, 0, &parameter, why)) return false;
    out->parameters.push_back(parameter);
  }
  // The declared count passed the limit above without `this`; adding it turns 255 parameters of an
  // instance method into 256 arguments.
  if (out->hasThis && count + 1 > kMaxArguments) {
    *why = "takes more than 255 arguments";
    return false;
  }
  return true;
}

// Sets the kind and the base of the types, and refuses whole features by the presence of a table.
// Signatures cannot be read before this pass, since resolveTypeDefOrRef looks at the kinds. Own
// bases are completed in a second loop, because a base may have a higher row than the class that
// derives from it.
bool Importer::classifyTypes() {
  if (_md.rows(kGenericParam) != 0) {
    // One row is enough to refuse the assembly; the first one supplies the name for the message.
    const CodedIndex owner = _md.codedCell(kGenericParam, 1, Col::kGenericParamOwner, Coded::kTypeOrMethodDef);
    if (owner.table == kTypeDef && owner.row != 0) return fail(_types[owner.row].name, "is generic (generic types are not supported)");
    if (owner.table == kMethodDef && owner.row != 0) return fail(methodName(owner.row), "is generic (generic methods are not supported)");
    return fail("the assembly", "declares generic parameters (generics are not supported)");
  }
  if (_md.rows(kMethodImpl) != 0) {
    const CodedIndex body = _md.codedCell(kMethodImpl, 1, Col::kMethodImplBody, Coded::kMethodDefOrRef);
    const std::string where = body.table == kMethodDef && body.row != 0 ? methodName(body.row) : "the assembly";
    return fail(where, "implements an interface method explicitly (explicit implementations are not supported)");
  }
  for (uint32_t t = 1; t < _types.size(); ++t) {
    TypeInfo& type = _types[t];
    const uint32_t flags = _md.cell(kTypeDef, t, Col::kTypeDefFlags);
    // The module's own type, and the compiler's store of constant data for
    // array initialisers, are not types of the program.
    if (t == 1 && type.name == "<Module>") {
      // The module type is allowed when it is empty. It then stays skipped, and no global member
      // reaches the later passes.
      if (type.fieldFirst != type.fieldEnd || type.methodFirst != type.methodEnd) {
        return fail("<Module>", "the assembly has global fields or methods, which are not supported");
      }
      continue;
    }
    uint32_t outer = t;
    while (_types[outer].enclosing != 0) outer = _types[outer].enclosing;
    // The test is on the outermost type because the store nests value types for the data sizes;
    // judged alone, those would be refused as structs.
    if (_types[outer].name.rfind("<PrivateImplementationDetails>", 0) == 0) continue;

    const CodedIndex extends = _md.codedCell(kTypeDef, t, Col::kTypeDefExtends, Coded::kTypeDefOrRef);
    if ((flags & kTypeInterface) != 0) {
      type.kind = TypeInfo::kInterface;
      // Interfaces have no base in the metadata; the library gives them Object.
      type.base = classTriple("Object");
      continue;
    }
    if (extends.row == 0) return fail(type.name, "has no base class");
    // ownBase stays 0 here, so checks that walk the base chain stop at the border of this
    // assembly.
    if (extends.table == kTypeRef && typeRefIsProject(extends.row, 0)) {
      // A class of a library loaded before (the loader resolves it by name).
      type.kind = TypeInfo::kClass;
      type.base = classTriple(typeRefName(extends.row, 0));
      continue;
    }
    if (extends.table == kTypeRef && !typeRefIsOwn(extends.row, 0)) {
      const std::string base = typeRefName(extends.row, 0);
      // The kind stays kSkipped, but the name is already recorded, which is what markNativeTypes
      // reads when the attribute is declared in this same assembly.
      if (base == "System.Attribute") continue;  // declarations for the compiler (the native mark): not imported
      if (base == "System.Enum") {
        type.kind = TypeInfo::kEnum;
        // Recorded by the offset of the name, the same number an enum's class triple carries, so
        // the folds can test a field's triple directly.
        _enumNames.insert(_writer.name(type.name));
        type.base = Hgl::Writer::simple(Hgl::kI4);
        continue;
      }
      if (base == "System.ValueType") return fail(type.name, "is a value type (structs are not supported)");
      // A delegate type's methods are the runtime's: they are carried with the
      // bind-by-index flag and take MulticastDelegate's natives.
      type.isDelegate = base == "System.MulticastDelegate";
      const SystemType* system = findSystemType(base);
      // A base from System must be a class the runtime has: Object and MulticastDelegate pass,
      // while a primitive or an unlisted name is refused.
      if (system == nullptr || system->elementType != Hgl::kObject) {
        return fail(type.name, "derives from " + base + ", which the script runtime does not provide");
      }
      type.kind = TypeInfo::kClass;
      type.base = classTriple(system->runtimeClass);
      continue;
    }
    if (extends.table == kTypeSpec) return fail(type.name, "derives from a generic type (generics are not supported)");
    uint32_t baseRow = extends.table == kTypeDef ? extends.row : 0;
    if (extends.table == kTypeRef) {
      auto found = _typeByName.find(typeRefName(extends.row, 0));
      if (found == _typeByName.end()) return fail(type.name, "derives from a type the assembly does not define");
      baseRow = found->second;
    }
    if (baseRow == t) return fail(type.name, "derives from itself");
    type.kind = TypeInfo::kClass;
    // The row alone is stored; whether that base is an imported class is settled in the next loop,
    // when its kind is known.
    type.ownBase = baseRow;
  }
  // Own bases, once every type is classified.
  for (uint32_t t = 1; t < _types.size(); ++t) {
    TypeInfo& type = _types[t];
    if (type.kind != TypeInfo::kClass || type.ownBase == 0) continue;
    const TypeInfo& base = _types[type.ownBase];
    // Catches a base that was skipped, or that is an enum or an interface: a class must not derive
    // from something the library does not carry as a class.
    if (base.kind != TypeInfo::kClass) return fail(type.name, "derives from " + base.name + ", which is not an imported class");
    type.base = classTriple(base.name);
  }
  // Interfaces.
  for (uint32_t i = 1; i <= _md.rows(kInterfaceImpl); ++i) {
    const uint32_t t = _md.cell(kInterfaceImpl, i, Col::kInterfaceClass);
    // Interfaces of skipped types are of no interest, and skipping them keeps an attribute that
    // implements a foreign interface from stopping the import.
    if (t == 0 || _types[t].kind == TypeInfo::kSkipped) continue;
    const CodedIndex interface = _md.codedCell(kInterfaceImpl, i, Col::kInterfaceInterface, Coded::kTypeDefOrRef);
    uint32_t row = interface.table == kTypeDef ? interface.row : 0;
    if (interface.table == kTypeRef && typeRefIsOwn(interface.row, 0)) {
      auto found = _typeByName.find(typeRefName(interface.row, 0));
      if (found != _typeByName.end()) row = found->second;
    }
    if (interface.table == kTypeRef && interface.row != 0 && typeRefIsProject(interface.row, 0)) {
      // Taken by name without a check of its kind, since the other library's tables are not read
      // here.
      _types[t].interfaces.push_back(classTriple(typeRefName(interface.row, 0)));
      continue;
    }
    if (row == 0 || _types[row].kind != TypeInfo::kInterface) {
      const std::string name = interface.table == kTypeRef ? typeRefName(interface.row, 0) : std::string("a type");
      return fail(_types[t].name, "implements " + name + ", which is not an interface of the assembly (only its own interfaces are supported)");
    }
    _types[t].interfaces.push_back(classTriple(_types[row].name));
  }
  return true;
}

// Looks for the attribute by its short name, so the namespace it is declared in does not matter.
// It must run after classifyTypes, whose kinds it tests, and before the passes over fields and
// methods, which treat native classes differently.
bool Importer::markNativeTypes() {
  // Cuts after the last dot or slash: Engine.NativeAttribute gives NativeAttribute, and so does a
  // nested Marks/NativeAttribute.
  auto shortName = [](const std::string& name) {
    const size_t cut = name.find_last_of("./");
    return cut == std::string::npos ? name : name.substr(cut + 1);
  };
  for (uint32_t i = 1; i <= _md.rows(kCustomAttribute); ++i) {
    const CodedIndex parent = _md.codedCell(kCustomAttribute, i, 0, Coded::kHasCustomAttribute);
    if (parent.table != kTypeDef || parent.row == 0 || parent.row >= _types.size()) continue;
    // The attribute is identified through its constructor. An attribute of this assembly has a
    // method definition there, one of another assembly a member reference whose parent is the
    // type.
    const CodedIndex constructor = _md.codedCell(kCustomAttribute, i, 1, Coded::kCustomAttributeType);
    std::string attribute;
    if (constructor.table == kMethodDef && constructor.row != 0 && constructor.row < _methods.size()) {
      const uint32_t owner = _methods[constructor.row].owner;
      if (owner != 0) attribute = _types[owner].name;
    } else if (constructor.table == kMemberRef && constructor.row != 0 && constructor.row <= _md.rows(kMemberRef)) {
      const CodedIndex type = _md.codedCell(kMemberRef, constructor.row, Col::kMemberRefParent, Coded::kMemberRefParent);
      if (type.table == kTypeRef && type.row != 0) attribute = typeRefName(type.row, 0);
    }
    if (shortName(attribute) != kNativeAttribute) continue;
    TypeInfo& type = _types[parent.row];
    if (type.kind != TypeInfo::kClass && type.kind != TypeInfo::kEnum) {
      return fail(type.name, "is marked native but is neither a class nor an enum");
    }
    type.native = true;
  }
  return true;
}

// Fills the field records: storage type, name, and for enum members the constant value. Static
// fields are numbered across types in row order, and run collects them by walking types and fields
// in that order, so the numbers match.
bool Importer::readFields() {
  int nextStatic = 0;
  std::map<uint32_t, std::string> fieldRvas;
  // Only the keys are used, as a set of the fields that have data in the file; the flag and the
  // table are both tested, so either is enough to refuse.
  for (uint32_t i = 1; i <= _md.rows(kFieldRva); ++i) fieldRvas[_md.cell(kFieldRva, i, Col::kFieldRvaField)] = "";
  for (uint32_t t = 1; t < _types.size(); ++t) {
    TypeInfo& type = _types[t];
    if (type.kind == TypeInfo::kSkipped) continue;
    for (uint32_t f = type.fieldFirst; f < type.fieldEnd; ++f) {
      FieldInfo& field = _fields[f];
      const uint32_t flags = _md.cell(kField, f, Col::kFieldFlags);
      const std::string name = _md.string(_md.cell(kField, f, Col::kFieldName));
      field.isStatic = (flags & kFieldStatic) != 0;
      if ((flags & kFieldHasRva) != 0 || fieldRvas.count(f) != 0) {
        return fail(fieldName(f), "holds data at a fixed address, which the script runtime cannot hold");
      }
      if (type.kind == TypeInfo::kEnum) {
        if (!field.isStatic) {
          // The value field: its type is the enum's underlying type.
          Cursor sig;
          // 0x06 marks a field signature and 0x08 is int. The comparison stops at the first
          // mismatch, so the second byte is read only after a correct first one.
          if (!_md.blob(_md.cell(kField, f, Col::kFieldSignature), &sig) || sig.u8() != 0x06 || sig.u8() != 0x08) {
            return fail(type.name, "is an enum whose underlying type is not int (only int enums are supported)");
          }
          continue;
        }
        if ((flags & kFieldLiteral) == 0) return fail(fieldName(f), "is a static field of an enum that is not a constant");
        uint32_t value = 0;
        bool found = false;
        // A search over the constant table for the row whose parent is this field. The value
        // counts only if its recorded type is int and the blob held four bytes.
        for (uint32_t c = 1; c <= _md.rows(kConstant) && !found; ++c) {
          const CodedIndex parent = _md.codedCell(kConstant, c, Col::kConstantParent, Coded::kHasConstant);
          if (parent.table != kField || parent.row != f) continue;
          Cursor blob;
          if (!_md.blob(_md.cell(kConstant, c, Col::kConstantValue), &blob)) break;
          value = blob.u32();
          found = blob.ok && (_md.cell(kConstant, c, Col::kConstantType) & 0xFF) == 0x08;
        }
        if (!found) return fail(fieldName(f), "is an enum member without an int value");
        Hgl::Field member;
        member.name = name;
        // An enum member travels as a field record whose default word is its value: a member with
        // the value 5 is stored with the word 5.
        member.defaultWord = value;
        field.record = member;
        field.imported = true;
        continue;
      }
      // Left unimported, so the library holds no storage for it.
      if ((flags & kFieldLiteral) != 0) continue;  // constants are compiled into the code that uses them
      if (type.native && !field.isStatic) {
        return fail(fieldName(f), "is an instance field of a native class (the engine class holds its instances' data)");
      }
      Cursor sig;
      if (!_md.blob(_md.cell(kField, f, Col::kFieldSignature), &sig) || sig.u8() != 0x06) {
        return fail(fieldName(f), "has a signature that is not a field's");
      }
      std::string why;
      if (!readType(sig, TypeUse::kField, 0, &field.type, &why)) return fail(fieldName(f), why);
      if (isEnumerator(field.type)) {
        return fail(fieldName(f), "holds a dictionary's enumerator in a field (" + std::string(kEnumeratorInPlace) + ")");
      }
      field.imported = true;
      if (field.isStatic) {
        // A running number over the whole assembly, not per type: two statics in one type and
        // three in the next take 0, 1 and then 2, 3, 4.
        field.staticIndex = nextStatic++;
        // Static fields live in one list for the library, so the type is part of the name; an
        // instance field's record is held by its type and keeps the bare name.
        field.statics.name = type.name + "." + name;
        field.statics.type = field.type;
      } else {
        field.record.name = name;
        field.record.type = field.type;
      }
    }
  }
  return true;
}

// Reads each method's signature and decides which methods the library leaves out, recording the
// reason in skipped. It also notes the two constructors that run folds into initial values. The
// order of the tests matters: a delegate's members and a native class's constructors leave the
// loop before the general rules see them.
bool Importer::readMethodSignatures() {
  for (uint32_t t = 1; t < _types.size(); ++t) {
    TypeInfo& type = _types[t];
    if (type.kind == TypeInfo::kSkipped) continue;
    for (uint32_t m = type.methodFirst; m < type.methodEnd; ++m) {
      MethodInfo& method = _methods[m];
      const std::string where = methodName(m);
      const std::string name = _md.string(_md.cell(kMethodDef, m, Col::kMethodName));
      const uint32_t flags = _md.cell(kMethodDef, m, Col::kMethodFlags);
      std::string why;
      // Skipped before its signature is read, because the types in it are ones the runtime has no
      // counterpart for; reading it would stop the import.
      if (type.isDelegate && (name == "BeginInvoke" || name == "EndInvoke")) {
        method.skipped = "the asynchronous call of a delegate, which the script runtime does not run";
        continue;
      }
      if (type.isDelegate && name == ".ctor") {
        // (object target, IntPtr method): the method is the value ldftn loads.
        method.signature.hasThis = true;
        // The signature is built by hand because readType refuses the native-sized integer 0x18
        // that the second parameter has.
        method.signature.parameters = {classTriple("Object"), Hgl::Writer::simple(0x18)};
        method.signature.returnType = Hgl::Writer::simple(Hgl::kVoid);
        method.signature.returnsValue = false;
        continue;
      }
      if (!readMethodSignature(_md.cell(kMethodDef, m, Col::kMethodSignature), &method.signature, &why)) {
        return fail(where, why);
      }
      bool enumerator = isEnumerator(method.signature.returnType);
      for (const Hgl::TypeTriple& parameter : method.signature.parameters) enumerator = enumerator || isEnumerator(parameter);
      if (enumerator) {
        return fail(where, "takes or gives a dictionary's enumerator (" + std::string(kEnumeratorInPlace) + ")");
      }
      // The two sources must agree, since one decides the argument numbering and the other the
      // flags written to the library. Equality means disagreement: having `this` and being static
      // cannot both hold.
      if (method.signature.hasThis == ((flags & kMethodStatic) != 0)) {
        return fail(where, "its signature and its static flag disagree");
      }
      if ((flags & kMethodPinvoke) != 0) return fail(where, "calls into a native library (platform calls are not supported)");
      if (name == ".cctor") {
        // The row is kept for foldStaticConstructor, and the method gets no index, so the library
        // does not carry its body.
        type.staticCtor = m;
        method.skipped = "the static constructor, whose stores became the static fields' values";
        continue;
      }
      if (type.native && (name == ".ctor" || name == ".cctor")) {
        method.skipped = "a constructor of a native class (the engine makes its instances)";
        continue;
      }
      const uint32_t implFlags = _md.cell(kMethodDef, m, Col::kMethodImplFlags);
      // No body, not abstract and not supplied by the runtime: that leaves the extern
      // declarations. An abstract method of a native class is carried like another class's.
      if (type.native && _md.cell(kMethodDef, m, Col::kMethodRva) == 0 && (flags & kMethodAbstract) == 0 &&
          (implFlags & kImplCodeTypeMask) != kImplRuntime) {
        // Its calls, here and in later libraries, are references by name:
        // the loader binds them to the engine class's "<name>_Internal"
        // native (or the native of the name). A script class's override is
        // what the engine calls in its place.
        method.skipped = "an extern method of a native class, whose calls go to the engine class's native";
        continue;
      }
      // Native classes do not reach this line with a constructor, so they have none to fold.
      if (name == ".ctor" && method.signature.parameters.empty() && method.signature.hasThis) type.defaultCtor = m;
      if (type.kind == TypeInfo::kEnum) return fail(where, "is a method of an enum, which is not supported");
    }
  }
  return true;
}

namespace {

// The name offset is part of the comparison, so two classes differ while two arrays of classes,
// which have no name, are equal.
bool sameTriple(const Hgl::TypeTriple& a, const Hgl::TypeTriple& b) {
  return a.elementType == b.elementType && a.arrayFlag == b.arrayFlag && a.nameOffset == b.nameOffset;
}

bool sameParameters(const Signature& a, const Signature& b) {
  // The return type is left out on purpose of this comparison, as calls are dispatched by name and
  // parameters.
  if (a.parameters.size() != b.parameters.size()) return false;
  for (size_t i = 0; i < a.parameters.size(); ++i) {
    if (!sameTriple(a.parameters[i], b.parameters[i])) return false;
  }
  return true;
}

}  // namespace

// The runtime dispatches an instance call by name and parameters: a class's
// method stands in for every inherited one it matches. So a method that
// matches an inherited one without overriding it (C#'s "new", or a new
// virtual slot) would be called in place of the inherited one.
bool Importer::refuseHiding() {
  for (uint32_t t = 1; t < _types.size(); ++t) {
    const TypeInfo& type = _types[t];
    if (type.kind != TypeInfo::kClass) continue;
    for (uint32_t m = type.methodFirst; m < type.methodEnd; ++m) {
      const MethodInfo& method = _methods[m];
      if (method.skipped != nullptr || !method.signature.hasThis) continue;
      const char* name = _md.string(_md.cell(kMethodDef, m, Col::kMethodName));
      if (std::strcmp(name, ".ctor") == 0) continue;
      const uint32_t flags = _md.cell(kMethodDef, m, Col::kMethodFlags);
      // An override is virtual and reuses its slot. A virtual method with a new slot starts a line
      // of its own, which by name and parameters looks the same as the inherited one.
      const bool overrides = (flags & kMethodVirtual) != 0 && (flags & kMethodNewSlot) == 0;
      // The walk is bounded: a cycle of bases ends it.
      uint32_t b = type.ownBase;
      // Walks from the nearest base upwards through this assembly. The bound on steps ends a cycle
      // among bases which does not pass through this type.
      for (size_t steps = 0; b != 0 && b != t && steps < _types.size(); ++steps, b = _types[b].ownBase) {
        const TypeInfo& base = _types[b];
        uint32_t found = 0;
        for (uint32_t n = base.methodFirst; n < base.methodEnd && found == 0; ++n) {
          // Skipped methods do not take part, since the library does not carry them and nothing
          // can be dispatched to them.
          if (_methods[n].skipped != nullptr || !_methods[n].signature.hasThis ||
              std::strcmp(_md.string(_md.cell(kMethodDef, n, Col::kMethodName)), name) != 0) {
            continue;
          }
          if (sameParameters(_methods[n].signature, method.signature)) found = n;
        }
        if (found == 0) continue;
        // A proper override ends the walk at the nearest match; whether that base method in turn
        // hides something further up is decided when the loop visits its own class.
        if (overrides && (_md.cell(kMethodDef, found, Col::kMethodFlags) & kMethodVirtual) != 0) break;
        return fail(methodName(m), "hides the inherited method " + methodName(found) +
                                       " without overriding it, which the script runtime cannot tell apart from an "
                                       "override (its calls go by name and parameters)");
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------- bodies

bool Importer::decode(const std::string& where, const MethodBody& body, std::vector<Instruction>* out) {
  out->clear();
  // Decodes in one straight sweep without following branches, so unreached code has to be made of
  // valid opcodes too. Instructions lie back to back, which lets the later passes find one by its
  // offset.
  Cursor cursor(body.code, body.codeSize);
  while (!cursor.atEnd()) {
    Instruction in;
    in.offset = static_cast<uint32_t>(cursor.pos);
    const uint8_t first = cursor.u8();
    // 0xFE introduces the two-byte opcodes; for others the second byte is 0 and nothing more is
    // consumed.
    const uint8_t second = first == 0xFE ? cursor.u8() : 0;
    const OpcodeInfo& info = opcodeInfo(first, second);
    if (!cursor.ok || info.name == nullptr) {
      const std::string bytes = first == 0xFE ? "0xFE " + hex(second, 2) : hex(first, 2);
      return fail(where, "holds the bytes " + bytes + " at IL offset " + hex(in.offset, 4) + ", which are no opcode");
    }
    in.info = &info;
    in.operandOffset = static_cast<uint32_t>(cursor.pos);
    switch (info.operand) {
      case OperandKind::kNone:
        break;
      case OperandKind::kInt8:
      case OperandKind::kBranch8:
        // The cast widens the sign: the byte 0xFE in a short branch means -2, counted from the end
        // of the instruction.
        in.value = static_cast<int8_t>(cursor.u8());
        break;
      case OperandKind::kUInt8:
        in.value = cursor.u8();
        break;
      case OperandKind::kUInt16:
        in.value = cursor.u16();
        break;
      case OperandKind::kInt32:
      case OperandKind::kBranch32:
        in.value = static_cast<int32_t>(cursor.u32());
        break;
      case OperandKind::kToken:
      case OperandKind::kFloat32:
        // A float is kept as its bits, so that it can be folded or re-emitted unchanged.
        in.value = cursor.u32();
        break;
      case OperandKind::kInt64:
      case OperandKind::kFloat64:
        in.value = static_cast<int64_t>(cursor.u64());
        break;
      case OperandKind::kSwitch: {
        const uint32_t count = cursor.u32();
        // The count is compared with a quarter of the remaining bytes, not multiplied by four, so
        // a huge count cannot overflow past the test or fill memory with targets.
        if (!cursor.ok || count > (cursor.size - cursor.pos) / 4) {
          return fail(where, "its switch at IL offset " + hex(in.offset, 4) + " runs past the end of the body");
        }
        for (uint32_t k = 0; k < count; ++k) in.targets.push_back(static_cast<int32_t>(cursor.u32()));
        break;
      }
    }
    if (!cursor.ok) return fail(where, "its instruction at IL offset " + hex(in.offset, 4) + " runs past the end of the body");
    // Includes the opcode and the whole operand: a switch with three targets takes 1 + 4 + 12 = 17
    // bytes.
    in.size = static_cast<uint32_t>(cursor.pos) - in.offset;
    out->push_back(std::move(in));
  }
  return true;
}

// The constant an instruction loads, for the folds below: a number, a text,
// null, or a fresh object of a class (newobj of a constructor without
// parameters).
struct Constant {
  enum Kind { kNone, kInt, kFloat, kString, kNull, kNewObject, kNewArray };
  // What word means depends on the kind: the integer, the bits of the float, the type row of a new
  // object's class, or the length of a new array.
  Kind kind = kNone;
  uint32_t word = 0;
  std::string text;
};

// Turns the static constructor into initial values, since the constructor itself is not carried
// over. The body must be a plain sequence of pairs, a constant load and a store into a static
// field of the same type, closed by ret. With pending empty a load is expected, with pending set a
// store. A later store into the same field replaces the earlier value.
bool Importer::foldStaticConstructor(const TypeInfo& type) {
  const uint32_t m = type.staticCtor;
  const std::string where = methodName(m);
  MethodBody body;
  std::string why;
  if (!_md.methodBody(_md.cell(kMethodDef, m, Col::kMethodRva), &body, &why)) return fail(where, why);
  if (body.moreSections) return fail(where, "has exception-handling clauses, which the script runtime cannot run");
  std::vector<Instruction> code;
  if (!decode(where, body, &code)) return false;
  const std::string rule = "a static constructor may only store constants into its type's static fields (the "
                           "script runtime never runs it), but it holds ";
  Constant pending;
  for (const Instruction& in : code) {
    const uint16_t op = in.info->code;
    auto at = [&] { return std::string(in.info->name) + " at IL offset " + hex(in.offset, 4); };
    if (op == 0x00) continue;
    // Accepted only between pairs; a ret with a loaded constant left over falls through to the
    // refusals.
    if (op == 0x2A && pending.kind == Constant::kNone) return true;  // ret
    if (pending.kind == Constant::kNone) {
      if (op >= 0x15 && op <= 0x1E) {
        // The ten short forms are consecutive, from ldc.i4.m1 at 0x15 to ldc.i4.8 at 0x1E, so
        // subtracting 0x16 gives the value: 0x15 is -1 and 0x1A is 4.
        pending = Constant{Constant::kInt, static_cast<uint32_t>(static_cast<int32_t>(op) - 0x16), {}};
      } else if (op == 0x1F || op == 0x20) {
        pending = Constant{Constant::kInt, static_cast<uint32_t>(in.value), {}};
      } else if (op == 0x22) {
        pending = Constant{Constant::kFloat, static_cast<uint32_t>(in.value), {}};
      } else if (op == 0x14) {
        pending = Constant{Constant::kNull, 0, {}};
      } else if (op == 0x72) {
        pending.kind = Constant::kString;
        // The top byte of the token must name the user-string heap, and the lower three bytes are
        // the offset in it.
        if ((in.value >> 24) != 0x70 || !_md.userString(static_cast<uint32_t>(in.value) & 0xFFFFFF, &pending.text)) {
          return fail(where, "its string at IL offset " + hex(in.offset, 4) + " lies outside the user-string heap");
        }
      } else if (op == 0x73) {
        // A fresh instance of a class whose constructor takes no arguments.
        const uint32_t token = static_cast<uint32_t>(in.value);
        bool plain = false;
        if ((token >> 24) == 0x06 && (token & 0xFFFFFF) != 0 && (token & 0xFFFFFF) < _methods.size()) {
          const MethodInfo& ctor = _methods[token & 0xFFFFFF];
          plain = ctor.owner != 0 && _types[ctor.owner].kind == TypeInfo::kClass && ctor.signature.parameters.empty();
        }
        if (!plain) return fail(where, rule + at());
        // The constructor's class is kept by its type row, to be compared with the field's type
        // when the store arrives.
        pending = Constant{Constant::kNewObject, _methods[token & 0xFFFFFF].owner, {}};
      } else {
        return fail(where, rule + at());
      }
      continue;
    }
    if (op != 0x80) return fail(where, rule + at());  // stsfld
    const uint32_t token = static_cast<uint32_t>(in.value);
    const uint32_t f = token & 0xFFFFFF;
    // A field without a static index is an instance field or not imported. The address comparison
    // is exact because type refers to an entry of _types itself.
    if ((token >> 24) != 0x04 || f == 0 || f >= _fields.size() || _fields[f].staticIndex < 0 ||
        &_types[_fields[f].owner] != &type) {
      return fail(where, rule + "a store into a field of another type at IL offset " + hex(in.offset, 4));
    }
    FieldInfo& field = _fields[f];
    Hgl::StaticField& record = field.statics;
    // An enum field has the triple of a class, and is treated as int from here on; without this
    // its number would be refused as one stored into an object.
    const bool isEnum = field.type.arrayFlag == 0 && _enumNames.count(field.type.nameOffset) != 0;
    const uint32_t element = isEnum ? Hgl::kI4 : field.type.arrayFlag != 0 ? Hgl::kObject : field.type.elementType;
    const bool isClass = element == Hgl::kObject;
    switch (pending.kind) {
      case Constant::kInt:
        if (isClass || element == Hgl::kString || element == Hgl::kR4) return fail(where, rule + "a number stored into " + fieldName(f));
        record.payload[0] = pending.word;
        // The following lines bring the loaded 32-bit value to the width of the field as a store
        // would: 300 into a byte becomes 44, and 200 into a signed byte becomes -56, kept
        // sign-extended as 0xFFFFFFC8.
        if (element == Hgl::kBoolean) record.payload[0] = pending.word != 0 ? 1 : 0;
        if (element == Hgl::kI1) record.payload[0] = static_cast<uint32_t>(static_cast<int8_t>(pending.word));
        if (element == Hgl::kU1) record.payload[0] = pending.word & 0xFF;
        if (element == Hgl::kI2) record.payload[0] = static_cast<uint32_t>(static_cast<int16_t>(pending.word));
        if (element == Hgl::kU2) record.payload[0] = pending.word & 0xFFFF;
        break;
      case Constant::kFloat:
        if (element != Hgl::kR4) return fail(where, rule + "a float stored into " + fieldName(f));
        record.payload[0] = pending.word;
        break;
      case Constant::kString:
        if (element != Hgl::kString) return fail(where, rule + "a text stored into " + fieldName(f));
        if (pending.text.find('\0') != std::string::npos) return fail(where, "stores a text with a NUL character");
        // The index is stored plus one, which leaves 0 free to mean null, as the null case below
        // writes it.
        record.payload[0] = _writer.string(pending.text) + 1;
        break;
      case Constant::kNull:
        if (!isClass && element != Hgl::kString) return fail(where, rule + "null stored into " + fieldName(f));
        record.payload[0] = 0;
        // The bit with value 2 marks a field that starts with a fresh object; clearing it undoes
        // an earlier store of one into the same field.
        record.flags &= ~2u;
        break;
      case Constant::kNewObject:
        // The class must be the field's declared one exactly, since the record has no room to name
        // a derived class.
        if (!isClass || field.type.arrayFlag != 0 || classTriple(_types[pending.word].name).nameOffset != field.type.nameOffset) {
          return fail(where, rule + "an object of another class than its type stored into " + fieldName(f));
        }
        record.flags |= 2u;
        break;
      default:
        return fail(where, rule + at());
    }
    pending = Constant{};
  }
  return fail(where, "runs off the end of its body");
}

// Folds the initialisers of the constructor without parameters into the class's field records. The
// compiler puts initialisers before the base call, so the expected shape is ldarg.0, a constant
// and stfld for each field, then ldarg.0, the base's constructor and ret. Code after the base call
// is the constructor's own work, which the runtime would not run, so it is refused.
bool Importer::foldDefaultConstructor(uint32_t typeRow, const TypeInfo& type) {
  const uint32_t m = type.defaultCtor;
  const std::string where = methodName(m);
  const uint32_t rva = _md.cell(kMethodDef, m, Col::kMethodRva);
  if (rva == 0) return true;  // abstract or runtime-made: nothing to fold
  MethodBody body;
  std::string why;
  if (!_md.methodBody(rva, &body, &why)) return fail(where, why);
  if (body.moreSections) return fail(where, "has exception-handling clauses, which the script runtime cannot run");
  std::vector<Instruction> code;
  if (!decode(where, body, &code)) return false;
  const std::string rule = "the script runtime makes instances without running a constructor that takes no "
                           "arguments, so it may only initialise the class's fields with constants and then call "
                           "its base's constructor without arguments, but it holds ";
  // States: 0 expect ldarg.0 (an initialiser or the base call), 1 a
  // constant, 2 after a count (newarr), 3 the store, 4 after the base call.
  int state = 0;
  Constant pending;
  for (const Instruction& in : code) {
    const uint16_t op = in.info->code;
    auto at = [&] { return std::string(in.info->name) + " at IL offset " + hex(in.offset, 4); };
    if (op == 0x00) continue;
    // After the base call only nop and ret may follow.
    if (state == 4) {
      if (op == 0x2A) return true;
      return fail(where, rule + at());
    }
    if (state == 0) {
      // `this` is loaded first for a store as well as for the base call; the next instruction
      // tells the two apart.
      if (op != 0x02) return fail(where, rule + at());
      state = 1;
      continue;
    }
    if (state == 1) {
      if (op >= 0x15 && op <= 0x1E) {
        pending = Constant{Constant::kInt, static_cast<uint32_t>(static_cast<int32_t>(op) - 0x16), {}};
      } else if (op == 0x1F || op == 0x20) {
        pending = Constant{Constant::kInt, static_cast<uint32_t>(in.value), {}};
      } else if (op == 0x22) {
        pending = Constant{Constant::kFloat, static_cast<uint32_t>(in.value), {}};
      } else if (op == 0x14) {
        pending = Constant{Constant::kNull, 0, {}};
      } else if (op == 0x72) {
        pending.kind = Constant::kString;
        if ((in.value >> 24) != 0x70 || !_md.userString(static_cast<uint32_t>(in.value) & 0xFFFFFF, &pending.text)) {
          return fail(where, "its string at IL offset " + hex(in.offset, 4) + " lies outside the user-string heap");
        }
      } else if (op == 0x73) {
        const uint32_t token = static_cast<uint32_t>(in.value);
        bool plain = false;
        if ((token >> 24) == 0x06 && (token & 0xFFFFFF) != 0 && (token & 0xFFFFFF) < _methods.size()) {
          const MethodInfo& ctor = _methods[token & 0xFFFFFF];
          plain = ctor.owner != 0 && _types[ctor.owner].kind == TypeInfo::kClass && ctor.signature.parameters.empty();
        }
        if (!plain) return fail(where, rule + at());
        pending = Constant{Constant::kNewObject, _methods[token & 0xFFFFFF].owner, {}};
      } else if (op == 0x28) {
        // The base constructor call.
        const uint32_t token = static_cast<uint32_t>(in.value);
        bool base = false;
        // An own base is called through its method definition and must be the direct base. A base
        // from outside is called through a member reference, which is accepted only when the class
        // has no own base.
        if ((token >> 24) == 0x06 && (token & 0xFFFFFF) != 0 && (token & 0xFFFFFF) < _methods.size()) {
          const MethodInfo& ctor = _methods[token & 0xFFFFFF];
          base = ctor.owner == type.ownBase && type.ownBase != 0 && ctor.signature.parameters.empty() &&
                 std::strcmp(_md.string(_md.cell(kMethodDef, token & 0xFFFFFF, Col::kMethodName)), ".ctor") == 0;
        } else if ((token >> 24) == 0x0A && (token & 0xFFFFFF) != 0 && (token & 0xFFFFFF) <= _md.rows(kMemberRef)) {
          const uint32_t row = token & 0xFFFFFF;
          const CodedIndex parent = _md.codedCell(kMemberRef, row, Col::kMemberRefParent, Coded::kMemberRefParent);
          Signature signature;
          std::string ignored;
          base = type.ownBase == 0 && parent.table == kTypeRef && parent.row != 0 &&
                 std::strcmp(_md.string(_md.cell(kMemberRef, row, Col::kMemberRefName)), ".ctor") == 0 &&
                 readMethodSignature(_md.cell(kMemberRef, row, Col::kMemberRefSignature), &signature, &ignored) &&
                 signature.parameters.empty() && signature.hasThis;
        }
        if (!base) return fail(where, rule + at());
        state = 4;
        continue;
      } else {
        return fail(where, rule + at());
      }
      state = 3;
      continue;
    }
    // The constant just loaded was the array's length. The word keeps the count and the state
    // stays at the store, so ldc 4, newarr, stfld becomes a fixed array of 4.
    if (state == 3 && op == 0x8D && pending.kind == Constant::kInt) {  // newarr after a count
      pending.kind = Constant::kNewArray;
      continue;
    }
    if (op != 0x7D) return fail(where, rule + at());  // stfld
    const uint32_t token = static_cast<uint32_t>(in.value);
    const uint32_t f = token & 0xFFFFFF;
    // Besides the owner and the static flag, the field must be one the library carries, as the
    // value goes into its record.
    if ((token >> 24) != 0x04 || f == 0 || f >= _fields.size() || _fields[f].owner != typeRow || _fields[f].isStatic ||
        !_fields[f].imported) {
      return fail(where, rule + "a store into a field of another type at IL offset " + hex(in.offset, 4));
    }
    FieldInfo& field = _fields[f];
    Hgl::Field& record = field.record;
    const bool isArray = field.type.arrayFlag != 0;
    // Arrays are excluded first, because an array field takes a length here and not the value of
    // an enum.
    const bool isEnum = !isArray && _enumNames.count(field.type.nameOffset) != 0;
    const uint32_t element = isEnum ? Hgl::kI4 : field.type.elementType;
    const bool isClass = element == Hgl::kObject && !isArray;
    const std::string into = " stored into " + fieldName(f);
    switch (pending.kind) {
      case Constant::kInt:
        if (isArray || isClass || element == Hgl::kString || element == Hgl::kR4) return fail(where, rule + "a number" + into);
        record.defaultWord = pending.word;
        break;
      case Constant::kFloat:
        if (isArray || element != Hgl::kR4) return fail(where, rule + "a float" + into);
        record.defaultWord = pending.word;
        break;
      case Constant::kString:
        if (isArray || element != Hgl::kString) return fail(where, rule + "a text" + into);
        if (pending.text.find('\0') != std::string::npos) return fail(where, "stores a text with a NUL character");
        // Instance fields refer to a text by a name reference, unlike static fields, which use the
        // index of a string literal plus one.
        record.defaultWord = _writer.nameRef(pending.text);
        break;
      case Constant::kNull:
        if (!isArray && !isClass && element != Hgl::kString) return fail(where, rule + "null" + into);
        record.defaultWord = 0;
        record.flags &= ~2u;
        break;
      case Constant::kNewObject:
        if (!isClass || classTriple(_types[pending.word].name).nameOffset != field.type.nameOffset) {
          return fail(where, rule + "an object of another class than its type" + into);
        }
        record.flags |= 2u;
        break;
      case Constant::kNewArray: {
        // The signed test catches a negative count, which as an unsigned word would be very large.
        if (!isArray || static_cast<int32_t>(pending.word) < 0 || pending.word > 65535) {
          return fail(where, rule + "an array" + into + " (a fixed array of 0 to 65535 items)");
        }
        // The loader's limit: the array's bytes must fit an engine instance.
        const uint32_t most = DotNet::largestFixedArrayCount(element, record.flags);
        // A limit of 0 means none applies to this element type.
        if (most > 0 && pending.word > most) {
          return fail(where, "stores a fixed array of " + std::to_string(pending.word) + " items into " + fieldName(f) +
                                 ", which holds at most " + std::to_string(most) + " (" +
                                 std::to_string(DotNet::fixedArrayElementBytes(element, record.flags)) +
                                 " bytes each, within the " + std::to_string(DotNet::kLargestInstanceBytes) +
                                 " bytes of an engine instance)");
        }
        // For an array field the default word is its length. convertToken later compares other
        // constructors' arrays against this number, so the folds have to be finished before bodies
        // are converted.
        record.defaultWord = pending.word;
        break;
      }
      default:
        return fail(where, rule + at());
    }
    pending = Constant{};
    // One field is done; the next instruction must start another initialiser or the base call.
    state = 0;
  }
  return fail(where, "runs off the end of its body");
}

int Importer::referencedType(const Hgl::TypeTriple& triple) {
  // The three parts of the triple form the key, so one type used by many instructions takes one
  // entry in the library's table.
  const auto key = std::make_tuple(triple.elementType, triple.arrayFlag, triple.nameOffset);
  auto found = _referencedTypes.find(key);
  if (found != _referencedTypes.end()) return found->second;
  const int index = _writer.referencedType(triple);
  _referencedTypes[key] = index;
  return index;
}

// Turns a call through a member reference into an index in the library's method references, or -1
// with the error set. The parent decides the way: a closed generic type, a project library's type,
// or one of the System types, for which a native must exist. Results are cached by row.
int Importer::methodRef(uint32_t row, const std::string& where) {
  auto found = _memberRefs.find(row);
  if (found != _memberRefs.end()) return found->second;
  const std::string name = _md.string(_md.cell(kMemberRef, row, Col::kMemberRefName));
  const CodedIndex parent = _md.codedCell(kMemberRef, row, Col::kMemberRefParent, Coded::kMemberRefParent);
  if (parent.table == kTypeSpec) return closedTypeMethodRef(row, name, where);
  if (parent.table != kTypeRef || parent.row == 0) {
    fail(where, "calls " + name + " through a reference this importer does not read");
    return -1;
  }
  const std::string typeName = typeRefName(parent.row, 0);
  // The assembly's own methods are expected as definitions, whose index is known; a reference to
  // one has none here.
  if (typeRefIsOwn(parent.row, 0)) {
    fail(where, "calls " + typeName + "." + name + " through a member reference into its own assembly");
    return -1;
  }
  if (typeRefIsProject(parent.row, 0)) return projectMethodRef(row, typeName, name, where);
  const SystemType* system = findSystemType(typeName);
  if (system == nullptr) {
    fail(where, "calls " + typeName + "." + name + ", but the script runtime does not provide " + typeName);
    return -1;
  }
  if (system->runtimeClass == nullptr) {
    fail(where, "calls " + typeName + "." + name + ", but the script runtime provides no methods of " + typeName);
    return -1;
  }
  Signature signature;
  std::string why;
  const uint32_t blob = _md.cell(kMemberRef, row, Col::kMemberRefSignature);
  if (!readMethodSignature(blob, &signature, &why)) {
    fail(where, "calls " + typeName + "." + name + ", which " + why);
    return -1;
  }
  // The runtime class's native for the member of these parameter types: the
  // reference binds by the native's name.
  std::string parameters;
  const char* nativeName = nullptr;
  const bool plainCtor = name == ".ctor" && signature.hasThis && signature.parameters.empty();
  // A constructor without parameters is accepted even if the runtime registers no native for it,
  // which is what a call to the constructor of System.Object needs. With a native found, its name
  // replaces this one.
  if (plainCtor) nativeName = ".ctor";  // the runtime's constructor that does nothing, unless a native serves it
  // The text of the parameters selects the overload: a call of Concat with two strings is looked
  // up as Concat with string,string.
  if (!parameterText(blob, &parameters) ||
      (DotNet::findNative(system->runtimeClass, name.c_str(), parameters.c_str(), &nativeName) < 0 && !plainCtor)) {
    fail(where, "calls " + typeName + "." + name + "(" + parameters + "), which the script runtime's " +
                    system->runtimeClass + " does not provide");
    return -1;
  }
  Hgl::Method method;
  method.declaringType = system->runtimeClass;
  method.name = nativeName;
  // The library lists the receiver as the first parameter, so a static method and an instance
  // method differ in their parameter lists as well as in the flag.
  if (signature.hasThis) method.parameters.push_back(classTriple(system->runtimeClass));
  method.parameters.insert(method.parameters.end(), signature.parameters.begin(), signature.parameters.end());
  method.returnType = signature.returnType;
  method.flags = static_cast<uint16_t>((signature.hasThis ? 0 : Hgl::kStatic) | (name == ".ctor" ? Hgl::kConstructor : 0));
  const int index = _writer.addMethodRef(method);
  // Checked after the reference was added, as the writer is what gives the index; the import stops
  // here, so the surplus entry is not used.
  if (index > Hgl::kMaxMethods - 1) {
    fail(where, "the assembly calls more than 32767 methods of other libraries");
    return -1;
  }
  _memberRefs[row] = index;
  _memberRefSignatures[row] = signature;
  return index;
}

int Importer::projectMethodRef(uint32_t row, const std::string& typeName, const std::string& name,
                               const std::string& where) {
  // No native is looked up for a project type: the signature has to be readable, and the rest is
  // left to the names.
  Signature signature;
  std::string why;
  if (!readMethodSignature(_md.cell(kMemberRef, row, Col::kMemberRefSignature), &signature, &why)) {
    fail(where, "calls " + typeName + "." + name + ", which " + why);
    return -1;
  }
  const int index = addNamedMethodRef(typeName, name, signature);
  if (index < 0) {
    fail(where, "the assembly calls more than 32767 methods of other libraries");
    return -1;
  }
  _memberRefs[row] = index;
  _memberRefSignatures[row] = signature;
  return index;
}

int Importer::addNamedMethodRef(const std::string& typeName, const std::string& name, const Signature& signature) {
  // Shared by project types and by the engine methods of native classes. It reports no error
  // itself: -1 says the index passed the limit, and the caller has the place for the message.
  Hgl::Method method;
  method.declaringType = typeName;
  method.name = name;
  if (signature.hasThis) method.parameters.push_back(classTriple(typeName));
  method.parameters.insert(method.parameters.end(), signature.parameters.begin(), signature.parameters.end());
  method.returnType = signature.returnType;
  method.flags = static_cast<uint16_t>((signature.hasThis ? 0 : Hgl::kStatic) | (name == ".ctor" ? Hgl::kConstructor : 0));
  const int index = _writer.addMethodRef(method);
  return index > Hgl::kMaxMethods - 1 ? -1 : index;
}

// Binds a member of a closed generic type, such as Add of a list of int. Two readings of the
// signature are needed: one with the type arguments filled in, for the reference's types, and one
// with the parameters' names, for finding the native.
int Importer::closedTypeMethodRef(uint32_t row, const std::string& name, const std::string& where) {
  const CodedIndex parent = _md.codedCell(kMemberRef, row, Col::kMemberRefParent, Coded::kMemberRefParent);
  Cursor spec;
  if (parent.row == 0 || parent.row > _md.rows(kTypeSpec) ||
      !_md.blob(_md.cell(kTypeSpec, parent.row, Col::kTypeSpecSignature), &spec)) {
    fail(where, "calls " + name + " of a type whose signature cannot be read");
    return -1;
  }
  Hgl::TypeTriple triple;
  std::string why;
  // Cleared so that a closed type left by an earlier signature cannot be taken for this one; if it
  // is still empty after the read, the parent was no generic type.
  _lastClosed = ClosedType{};
  // Looks at the first byte without consuming it, since afterwards an array of a list could not be
  // told from the list by _lastClosed alone.
  const bool generic = spec.has(1) && spec.data[spec.pos] == 0x15;
  if (!readType(spec, TypeUse::kToken, 0, &triple, &why)) {
    fail(where, "calls " + name + " of a type that " + why);
    return -1;
  }
  if (!generic || _lastClosed.generic == nullptr || triple.arrayFlag != 0) {
    fail(where, "calls " + name + " of an array or other constructed type, whose members the script runtime does not provide");
    return -1;
  }
  // The outermost closed type is the one read last.
  const ClosedType type = _lastClosed;
  const std::string typeName = type.name;
  // Also read by convertToken, which recognises the delegate types by how this text begins.
  _memberRefNames[row] = typeName + "." + name;
  // The member's signature names the class's type parameters: the natives
  // are keyed by them, and the call's types are the type arguments.
  Signature signature;
  std::string parameters;
  const uint32_t blob = _md.cell(kMemberRef, row, Col::kMemberRefSignature);
  // Points at the local copy, not at _lastClosed, because reading the signature may meet other
  // closed types and overwrite that member.
  _genericContext = &type;
  bool read = false;
  if (type.generic->isDelegate && name == ".ctor") {
    // (object target, IntPtr method): the method is the value ldftn loads.
    signature.hasThis = true;
    signature.parameters = {classTriple("Object"), Hgl::Writer::simple(0x18)};
    signature.returnType = Hgl::Writer::simple(Hgl::kVoid);
    read = true;
  } else {
    read = readMethodSignature(blob, &signature, &why);
  }
  // Needs the context as well, to write type parameters by name, so it has to come before the
  // context is cleared.
  const bool named = read && parameterText(blob, &parameters);
  // Cleared ahead of the error return, as the pointer leads to a local and later signatures must
  // not resolve type parameters through it.
  _genericContext = nullptr;
  if (!read) {
    fail(where, "calls " + typeName + "." + name + ", which " + why);
    return -1;
  }
  const char* nativeName = nullptr;
  const bool plainCtor = name == ".ctor" && signature.hasThis && signature.parameters.empty();
  if (plainCtor) nativeName = ".ctor";
  if (!named || (DotNet::findNative(type.generic->runtimeClass, name.c_str(), parameters.c_str(), &nativeName) < 0 && !plainCtor)) {
    fail(where, "calls " + typeName + "." + name + "(" + parameters + "), which the script runtime's " +
                    type.generic->runtimeClass + " does not provide");
    return -1;
  }
  // A constructor is the closed type's (newobj makes an instance of its
  // declaring type); the other members bind to the runtime class's natives,
  // which read the type arguments from the receiver's class.
  Hgl::Method method;
  // Creating a list of int declares the constructor on List`1[System.Int32], whereas Add on the
  // same list is declared on List_1. A value type has no type spec, so its constructor stays with
  // the runtime class too.
  method.declaringType = name == ".ctor" && !type.generic->valueType ? typeName : std::string(type.generic->runtimeClass);
  method.name = nativeName;
  if (signature.hasThis) method.parameters.push_back(triple);
  method.parameters.insert(method.parameters.end(), signature.parameters.begin(), signature.parameters.end());
  method.returnType = signature.returnType;
  method.flags = static_cast<uint16_t>((signature.hasThis ? 0 : Hgl::kStatic) | (name == ".ctor" ? Hgl::kConstructor : 0));
  const int index = _writer.addMethodRef(method);
  if (index > Hgl::kMaxMethods - 1) {
    fail(where, "the assembly calls more than 32767 methods of other libraries");
    return -1;
  }
  _memberRefs[row] = index;
  _memberRefSignatures[row] = signature;
  return index;
}

// Finds what a method token means: the new token, the signature for the stack effect, and a name
// for messages. The top byte is the table, 0x06 for methods of the assembly and 0x0A for member
// references, and the rest is the row. The signature pointer leads into the importer's own tables
// and is valid as long as those are.
bool Importer::callTarget(const std::string& where, uint32_t token, uint32_t* newToken, const Signature** signature,
                          std::string* calleeName) {
  const uint32_t table = token >> 24;
  const uint32_t row = token & 0xFFFFFF;
  if (table == 0x06 && row != 0 && row < _methods.size()) {
    const MethodInfo& callee = _methods[row];
    *calleeName = methodName(row);
    // A negative index with a reason on a native class means the engine does the work. The static
    // constructor is left out, as its reason is that it was folded.
    if (callee.defIndex < 0 && callee.owner != 0 && _types[callee.owner].native && callee.skipped != nullptr &&
        std::strcmp(_md.string(_md.cell(kMethodDef, row, Col::kMethodName)), ".cctor") != 0) {
      // A constructor or extern method of a native class is the engine's: a
      // reference by name.
      auto known = _nativeMemberRefs.find(row);
      const int index = known != _nativeMemberRefs.end()
                            ? known->second
                            : addNamedMethodRef(_types[callee.owner].name,
                                                _md.string(_md.cell(kMethodDef, row, Col::kMethodName)), callee.signature);
      if (index < 0) return fail(where, "the assembly calls more than 32767 methods of other libraries");
      // Stored by the definition's row, so repeated calls share one reference.
      _nativeMemberRefs[row] = index;
      *newToken = Hgl::Writer::refToken(index);
      *signature = &callee.signature;
      return true;
    }
    // For other left-out methods the recorded reason is put in brackets after the name.
    if (callee.defIndex < 0) {
      return fail(where, "calls " + *calleeName + ", which is not imported" +
                             (callee.skipped != nullptr ? std::string(" (") + callee.skipped + ")" : std::string()));
    }
    *newToken = Hgl::Writer::defToken(callee.defIndex);
    *signature = &callee.signature;
    return true;
  }
  if (table == 0x0A && row != 0 && row <= _md.rows(kMemberRef)) {
    const int index = methodRef(row, where);
    if (index < 0) return false;
    auto closed = _memberRefNames.find(row);
    *calleeName = closed != _memberRefNames.end()
                      ? closed->second
                      : typeRefName(_md.codedCell(kMemberRef, row, Col::kMemberRefParent, Coded::kMemberRefParent).row, 0) +
                            "." + _md.string(_md.cell(kMemberRef, row, Col::kMemberRefName));
    *newToken = Hgl::Writer::refToken(index);
    *signature = &_memberRefSignatures[row];
    return true;
  }
  // Array.Empty also uses this table; emptyArray has replaced such calls before tokens are
  // converted.
  if (table == 0x2B) return fail(where, "calls a generic method (generics are not supported)");
  return fail(where, "calls through the token " + hex(token, 8) + ", which names no method");
}

// The value of a constant-loading instruction (ldc.i4 forms); false for any
// other instruction.
bool intConstant(const Instruction& in, int64_t* value) {
  const uint16_t op = in.info->code;
  if (op >= 0x15 && op <= 0x1E) {
    *value = static_cast<int64_t>(op) - 0x16;
    return true;
  }
  if (op == 0x1F || op == 0x20) {
    *value = in.value;
    return true;
  }
  return false;
}

// Replaces the token of one instruction by the library's number and sets its stack effect. The
// operand keeps its four bytes, so offsets do not move, and the few opcodes changed here are
// swapped for others of the same length. Writes go to the copy of the body in code. Before points
// at the instruction two places earlier, or is null near the start.
bool Importer::convertToken(const std::string& where, uint32_t methodRow, Instruction& in, const Instruction* before,
                            std::vector<uint8_t>& code) {
  const uint16_t op = in.info->code;
  const uint32_t token = static_cast<uint32_t>(in.value);
  const uint32_t table = token >> 24;
  const uint32_t row = token & 0xFFFFFF;
  auto at = [&] { return std::string(in.info->name) + " at IL offset " + hex(in.offset, 4); };
  uint32_t newToken = 0;
  const StackEffect& effect = stackEffect(op);
  // The table's figures stand for most opcodes; calls and newobj replace them below, once the
  // signature is known.
  in.pops = effect.pops;
  in.pushes = effect.pushes;
  switch (op) {
    case 0x28:     // call
    case 0x6F:     // callvirt
    case 0x73:     // newobj
    case 0xFE06:   // ldftn
    case 0xFE07: {  // ldvirtftn
      const Signature* signature = nullptr;
      std::string callee;
      if (!callTarget(where, token, &newToken, &signature, &callee)) return false;
      const int arguments = static_cast<int>(signature->parameters.size()) + (signature->hasThis ? 1 : 0);
      // The receiver is counted in arguments but is made by the instruction. A constructor with
      // two parameters has three arguments, pops 2 and pushes 1; started at height 2, it peaks at
      // 3 and ends at 1.
      if (op == 0x73) {
        if (!signature->hasThis) return fail(where, "creates an object with the static method " + callee);
        in.pops = arguments - 1;
        in.pushes = 1;
        in.peak = 1;  // the new object sits below the arguments while the constructor runs
      } else if (op == 0x28 || op == 0x6F) {
        in.pops = arguments;
        // ldftn and ldvirtftn take the same path for their token but keep the table's effect,
        // since they load the method and do not call it.
        in.pushes = signature->returnsValue ? 1 : 0;
      }
      // A generic delegate type of the library is sealed: its members are
      // called directly, as the natives of its instantiation.
      if (op == 0x6F && table == 0x0A) {
        auto closed = _memberRefNames.find(row);
        const bool delegate = closed != _memberRefNames.end() &&
                              (closed->second.rfind("Action`1[", 0) == 0 || closed->second.rfind("Func`2[", 0) == 0);
        // The opcode byte is changed in the output alone; the decoded instruction still says
        // callvirt, whose stack effect is the same.
        if (delegate) code[in.offset] = 0x28;
      }
      break;
    }
    case 0x7B:   // ldfld
    case 0x7C:   // ldflda
    case 0x7D:   // stfld
    case 0x7E:   // ldsfld
    case 0x7F:   // ldsflda
    case 0x80: {  // stsfld
      // The three instance opcodes and the three static ones are consecutive, so one comparison
      // separates them.
      const bool wantsStatic = op >= 0x7E;
      if (table == 0x0A && row != 0 && row <= _md.rows(kMemberRef)) {
        const CodedIndex parent = _md.codedCell(kMemberRef, row, Col::kMemberRefParent, Coded::kMemberRefParent);
        const std::string name = _md.string(_md.cell(kMemberRef, row, Col::kMemberRefName));
        const std::string owner = parent.table == kTypeRef ? typeRefName(parent.row, 0) : std::string("another type");
        if (parent.table == kTypeRef && parent.row != 0 && typeRefIsProject(parent.row, 0)) {
          if (wantsStatic) {
            return fail(where, "uses the static field " + owner + "." + name +
                                   " of another library (a library's static fields are its own; " + at() + ")");
          }
          // An instance field of a class of a library loaded before: by name.
          const std::string qualified = owner + "." + name;
          // Many instructions can name one field through different reference rows, so the cache is
          // by qualified name and not by row.
          auto known = _projectFieldRefs.find(qualified);
          newToken = static_cast<uint32_t>(known != _projectFieldRefs.end() ? known->second : _writer.addFieldRef(qualified));
          _projectFieldRefs[qualified] = static_cast<int>(newToken);
          break;
        }
        if (op == 0x7E && owner == "System.String" && name == "Empty" && parent.table == kTypeRef &&
            !typeRefIsOwn(parent.row, 0)) {
          // string.Empty: the empty literal, in an instruction of the same length.
          code[in.offset] = 0x72;
          newToken = _writer.stringToken("");
          // The effect set above still fits, as ldsfld and ldstr both push one value.
          break;
        }
        return fail(where, "uses the field " + owner + "." + name + ", which the script runtime does not provide (" + at() + ")");
      }
      if (table != 0x04 || row == 0 || row >= _fields.size() || !_fields[row].imported) {
        return fail(where, at() + " names no field of the imported types");
      }
      FieldInfo& field = _fields[row];
      // The opcode and the field must agree: the number of values on the stack differs between a
      // static and an instance access, and so does the table the new token refers to.
      if (field.isStatic != wantsStatic) {
        return fail(where, at() + (wantsStatic ? " names the instance field " : " names the static field ") + fieldName(row));
      }
      if (wantsStatic) {
        newToken = static_cast<uint32_t>(field.staticIndex);
        break;
      }
      // A constructor of the class may store a fresh array of the field's
      // own length (the initialiser, which every constructor repeats):
      // the fixed array is already that.
      int64_t length = -1;
      // Looks back for ldc and newarr right before the store. With int[] a = new int[4], a
      // constructor that has parameters repeats the store; its length 4 equals the folded default
      // word, so it passes, while new int[5] there would be refused.
      const bool initialiser = before != nullptr && before[1].info->code == 0x8D && intConstant(before[0], &length) &&
                               length == field.record.defaultWord && _methods[methodRow].owner == field.owner &&
                               std::strcmp(_md.string(_md.cell(kMethodDef, methodRow, Col::kMethodName)), ".ctor") == 0;
      if (op == 0x7D && field.type.arrayFlag != 0 && !initialiser) {
        return fail(where, "stores into the array field " + fieldName(row) +
                               ", but instance array fields are fixed arrays here, sized only by an initialiser (new T[N]) "
                               "in the constructor without arguments");
      }
      if (field.fieldRef < 0) field.fieldRef = _writer.addFieldRef(_types[field.owner].name + "." + field.record.name);
      newToken = static_cast<uint32_t>(field.fieldRef);
      break;
    }
    case 0x72: {  // ldstr
      std::string text;
      // Texts are copied into the library's string table, and the new token names them there.
      if (table != 0x70 || !_md.userString(row, &text)) return fail(where, at() + " names no user string");
      if (text.find('\0') != std::string::npos) {
        return fail(where, "loads a text with a NUL character, which the script runtime's texts cannot hold (" + at() + ")");
      }
      newToken = _writer.stringToken(text);
      break;
    }
    case 0xD0:   // ldtoken
      // The usual source of a field token is the array initialiser, and findReplacements has
      // rewritten those it recognises, so what arrives here is another use.
      if (table == 0x04) {
        return fail(where, "initialises an array from constant data (an array initialiser), which the script runtime "
                           "cannot run; fill the array in code (" + at() + ")");
      }
      if (table != 0x01 && table != 0x02 && table != 0x1B) return fail(where, at() + " names something other than a type");
      [[fallthrough]];
    case 0x74:   // castclass
    case 0x75:   // isinst
    case 0x8C:   // box
    case 0x8D:   // newarr
    case 0x8F:   // ldelema
    case 0xA5:   // unbox.any
    case 0xFE16: {  // constrained.
      // Indexed by the token's table byte, 1 for references and 2 for definitions; the 0 in front
      // is filler.
      static constexpr int kTables[] = {0, kTypeRef, kTypeDef};
      CodedIndex index;
      if ((table == 0x01 || table == 0x02) && row != 0 && row <= _md.rows(kTables[table])) {
        index.table = kTables[table];
        index.row = row;
      } else if (table == 0x1B && row != 0 && row <= _md.rows(kTypeSpec)) {
        index.table = kTypeSpec;
        index.row = row;
      }
      Hgl::TypeTriple triple;
      std::string why;
      // The value-type flag is false because a token does not carry it; own enums and classes both
      // resolve this way.
      if (!resolveTypeDefOrRef(index, false, 0, &triple, &why)) return fail(where, at() + " " + why);
      if ((op == 0x74 || op == 0x75) && triple.arrayFlag == 0 && triple.elementType == Hgl::kObject) {
        // The runtime's type test follows base classes, never the
        // interfaces a class implements.
        for (uint32_t t = 1; t < _types.size(); ++t) {
          // Finds the interface by comparing name offsets, which covers a token that reaches the
          // type through a reference.
          if (_types[t].kind != TypeInfo::kInterface || classTriple(_types[t].name).nameOffset != triple.nameOffset) continue;
          return fail(where, "tests whether a value is of the interface " + _types[t].name + " (" + at() +
                                 "), but the script runtime's type tests follow base classes only");
        }
      }
      // The array of the item type is made by newarr itself, so an item that is already an array
      // would make the result an array of arrays.
      if (op == 0x8D && triple.arrayFlag != 0) return fail(where, "makes an array of arrays, which the script runtime does not have");
      newToken = static_cast<uint32_t>(referencedType(triple));
      break;
    }
    default:
      return fail(where, at() + " has a token this importer does not map");
  }
  // Operands are little-endian: the token 0x12345678 is written as 78 56 34 12.
  for (int i = 0; i < 4; ++i) code[in.operandOffset + static_cast<uint32_t>(i)] = static_cast<uint8_t>(newToken >> (8 * i));
  return true;
}

// Finds the deepest stack by following the paths from the first instruction. Each reached
// instruction is visited once with its height at entry, and a second arrival must bring the same
// height. Unreached code is neither measured nor checked. It needs the pops, pushes and peak that
// the conversion loop has set.
bool Importer::stackHeights(const std::string& where, std::vector<Instruction>& code, uint32_t codeSize, int* maxStack) {
  std::map<uint32_t, size_t> indexAt;
  for (size_t i = 0; i < code.size(); ++i) indexAt[code[i].offset] = i;
  std::vector<int> height(code.size(), -1);
  std::deque<size_t> work;
  int best = 0;
  auto reach = [&](int64_t offset, int h, const Instruction& from) {
    // Offsets are signed 64-bit here, so a branch to before the start stays negative and is
    // refused rather than wrapping.
    auto found = offset >= 0 && offset < codeSize ? indexAt.find(static_cast<uint32_t>(offset)) : indexAt.end();
    if (found == indexAt.end()) {
      return fail(where, std::string(from.info->name) + " at IL offset " + hex(from.offset, 4) +
                             " leads to IL offset " + hex(static_cast<uint32_t>(offset), 4) + ", which starts no instruction");
    }
    int& known = height[found->second];
    // -1 means not reached yet; the height is then fixed and the instruction queued. Later
    // arrivals only compare, which is why the search ends even with loops.
    if (known < 0) {
      known = h;
      work.push_back(found->second);
      return true;
    }
    if (known != h) {
      return fail(where, "the stack holds " + std::to_string(known) + " or " + std::to_string(h) +
                             " values at IL offset " + hex(found->first, 4) + ", depending on the path");
    }
    return true;
  };
  if (code.empty()) return fail(where, "has an empty body");
  height[0] = 0;
  work.push_back(0);
  while (!work.empty()) {
    const size_t i = work.front();
    work.pop_front();
    const Instruction& in = code[i];
    const uint16_t op = in.info->code;
    int h = height[i];
    if (h < in.pops) {
      return fail(where, std::string(in.info->name) + " at IL offset " + hex(in.offset, 4) + " takes more values than the stack holds");
    }
    // The peak is measured from the height at entry, before the pops are taken off.
    best = std::max(best, h + in.peak);
    h = h - in.pops + in.pushes;
    best = std::max(best, h);
    const int64_t next = static_cast<int64_t>(in.offset) + in.size;
    if (op == 0xDD || op == 0xDE) {  // leave empties the stack
      // The target gets height 0 whatever is on the stack, and the instruction after leave is not
      // reached from it.
      if (!reach(next + in.value, 0, in)) return false;
      continue;
    }
    if (in.info->operand == OperandKind::kBranch8 || in.info->operand == OperandKind::kBranch32) {
      if (!reach(next + in.value, h, in)) return false;
      // The two unconditional branches do not fall through; a conditional one goes on to the next
      // instruction as well.
      if (op == 0x2B || op == 0x38) continue;  // br, br.s
    }
    for (int32_t target : in.targets) {
      // Switch targets count from the end of the whole instruction, including its table, which is
      // what next holds.
      if (!reach(next + target, h, in)) return false;
    }
    if (op == 0x2A) continue;  // ret
    // A path that reaches the end without ret, a branch or leave has nowhere to go.
    if (next >= codeSize) return fail(where, "runs off the end of its body");
    if (!reach(next, h, in)) return false;
  }
  *maxStack = best;
  return true;
}

bool Importer::readLocals(const std::string& where, uint32_t token, std::vector<Hgl::TypeTriple>* out) {
  out->clear();
  // The body without a locals signature has token 0; the list stays empty and the import goes on.
  if (token == 0) return true;
  const uint32_t row = token & 0xFFFFFF;
  // 0x11 is the table of stand-alone signatures, and a locals signature in it begins with 0x07.
  if ((token >> 24) != 0x11 || row == 0 || row > _md.rows(kStandAloneSig)) {
    return fail(where, "its locals signature token " + hex(token, 8) + " names no signature");
  }
  Cursor cursor;
  if (!_md.blob(_md.cell(kStandAloneSig, row, Col::kStandAloneSignature), &cursor) || cursor.u8() != 0x07) {
    return fail(where, "its locals signature is not one");
  }
  const uint32_t count = cursor.compressed();
  if (!cursor.ok || count > kMaxLocals) {
    return fail(where, cursor.ok ? "has more than 255 locals" : "its locals signature is cut short");
  }
  for (uint32_t i = 0; i < count; ++i) {
    Hgl::TypeTriple local;
    std::string why;
    // Locals are read with the use that refuses ref and void, while an enumerator is allowed,
    // since a foreach keeps its own in a local.
    if (!readType(cursor, TypeUse::kLocal, 0, &local, &why)) return fail(where, "has a local variable that " + why);
    out->push_back(local);
  }
  return true;
}

bool Importer::isDisposeCall(uint32_t token) {
  // Accepts exactly the interface's Dispose: declared by System.IDisposable outside this assembly,
  // with a receiver, no parameters and no result.
  const uint32_t row = token & 0xFFFFFF;
  if ((token >> 24) != 0x0A || row == 0 || row > _md.rows(kMemberRef)) return false;
  const CodedIndex parent = _md.codedCell(kMemberRef, row, Col::kMemberRefParent, Coded::kMemberRefParent);
  if (parent.table != kTypeRef || parent.row == 0 || typeRefIsOwn(parent.row, 0) ||
      typeRefName(parent.row, 0) != "System.IDisposable" ||
      std::strcmp(_md.string(_md.cell(kMemberRef, row, Col::kMemberRefName)), "Dispose") != 0) {
    return false;
  }
  Signature signature;
  std::string why;
  return readMethodSignature(_md.cell(kMemberRef, row, Col::kMemberRefSignature), &signature, &why) &&
         signature.hasThis && signature.parameters.empty() && !signature.returnsValue;
}

// The script runtime has no exceptions: leave jumps to its target and runs
// no finally block. The one finally block taken is the one the compiler
// puts after foreach over a dictionary, which only disposes the enumerator
// (ldloca.s of the enumerator's local, constrained. to its type, callvirt
// IDisposable.Dispose, endfinally). Disposing it does nothing here (the
// runtime's enumerator holds nothing that disposing would give back; its
// pairs go with it), so the block, run on a normal exit and on every leave,
// is empty: its bytes become nop, which no path reaches. Every other
// handler is refused.
bool Importer::lowerFinallyBlocks(const std::string& where, const MethodBody& body, const std::vector<Instruction>& code,
                                  const std::vector<Hgl::TypeTriple>& locals, std::vector<uint8_t>& bytes) {
  for (const ExceptionClause& clause : body.clauses) {
    const std::string block = "its handler at IL offset " + hex(clause.handlerOffset, 4);
    // A flags value of 2 marks a finally clause; the others are catch, filter and fault.
    if (clause.flags != 2) {
      return fail(where, "has a catch, filter or fault handler (try, catch or lock), which the script runtime cannot "
                         "run (it has no exceptions)");
    }
    size_t first = 0;
    while (first < code.size() && code[first].offset < clause.handlerOffset) ++first;
    const uint32_t end = clause.handlerOffset + clause.handlerLength;
    size_t last = first;
    while (last < code.size() && code[last].offset < end) ++last;
    // The block has to start and end on instruction borders, or end with the body, because the
    // bytes are overwritten as a whole below and a cut instruction would leave a stray operand.
    const bool bounded = first < code.size() && code[first].offset == clause.handlerOffset &&
                         (last == code.size() ? body.codeSize == end : code[last].offset == end);
    // The four instructions are the whole block, so one with anything extra, even a nop, is
    // refused.
    bool disposes = bounded && last - first == 4;
    if (disposes) {
      const Instruction& load = code[first];
      const Instruction& constrained = code[first + 1];
      const Instruction& call = code[first + 2];
      const uint32_t typeToken = static_cast<uint32_t>(constrained.value);
      Hgl::TypeTriple type;
      std::string why;
      CodedIndex spec;
      if ((typeToken >> 24) == 0x1B && (typeToken & 0xFFFFFF) != 0 && (typeToken & 0xFFFFFF) <= _md.rows(kTypeSpec)) {
        spec.table = kTypeSpec;
        spec.row = typeToken & 0xFFFFFF;
      }
      // The local index is tested against the count before the local's type is looked at. Both the
      // local and the constrained type have to be the enumerator, so disposing another object does
      // not pass.
      disposes = load.info->code == 0x12 && load.value < static_cast<int64_t>(locals.size()) &&
                 isEnumerator(locals[static_cast<size_t>(load.value)]) && constrained.info->code == 0xFE16 &&
                 resolveTypeDefOrRef(spec, false, 0, &type, &why) && isEnumerator(type) && call.info->code == 0x6F &&
                 isDisposeCall(static_cast<uint32_t>(call.value)) && code[first + 3].info->code == 0xDC;
    }
    if (!disposes) {
      return fail(where, "has a finally block (" + block + ") that does more than end a foreach over a dictionary "
                         "(try, finally, using or foreach over another enumerator), which the script runtime cannot run "
                         "(it runs no finally blocks)");
    }
    // Written into the copy, which the caller then decodes again; the length stays the same, so
    // other offsets remain right.
    for (uint32_t at = clause.handlerOffset; at < end; ++at) bytes[at] = 0x00;
  }
  return true;
}

// ---------------------------------------------------------------- bodies that change length

namespace {

void emitU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// ldc.i4 in its shortest form.
void emitInt(std::vector<uint8_t>& out, int32_t value) {
  // The value 8 takes one byte, 0x1E; 100 takes two, 0x1F 0x64; 1000 takes five, 0x20 and E8 03 00
  // 00.
  if (value >= -1 && value <= 8) {
    out.push_back(static_cast<uint8_t>(0x16 + value));
  } else if (value >= -128 && value <= 127) {
    out.push_back(0x1F);
    out.push_back(static_cast<uint8_t>(static_cast<int8_t>(value)));
  } else {
    out.push_back(0x20);
    emitU32(out, static_cast<uint32_t>(value));
  }
}

// The most items an array initialiser may give (each becomes a store).
constexpr int64_t kMaxInitialiserItems = 65535;

}  // namespace

// The size of a field's constant data: its value type's layout size, or
// the size of its primitive type; 0 when it has neither.
uint32_t Importer::fieldDataSize(uint32_t field) const {
  // Zero makes the caller's length test fail for a non-empty array, so it doubles as the answer
  // for a field that cannot be measured.
  if (field == 0 || field > _md.rows(kField)) return 0;
  Cursor sig;
  if (!_md.blob(_md.cell(kField, field, Col::kFieldSignature), &sig) || sig.u8() != 0x06) return 0;
  const uint8_t element = sig.u8();
  if (!sig.ok) return 0;
  switch (element) {
    case 0x04:
    case 0x05:
      return 1;
    case 0x06:
    case 0x07:
      return 2;
    case 0x08:
    case 0x09:
    case 0x0C:
      return 4;
    case 0x0A:
    case 0x0B:
    case 0x0D:
      return 8;
    case 0x11: {
      const uint32_t encoded = sig.compressed();
      if (!sig.ok || (encoded & 3) != 0) return 0;  // a type of the assembly
      const uint32_t row = encoded >> 2;
      // The compiler gives larger data a value type whose layout row states the size: an
      // initialiser for three ints has 12 bytes there.
      for (uint32_t i = 1; i <= _md.rows(kClassLayout); ++i) {
        if (_md.cell(kClassLayout, i, Col::kClassLayoutParent) == row) return _md.cell(kClassLayout, i, Col::kClassLayoutSize);
      }
      return 0;
    }
    default:
      return 0;
  }
}

// An array initialiser, as the compiler writes it after newarr:
//   dup; ldtoken <field with the items' bytes>; call RuntimeHelpers.InitializeArray
// becomes a store of each item that is not zero (the new array is all
// zeros): dup; ldc <index>; ldc <item>; stelem.<kind>. The count is the
// constant before newarr, and the field's data must hold that many items.
bool Importer::initialiserStores(const std::string& where, const std::vector<Instruction>& code, size_t at,
                                 Replacement* out, bool* matched) {
  *matched = false;
  // The pattern needs the count and newarr in front and two instructions behind. Returning true
  // with matched still false means the code is something else, which is no error.
  if (at < 2 || at + 2 >= code.size()) return true;
  const Instruction& dup = code[at];
  const Instruction& token = code[at + 1];
  const Instruction& call = code[at + 2];
  if (dup.info->code != 0x25 || token.info->code != 0xD0 || call.info->code != 0x28) return true;
  const uint32_t fieldToken = static_cast<uint32_t>(token.value);
  const uint32_t callToken = static_cast<uint32_t>(call.value);
  const uint32_t callRow = callToken & 0xFFFFFF;
  // Up to here a mismatch leaves the code alone. Once the call is known to be InitializeArray,
  // problems are reported, since nothing else could convert it.
  if ((fieldToken >> 24) != 0x04 || (callToken >> 24) != 0x0A || callRow == 0 || callRow > _md.rows(kMemberRef)) return true;
  const CodedIndex parent = _md.codedCell(kMemberRef, callRow, Col::kMemberRefParent, Coded::kMemberRefParent);
  if (parent.table != kTypeRef || parent.row == 0 || typeRefIsOwn(parent.row, 0) ||
      typeRefName(parent.row, 0) != "System.Runtime.CompilerServices.RuntimeHelpers" ||
      std::strcmp(_md.string(_md.cell(kMemberRef, callRow, Col::kMemberRefName)), "InitializeArray") != 0) {
    return true;
  }
  *matched = true;
  auto at_ = [&] { return "the array initialiser at IL offset " + hex(dup.offset, 4); };
  const Instruction& make = code[at - 1];
  int64_t count = -1;
  // newarr has to stand right before dup and a constant right before that, because the number of
  // items is needed now.
  if (make.info->code != 0x8D || !intConstant(code[at - 2], &count)) {
    return fail(where, at_() + " does not follow newarr of a constant length");
  }
  if (count < 0 || count > kMaxInitialiserItems) {
    return fail(where, at_() + " gives " + std::to_string(count) + " items (at most " +
                           std::to_string(kMaxInitialiserItems) + ")");
  }
  // The items' type.
  const uint32_t typeToken = static_cast<uint32_t>(make.value);
  const uint32_t typeTable = typeToken >> 24;
  const uint32_t typeRow = typeToken & 0xFFFFFF;
  static constexpr int kTables[] = {0, kTypeRef, kTypeDef};
  CodedIndex index;
  if ((typeTable == 0x01 || typeTable == 0x02) && typeRow != 0 && typeRow <= _md.rows(kTables[typeTable])) {
    index.table = kTables[typeTable];
    index.row = typeRow;
  } else if (typeTable == 0x1B && typeRow != 0 && typeRow <= _md.rows(kTypeSpec)) {
    index.table = kTypeSpec;
    index.row = typeRow;
  }
  Hgl::TypeTriple item;
  std::string why;
  if (!resolveTypeDefOrRef(index, false, 0, &item, &why)) return fail(where, "newarr at IL offset " + hex(make.offset, 4) + " " + why);
  uint32_t element = item.elementType;
  // An enum item has the triple of a class; its data are ints.
  if (item.arrayFlag == 0 && element == Hgl::kObject && _enumNames.count(item.nameOffset) != 0) element = Hgl::kI4;
  int size = 0;
  uint8_t store = 0;
  // The size is how many bytes of data an item has, and the store is the matching stelem. Types
  // left at size 0 are refused below.
  switch (element) {
    case Hgl::kBoolean:
    case Hgl::kI1:
    case Hgl::kU1:
      size = 1;
      store = 0x9C;  // stelem.i1
      break;
    case Hgl::kI2:
    case Hgl::kU2:
      size = 2;
      store = 0x9D;  // stelem.i2
      break;
    case Hgl::kI4:
    case Hgl::kU4:
      size = 4;
      store = 0x9E;  // stelem.i4
      break;
    case Hgl::kR4:
      size = 4;
      store = 0xA0;  // stelem.r4
      break;
    default:
      break;
  }
  if (item.arrayFlag != 0 || size == 0) {
    return fail(where, at_() + " gives items of a type the script runtime cannot take from constant data");
  }
  // The field's data.
  const uint32_t field = fieldToken & 0xFFFFFF;
  uint32_t rva = 0;
  for (uint32_t i = 1; i <= _md.rows(kFieldRva) && rva == 0; ++i) {
    if (_md.cell(kFieldRva, i, Col::kFieldRvaField) == field) rva = _md.cell(kFieldRva, i, Col::kFieldRvaRva);
  }
  // At most 65535 items of 4 bytes, 262140, so the product fits.
  const uint32_t length = static_cast<uint32_t>(count) * static_cast<uint32_t>(size);
  if (length > fieldDataSize(field)) {
    return fail(where, at_() + " gives more items than its constant data holds");
  }
  const uint8_t* data = field != 0 && rva != 0 ? _md.rvaBytes(rva, length) : nullptr;
  if (data == nullptr && length != 0) {
    return fail(where, at_() + " names constant data that the assembly does not hold (" + std::to_string(length) + " bytes)");
  }
  out->first = at;
  out->count = 3;
  // The array stays on the stack throughout: each store works on a dup of it, and stelem consumes
  // that copy, the index and the item. For { 5, 0, 7 } of int two stores come out, items 0 and 2,
  // 8 bytes in place of the 11 of dup, ldtoken and call. Data of zeros alone leave no bytes at
  // all.
  out->bytes.clear();
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t* bytes = data + i * size;
    uint32_t word = 0;
    // The data are little-endian whatever the host: the bytes 2C 01 of a short give 0x012C, 300.
    for (int b = 0; b < size; ++b) word |= static_cast<uint32_t>(bytes[b]) << (8 * b);
    // The test is on the bits, so a float of negative zero, which has its sign bit set, is still
    // stored.
    if (word == 0) continue;
    int32_t value = static_cast<int32_t>(word);
    // Narrow signed items are widened with their sign, so 0xFF in a signed byte array is loaded as
    // -1.
    if (element == Hgl::kI1) value = static_cast<int8_t>(word);
    if (element == Hgl::kI2) value = static_cast<int16_t>(word);
    if (element == Hgl::kBoolean) value = 1;
    out->bytes.push_back(0x25);  // dup
    emitInt(out->bytes, static_cast<int32_t>(i));
    if (element == Hgl::kR4) {
      out->bytes.push_back(0x22);  // ldc.r4
      emitU32(out->bytes, word);
    } else {
      emitInt(out->bytes, value);
    }
    out->bytes.push_back(store);
  }
  return true;
}

// The empty array a params call without arguments passes,
// Array.Empty<T>(), becomes a new array of no items: ldc.i4.0; newarr T.
bool Importer::emptyArray(const std::string& where, const Instruction& in, Replacement* out, bool* matched) {
  *matched = false;
  const uint32_t token = static_cast<uint32_t>(in.value);
  const uint32_t row = token & 0xFFFFFF;
  // 0x2B is the table of method instantiations. Other calls, and instantiations of other methods,
  // are left unmatched for the later passes.
  if (in.info->code != 0x28 || (token >> 24) != 0x2B || row == 0 || row > _md.rows(kMethodSpec)) return true;
  const CodedIndex method = _md.codedCell(kMethodSpec, row, Col::kMethodSpecMethod, Coded::kMethodDefOrRef);
  if (method.table != kMemberRef || method.row == 0 || method.row > _md.rows(kMemberRef)) return true;
  const CodedIndex parent = _md.codedCell(kMemberRef, method.row, Col::kMemberRefParent, Coded::kMemberRefParent);
  if (parent.table != kTypeRef || parent.row == 0 || typeRefIsOwn(parent.row, 0) ||
      typeRefName(parent.row, 0) != "System.Array" ||
      std::strcmp(_md.string(_md.cell(kMemberRef, method.row, Col::kMemberRefName)), "Empty") != 0) {
    return true;
  }
  *matched = true;
  const std::string at = "call at IL offset " + hex(in.offset, 4);
  Cursor blob;
  // The instantiation blob starts with 0x0A and the number of type arguments, which is one for
  // this method.
  if (!_md.blob(_md.cell(kMethodSpec, row, Col::kMethodSpecInstantiation), &blob) || blob.u8() != 0x0A ||
      blob.compressed() != 1 || !blob.ok) {
    return fail(where, "calls System.Array.Empty (" + at + ") with an instantiation that cannot be read");
  }
  Hgl::TypeTriple item;
  std::string why;
  if (!readType(blob, TypeUse::kLocal, 0, &item, &why)) return fail(where, "calls System.Array.Empty (" + at + "), which " + why);
  if (item.arrayFlag != 0) return fail(where, "makes an array of arrays, which the script runtime does not have");
  if (isEnumerator(item)) {
    return fail(where, "makes an array of a dictionary's enumerators (" + std::string(kEnumeratorInPlace) + ")");
  }
  out->first = 0;
  out->count = 1;
  // The call takes 5 bytes and this takes 6, so the body grows and has to be encoded anew.
  out->bytes = {0x16, 0x8D};  // ldc.i4.0; newarr
  emitU32(out->bytes, static_cast<uint32_t>(referencedType(item)));
  // The opcode at byte 1 already carries the library's type index; converting it a second time
  // would read that index as a metadata token.
  out->convertedTokens = {1};
  return true;
}

bool Importer::findReplacements(const std::string& where, const std::vector<Instruction>& code,
                                std::vector<Replacement>* out) {
  // Collects the runs in order and without overlap, which reencode needs. The initialiser is tried
  // first at each position, then the empty array.
  out->clear();
  for (size_t i = 0; i < code.size(); ++i) {
    Replacement replacement;
    bool matched = false;
    if (!initialiserStores(where, code, i, &replacement, &matched)) return false;
    if (!matched) {
      if (!emptyArray(where, code[i], &replacement, &matched)) return false;
      // emptyArray sees one instruction and does not know its place in the list, so the index is
      // put in here.
      replacement.first = i;
    }
    if (!matched) continue;
    // Moves to the last instruction of the run; the loop's own step then passes it, so its parts
    // are not matched again.
    i += replacement.count - 1;
    out->push_back(std::move(replacement));
  }
  return true;
}

// Works in two sweeps: the first gives instructions their new offsets, the second writes them and
// points branches at those offsets. The two must agree on every length. The resulting body points
// into storage, which the caller has to keep alive as long as it uses the body.
bool Importer::reencode(const std::string& where, const MethodBody& body, const std::vector<Instruction>& code,
                        const std::vector<Replacement>& replacements, std::vector<uint8_t>* storage, MethodBody* out,
                        std::set<uint32_t>* converted) {
  // The new length of each instruction: a replaced run takes its
  // replacement's length at its first instruction (nothing may lead into
  // the rest of it), and a short branch its long form (its distance may no
  // longer fit a byte).
  constexpr uint32_t kInside = 0xFFFFFFFFu;
  // One entry more than there are instructions: the last is the new end of the body, which
  // exception clauses may name.
  std::vector<uint32_t> newOffset(code.size() + 1, 0);
  std::vector<const Replacement*> replacedAt(code.size(), nullptr);
  std::vector<bool> inside(code.size(), false);
  for (const Replacement& r : replacements) {
    replacedAt[r.first] = &r;
    for (size_t k = 1; k < r.count; ++k) inside[r.first + k] = true;
  }
  uint64_t at = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    const Instruction& in = code[i];
    newOffset[i] = inside[i] ? kInside : static_cast<uint32_t>(at);
    if (inside[i]) continue;
    if (replacedAt[i] != nullptr) {
      at += replacedAt[i]->bytes.size();
    } else if (in.info->operand == OperandKind::kBranch8) {
      // One opcode byte and a four-byte distance, in place of two bytes. All short branches grow,
      // which avoids repeating the sweep until the lengths settle.
      at += 5;
    } else {
      at += in.size;
    }
    if (at > 0x7FFFFFFF) return fail(where, "its body grows past the largest size a body may have");
  }
  newOffset[code.size()] = static_cast<uint32_t>(at);
  std::map<uint32_t, size_t> indexAt;
  for (size_t i = 0; i < code.size(); ++i) indexAt[code[i].offset] = i;
  // Makes the end of the old body a valid place to look up, with the extra entry of newOffset as
  // its answer.
  indexAt[body.codeSize] = code.size();
  // The new offset of an old one that starts an instruction (or ends the body).
  auto moved = [&](int64_t old, const std::string& what, uint32_t* result) {
    auto found = old >= 0 && old <= body.codeSize ? indexAt.find(static_cast<uint32_t>(old)) : indexAt.end();
    // A target inside a replaced run is refused, as its instruction is gone; the first instruction
    // of a run is allowed and leads to the replacement.
    if (found == indexAt.end() || newOffset[found->second] == kInside) {
      return fail(where, what + " leads to IL offset " + hex(static_cast<uint32_t>(old), 4) +
                             ", which starts no instruction that stays");
    }
    *result = newOffset[found->second];
    return true;
  };
  std::vector<uint8_t>& bytes = *storage;
  bytes.clear();
  bytes.reserve(static_cast<size_t>(at));
  converted->clear();
  for (size_t i = 0; i < code.size(); ++i) {
    const Instruction& in = code[i];
    if (inside[i]) continue;
    if (const Replacement* r = replacedAt[i]) {
      // Offsets in the new body, so that the caller can mark these instructions after it has
      // decoded that body again.
      for (uint32_t offset : r->convertedTokens) converted->insert(newOffset[i] + offset);
      bytes.insert(bytes.end(), r->bytes.begin(), r->bytes.end());
      continue;
    }
    const std::string what = std::string(in.info->name) + " at IL offset " + hex(in.offset, 4);
    const int64_t oldNext = static_cast<int64_t>(in.offset) + in.size;
    if (in.info->operand == OperandKind::kBranch8 || in.info->operand == OperandKind::kBranch32) {
      uint32_t target = 0;
      if (!moved(oldNext + in.value, what, &target)) return false;
      uint8_t op = body.code[in.offset];
      // The short branches and their long forms lie 0x0D apart: br.s 0x2B becomes br 0x38. The
      // pair for leave is the other way round, 0xDE short and 0xDD long, and is handled by itself.
      if (in.info->operand == OperandKind::kBranch8) op = op == 0xDE ? 0xDD : static_cast<uint8_t>(op + 0x0D);
      bytes.push_back(op);
      const uint32_t next = newOffset[i] + 5;
      // Unsigned subtraction wraps for a backward branch: target 10 and next 25 give 0xFFFFFFF1,
      // which reads as -15.
      emitU32(bytes, target - next);
      continue;
    }
    if (in.info->operand == OperandKind::kSwitch) {
      // Copies the opcode and the count; the targets follow with new distances, and the length is
      // unchanged.
      bytes.insert(bytes.end(), body.code + in.offset, body.code + in.operandOffset + 4);
      const uint32_t next = newOffset[i] + in.size;
      for (int32_t offset : in.targets) {
        uint32_t target = 0;
        if (!moved(oldNext + offset, what, &target)) return false;
        emitU32(bytes, target - next);
      }
      continue;
    }
    bytes.insert(bytes.end(), body.code + in.offset, body.code + in.offset + in.size);
  }
  *out = body;
  out->code = bytes.data();
  out->codeSize = static_cast<uint32_t>(bytes.size());
  // Both ends of the two ranges are moved and the lengths worked out from them, so a range grows
  // with the code inside it.
  for (ExceptionClause& clause : out->clauses) {
    const std::string what = "its exception clause at IL offset " + hex(clause.tryOffset, 4);
    uint32_t tryStart = 0, tryEnd = 0, handlerStart = 0, handlerEnd = 0;
    if (!moved(clause.tryOffset, what, &tryStart) ||
        !moved(static_cast<int64_t>(clause.tryOffset) + clause.tryLength, what, &tryEnd) ||
        !moved(clause.handlerOffset, what, &handlerStart) ||
        !moved(static_cast<int64_t>(clause.handlerOffset) + clause.handlerLength, what, &handlerEnd)) {
      return false;
    }
    // For a filter clause this field holds a code offset; for the others it is left as it is.
    if (clause.flags == 1 && !moved(clause.classTokenOrFilter, what, &clause.classTokenOrFilter)) return false;
    clause.tryOffset = tryStart;
    clause.tryLength = tryEnd - tryStart;
    clause.handlerOffset = handlerStart;
    clause.handlerLength = handlerEnd - handlerStart;
  }
  return true;
}

// Builds the library's record of one method. The steps depend on one another: replacements change
// the length and come first, finally blocks are blanked next, then tokens are converted in place,
// and the stack is measured last, since it needs the effects found during conversion. The index
// numbers and the folded values must exist before the first call.
bool Importer::convertMethod(uint32_t row, Hgl::Method* out) {
  const MethodInfo& method = _methods[row];
  const TypeInfo& type = _types[method.owner];
  const std::string where = methodName(row);
  const uint32_t flags = _md.cell(kMethodDef, row, Col::kMethodFlags);
  const uint32_t implFlags = _md.cell(kMethodDef, row, Col::kMethodImplFlags);
  const uint32_t rva = _md.cell(kMethodDef, row, Col::kMethodRva);
  Hgl::Method& result = *out;
  result.declaringType = type.name;
  result.name = _md.string(_md.cell(kMethodDef, row, Col::kMethodName));
  if (method.signature.hasThis) result.parameters.push_back(classTriple(type.name));
  result.parameters.insert(result.parameters.end(), method.signature.parameters.begin(), method.signature.parameters.end());
  result.returnType = method.signature.returnType;
  result.flags = static_cast<uint16_t>(((flags & kMethodStatic) != 0 ? Hgl::kStatic : 0) |
                                       (result.name == ".ctor" ? Hgl::kConstructor : 0));
  // Parameter names (sequence 0 names the result).
  if (method.signature.hasThis) result.parameterNames.push_back(Hgl::Parameter{"this", {}});
  // Sized to the library's parameters, so unnamed ones keep an empty entry.
  result.parameterNames.resize(result.parameters.size());
  uint32_t paramFirst = 0, paramEnd = 0;
  _md.childRange(kMethodDef, row, Col::kMethodParams, kParam, &paramFirst, &paramEnd);
  for (uint32_t p = paramFirst; p < paramEnd; ++p) {
    const uint32_t sequence = _md.cell(kParam, p, Col::kParamSequence);
    const std::string name = _md.string(_md.cell(kParam, p, Col::kParamName));
    if (sequence == 0) {
      result.returnParameter.name = name;
    } else if (sequence <= method.signature.parameters.size()) {
      // Sequence numbers start at 1 for the first declared parameter: in an instance method it
      // goes to slot 1, behind `this`, and in a static one to slot 0.
      result.parameterNames[sequence - 1 + (method.signature.hasThis ? 1 : 0)].name = name;
    }
  }

  if (rva == 0) {
    // An abstract method is carried without a body, so that calls and overrides have something to
    // refer to.
    if ((flags & kMethodAbstract) != 0) {
      result.flags |= Hgl::kBindNoNative;
      return true;
    }
    if ((implFlags & kImplCodeTypeMask) == kImplRuntime && type.isDelegate) {
      // The runtime binds the method to MulticastDelegate's native of its
      // name; the constructor's native is the one serving (object, IntPtr).
      const char* native = nullptr;
      // If no such native is found the name stays .ctor and the method is still bound by index.
      if (result.name == ".ctor" && DotNet::findNative("MulticastDelegate", ".ctor", "object,IntPtr", &native) >= 0) {
        result.name = native;
      }
      result.flags |= Hgl::kBindByIndex;
      return true;
    }
    if ((implFlags & kImplCodeTypeMask) == kImplRuntime || (implFlags & kImplInternalCall) != 0) {
      return fail(where, "is implemented by the runtime of its assembly, which the script runtime does not provide");
    }
    return fail(where, "has no body and is not abstract (only abstract methods and the extern methods of a native "
                       "class may lack a body)");
  }
  if ((implFlags & kImplCodeTypeMask) != 0) return fail(where, "is not compiled to IL");
  MethodBody body;
  std::string why;
  if (!_md.methodBody(rva, &body, &why)) return fail(where, why);
  // The flag promises clauses; an empty list would pass through lowerFinallyBlocks without a
  // check.
  if (body.moreSections && body.clauses.empty()) {
    return fail(where, "has an empty table of exception-handling clauses");
  }
  if (!readLocals(where, body.localSignature, &result.locals)) return false;
  std::vector<Instruction> code;
  if (!decode(where, body, &code)) return false;
  // Array initialisers and empty params arrays change the body's length.
  std::vector<Replacement> replacements;
  if (!findReplacements(where, code, &replacements)) return false;
  std::vector<uint8_t> reencoded;
  std::set<uint32_t> converted;
  if (!replacements.empty()) {
    MethodBody longer;
    if (!reencode(where, body, code, replacements, &reencoded, &longer, &converted)) return false;
    // The new body's bytes are in reencoded, which lives until the end of this function.
    body = longer;
    // The instruction list still describes the old offsets, so it is made again; the converted
    // marks are then set by offset.
    if (!decode(where, body, &code)) return false;
    for (Instruction& in : code) in.converted = converted.count(in.offset) != 0;
  }
  // Conversion writes into this copy, which becomes the library's body; the assembly's bytes are
  // left as they were.
  std::vector<uint8_t> bytes(body.code, body.code + body.codeSize);
  if (!body.clauses.empty()) {
    if (!lowerFinallyBlocks(where, body, code, result.locals, bytes)) return false;
    MethodBody lowered = body;
    lowered.code = bytes.data();
    // The blanked block is now a row of nops, and decoding again keeps its old instructions from
    // reaching convertToken, which would refuse the call to Dispose.
    if (!decode(where, lowered, &code)) return false;
    for (Instruction& in : code) in.converted = converted.count(in.offset) != 0;
  }
  const int arguments = static_cast<int>(result.parameters.size());
  const int locals = static_cast<int>(result.locals.size());
  // Unsupported opcodes first: they say more than what their operands name.
  for (const Instruction& in : code) {
    if (in.info->refusal == Refusal::kSupported) continue;
    return fail(where, std::string("uses ") + in.info->name + " at IL offset " + hex(in.offset, 4) + " (" +
                           refusalText(in.info->refusal) + "), which the script runtime cannot run");
  }
  for (size_t i = 0; i < code.size(); ++i) {
    Instruction& in = code[i];
    const OpcodeInfo& info = *in.info;
    auto at = [&] { return std::string(info.name) + " at IL offset " + hex(in.offset, 4); };
    const StackEffect& effect = stackEffect(info.code);
    in.pops = effect.pops;
    in.pushes = effect.pushes;
    const uint16_t op = info.code;
    if (info.operand == OperandKind::kToken && in.converted) {
      // A token the re-encoding wrote: the library's already.
    } else if (info.operand == OperandKind::kToken) {
      // The address of the instruction two places back lets the field case see the count and
      // newarr before a store.
      if (!convertToken(where, row, in, i >= 2 ? &code[i - 2] : nullptr, bytes)) return false;
    } else if (op == 0x2A) {
      // The effect of ret depends on the method: it takes the result when there is one.
      in.pops = method.signature.returnsValue ? 1 : 0;
    }
    // Argument and local indices.
    int argument = -1, local = -1;
    // The short forms carry the index in the opcode, ldarg.0 to ldarg.3 being 0x02 to 0x05; the
    // forms after that have it in the operand. Index 0 is `this` in an instance method.
    if (op >= 0x02 && op <= 0x05) argument = op - 0x02;
    if (op == 0x0E || op == 0x0F || op == 0x10) argument = static_cast<int>(in.value);
    if (op >= 0x06 && op <= 0x09) local = op - 0x06;
    if (op >= 0x0A && op <= 0x0D) local = op - 0x0A;
    if (op == 0x11 || op == 0x12 || op == 0x13) local = static_cast<int>(in.value);
    // An opcode without an argument or local leaves -1, which passes both tests.
    if (argument >= arguments) return fail(where, at() + " names argument " + std::to_string(argument) + " of " + std::to_string(arguments));
    if (local >= locals) return fail(where, at() + " names local " + std::to_string(local) + " of " + std::to_string(locals));
    // Loading the value would copy the enumerator and is refused below; ldloca, which takes its
    // address, is the in-place use that foreach needs.
    const bool loadsLocal = (op >= 0x06 && op <= 0x09) || op == 0x11;
    if (loadsLocal && isEnumerator(result.locals[static_cast<size_t>(local)])) {
      return fail(where, at() + " copies a dictionary's enumerator (" + kEnumeratorInPlace + ")");
    }
  }
  int maxStack = 0;
  if (!stackHeights(where, code, body.codeSize, &maxStack)) return false;
  // The stack the code reaches, worked out above: the header's figure is a
  // claim that a damaged file can make as large as it likes.
  result.maxStack = static_cast<uint32_t>(maxStack);
  // The stack is limited by itself and also together with arguments and locals: 3 arguments, 2
  // locals and a stack of 4 need 9 slots.
  if (maxStack > DotNet::kLibraryMaxFrameCount ||
      static_cast<int64_t>(result.parameters.size()) + static_cast<int64_t>(result.locals.size()) + maxStack >
          DotNet::kLibraryMaxFrameSlots) {
    return fail(where, "needs a frame larger than the script runtime's (" + std::to_string(DotNet::kLibraryMaxFrameSlots) +
                           " value slots for arguments, locals and stack)");
  }
  // Moved only after the last check, so a refused method leaves no body in the record.
  result.body = std::move(bytes);
  return true;
}

// ---------------------------------------------------------------- the run

bool Importer::run(Hgl::Image* out) {
  // The order is a chain of needs: names, then kinds, then the native marks, then fields and
  // signatures that look at both, and at last the comparison of signatures.
  if (!nameTypes() || !classifyTypes() || !markNativeTypes() || !readFields() || !readMethodSignatures() ||
      !refuseHiding()) {
    return false;
  }

  // Which methods the library carries, and their indices.
  int nextDefinition = 0;
  for (uint32_t t = 1; t < _types.size(); ++t) {
    const TypeInfo& type = _types[t];
    if (type.kind == TypeInfo::kSkipped) continue;
    for (uint32_t m = type.methodFirst; m < type.methodEnd; ++m) {
      if (_methods[m].skipped != nullptr) continue;
      // Numbers are given to all carried methods before a body is converted, because a body may
      // call a method that comes later.
      _methods[m].defIndex = nextDefinition++;
    }
  }
  if (nextDefinition > Hgl::kMaxMethods) return fail("the assembly", "it defines more than 32767 methods");

  // Initial values: the static constructors' constants, the field
  // initialisers of the constructors without parameters.
  for (uint32_t t = 1; t < _types.size(); ++t) {
    const TypeInfo& type = _types[t];
    if (type.kind == TypeInfo::kSkipped) continue;
    // The folds write into the field records, which the next loop copies into the library's types.
    // Run after that loop, their values would be lost.
    if (type.staticCtor != 0 && !foldStaticConstructor(type)) return false;
    if (type.kind == TypeInfo::kClass && type.defaultCtor != 0 && !foldDefaultConstructor(t, type)) return false;
  }

  // Types and static fields.
  std::vector<const FieldInfo*> statics;
  for (uint32_t t = 1; t < _types.size(); ++t) {
    const TypeInfo& type = _types[t];
    if (type.kind == TypeInfo::kSkipped) continue;
    Hgl::Type record;
    record.name = type.name;
    record.base = type.base;
    record.native = type.native;
    record.interfaces = type.interfaces;
    for (uint32_t f = type.fieldFirst; f < type.fieldEnd; ++f) {
      const FieldInfo& field = _fields[f];
      if (!field.imported) continue;
      // An enum's members are static fields in the assembly, but go into the type's own field list
      // with their values.
      if (field.isStatic && type.kind != TypeInfo::kEnum) {
        // A pointer into _fields, which is not resized after nameTypes.
        statics.push_back(&field);
      } else {
        record.fields.push_back(field.record);
      }
    }
    _writer.addType(record);
  }
  // Added in the order of their static indices, as types and fields were walked the same way in
  // readFields.
  for (const FieldInfo* field : statics) _writer.addStatic(field->statics);

  // Methods, in index order.
  for (uint32_t t = 1; t < _types.size(); ++t) {
    const TypeInfo& type = _types[t];
    if (type.kind == TypeInfo::kSkipped) continue;
    for (uint32_t m = type.methodFirst; m < type.methodEnd; ++m) {
      // Same walk as the numbering above, so the writer receives the methods in the order of their
      // indices.
      if (_methods[m].defIndex < 0) continue;
      Hgl::Method method;
      if (!convertMethod(m, &method)) return false;
      _writer.addMethod(method);
    }
  }
  *out = _writer.build();
  // An image without bytes is the writer's sign of failure, and its own text becomes the reason.
  if (out->bytes.empty()) return fail("the library", out->error);
  return true;
}

}  // namespace

// The entry point: reads the metadata, runs one importer over it and gives either a finished image
// and an empty error, or an empty image and a message. Both outputs are reset first, so nothing of
// an earlier import remains in them.
bool importAssembly(const uint8_t* data, size_t size, Hgl::Image* out, std::string* error) {
  *out = Hgl::Image{};
  error->clear();
  Metadata md;
  if (!md.read(data, size)) {
    *error = "not a CLI assembly that can be read: " + md.error();
    return false;
  }
  // The importer keeps a reference to md, which therefore has to stay in this scope while it runs.
  Importer importer(md);
  if (!importer.run(out)) {
    *error = importer.error();
    *out = Hgl::Image{};
    return false;
  }
  return true;
}

}  // namespace Cil
