#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/io/kwz/kwz_decoder.h"
#include "core/io/kwz/kwz_format.h"
#include "core/io/kwz/kwz_layout.h"
#include "core/object/meta/meta_object.h"
#include "tests/core/io/kwz/kwz_test_classes.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/report_capture.h"

KW_REGISTER_CLASS(KwzGolden, KW_FIELDS_KwzGolden)
KW_REGISTER_CLASS(KwzSample, KW_FIELDS_KwzSample)

using namespace Core;

namespace {

// FNV-1a from 0, written out here so that the golden file does not take its
// hash from the code under test.
uint32_t fnv(uint32_t h, const void* bytes, size_t n) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}
uint32_t fnvField(uint32_t h, int size, const char* name, const char* kind) {
  const uint8_t sizeBytes[2] = {static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
  h = fnv(h, sizeBytes, 2);
  h = fnv(h, name, std::strlen(name));
  return fnv(h, kind, std::strlen(kind));
}

void put(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  if (f.size() < at + 4) f.resize(at + 4, 0);
  kwKWZStore32(f.data() + at, v);
}
void putBytes(std::vector<uint8_t>& f, size_t at, const void* bytes, size_t n) {
  if (f.size() < at + n) f.resize(at + n, 0);
  std::memcpy(f.data() + at, bytes, n);
}

// The golden file, every byte placed by hand:
//  sections: 0 "Default" (24 bytes at 0x900), 1 "Empty" (0xFFFFFFFF), 2
//  "Default" (28 bytes at 0x940), 3 "MetaData" (never read: its offset lies
//  past the file), then a size-0 entry that ends the table.
//  A at 0x00000004 (value 0 of the first delta): _value 7, _next -> B
//  (encoded section 2 offset 8 = 0x10000008), _name string 0 "alpha".
//  B at 0x10000008: _value -2, _next null, _name 0x80000001 (string 1,
//  bit 31 set).
//  Position lists: RVTB {4, 0x10000008} = units 0 | 8x8 | 4 (the second
//  delta is 2^26: eight continued zero units, then 4) -> 80 88 88 88 48;
//  ROFS {16} -> 03; RSTT {20, 0x10000018} -> 84 88 88 88 48.
constexpr uint8_t kRvtb[] = {0x80, 0x88, 0x88, 0x88, 0x48};
constexpr uint8_t kRofs[] = {0x03};
constexpr uint8_t kRstt[] = {0x84, 0x88, 0x88, 0x88, 0x48};

std::vector<uint8_t> goldenFile() {
  KwzGolden::getClassMetaSafe();
  std::vector<uint8_t> f(2048, 0);
  uint32_t hash = 0;
  hash = fnvField(hash, 4, "_value", "kwIntMetaField");
  hash = fnvField(hash, 4, "_next", "kwObjectRefMetaField");
  hash = fnvField(hash, 4, "_name", "kwStringMetaField");
  put(f, 0, 0x4B575A01);
  put(f, 4, 7);
  put(f, 8, hash);
  put(f, 12, 4);
  put(f, 16, 7);       // fixup sections
  put(f, 24, 0x800);   // fixup block at 2048
  put(f, 32, 4);
  // Section table and names ("Default\0Empty\0MetaData\0").
  putBytes(f, 548, "Default\0Empty\0MetaData\0", 23);
  const uint32_t table[4][4] = {{0, 0x900, 24, 4}, {8, 0, 0xFFFFFFFF, 4}, {0, 0x940, 28, 4}, {14, 0x7FFFFFF0, 64, 4}};
  for (int i = 0; i < 4; ++i) {
    for (int w = 0; w < 4; ++w) put(f, 36 + 16 * i + 4 * w, table[i][w]);
  }
  // Fixup block.
  size_t at = 0x800;
  auto fixup = [&](const char* tag, uint32_t count, const void* payload, uint32_t bytes) {
    const uint32_t length = 16 + (bytes + 3) / 4 * 4;
    putBytes(f, at, tag, 4);
    put(f, at + 4, count);
    put(f, at + 8, length);
    put(f, at + 12, 16);
    putBytes(f, at + 16, payload, bytes);
    f.resize(at + length, 0);
    at += length;
  };
  fixup("TSTR", 2, "alpha\0beta", 11);
  fixup("ZZZZ", 99, "\xFF\xFF\xFF\xFF", 4);  // unknown: skipped
  fixup("TMET", 1, "KwzGolden", 10);
  fixup("MTSZ", 3, "", 0);
  fixup("RVTB", 2, kRvtb, sizeof(kRvtb));
  fixup("ROFS", 1, kRofs, sizeof(kRofs));
  fixup("RSTT", 2, kRstt, sizeof(kRstt));
  put(f, 28, static_cast<uint32_t>(at - 0x800));
  // Section 0: A.
  put(f, 0x900 + 4, 0);           // TMET index
  put(f, 0x900 + 8, 1);           // stored count: ignored
  put(f, 0x900 + 12, 7);
  put(f, 0x900 + 16, 0x10000008);
  put(f, 0x900 + 20, 0);
  // Section 2: B.
  put(f, 0x940 + 8, 0);
  put(f, 0x940 + 12, 0x7FFFF);    // a wild stored count: ignored
  put(f, 0x940 + 16, 0xFFFFFFFE);
  put(f, 0x940 + 20, 0);
  put(f, 0x940 + 24, 0x80000001);
  return f;
}

TEST(KwzFormat, GoldenPositionListsEncodeByteForByte) {
  const uint32_t rvtb[] = {4, 0x10000008};
  const uint32_t rofs[] = {16};
  const uint32_t rstt[] = {20, 0x10000018};
  struct Case {
    const uint32_t* positions;
    size_t count;
    const uint8_t* bytes;
    size_t size;
  } cases[] = {{rvtb, 2, kRvtb, sizeof(kRvtb)}, {rofs, 1, kRofs, sizeof(kRofs)}, {rstt, 2, kRstt, sizeof(kRstt)}};
  for (const Case& c : cases) {
    std::vector<uint8_t> encoded;
    ASSERT_EQ(kwKWZEncodePositions(c.positions, c.count, &encoded), 0);
    EXPECT_EQ(encoded, std::vector<uint8_t>(c.bytes, c.bytes + c.size));
    std::vector<uint32_t> decoded;
    ASSERT_EQ(kwKWZDecodePositions(c.bytes, c.size, static_cast<uint32_t>(c.count), &decoded), 0);
    EXPECT_EQ(decoded, std::vector<uint32_t>(c.positions, c.positions + c.count));
  }
}

TEST(KwzFormat, PositionListRulesAndLimits) {
  // Not ascending, not on words, or 0: refused by the encoder.
  std::vector<uint8_t> out;
  const uint32_t down[] = {8, 4}, odd[] = {6}, zero[] = {0};
  EXPECT_EQ(kwKWZEncodePositions(down, 2, &out), 1);
  EXPECT_EQ(kwKWZEncodePositions(odd, 1, &out), 1);
  EXPECT_EQ(kwKWZEncodePositions(zero, 1, &out), 1);
  kwReportCapture capture;
  std::vector<uint32_t> positions;
  // A stream that ends inside a value, a count beyond the units, and a
  // position that passes 32 bits.
  const uint8_t continued[] = {0x88};
  EXPECT_EQ(kwKWZDecodePositions(continued, 1, 1, &positions), 1);
  EXPECT_EQ(kwKWZDecodePositions(kRofs, 1, 3, &positions), 1);
  const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07};  // value 2^33 - 1 (bits beyond 31 lost)
  EXPECT_EQ(kwKWZDecodePositions(huge, sizeof(huge), 1, &positions), 1);
  EXPECT_GE(capture.reports().size(), 3u);
}

TEST(KwzFormat, GoldenFileDecodes) {
  const std::vector<uint8_t> file = goldenFile();
  kwKWZHeader header;
  ASSERT_EQ(kwKWZReadHeader(file.data(), &header), 0);
  EXPECT_EQ(header.sectionCount, 4);
  EXPECT_TRUE(header.sections[1].isEmpty());
  EXPECT_TRUE(kwKWZIsMetaDataSection(header.sections[3].name));

  KwzDecoded result;
  ASSERT_EQ(kwKWZDecodeFile(file.data(), file.size(), nullptr, result.loader), 0);
  ASSERT_EQ(result.objectCount(), 2);
  auto* a = static_cast<KwzGolden*>(result.object(0));
  auto* b = static_cast<KwzGolden*>(result.object(1));
  ASSERT_TRUE(a->isOfType(KwzGolden::_classMeta));
  EXPECT_EQ(a->_value, 7);
  EXPECT_EQ(a->_next, b);
  EXPECT_STREQ(a->_name.c_str(), "alpha");
  EXPECT_EQ(b->_value, -2);
  EXPECT_EQ(b->_next, nullptr);
  EXPECT_STREQ(b->_name.c_str(), "beta");  // bit 31 is not part of the index
  // Stored counts are ignored: B has its creation reference and A's.
  EXPECT_EQ(a->getRefCount(), 1u);
  EXPECT_EQ(b->getRefCount(), 2u);
  EXPECT_EQ(result.roots(), nullptr);
}

TEST(KwzFormat, HeaderChecksRejectVersionPlatformAndHash) {
  struct Case {
    size_t at;
    uint32_t value;
  } cases[] = {{0, 0x4B575A02}, {4, 6}, {4, 8}, {12, 3}, {12, 0}, {8, 0x12345678}};
  for (const Case& c : cases) {
    std::vector<uint8_t> file = goldenFile();
    put(file, c.at, c.value);
    kwReportCapture capture;
    KwzDecoded result;
    EXPECT_EQ(kwKWZDecodeFile(file.data(), file.size(), nullptr, result.loader), 1) << c.at << " " << c.value;
    EXPECT_EQ(result.objectCount(), 0);
    EXPECT_GE(capture.reports().size(), 1u);
  }
  // The class-wide switch skips the layout hash.
  std::vector<uint8_t> file = goldenFile();
  put(file, 8, 0x12345678);
  kwKWZLoader::_ignoreMetaObjectVersionMismatch = true;
  KwzDecoded result;
  EXPECT_EQ(kwKWZDecodeFile(file.data(), file.size(), nullptr, result.loader), 0);
  kwKWZLoader::_ignoreMetaObjectVersionMismatch = false;
}

TEST(KwzFormat, UnknownClassFailsTheLoad) {
  std::vector<uint8_t> file = goldenFile();
  // "KwzGolden" -> "KwzGoldeX" in the TMET payload.
  for (size_t i = 0x800; i + 9 <= file.size(); ++i) {
    if (std::memcmp(file.data() + i, "KwzGolden", 9) == 0) file[i + 8] = 'X';
  }
  kwReportCapture capture;
  KwzDecoded result;
  EXPECT_EQ(kwKWZDecodeFile(file.data(), file.size(), nullptr, result.loader), 1);
  EXPECT_TRUE(kwzReported(capture, "KwzGoldeX"));
}

TEST(KwzFormat, PlatformLayoutOfTheSampleClass) {
  kwKWZClassPlan plan;
  ASSERT_EQ(kwKWZPlanClass(KwzSample::getClassMetaSafe(), &plan), 0);
  // Offsets on platform 4, by field name.
  struct Row {
    const char* name;
    int offset;
    kwKWZKind kind;
  } rows[] = {{"_count", 8, kwKWZKind::kBytes},          {"_flag", 12, kwKWZKind::kBytes},
              {"_scale", 16, kwKWZKind::kBytes},         {"_big", 20, kwKWZKind::kBytes},
              {"_offset", 28, kwKWZKind::kSignedPointerInt}, {"_length", 32, kwKWZKind::kUnsignedPointerInt},
              {"_name", 36, kwKWZKind::kString},         {"_next", 40, kwKWZKind::kObjectRef},
              {"_peer", 44, kwKWZKind::kObjectRef},      {"_bytes", 48, kwKWZKind::kMemory},
              {"_values", 56, kwKWZKind::kMemory},       {"_items", 64, kwKWZKind::kVector},
              {"_transient", 76, kwKWZKind::kBytes}};
  ASSERT_EQ(plan.fields.size(), sizeof(rows) / sizeof(rows[0]));
  for (size_t i = 0; i < plan.fields.size(); ++i) {
    EXPECT_STREQ(plan.fields[i].field->_fieldName.c_str(), rows[i].name);
    EXPECT_EQ(plan.fields[i].targetOffset, rows[i].offset) << rows[i].name;
    EXPECT_EQ(plan.fields[i].element.kind, rows[i].kind) << rows[i].name;
  }
  EXPECT_EQ(plan.targetSize, 80);
  EXPECT_EQ(plan.targetSize, KwzSample::_classMeta->getPlatformSize(kwKWZDataPlatform));
}

}  // namespace
