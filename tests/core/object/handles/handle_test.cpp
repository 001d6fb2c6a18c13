/*
 * Tests names, handles and the manager that ties them to objects. Handles on one name share a
 * record, and the record, not the handle, is bound to the object, so binding, moving or replacing
 * shows through handles taken earlier. A binding holds a counted reference, yet the object is
 * destroyed once that is the only one left, and the record outlives it only while handles are
 * held. The tests share one manager, so they use names of their own, release what they take and
 * compare record and destruction counts with values read at the start.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/object/handles/handle.h"
#include "core/runtime/text/string_buf.h"
#include "tests/core/object/handles/handle_test_support.h"
#include "core/object/registration/class_registration.h"
#include "tests/support/report_capture.h"

KW_REGISTER_CLASS(HandleTestThing, KW_NO_FIELDS)

using namespace Core;

namespace {
// Joins the captured reports so that a search does not depend on which of them carries the words.
std::string allText(const kwReportCapture& capture) {
  std::string text;
  for (const auto& report : capture.reports()) text += report.text + "\n";
  return text;
}
}  // namespace

TEST(Names, TextsDifferingOnlyInCaseShareOneHashAndOneRecord) {
  kwName lower("tree");
  kwName upper("TREE");
  EXPECT_EQ(lower.getHash(), upper.getHash());
  EXPECT_NE(lower.getHash(), 0u);
  EXPECT_TRUE(lower.sameAs(upper));
  // Hash 0 is kept for the null name, which is why a real text must not hash to it.
  EXPECT_EQ(kwName(nullptr).getHash(), 0u);

  kwHandle a(kwHandleName("Level.Tree"));
  kwHandle b(kwHandleName("LEVEL.tree"));
  ASSERT_FALSE(a.isNull());
  EXPECT_EQ(a.getRawData(), b.getRawData());
}

TEST(Names, HandleNameTextOperations) {
  kwHandleName name("ns.first");
  name.setFromText(kwStringRef("second"));  // no dot: only the name changes
  EXPECT_STREQ(name._namespace.getText(), "ns");
  EXPECT_STREQ(name._name.getText(), "second");
  EXPECT_TRUE(kwHandleName::isQualified("a.b"));
  EXPECT_FALSE(kwHandleName::isQualified("ab"));
  EXPECT_FALSE(kwHandleName::isQualified(nullptr));
  EXPECT_STREQ(kwHandleName(kwName(), kwName("x")).toString().c_str(), "(null).x");
  // One character over the limit for a part. The text is refused with 1 and the name keeps both of
  // its old parts.
  const std::string longPart(kwHandlePartLimit + 1, 'a');
  EXPECT_EQ(name.setFromText(kwStringRef((longPart + ".x").c_str())), 1);
  EXPECT_STREQ(name._namespace.getText(), "ns");
}

TEST(Handles, TextFormsAreInverse) {
  HandleTestThing* thing = makeThing();
  kwHandle runtime;
  runtime.assignObject(thing);
  const std::string runtimeText = runtime.toString().c_str();
  EXPECT_EQ(runtimeText.rfind("runtime.0x", 0), 0u) << runtimeText;

  // Either part may be a text or a hexadecimal number, in any mix. Printing must give back the
  // form that was parsed.
  const char* texts[] = {"world.door", "0x1234.0xabcd", "0x77.name", "space.0x9", runtimeText.c_str()};
  for (const char* text : texts) {
    kwHandle handle;
    EXPECT_EQ(handle.fromString(text), static_cast<int>(std::strlen(text)));
    ASSERT_FALSE(handle.isNull()) << text;
    EXPECT_STREQ(handle.toString().c_str(), text);
  }
  kwHandle parsed;
  parsed.fromString(runtimeText.c_str());
  // The text leads to the record already bound to the object, so a runtime name can be written out
  // and resolved again while it lives.
  EXPECT_EQ(parsed.getObject(), thing);

  for (const char* nullText : {"", "0", "(null)", "nodot", "0x0.0x0"}) {
    // Starts from a valid handle, so the check proves that text without a usable name clears it
    // rather than leaving it alone.
    kwHandle handle(kwHandleName("some.name"));
    handle.fromString(nullText);
    EXPECT_TRUE(handle.isNull()) << nullText;
  }
  EXPECT_STREQ(kwHandle().toString().c_str(), "0x0.0x0");
  runtime.release();
  parsed.release();
  thing->release();
}

TEST(Handles, NameBeforeObjectAndRetiringUnboundRecords) {
  const unsigned before = manager()->getRecordCount();
  // Asking for a name nobody has bound creates an empty record. The later add binds the object in
  // that same record, so this handle finds the lamp without being touched.
  kwHandle early(kwHandleName("level.lamp"));
  EXPECT_EQ(early.getObject(), nullptr);
  HandleTestThing* lamp = makeThing();
  kwHandle added = addNamed(lamp, "level.lamp");
  EXPECT_EQ(early.getObject(), lamp);
  EXPECT_EQ(added.getRawData(), early.getRawData());
  added.release();
  early.release();
  // With both handles gone the binding still keeps the record. This release leaves only the
  // binding's reference, so the lamp is destroyed and the record goes too.
  lamp->release();
  EXPECT_EQ(manager()->getRecordCount(), before);

  kwHandle unnamed(kwHandleName("level.nothing"));
  kwHandle::Data* first = unnamed.getRawData();
  // A record that was never bound goes with its last handle. The lookup that follows must not
  // create it again, hence the second count.
  unnamed.release();
  EXPECT_EQ(manager()->getRecordCount(), before);
  EXPECT_EQ(manager()->get(kwHandleName("level.nothing")), nullptr);
  EXPECT_EQ(manager()->getRecordCount(), before);
  (void)first;
}

// Adding binds and marks the object, so that the release of its last outside
// reference unbinds it; an invalid name binds nothing and marks nothing.
TEST(Handles, AddMarksTheObjectItBinds) {
  const int destroyed = HandleTestThing::destroyed;
  HandleTestThing* obj = makeThing();
  kwHandle none;
  manager()->add(none, obj, kwHandleName(), false);
  EXPECT_TRUE(none.isNull());
  EXPECT_FALSE(obj->hasHandle());
  kwHandle bound;
  manager()->add(bound, obj, kwHandleName("marked.thing"), false);
  ASSERT_FALSE(bound.isNull());
  EXPECT_TRUE(obj->hasHandle());
  // Unbinding clears the mark and drops the binding's reference, but the test's own reference
  // keeps the object alive to be bound again.
  EXPECT_EQ(manager()->removeObject(obj), Keel::kSuccess);
  EXPECT_FALSE(obj->hasHandle());
  manager()->add(bound, obj, kwHandleName("marked.thing"), false);
  obj->release();  // the handle's reference alone does not keep it
  EXPECT_EQ(HandleTestThing::destroyed, destroyed + 1);
  EXPECT_EQ(bound.getObject(), nullptr);
}

TEST(Handles, ReleaseOfHandleBoundObject) {
  const int destroyed = HandleTestThing::destroyed;
  // Count 2 (ours and the binding's): our release destroys it and unbinds
  // the record, which stays named while a handle is held on it.
  HandleTestThing* a = makeThing();
  kwHandle ha = addNamed(a, "obj.a");
  EXPECT_EQ(a->getRefCount(), 2u);
  a->release();
  EXPECT_EQ(HandleTestThing::destroyed, destroyed + 1);
  EXPECT_EQ(ha.getObject(), nullptr);
  EXPECT_STREQ(ha.toString().c_str(), "obj.a");

  // Count 3: one release leaves it bound.
  HandleTestThing* b = makeThing();
  kwHandle hb = addNamed(b, "obj.b");
  kwObjectAddRef(b);
  b->release();
  EXPECT_EQ(HandleTestThing::destroyed, destroyed + 1);
  EXPECT_EQ(hb.getObject(), b);
  EXPECT_TRUE(b->hasHandle());
  // The count was 2, this test's and the binding's. Only the binding's is left after this, which
  // destroys the object.
  b->release();
  EXPECT_EQ(HandleTestThing::destroyed, destroyed + 2);
  EXPECT_EQ(hb.getObject(), nullptr);
}

TEST(Handles, MoveLeavesCollapsingRedirect) {
  HandleTestThing* obj = makeThing();
  kwHandle onA = addNamed(obj, "move.a");
  // Binding the object under a second name moves it: the record of the first name becomes a
  // redirect to the new one, kept because onA still holds it.
  kwHandle onB = addNamed(obj, "move.b");
  kwHandle::Data* bRecord = onB.getRawData();
  EXPECT_TRUE(onA.getRawData()->isCollapsing());
  // Resolving through the redirect also points onA at the new record. The next two checks depend
  // on this call having happened first.
  EXPECT_EQ(onA.getObject(), obj);        // collapses
  EXPECT_EQ(onA.getRawData(), bRecord);
  EXPECT_EQ(manager()->get(kwHandleName("move.a")), nullptr);  // alias dismantled
  kwHandle forObject;
  manager()->getHandleForObject(forObject, obj);
  EXPECT_EQ(forObject.getRawData(), bRecord);

  // Without a handle held on the old name the alias goes at once.
  onA.release();
  onB.release();
  forObject.release();
  const unsigned records = manager()->getRecordCount();
  // The returned handle is dropped at the end of the statement, but the binding keeps the new
  // record alive.
  addNamed(obj, "move.c");
  EXPECT_EQ(manager()->getRecordCount(), records);  // b's record retired, c's made
  EXPECT_EQ(manager()->get(kwHandleName("move.b")), nullptr);
  EXPECT_EQ(manager()->get(kwHandleName("move.c")), obj);
  obj->release();
  EXPECT_EQ(manager()->getRecordCount(), records - 1);
}

TEST(Handles, AddWithCheckWarnsAndReplaces) {
  HandleTestThing* first = makeThing();
  HandleTestThing* second = makeThing();
  kwHandle h1 = addNamed(first, "dup.x");
  // Starts after the first add, so only reports from the duplicate are collected.
  kwReportCapture capture;
  kwHandle h2;
  manager()->add(h2, second, kwHandleName("dup.x"), true);
  EXPECT_NE(allText(capture).find("dup.x handle"), std::string::npos) << allText(capture);
  EXPECT_NE(allText(capture).find("already added."), std::string::npos);
  // The newcomer takes over the record: the first object loses its binding and mark, and h1, held
  // on that record, now finds the second. The first lives on by the test's own reference.
  EXPECT_FALSE(first->hasHandle());
  EXPECT_EQ(h1.getObject(), second);
  h1.release();
  h2.release();
  first->release();
  second->release();
}

TEST(Handles, RuntimeHandlesAndSystemNamespaces) {
  HandleTestThing* a = makeThing();
  HandleTestThing* b = makeThing();
  kwHandle ha;
  kwHandle hb;
  // Reads the number the next runtime handle will get, so the expected texts hold whatever tests
  // ran before.
  const unsigned next = manager()->getRuntimeHandleId();
  ha.assignObject(a);
  hb.assignObject(b);
  EXPECT_TRUE(a->hasHandle());
  char expected[64];
  std::snprintf(expected, sizeof(expected), "runtime.0x%x", next);
  EXPECT_STREQ(ha.toString().c_str(), expected);
  std::snprintf(expected, sizeof(expected), "runtime.0x%x", next + 1);
  EXPECT_STREQ(hb.toString().c_str(), expected);

  HandleTestThing* plain = makeThing();
  EXPECT_FALSE(manager()->isInSystemNamespace(plain));
  // The handle is the same before and after; whether the object counts as being in a system
  // namespace depends on the list at the time of the call. Removing the entry again keeps it from
  // affecting other tests.
  EXPECT_FALSE(manager()->isInSystemNamespace(a));
  manager()->addSystemNamespace(kwStringRef("runtime"));
  EXPECT_TRUE(manager()->isInSystemNamespace(a));
  manager()->removeSystemNamespace(kwStringRef("runtime"));
  EXPECT_FALSE(manager()->isInSystemNamespace(a));

  kwStackStringBuf<128> text;
  kwObjectHandleManager::appendObjectHandleText(&text, plain, "/");
  // An object without a handle gets a placeholder for both parts, joined by the given separator.
  EXPECT_STREQ(text.c_str(), "unknown/unknown");
  ha.release();
  hb.release();
  a->release();
  b->release();
  plain->release();
}

TEST(Handles, RuntimeCounterWrapIsReported) {
  kwReportCapture capture;
  const unsigned saved = manager()->getRuntimeHandleId();
  // Puts the counter where it would stand after running past its largest value.
  manager()->setRuntimeHandleId(0);
  HandleTestThing* a = makeThing();
  kwHandle out;
  manager()->addRuntime(out, a);
  EXPECT_NE(allText(capture).find("runtime handle values have overflowed!"), std::string::npos);
  EXPECT_TRUE(out.isNull());  // number 0 is no valid name
  // Without this, later runtime handles would start from low numbers and could repeat names
  // already given out.
  manager()->setRuntimeHandleId(saved);
  a->release();
}

TEST(Handles, RedirectsFollowTheirTarget) {
  HandleTestThing* obj = makeThing();
  kwHandle named = addNamed(obj, "real.one");
  kwHandle alias;
  manager()->addRedirect(alias, obj, kwHandleName("alias.c"));
  EXPECT_TRUE(alias.getRawData()->isRedirect());
  EXPECT_EQ(manager()->get(kwHandleName("alias.c")), obj);
  kwHandle moved = addNamed(obj, "real.two");
  // The object has moved to another name since the redirect was made, and the redirect still
  // reaches it.
  EXPECT_EQ(manager()->get(kwHandleName("alias.c")), obj);
  alias.release();
  // A redirect does not depend on a handle: it is still there after alias is released and goes
  // only when removed by name, so a second removal fails.
  EXPECT_EQ(manager()->removeRedirect(kwHandleName("alias.c")), Keel::kSuccess);
  EXPECT_EQ(manager()->removeRedirect(kwHandleName("alias.c")), Keel::kFailure);
  EXPECT_EQ(manager()->get(kwHandleName("alias.c")), nullptr);
  named.release();
  moved.release();
  obj->release();
}

TEST(Handles, HashCollisionsNeverResolveToTheWrongObject) {
  // Two texts with one case-insensitive FNV-1a hash (0xa1bc9a4f).
  const char* first = "glbvs";
  const char* second = "yacxa";
  // The rest proves something only if the two texts really collide.
  ASSERT_EQ(kwName(first).getHash(), kwName(second).getHash());
  std::string nameA = std::string("col.") + first;
  std::string nameB = std::string("col.") + second;
  HandleTestThing* obj = makeThing();
  kwHandle h = addNamed(obj, nameA.c_str());
  // The equal hash finds a record, but the name's text differs, so nothing is returned.
  EXPECT_EQ(manager()->get(kwHandleName(nameB.c_str())), nullptr);
  kwReportCapture capture;
  HandleTestThing* other = makeThing();
  kwHandle h2;
  manager()->add(h2, other, kwHandleName(nameB.c_str()), false);
  // A record cannot stand for two texts, so the add is refused with a report and a null handle,
  // and the first binding stays as it was.
  EXPECT_TRUE(h2.isNull());
  EXPECT_NE(allText(capture).find("shares its hashes"), std::string::npos) << allText(capture);
  EXPECT_EQ(h.getObject(), obj);
  h.release();
  obj->release();
  other->release();
}
