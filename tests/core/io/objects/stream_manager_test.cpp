/*
 * Loads small fake files from "ram:" through the stream manager and checks that load counts,
 * reference counts and object handles move together. A load raises the directory's load count and
 * also gives the caller a reference; unload lowers the first, release drops the second. The tests
 * unload before they release, so a directory the manager has dropped can still be inspected.
 * findByPath hands out a reference too, while the results of findByName and byHandle are only
 * compared and not released.
 */
#include <gtest/gtest.h>

#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "tests/core/io/objects/object_file_fixture.h"
#include "tests/support/report_capture.h"

namespace Core {
namespace {

using StreamManager = ObjectFileTest;

// Resolves "namespace.name" through the handle manager. Null means that no such handle is
// registered, which is how the tests see that an unload took the handles away or that a read has
// not ended yet.
kwObject* byHandle(const char* text) {
  return kwObjectHandleManager::getInstance()->get(kwHandleName(text));
}

TEST_F(StreamManager, LoadsAreCountedAndTheLastUnloadRemovesTheDirectory) {
  addFile("ram:/levels/town.fak", "object well\nobject Gate\n");
  kwObjectDirectory* first = manager->load("ram:/levels/town.fak", kBlocking, nullptr);
  ASSERT_NE(first, nullptr);
  // The counter is a static of the loader class, so the test compares with a snapshot taken after
  // the first load, not with a fixed number.
  const int reads = kwFakeLoader::reads;
  kwObjectDirectory* second = manager->load("ram:/levels/town.fak", kBlocking, nullptr);
  EXPECT_EQ(second, first);
  EXPECT_EQ(kwFakeLoader::reads, reads);  // not read again
  EXPECT_EQ(first->_loadCount, 2);
  EXPECT_STREQ(first->getName().getText(), "town");
  // This gives back the second load's reference but not its load: the count stays 2 until the
  // unloads below.
  second->release();

  // Handles: the directory's name is the namespace; names ignore case.
  kwObject* gate = first->getObjectByName("gate");
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(byHandle("town.Gate"), gate);

  // Path lookup ignores case in the device, the folders and the file name alike.
  kwObjectDirectory* found = manager->findByPath("RAM:/LEVELS/Town.FAK");
  EXPECT_EQ(found, first);
  kwObjectRelease(found);

  // The first unload only takes the count from 2 to 1, so the name still resolves; the second
  // reaches 0 and removes the directory with its handles.
  manager->unload(first);
  EXPECT_EQ(first->_loadCount, 1);
  EXPECT_EQ(manager->findByName("town"), first);
  manager->unload(first);
  EXPECT_EQ(manager->findByName("town"), nullptr);
  EXPECT_EQ(manager->findByPath("ram:/levels/town.fak"), nullptr);
  EXPECT_EQ(byHandle("town.Gate"), nullptr);
  EXPECT_EQ(first->getObjectCount(), 0);
  EXPECT_EQ(first->getRefCount(), 1u);  // only the caller's reference is left
  first->release();
  // A path that is no longer loaded gives 1; a successful unload by path gives 0.
  EXPECT_EQ(manager->unloadByPath("ram:/levels/town.fak"), 1);
}

// Files of one name in two folders are two directories sharing the name's
// namespace; the name stays with one still loaded. One file takes one name.
TEST_F(StreamManager, FilesOfOneNameInTwoFoldersAreTwoDirectories) {
  addFile("ram:/one/shared.fak", "object a\n");
  addFile("ram:/two/shared.fak", "object b\n");
  kwReportCapture capture;
  kwObjectDirectory* one = manager->load("ram:/one/shared.fak", kBlocking, nullptr);
  kwObjectDirectory* two = manager->load("ram:/two/shared.fak", kBlocking, nullptr);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_NE(two, one);
  EXPECT_EQ(manager->getDirectoryCount(), 2);
  EXPECT_EQ(byHandle("shared.a"), one->getObjectByName("a"));
  EXPECT_EQ(byHandle("shared.b"), two->getObjectByName("b"));
  kwObjectDirectory* again = manager->load("ram:/two/shared.fak", kBlocking, nullptr);
  EXPECT_EQ(again, two);
  EXPECT_EQ(two->_loadCount, 2);
  // The same file under a second name is refused.
  EXPECT_EQ(manager->loadWithName("ram:/one/shared.fak", "alias", kBlocking, nullptr), nullptr);
  EXPECT_EQ(one->_loadCount, 1);
  // The capture was opened before the loads, so this also covers the refused alias: it yields null
  // without reporting an error.
  EXPECT_EQ(capture.count(kError), 0);

  // While both are loaded, the shared name answers with the one loaded first. Only the handles of
  // the unloaded directory go; those of the other keep resolving in the same namespace.
  EXPECT_EQ(manager->findByName("shared"), one);
  manager->unload(one);
  EXPECT_EQ(manager->findByName("shared"), two);
  EXPECT_EQ(byHandle("shared.a"), nullptr);
  EXPECT_EQ(byHandle("shared.b"), two->getObjectByName("b"));
  EXPECT_EQ(manager->getDirectoryCount(), 1);
  // Two unloads, because `two` was loaded a second time through `again`.
  manager->unload(two);
  manager->unload(two);
  EXPECT_EQ(manager->findByName("shared"), nullptr);
  EXPECT_EQ(manager->getDirectoryCount(), 0);
  // `again` and `two` are the same pointer, but each load gave a reference of its own, so it is
  // released twice.
  for (kwObjectDirectory* d : {one, two, again}) d->release();
}

// A path names its file through the newest device that covers it, so the
// engine path of one file changes when a device is added: the file is
// still known by its native path.
TEST_F(StreamManager, OneFileReachedThroughTwoDevicesIsOneDirectory) {
  addFile("ram:/levels/town.fak", "object well\n");
  kwReportCapture capture;
  kwObjectDirectory* first = manager->load("ram:/levels/town.fak", kBlocking, nullptr);
  ASSERT_NE(first, nullptr);
  // The second device is added only after the first load, so that load could only have known the
  // file by its "ram:" path.
  ASSERT_EQ(context->addVirtualDevice("ram:", "mirror:"), 0);
  kwObjectDirectory* second = manager->load("mirror:/levels/town.fak", kBlocking, nullptr);
  kwObjectDirectory* third = manager->load("ram:/levels/town.fak", kBlocking, nullptr);
  EXPECT_EQ(second, first);
  EXPECT_EQ(third, first);
  // Three loads through two paths add up on one directory: 1, then 2, then 3.
  EXPECT_EQ(first->_loadCount, 3);
  EXPECT_EQ(manager->getDirectoryCount(), 1);
  EXPECT_EQ(capture.count(kError), 0);
  // Found and unloaded by either path.
  for (const char* path : {"ram:/levels/town.fak", "mirror:/levels/town.fak"}) {
    kwObjectDirectory* found = manager->findByPath(path);
    EXPECT_EQ(found, first) << path;
    kwObjectRelease(found);
  }
  EXPECT_EQ(manager->unloadByPath("mirror:/levels/town.fak"), 0);
  EXPECT_EQ(first->_loadCount, 2);
  for (kwObjectDirectory* d : {second, third}) {
    if (d == nullptr) continue;
    if (d == third) {
      kwObjectRelease(d);
      continue;
    }
    manager->unload(d);
    kwObjectRelease(d);
  }
  manager->unload(first);
  first->release();
}

TEST_F(StreamManager, AFailedReadRegistersNothing) {
  // The failure comes after an object has been read, so a directory with partial content exists at
  // that point and must still not be registered.
  addFile("ram:/bad.fak", "object a\nfail\n");
  EXPECT_EQ(manager->load("ram:/bad.fak", kBlocking, nullptr), nullptr);
  EXPECT_EQ(manager->getDirectoryCount(), 0);
  EXPECT_EQ(manager->findByPath("ram:/bad.fak"), nullptr);
  EXPECT_EQ(manager->load("ram:/missing.fak", kBlocking, nullptr), nullptr);
}

TEST_F(StreamManager, DependenciesGainALoadPerTopLevelLoadAndLeaveWithTheirDependent) {
  addFile("ram:/b.fak", "object thing\n");
  // `b.thing` joins the namespace that ram:/b.fak gets from its file name with the object's name.
  // The `depends` line stands first, and loading a.fak alone is enough to bring b.fak in.
  addFile("ram:/a.fak", "depends ram:/b.fak\nobject user\nref user b.thing\n");
  kwObjectDirectory* a = manager->load("ram:/a.fak", kBlocking, nullptr);
  ASSERT_NE(a, nullptr);
  // The lookup adds a reference but no load, so the count is still the 1 that came from a.fak.
  // This reference also keeps `b` readable after the manager lets it go.
  kwObjectDirectory* b = manager->findByPath("ram:/b.fak");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->_loadCount, 1);
  kwTestThing* user = static_cast<kwTestThing*>(a->getObjectByName("user"));
  EXPECT_EQ(user->_target, b->getObjectByName("thing"));

  kwObjectDirectory* again = manager->load("ram:/a.fak", kBlocking, nullptr);
  EXPECT_EQ(again, a);
  again->release();
  EXPECT_EQ(a->_loadCount, 2);
  EXPECT_EQ(b->_loadCount, 2);

  // Counts of a and b through the test: 1/1 after the first load, 2/2 after the second, 1/1 here
  // and 0/0 after the next unload. The test never unloads b itself.
  manager->unload(a);
  EXPECT_EQ(b->_loadCount, 1);
  manager->unload(a);
  EXPECT_EQ(manager->findByName("a"), nullptr);
  EXPECT_EQ(manager->findByName("b"), nullptr);
  EXPECT_EQ(b->_loadCount, 0);
  b->release();
  a->release();
}

TEST_F(StreamManager, MutualDependenciesAreCountedOncePerTopLevelLoad) {
  addFile("ram:/p.fak", "object p\n");
  addFile("ram:/q.fak", "object q\n");
  kwObjectDirectory* p = manager->load("ram:/p.fak", kBlocking, nullptr);
  kwObjectDirectory* q = manager->load("ram:/q.fak", kBlocking, nullptr);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(q, nullptr);
  // The cycle is made by hand once both directories have a count of 1. The next load of p reaches
  // q and, through q, p again; each must still gain exactly one, giving 2 and 2.
  p->addDependency(q);
  q->addDependency(p);
  kwObjectDirectory* again = manager->load("ram:/p.fak", kBlocking, nullptr);
  EXPECT_EQ(p->_loadCount, 2);
  EXPECT_EQ(q->_loadCount, 2);
  kwObjectRelease(again);
  // Break the cycle before the unloads so that both directories go.
  p->_dependencies.releaseAll();
  q->_dependencies.releaseAll();
  // With the dependencies gone, unloading p no longer reaches q, so each directory needs two
  // unloads of its own.
  manager->unload(p);
  manager->unload(p);
  manager->unload(q);
  manager->unload(q);
  EXPECT_EQ(manager->getDirectoryCount(), 0);
  p->release();
  q->release();
}

TEST_F(StreamManager, AsynchronousLoadsFinishOnePerUpdateNewestFirst) {
  addFile("ram:/slow.fak", "object s\nasync 2\n");
  addFile("ram:/late.fak", "object l\nasync 1\n");
  kwObjectDirectory* slow = manager->load("ram:/slow.fak", kNonBlocking, nullptr);
  kwObjectDirectory* late = manager->load("ram:/late.fak", kNonBlocking, nullptr);
  ASSERT_NE(slow, nullptr);
  ASSERT_NE(late, nullptr);
  EXPECT_TRUE(slow->isLoading());
  EXPECT_EQ(manager->getPendingCount(), 2);
  EXPECT_EQ(byHandle("slow.s"), nullptr);  // no handles before the read ends

  // A load while loading returns the directory at once and is counted later.
  kwObjectDirectory* queued = manager->load("ram:/slow.fak", kNonBlocking, nullptr);
  EXPECT_EQ(queued, slow);
  EXPECT_EQ(slow->_loadCount, 1);
  // Two different queues: getPendingCount tells the reads still running (2), getPendingLoadCount
  // the repeated loads waiting to be counted (1).
  EXPECT_EQ(manager->getPendingLoadCount(), 1);

  // Each update advances one read by one step. "late" needs one and ends here; "slow" takes the
  // next two. The result is true while a read is still pending, so the three calls give true,
  // true, false.
  EXPECT_TRUE(manager->updatePending(false));  // "late" ends first (newest)
  EXPECT_FALSE(late->isLoading());
  EXPECT_TRUE(slow->isLoading());
  EXPECT_EQ(byHandle("late.l"), late->getObjectByName("l"));

  EXPECT_TRUE(manager->updatePending(false));  // "slow" needs two steps
  EXPECT_TRUE(slow->isLoading());
  EXPECT_EQ(slow->_loadCount, 1);
  EXPECT_FALSE(manager->updatePending(false));
  EXPECT_FALSE(slow->isLoading());
  // The queued load is counted once the read ends, taking the count from 1 to 2; hence the two
  // unloads of `slow` below.
  EXPECT_EQ(slow->_loadCount, 2);
  EXPECT_EQ(manager->getPendingLoadCount(), 0);
  EXPECT_EQ(byHandle("slow.s"), slow->getObjectByName("s"));

  kwObjectRelease(queued);
  manager->unload(slow);
  manager->unload(slow);
  manager->unload(late);
  EXPECT_EQ(manager->getDirectoryCount(), 0);
  slow->release();
  late->release();
}

TEST_F(StreamManager, ReloadReadsInPlaceAndRebuildsTheHandles) {
  addFile("ram:/r.fak", "object one\n");
  kwObjectDirectory* r = manager->load("ram:/r.fak", kBlocking, nullptr);
  ASSERT_NE(r, nullptr);
  kwObject* before = byHandle("r.one");
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(manager->reload("ram:/r.fak", kBlocking, nullptr), r);
  // A reload is not another load: the count stays 1 and one unload is still enough.
  EXPECT_EQ(r->_loadCount, 1);
  kwObject* after = byHandle("r.one");
  EXPECT_NE(after, nullptr);
  // The handle must lead to the object the directory holds now. `before` is not used after the
  // reload, since the object it pointed to may be gone.
  EXPECT_EQ(after, r->getObjectByName("one"));
  // A path that was never loaded, and has no file either, gives null.
  EXPECT_EQ(manager->reload("ram:/unknown.fak", kBlocking, nullptr), nullptr);
  manager->unload(r);
  r->release();
}

}  // namespace
}  // namespace Core
