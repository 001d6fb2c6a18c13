/*
 * Checks the two rules by which the script VM compares types: isTypeCompatible says whether a
 * value of one type may stand where another is expected, and matchSignatures turns a comparison of
 * two parameter lists into a score. The cases sit in tables of rows, so a new case is a new row.
 * Small helpers build the enum metas, class types and signatures that the rows need. The tables
 * pin down uneven answers too, so a change to either function shows up row by row.
 */
#include <gtest/gtest.h>

#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_object.h"
#include "script/system/system_object.h"
#include "script/vm/dotnet_type.h"
#include "script/vm/method_definition.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/type_tests.h"
#include "tests/script/vm/script_test_support.h"

namespace {

using namespace DotNet;
using kwtest::simpleType;

class TypeTests : public kwtest::ScriptTest {};

// The enums made here share one item, A with value 0, and differ only in name, which is what the
// enum rows compare. The arrays are static, so the pointers given to registerEnum stay valid after
// the return.
Core::kwMetaEnum* makeEnum(const char* name) {
  static const char* const names[] = {"A"};
  static const int32_t values[] = {0};
  return Core::kwMetaEnum::registerEnum(name, names, values, 1, false, nullptr);
}

DotNetType classType(Core::kwBaseMeta* meta) { return DotNetType(meta, kElementTypeObject); }

// The relation is not symmetric: I4 passes as Boolean, but Boolean does not pass as I4. Nor does
// it follow size alone, since R4 is refused as I4 and accepted as U1.
TEST_F(TypeTests, CompatibilityOfSimpleTypes) {
  struct Row {
    uint32_t actual;
    uint32_t expected;
    bool compatible;
  };
  const Row rows[] = {
      {kElementTypeI4, kElementTypeU4, true},        {kElementTypeI4, kElementTypeBoolean, true},
      {kElementTypeI4, kElementTypeI2, true},        {kElementTypeR4, kElementTypeI4, false},
      {kElementTypeR4, kElementTypeU1, true},        {kElementTypeBoolean, kElementTypeI4, false},
      {kElementTypeU2, kElementTypeBoolean, false},  {kElementTypeString, kElementTypeString, true},
      {kElementTypeI4, kElementTypeR4, false},       {kElementTypeMVar, kElementTypeR4, true},
      {kElementTypeR4, kElementTypeValueType, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.actual << " as " << row.expected);
    EXPECT_EQ(isTypeCompatible(simpleType(row.actual), simpleType(row.expected), true), row.compatible);
  }
  // An object stands for any simple type.
  EXPECT_TRUE(isTypeCompatible(DotNetType(nullptr, kElementTypeObject), simpleType(kElementTypeI4), true));
}

TEST_F(TypeTests, CompatibilityOfClassesEnumsAndSystemTypes) {
  Core::kwMetaObject* root = Core::kwObject::getClassMetaSafe();
  Core::kwMetaObject* counted = kwtest::Counted::getClassMetaSafe();
  Core::kwMetaEnum* first = makeEnum("FirstEnum");
  Core::kwMetaEnum* second = makeEnum("SecondEnum");
  Core::kwMetaEnum* systemEnum = makeEnum("System.Enum");
  struct Row {
    DotNetType actual;
    DotNetType expected;
    bool checkDerivation;
    bool compatible;
  };
  const Row rows[] = {
      // Classes: derivation only when asked.
      {classType(counted), classType(root), true, true},
      {classType(root), classType(counted), true, false},
      {classType(root), classType(counted), false, true},
      {classType(counted), classType(Object::_classMeta), true, true},  // Object is the root class
      // Enums by name; any enum is a System.Enum and an Object.
      {classType(first), classType(first), true, true},
      {classType(first), classType(second), true, false},
      {classType(first), classType(systemEnum), true, true},
      {classType(first), classType(Object::_classMeta), true, true},
      {classType(first), classType(counted), false, false},
      {classType(counted), classType(first), false, false},
      // System types are meta objects: Type and MemberInfo take them.
      {simpleType(kElementTypeSystemType), classType(Type::_classMeta), true, true},
      {simpleType(kElementTypeSystemType), classType(MemberInfo::_classMeta), true, true},
      {simpleType(kElementTypeSystemType), classType(counted), true, false},
      // Other simple values are objects of the root class, or enums.
      {simpleType(kElementTypeI4), classType(first), true, true},
      {simpleType(kElementTypeI4), classType(Object::_classMeta), true, true},
      {simpleType(kElementTypeI4), classType(counted), true, false},
      {simpleType(kElementTypeI4), DotNetType(nullptr, kElementTypeObject), true, false},  // no class to compare
  };
  // The rows hold pairs of types rather than plain numbers, so the trace gives a failing row's
  // position, counted from 0.
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(index++);
    EXPECT_EQ(isTypeCompatible(row.actual, row.expected, row.checkDerivation), row.compatible);
  }
  // A binding class compares as the engine class it is bound to.
  auto* binding = static_cast<kwDotNetMetaObject*>(kwDotNetMetaObject::getClassMetaSafe()->createInstance(getScriptPool()));
  // Binding stores counted in _boundMeta, and the checks below then give the answers Counted
  // itself would give: the binding passes as the root class, Counted passes as the binding, and
  // the root does not.
  bindNativeMeta(counted, binding);
  EXPECT_EQ(binding->_boundMeta, counted);
  EXPECT_TRUE(isTypeCompatible(classType(binding), classType(root), true));
  EXPECT_TRUE(isTypeCompatible(classType(counted), classType(binding), true));
  EXPECT_FALSE(isTypeCompatible(classType(root), classType(binding), true));
}

// Parameters are appended in the order given, with `this` first for an instance signature. The
// caller owns the returned object and has to release it.
DotNetMethodSignature* signature(uint32_t flags, std::initializer_list<DotNetType> parameters) {
  auto* s = DotNetMethodSignature::instantiateFromPool(getScriptPool());
  s->_flags = flags;
  for (const DotNetType& type : parameters) s->_parameters->append(type);
  return s;
}

TEST_F(TypeTests, SignatureScores) {
  const DotNetType self = classType(kwtest::Counted::getClassMetaSafe());
  const DotNetType i4 = simpleType(kElementTypeI4);
  const DotNetType i2 = simpleType(kElementTypeI2);
  const DotNetType r4 = simpleType(kElementTypeR4);
  struct Row {
    DotNetMethodSignature* a;
    DotNetMethodSignature* b;
    int score;
  };
  // A score starts at 100 when the parameter counts agree, and in these rows a scored parameter
  // adds 10 for the same type, 1 for a compatible one and 0 otherwise. So I4 against I4 gives 110,
  // against I2 101 and against R4 100. Unequal counts give -1, except that a lone Void parameter
  // matches two I4 parameters with a score of 1.
  const Row rows[] = {
      {signature(0, {self, i4}), signature(0, {self, i4}), 110},
      {signature(StaticMethod, {i4}), signature(StaticMethod, {i2}), 101},
      {signature(StaticMethod, {i4}), signature(StaticMethod, {r4}), 100},
      {signature(StaticMethod, {i4}), signature(StaticMethod, {i4, i4}), -1},
      {signature(0, {self}), signature(0, {i4}), 100},  // `this` is not scored
      {signature(StaticMethod, {simpleType(kElementTypeVoid)}), signature(StaticMethod, {i4, i4}), 1},
      {signature(StaticMethod, {i4, i4}), signature(StaticMethod, {simpleType(kElementTypeVoid)}), 1},
      {signature(StaticMethod, {}), signature(StaticMethod, {}), 100},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(matchSignatures(row.a, row.b), row.score);
    row.a->release();
    row.b->release();
  }
}

}  // namespace
