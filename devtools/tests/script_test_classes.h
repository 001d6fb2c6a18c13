#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "devtools/smoke/smoke_tests.h"
#include "devtools/tests/level_test_actions.h"
#include "devtools/tests/unit_tests.h"
#include "script/system/native_tables.h"
#include "script/vm/method_call.h"

// The bases of smoke-test actions, unit tests and level validators written
// in the scripts. Each carries its actual class in `_meta` (a script class
// for objects of script-defined subclasses) and reaches the script class's
// methods of the names of its operations through the script override call;
// a class that does not override one behaves as the native default: an
// action finishes at once, a unit test does nothing, a validator passes.
// All four are abstract for native code. Main thread only.

#define KW_FIELDS_ScriptTestOwnMeta(F)                                                                    \
  F(_meta, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwMetaObject>(), Core::kwNotCounted(),     \
    Core::kwNotPersistent())

// An action whose script sets its result through the Result property.
class DotNetSmokeTestAction : public SmokeTestAction {
  KW_CLASS_MEMBERS(DotNetSmokeTestAction, SmokeTestAction, SmokeTestAction, KW_FIELDS_ScriptTestOwnMeta)
 public:
  Core::kwMetaObject* getMeta() const override { return _meta != nullptr ? _meta : _classMeta; }
  int update() override;
  void render() override;
  void printReport() override;

  Core::kwMetaObject* _meta = nullptr;  // not counted: the instance's class
};

class SmokeTestDotNetAction : public SmokeTestAction {
  KW_CLASS_MEMBERS(SmokeTestDotNetAction, SmokeTestAction, SmokeTestAction, KW_FIELDS_ScriptTestOwnMeta)
 public:
  Core::kwMetaObject* getMeta() const override { return _meta != nullptr ? _meta : _classMeta; }
  int update() override;
  void render() override;
  void printReport() override;

  Core::kwMetaObject* _meta = nullptr;  // not counted
};

class DotNetUnitTest : public UnitTest {
  KW_CLASS_MEMBERS(DotNetUnitTest, UnitTest, UnitTest, KW_FIELDS_ScriptTestOwnMeta)
 public:
  Core::kwMetaObject* getMeta() const override { return _meta != nullptr ? _meta : _classMeta; }
  void initialize() override;
  void deinitialize() override;
  void runTests() override;

  Core::kwMetaObject* _meta = nullptr;  // not counted
};

class DotNetTestLevelValidator : public TestLevelValidator {
  KW_CLASS_MEMBERS(DotNetTestLevelValidator, TestLevelValidator, TestLevelValidator, KW_FIELDS_ScriptTestOwnMeta)
 public:
  Core::kwMetaObject* getMeta() const override { return _meta != nullptr ? _meta : _classMeta; }
  int preRunValidate(Level* level) override;
  int postRunValidate(Level* level) override;

  Core::kwMetaObject* _meta = nullptr;  // not counted
};

// The natives of the four classes, in registration order.
extern const DotNet::NativeTable kDotNetSmokeTestActionNatives;
extern const DotNet::NativeTable kSmokeTestDotNetActionNatives;
extern const DotNet::NativeTable kDotNetUnitTestNatives;
extern const DotNet::NativeTable kDotNetTestLevelValidatorNatives;
