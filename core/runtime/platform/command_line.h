#pragma once

#include <cstddef>
#include <cstdint>

// Declared command-line options of a program and their values.

namespace Core {

constexpr size_t kwCommandLineValueCapacity = 512;
constexpr size_t kwCommandLineWorkCapacity = 1024;

constexpr int kwCommandLineSwitch = 0;      // a plain switch
constexpr int kwCommandLineTakesValue = 2;  // an option followed by a value

struct kwCommandLineOption {
  const char* _shortName;     // e.g. "-d"; may be null
  const char* _longName;      // e.g. "--device"
  const char* _requirement;   // e.g. "Optional"
  const char* _description;
  int _valueKind;             // kwCommandLineTakesValue or kwCommandLineSwitch
  const char* _defaultValue;  // may be null
  char _value[kwCommandLineValueCapacity];  // empty until arguments fill it
};

class kwCommandLine {
 public:
  // The option table is used in place (values are written into it); the
  // message buffer, when given, receives argument errors and starts empty.
  kwCommandLine(const char* programName, const char* description, const char* extraText, const char* version,
                kwCommandLineOption* options, int optionCount, char* messageBuffer, uint32_t messageBufferSize);

  // The value text of the first option whose short name (when set) or long
  // name equals name: its value when not empty, else its default (may be
  // null); null when no option matches.
  const char* getOption(const char* name) const;
  // The same text read as a bool ('1', 't', 'T' true); false when no option
  // matches or the text is null.
  bool getOptionBool(const char* name) const;

  // Fills option values from the program's arguments (argv[0] is the
  // program). "-l name", "--level name" and "--level=name" set a value
  // (cut to 511 characters); a switch reads "1". Unknown arguments and a
  // value option at the end without its value are written to the message
  // buffer and give 1; every recognised option is still filled.
  int parse(int argc, const char* const* argv);

  const char* getProgramName() const { return _programName; }
  const char* getVersion() const { return _version; }

  // Declared in this order.
  const char* _programName;
  const char* _description;
  const char* _extraText;
  const char* _version;
  kwCommandLineOption* _options;
  int _optionCount;
  char _work[kwCommandLineWorkCapacity];
  uint32_t _reserved0 = 0;
  char* _messageBuffer;
  uint32_t _reserved1 = 0;
  uint32_t _messageBufferSize;

 private:
  kwCommandLineOption* findOption(const char* name, size_t nameLength) const;
  void noteProblem(const char* format, const char* argument);
};

}  // namespace Core
