#pragma once

// Writing an object's record when its class index and size are known.

namespace Core {

class kwStringRef;

class kwDirectory;
class kwObject;

// kwObject::writeRawFields for a caller that knows the record's class index
// and size (both depend on the class alone, so a file's write works them
// out once per class): the header, then every field of the written class.
// Returns size.
int kwWriteRawFieldsKnown(kwObject* object, void* out, kwDirectory* directory, int classIndex, int size, int swap);

}  // namespace Core

// ---------------------------------------------------------------------------
// Reading records of one class of one file through a plan.
//
// What readRawFields works out per record depends only on the class and on
// the file (its stored-field map of the class): which fields are read and
// which are built from their defaults, the raw size of each, and whether
// the map is sound. A plan keeps that for one class of one file. Plain
// fields (values copied byte for byte) that follow each other in the record
// and in the object are copied as one run; strings read from the file's
// string table without asking the services per field.
//
// A plan holds the class's field objects: it serves the read of one file
// and is dropped with it, since a field's settings may change between files.

#include <cstdint>
#include <vector>

namespace Core {

class kwMetaField;
class kwMetaObject;

struct kwRawReadStep {
  enum Action : uint8_t {
    kDefault,  // not in the record: built from its default
    kRead,     // read through the field's kind
    kString,   // a single table-numbered string
    kRef,      // a single object reference
    kRun,      // the next `count` kPlain steps, copied in one go when they fit
    kPlain,    // a plain value of `bytes` bytes at `offset` in the object
  };
  kwMetaField* field = nullptr;
  Action action = kRead;
  int rawSize = 0;  // the field's getRawSize (a run: the sum of its fields)
  int offset = 0;   // host offset in the object (a run: of its first field)
  int bytes = 0;    // host bytes copied (a run: the sum)
  int count = 0;    // a run: the number of plain steps after it
};

struct kwRawReadPlan {
  kwMetaObject* meta = nullptr;
  int classIndex = -1;
  // False when the file's stored-field map of the class is unsound: every
  // record then takes the generic read, which reports it.
  bool sound = false;
  std::vector<kwRawReadStep> steps;
};

// The bytes a value of field copies when its record form is its memory form
// byte for byte (a plain number kind); 0 for every other kind.
int kwRawPlainBytes(kwMetaField* field);

// Works out the plan of meta's records that carry classIndex in directory.
void kwBuildRawReadPlan(kwRawReadPlan& plan, kwMetaObject* meta, kwDirectory* directory, int classIndex);

// kwObject::readRawFields(record, available, directory, plan.meta, swap)
// through the plan: the same fields read, the same results and reports.
int kwReadRawFieldsPlanned(kwObject* object, const void* record, int available, kwDirectory* directory,
                           const kwRawReadPlan& plan, int swap);

// What a planned read asks of the directory's services: the string table
// (unless strings are held inline) and the object table (null: references
// are looked up entry by entry among `entries`).
struct kwRawReadTables {
  bool inlineStrings = false;
  const kwStringRef* strings = nullptr;
  int stringCount = 0;
  void* const* objects = nullptr;
  const uint8_t* isObject = nullptr;
  int entries = 0;
};

// Asks directory's services for its tables.
void kwGetRawReadTables(kwRawReadTables& tables, kwDirectory* directory);

// kwReadRawFieldsPlanned with the tables asked for before (a reader of many
// records asks once); they must be what kwGetRawReadTables answers now.
int kwReadRawFieldsPlanned(kwObject* object, const void* record, int available, kwDirectory* directory,
                           const kwRawReadPlan& plan, int swap, const kwRawReadTables& tables);

}  // namespace Core
