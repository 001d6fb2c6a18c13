#pragma once

#include <cstdint>

namespace Core {
class kwMetaField;
}  // namespace Core

// The interpreter's direct access to plain fields: for every field
// reference of a library (one entry per entry of its `_fields`, same
// index), where the value lies in an instance and how it reads and writes
// as a script value. Only fields that hold one plain number (int, uint,
// enum, float, bool, short, ushort, sbyte, byte) have one; every other
// field reference (strings, objects, vectors, arrays, bit fields,
// properties, unresolved ones) is marked general and goes the table-driven
// way of DotNetData::readField and writeField.
//
// The table is made when the library has resolved its field references and
// freed with the library; the entries do not change afterwards.

namespace DotNet {

class DotNetLibrary;

struct DotNetFieldAccess {
  enum Width : uint8_t {
    kGeneral = 0,  // not a plain number: the table-driven path
    kWord = 4,     // 32 bits, the value's word as it is
    kHalf = 2,     // 16 bits
    kByte = 1,     // 8 bits
  };
  enum Extension : uint8_t {
    kZero = 0,  // zero-extended when read
    kSign = 1,  // sign-extended when read
    kBool = 2,  // bit 0 when read; written as 1 for any non-zero payload
  };

  Core::kwMetaField* field = nullptr;  // the entry of `_fields` (held there)
  uint32_t typeWord = 0;               // the kind of the value a read makes
  uint16_t offset = 0;                 // byte offset of the value in an instance
  uint8_t width = kGeneral;
  uint8_t extension = kZero;
};

// Makes the library's table from its `_fields` (replacing one it had); an
// empty table when there are no field references or memory runs out.
void prepareFieldAccess(DotNetLibrary* library);
// Frees the library's table.
void dropFieldAccess(DotNetLibrary* library);
// The entry one field describes (general when it is no plain number).
DotNetFieldAccess describeFieldAccess(Core::kwMetaField* field);

}  // namespace DotNet
