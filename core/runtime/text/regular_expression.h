#pragma once

#include <cstddef>

#include "core/object/meta/object.h"
#include "core/runtime/text/regexp.h"
#include "core/object/registration/class_registration_macros.h"

// A compiled regular expression with the results of its last match.
//
// Results are kept per match as start index (into the subject) and length,
// and per match nine entries for groups 1-9. A group that took no part or
// matched the empty text is recorded as -1/-1, and so is an empty whole
// match.
//
// The four result lists are kwIntList objects. An expression made through
// its meta object gets them from its constructed fields; one built with the
// plain constructor (a local in a search loop) makes them on its first
// recorded match, in its pool or the Default pool, and releases them when it
// goes. Without any pool no result can be recorded (match still answers).
// The program comes from the object's pool (the system heap while no pool is
// bound).

namespace Core {

class kwIntList;

#define KW_FIELDS_kwRegularExpression(F)                                                     \
  F(_global, kwBoolMetaField)                                                                \
  F(_internalRegularExpression, kwRawRefMetaField)                                           \
  F(_matchStartIndexList, kwObjectRefMetaField, kwRefersTo<kwIntList>(), kwConstruct())      \
  F(_matchLengthList, kwObjectRefMetaField, kwRefersTo<kwIntList>(), kwConstruct())          \
  F(_submatchStartIndexList, kwObjectRefMetaField, kwRefersTo<kwIntList>(), kwConstruct())   \
  F(_submatchLengthList, kwObjectRefMetaField, kwRefersTo<kwIntList>(), kwConstruct())

constexpr int kwRegularExpressionGroups = kwRegexpSlotCount - 1;  // 9

class kwRegularExpression : public kwObject {
  KW_CLASS(kwRegularExpression, kwObject, KW_FIELDS_kwRegularExpression)
 public:
  explicit kwRegularExpression(kwMemoryPool* pool = nullptr);
  ~kwRegularExpression() override;

  // Installs the error handler that drops regexp messages, so that errors
  // only make compile and match fail. Runs when the class finishes its
  // registration (and when the first plainly built instance is made).
  static void onClassRegistered();

  // Clears the results, frees the previous program and compiles the pattern
  // (null: no program). Returns the program, or null on error.
  virtual kwRegexp* compile(const char* pattern);

  // Clears the results and finds the first match, or with _global every
  // match: after a match the search goes on from its end while text
  // remains; after an empty match it goes on from the next character, so the
  // search always ends. Each search restarts "^" at its first character.
  // Returns the end of the last match, or null when nothing matched.
  const char* match(const char* subject);

  // True when a program exists and the text contains a match; records
  // nothing.
  bool isMatch(const char* text);

  // Appends the program's last match to the result lists.
  void recordMatch(const char* subject);

  // Copies group (groupIndex 0-8 for groups 1-9) of match matchIndex from the
  // subject into buffer, cut to bufferSize - 1 characters; an unset group
  // gives the empty text. 1 for a null or empty buffer or an index out of
  // range (the buffer then holds the empty text when it can).
  int getSubmatch(char* buffer, const char* subject, size_t bufferSize, int matchIndex, int groupIndex) const;

  void clearResults();

  int getMatchCount() const;
  // Indexes below getMatchCount (and groups 0-8).
  int getMatchStart(int matchIndex) const;
  int getMatchLength(int matchIndex) const;
  int getSubmatchStart(int matchIndex, int groupIndex) const;
  int getSubmatchLength(int matchIndex, int groupIndex) const;

  void userDeallocateFields() override;

 private:
  void freeProgram();
  // Makes the result lists that are missing; 1 when one cannot be had.
  int ensureLists();
  // Reports the error that stopped the last search, when one did.
  void reportMatchError() const;

 public:
  // Registered fields, in order.
  bool _global = false;
  kwRegexp* _internalRegularExpression = nullptr;
  kwIntList* _matchStartIndexList = nullptr;     // per match
  kwIntList* _matchLengthList = nullptr;         // per match
  kwIntList* _submatchStartIndexList = nullptr;  // per match, groups 1-9
  kwIntList* _submatchLengthList = nullptr;      // per match, groups 1-9

 private:
  bool _programInSystemHeap = false;  // no pool was bound when it was made
  // The program this object compiled. `_internalRegularExpression` is a
  // registered field, so copies and object files can put any pointer there
  // (another object's program, an object of the file): only the program
  // this object made is ever run or freed.
  kwRegexp* _ownProgram = nullptr;
  kwRegexp* program() const {
    return _internalRegularExpression == _ownProgram ? _ownProgram : nullptr;
  }

 public:
  // A write sees no program (it is not an object of any file); the program
  // comes back when the write is done.
  void preWrite() override;
  void postWrite() override;
};

}  // namespace Core
