#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/utils/variant.h"
#include "script/bindings/binding_registration.h"
#include "script/bindings/data_transform_bindings.h"
#include "script/system/native_tables.h"
#include "script/vm/script_meta_object.h"
#include "tests/script/bindings/bindings_support.h"
#include "tests/script/bindings/binding_checks.h"

namespace kwtest {
namespace {

using DotNet::DotNetData;
using DotNet::kwScriptedDataTransform;

// Script methods report here through the static native kwtestTransformNotes.Note(int).
class kwtestTransformNotes : public DotNet::Object {
  KW_CLASS_MEMBERS(kwtestTransformNotes, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

std::vector<int>& notes() {
  static std::vector<int> list;
  return list;
}

int nativeNote(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData*) {
  notes().push_back(call->_parameters[0].getInt());
  return DotNet::kDotNetExitReturnVoid;
}

void addNoteNative(Core::kwMetaObject* meta) {
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&nativeNote)}};
  static const char* const names[] = {"Note_Internal", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

KW_REGISTER_CLASS(kwtestTransformNotes, KW_NO_FIELDS, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwOwnMetaField{}, ::Core::kwClassStep{&addNoteNative})

namespace {

Utils::kwVariant intVariant(int32_t value) {
  return Utils::kwVariant(&value, Core::kwIntMetaField::getGenericMetaFieldSafe());
}
int32_t intOf(const Utils::kwVariant& variant) {
  int32_t value;
  std::memcpy(&value, variant.storage(), sizeof(value));
  return value;
}

// A library whose classes derive from kwScriptedDataTransform:
//   Doubling  apply(in, ref out): out = in * 2, result `result`;
//             userInstantiate(flag): notes 10 + flag
//   Defaults  overrides nothing (the native defaults stand)
// The library declares the transform class's natives (by index) unless
// asked not to; then a class that derives without methods has neither
// apply nor userInstantiate.
struct TransformProgram {
  Program p;
  explicit TransformProgram(int32_t result, bool declareNatives = true) : p("kwtestTransforms") {
    kwtestTransformNotes::getClassMetaSafe();
    p.addNative("kwtestTransformNotes");
    p.addNative("kwScriptedDataTransform");
    const Hgl::TypeTriple self = p.w.classType("kwScriptedDataTransform");
    const Hgl::TypeTriple any = t(Hgl::kObject);
    if (declareNatives) {
      p.addNativeMethod("kwScriptedDataTransform", "userInstantiate", {self, t(Hgl::kBoolean)}, t(Hgl::kVoid), 0,
                        false);
      p.addNativeMethod("kwScriptedDataTransform", "apply", {self, any, any}, t(Hgl::kI4), 1, false);
    }
    const std::string doubling = p.addClass("Doubling", "kwScriptedDataTransform");
    p.addClass("Defaults", "kwScriptedDataTransform");
    const int note = p.addRef("kwtestTransformNotes", "Note", {t(Hgl::kI4)}, t(Hgl::kVoid));

    Hgl::Method apply;
    apply.declaringType = doubling;
    apply.name = "apply";
    apply.parameters = {p.w.classType(doubling), any, any};
    apply.returnType = t(Hgl::kI4);
    Hgl::IlBuilder applying(true);
    applying.op(Hgl::Op::Ldarg2).op(Hgl::Op::Ldarg1).ldcI4(2).op(Hgl::Op::Mul).op(Hgl::Op::StindI4).ldcI4(result).ret();
    p.addMethod(apply, applying);
    Hgl::Method instantiate;
    instantiate.declaringType = doubling;
    instantiate.name = "userInstantiate";
    instantiate.parameters = {p.w.classType(doubling), t(Hgl::kBoolean)};
    instantiate.returnType = t(Hgl::kVoid);
    Hgl::IlBuilder noting;
    noting.op(Hgl::Op::Ldarg1)
        .ldcI4(10)
        .op(Hgl::Op::Add)
        .call(Hgl::Op::Call, Hgl::Writer::refToken(note), 1, false)
        .ret();
    p.addMethod(instantiate, noting);
    EXPECT_NE(p.load(), nullptr);
  }

  // A new instance of script class name, held by value.
  kwScriptedDataTransform* make(const char* name, DotNetData& value) {
    return dynamic_cast<kwScriptedDataTransform*>(value.createInstance(p.classMeta(name)));
  }
};

// The kind names read and write the kinds as the registered prototypes'
// class names, through the property fields as through the natives.
TEST(BindingsDataTransform, KindNamesRoundTrip) {
  TransformProgram program(0);
  DotNetData holder;
  kwScriptedDataTransform* transform = program.make("Defaults", holder);
  ASSERT_NE(transform, nullptr);
  Core::kwMetaObject* meta = transform->getMeta();
  Core::kwMetaField* source = meta->getMetaFieldByName("_sourceTypeName");
  Core::kwMetaField* destination = meta->getMetaFieldByName("_destinationTypeName");
  ASSERT_NE(source, nullptr);
  ASSERT_NE(destination, nullptr);
  EXPECT_TRUE(source->isPersistent());

  source->setFieldFromString(transform, "kwIntMetaField", nullptr);
  EXPECT_EQ(transform->_sourceType, Core::kwFindMetaFieldPrototype("kwIntMetaField"));
  Core::kwStringRef text;
  source->getFieldString(text, transform, nullptr);
  EXPECT_STREQ(text.c_str(), "kwIntMetaField");
  EXPECT_EQ(textOf(callNative("kwScriptedDataTransform", "getSourceTypeName_Internal", {object(transform)})),
            "kwIntMetaField");

  callNative("kwScriptedDataTransform", "setDestinationTypeName_Internal",
             {object(transform), str("kwFloatMetaField")});
  EXPECT_EQ(transform->_destinationType, Core::kwFindMetaFieldPrototype("kwFloatMetaField"));
  destination->getFieldString(text, transform, nullptr);
  EXPECT_STREQ(text.c_str(), "kwFloatMetaField");

  // A name no prototype has clears the kind; the getter then gives a null
  // string, and a null transform the empty one.
  source->setFieldFromString(transform, "kwNoSuchMetaField", nullptr);
  EXPECT_EQ(transform->_sourceType, nullptr);
  EXPECT_EQ(textOf(callNative("kwScriptedDataTransform", "getSourceTypeName_Internal", {object(transform)})), "<null>");
  callNative("kwScriptedDataTransform", "setDestinationTypeName_Internal", {object(transform), str(nullptr)});
  EXPECT_EQ(transform->_destinationType, nullptr);
  EXPECT_EQ(textOf(callNative("kwScriptedDataTransform", "getDestinationTypeName_Internal", {object(nullptr)})), "");
  EXPECT_EQ(callNative("kwScriptedDataTransform", "getMeta_Internal", {object(transform)}).getObject(), meta);
  EXPECT_EQ(callNative("kwScriptedDataTransform", "getMeta_Internal", {object(nullptr)}).getObject(), nullptr);
}

// The class itself is abstract; its script subclasses are instantiated, and
// their userInstantiate runs on creation.
TEST(BindingsDataTransform, OnlyScriptSubclassesAreMade) {
  EXPECT_EQ(kwScriptedDataTransform::getClassMetaSafe()->createInstance(nullptr), nullptr);
  callNative("kwScriptedDataTransform", "setupDynamic_Internal", {object(nullptr)});
  EXPECT_TRUE(kwScriptedDataTransform::getClassMetaSafe()->isAbstract());
  TransformProgram program(0);
  notes().clear();
  DotNetData holder;
  ASSERT_NE(program.make("Doubling", holder), nullptr);
  EXPECT_EQ(notes(), (std::vector<int>{10}));
}

// apply runs the script's apply: its by-reference argument becomes the
// output, its result the transform's.
TEST(BindingsDataTransform, ScriptApplyWritesTheOutput) {
  for (int32_t scriptResult : {0, 1}) {
    SCOPED_TRACE(scriptResult);
    TransformProgram program(scriptResult);
    DotNetData holder;
    kwScriptedDataTransform* transform = program.make("Doubling", holder);
    ASSERT_NE(transform, nullptr);
    Utils::kwVariant output = intVariant(5);
    EXPECT_EQ(transform->apply(intVariant(21), output), scriptResult);
    EXPECT_EQ(intOf(output), 42);

    // Through the bindings class: the result as kwResult, the output written
    // back through the reference either way.
    DotNetData written = i4(7);
    DotNetData reference;
    reference.setReference(&written, written.getType());
    const DotNetData result = callNative("kwDataTransformBindings", "apply_Internal", {holder, i4(4), reference});
    EXPECT_EQ(result.getType()._flags, DotNet::kElementTypeI4 | DotNet::kIsSimple);
    EXPECT_EQ(result.getInt(), scriptResult);
    EXPECT_EQ(written.getInt(), 8);
  }
}

// The native default leaves the output as it was and succeeds; a class
// without apply at all gets no call and fails.
TEST(BindingsDataTransform, DefaultAndMissingApply) {
  {
    TransformProgram program(0);
    DotNetData holder;
    kwScriptedDataTransform* transform = program.make("Defaults", holder);
    ASSERT_NE(transform, nullptr);
    Utils::kwVariant output = intVariant(5);
    EXPECT_EQ(transform->apply(intVariant(21), output), 0);
    EXPECT_EQ(intOf(output), 5);
    EXPECT_EQ(output.getType(), Core::kwIntMetaField::getGenericMetaFieldSafe());
  }
  TransformProgram bare(0, false);
  DotNetData holder;
  kwScriptedDataTransform* transform = bare.make("Defaults", holder);
  ASSERT_NE(transform, nullptr);
  Utils::kwVariant output = intVariant(5);
  EXPECT_EQ(transform->apply(intVariant(21), output), 1);
  EXPECT_EQ(intOf(output), 5);
  // A null transform fails and writes nothing.
  DotNetData written = i4(7);
  DotNetData reference;
  reference.setReference(&written, written.getType());
  EXPECT_EQ(callNative("kwDataTransformBindings", "apply_Internal", {object(nullptr), i4(4), reference}).getInt(), 1);
  EXPECT_EQ(written.getInt(), 7);
}

TEST(BindingsDataTransform, NativeNamesInTheirOrder) {
  expectNatives("kwScriptedDataTransform",
                "userInstantiate_Internal apply_Internal getSourceTypeName_Internal getDestinationTypeName_Internal "
                "setSourceTypeName_Internal setDestinationTypeName_Internal getMeta_Internal setupDynamic_Internal");
  expectNatives("kwDataTransformBindings", "apply_Internal");
}

// From script: kwDataTransformBindings.apply bound by index, its output a
// local passed by reference.
TEST(BindingsDataTransform, BindingsApplyRunsFromScript) {
  TransformProgram program(1);
  Program caller("kwtestTransformCaller");
  caller.addNative("kwDataTransform");
  const Hgl::TypeTriple any = t(Hgl::kObject);
  const Hgl::TypeTriple transformType = caller.w.classType("kwDataTransform");
  const int apply =
      caller.addNativeMethod("kwDataTransform", "apply", {transformType, any, any}, t(Hgl::kI4), 0, false);
  Hgl::IlBuilder body(true);
  body.ldcI4(7).op(Hgl::Op::Stloc0);
  body.op(Hgl::Op::Ldarg0).ldcI4(4).op(Hgl::Op::LdlocaS, 0);
  body.call(Hgl::Op::Callvirt, Hgl::Writer::defToken(apply), 3, true);
  body.op(Hgl::Op::Ldloc0).ldcI4(10).op(Hgl::Op::Mul).op(Hgl::Op::Add).ret();
  const int run = caller.addStatic("Run", {transformType}, t(Hgl::kI4), body, {t(Hgl::kI4)});
  ASSERT_NE(caller.load(), nullptr);
  DotNetData holder;
  ASSERT_NE(program.make("Doubling", holder), nullptr);
  EXPECT_EQ(caller.run(run, {holder}).getInt(), 81) << "output 8, result kFailure";
}

}  // namespace
}  // namespace kwtest
