/*
 * Checks Base64 encoding and decoding. encode() writes one zero-terminated line that fits
 * _lineLength, terminator included, and returns how many source bytes it used, so a long source
 * takes repeated calls. decode() takes a whole text and returns the end of the bytes written, or
 * null on failure. Two helpers wrap these as string-to-string calls for the round trips.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/platform/binary_encoder.h"

namespace {

using Core::kwBinaryEncoder;

std::string encodeAll(const kwBinaryEncoder& encoder, const std::string& data) {
  std::string out;
  size_t done = 0;
  std::vector<char> line(encoder._lineLength);
  do {
    const size_t n = encoder.encode(line.data(), data.data() + done, data.size() - done);
    out += line.data();
    done += n;
    // A line too short for one group uses no bytes, and without this exit the loop would never
    // end. Empty data also leaves here, after one pass.
    if (n == 0) break;
  } while (done < data.size());
  return out;
}

std::string decodeAll(const kwBinaryEncoder& encoder, const char* text) {
  uint8_t buffer[256];
  const uint8_t* end = encoder.decode(buffer, sizeof(buffer), text);
  if (end == nullptr) return "<failed>";
  // Building the string from a length keeps zero bytes in the result.
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(end - buffer));
}

TEST(BinaryEncoder, StandardVectorsBothWays) {
  const kwBinaryEncoder encoder;
  const struct {
    const char* plain;
    const char* encoded;
  } cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encodeAll(encoder, c.plain), c.encoded) << c.plain;
    EXPECT_EQ(decodeAll(encoder, c.encoded), c.plain) << c.encoded;
  }
  // The length is explicit because the first byte is zero and would otherwise end the string at
  // once.
  const std::string binary("\x00\xff\x10\x80\x7f", 5);
  EXPECT_EQ(decodeAll(encoder, encodeAll(encoder, binary).c_str()), binary);
}

TEST(BinaryEncoder, PadCharacterAndDollarPads) {
  kwBinaryEncoder encoder;
  encoder._padCharacter = '*';
  EXPECT_EQ(encodeAll(encoder, "a"), "YQ**");
  EXPECT_EQ(decodeAll(encoder, "YQ**"), "a");
  EXPECT_EQ(decodeAll(encoder, "YQ$$"), "a");  // '$' counts as a pad as well
  EXPECT_EQ(decodeAll(encoder, "YQ=="), "a");
  EXPECT_EQ(decodeAll(encoder, "Zm8$"), "fo");
}

TEST(BinaryEncoder, LongSourcesSplitIntoLines) {
  const kwBinaryEncoder encoder;
  std::string data(100, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  char line[64];
  size_t consumed[3];
  size_t done = 0;
  for (size_t& n : consumed) {
    n = encoder.encode(line, data.data() + done, data.size() - done);
    EXPECT_LT(std::strlen(line), encoder._lineLength);
    done += n;
  }
  // 45 bytes make 15 groups, or 60 characters, and 100 = 45 + 45 + 10.
  EXPECT_EQ(consumed[0], 45u);
  EXPECT_EQ(consumed[1], 45u);
  EXPECT_EQ(consumed[2], 10u);
  EXPECT_EQ(std::strlen(line), 16u);  // 10 bytes: 4 groups, the last with two pads
  // The last byte is 99 * 7 = 693, or 181 modulo 256. Its low two bits, 01, followed by four zero
  // bits give 16, the letter Q.
  EXPECT_STREQ(line + 13, "Q==");

  kwBinaryEncoder narrow;
  narrow._lineLength = 9;  // one group of 4 per line, with room to spare
  // Six bytes make two groups, so 8 characters and the terminator fill the 9 exactly.
  EXPECT_EQ(narrow.encode(line, "foobar", 6), 6u);
  EXPECT_STREQ(line, "Zm9vYmFy");
  narrow._lineLength = 4;  // no group fits with its terminator
  EXPECT_EQ(narrow.encode(line, "foobar", 6), 0u);
  EXPECT_STREQ(line, "");
  // The joined lines decode as one text because a full line holds 45 bytes, a multiple of 3, so
  // pads occur only at the very end. The short _lineLength of narrow does not affect decoding.
  EXPECT_EQ(decodeAll(narrow, encodeAll(kwBinaryEncoder(), data).c_str()), data);
}

TEST(BinaryEncoder, DecodeChecksItsRoomAndShortTexts) {
  const kwBinaryEncoder encoder;
  uint8_t room[4] = {9, 9, 9, 9};
  EXPECT_EQ(encoder.decode(room, 2, "Zm9v"), nullptr);  // 3 bytes do not fit 2
  EXPECT_EQ(room[0], 9);
  EXPECT_EQ(encoder.decode(room, 3, "Zm9v"), room + 3);
  // Texts shorter than a group with pads would count below 0.
  EXPECT_EQ(encoder.getDecodedLength("=="), 0u);
  // Returning the start of the buffer means an empty result, which is distinct from the null of a
  // failure.
  EXPECT_EQ(encoder.decode(room, 0, "=="), room);
  EXPECT_EQ(encoder.decode(room, 0, "Z="), room);
  EXPECT_EQ(encoder.decode(nullptr, 10, "Zm9v"), nullptr);
  EXPECT_EQ(encoder.decode(room, 4, nullptr), nullptr);
  // Characters outside the alphabet read as 0; a partial last group is dropped.
  EXPECT_EQ(decodeAll(encoder, "!!!!"), std::string(3, '\0'));
  EXPECT_EQ(decodeAll(encoder, "Zm9vYg"), "foo");
}

}  // namespace
