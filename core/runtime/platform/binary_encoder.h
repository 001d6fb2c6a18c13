#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

// Base64 text of binary data, one line per encode call, with the standard
// alphabet (A-Z, a-z, 0-9, '+', '/') and a configurable pad character.
//
// The decode table is built once at static initialisation; buildDecodeTable
// rebuilds it, and registration runs it when the class finishes.

namespace Core {

constexpr size_t kwBinaryEncoderDefaultLineLength = 64;

#define KW_FIELDS_kwBinaryEncoder(F)                                                 \
  F(_lineLength, kwSizeTypeMetaField, kwDefault<size_t>(kwBinaryEncoderDefaultLineLength)) \
  F(_padCharacter, kwCharMetaField, kwDefault('='))

class kwBinaryEncoder : public kwObject {
  KW_CLASS(kwBinaryEncoder, kwObject, KW_FIELDS_kwBinaryEncoder)
  kwBinaryEncoder() = default;
 public:
  // Encodes from the start of source into one line of at most _lineLength
  // characters, terminator included: whole groups of 3 bytes while the line
  // holds fewer than _lineLength - 4 characters; a last group cut short by
  // the end of the source gets one or two pad characters. destination must
  // hold _lineLength characters. Returns the source bytes consumed (45 with
  // the default line of 64); call again with the rest. A line length below 5
  // holds no group: nothing is encoded and 0 is returned.
  size_t encode(char* destination, const void* source, size_t sourceLength) const;

  // Decodes the text into at most capacity bytes. The output length is
  // (strlen / 4) x 3, one less for each of the last two characters that is
  // the pad character, '=' or '$' (never below 0); characters outside the
  // alphabet count as 0. Returns the end of the written bytes, or null
  // (nothing written) when the output would not fit or an argument is null.
  uint8_t* decode(uint8_t* destination, size_t capacity, const char* text) const;

  // The output length decode would produce for the text.
  size_t getDecodedLength(const char* text) const;

  static void buildDecodeTable();

  // Registered fields, in order.
  size_t _lineLength = kwBinaryEncoderDefaultLineLength;  // most characters of a line, terminator included
  char _padCharacter = '=';
};

}  // namespace Core
