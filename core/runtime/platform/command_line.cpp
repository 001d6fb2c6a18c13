/*
 * Matches the program's arguments against a caller-owned option table and answers lookups from the
 * same table. parse cuts each argument at its first '=', finds the row through findOption and
 * writes the text into that row's _value; getOption searches the same way and falls back to the
 * default. Problems pass through noteProblem into the caller's message buffer. Table, buffer and
 * strings are held by pointer, so they must outlive this object. parse doesn't reset old values: a
 * repeated option keeps its last one.
 */
#include "core/runtime/platform/command_line.h"

#include <cstdio>
#include <cstring>

namespace Core {

namespace {

// Skips blanks; '1', 'T', 't' are true, anything else false.
bool readBool(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
  return *text == '1' || *text == 'T' || *text == 't';
}

// name need not end at nameLength, so lengths are compared first: "--level=name" arrives with
// nameLength 7 and matches "--level" but not "--lev". A null text, such as an unset short name,
// matches nothing.
bool equalsCounted(const char* text, const char* name, size_t nameLength) {
  return text != nullptr && std::strlen(text) == nameLength && std::strncmp(text, name, nameLength) == 0;
}

void copyValue(char* value, const char* text) {
  std::snprintf(value, kwCommandLineValueCapacity, "%s", text);
}

}  // namespace

kwCommandLine::kwCommandLine(const char* programName, const char* description, const char* extraText,
                             const char* version, kwCommandLineOption* options, int optionCount, char* messageBuffer,
                             uint32_t messageBufferSize)
    : _programName(programName),
      _description(description),
      _extraText(extraText),
      _version(version),
      _options(options),
      _optionCount(options == nullptr || optionCount < 0 ? 0 : optionCount),
      _messageBuffer(messageBuffer),
      _messageBufferSize(messageBuffer == nullptr ? 0 : messageBufferSize) {
  _work[0] = '\0';
  if (_messageBuffer != nullptr && _messageBufferSize > 0) _messageBuffer[0] = '\0';
}

kwCommandLineOption* kwCommandLine::findOption(const char* name, size_t nameLength) const {
  for (int i = 0; i < _optionCount; ++i) {
    kwCommandLineOption& option = _options[i];
    if (equalsCounted(option._shortName, name, nameLength) || equalsCounted(option._longName, name, nameLength)) {
      return &option;
    }
  }
  return nullptr;
}

const char* kwCommandLine::getOption(const char* name) const {
  if (name == nullptr) return nullptr;
  const kwCommandLineOption* option = findOption(name, std::strlen(name));
  if (option == nullptr) return nullptr;
  // An empty _value counts as not given, so "--level=" reads as the default again.
  return option->_value[0] != '\0' ? option->_value : option->_defaultValue;
}

bool kwCommandLine::getOptionBool(const char* name) const {
  const char* text = getOption(name);
  return text != nullptr && readBool(text);
}

void kwCommandLine::noteProblem(const char* format, const char* argument) {
  std::snprintf(_work, sizeof(_work), format, argument);
  if (_messageBuffer == nullptr || _messageBufferSize == 0) return;
  const size_t used = std::strlen(_messageBuffer);
  // Needs room for one character besides the terminator: 7 characters in a buffer of 8 leave none.
  // A message that fits only in part is cut.
  if (used + 1 >= _messageBufferSize) return;
  std::snprintf(_messageBuffer + used, _messageBufferSize - used, "%s\n", _work);
}

int kwCommandLine::parse(int argc, const char* const* argv) {
  if (argv == nullptr) return argc > 1 ? 1 : 0;
  int result = 0;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (argument == nullptr) continue;
    const char* equals = std::strchr(argument, '=');
    const size_t nameLength = equals != nullptr ? static_cast<size_t>(equals - argument) : std::strlen(argument);
    kwCommandLineOption* option = findOption(argument, nameLength);
    if (option == nullptr) {
      noteProblem("Unknown argument \"%s\"", argument);
      result = 1;
      continue;
    }
    // Each kind other than kwCommandLineTakesValue is stored as a switch, with the "1" that
    // readBool takes as true.
    if (option->_valueKind != kwCommandLineTakesValue) {
      copyValue(option->_value, "1");
      continue;
    }
    if (equals != nullptr) {
      copyValue(option->_value, equals + 1);
    } else if (i + 1 < argc && argv[i + 1] != nullptr) {
      // The next argument is taken whatever it looks like, even another option's name; advancing i
      // keeps it from being parsed again.
      copyValue(option->_value, argv[++i]);
    } else {
      noteProblem("Option \"%s\" needs a value", argument);
      result = 1;
    }
  }
  return result;
}

}  // namespace Core
