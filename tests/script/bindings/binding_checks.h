#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "script/bindings/binding_registration.h"
#include "script/system/native_tables.h"
#include "tests/support/words.h"

namespace kwtest {

// The class's meta functions, in order, and its entry in the binding
// tables: the names script libraries bind by, by index.
// names: the expected names, separated by blanks.
inline void expectNatives(const char* className, const std::string& names) {
  SCOPED_TRACE(className);
  const std::vector<std::string> expected = split(names);
  Core::kwMetaObject* meta = Core::kwFindMetaObject(className);
  ASSERT_NE(meta, nullptr);
  const DotNet::NativeTable* table = DotNet::findBindingNativeTable(className);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(meta->getMetaFunctionCount(), static_cast<int>(expected.size()));
  ASSERT_EQ(table->count, static_cast<int>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(meta->getMetaFunctionByIndex(static_cast<int>(i))->_functionName.c_str(), expected[i]) << i;
    EXPECT_EQ(table->entries[i].name, expected[i]) << i;
  }
}

}  // namespace kwtest
