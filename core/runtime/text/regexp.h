#pragma once

#include <cstddef>

// A small regular-expression engine: patterns are compiled into a compact
// node program and matched by backtracking.
//
// Syntax: branches separated by "|"; a branch is a sequence of pieces; a
// piece is an atom optionally followed by "*", "+" or "?"; an atom is a
// group "( )", ".", "^", "$", "\c" (c literally), a bracket list "[...]" or
// "[^...]" with "a-z" ranges, or any other character. There is no counted
// repetition, no named class and no back-reference. The earliest match in
// the subject wins; from there alternatives are tried left to right and
// repetitions take as much as they can first, giving back one character at a
// time.
//
// Compiled program, one block:
//   10 match-start and 10 match-end pointers (slot 0 the whole match, 1-9
//   the groups in the order of their opening parenthesis), the first
//   character every match begins with ('\0' when not known), the anchored
//   flag (the pattern begins with "^"), the longest literal every match
//   contains (null when not worth testing) and its length, then the program:
//   the magic byte 0x9C followed by nodes.
// Node: [op: 1 byte][next: 2 bytes, big-endian distance to the next node,
//   backwards for BACK, 0 for none][operand]. Literal and bracket operands
//   are NUL-terminated texts; BRANCH, STAR and PLUS have the node they apply
//   to as operand. The program stays below 32767 bytes, so every distance
//   fits the 2 bytes.
//
// Errors go to the installed error handler (regSetErrorHandler) and make
// compiling or matching fail. Compiling takes no shared state, so patterns
// can be compiled on any thread; a program holds the pointers of its last
// match, so one program is matched by one thread at a time.

namespace Core {

constexpr int kwRegexpSlotCount = 10;               // whole match + 9 groups
constexpr unsigned char kwRegexpMagic = 0x9C;
constexpr size_t kwRegexpProgramLimit = 32767;      // program bytes stay below this
constexpr int kwRegexpMatchDepthLimit = 4000;        // nested node calls of one match
// Steps one regexec, or one global match made of several, may take (nodes visited, characters scanned by a
// repetition and given back by it, over every start position). Backtracking
// can take time exponential in the subject's length ("(.+.)+A" on thirty
// characters, or many ".*" in a row): past the budget the match fails with
// the error "regexp match exceeded its step budget" instead of running on.
constexpr long kwRegexpStepBudget = 10'000'000;

struct kwRegexp {
  const char* _startPointers[kwRegexpSlotCount];  // null when the slot took no part
  const char* _endPointers[kwRegexpSlotCount];
  char _firstCharacter;  // every match starts with it; '\0' when unknown
  char _anchored;        // 1: matches only at the start of the subject
  const char* _mustText;  // a literal every match contains (into the program), or null
  int _mustLength;
  unsigned char _program[1];  // the program runs on past the end of the struct
};

constexpr size_t kwRegexpHeaderSize = offsetof(kwRegexp, _program);

// Bytes of the compiled form of the pattern (header and program); 0 when the
// pattern has an error (which is reported).
size_t regcompSize(const char* pattern);

// Compiles into buffer, which must hold regcompSize(pattern) bytes; with a
// null buffer the program is allocated with malloc (free it with free).
// Returns the program, or null on error.
kwRegexp* regcomp(const char* pattern, void* buffer);

// Finds the first match in the subject and fills the start and end pointers.
// Each start position is tried from the first (only the first when the
// pattern is anchored); "^" matches at the subject's first character.
bool regexec(kwRegexp* program, const char* subject);

// regexec with a step budget shared by several searches (the searches of a
// global match): the steps taken are subtracted from *stepsLeft, and once it
// is spent the search fails with the step-budget error, as a single regexec
// does past kwRegexpStepBudget.
bool regexec(kwRegexp* program, const char* subject, long* stepsLeft);

using kwRegexpErrorHandler = void (*)(const char* message);

// Passes the message to the installed handler; without one, writes
// "regexp(3): <message>" to standard error and ends the program (status 1).
void regerror(const char* message);

// Installs the handler (null restores the default); safe from any thread.
void regSetErrorHandler(kwRegexpErrorHandler handler);

// The error the calling thread's last regexec reported, or null when it
// reported none (a plain "no match").
const char* regLastMatchError();

}  // namespace Core
