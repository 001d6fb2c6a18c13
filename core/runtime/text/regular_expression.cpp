#include "core/runtime/text/regular_expression.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/runtime/memory/memory_pool.h"

namespace Core {

namespace {
void ignoreRegexpError(const char*) {}
std::once_flag gHandlerInstalled;
}  // namespace

void kwRegularExpression::onClassRegistered() { regSetErrorHandler(&ignoreRegexpError); }

kwRegularExpression::kwRegularExpression(kwMemoryPool* pool)
    : kwObject(pool),
      _matchStartIndexList(pool),
      _matchLengthList(pool),
      _submatchStartIndexList(pool),
      _submatchLengthList(pool) {
  std::call_once(gHandlerInstalled, &kwRegularExpression::onClassRegistered);
}

kwRegularExpression::~kwRegularExpression() { freeProgram(); }

void kwRegularExpression::freeProgram() {
  if (_internalRegularExpression == nullptr) return;
  kwMemoryPool* pool = getMemoryPool();
  if (_programInSystemHeap || pool == nullptr) {
    std::free(_internalRegularExpression);
  } else {
    pool->free(_internalRegularExpression);
  }
  _internalRegularExpression = nullptr;
}

void kwRegularExpression::userDeallocateFields() { freeProgram(); }

void kwRegularExpression::clearResults() {
  _matchStartIndexList.clear();
  _matchLengthList.clear();
  _submatchStartIndexList.clear();
  _submatchLengthList.clear();
}

kwRegexp* kwRegularExpression::compile(const char* pattern) {
  clearResults();
  freeProgram();
  if (pattern == nullptr) return nullptr;
  const size_t size = regcompSize(pattern);
  if (size == 0) return nullptr;
  kwMemoryPool* pool = getMemoryPool();
  void* block = pool != nullptr ? pool->allocateAligned(size, alignof(kwRegexp)) : std::malloc(size);
  if (block == nullptr) return nullptr;
  _programInSystemHeap = pool == nullptr;
  _internalRegularExpression = regcomp(pattern, block);
  if (_internalRegularExpression == nullptr) {
    if (pool != nullptr) {
      pool->free(block);
    } else {
      std::free(block);
    }
  }
  return _internalRegularExpression;
}

const char* kwRegularExpression::match(const char* subject) {
  clearResults();
  kwRegexp* program = _internalRegularExpression;
  if (program == nullptr || subject == nullptr) return nullptr;
  const char* text = subject;
  const char* end = nullptr;
  while (regexec(program, text)) {
    recordMatch(subject);
    end = program->_endPointers[0];
    if (!_global || *end == '\0') break;
    // An empty match would be found again at the same place.
    text = end == program->_startPointers[0] ? end + 1 : end;
  }
  return end;
}

bool kwRegularExpression::isMatch(const char* text) {
  return _internalRegularExpression != nullptr && text != nullptr && regexec(_internalRegularExpression, text);
}

void kwRegularExpression::recordMatch(const char* subject) {
  const kwRegexp* program = _internalRegularExpression;
  auto record = [subject](const char* start, const char* end, kwInterimPlainList<int>& starts,
                          kwInterimPlainList<int>& lengths) {
    if (start != nullptr && end != nullptr && end > start) {
      starts.append(static_cast<int>(start - subject));
      lengths.append(static_cast<int>(end - start));
    } else {
      starts.append(-1);
      lengths.append(-1);
    }
  };
  record(program->_startPointers[0], program->_endPointers[0], _matchStartIndexList, _matchLengthList);
  for (int g = 1; g < kwRegexpSlotCount; ++g) {
    record(program->_startPointers[g], program->_endPointers[g], _submatchStartIndexList, _submatchLengthList);
  }
}

int kwRegularExpression::getSubmatch(char* buffer, const char* subject, size_t bufferSize, int matchIndex,
                                     int groupIndex) const {
  if (buffer == nullptr || bufferSize == 0) return 1;
  buffer[0] = '\0';
  if (subject == nullptr || matchIndex < 0 || matchIndex >= getMatchCount() || groupIndex < 0 ||
      groupIndex >= kwRegularExpressionGroups) {
    return 1;
  }
  const int start = getSubmatchStart(matchIndex, groupIndex);
  if (start < 0) return 0;
  size_t length = static_cast<size_t>(getSubmatchLength(matchIndex, groupIndex));
  if (length > bufferSize - 1) length = bufferSize - 1;
  std::memcpy(buffer, subject + start, length);
  buffer[length] = '\0';
  return 0;
}

}  // namespace Core
