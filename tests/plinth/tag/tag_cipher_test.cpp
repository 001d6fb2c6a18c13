#include "plinth/tag/tag_cipher.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

#include "plinth/tag/tag_key_text.h"
#include "plinth/tag/tag_layout.h"
#include "tests/plinth/hex.h"
#include "tests/plinth/tag_image_builder.h"

using PlinthTest::fromHex;
using PlinthTest::kKeyText;
using PlinthTest::toHex;

namespace {

std::array<uint8_t, 32> countingHeader() {
  std::array<uint8_t, 32> header{};
  for (int i = 0; i < 32; ++i) header[i] = static_cast<uint8_t>(i);
  return header;
}

std::array<uint8_t, 16> countingBlock() {
  std::array<uint8_t, 16> block{};
  for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(i);
  return block;
}

}  // namespace

TEST(PlinthTagCipher, Md5MatchesTheRfcVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  PlinthTagCipher cipher;
  for (const Case& c : cases) {
    uint8_t digest[16];
    ASSERT_TRUE(cipher.md5(c.message.data(), c.message.size(), digest));
    EXPECT_EQ(toHex(digest, 16), c.digest) << '"' << c.message << '"';
  }
}

TEST(PlinthTagCipher, AesMatchesTheStandardVectorsBothWays) {
  struct Case {
    const char* key;
    const char* plain;
    const char* stored;
  };
  const Case cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
  };
  PlinthTagCipher cipher;
  for (const Case& c : cases) {
    const std::vector<uint8_t> key = fromHex(c.key);
    std::vector<uint8_t> block = fromHex(c.plain);
    ASSERT_TRUE(cipher.aes128(key.data(), block.data(), true));
    EXPECT_EQ(toHex(block.data(), 16), c.stored);
    ASSERT_TRUE(cipher.aes128(key.data(), block.data(), false));
    EXPECT_EQ(toHex(block.data(), 16), c.plain);
  }
}

TEST(PlinthTagCipher, PerBlockVectorsOfThePlaceholderText) {
  PlinthTagCipher cipher;
  ASSERT_TRUE(cipher.setKeyText(kKeyText, 53));
  const auto header = countingHeader();
  uint8_t key[16];
  ASSERT_TRUE(cipher.blockKey(8, header.data(), key));
  EXPECT_EQ(toHex(key, 16), "6bf70e965b4b5acf298358b566e608ec");

  struct Case {
    int block;
    const char* stored;
  };
  for (const Case& c : {Case{8, "c66ceb335c8ec256f41f50f1658bc61a"}, Case{9, "67002a05779ceceee74d25b6b9acb449"},
                        Case{37, "93c2531ca8335fce8b9859ee2ac50c3f"}}) {
    auto block = countingBlock();
    ASSERT_TRUE(cipher.encipherBlock(block.data(), c.block, header.data()));
    EXPECT_EQ(toHex(block.data(), 16), c.stored) << "block " << c.block;
  }
  // The blank block of 8: what deciphers from 16 zeros, and back to zeros.
  uint8_t blank[16] = {};
  ASSERT_TRUE(cipher.decipherBlock(blank, 8, header.data()));
  EXPECT_EQ(toHex(blank, 16), "56e5bf62fceeb88b723d9f417588bd79");
  ASSERT_TRUE(cipher.encipherBlock(blank, 8, header.data()));
  EXPECT_EQ(toHex(blank, 16), std::string(32, '0'));
}

TEST(PlinthTagCipher, AgreesWithLibcryptoForRandomHeadersOnEveryBlock) {
  PlinthTagCipher cipher;
  ASSERT_TRUE(cipher.setKeyText(kKeyText, 53));
  std::mt19937 random(12345);
  for (int trial = 0; trial < 8; ++trial) {
    uint8_t header[32];
    for (uint8_t& b : header) b = static_cast<uint8_t>(random());
    for (int number = 0; number < 64; ++number) {
      uint8_t plain[16];
      for (uint8_t& b : plain) b = static_cast<uint8_t>(random());
      uint8_t ours[16];
      std::memcpy(ours, plain, 16);
      ASSERT_TRUE(cipher.encipherBlock(ours, number, header));
      uint8_t oracle[16];
      std::memcpy(oracle, plain, 16);
      PlinthTest::evpEncipher(oracle, number, header);
      ASSERT_EQ(toHex(ours, 16), toHex(oracle, 16)) << "block " << number;
      // Blocks 0-7 and the trailers pass unchanged.
      const bool clear = number < 8 || (number & 3) == 3;
      EXPECT_EQ(clear, std::memcmp(ours, plain, 16) == 0) << "block " << number;
      ASSERT_TRUE(cipher.decipherBlock(ours, number, header));
      EXPECT_EQ(std::memcmp(ours, plain, 16), 0) << "block " << number;
      // Zeros decipher to the blank plaintext, which enciphers to zeros again.
      uint8_t blank[16] = {};
      ASSERT_TRUE(cipher.decipherBlock(blank, number, header));
      ASSERT_TRUE(cipher.encipherBlock(blank, number, header));
      EXPECT_EQ(toHex(blank, 16), std::string(32, '0'));
    }
  }
}

TEST(PlinthTagCipher, KeyDependsOnHeaderBlockNumberAndText) {
  PlinthTagCipher cipher;
  ASSERT_TRUE(cipher.setKeyText(kKeyText, 53));
  auto header = countingHeader();
  const auto plain = countingBlock();
  auto stored = [&](int number) {
    auto block = plain;
    cipher.encipherBlock(block.data(), number, header.data());
    return toHex(block.data(), 16);
  };
  const std::string at9 = stored(9);
  EXPECT_NE(at9, stored(37));  // the same plaintext in the other area
  EXPECT_NE(at9, stored(10));
  for (int i = 0; i < 32; i += 7) {
    header[i] ^= 1;
    EXPECT_NE(at9, stored(9)) << "header byte " << i;
    header[i] ^= 1;
  }
  EXPECT_EQ(at9, stored(9));
  char other[54];
  std::memcpy(other, kKeyText, 54);
  other[52] = '!';
  ASSERT_TRUE(cipher.setKeyText(other, 53));
  EXPECT_NE(at9, stored(9));
}

TEST(PlinthTagCipher, KeyTextOfAnotherLengthIsRefused) {
  PlinthTagCipher cipher;
  ASSERT_TRUE(cipher.setKeyText(kKeyText, 53));
  const auto header = countingHeader();
  auto block = countingBlock();
  cipher.encipherBlock(block.data(), 9, header.data());
  EXPECT_FALSE(cipher.setKeyText("short", 5));
  EXPECT_FALSE(cipher.setKeyText(std::string(54, 'x').c_str(), 54));
  EXPECT_FALSE(cipher.setKeyText(nullptr, 53));
  // The text in use is unchanged.
  cipher.decipherBlock(block.data(), 9, header.data());
  EXPECT_EQ(block, countingBlock());
}

TEST(PlinthTagCipher, DefaultTextIsFiftyThreeBytes) {
  EXPECT_EQ(std::strlen(PlinthTagKeyText::defaultText()), PlinthTagCipher::kKeyTextLength);
  EXPECT_STREQ(PlinthTagKeyText::kSetting, "Plinth/@keyText");
}
