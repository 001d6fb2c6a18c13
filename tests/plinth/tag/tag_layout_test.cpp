#include "plinth/tag/tag_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/plinth/tag_image_builder.h"

using namespace PlinthTagLayout;

TEST(PlinthTagLayout, CrcCheckValues) {
  const char* digits = "123456789";
  EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(digits), 9), 0x29B1);
  uint8_t zeros[30] = {};
  EXPECT_EQ(crc16(zeros, 30), 0x2A45);
  uint8_t counting[30];
  for (int i = 0; i < 30; ++i) counting[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(crc16(counting, 30), 0x3554);
  // The step and the buffer form agree, and so does the bitwise oracle.
  uint16_t crc = kCrcInitial;
  for (uint8_t b : counting) crc = crc16Step(crc, b);
  EXPECT_EQ(crc, 0x3554);
  EXPECT_EQ(PlinthTest::crcBitwise(counting, 30), 0x3554);
  // Every length and starting value agrees with the bitwise oracle.
  uint8_t bytes[300];
  for (int i = 0; i < 300; ++i) bytes[i] = static_cast<uint8_t>(i * 97 + 13);
  for (size_t length = 0; length <= sizeof bytes; ++length) {
    const uint16_t start = static_cast<uint16_t>(length * 0x9E37);
    ASSERT_EQ(crc16(bytes, length, start), PlinthTest::crcBitwise(bytes, length, start)) << length;
  }
}

TEST(PlinthTagLayout, BlockClasses) {
  for (int b = 0; b < 64; ++b) {
    EXPECT_EQ(isTrailerBlock(b), b % 4 == 3) << b;
    EXPECT_EQ(isEncipheredBlock(b), b >= 8 && b % 4 != 3) << b;
  }
  int enciphered = 0;
  for (int b = 0; b < 64; ++b) enciphered += isEncipheredBlock(b) ? 1 : 0;
  EXPECT_EQ(enciphered, 42);
}

TEST(PlinthTagLayout, RegionTableFromThePartSizes) {
  const TagRegionTable& table = regionTable();
  const TagRegion& r0 = table.region(0);
  const TagRegion& r1 = table.region(1);
  EXPECT_EQ(r0.logicalStart, 0);
  EXPECT_EQ(r0.areaStart, 0);
  EXPECT_EQ(r0.partA.dataBlocks, 4);
  EXPECT_EQ(r0.partA.span, 5);
  EXPECT_EQ(r0.partB.dataBlocks, 3);
  EXPECT_EQ(r0.partB.span, 4);
  EXPECT_EQ(r1.logicalStart, 7);
  EXPECT_EQ(r1.areaStart, 9);
  EXPECT_EQ(r1.partA.span, 1);
  EXPECT_EQ(r1.partB.span, 4);
  const int expected[2][7] = {{0, 1, 2, 4, 5, 6, 8}, {9, 10, 12, 13, -1, -1, -1}};
  for (int region = 0; region < 2; ++region) {
    const TagRegion& r = table.region(region);
    ASSERT_EQ(r.blockCount(), region == 0 ? 7 : 4);
    for (int i = 0; i < r.blockCount(); ++i) EXPECT_EQ(r.position(i), expected[region][i]) << region << "/" << i;
  }
}

TEST(PlinthTagLayout, FieldsAreLittleEndianAndWritesRefuseWhatDoesNotFit) {
  uint8_t bytes[4] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(readField(bytes, 1), 0x78u);
  EXPECT_EQ(readField(bytes, 2), 0x5678u);
  EXPECT_EQ(readField(bytes, 3), 0x345678u);
  EXPECT_EQ(readField(bytes, 4), 0x12345678u);
  struct Case {
    int width;
    uint32_t value;
    bool ok;
  };
  for (const Case& c : {Case{1, 255, true}, Case{1, 256, false}, Case{2, 65535, true}, Case{2, 65536, false},
                        Case{3, 16777215, true}, Case{3, 16777216, false}, Case{4, 0xFFFFFFFF, true}}) {
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(writeField(out, c.width, c.value), c.ok) << c.width << " " << c.value;
    if (c.ok) {
      EXPECT_EQ(readField(out, c.width), c.value);
    } else {
      EXPECT_EQ(out[0], 0xEE);
    }
  }
}

// Every checksum, where it is stored, and what it covers: one table. Each
// case damages one covered byte and expects only that checksum to fail.
TEST(PlinthTagLayout, ChecksumPlacements) {
  PlinthTest::TagImageBuilder builder;
  builder.writeCopy(0, PlinthTest::makeToyData(3), 7);
  auto blocksOf = [&](int area) {
    TagAreaBlocks blocks;
    for (int r = 0; r < kAreaImageBlocks; ++r) blocks.block[r] = isTrailerPosition(r) ? nullptr : builder.block(area, r);
    return blocks;
  };
  struct Check {
    const char* name;
    bool (*matches)(PlinthTest::TagImageBuilder&, const TagAreaBlocks&);
  };
  const Check checks[] = {
      {"header", [](PlinthTest::TagImageBuilder& b, const TagAreaBlocks&) {
         return headerChecksum(b.plain[0]) == storedHeaderChecksum(b.plain[0]);
       }},
      {"area header", [](PlinthTest::TagImageBuilder& b, const TagAreaBlocks&) {
         return areaHeaderChecksum(b.block(0, 0)) == storedAreaHeaderChecksum(b.block(0, 0));
       }},
      {"region 0 part A", [](PlinthTest::TagImageBuilder&, const TagAreaBlocks& blocks) {
         return regionPartChecksum(0, 0, blocks) == storedRegionPartChecksum(0, 0, blocks);
       }},
      {"region 0 part B", [](PlinthTest::TagImageBuilder&, const TagAreaBlocks& blocks) {
         return regionPartChecksum(0, 1, blocks) == storedRegionPartChecksum(0, 1, blocks);
       }},
      {"region 1", [](PlinthTest::TagImageBuilder&, const TagAreaBlocks& blocks) {
         return regionPartChecksum(1, 1, blocks) == storedRegionPartChecksum(1, 1, blocks);
       }},
  };
  for (const Check& c : checks) EXPECT_TRUE(c.matches(builder, blocksOf(0))) << c.name;

  struct Damage {
    const char* what;
    int block;  // tag block (header) or -1
    int r;      // area-relative position
    int byte;
    const char* fails;  // the only check that fails
  };
  const Damage damages[] = {
      {"serial", 0, -1, 0, "header"},
      {"header byte 29", 1, -1, 13, "header"},
      {"stored header checksum", 1, -1, 15, "header"},
      {"experience", -1, 0, 0, "area header"},
      {"area header byte 8", -1, 0, 8, "area header"},
      {"stored area header checksum", -1, 0, 14, "area header"},
      {"r = 1", -1, 1, 5, "region 0 part A"},
      {"r = 4", -1, 4, 15, "region 0 part A"},
      {"r = 5", -1, 5, 0, "region 0 part B"},
      {"r = 8", -1, 8, 9, "region 0 part B"},
      {"region 1 counter", -1, 9, 2, "region 1"},
      {"r = 13", -1, 13, 3, "region 1"},
      {"stored region 1 checksum", -1, 9, 0, "region 1"},
  };
  for (const Damage& d : damages) {
    uint8_t* target = d.block >= 0 ? builder.plain[d.block] : builder.block(0, d.r);
    target[d.byte] ^= 0x40;
    for (const Check& c : checks) {
      const bool expectFail = std::strcmp(c.name, d.fails) == 0;
      EXPECT_EQ(c.matches(builder, blocksOf(0)), !expectFail) << d.what << " / " << c.name;
    }
    target[d.byte] ^= 0x40;
  }
  // The part B padding never takes region 1's bytes.
  const uint16_t before = regionPartChecksum(0, 1, blocksOf(0));
  builder.block(0, 10)[0] ^= 1;
  EXPECT_EQ(regionPartChecksum(0, 1, blocksOf(0)), before);
}

// Copy choice by counters and blank and damaged copies: one table.
TEST(PlinthTagLayout, CopyChoice) {
  struct Case {
    const char* what;
    int region;
    int state[2];  // per area: counter (0-255), -1 blank, -2 its checksum fails
    int current;   // -1: a checksum error
  };
  const Case cases[] = {
      {"1 after 0", 0, {0, 1}, 1},
      {"2 before 3", 0, {3, 2}, 0},
      {"0 after 255", 0, {255, 0}, 1},
      {"255 after 254", 0, {254, 255}, 1},
      {"equal", 0, {4, 4}, -1},
      {"gap 5 and 7", 0, {5, 7}, -1},
      {"bad area header in 0", 0, {-2, 9}, 1},
      {"bad area header in 1", 0, {9, -2}, 0},
      {"both bad", 0, {-2, -2}, -1},
      {"blank 0, valid 1", 0, {-1, 1}, 1},
      {"valid 0, blank 1", 0, {6, -1}, 0},
      {"both blank", 0, {-1, -1}, 0},
      {"blank 0, bad 1", 0, {-1, -2}, 0},
      {"bad 0, blank 1", 0, {-2, -1}, 1},
      // Region 1 by its whole-region checksum, as region 0 by its area header.
      {"region 1: 1 after 0", 1, {0, 1}, 1},
      {"region 1: gap 7 and 5", 1, {7, 5}, -1},
      {"region 1: bad in 1", 1, {3, -2}, 0},
      {"region 1: bad in 0", 1, {-2, 3}, 1},
      {"region 1: both bad", 1, {-2, -2}, -1},
      {"region 1: blank 0, bad 1", 1, {-1, -2}, 0},
      {"region 1: bad 0, blank 1", 1, {-2, -1}, 1},
  };
  for (const Case& c : cases) {
    uint8_t image[2][kAreaImageSize] = {};
    TagAreaBlocks blocks[2];
    bool blank[2] = {false, false};
    for (int a = 0; a < 2; ++a) {
      for (int r = 0; r < kAreaImageBlocks; ++r) {
        if (!isTrailerPosition(r)) blocks[a].block[r] = image[a] + r * kBlockSize;
      }
      const int s = c.state[a];
      blank[a] = s == -1;
      if (s == -1) continue;
      std::memset(image[a], 0x11 * (a + 1), sizeof image[a]);
      uint8_t* first = image[a] + regionTable().region(c.region).firstPosition() * kBlockSize;
      first[c.region == 0 ? 9 : 2] = static_cast<uint8_t>(s >= 0 ? s : 0x33 * (a + 1));
      const uint16_t crc = c.region == 0 ? areaHeaderChecksum(first) : regionPartChecksum(1, 1, blocks[a]);
      uint8_t* stored = first + (c.region == 0 ? 14 : 0);
      stored[0] = static_cast<uint8_t>(crc);
      stored[1] = static_cast<uint8_t>(crc >> 8);
      if (s == -2) stored[0] ^= 0xFF;
    }
    const TagCopyChoice choice = chooseCopy(c.region, blocks, blank);
    EXPECT_EQ(choice.current, c.current) << c.what;
    for (int a = 0; a < 2; ++a) {
      EXPECT_EQ(choice.valid[a], c.state[a] != -2) << c.what << ": area " << a;
    }
  }
}

TEST(PlinthTagLayout, PreparedImagePassesEveryCheck) {
  const PlinthTest::ToyData data = PlinthTest::makeToyData(9);
  uint8_t image[kAreaImageSize] = {};
  prepareRegionImage(0, data.data(), 41, image);
  prepareRegionImage(1, data.data(), 255, image);
  TagAreaBlocks blocks;
  for (int r = 0; r < kAreaImageBlocks; ++r) blocks.block[r] = isTrailerPosition(r) ? nullptr : image + r * kBlockSize;
  EXPECT_EQ(image[9], 42);
  EXPECT_EQ(image[9 * 16 + 2], 0);  // 255 + 1
  EXPECT_EQ(image[1 * 16 + 6] & 1, 1);  // in-use mask
  EXPECT_EQ(image[5 * 16 + 12], 0x0D);
  EXPECT_EQ(image[5 * 16 + 13], 0x08);
  EXPECT_EQ(image[5 * 16 + 14], 0x15);
  EXPECT_EQ(areaHeaderChecksum(image), storedAreaHeaderChecksum(image));
  EXPECT_EQ(regionPartChecksum(0, 0, blocks), storedRegionPartChecksum(0, 0, blocks));
  EXPECT_EQ(regionPartChecksum(0, 1, blocks), storedRegionPartChecksum(0, 1, blocks));
  EXPECT_EQ(regionPartChecksum(1, 1, blocks), storedRegionPartChecksum(1, 1, blocks));
  // The same as the independent builder makes from the same data.
  PlinthTest::TagImageBuilder builder;
  PlinthTest::ToyData withMark = data;
  builder.writeRegion(0, 0, withMark, 42);
  builder.writeRegion(0, 1, withMark, 0);
  for (int r = 0; r < kAreaImageBlocks; ++r) {
    if (isTrailerPosition(r)) continue;
    EXPECT_EQ(std::memcmp(builder.block(0, r), image + r * 16, 16), 0) << "r = " << r;
  }
}
