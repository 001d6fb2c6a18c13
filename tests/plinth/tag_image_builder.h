#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

// Toy tag fixtures made on the test side, independently of the library:
// its own bitwise CRC, its own block positions, MD5 and AES straight from
// libcrypto. A fixture is a plaintext tag plus the blocks to store as
// zeros; image() gives the 1,024 stored bytes a reader returns.

namespace PlinthTest {

// The placeholder key text the tests use (53 bytes).
constexpr char kKeyText[] = "TEST-ONLY placeholder for the 53-byte toy key text...";
static_assert(sizeof kKeyText - 1 == 53);

using TagImage = std::array<uint8_t, 1024>;
using ToyData = std::array<uint8_t, 176>;

inline uint16_t crcBitwise(const uint8_t* bytes, size_t length, uint16_t crc = 0xFFFF) {
  for (size_t i = 0; i < length; ++i) {
    crc = static_cast<uint16_t>(crc ^ bytes[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

inline void evpMd5(const uint8_t* bytes, size_t length, uint8_t* digest) {
  unsigned n = 0;
  EVP_Digest(bytes, length, digest, &n, EVP_md5(), nullptr);
}

inline void evpAes(const uint8_t* key, const uint8_t* in, uint8_t* out, bool encrypt) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  int m = 0;
  uint8_t buffer[32];
  EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, buffer, &n, in, 16);
  EVP_CipherFinal_ex(ctx, buffer + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  std::memcpy(out, buffer, 16);
}

inline bool storedEnciphered(int block) { return block >= 8 && (block & 3) != 3; }

inline void evpBlockKey(const uint8_t* header, int block, const char* keyText, uint8_t* key) {
  uint8_t message[86];
  std::memcpy(message, header, 32);
  message[32] = static_cast<uint8_t>(block);
  std::memcpy(message + 33, keyText, 53);
  evpMd5(message, sizeof message, key);
}

// The stored form of a plaintext block, and back.
inline void evpEncipher(uint8_t* block, int number, const uint8_t* header, const char* keyText = kKeyText) {
  if (!storedEnciphered(number)) return;
  uint8_t key[16];
  evpBlockKey(header, number, keyText, key);
  evpAes(key, block, block, true);
}
inline void evpDecipher(uint8_t* block, int number, const uint8_t* header, const char* keyText = kKeyText) {
  if (!storedEnciphered(number)) return;
  uint8_t key[16];
  evpBlockKey(header, number, keyText, key);
  evpAes(key, block, block, false);
}

// Positions of the regions' data blocks in an area, in toy data order.
constexpr int kRegionPositions[2][7] = {{0, 1, 2, 4, 5, 6, 8}, {9, 10, 12, 13, -1, -1, -1}};
constexpr int kRegionBlocks[2] = {7, 4};
constexpr int kRegionImageStart[2] = {0, 7};
constexpr int kAreaStart[2] = {8, 36};

// A recognisable toy data image.
inline ToyData makeToyData(uint8_t seed) {
  ToyData data{};
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(seed * 31 + i * 7 + 1);
  return data;
}

class TagImageBuilder {
 public:
  explicit TagImageBuilder(const char* keyText = kKeyText) : _keyText(keyText) {
    std::memset(plain, 0, sizeof plain);
    for (bool& z : storedZero) z = false;
    // Data areas start blank.
    for (int b = 8; b < 64; ++b) storedZero[b] = storedEnciphered(b);
    // Trailers hold something recognisable.
    for (int b = 3; b < 64; b += 4) std::memset(plain[b], 0xFF, 16);
    setHeader(0x12345678, 0x0102, 0x0304);
  }

  void setHeader(uint32_t serial, uint16_t toyType, uint16_t subType, uint8_t notForThisGame = 0) {
    uint8_t* h = plain[0];
    for (int i = 0; i < 4; ++i) h[i] = static_cast<uint8_t>(serial >> (8 * i));
    for (int i = 4; i < 16; ++i) h[i] = static_cast<uint8_t>(0xA0 + i);
    uint8_t* h1 = plain[1];
    h1[0] = static_cast<uint8_t>(toyType);
    h1[1] = static_cast<uint8_t>(toyType >> 8);
    h1[2] = 0x5A;
    h1[3] = notForThisGame;
    for (int i = 4; i < 12; ++i) h1[i] = static_cast<uint8_t>(0xB0 + i);
    h1[12] = static_cast<uint8_t>(subType);
    h1[13] = static_cast<uint8_t>(subType >> 8);
    sealHeader();
  }
  void sealHeader() {
    const uint16_t crc = crcBitwise(plain[0], 30);
    plain[1][14] = static_cast<uint8_t>(crc);
    plain[1][15] = static_cast<uint8_t>(crc >> 8);
  }

  uint8_t* block(int area, int r) { return plain[kAreaStart[area] + r]; }
  const uint8_t* block(int area, int r) const { return plain[kAreaStart[area] + r]; }

  // One region of one area from a toy data image, with its counter and
  // checksums (for region 0 also the in-use mask bit and the save mark).
  void writeRegion(int area, int region, const ToyData& data, uint8_t counter, bool inUse = true) {
    for (int i = 0; i < kRegionBlocks[region]; ++i) {
      const int r = kRegionPositions[region][i];
      std::memcpy(block(area, r), data.data() + (kRegionImageStart[region] + i) * 16, 16);
      storedZero[kAreaStart[area] + r] = false;
    }
    sealRegion(area, region, counter, inUse);
  }
  void sealRegion(int area, int region, uint8_t counter, bool inUse = true) {
    if (region == 1) {
      uint8_t* first = block(area, 9);
      first[2] = counter;
      const uint8_t seed[2] = {0x06, 0x01};
      uint16_t crc = crcBitwise(seed, 2);
      crc = crcBitwise(first + 2, 14, crc);
      for (int r : {10, 12, 13}) crc = crcBitwise(block(area, r), 16, crc);
      first[0] = static_cast<uint8_t>(crc);
      first[1] = static_cast<uint8_t>(crc >> 8);
      return;
    }
    uint8_t* header = block(area, 0);
    if (inUse) {
      block(area, 1)[6] |= 1;
    } else {
      block(area, 1)[6] &= static_cast<uint8_t>(~1);
    }
    block(area, 5)[12] = 0x0D;
    block(area, 5)[13] = 0x08;
    block(area, 5)[14] = 0x15;
    uint16_t a = 0xFFFF;
    for (int r : {1, 2, 4}) a = crcBitwise(block(area, r), 16, a);
    uint16_t b = 0xFFFF;
    for (int r : {5, 6, 8}) b = crcBitwise(block(area, r), 16, b);
    const uint8_t zeros[224] = {};
    b = crcBitwise(zeros, sizeof zeros, b);
    header[12] = static_cast<uint8_t>(a);
    header[13] = static_cast<uint8_t>(a >> 8);
    header[10] = static_cast<uint8_t>(b);
    header[11] = static_cast<uint8_t>(b >> 8);
    header[9] = counter;
    const uint8_t tail[2] = {0x05, 0x00};
    const uint16_t h = crcBitwise(tail, 2, crcBitwise(header, 14));
    header[14] = static_cast<uint8_t>(h);
    header[15] = static_cast<uint8_t>(h >> 8);
  }
  void writeCopy(int area, const ToyData& data, uint8_t counter, bool inUse = true) {
    writeRegion(area, 0, data, counter, inUse);
    writeRegion(area, 1, data, counter);
  }
  // The copy's first block stored as zeros.
  void blankFirst(int area, int region) { storedZero[kAreaStart[area] + kRegionPositions[region][0]] = true; }

  // The toy data a read of these copies gives (blank copies read as zeros).
  ToyData readImage(int area0, int area1) const {
    ToyData data{};
    const int areas[2] = {area0, area1};
    for (int region = 0; region < 2; ++region) {
      const int area = areas[region];
      if (storedZero[kAreaStart[area] + kRegionPositions[region][0]]) continue;
      for (int i = 0; i < kRegionBlocks[region]; ++i) {
        const int b = kAreaStart[area] + kRegionPositions[region][i];
        if (!storedZero[b]) std::memcpy(data.data() + (kRegionImageStart[region] + i) * 16, plain[b], 16);
      }
    }
    return data;
  }

  TagImage image() const {
    TagImage out{};
    for (int b = 0; b < 64; ++b) {
      uint8_t* target = out.data() + b * 16;
      if (storedZero[b]) continue;
      std::memcpy(target, plain[b], 16);
      evpEncipher(target, b, plain[0], _keyText);
    }
    return out;
  }

  uint8_t plain[64][16];
  bool storedZero[64];

 private:
  const char* _keyText;
};

// Reads a stored image back into plaintext with the oracle (blank blocks as zeros).
inline std::array<std::array<uint8_t, 16>, 64> decodeImage(const TagImage& image, const char* keyText = kKeyText) {
  std::array<std::array<uint8_t, 16>, 64> out{};
  for (int b = 0; b < 64; ++b) {
    std::memcpy(out[b].data(), image.data() + b * 16, 16);
    bool zero = true;
    for (uint8_t v : out[b]) zero = zero && v == 0;
    if (!zero) evpDecipher(out[b].data(), b, image.data(), keyText);
  }
  return out;
}

}  // namespace PlinthTest
