#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/io/kwb/kwb_file.h"
#include "core/io/kwb/kwb_layout.h"
#include "core/io/kwb/kwb_write_plan.h"
#include "core/io/objects/tree_walk_checks.h"
#include "core/object/fields/struct_block_adds.h"
#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/handles/name.h"
#include "core/object/meta/meta_registry.h"
#include "tests/core/io/kwb/kwb_file_fixture.h"
#include "tests/core/io/loaded_use.h"

namespace Core {

// Every field here has a file form of whole words, so a byte-swapped file
// is the native one with each word reversed.
#define KW_FIELDS_kwKWBPlanProbe(F)                                   \
  F(_a, kwIntMetaField)                                               \
  F(_b, kwFloatMetaField)                                             \
  F(_hidden, kwIntMetaField, kwNotPersistent())                       \
  F(_c, kwUnsignedIntMetaField)                                       \
  F(_label, kwStringMetaField)                                        \
  F(_alias, kwStringMetaField, kwNotCounted())                        \
  F(_narrow, kwIntPtrMetaField)                                       \
  F(_next, kwObjectRefMetaField, kwRefersTo<kwKWBPlanProbe>())        \
  F(_none, kwObjectRefMetaField, kwRefersTo<kwKWBPlanProbe>())        \
  F(_list, kwObjectRefMetaField, kwRefersTo<kwObjectList>())          \
  F(_names, kwObjectRefMetaField, kwRefersTo<kwNameList>())

class kwKWBPlanProbe : public kwObject {
  KW_CLASS(kwKWBPlanProbe, kwObject, KW_FIELDS_kwKWBPlanProbe)
 public:
  kwKWBPlanProbe() = default;
  int _a = 0;
  float _b = 0.0f;
  int _hidden = 0;
  unsigned int _c = 0;
  kwStringRef _label;
  const char* _alias = nullptr;
  intptr_t _narrow = 0;
  kwKWBPlanProbe* _next = nullptr;
  kwKWBPlanProbe* _none = nullptr;
  kwObjectList* _list = nullptr;
  kwNameList* _names = nullptr;
};

KW_REGISTER_CLASS(kwKWBPlanProbe, KW_FIELDS_kwKWBPlanProbe)

namespace {

class KWBWritePlanTest : public KWBFileTest {};

// A chain of probes; the first holds a list of the others and a list of
// names.
kwObjectDirectory* probeGraph(int count) {
  kwObjectDirectory* out = KWBFileTest::newDirectory();
  std::vector<kwKWBPlanProbe*> probes;
  for (int i = 0; i < count; ++i) {
    auto* probe = KWBFileTest::make<kwKWBPlanProbe>();
    probe->_a = -7 * i;
    probe->_b = 0.25f * static_cast<float>(i);
    probe->_hidden = 99;
    probe->_c = 0xC0DE0000u + static_cast<unsigned>(i);
    probe->_label = kwStringRef(i % 3 == 0 ? "" : (i % 3 == 1 ? "one" : "two"));
    // An uncounted text would point into the file's table once loaded.
    probe->_alias = nullptr;
    probe->_narrow = -i;
    probe->_next = i > 0 ? probes.back() : nullptr;
    kwObjectAddRef(probe->_next);
    probes.push_back(probe);
  }
  kwKWBPlanProbe* first = probes.front();
  first->_list = static_cast<kwObjectList*>(kwObjectList::getClassMetaSafe()->createInstance(nullptr));
  for (size_t i = 1; i < probes.size(); ++i) first->_list->append(probes[i]);
  first->_names = static_cast<kwNameList*>(kwNameList::getClassMetaSafe()->createInstance(nullptr));
  for (const char* text : {"alpha", "beta", "alpha"}) first->_names->append(kwName(text));
  for (kwKWBPlanProbe* probe : probes) {
    out->addObject(probe);
    kwObjectRelease(probe);
  }
  return out;
}

}  // namespace

// Plain neighbours share one copy (a field that is not stored splits
// them); counted strings and object references are looked up directly;
// kinds of their own write themselves.
TEST_F(KWBWritePlanTest, RecordPlanMergesPlainFieldsAndKeepsOtherKindsTheirOwn) {
  kwKWBWritePlan plan;
  plan.buildRecord(kwKWBPlanProbe::getClassMetaSafe());
  EXPECT_EQ(plan.copySteps(), 2);   // _a with _b, then _c
  EXPECT_EQ(plan.fastSteps(), 5);   // _label, _next, _none, _list, _names
  EXPECT_EQ(plan.fieldSteps(), 2);  // _alias (not counted), _narrow (narrowed)
  // A name element: its text's position, then its hash as it lies.
  kwMetaField* name = kwNameMetaField::getGenericMetaFieldSafe();
  ASSERT_NE(name, nullptr);
  kwKWBWritePlan element;
  element.buildElement(name);
  EXPECT_EQ(element.fastSteps(), 1);
  EXPECT_EQ(element.copySteps(), 1);
  EXPECT_EQ(element.fieldSteps(), 0);
}

// Cached string-table positions follow the table: a text inserted before
// the known ones moves them, and the cache answers their new positions.
TEST_F(KWBWritePlanTest, StringPositionsFollowATableThatMoves) {
  auto* directory = static_cast<kwDirectory*>(kwDirectory::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(directory, nullptr);
  ASSERT_NE(directory->_stringTable, nullptr);
  std::vector<kwStringRef> texts;
  for (int i = 0; i < 100; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "m%d", 1000 + i);
    texts.emplace_back(text);
  }
  kwKWBWriteLookups lookups(directory);
  const kwStringRef none;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Round 1 moves every known text one place on; round 2 asks the cache
    // only.
    if (round == 1) directory->addToStringTable(kwStringRef("a first"));
    for (const kwStringRef& text : texts) {
      const int at = lookups.stringPosition(text);
      ASSERT_GE(at, 0);
      EXPECT_EQ((*directory->_stringTable)[at].get(), text.get());
      EXPECT_EQ(at, directory->addToStringTable(text));
    }
    const int empty = lookups.stringPosition(none);
    EXPECT_EQ(empty, directory->addToStringTable(none));
  }
  kwObjectRelease(directory);
}

// Checked writes: every record and element block that a plan writes is
// written field by field as well, and the two agree, with and without
// shared entries. The swapped write (field by field only) and the planned
// one both load back.
TEST_F(KWBWritePlanTest, PlannedWritesMatchTheFieldByFieldWrite) {
  kwReportCapture capture;
  for (bool sharing : {true, false}) {
    for (bool swap : {false, true}) {
      SCOPED_TRACE(testing::Message() << "sharing " << sharing << " swap " << swap);
      kwObjectDirectory* out = probeGraph(12);
      kwKWBFile::setCheckWritePlans(true);
      const int saved = save(out, "host:/probe.kwb", {swap, sharing});
      const int checks = kwKWBFile::getWritePlanChecks();
      const int mismatches = kwKWBFile::getWritePlanMismatches();
      kwKWBFile::setCheckWritePlans(false);
      kwObjectRelease(out);
      ASSERT_EQ(saved, 0);
      EXPECT_EQ(mismatches, 0);
      // 12 records, the lists' blocks and the directory's own blocks.
      if (swap) {
        EXPECT_EQ(checks, 0);
      } else {
        EXPECT_GT(checks, 12 + 2);
      }

      kwObjectDirectory* in = load("host:/probe.kwb");
      ASSERT_NE(in, nullptr);
      ASSERT_EQ(in->getObjectCount(), 12);
      kwtestUseLoaded(in);
      kwKWBPlanProbe* first = nullptr;
      for (int i = 0; i < 12; ++i) {
        auto* probe = static_cast<kwKWBPlanProbe*>(in->getObject(i));
        ASSERT_TRUE(probe->isOfType(kwKWBPlanProbe::getClassMetaSafe()));
        EXPECT_EQ(probe->_hidden, 0);
        EXPECT_EQ(probe->_none, nullptr);
        EXPECT_EQ(probe->_a, 7 * probe->_narrow);
        EXPECT_EQ(probe->_b, -0.25f * static_cast<float>(probe->_narrow));
        EXPECT_EQ(probe->_c, 0xC0DE0000u + static_cast<unsigned>(-probe->_narrow));
        const int n = static_cast<int>(-probe->_narrow);
        EXPECT_STREQ(probe->_label.c_str(), n % 3 == 0 ? "" : (n % 3 == 1 ? "one" : "two"));
        EXPECT_EQ(probe->_alias, nullptr);
        if (n == 0) {
          first = probe;
          EXPECT_EQ(probe->_next, nullptr);
        } else {
          ASSERT_NE(probe->_next, nullptr);
          EXPECT_EQ(probe->_next->_narrow, probe->_narrow + 1);
        }
      }
      ASSERT_NE(first, nullptr);
      ASSERT_NE(first->_list, nullptr);
      ASSERT_EQ(first->_list->_count, 11);
      for (int i = 0; i < 11; ++i) EXPECT_EQ(static_cast<kwKWBPlanProbe*>(first->_list->getAt(i))->_narrow, -(i + 1));
      ASSERT_NE(first->_names, nullptr);
      ASSERT_EQ(first->_names->_count, 3);
      EXPECT_STREQ((*first->_names)[0].getString().c_str(), "alpha");
      EXPECT_STREQ((*first->_names)[1].getString().c_str(), "beta");
      EXPECT_EQ((*first->_names)[0].getHash(), (*first->_names)[2].getHash());
      kwObjectRelease(in);
    }
  }
  EXPECT_EQ(capture.count(kError), 0);
}

// The save's tree walk takes each class's fields from a plan (plain values
// skipped, objects behind references walked directly) and adds blocks of
// names with their members found once, a run of one text added once. The
// field-by-field walk with struct-by-struct adds must build the same
// entries and string table; the file saved from the plans loads back whole.
TEST_F(KWBWritePlanTest, TreeWalkPlansBuildWhatTheFieldByFieldWalkBuilds) {
  kwReportCapture capture;
  kwObjectDirectory* out = probeGraph(12);
  auto* first = static_cast<kwKWBPlanProbe*>(out->getObject(0));
  // A cycle back through the first probe, and a list that is not a root
  // object's: objects reached both ways and only one way.
  auto* last = static_cast<kwKWBPlanProbe*>(out->getObject(11));
  first->_none = last;
  kwObjectAddRef(last);
  last->_list = static_cast<kwObjectList*>(kwObjectList::getClassMetaSafe()->createInstance(nullptr));
  auto* extra = make<kwKWBPlanProbe>();
  extra->_label = kwStringRef("extra");
  extra->_narrow = -100;
  last->_list->append(extra);
  last->_list->append(first);
  kwObjectRelease(extra);
  // Runs of one text, the null name between them.
  for (const char* text : {"beta", "beta", static_cast<const char*>(nullptr), "gamma", "gamma"}) {
    first->_names->append(text != nullptr ? kwName(text) : kwName());
  }
  kwObjectList* roots = static_cast<kwObjectList*>(kwObjectList::getClassMetaSafe()->createInstance(nullptr));
  for (int i = 0; i < 12; ++i) roots->append(out->getObject(i));

  struct Built {
    std::vector<const void*> refs;
    std::vector<std::string> kinds;
    std::vector<std::string> texts;
  };
  Built built[2];
  for (int generic = 0; generic < 2; ++generic) {
    auto* directory = static_cast<kwKWBFile*>(kwKWBFile::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_NE(directory, nullptr);
    kwSetGenericTreeWalk(generic == 1);
    kwSetAddEachStruct(generic == 1);
    const int root = directory->addObjectTree(roots, "roots");
    kwSetGenericTreeWalk(false);
    kwSetAddEachStruct(false);
    EXPECT_GE(root, 0);
    for (int i = 0; i < directory->getEntryCount(); ++i) {
      kwDirEntry* entry = directory->getEntry(i);
      built[generic].refs.push_back(entry->_ref);
      built[generic].kinds.push_back(typeid(*entry).name());
    }
    for (int i = 0; i < directory->_stringTable->_count; ++i) {
      const char* text = (*directory->_stringTable)[i].get();
      built[generic].texts.push_back(text != nullptr ? text : "(null)");
    }
    kwObjectRelease(directory);
  }
  // The roots' list and its block, 13 probes, three lists with their
  // blocks.
  EXPECT_EQ(built[0].refs.size(), 2u + 13u + 6u);
  EXPECT_EQ(built[0].refs, built[1].refs);
  EXPECT_EQ(built[0].kinds, built[1].kinds);
  EXPECT_EQ(built[0].texts, built[1].texts);
  for (const char* text : {"alpha", "beta", "gamma", "extra", "one", "two", "(null)"}) {
    EXPECT_NE(std::find(built[0].texts.begin(), built[0].texts.end(), text), built[0].texts.end()) << text;
  }
  kwObjectRelease(roots);

  for (bool sharing : {true, false}) {
    SCOPED_TRACE(testing::Message() << "sharing " << sharing);
    ASSERT_EQ(save(out, "host:/walk.kwb", {false, sharing}), 0);
    kwObjectDirectory* in = load("host:/walk.kwb");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->getObjectCount(), 12);
    kwtestUseLoaded(in);
    kwKWBPlanProbe* loadedFirst = nullptr;
    kwKWBPlanProbe* loadedLast = nullptr;
    for (int i = 0; i < 12; ++i) {
      auto* probe = static_cast<kwKWBPlanProbe*>(in->getObject(i));
      if (probe->_narrow == 0) loadedFirst = probe;
      if (probe->_narrow == -11) loadedLast = probe;
    }
    ASSERT_NE(loadedFirst, nullptr);
    ASSERT_NE(loadedLast, nullptr);
    EXPECT_EQ(loadedFirst->_none, loadedLast);
    ASSERT_NE(loadedLast->_list, nullptr);
    ASSERT_EQ(loadedLast->_list->_count, 2);
    auto* loadedExtra = static_cast<kwKWBPlanProbe*>(loadedLast->_list->getAt(0));
    EXPECT_STREQ(loadedExtra->_label.c_str(), "extra");
    EXPECT_EQ(loadedExtra->_narrow, -100);
    EXPECT_EQ(loadedLast->_list->getAt(1), loadedFirst);
    ASSERT_NE(loadedFirst->_names, nullptr);
    ASSERT_EQ(loadedFirst->_names->_count, 8);
    EXPECT_STREQ((*loadedFirst->_names)[4].getString().c_str(), "beta");
    EXPECT_EQ((*loadedFirst->_names)[5].getString().get(), nullptr);
    EXPECT_STREQ((*loadedFirst->_names)[7].getString().c_str(), "gamma");
    kwObjectRelease(in);
  }
  first->_none = nullptr;
  kwObjectRelease(last);
  kwObjectRelease(out);
  EXPECT_EQ(capture.count(kError), 0);
}

}  // namespace Core
