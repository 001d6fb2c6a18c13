#include "core/runtime/text/regexp.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Core {

namespace {

// Node operations.
enum : unsigned char {
  kEnd = 0,       // end of the program: success
  kBol = 1,       // the empty text at the start of the subject
  kEol = 2,       // the empty text at its end
  kAny = 3,       // any one character
  kAnyOf = 4,     // one character of the operand text
  kAnyBut = 5,    // one character not in the operand text
  kBranch = 6,    // try the operand node; on failure the next branch
  kBack = 7,      // no-op whose next points backwards (loops)
  kExactly = 8,   // the operand text
  kNothing = 9,   // the empty text
  kStar = 10,     // the simple operand node zero or more times, greedy
  kPlus = 11,     // the simple operand node one or more times, greedy
  kOpen = 20,     // kOpen + n: group n starts here (1-9)
  kClose = 30,    // kClose + n: group n ends here
};

constexpr size_t kNodeSize = 3;

// Compile flags of a parsed piece of pattern.
constexpr int kWorst = 0;     // may match the empty text, not simple
constexpr int kHasWidth = 1;  // never matches the empty text
constexpr int kSimple = 2;    // one character wide: can go under STAR or PLUS
constexpr int kStartsWithRepeat = 4;  // begins with a * or ? piece

constexpr const char* kMetaCharacters = "^$.[()|?*+\\";

bool isRepeat(char c) { return c == '*' || c == '+' || c == '?'; }

void defaultErrorHandler(const char* message) {
  std::fprintf(stderr, "regexp(3): %s\n", message);
  std::exit(1);
}

std::atomic<kwRegexpErrorHandler> gErrorHandler{nullptr};

// Node access on a finished program.
unsigned char opOf(const unsigned char* p) { return p[0]; }
const unsigned char* operandOf(const unsigned char* p) { return p + kNodeSize; }
const char* textOperandOf(const unsigned char* p) { return reinterpret_cast<const char*>(p + kNodeSize); }
const unsigned char* nextOf(const unsigned char* p) {
  const unsigned offset = (static_cast<unsigned>(p[1]) << 8) | p[2];
  if (offset == 0) return nullptr;
  return opOf(p) == kBack ? p - offset : p + offset;
}

// The compiler runs twice over the pattern: first only counting the bytes
// the program needs (nodes are then positions with no bytes behind them, so
// linking does nothing), then writing them into a block of that size.
// Positions are byte offsets in the program; kNone is "no node".
class kwRegexpCompiler {
 public:
  static constexpr size_t kNone = SIZE_MAX;

  kwRegexpCompiler(const char* pattern, unsigned char* code) : _parse(pattern), _code(code) {}

  // The whole pattern; false after a reported error.
  bool compile(int* flags) {
    emit(kwRegexpMagic);
    return parseAlternation(false, flags) != kNone;
  }
  size_t getSize() const { return _size; }

 private:
  size_t fail(const char* message) {
    regerror(message);
    return kNone;
  }

  void emit(unsigned char c) {
    if (_code != nullptr) _code[_size] = c;
    ++_size;
  }
  size_t node(unsigned char op) {
    const size_t at = _size;
    emit(op);
    emit(0);
    emit(0);
    return at;
  }
  // Puts a node in front of the operand that starts at position at.
  void insertNode(unsigned char op, size_t at) {
    if (_code != nullptr) {
      std::memmove(_code + at + kNodeSize, _code + at, _size - at);
      _code[at] = op;
      _code[at + 1] = 0;
      _code[at + 2] = 0;
    }
    _size += kNodeSize;
  }
  size_t nextPosition(size_t p) const {
    const unsigned offset = (static_cast<unsigned>(_code[p + 1]) << 8) | _code[p + 2];
    if (offset == 0) return kNone;
    return _code[p] == kBack ? p - offset : p + offset;
  }
  // Sets the next of the last node in the chain that starts at p.
  void linkTail(size_t p, size_t target) {
    if (_code == nullptr) return;
    size_t scan = p;
    for (size_t t = nextPosition(scan); t != kNone; t = nextPosition(scan)) scan = t;
    const size_t offset = _code[scan] == kBack ? scan - target : target - scan;
    _code[scan + 1] = static_cast<unsigned char>(offset >> 8);
    _code[scan + 2] = static_cast<unsigned char>(offset);
  }
  // linkTail on the operand of a BRANCH node; nothing for other nodes.
  void linkOperandTail(size_t p, size_t target) {
    if (_code == nullptr || p == kNone || _code[p] != kBranch) return;
    linkTail(p + kNodeSize, target);
  }

  // alternation: branch ("|" branch)*, in a group when parenthesised.
  size_t parseAlternation(bool parenthesised, int* flags) {
    *flags = kHasWidth;
    size_t result = kNone;
    int group = 0;
    if (parenthesised) {
      if (_groupCount >= kwRegexpSlotCount) return fail("too many ()");
      group = _groupCount++;
      result = node(static_cast<unsigned char>(kOpen + group));
    }
    int branchFlags = 0;
    size_t branch = parseBranch(&branchFlags);
    if (branch == kNone) return kNone;
    if (result != kNone) {
      linkTail(result, branch);
    } else {
      result = branch;
    }
    if (!(branchFlags & kHasWidth)) *flags &= ~kHasWidth;
    *flags |= branchFlags & kStartsWithRepeat;
    while (*_parse == '|') {
      ++_parse;
      branch = parseBranch(&branchFlags);
      if (branch == kNone) return kNone;
      linkTail(result, branch);
      if (!(branchFlags & kHasWidth)) *flags &= ~kHasWidth;
      *flags |= branchFlags & kStartsWithRepeat;
    }
    const size_t ender = node(static_cast<unsigned char>(parenthesised ? kClose + group : kEnd));
    linkTail(result, ender);
    if (_code != nullptr) {
      for (size_t b = result; b != kNone; b = nextPosition(b)) linkOperandTail(b, ender);
    }
    if (parenthesised) {
      if (*_parse != ')') return fail("unterminated ()");
      ++_parse;
    } else if (*_parse != '\0') {
      return fail(*_parse == ')' ? "unmatched ()" : "internal error: junk on end");
    }
    return result;
  }

  // branch: piece*, as one BRANCH node.
  size_t parseBranch(int* flags) {
    *flags = kWorst;
    const size_t result = node(kBranch);
    size_t chain = kNone;
    while (*_parse != '\0' && *_parse != '|' && *_parse != ')') {
      int pieceFlags = 0;
      const size_t latest = parsePiece(&pieceFlags);
      if (latest == kNone) return kNone;
      *flags |= pieceFlags & kHasWidth;
      if (chain == kNone) {
        *flags |= pieceFlags & kStartsWithRepeat;
      } else {
        linkTail(chain, latest);
      }
      chain = latest;
    }
    if (chain == kNone) node(kNothing);  // an empty branch matches the empty text
    return result;
  }

  // piece: atom, optionally followed by *, + or ?.
  //   simple x*  -> STAR x           simple x+ -> PLUS x
  //   other  x*  -> BRANCH(x BACK) BRANCH(NOTHING), the BACK looping to the first BRANCH
  //   other  x+  -> x BRANCH(BACK to x) BRANCH(NOTHING)
  //          x?  -> BRANCH(x) BRANCH(NOTHING)
  size_t parsePiece(int* flags) {
    int atomFlags = 0;
    const size_t result = parseAtom(&atomFlags);
    if (result == kNone) return kNone;
    const char op = *_parse;
    if (!isRepeat(op)) {
      *flags = atomFlags;
      return result;
    }
    if (!(atomFlags & kHasWidth) && op != '?') return fail("*+ operand could be empty");
    *flags = op != '+' ? (kWorst | kStartsWithRepeat) : (kWorst | kHasWidth);
    if (op == '*' && (atomFlags & kSimple)) {
      insertNode(kStar, result);
    } else if (op == '*') {
      insertNode(kBranch, result);
      linkOperandTail(result, node(kBack));
      linkOperandTail(result, result);
      linkTail(result, node(kBranch));
      linkTail(result, node(kNothing));
    } else if (op == '+' && (atomFlags & kSimple)) {
      insertNode(kPlus, result);
    } else if (op == '+') {
      const size_t loop = node(kBranch);
      linkTail(result, loop);
      linkTail(node(kBack), result);
      linkTail(loop, node(kBranch));
      linkTail(result, node(kNothing));
    } else {
      insertNode(kBranch, result);
      linkTail(result, node(kBranch));
      const size_t empty = node(kNothing);
      linkTail(result, empty);
      linkOperandTail(result, empty);
    }
    ++_parse;
    if (isRepeat(*_parse)) return fail("nested *?+");
    return result;
  }

  size_t parseAtom(int* flags) {
    *flags = kWorst;
    size_t result = kNone;
    const char c = *_parse++;
    switch (c) {
      case '^':
        result = node(kBol);
        break;
      case '$':
        result = node(kEol);
        break;
      case '.':
        result = node(kAny);
        *flags |= kHasWidth | kSimple;
        break;
      case '[':
        result = parseBracket();
        if (result == kNone) return kNone;
        *flags |= kHasWidth | kSimple;
        break;
      case '(': {
        int groupFlags = 0;
        result = parseAlternation(true, &groupFlags);
        if (result == kNone) return kNone;
        *flags |= groupFlags & (kHasWidth | kStartsWithRepeat);
        break;
      }
      case '\0':
      case '|':
      case ')':
        // The branch loop stops before these; reaching them is a compiler fault.
        return fail("regexp corruption");
      case '?':
      case '+':
      case '*':
        return fail("?+* follows nothing");
      case '\\':
        if (*_parse == '\0') return fail("trailing \\");
        result = node(kExactly);
        emit(static_cast<unsigned char>(*_parse++));
        emit('\0');
        *flags |= kHasWidth | kSimple;
        break;
      default: {
        --_parse;
        size_t length = std::strcspn(_parse, kMetaCharacters);
        // A repeat after a run of literals applies to its last character only.
        if (length > 1 && isRepeat(_parse[length])) --length;
        *flags |= kHasWidth;
        if (length == 1) *flags |= kSimple;
        result = node(kExactly);
        for (size_t i = 0; i < length; ++i) emit(static_cast<unsigned char>(*_parse++));
        emit('\0');
        break;
      }
    }
    return result;
  }

  // "[" already read: the list up to "]" as ANYOF or ANYBUT.
  size_t parseBracket() {
    size_t result;
    if (*_parse == '^') {
      result = node(kAnyBut);
      ++_parse;
    } else {
      result = node(kAnyOf);
    }
    if (*_parse == ']' || *_parse == '-') emit(static_cast<unsigned char>(*_parse++));
    while (*_parse != '\0' && *_parse != ']') {
      if (*_parse != '-') {
        emit(static_cast<unsigned char>(*_parse++));
        continue;
      }
      ++_parse;
      if (*_parse == ']' || *_parse == '\0') {
        emit('-');  // a "-" last in the list is literal
        continue;
      }
      // The range runs from the character before the "-" (already in the
      // list) to the one after it.
      int from = static_cast<unsigned char>(_parse[-2]) + 1;
      const int to = static_cast<unsigned char>(*_parse);
      if (from > to + 1) return fail("invalid [] range");
      for (; from <= to; ++from) emit(static_cast<unsigned char>(from));
      ++_parse;
    }
    emit('\0');
    if (*_parse != ']') return fail("unmatched []");
    ++_parse;
    return result;
  }

  const char* _parse;
  unsigned char* _code;  // null while sizing
  size_t _size = 0;
  int _groupCount = 1;  // slot 0 is the whole match
};

thread_local const char* tLastMatchError = nullptr;

// One match attempt's state.
struct kwRegexpMatcher {
  kwRegexp* program;
  const char* input;
  const char* subjectStart;  // where "^" matches
  int depth;
  bool failed;  // an error was reported: the whole search stops
  long steps;   // spent, over every start position
  long budget;  // steps this search may take

  void error(const char* message) {
    tLastMatchError = message;
    regerror(message);
    failed = true;
  }

  // Counts n steps; false (and the match fails) past the budget.
  bool spend(long n) {
    steps += n;
    if (steps <= budget) return true;
    if (!failed) error("regexp match exceeded its step budget");
    return false;
  }

  // Matches the chain of nodes from scan at input; on success input is past
  // the match.
  bool match(const unsigned char* scan) {
    if (failed) return false;
    if (++depth > kwRegexpMatchDepthLimit) {
      error("regexp match too deep");
      --depth;
      return false;
    }
    const bool result = matchChain(scan);
    --depth;
    return result;
  }

  bool matchChain(const unsigned char* scan) {
    while (scan != nullptr) {
      if (!spend(1)) return false;
      const unsigned char* next = nextOf(scan);
      const unsigned char op = opOf(scan);
      switch (op) {
        case kBol:
          if (input != subjectStart) return false;
          break;
        case kEol:
          if (*input != '\0') return false;
          break;
        case kAny:
          if (*input == '\0') return false;
          ++input;
          break;
        case kExactly: {
          const char* text = textOperandOf(scan);
          if (*text != *input) return false;
          const size_t length = std::strlen(text);
          if (length > 1 && std::strncmp(text, input, length) != 0) return false;
          input += length;
          break;
        }
        case kAnyOf:
          if (*input == '\0' || std::strchr(textOperandOf(scan), *input) == nullptr) return false;
          ++input;
          break;
        case kAnyBut:
          if (*input == '\0' || std::strchr(textOperandOf(scan), *input) != nullptr) return false;
          ++input;
          break;
        case kNothing:
        case kBack:
          break;
        case kBranch: {
          if (next == nullptr || opOf(next) != kBranch) {
            next = operandOf(scan);  // a single branch: no choice to make
            break;
          }
          do {
            const char* save = input;
            if (match(operandOf(scan))) return true;
            if (failed) return false;
            input = save;
            scan = nextOf(scan);
          } while (scan != nullptr && opOf(scan) == kBranch);
          return false;
        }
        case kStar:
        case kPlus: {
          // Take as many as possible, then give back one at a time; when a
          // literal follows, only stop where it can start.
          const char following = (next != nullptr && opOf(next) == kExactly) ? *textOperandOf(next) : '\0';
          const long minimum = op == kStar ? 0 : 1;
          const char* save = input;
          long count = repeat(operandOf(scan));
          if (!spend(count)) return false;
          while (count >= minimum) {
            if (!spend(1)) return false;
            input = save + count;
            if (following == '\0' || *input == following) {
              if (match(next)) return true;
              if (failed) return false;
            }
            --count;
          }
          input = save;
          return false;
        }
        case kEnd:
          return true;
        default:
          if (op >= kOpen + 1 && op < kOpen + kwRegexpSlotCount) {
            const int n = op - kOpen;
            const char* save = input;
            if (!match(next)) return false;
            // The innermost (last) pass through the group records first.
            if (program->_startPointers[n] == nullptr) program->_startPointers[n] = save;
            return true;
          }
          if (op >= kClose + 1 && op < kClose + kwRegexpSlotCount) {
            const int n = op - kClose;
            const char* save = input;
            if (!match(next)) return false;
            if (program->_endPointers[n] == nullptr) program->_endPointers[n] = save;
            return true;
          }
          error("regexp corruption");
          return false;
      }
      scan = next;
    }
    // A chain must end at END; running out of nodes means a broken link.
    error("corrupted pointers");
    return false;
  }

  // How many times the simple node matches from input on (input moves past them).
  long repeat(const unsigned char* p) {
    const char* scan = input;
    const char* text = textOperandOf(p);
    switch (opOf(p)) {
      case kAny:
        scan += std::strlen(scan);
        break;
      case kExactly:
        while (*scan != '\0' && *text == *scan) ++scan;
        break;
      case kAnyOf:
        while (*scan != '\0' && std::strchr(text, *scan) != nullptr) ++scan;
        break;
      case kAnyBut:
        while (*scan != '\0' && std::strchr(text, *scan) == nullptr) ++scan;
        break;
      default:
        error("internal error: bad call of regrepeat");
        return 0;
    }
    const long count = scan - input;
    input = scan;
    return count;
  }

  bool tryAt(const char* at) {
    for (int i = 0; i < kwRegexpSlotCount; ++i) {
      program->_startPointers[i] = nullptr;
      program->_endPointers[i] = nullptr;
    }
    input = at;
    depth = 0;
    if (!match(program->_program + 1)) return false;
    program->_startPointers[0] = at;
    program->_endPointers[0] = input;
    return true;
  }
};

}  // namespace

void regerror(const char* message) {
  const kwRegexpErrorHandler handler = gErrorHandler.load(std::memory_order_acquire);
  (handler != nullptr ? handler : defaultErrorHandler)(message);
}

const char* regLastMatchError() { return tLastMatchError; }

void regSetErrorHandler(kwRegexpErrorHandler handler) { gErrorHandler.store(handler, std::memory_order_release); }

size_t regcompSize(const char* pattern) {
  if (pattern == nullptr) {
    regerror("NULL argument to regcomp");
    return 0;
  }
  kwRegexpCompiler sizing(pattern, nullptr);
  int flags = 0;
  if (!sizing.compile(&flags)) return 0;
  if (sizing.getSize() >= kwRegexpProgramLimit) {
    regerror("regexp too big");
    return 0;
  }
  return kwRegexpHeaderSize + sizing.getSize();
}

kwRegexp* regcomp(const char* pattern, void* buffer) {
  const size_t size = regcompSize(pattern);
  if (size == 0) return nullptr;
  kwRegexp* program = static_cast<kwRegexp*>(buffer != nullptr ? buffer : std::malloc(size));
  if (program == nullptr) {
    regerror("out of space");
    return nullptr;
  }
  std::memset(static_cast<void*>(program), 0, kwRegexpHeaderSize);
  kwRegexpCompiler writer(pattern, program->_program);
  int flags = 0;
  if (!writer.compile(&flags)) {
    if (buffer == nullptr) std::free(program);
    return nullptr;
  }

  // Hints that let regexec skip start positions. They hold when the top
  // level is a single branch, i.e. every match goes through its nodes.
  const unsigned char* first = program->_program + 1;
  const unsigned char* afterFirst = nextOf(first);
  if (afterFirst != nullptr && opOf(afterFirst) == kEnd) {
    const unsigned char* scan = operandOf(first);
    if (opOf(scan) == kExactly) {
      program->_firstCharacter = *textOperandOf(scan);
    } else if (opOf(scan) == kBol) {
      program->_anchored = 1;
    }
    // A pattern that begins with a repeat tries many start positions: a
    // literal that every match contains rules most of them out at once.
    if (flags & kStartsWithRepeat) {
      const char* longest = nullptr;
      size_t longestLength = 0;
      for (; scan != nullptr; scan = nextOf(scan)) {
        if (opOf(scan) == kExactly && std::strlen(textOperandOf(scan)) >= longestLength) {
          longest = textOperandOf(scan);
          longestLength = std::strlen(longest);
        }
      }
      program->_mustText = longest;
      program->_mustLength = static_cast<int>(longestLength);
    }
  }
  return program;
}

bool regexec(kwRegexp* program, const char* subject) {
  long stepsLeft = kwRegexpStepBudget;
  return regexec(program, subject, &stepsLeft);
}

namespace {

bool searchFrom(kwRegexpMatcher& matcher, kwRegexp* program, const char* subject) {
  if (program->_anchored) return matcher.tryAt(subject);
  if (program->_firstCharacter != '\0') {
    for (const char* s = std::strchr(subject, program->_firstCharacter); s != nullptr;
         s = std::strchr(s + 1, program->_firstCharacter)) {
      if (matcher.tryAt(s)) return true;
      if (matcher.failed) return false;
    }
    return false;
  }
  const char* s = subject;
  do {
    if (matcher.tryAt(s)) return true;
    if (matcher.failed) return false;
  } while (*s++ != '\0');
  return false;
}

}  // namespace

bool regexec(kwRegexp* program, const char* subject, long* stepsLeft) {
  tLastMatchError = nullptr;
  if (program == nullptr || subject == nullptr) {
    tLastMatchError = "NULL argument to regexec";
    regerror(tLastMatchError);
    return false;
  }
  if (program->_program[0] != kwRegexpMagic) {
    tLastMatchError = "corrupted regexp";
    regerror(tLastMatchError);
    return false;
  }
  if (program->_mustText != nullptr && std::strstr(subject, program->_mustText) == nullptr) return false;

  const long budget = stepsLeft != nullptr ? *stepsLeft : kwRegexpStepBudget;
  kwRegexpMatcher matcher{program, subject, subject, 0, false, 0, budget};
  const bool found = searchFrom(matcher, program, subject);
  if (stepsLeft != nullptr) *stepsLeft = budget - matcher.steps;
  return found;
}

}  // namespace Core
