#pragma once

// How the raw form of a record, or of one element of a memory block, is
// written: worked out once per class (or element kind) of a write, then run
// for every object or element.
//
// A plan is a list of steps in field order. Plain values whose host bytes
// are their file form are copied, neighbours merged into one copy; strings
// and object references look up their string-table and directory positions
// directly; every other field writes itself through its kind, exactly as
// the field-by-field write does. A plan is only made for writes without
// byte swapping.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Core {

class kwDirectory;
class kwMetaField;
class kwMetaObject;
class kwObject;
class kwStringRef;

// The positions a write looks up: string-table positions through a cache
// of those found (each checked against the table before it is used, so a
// table that moved is asked again), directory positions from the
// directory.
class kwKWBWriteLookups {
 public:
  explicit kwKWBWriteLookups(kwDirectory* directory = nullptr) : _directory(directory) {}
  kwDirectory* directory() const { return _directory; }
  // The directory's addToStringTable.
  int stringPosition(const kwStringRef& text);
  // The directory's findEntryIndex.
  int objectPosition(const void* object);

 private:
  int* slotOf(const char* text);
  void grow();

  kwDirectory* _directory;
  int _nullPosition = -1;
  // Open addressing by text address; a slot with position -1 is free.
  std::vector<std::pair<const char*, int>> _strings;
  size_t _stringCount = 0;
};

class kwKWBWritePlan {
 public:
  // The record of an object of meta (without its 8-byte header): every
  // field as its writeRawField writes it.
  void buildRecord(kwMetaObject* meta);
  // One element of a block of kind type: as type->writeRawFieldMem writes it.
  void buildElement(kwMetaField* type);

  // Writes one record or element from value (the object, or the element's
  // first byte) to out; bytes written (what the field-by-field write
  // returns).
  int write(const void* value, uint8_t* out, kwKWBWriteLookups& lookups) const;
  // count elements, hostSize bytes apart in memory and fileSize bytes
  // apart in out.
  void writeElements(const void* first, int count, size_t hostSize, uint8_t* out, size_t fileSize,
                     kwKWBWriteLookups& lookups) const;

  // Steps of each form, for tests.
  int copySteps() const;
  int fastSteps() const;  // strings and references looked up directly
  int fieldSteps() const;

 private:
  enum class Form : uint8_t {
    kCopy,    // bytes host bytes, advance (bytes, or rounded up to 4 in records)
    kString,  // count counted strings: their string-table positions
    kObject,  // count object references: their directory positions
    kField,   // the field's writeRawField on the object
    kMember,  // the field's writeRawFieldMem on value + from
  };
  struct Step {
    Form form;
    uint32_t from;     // offset of the value in the object or element
    uint32_t bytes;    // kCopy: bytes copied
    uint32_t advance;  // kCopy, kString, kObject: bytes the step fills
    int count;         // kString, kObject: values
    kwMetaField* field;
  };
  // Adds field, whose value lies at from; record: as writeRawField writes
  // it (plain values rounded up to 4), else as writeRawFieldMem does.
  void add(kwMetaField* field, uint32_t from, bool record);
  int countOf(Form form) const;
  uint32_t writeOne(const uint8_t* base, uint8_t* out, kwKWBWriteLookups& lookups) const;

  std::vector<Step> _steps;
};

}  // namespace Core
