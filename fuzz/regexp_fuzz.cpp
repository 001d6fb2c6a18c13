// libFuzzer target: regular expressions. Input: a pattern, a zero byte, a
// subject. The pattern is compiled into a block of exactly the size the
// compiler asks for (so that a write past it is caught) and matched against
// the subject; then the same through the engine's regular-expression class
// with every match recorded, every group's text copied into small buffers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/text/regexp.h"
#include "core/runtime/text/regular_expression.h"
#include "fuzz/fuzz_engine.h"

namespace {

using namespace Core;

void quietRegexpError(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startEngine();
  kwRegularExpression::getClassMetaSafe();
  regSetErrorHandler(&quietRegexpError);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  const std::string pattern = input.substr(0, zero);
  const std::string subject = zero == std::string::npos ? std::string() : input.substr(zero + 1);

  const size_t bytes = regcompSize(pattern.c_str());
  if (bytes != 0) {
    // Exactly the size asked for, on the system heap the sanitizer watches.
    void* block = std::malloc(bytes);
    if (kwRegexp* program = regcomp(pattern.c_str(), block)) {
      if (regexec(program, subject.c_str())) {
        for (int i = 0; i < kwRegexpSlotCount; ++i) {
          const char* start = program->_startPointers[i];
          const char* end = program->_endPointers[i];
          if (start == nullptr || end == nullptr) continue;
          // Every slot lies inside the subject.
          if (start < subject.c_str() || end > subject.c_str() + subject.size() || end < start) std::abort();
        }
      }
    }
    std::free(block);
  }

  kwRegularExpression expression;
  expression._global = (size & 1) != 0;
  if (expression.compile(pattern.c_str()) != nullptr) {
    expression.match(subject.c_str());
    char small[8];
    for (int m = 0; m < expression.getMatchCount() && m < 64; ++m) {
      expression.getMatchStart(m);
      expression.getMatchLength(m);
      for (int g = 0; g < 10; ++g) {
        expression.getSubmatchStart(m, g);
        expression.getSubmatchLength(m, g);
        expression.getSubmatch(small, subject.c_str(), sizeof small, m, g);
      }
    }
    expression.isMatch(subject.c_str());
  }
  return 0;
}
