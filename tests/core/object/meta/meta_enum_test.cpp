/*
 * Checks enums described at run time: turning text into values and back, the lists that hold the
 * enumerators, and finding or removing an enum by name. Most tests register a small enum through
 * makeEnum and then query it, with separate rules for flag enums and plain ones. Registered enums
 * go into one registry shared by the whole process, so the tests use distinct names unless a
 * shared name is the point. The last tests ask the getters of the core enums, which register their
 * enum on first use.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/core_enums.h"
#include "tests/support/object_system_environment.h"

KW_OBJECT_SYSTEM_ENVIRONMENT();

using namespace Core;

namespace {

// Both lists need the same length, because the count is taken from names alone. The arrays behind
// them last only until the caller's full expression ends, so the enum may not keep pointers to
// them.
kwMetaEnum* makeEnum(const char* name, std::initializer_list<const char*> names, std::initializer_list<int32_t> values,
                     bool flags) {
  return kwMetaEnum::registerEnum(name, names.begin(), values.begin(), static_cast<int>(names.size()), flags, nullptr);
}

std::string nameOf(kwMetaEnum* e, int32_t value) {
  kwStringRef out;
  e->getNameForValue(out, value);
  return out.c_str();
}

TEST(MetaEnum, FlagsTextParsing) {
  kwMetaEnum* colours = makeEnum("TestColours", {"RED", "GREEN", "BLUE"}, {1, 2, 4}, true);
  struct Case {
    const char* text;
    int result;
    int32_t value;
  };
  // Flag names are separated by exactly one space and their values are combined: RED BLUE is 1 | 4
  // = 5. A second space fails like an unknown name does. On failure the value holds what was read
  // so far, so RED PURPLE leaves 1 and an empty text overwrites the -1 with 0.
  const Case cases[] = {
      {"RED BLUE", 0, 5}, {"RED  BLUE", 1, 1}, {"", 1, 0}, {"RED PURPLE", 1, 1}, {"GREEN", 0, 2},
  };
  for (const Case& c : cases) {
    int32_t value = -1;
    EXPECT_EQ(colours->getValueForName(c.text, &value), c.result) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  std::string tooLong(256, 'R');
  int32_t value = 0;
  EXPECT_EQ(colours->getValueForName(tooLong.c_str(), &value), 1);
}

TEST(MetaEnum, FlagsTextPrinting) {
  kwMetaEnum* colours = makeEnum("TestColours2", {"RED", "GREEN", "BLUE"}, {1, 2, 4}, true);
  kwMetaEnum* partial = makeEnum("TestPartial", {"LOW", "BOTH"}, {1, 3}, true);
  kwMetaEnum* none = makeEnum("TestNone", {"NONE", "RED"}, {0, 1}, true);
  EXPECT_EQ(nameOf(colours, 7), "RED GREEN BLUE");
  // RED accounts for bit 1 and bit 8 has no name. The number added at the end is the whole value
  // 9, not the leftover 8.
  EXPECT_EQ(nameOf(colours, 9), "RED 9");
  EXPECT_EQ(nameOf(partial, 3), "LOW 3");  // BOTH's bits were partly taken by LOW
  // An enumerator of value 0 has no bits that could be missing, so it matches every value and NONE
  // is printed in front of RED.
  EXPECT_EQ(nameOf(none, 1), "NONE RED");
  EXPECT_EQ(nameOf(none, 0), "NONE");
}

TEST(MetaEnum, PlainEnumNamesAndNumbers) {
  kwMetaEnum* plain = makeEnum("TestPlain", {"X"}, {3}, false);
  struct Case {
    const char* text;
    int result;
    int32_t value;
  };
  // A plain enum also accepts a number in place of a name, so 12 parses although no enumerator has
  // it. Empty text succeeds as 0. A minus sign is not accepted, and after a failure the value
  // reads -1.
  const Case cases[] = {{"X", 0, 3}, {"12", 0, 12}, {"-5", 1, -1}, {"", 0, 0}, {"Y", 1, -1}};
  for (const Case& c : cases) {
    int32_t value = -1;
    EXPECT_EQ(plain->getValueForName(c.text, &value), c.result) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  EXPECT_EQ(nameOf(plain, 5), "5");
  EXPECT_EQ(nameOf(plain, 3), "X");
  EXPECT_TRUE(plain->getName(-1).isEmpty());
  EXPECT_TRUE(plain->getName(plain->getCount()).isEmpty());
  // An index out of range gives 0, which a real enumerator may also have, so callers must check
  // the index against getCount first.
  EXPECT_EQ(plain->getValue(7), 0);
  EXPECT_EQ(plain->getIndexForValue(4), -1);
}

TEST(MetaEnum, EnumeratorsLiveInTheRegisteredListsOfTheEnum) {
  // The value 7 stands at index 1 (B) and at index 3 (D). Going from value to name gives B, while
  // D still parses to 7.
  kwMetaEnum* listed = makeEnum("TestListed", {"A", "B", "C", "D", "E"}, {5, 7, 9, 7, 11}, false);
  ASSERT_NE(listed, nullptr);
  kwStringRefList* names = listed->getNames();
  kwIntList* values = listed->getValues();
  ASSERT_NE(names, nullptr);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(names->getMeta(), kwStringRefList::_classMeta);
  EXPECT_EQ(values->getMeta(), kwIntList::_classMeta);
  EXPECT_EQ(names->getCount(), 5);
  EXPECT_EQ(values->getCount(), 5);
  EXPECT_EQ(values->getCapacity(), 8);  // the list growth rule: 4, then powers of two
  EXPECT_STREQ((*names)[2].c_str(), "C");
  EXPECT_EQ((*values)[4], 11);

  // Both ways: the first name of a shared value, and names to values.
  EXPECT_EQ(listed->getIndexForValue(7), 1);
  EXPECT_STREQ(listed->getName(3).c_str(), "D");
  EXPECT_EQ(nameOf(listed, 7), "B");
  int32_t value = 0;
  EXPECT_EQ(listed->getValueForName("D", &value), 0);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(kwFindMetaEnum("TestListed"), listed);

  // The lists are registered fields of the enum class, which describes its
  // name with a field of its own.
  kwMetaObject* meta = kwMetaEnum::getClassMetaSafe();
  auto* namesField = dynamic_cast<kwObjectRefMetaField*>(meta->getMetaFieldByName("_names"));
  auto* valuesField = dynamic_cast<kwObjectRefMetaField*>(meta->getMetaFieldByName("_values"));
  ASSERT_NE(namesField, nullptr);
  ASSERT_NE(valuesField, nullptr);
  EXPECT_EQ(namesField->_metaObject, kwStringRefList::_classMeta);
  EXPECT_EQ(valuesField->_metaObject, kwIntList::_classMeta);
  kwMetaField* nameField = meta->getMetaFieldByName("_name");
  ASSERT_NE(nameField, nullptr);
  // Two field objects describe the same storage: the offsets are equal, but the enum class finds
  // its own field by name and the base class keeps finding the base one.
  EXPECT_NE(nameField, kwBaseMeta::_nameMetaField);
  EXPECT_EQ(nameField->_offset, kwBaseMeta::_nameMetaField->_offset);
  EXPECT_EQ(kwBaseMeta::_classMeta->getMetaFieldByName("_name"), kwBaseMeta::_nameMetaField);
}

TEST(MetaEnum, AnEnumWithoutEnumeratorsAnswersNothing) {
  // Null arrays are accepted here because a count of 0 leaves nothing to read from them.
  kwMetaEnum* empty = kwMetaEnum::registerEnum("TestEmpty", nullptr, nullptr, 0, false, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->getCount(), 0);
  EXPECT_TRUE(empty->getName(0).isEmpty());
  EXPECT_EQ(empty->getValue(0), 0);
  EXPECT_EQ(empty->getIndexForValue(0), -1);
  EXPECT_EQ(nameOf(empty, 4), "4");
  int32_t value = -1;
  EXPECT_EQ(empty->getValueForName("A", &value), 1);
}

TEST(MetaEnum, NegativeCountIsRefused) {
  const char* names[] = {"A"};
  const int32_t values[] = {1};
  EXPECT_EQ(kwMetaEnum::registerEnum("Bad", names, values, -1, false, nullptr), nullptr);
}

TEST(MetaEnum, RemovalMovesTheLastEnumIntoThePlace) {
  kwMetaEnum* first = makeEnum("TestRemoveFirst", {"A"}, {1}, false);
  kwMetaEnum* last = makeEnum("TestRemoveLast", {"B"}, {2}, false);
  EXPECT_EQ(kwFindMetaEnum("TestRemoveFirst"), first);
  EXPECT_EQ(kwRemoveMetaEnum(first), 0);
  EXPECT_EQ(kwFindMetaEnum("TestRemoveFirst"), nullptr);
  // The enum registered last must still be found by name after the removal has changed the
  // registry's order. Removing the first one again returns 1, since it is no longer listed.
  EXPECT_EQ(kwFindMetaEnum("TestRemoveLast"), last);
  EXPECT_EQ(kwRemoveMetaEnum(first), 1);
}

TEST(MetaEnum, RemovingTheEnumANameFindsLeavesTheOthersOfThatName) {
  ASSERT_TRUE(kwMetaRegistry::get()->hasNameTables());
  kwMetaEnum* enums[] = {makeEnum("TestShared", {"A"}, {1}, false), makeEnum("TestShared", {"B"}, {2}, false),
                         makeEnum("TestShared", {"C"}, {3}, false)};
  // Which of the three enums the name finds is left open. Each round removes whichever was found,
  // and the next lookup must give one of the others until none remains.
  for (int removed = 0; removed < 3; ++removed) {
    kwMetaEnum* found = kwFindMetaEnum("TestShared");
    ASSERT_NE(found, nullptr) << removed;
    EXPECT_TRUE(found == enums[0] || found == enums[1] || found == enums[2]);
    EXPECT_EQ(kwRemoveMetaEnum(found), 0);
    EXPECT_NE(kwFindMetaEnum("TestShared"), found);
  }
  EXPECT_EQ(kwFindMetaEnum("TestShared"), nullptr);
}

TEST(CoreEnums, GettersRegisterOnceAndNamesStayInTableOrder) {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  // The count may rise by one only if nothing earlier in the process has asked for the language
  // enum. The second getter call must return the same enum and add nothing.
  const int before = registry->getMetaEnumCount();
  kwMetaEnum* language = getCoreLanguageMetaEnum();
  EXPECT_EQ(getCoreLanguageMetaEnum(), language);
  EXPECT_EQ(registry->getMetaEnumCount(), before + 1);
  EXPECT_EQ(language->getCount(), 26);
  int32_t first = -1;
  int32_t arabic = -1;
  EXPECT_EQ(language->getValueForName("KW_CORE_LANGUAGE_FIRST", &first), 0);
  EXPECT_EQ(language->getValueForName("KW_CORE_LANGUAGE_ARABIC", &arabic), 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(arabic, 0);
  // FIRST and ARABIC are both 0, so printing 0 gives the name that comes first in the table.
  EXPECT_EQ(nameOf(language, 0), "KW_CORE_LANGUAGE_FIRST");
  EXPECT_EQ(nameOf(language, 23), "KW_CORE_LANGUAGE_TAIWANESE");
  EXPECT_EQ(getCoreDeviceMetaEnum()->getCount(), 26);
  EXPECT_EQ(nameOf(getThreadPriorityMetaEnum(), 128), "kNormal");
  // A mode never set prints as a number.
  EXPECT_EQ(nameOf(getFileModeMetaEnum(), 0), "0");
}

TEST(CoreEnums, ThreeEnumsShareTheNameState) {
  kwMetaEnum* loader = getKWZLoaderStateMetaEnum();
  kwMetaEnum* task = getArchiveBlockTaskStateMetaEnum();
  kwMetaEnum* block = getArchiveBlockStateMetaEnum();
  EXPECT_NE(loader, task);
  EXPECT_NE(task, block);
  EXPECT_EQ(loader->getCount(), 10);
  EXPECT_EQ(task->getCount(), 2);
  EXPECT_EQ(block->getCount(), 3);
  // All three enums are registered under the name State, so a lookup by name may return any of
  // them. Code that needs a particular one has to use its getter.
  kwMetaEnum* found = kwFindMetaEnum("State");
  EXPECT_TRUE(found == loader || found == task || found == block);
}

}  // namespace
