#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "script/bindings/binding_registration.h"
#include "script/system/native_tables.h"

namespace kwtest {

// The words of a text separated by blanks.
inline std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The class's meta functions, in order, and its entry in the binding
// tables: the names script libraries bind by, by index.
// names: the expected names, separated by blanks.
inline void expectNatives(const char* className, const std::string& names) {
  SCOPED_TRACE(className);
  std::vector<std::string> expected;
  for (size_t start = 0; start < names.size();) {
    const size_t end = std::min(names.find(' ', start), names.size());
    if (end > start) expected.push_back(names.substr(start, end - start));
    start = end + 1;
  }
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
