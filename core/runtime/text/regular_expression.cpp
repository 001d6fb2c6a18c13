#include "core/runtime/text/regular_expression.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/object/containers/typed_data_list.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {
void ignoreRegexpError(const char*) {}
std::once_flag gHandlerInstalled;
}  // namespace

void kwRegularExpression::onClassRegistered() { regSetErrorHandler(&ignoreRegexpError); }

kwRegularExpression::kwRegularExpression(kwMemoryPool* pool) : kwObject(pool) {
  std::call_once(gHandlerInstalled, &kwRegularExpression::onClassRegistered);
}

kwRegularExpression::~kwRegularExpression() {
  // Made through the meta object, the lists were released by the field pass
  // by now; a plainly built expression still holds those it made.
  freeProgram();
  kwObjectReleaseAndClear(_matchStartIndexList);
  kwObjectReleaseAndClear(_matchLengthList);
  kwObjectReleaseAndClear(_submatchStartIndexList);
  kwObjectReleaseAndClear(_submatchLengthList);
}

int kwRegularExpression::ensureLists() {
  kwMemoryPool* pool = getMemoryPool();
  if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdDefault);
  if (pool == nullptr) return 1;
  for (kwIntList** list : {&_matchStartIndexList, &_matchLengthList, &_submatchStartIndexList, &_submatchLengthList}) {
    if (*list != nullptr) continue;
    *list = kwIsObjectSystemActive() ? kwIntList::instantiateFromPool(pool) : kwCreateInPool<kwIntList>(pool, pool);
    if (*list == nullptr) return 1;
  }
  return 0;
}

int kwRegularExpression::getMatchCount() const {
  return _matchStartIndexList != nullptr ? _matchStartIndexList->getCount() : 0;
}
int kwRegularExpression::getMatchStart(int matchIndex) const { return (*_matchStartIndexList)[matchIndex]; }
int kwRegularExpression::getMatchLength(int matchIndex) const { return (*_matchLengthList)[matchIndex]; }
int kwRegularExpression::getSubmatchStart(int matchIndex, int groupIndex) const {
  return (*_submatchStartIndexList)[matchIndex * kwRegularExpressionGroups + groupIndex];
}
int kwRegularExpression::getSubmatchLength(int matchIndex, int groupIndex) const {
  return (*_submatchLengthList)[matchIndex * kwRegularExpressionGroups + groupIndex];
}

void kwRegularExpression::freeProgram() {
  _internalRegularExpression = nullptr;
  if (_ownProgram == nullptr) return;
  kwMemoryPool* pool = getMemoryPool();
  if (_programInSystemHeap || pool == nullptr) {
    std::free(_ownProgram);
  } else {
    pool->free(_ownProgram);
  }
  _ownProgram = nullptr;
}

void kwRegularExpression::userDeallocateFields() { freeProgram(); }

void kwRegularExpression::preWrite() {
  kwObject::preWrite();
  _internalRegularExpression = nullptr;
}

void kwRegularExpression::postWrite() {
  kwObject::postWrite();
  _internalRegularExpression = _ownProgram;
}

void kwRegularExpression::clearResults() {
  for (kwIntList* list : {_matchStartIndexList, _matchLengthList, _submatchStartIndexList, _submatchLengthList}) {
    if (list != nullptr) list->setCount(0);
  }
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
  _ownProgram = _internalRegularExpression;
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
  kwRegexp* program = this->program();
  if (program == nullptr || subject == nullptr) return nullptr;
  const char* text = subject;
  const char* end = nullptr;
  // The searches of a global match share one step budget, so that the
  // whole match, not each search, is bounded.
  long stepsLeft = kwRegexpStepBudget;
  while (regexec(program, text, &stepsLeft)) {
    recordMatch(subject);
    end = program->_endPointers[0];
    if (!_global || *end == '\0') break;
    // An empty match would be found again at the same place.
    text = end == program->_startPointers[0] ? end + 1 : end;
  }
  if (regLastMatchError() != nullptr) {
    // A search stopped on an error: the text is taken as not matching, as a
    // single search's is, and keeps no partial results.
    clearResults();
    end = nullptr;
  }
  reportMatchError();
  return end;
}

bool kwRegularExpression::isMatch(const char* text) {
  kwRegexp* program = this->program();
  if (program == nullptr || text == nullptr) return false;
  if (regexec(program, text)) return true;
  reportMatchError();
  return false;
}

// The engine's error handler ignores messages; a search that stopped on an
// error (the step budget) is reported here, so that a text taken as not
// matching for that reason does not pass unseen.
void kwRegularExpression::reportMatchError() const {
  if (const char* error = regLastMatchError()) {
    KW_REPORT_BREAK(kwReportWarning("Regular expression: %s; the text is taken as not matching.", error));
  }
}

void kwRegularExpression::recordMatch(const char* subject) {
  const kwRegexp* program = this->program();
  if (program == nullptr || ensureLists() != 0) return;
  auto record = [subject](const char* start, const char* end, kwIntList* starts, kwIntList* lengths) {
    if (start != nullptr && end != nullptr && end > start) {
      starts->append(static_cast<int>(start - subject));
      lengths->append(static_cast<int>(end - start));
    } else {
      starts->append(-1);
      lengths->append(-1);
    }
  };
  // The group lists grow first; a match counts only once its nine groups
  // are in place, and one whose lists could not grow is dropped whole, so
  // that match i always owns group entries 9i .. 9i + 8.
  const int matches = getMatchCount();
  const int groups = matches * kwRegularExpressionGroups;
  for (int g = 1; g < kwRegexpSlotCount; ++g) {
    record(program->_startPointers[g], program->_endPointers[g], _submatchStartIndexList, _submatchLengthList);
  }
  record(program->_startPointers[0], program->_endPointers[0], _matchStartIndexList, _matchLengthList);
  if (_submatchStartIndexList->getCount() != groups + kwRegularExpressionGroups ||
      _submatchLengthList->getCount() != groups + kwRegularExpressionGroups ||
      _matchStartIndexList->getCount() != matches + 1 || _matchLengthList->getCount() != matches + 1) {
    _submatchStartIndexList->setCount(groups);
    _submatchLengthList->setCount(groups);
    _matchStartIndexList->setCount(matches);
    _matchLengthList->setCount(matches);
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
