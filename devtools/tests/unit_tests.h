#pragma once

#include <cstdint>

#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "core/object/meta/attributes.h"
#include "devtools/smoke/smoke_tests.h"
#include "framework/texture_refs/framework_utilities.h"

// Unit tests: reflected objects that run named checks and count passes and
// failures. A smoke test runs one through UnitTestSmokeTestAction, or the
// unit test of every class the scripts can use through ApiSmokeTestAction.
// GlobalDataUnitTest checks the project data and the global level;
// EntityBenchmarkUnitTest prints the tables of entity and component
// management. Main thread only.

#define KW_FIELDS_UnitTest(F)                    \
  F(_successes, Core::kwUnsignedIntMetaField)    \
  F(_failures, Core::kwUnsignedIntMetaField)     \
  F(_failureStrings, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>(), Core::kwConstruct())

class UnitTest : public Core::kwObject {
  KW_CLASS(UnitTest, Core::kwObject, KW_FIELDS_UnitTest)
 public:
  explicit UnitTest(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  // Called in this order by whoever runs the test; nothing here.
  virtual void initialize() {}
  virtual void deinitialize() {}
  virtual void runTests() {}

  // Records one check: a pass counts, a failure counts and keeps the
  // message "[Failed] - Test: <name>." (cut to 255 characters).
  void check(const Core::kwStringRef& name, bool passed);
  // initialize, runTests, deinitialize.
  void run();

  uint32_t _successes = 0;
  uint32_t _failures = 0;
  Core::kwStringRefList* _failureStrings = nullptr;  // counted
};

// Runs the unit test the file gives; a test with failures gives the action
// `_testFailureResult` and its messages, a missing test a failure. Counters
// are not reset: a test run twice adds up.
#define KW_FIELDS_UnitTestSmokeTestAction(F)                                  \
  F(_test, Core::kwObjectRefMetaField, Core::kwRefersTo<UnitTest>())           \
  F(_testFailureResult, Core::kwEnumMetaField, Core::kwEnumOf{&getSmokeTestResultMetaEnum}, \
    Core::kwDefault<int>(kSmokeTestFailure))

class UnitTestSmokeTestAction : public SmokeTestAction {
  KW_CLASS(UnitTestSmokeTestAction, SmokeTestAction, KW_FIELDS_UnitTestSmokeTestAction)
 public:
  int update() override;
  // A stored failure result that is no SmokeTestResult would let a failed
  // test count nowhere: it is reported and a failure is used.
  void onFileLoaded() override;

  UnitTest* _test = nullptr;  // counted
  int32_t _testFailureResult = kSmokeTestFailure;
};

// Runs the unit test "<class>UnitTest" (or "Scripts.<class>UnitTest") of
// every instantiable class bound to or made by the scripts; a class without
// one is a failure "Missing unit test for <class>".
#define KW_FIELDS_ApiSmokeTestAction(F) \
  F(_successes, Core::kwIntMetaField)   \
  F(_failures, Core::kwIntMetaField)

class ApiSmokeTestAction : public SmokeTestAction {
  KW_CLASS(ApiSmokeTestAction, SmokeTestAction, KW_FIELDS_ApiSmokeTestAction)
 public:
  int update() override;
  // Whether the class is one that needs a unit test (the skip rules).
  static bool needsUnitTest(Core::kwMetaObject* meta);
  // Names never asked for a unit test: the list bindings and enumerators,
  // the component bindings and the scripts' own classes ("Scripts.").
  static bool skipsName(const char* name);
  // The unit test named name, made in the default pool, or null (an object
  // of that name that is not a unit test is released).
  static UnitTest* createUnitTest(const char* name);

  int _successes = 0;
  int _failures = 0;
};

// The project data and the global level, in eight checks.
class GlobalDataUnitTest : public UnitTest {
  KW_CLASS(GlobalDataUnitTest, UnitTest, KW_NO_FIELDS)
 public:
  explicit GlobalDataUnitTest(Core::kwMemoryPool* pool = nullptr) : UnitTest(pool) {}
  void runTests() override;
};

// Two tables of entity management times: entities in a sub-level, then
// components of one entity, for 0 to 10000 of them in steps of 250. It
// records no checks. With a level "Benchmark" loaded already, or without
// the script class "Scripts.TestEntityManagementComponent", the table that
// needs it is skipped with one line saying why.
class EntityBenchmarkUnitTest : public UnitTest {
  KW_CLASS(EntityBenchmarkUnitTest, UnitTest, KW_NO_FIELDS)
 public:
  static constexpr const char* kComponentClass = "Scripts.TestEntityManagementComponent";
  explicit EntityBenchmarkUnitTest(Core::kwMemoryPool* pool = nullptr) : UnitTest(pool) {}
  void runTests() override;
  void runSubLevelTest(int first, int last, int step);
  void runEntityTest(int first, int last, int step);
  // One row: the count, the five totals in ms, the five per item in us (0
  // for a count of 0). Seconds in the order add, remove, get, flush, update.
  static void printRow(int count, const float (&seconds)[5]);
};

// Fixture classes of the remote data attributes.
#define KW_REMOTE_DATA_FIELD(value) \
  Core::kwFieldAttribute<RemoteDataFieldAttribute>{[](RemoteDataFieldAttribute* a) { a->_value = Core::kwStringRef(value); }}

#define KW_FIELDS_RemoteDataTestClass(F)                                                               \
  F(_string0, Core::kwStringMetaField, Core::kwDefault("String0"))                                     \
  F(_string1, Core::kwStringMetaField, Core::kwDefault("String1"), KW_REMOTE_DATA_FIELD("false"))      \
  F(_string2, Core::kwStringMetaField, Core::kwDefault("String2"), KW_REMOTE_DATA_FIELD("true"))       \
  F(_bool0, Core::kwBoolMetaField)                                                                     \
  F(_bool1, Core::kwBoolMetaField, Core::kwDefault(true))                                              \
  F(_bool2, Core::kwBoolMetaField, KW_REMOTE_DATA_FIELD("false"))

#define KW_FIELDS_RemoteDataTestField(F)                                                               \
  F(_string0, Core::kwStringMetaField, Core::kwDefault("String0"))                                     \
  F(_string1, Core::kwStringMetaField, Core::kwDefault("String1"), KW_REMOTE_DATA_FIELD("true"))       \
  F(_string2, Core::kwStringMetaField, Core::kwDefault("String2"), KW_REMOTE_DATA_FIELD("false"))      \
  F(_bool0, Core::kwBoolMetaField)                                                                     \
  F(_bool1, Core::kwBoolMetaField, Core::kwDefault(true))                                              \
  F(_bool2, Core::kwBoolMetaField, KW_REMOTE_DATA_FIELD("true"))

class RemoteDataTestClass : public Core::kwObject {
  KW_CLASS(RemoteDataTestClass, Core::kwObject, KW_FIELDS_RemoteDataTestClass)
 public:
  explicit RemoteDataTestClass(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Core::kwStringRef _string0;
  Core::kwStringRef _string1;
  Core::kwStringRef _string2;
  bool _bool0 = false;
  bool _bool1 = true;
  bool _bool2 = false;
};

class RemoteDataTestField : public Core::kwObject {
  KW_CLASS(RemoteDataTestField, Core::kwObject, KW_FIELDS_RemoteDataTestField)
 public:
  explicit RemoteDataTestField(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Core::kwStringRef _string0;
  Core::kwStringRef _string1;
  Core::kwStringRef _string2;
  bool _bool0 = false;
  bool _bool1 = true;
  bool _bool2 = false;
};
