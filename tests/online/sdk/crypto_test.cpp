/*
 * Checks the SDK's Triple DES, HMAC-SHA1, MD5, Tiger and SHA-1 code against fixed digests and, for
 * all but Tiger, against OpenSSL on random input. Generators have fixed seeds, so a failing round
 * can be repeated. Small helpers turn raw digests into lower-case hex for comparison with
 * literals, and LogCapture lets the failure tests check the reported text and channel. The last
 * two tests work on the hash registry: they register the SHA-1 descriptor, call it through its
 * function pointers and compare it with the library's own SHA-1, first as configured and then with
 * each compression selected in turn.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "online/sdk/nhCore/nh_auth_utility.h"
#include "online/sdk/nhCrypto/nh_crypto_utility.h"
#include "online/sdk/nhCrypto/nh_cypher_3des.h"
#include "online/sdk/nhCrypto/nh_hashes.h"
#include "online/sdk/nhCrypto/nh_hmac_sha1.h"
#include "online/sdk/nhCrypto/nh_sha1.h"
#include "sdk_test_support.h"

using sdktest::hex;
using sdktest::LogCapture;
using sdktest::SdkTest;
using sdktest::unhex;

namespace {

// Drops the spaces from hex() output and lowers its letters, so that a digest compares equal to a
// literal written without either.
std::string plainHex(const std::vector<uint8_t>& v) {
  std::string h = hex(v.data(), v.size());
  std::string out;
  for (char c : h) {
    if (c != ' ') out += char(std::tolower(c));
  }
  return out;
}

std::vector<uint8_t> bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

using NhCrypto = SdkTest;

TEST_F(NhCrypto, TripleDesOnPublishedExamples) {
  // The DES CBC example with three equal keys (EDE collapses to single DES).
  std::vector<uint8_t> k1 = unhex("0123456789abcdef");
  std::vector<uint8_t> key;
  for (int i = 0; i < 3; ++i) key.insert(key.end(), k1.begin(), k1.end());
  std::vector<uint8_t> iv = unhex("1234567890abcdef");
  // 24 characters, exactly three 8-byte blocks: the cipher takes whole blocks and adds no padding.
  std::vector<uint8_t> plain = bytes("Now is the time for all ");
  std::vector<uint8_t> out(plain.size());
  nhCypher3Des des;
  ASSERT_TRUE(des.init(key.data(), 24));
  ASSERT_TRUE(des.encrypt(iv.data(), plain.data(), out.data(), uint32_t(plain.size())));
  EXPECT_EQ(plainHex(out), "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6");
  std::vector<uint8_t> back(out.size());
  // Decrypting starts from the same iv buffer, so encrypt must have left it unchanged, and the
  // object must restart its chain with each call instead of carrying on from the last ciphertext
  // block.
  ASSERT_TRUE(des.decrypt(iv.data(), out.data(), back.data(), uint32_t(out.size())));
  EXPECT_EQ(back, plain);

  // The three-key example as one block (CBC with a zero chaining block).
  std::vector<uint8_t> threeKeys = unhex("0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123");
  std::vector<uint8_t> block = unhex("5468652071756663");
  uint8_t zero[8] = {};
  nhCypher3Des ede;
  ASSERT_TRUE(ede.init(threeKeys.data(), 24));
  // Only 8 bytes are written this time; the other 16 in out still belong to the first example,
  // which is why just the front is compared.
  ASSERT_TRUE(ede.encrypt(zero, block.data(), out.data(), 8));
  EXPECT_EQ(plainHex(std::vector<uint8_t>(out.begin(), out.begin() + 8)), "a826fd8ce53b855f");
  // In place, and through the one-shot helper.
  ASSERT_TRUE(ede.encrypt(zero, block.data(), block.data(), 8));
  uint8_t decrypted[8];
  ASSERT_TRUE(nhCrypto::decryptWithKey(threeKeys.data(), zero, block.data(), decrypted, 8));
  EXPECT_EQ(plainHex(std::vector<uint8_t>(decrypted, decrypted + 8)), "5468652071756663");
}

TEST_F(NhCrypto, TripleDesAgreesWithOpenSsl) {
  std::mt19937 rng(1);
  for (int round = 0; round < 50; ++round) {
    uint8_t key[24], iv[8];
    for (auto& b : key) b = uint8_t(rng());
    for (auto& b : iv) b = uint8_t(rng());
    // Whole blocks only, from 1 to 40 of them, so 8 to 320 bytes.
    std::vector<uint8_t> plain(8 * (rng() % 40 + 1));
    for (auto& b : plain) b = uint8_t(rng());
    std::vector<uint8_t> ours(plain.size()), theirs(plain.size() + 8);
    nhCypher3Des des;
    ASSERT_TRUE(des.init(key, 24));
    ASSERT_TRUE(des.encrypt(iv, plain.data(), ours.data(), uint32_t(plain.size())));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_des_ede3_cbc(), nullptr, key, iv), 1);
    // With padding off and whole blocks as input, EncryptUpdate delivers the entire ciphertext and
    // no final call is needed. The count in n is checked below to confirm this.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    ASSERT_EQ(EVP_EncryptUpdate(ctx, theirs.data(), &n, plain.data(), int(plain.size())), 1);
    EVP_CIPHER_CTX_free(ctx);
    ASSERT_EQ(size_t(n), plain.size());
    EXPECT_EQ(std::memcmp(ours.data(), theirs.data(), ours.size()), 0) << round;
    std::vector<uint8_t> back(plain.size());
    ASSERT_TRUE(des.decrypt(iv, ours.data(), back.data(), uint32_t(back.size())));
    EXPECT_EQ(back, plain);
  }
}

TEST_F(NhCrypto, TripleDesReportsItsFailures) {
  LogCapture log;
  nhCypher3Des des;
  uint8_t key[8] = {};
  EXPECT_FALSE(des.init(key, 8));
  EXPECT_TRUE(log.has("Error starting cipher."));
  EXPECT_EQ(log.channelOf("Error starting"), "err/cypher3DES");
  uint8_t data[8] = {}, iv[8] = {};
  // No init has succeeded yet, so the call already fails at setting the IV, before it gets to the
  // data.
  EXPECT_FALSE(des.encrypt(iv, data, data, 8));
  EXPECT_TRUE(log.has("Failed to set IV seed"));
  uint8_t key24[24] = {1};
  ASSERT_TRUE(des.init(key24, 24));
  // Only three-key keys: a 16-byte key (which the library would take as
  // two keys) is refused, and the cipher started before stops.
  EXPECT_FALSE(des.init(key24, 16));
  EXPECT_TRUE(log.has("Triple DES keys are 24 bytes, not 16."));
  // The refused 16-byte key must also end the earlier 24-byte one. If the old schedule stayed
  // active, a caller who missed the failed init would go on encrypting under the previous key.
  EXPECT_FALSE(des.encrypt(iv, data, data, 8));
  // A working cipher is needed again here; otherwise the next two calls would fail for lack of a
  // key and not because of their lengths, 7 and 5.
  ASSERT_TRUE(des.init(key24, 24));
  EXPECT_FALSE(des.encrypt(iv, data, data, 7));  // not a whole block
  EXPECT_TRUE(log.has("Error encrypting "));
  EXPECT_FALSE(des.decrypt(iv, data, data, 5));
  EXPECT_TRUE(log.has("Error decrypting."));
}

// Keys run from 4 to 80 bytes. The 80-byte ones exceed SHA-1's 64-byte block, so HMAC hashes them
// down first. The text about truncation is compared over all 20 bytes here; shortened results are
// covered by the test against OpenSSL.
TEST_F(NhCrypto, HmacSha1OnTheRfc2202Cases) {
  struct Case {
    std::vector<uint8_t> key, data;
    const char* digest;
  } cases[] = {
      {std::vector<uint8_t>(20, 0x0b), bytes("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {bytes("Jefe"), bytes("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::vector<uint8_t>(50, 0xcd),
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::vector<uint8_t>(20, 0x0c), bytes("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {std::vector<uint8_t>(80, 0xaa), bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {std::vector<uint8_t>(80, 0xaa),
       bytes("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const Case& c : cases) {
    nhHMacSHA1 mac(c.key.data(), uint32_t(c.key.size()));
    // Fed in two pieces.
    size_t half = c.data.size() / 2;
    // The split must not affect the digest. The 8 bytes of "Hi There" go in as 4 + 4; an odd size
    // such as 73 goes in as 36 + 37.
    ASSERT_TRUE(mac.process(c.data.data(), uint32_t(half)));
    ASSERT_TRUE(mac.process(c.data.data() + half, uint32_t(c.data.size() - half)));
    std::vector<uint8_t> out(20);
    uint32_t length = 32;
    ASSERT_TRUE(mac.getData(out.data(), &length));
    // The length goes in as a limit and comes back as the number of bytes produced.
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(plainHex(out), c.digest);
  }
}

TEST_F(NhCrypto, HmacSha1OfNothingIsANoOp) {
  // No bytes, with or without a pointer, add nothing: the HMAC of the empty
  // message (RFC 2202 style, checked against OpenSSL) and no report.
  LogCapture log;
  const uint8_t key[24] = {7, 1, 2};
  nhHMacSHA1 mac(key, sizeof(key));
  EXPECT_TRUE(mac.process(nullptr, 0));
  const uint8_t byte = 0;
  EXPECT_TRUE(mac.process(&byte, 0));
  uint8_t ours[20];
  uint32_t length = 20;
  ASSERT_TRUE(mac.getData(ours, &length));
  uint8_t theirs[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha1(), key, int(sizeof(key)), nullptr, 0, theirs, &n);
  EXPECT_EQ(std::memcmp(ours, theirs, 20), 0);
  // Has to be checked before the refused call below, which logs this same message.
  EXPECT_FALSE(log.has("Error processing hmac"));
  // After getData the HMAC is finished: more bytes are refused, reported.
  EXPECT_FALSE(mac.process(&byte, 1));
  EXPECT_TRUE(log.has("Error processing hmac"));
}

TEST_F(NhCrypto, HmacSha1AgreesWithOpenSslAndCutsItsResult) {
  std::mt19937 rng(2);
  for (int round = 0; round < 40; ++round) {
    // Keys of 1 to 100 bytes fall on both sides of the 64-byte block, and data of 0 to 2999 bytes
    // includes the empty message.
    std::vector<uint8_t> key(rng() % 100 + 1), data(rng() % 3000);
    for (auto& b : key) b = uint8_t(rng());
    for (auto& b : data) b = uint8_t(rng());
    nhHMacSHA1 mac(key.data(), uint32_t(key.size()));
    ASSERT_TRUE(mac.process(data.data(), uint32_t(data.size())));
    uint8_t ours[20];
    // Odd rounds ask for 4 bytes and must get the first 4 of the full HMAC; even rounds take all
    // 20.
    uint32_t length = round % 2 ? 4 : 20;
    ASSERT_TRUE(mac.getData(ours, &length));
    uint8_t theirs[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha1(), key.data(), int(key.size()), data.data(), data.size(), theirs, &n);
    ASSERT_EQ(n, 20u);
    EXPECT_EQ(length, round % 2 ? 4u : 20u);
    EXPECT_EQ(std::memcmp(ours, theirs, length), 0) << round;
    // A key made ready once signs the same, message after message.
    nhHMacSHA1Key ready;
    ASSERT_TRUE(ready.setKey(key.data(), uint32_t(key.size())));
    // The second pass matters: it would differ if the first signature had left its data behind in
    // the prepared key.
    for (int again = 0; again < 2; ++again) {
      uint8_t signed20[20];
      uint32_t n20 = 32;
      ASSERT_TRUE(ready.sign(data.data(), uint32_t(data.size()), signed20, &n20));
      EXPECT_EQ(n20, 20u);
      EXPECT_EQ(std::memcmp(signed20, theirs, 20), 0) << round;
    }
  }
  nhHMacSHA1Key none;
  uint8_t out[20];
  uint32_t n = 20;
  LogCapture log;
  // The data length is 0, so out merely serves as a non-null pointer, and the refusal comes from
  // the missing key.
  EXPECT_FALSE(none.sign(out, 0, out, &n));  // no key yet
}

// Uses EXPECT_TRUE because GoogleTest's ASSERT macros return without a value and so don't compile
// in a function that returns a string. After a failed hash the caller still gets a string to
// compare, and the test goes on.
std::string md5Of(const std::string& text) {
  nhHashMD5 md5;
  std::vector<uint8_t> out(16);
  uint32_t length = 16;
  EXPECT_TRUE(md5.hash(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), out.data(), &length));
  return plainHex(out);
}

// Tiger digests are 24 bytes. The IV test also uses this helper, to compute independently what
// deriveIV should produce.
std::string tigerOf(const std::vector<uint8_t>& data) {
  nhHashTiger192 tiger;
  std::vector<uint8_t> out(24);
  uint32_t length = 24;
  EXPECT_TRUE(tiger.hash(data.data(), uint32_t(data.size()), out.data(), &length));
  return plainHex(out);
}

// The two longest texts need a second 64-byte block: MD5 adds at least 9 bytes of padding and
// length, so 62 becomes 71 and 80 becomes 89.
TEST_F(NhCrypto, Md5OnTheRfc1321Suite) {
  struct Case {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(md5Of(c.text), c.digest) << c.text;
  std::mt19937 rng(3);
  for (int round = 0; round < 20; ++round) {
    // Random bytes may include zeros, so the text has to be passed with its size and never as a C
    // string.
    std::string data(rng() % 5000, '\0');
    for (auto& ch : data) ch = char(rng());
    uint8_t theirs[16];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), theirs, &n, EVP_md5(), nullptr);
    EXPECT_EQ(md5Of(data), plainHex(std::vector<uint8_t>(theirs, theirs + 16)));
  }
}

// Original Tiger begins its padding with byte 0x01, where Tiger2 uses 0x80, so even the empty text
// tells the two apart. The last two texts are exactly 64 bytes long, which pushes the padding into
// a block of its own.
TEST_F(NhCrypto, TigerWithItsOriginalPadding) {
  struct Case {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "3293ac630c13f0245f92bbb1766e16167a4e58492dde73f3"},
      {"abc", "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93"},
      {"Tiger", "dd00230799f5009fec6debc838bb6a27df2b9d6f110c7937"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-",
       "f71c8583902afb879edfe610f82c0d4786a3a534504486b5"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ=abcdefghijklmnopqrstuvwxyz+0123456789",
       "48ceeb6308b87d46e95d656112cdf18d97915f9765658957"},
  };
  for (const Case& c : cases) EXPECT_EQ(tigerOf(bytes(c.text)), c.digest) << c.text;
}

TEST_F(NhCrypto, HashBuffersLargerOrSmallerThanTheDigest) {
  LogCapture log;
  nhHashTiger192 tiger;
  uint8_t out[32];
  // The fill makes a write past the digest visible: out[24] must still be 0xEE after a 24-byte
  // result in a 32-byte buffer.
  std::memset(out, 0xEE, sizeof(out));
  uint32_t length = 32;
  EXPECT_TRUE(tiger.hash(reinterpret_cast<const uint8_t*>("abc"), 3, out, &length));
  EXPECT_EQ(length, 24u);
  EXPECT_EQ(out[24], 0xEE);
  EXPECT_TRUE(log.has("Tiger hash only requires result buffer of 24 bytes. Remainder of buffer will not be used"));
  // The length is overwritten by the calls (32 came back as 24), so it is set afresh before each
  // one. Too small a buffer is an error, not a request for a shortened digest, unlike getData of
  // the HMAC.
  length = 16;
  EXPECT_FALSE(tiger.hash(reinterpret_cast<const uint8_t*>("abc"), 3, out, &length));
  EXPECT_TRUE(log.has("Unable to create tiger hash of less than 24 bytes in length!."));
  EXPECT_EQ(log.channelOf("Unable to create tiger"), "err/hashtiger192");
  nhHashMD5 md5;
  length = 20;
  EXPECT_TRUE(md5.hash(reinterpret_cast<const uint8_t*>("a"), 1, out, &length));
  EXPECT_EQ(length, 16u);
  EXPECT_TRUE(log.has("MD5 hash only requires result buffer of 16 bytes. Remainder of buffer will not be used"));
  length = 15;
  EXPECT_FALSE(md5.hash(reinterpret_cast<const uint8_t*>("a"), 1, out, &length));
  EXPECT_TRUE(log.has("Unable to create md5 hash of less than 16 bytes in length!."));
}

TEST_F(NhCrypto, DerivedIVsAndUserIds) {
  uint8_t iv[24];
  ASSERT_TRUE(nhCrypto::deriveIV(0, iv));
  EXPECT_EQ(plainHex(std::vector<uint8_t>(iv, iv + 24)), "605d1b8c132bf5d16f1a8bc2451733f7f0ff57fd5f49e298");
  // The IV is the Tiger digest of the counter's four bytes, all 24 bytes of it.
  EXPECT_EQ(plainHex(std::vector<uint8_t>(iv, iv + 24)), tigerOf({0, 0, 0, 0}));
  ASSERT_TRUE(nhCrypto::deriveIV(0x04030201, iv));
  EXPECT_EQ(plainHex(std::vector<uint8_t>(iv, iv + 24)), tigerOf({1, 2, 3, 4}));  // little-endian counter

  EXPECT_EQ(nhAuthUtility::getUserID("ABC"), 0xF258C1E88414AB2Aull);
  // Same ID as for the upper-case spelling: letter case doesn't count.
  EXPECT_EQ(nhAuthUtility::getUserID("abc"), 0xF258C1E88414AB2Aull);
  std::string seventy;
  for (int i = 0; i < 70; ++i) seventy += char('A' + i % 26);
  // Only the first 64 characters count, so the 70-letter name and its 64-letter prefix share an
  // ID. The 63-letter prefix below must differ, which pins the cut to exactly 64.
  EXPECT_EQ(nhAuthUtility::getUserID(seventy.c_str()), nhAuthUtility::getUserID(seventy.substr(0, 64).c_str()));
  EXPECT_NE(nhAuthUtility::getUserID(seventy.c_str()), nhAuthUtility::getUserID(seventy.substr(0, 63).c_str()));
  // The OR is 0 only if all three draws are 0. With uniform draws that has a chance of 1 in 2^96,
  // while a generator stuck at 0 is caught.
  EXPECT_NE(nhCrypto::getRandomUInt32() | nhCrypto::getRandomUInt32() | nhCrypto::getRandomUInt32(), 0u);
}

}  // namespace

// The registry's "sha1" is our descriptor, with the library's name, sizes
// and OID, and its digests agree with the library's C SHA-1 and with
// OpenSSL's on every length up to a few blocks, a long message, and input
// fed in uneven pieces (the buffered tail meeting whole blocks).
TEST_F(NhCrypto, Sha1DescriptorAgreesWithTheLibrarysOnManyLengths) {
  const int index = nhRegisterSha1();
  ASSERT_GE(index, 0);
  // Registering again must return the existing slot, so code may call it whenever it needs the
  // index.
  EXPECT_EQ(nhRegisterSha1(), index);
  EXPECT_EQ(find_hash("sha1"), index);
  const ltc_hash_descriptor& ours = hash_descriptor[index];
  // The name and sizes checked below are equal in both descriptors; the process pointer is what
  // shows that this slot holds ours and not the library's.
  EXPECT_EQ(ours.process, nhSha1Process);
  EXPECT_STREQ(ours.name, sha1_desc.name);
  EXPECT_EQ(ours.ID, sha1_desc.ID);
  EXPECT_EQ(ours.hashsize, sha1_desc.hashsize);
  EXPECT_EQ(ours.blocksize, sha1_desc.blocksize);
  EXPECT_EQ(ours.OIDlen, sha1_desc.OIDlen);
  EXPECT_EQ(0, std::memcmp(ours.OID, sha1_desc.OID, sizeof(ours.OID)));
  EXPECT_EQ(ours.test(), CRYPT_OK);
  // Printed because the code path under test depends on the machine, and a log should show which
  // one ran.
  std::printf("SHA-1 with the processor's instructions: %s\n", nhSha1UsesCpuInstructions() ? "yes" : "no");

  std::mt19937 random(7);
  // As long as the longest length tested; shorter messages are prefixes of it.
  std::vector<uint8_t> data(1 << 20);
  for (uint8_t& b : data) b = uint8_t(random());
  std::vector<size_t> lengths;
  // 300 bytes is four 64-byte blocks and 44 more, so each fill level of the block buffer occurs
  // several times.
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {511u, 512u, 513u, 4095u, 4096u, 65536u + 17u, 1u << 20}) lengths.push_back(n);
  for (size_t n : lengths) {
    uint8_t theirs[20], ours20[20], openssl[20], pieces[20];
    hash_state a, b, c;
    ASSERT_EQ(sha1_init(&a), CRYPT_OK);
    ASSERT_EQ(sha1_process(&a, data.data(), n), CRYPT_OK);
    ASSERT_EQ(sha1_done(&a, theirs), CRYPT_OK);
    ASSERT_EQ(ours.init(&b), CRYPT_OK);
    ASSERT_EQ(ours.process(&b, data.data(), n), CRYPT_OK);
    ASSERT_EQ(ours.done(&b, ours20), CRYPT_OK);
    unsigned size = 0;
    EVP_Digest(data.data(), n, openssl, &size, EVP_sha1(), nullptr);
    // Uneven pieces: 1, 2, 3, ... bytes, then 63, 64, 65, ...
    ASSERT_EQ(ours.init(&c), CRYPT_OK);
    size_t at = 0;
    // The first piece is 1 + n % 70 bytes and each next one is a byte longer, with 131 followed by
    // 1. For n = 300 it starts at 21; the pieces 21 to 31 add up to 286, and the last is cut to
    // the remaining 14. An empty message skips the loop.
    for (size_t piece = 1 + n % 70; at < n; piece = piece % 131 + 1) {
      const size_t take = std::min(piece, n - at);
      ASSERT_EQ(ours.process(&c, data.data() + at, take), CRYPT_OK);
      at += take;
    }
    ASSERT_EQ(ours.done(&c, pieces), CRYPT_OK);
    // All three results are compared with the library's digest, so a failure shows which
    // implementation departs from it.
    EXPECT_EQ(0, std::memcmp(ours20, theirs, 20)) << "length " << n;
    EXPECT_EQ(0, std::memcmp(openssl, theirs, 20)) << "length " << n;
    EXPECT_EQ(0, std::memcmp(pieces, theirs, 20)) << "length " << n;
  }

  // A state begun by the library's C code is carried on by ours.
  hash_state mixed;
  uint8_t theirs[20], carried[20];
  ASSERT_EQ(sha1_init(&mixed), CRYPT_OK);
  // 100 bytes are one full block and 36 left waiting in the state. Ours must read that buffer, its
  // fill count and the running length just as the library wrote them, or the digest of the 1100
  // bytes differs.
  ASSERT_EQ(sha1_process(&mixed, data.data(), 100), CRYPT_OK);
  ASSERT_EQ(ours.process(&mixed, data.data() + 100, 1000), CRYPT_OK);
  ASSERT_EQ(ours.done(&mixed, carried), CRYPT_OK);
  hash_state whole;
  ASSERT_EQ(sha1_init(&whole), CRYPT_OK);
  ASSERT_EQ(sha1_process(&whole, data.data(), 1100), CRYPT_OK);
  ASSERT_EQ(sha1_done(&whole, theirs), CRYPT_OK);
  EXPECT_EQ(0, std::memcmp(carried, theirs, 20));

  // Bad arguments fail as the library's do.
  hash_state bad;
  ASSERT_EQ(ours.init(&bad), CRYPT_OK);
  // curlen is the number of bytes waiting in the 64-byte block buffer, so 65 is out of range, and
  // both process and done must answer with an error code.
  bad.sha1.curlen = 65;
  EXPECT_NE(ours.process(&bad, data.data(), 10), CRYPT_OK);
  EXPECT_NE(ours.done(&bad, theirs), CRYPT_OK);
}

// Each compression forced in turn (the processor's instructions only where
// it has them): the standard test vectors through the descriptor, and the
// lengths around the padding's edges and a long message agree with the
// library's C SHA-1 and OpenSSL's.
TEST_F(NhCrypto, Sha1DescriptorAgreesOnEitherCompression) {
  const int index = nhRegisterSha1();
  ASSERT_GE(index, 0);
  const ltc_hash_descriptor& ours = hash_descriptor[index];
  std::mt19937 random(11);
  std::vector<uint8_t> data(1 << 20);
  for (uint8_t& b : data) b = uint8_t(random());
  for (const bool instructions : {false, true}) {
    // Returns whether the processor's instructions are now in use, which can be false even when
    // they were asked for.
    const bool used = nhSha1UseCpuInstructions(instructions);
    if (instructions && !used) continue;  // not on this processor
    SCOPED_TRACE(instructions ? "processor's instructions" : "C code");
    // Tells most in the first pass, where asking for the C code must really turn the instructions
    // off; in the second pass the skip above has already settled it.
    EXPECT_EQ(used, instructions);
    EXPECT_EQ(ours.test(), CRYPT_OK);
    // SHA-1 adds at least 9 bytes of padding and length. 55 + 9 = 64 still fits one block and 56
    // needs a second; 119 + 9 = 128 fits two and 120 needs a third.
    for (size_t n : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1u << 20}) {
      uint8_t theirs[20], digest[20], openssl[20];
      hash_state a, b;
      ASSERT_EQ(sha1_init(&a), CRYPT_OK);
      ASSERT_EQ(sha1_process(&a, data.data(), n), CRYPT_OK);
      ASSERT_EQ(sha1_done(&a, theirs), CRYPT_OK);
      ASSERT_EQ(ours.init(&b), CRYPT_OK);
      ASSERT_EQ(ours.process(&b, data.data(), n), CRYPT_OK);
      ASSERT_EQ(ours.done(&b, digest), CRYPT_OK);
      unsigned size = 0;
      EVP_Digest(data.data(), n, openssl, &size, EVP_sha1(), nullptr);
      EXPECT_EQ(0, std::memcmp(digest, theirs, 20)) << "length " << n;
      EXPECT_EQ(0, std::memcmp(openssl, theirs, 20)) << "length " << n;
    }
  }
  // The choice is not tied to this test's objects, so the test ends by asking for the processor's
  // instructions again for whatever runs next.
  nhSha1UseCpuInstructions(true);
}
