// libFuzzer target: the settings registry. Input: configuration text, then
// a zero byte, then setting paths, one per line. The text is loaded into a
// fresh registry (twice: the second load merges into the first), then every
// path is read by every getter (with and without write-back), set, found
// with creation, and its attribute names listed; a profile named by the
// first path is applied. The tree is then printed and the print loaded into
// another registry, which must take it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/io/xml/xml_document.h"
#include "core/object/containers/string_ref_list.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/string_buf.h"
#include "fuzz/fuzz_engine.h"

namespace {

using namespace Core;

std::vector<std::string> linesOf(const uint8_t* data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size && lines.size() <= 64; ++i) {
    if (data[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(static_cast<char>(data[i]));
    }
  }
  return lines;
}

std::string printed(const kwXmlDocument* document) {
  const size_t length = document->print(nullptr, 0);
  std::string text(length + 1, '\0');
  document->print(text.data(), text.size());
  text.resize(length);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (256u << 10)) return 0;
  size_t textLength = 0;
  while (textLength < size && data[textLength] != 0) ++textLength;
  const char* text = reinterpret_cast<const char*>(data);
  const std::vector<std::string> paths =
      textLength < size ? linesOf(data + textLength + 1, size - textLength - 1) : std::vector<std::string>();

  kwRegistry registry;
  if (registry.load(text, static_cast<long long>(textLength)) != 0) return 0;
  registry.load(text, static_cast<long long>(textLength));
  for (size_t i = 0; i < paths.size(); ++i) {
    const char* path = paths[i].c_str();
    const int writeBack = static_cast<int>(i & 1);
    kwStackStringBuf<64> value;
    registry.getValue(path, value, writeBack);
    kwStringRef string;
    registry.getString(path, string, writeBack);
    int number = 7;
    registry.getInt(path, number, writeBack);
    float real = 0.5f;
    registry.getFloat(path, real, writeBack);
    bool flag = true;
    registry.getBool(path, flag, writeBack);
    kwStringRefList names;
    registry.getAttributeNames(path, &names);
    kwStackStringBuf<64> attribute;
    registry.findNode(path, attribute, static_cast<int>(i % 3 == 2));
    switch (i % 4) {
      case 0: registry.setString(path, "fuzzed <&> \"text\""); break;
      case 1: registry.setInt(path, -12345); break;
      case 2: registry.setFloat(path, 1.5e-7f); break;
      default: registry.setBool(path, false); break;
    }
  }
  if (!paths.empty()) registry.applyProfile(paths[0].c_str());

  const std::string print = printed(registry.getDocument());
  kwRegistry again;
  if (!print.empty() && again.load(print.c_str(), static_cast<long long>(print.size())) != 0) {
    std::fprintf(stderr, "registry_fuzz: the printed registry does not load:\n%s\n", print.c_str());
    std::abort();
  }
  return 0;
}
