/*
 * Connects four native test classes with methods written in script, in both directions. Outward, a
 * C++ operation calls the script method of the same name through ScriptOverride and hands over the
 * native default that stands for "not overridden". Inward, the native tables offer scripts those
 * defaults together with calls such as check and the Result property. An operation and its table
 * row therefore have to name the same native function. The lookup keys are built once, in
 * function-local statics, and reused by later calls.
 */
#include "devtools/tests/script_test_classes.h"

#include "framework/callbacks/script_override.h"
#include "framework/level/level.h"
#include "script/bindings/binding_support.h"

using namespace DotNet;

namespace {

template <class X>
void markAbstract() {
  // Adds one bit and leaves the other properties alone. It runs after registration and again from
  // setupDynamic, where repeating the OR changes nothing.
  if (X::_classMeta != nullptr) X::_classMeta->_properties |= Core::kwMetaAbstract;
}

// Argument 0 is the object the script called the method on. The cast gives null for a missing
// object or one of another class, so the natives test the result before using it.
template <class X>
X* self(DotNetMethodCall* call) {
  return dynamic_cast<X*>(objectArgument(call, 0));
}

// ---- Natives ----


template <class X>
int updateNative(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The base behaviour: finished at once.
  return returnBool(result, objectArgument(call, 0) != nullptr);
}
// Does nothing by default. The class parameter gives each class a function of its own to name both
// in its table and in its render operation.
template <class X>
int renderNative(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  return kDotNetExitReturnVoid;
}
template <class X>
int printReportNative(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  return kDotNetExitReturnVoid;
}
template <class X>
int getMetaNative(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Goes through the virtual getMeta, so an object of a script-defined subclass answers with the
  // script class in _meta and others with the native class.
  X* object = self<X>(call);
  return returnObject(result, object != nullptr ? object->getMeta() : nullptr);
}
template <class X>
int setupDynamicNative(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  // Works on the class as a whole; the calling object is not looked at.
  markAbstract<X>();
  return kDotNetExitReturnVoid;
}

int setResultNative(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // The object takes argument 0, so the new result is argument 1. With no fitting object the call
  // changes nothing.
  if (auto* action = self<DotNetSmokeTestAction>(call)) action->_result = intArgument(call, 1);
  return kDotNetExitReturnVoid;
}
int getResultNative(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* action = self<DotNetSmokeTestAction>(call);
  return returnInt(result, action != nullptr ? action->_result : 0);
}

// The way a script test reports: the outcome ends up in the _successes and _failures that the
// smoke-test actions read after the run.
int checkNative(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  auto* test = self<DotNetUnitTest>(call);
  if (test == nullptr) return kDotNetExitReturnVoid;
  const char* name = stringArgument(call, 1);
  // A missing name becomes an empty reference, which UnitTest::check prints as "(null)"; the check
  // itself still counts.
  test->check(name != nullptr ? Core::kwStringRef(name) : Core::kwStringRef(), intArgument(call, 2) != 0);
  return kDotNetExitReturnVoid;
}
// The three unit-test steps do nothing by themselves; each has its own
// native so that an override is told from the default by name.
int initializeNative(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }
int deinitializeNative(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }
int runTestsNative(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }

// The default ignores the level and passes it, as the native base class does.
int preRunValidateNative(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return returnInt(result, kSmokeTestSuccess);
}
int postRunValidateNative(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return returnInt(result, kSmokeTestSuccess);
}

// A row holds the internal name, the native function, the script method it serves and that
// method's parameter types. The functions for update, render and printReport have to be the ones
// the operations pass as their defaults.
constexpr NativeEntry kDotNetActionEntries[] = {
    {"set_Result_Internal", &setResultNative, "set_Result", "int"},
    {"update_Internal", &updateNative<DotNetSmokeTestAction>, "update", ""},
    {"render_Internal", &renderNative<DotNetSmokeTestAction>, "render", ""},
    {"printReport_Internal", &printReportNative<DotNetSmokeTestAction>, "printReport", ""},
    {"get_Result_Internal", &getResultNative, "get_Result", ""},
    {"getMeta_Internal", &getMetaNative<DotNetSmokeTestAction>, "getMeta", ""},
    {"setupDynamic_Internal", &setupDynamicNative<DotNetSmokeTestAction>, "setupDynamic", ""},
};
// Has no Result rows, unlike the table above, so this class gives scripts no native access to the
// result.
constexpr NativeEntry kActionDotNetEntries[] = {
    {"update_Internal", &updateNative<SmokeTestDotNetAction>, "update", ""},
    {"render_Internal", &renderNative<SmokeTestDotNetAction>, "render", ""},
    {"printReport_Internal", &printReportNative<SmokeTestDotNetAction>, "printReport", ""},
    {"getMeta_Internal", &getMetaNative<SmokeTestDotNetAction>, "getMeta", ""},
    {"setupDynamic_Internal", &setupDynamicNative<SmokeTestDotNetAction>, "setupDynamic", ""},
};
// The types "string,bool" stand for arguments 1 and 2 of checkNative, since argument 0 is the
// object.
constexpr NativeEntry kUnitTestEntries[] = {
    {"check_Internal", &checkNative, "check", "string,bool"},
    {"initialize_Internal", &initializeNative, "initialize", ""},
    {"deinitialize_Internal", &deinitializeNative, "deinitialize", ""},
    {"runTests_Internal", &runTestsNative, "runTests", ""},
    {"getMeta_Internal", &getMetaNative<DotNetUnitTest>, "getMeta", ""},
    {"setupDynamic_Internal", &setupDynamicNative<DotNetUnitTest>, "setupDynamic", ""},
};
constexpr NativeEntry kValidatorEntries[] = {
    {"preRunValidate_Internal", &preRunValidateNative, "preRunValidate", "Level"},
    {"postRunValidate_Internal", &postRunValidateNative, "postRunValidate", "Level"},
    {"getMeta_Internal", &getMetaNative<DotNetTestLevelValidator>, "getMeta", ""},
    {"setupDynamic_Internal", &setupDynamicNative<DotNetTestLevelValidator>, "setupDynamic", ""},
};

// One script method of an operation: its name and the key made from it once.
struct Method {
  // Keeps the pointer and does not copy the text, so the name has to outlive the object; the
  // callers pass string literals.
  explicit Method(const char* name) : name(name), key(ScriptOverride::makeKey(name)) {}
  const char* name;
  Core::kwName key;
};

// The script's update: true (finished) without an override, else whether
// its answer is not zero.
bool callUpdate(Core::kwObject* object, DotNetNativeFunction nativeDefault) {
  // Built on the first call and shared by both action classes, as the key depends on the method
  // name alone.
  static const Method method("update");
  DotNetData answer;
  if (!ScriptOverride::callForAnswer(object, method.key, method.name, nativeDefault, answer)) return true;
  // The payload has to be read before the answer is released.
  const bool finished = answer.getPayload() != 0;
  answer.release();
  return finished;
}

// For methods whose answer does not matter: whether an override was found is not passed on to the
// caller.
void callVoid(Core::kwObject* object, const Method& method, DotNetNativeFunction nativeDefault) {
  ScriptOverride::call(object, method.key, method.name, nativeDefault);
}

// Hands the level to the script as the single argument and returns the script's number, or 0 when
// there is no override.
int callValidate(Core::kwObject* object, const Method& method, DotNetNativeFunction nativeDefault, Level* level) {
  DotNetData arguments[] = {ScriptOverride::object(level)};
  DotNetData answer;
  if (!ScriptOverride::callForAnswer(object, method.key, method.name, nativeDefault, answer, arguments, 1)) return 0;
  // A number of any value is passed on; TestLevelSmokeTestAction::mergeResult then ignores one
  // that is neither a warning nor a failure.
  const int result = static_cast<int32_t>(answer.getWord());
  answer.release();
  return result;
}

// Held in a function so that the render operations of both action classes use the same key.
const Method& renderMethod() {
  static const Method method("render");
  return method;
}
const Method& printReportMethod() {
  static const Method method("printReport");
  return method;
}

}  // namespace

// The row arrays are local to this source, while the four tables built from them are declared in
// the header for use elsewhere.
KW_BINDING_NATIVE_TABLE(kDotNetSmokeTestActionNatives, "DotNetSmokeTestAction", kDotNetActionEntries);
KW_BINDING_NATIVE_TABLE(kSmokeTestDotNetActionNatives, "SmokeTestDotNetAction", kActionDotNetEntries);
KW_BINDING_NATIVE_TABLE(kDotNetUnitTestNatives, "DotNetUnitTest", kUnitTestEntries);
KW_BINDING_NATIVE_TABLE(kDotNetTestLevelValidatorNatives, "DotNetTestLevelValidator", kValidatorEntries);

// Marking the class abstract needs its meta object, and markAbstract does nothing without one, so
// it is given as a step to run after registration.
KW_REGISTER_CLASS(DotNetSmokeTestAction, KW_FIELDS_ScriptTestOwnMeta, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  ::Core::kwPostRegistration{&markAbstract<DotNetSmokeTestAction>},
                  KW_BINDING_NATIVES(kDotNetSmokeTestActionNatives))
KW_REGISTER_CLASS(SmokeTestDotNetAction, KW_FIELDS_ScriptTestOwnMeta, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  ::Core::kwPostRegistration{&markAbstract<SmokeTestDotNetAction>},
                  KW_BINDING_NATIVES(kSmokeTestDotNetActionNatives))
KW_REGISTER_CLASS(DotNetUnitTest, KW_FIELDS_ScriptTestOwnMeta, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  ::Core::kwPostRegistration{&markAbstract<DotNetUnitTest>}, KW_BINDING_NATIVES(kDotNetUnitTestNatives))
KW_REGISTER_CLASS(DotNetTestLevelValidator, KW_FIELDS_ScriptTestOwnMeta, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  ::Core::kwPostRegistration{&markAbstract<DotNetTestLevelValidator>},
                  KW_BINDING_NATIVES(kDotNetTestLevelValidatorNatives))

// ---- Operations ----

int DotNetSmokeTestAction::update() { return callUpdate(this, &updateNative<DotNetSmokeTestAction>) ? 1 : 0; }
void DotNetSmokeTestAction::render() { callVoid(this, renderMethod(), &renderNative<DotNetSmokeTestAction>); }
void DotNetSmokeTestAction::printReport() {
  callVoid(this, printReportMethod(), &printReportNative<DotNetSmokeTestAction>);
}

// Passes this class's own instance of the native. That of DotNetSmokeTestAction would not match
// the row in kActionDotNetEntries.
int SmokeTestDotNetAction::update() { return callUpdate(this, &updateNative<SmokeTestDotNetAction>) ? 1 : 0; }
void SmokeTestDotNetAction::render() { callVoid(this, renderMethod(), &renderNative<SmokeTestDotNetAction>); }
void SmokeTestDotNetAction::printReport() {
  callVoid(this, printReportMethod(), &printReportNative<SmokeTestDotNetAction>);
}

void DotNetUnitTest::initialize() {
  static const Method method("initialize");
  callVoid(this, method, &initializeNative);
}
void DotNetUnitTest::deinitialize() {
  static const Method method("deinitialize");
  callVoid(this, method, &deinitializeNative);
}
// UnitTest::run calls this between initialize and deinitialize; the script's override makes its
// check calls from here.
void DotNetUnitTest::runTests() {
  static const Method method("runTests");
  callVoid(this, method, &runTestsNative);
}

// TestLevelSmokeTestAction asks this at the end of the edit phase, before it switches to run
// state.
int DotNetTestLevelValidator::preRunValidate(Level* level) {
  static const Method method("preRunValidate");
  return callValidate(this, method, &preRunValidateNative, level);
}
// Asked at the end of the run phase, before the entities are reset, so a script can examine what
// the run did to the level.
int DotNetTestLevelValidator::postRunValidate(Level* level) {
  static const Method method("postRunValidate");
  return callValidate(this, method, &postRunValidateNative, level);
}
