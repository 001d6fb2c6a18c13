/*
 * Writes KWB sections with the build functions, reads them back with the matching decoders, and
 * compares the values in both byte orders. Section tests pair a write buffer with a span over its
 * bytes and let small callbacks append what the decoder hands out to a Collected. Whole-image
 * tests assemble bytes through KWBImage, have kwKWBLocateSections fill a layout of spans into
 * those bytes, and pass the spans on to the decoders. Damaged input must come back as a non-zero
 * result, with error reports counted by a kwReportCapture that has to exist before the calls it
 * observes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/kwb/kwb_format.h"
#include "core/io/kwb/kwb_layout.h"
#include "core/io/kwb/kwb_sections.h"
#include "core/io/kwb/kwb_stream.h"
#include "tests/core/io/kwb/kwb_image_builder.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/report_capture.h"

KW_OBJECT_SYSTEM_ENVIRONMENT();

namespace Core {
namespace {

// The span borrows the buffer's bytes, so take it only after the build call has finished and use
// it while the buffer is alive.
kwKWBSpan spanOf(const kwKWBWriteBuffer& b) { return kwKWBSpan{b.data(), b.size()}; }

TEST(KWBFormat, HeaderDecodesInBothByteOrdersAndRefusesOthers) {
  kwKWBHeader h;
  // Each word gets its own low byte and an asymmetric byte pattern, so a word left unswapped or
  // stored in the wrong slot shows up in the memcmp below. The cookie and the version word are
  // then overwritten with real values, because decoding checks both.
  for (int i = 0; i < 10; ++i) h.words[i] = 0x01020300u + static_cast<uint32_t>(i);
  h.set(kwKWBCookieWord, kwKWBCookie);
  h.setVersionAndFlags(12, kwKWBFlagInfo | kwKWBFlagHandleNames);
  for (bool swap : {false, true}) {
    uint8_t bytes[kwKWBHeaderBytes];
    kwKWBEncodeHeader(h, swap, bytes);
    kwKWBHeader back;
    ASSERT_EQ(kwKWBDecodeHeader(bytes, back), 0);
    EXPECT_EQ(back.swapped, swap);
    // The decoded words are compared in host order for both values of swap, so decoding must have
    // undone the swap and not merely recorded it.
    EXPECT_EQ(std::memcmp(back.words, h.words, sizeof(h.words)), 0);
    EXPECT_EQ(back.getVersion(), 12);
    EXPECT_TRUE(back.hasFlag(kwKWBFlagHandleNames));
    EXPECT_FALSE(back.hasFlag(kwKWBFlagExternal));
    // The probe finds only this machine's order.
    EXPECT_EQ(kwKWBProbe(bytes, kwKWBProbeBytes), !swap);
    // One byte less than the probe length must give false even when the order matches, so a short
    // read is no match.
    EXPECT_FALSE(kwKWBProbe(bytes, kwKWBProbeBytes - 1));
  }
  kwKWBHeader bad = h;
  bad.set(kwKWBCookieWord, 0xFADB);
  uint8_t bytes[kwKWBHeaderBytes];
  kwKWBEncodeHeader(bad, false, bytes);
  kwKWBHeader back;
  EXPECT_EQ(kwKWBDecodeHeader(bytes, back), 1);
  kwKWBHeader newer = h;
  newer.setVersionAndFlags(13, 0);
  // Version 13, one above the 12 accepted earlier, is written in swapped order here. The refusal
  // therefore has to work on the version as it reads after swapping.
  kwKWBEncodeHeader(newer, true, bytes);
  EXPECT_EQ(kwKWBDecodeHeader(bytes, back), 1);
}

// A name block holds the characters and a terminating zero, rounded up to an even size: "ab" needs
// 3 bytes and takes 4, "abc" needs exactly 4, and "abcd" needs 5 and takes 6.
TEST(KWBFormat, NameBlocksRoundUpToEvenLengths) {
  EXPECT_EQ(kwKWBNameBlockLength("ab"), 4u);
  EXPECT_EQ(kwKWBNameBlockLength("abc"), 4u);
  EXPECT_EQ(kwKWBNameBlockLength("abcd"), 6u);
}

// Sink for the callbacks below, which receive it as their void pointer. They only append, so each
// decode needs a fresh instance or the results of two sections would run together. Order in the
// vectors is the order of the callback calls.
struct Collected {
  std::vector<std::string> a, b;
  std::vector<int> n;
};

// Copies the text into a std::string, so the collected result does not depend on the section's
// bytes staying alive.
int collectText(void* c, int, const char* t) {
  static_cast<Collected*>(c)->a.emplace_back(t);
  return 0;
}
int collectPair(void* c, int, const char* x, const char* y) {
  static_cast<Collected*>(c)->a.emplace_back(x);
  static_cast<Collected*>(c)->b.emplace_back(y);
  return 0;
}
int collectHandle(void* c, int, uint32_t hash, const char* name) {
  static_cast<Collected*>(c)->a.emplace_back(name);
  static_cast<Collected*>(c)->n.push_back(static_cast<int>(hash));
  return 0;
}
int collectPool(void* c, int, int id, const char* name) {
  static_cast<Collected*>(c)->a.emplace_back(name);
  static_cast<Collected*>(c)->n.push_back(id);
  return 0;
}
int collectIndex(void* c, int, int record) {
  static_cast<Collected*>(c)->n.push_back(record);
  return 0;
}
// Flattens a class record into the two vectors: one name, then parent, position count and one
// packed number per field.
int collectClass(void* c, int, const kwKWBClassRecord& r) {
  auto* out = static_cast<Collected*>(c);
  out->a.emplace_back(r.name);
  out->n.push_back(r.parent);
  out->n.push_back(r.positionCount);
  for (int j = 0; j < r.fieldCount; ++j) {
    const kwKWBFieldRecord f = r.field(j);
    // Packs three values into one decimal number so a single comparison covers them: kind 1, index
    // 2, size 4 gives 10204. This stays unambiguous only while index and size are below 100.
    out->n.push_back(f.kind * 10000 + f.fieldIndex * 100 + f.size);
  }
  return 0;
}

TEST(KWBFormat, SectionsRoundTripInBothByteOrders) {
  for (bool swap : {false, true}) {
    SCOPED_TRACE(swap);
    const char* texts[] = {"alpha", "", "gamma"};
    // The same swap value goes to the buffer and to the decoder, since a decoder is told the byte
    // order by its caller.
    kwKWBWriteBuffer strings(swap);
    kwKWBBuildStrings(strings, texts, 3);
    // 8 header bytes; 4 + 6; 4 alone for the empty string; 4 + 6.
    EXPECT_EQ(strings.size(), 8u + 10u + 4u + 10u);
    Collected s;
    int count = 0;
    ASSERT_EQ(kwKWBDecodeStrings(spanOf(strings), swap, "t", collectText, &s, &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(s.a, (std::vector<std::string>{"alpha", "", "gamma"}));

    const char* kinds[] = {"kwIntMetaField", "kwFloatMetaField"};
    kwKWBWriteBuffer kindBuffer(swap);
    kwKWBBuildKinds(kindBuffer, kinds, 2);
    Collected k;
    ASSERT_EQ(kwKWBDecodeKinds(spanOf(kindBuffer), 2, swap, "t", collectText, &k), 0);
    EXPECT_EQ(k.a, (std::vector<std::string>{"kwIntMetaField", "kwFloatMetaField"}));

    // The initializers run kind, field index, size, as the packed values 10204 and 30508 expected
    // below confirm.
    const kwKWBFieldRecord fields[] = {{1, 2, 4}, {3, 5, 8}};
    // Parent -1 marks a class without a parent. The second class names position 0, which is valid
    // because that record comes before it.
    const kwKWBClassDesc classes[] = {{"ab", -1, 2, nullptr, 0}, {"abc", 0, 6, fields, 2}};
    kwKWBWriteBuffer classBuffer(swap);
    kwKWBBuildClasses(classBuffer, classes, 2);
    // Two records of 24 bytes, a 4-byte name block each for "ab" and "abc", and 12 bytes for the
    // two fields, 68 in all.
    EXPECT_EQ(classBuffer.size(), 2u * 24u + 4u + 4u + 12u);
    Collected c;
    ASSERT_EQ(kwKWBDecodeClasses(spanOf(classBuffer), 2, swap, "t", collectClass, &c), 0);
    EXPECT_EQ(c.a, (std::vector<std::string>{"ab", "abc"}));
    EXPECT_EQ(c.n, (std::vector<int>{-1, 2, 0, 6, 10204, 30508}));

    const char* dirs[] = {"one.kwb", "two.kwb"};
    kwKWBWriteBuffer ext(swap);
    kwKWBBuildExternals(ext, dirs, 2);
    Collected e;
    ASSERT_EQ(kwKWBDecodeExternals(spanOf(ext), swap, "t", collectText, &e), 0);
    EXPECT_EQ(e.a, (std::vector<std::string>{"one.kwb", "two.kwb"}));

    const char* paths[] = {"host:/a/one.kwb", "host:/two.kwb"};
    kwKWBWriteBuffer deps(swap);
    kwKWBBuildDependencies(deps, dirs, paths, 2);
    Collected d;
    ASSERT_EQ(kwKWBDecodeDependencies(spanOf(deps), swap, "t", collectPair, &d), 0);
    EXPECT_EQ(d.b, (std::vector<std::string>{"host:/a/one.kwb", "host:/two.kwb"}));

    const uint32_t hashes[] = {0x11223344u, 7u};
    kwKWBWriteBuffer handles(swap);
    kwKWBBuildHandleNames(handles, hashes, dirs, 2);
    Collected hn;
    ASSERT_EQ(kwKWBDecodeHandleNames(spanOf(handles), swap, "t", collectHandle, &hn), 0);
    EXPECT_EQ(hn.n, (std::vector<int>{0x11223344, 7}));

    const char* pools[] = {"Default", "Level"};
    const int ids[] = {7, 30};
    kwKWBWriteBuffer poolNames(swap), poolIds(swap);
    kwKWBBuildPools(poolNames, poolIds, pools, ids, 2);
    Collected p10, p9;
    ASSERT_EQ(kwKWBDecodePools(spanOf(poolNames), spanOf(poolIds), 10, swap, "t", collectPool, &p10), 0);
    EXPECT_EQ(p10.n, (std::vector<int>{7, 30}));
    // Before version 10 a pool's id is its position.
    ASSERT_EQ(kwKWBDecodePools(spanOf(poolNames), kwKWBSpan{}, 9, swap, "t", collectPool, &p9), 0);
    EXPECT_EQ(p9.n, (std::vector<int>{0, 1}));

    const uint16_t index[] = {0, 1, 0};
    kwKWBWriteBuffer indexBuffer(swap);
    kwKWBBuildEntryIndex(indexBuffer, index, 3);
    Collected ix;
    // The 2 is the number of entry records, so the valid index values are 0 and 1. Repeats are
    // allowed: the first and third items share record 0.
    ASSERT_EQ(kwKWBDecodeEntryIndex(spanOf(indexBuffer), 2, swap, "t", collectIndex, &ix), 0);
    EXPECT_EQ(ix.n, (std::vector<int>{0, 1, 0}));
  }
}

TEST(KWBFormat, DamagedSectionsAreReportedNotRead) {
  kwReportCapture capture;
  // An entry index naming the record the writer could not find (65535).
  const uint16_t index[] = {0, 65535};
  kwKWBWriteBuffer indexBuffer;
  kwKWBBuildEntryIndex(indexBuffer, index, 2);
  EXPECT_EQ(kwKWBDecodeEntryIndex(spanOf(indexBuffer), 1, false, "t", nullptr, nullptr), 1);
  // A parent position that does not come before its child.
  const kwKWBClassDesc selfParent[] = {{"a", 0, 0, nullptr, 0}};
  kwKWBWriteBuffer classBuffer;
  kwKWBBuildClasses(classBuffer, selfParent, 1);
  // Class 0 names itself as parent. Requiring a parent to be strictly earlier rules out cycles, so
  // code that walks up the parents comes to an end.
  EXPECT_EQ(kwKWBDecodeClasses(spanOf(classBuffer), 1, false, "t", nullptr, nullptr), 1);
  // A class count beyond the section's bytes.
  EXPECT_EQ(kwKWBDecodeClasses(spanOf(classBuffer), 0x7FFFFFFF, false, "t", nullptr, nullptr), 1);
  // A string whose length runs past the section.
  kwKWBWriteBuffer strings;
  const char* texts[] = {"abc"};
  kwKWBBuildStrings(strings, texts, 1);
  // The full section is 8 + 4 + 4 = 16 bytes. Passing 15 cuts off the terminating zero of "abc",
  // while the stored length still claims it.
  EXPECT_EQ(kwKWBDecodeStrings(kwKWBSpan{strings.data(), strings.size() - 1}, false, "t", nullptr, nullptr), 1);
  // One error for each of the four refusals above: a decoder reports a damaged section once.
  EXPECT_EQ(capture.count(kError), 4);
}

TEST(KWBFormat, SectionsAreLocatedInTheOrderOfTheirVersion) {
  kwReportCapture capture;
  kwtest::KWBImage image;
  image.memory = {1, 2, 3, 4, 5, 6, 0, 0};
  image.memoryCount = 1;
  image.kinds = {9, 9, 9, 9};
  kwKWBLayout layout;
  kwKWBWriteBuffer strings;
  kwKWBBuildStrings(strings, nullptr, 0);
  image.strings = kwtest::bytesOf(strings);
  std::vector<uint8_t> bytes = image.build();
  ASSERT_EQ(kwKWBLocateSections(bytes.data(), bytes.size(), "v12", layout), kwKWBLocateResult::kOk);
  // Version 12 without thumbnails: the thumbnail section is the word 0.
  EXPECT_EQ(layout.thumbnailBlockCount, 0u);
  EXPECT_EQ(layout.strings.size, 8u);
  // The layout points into the image bytes and copies nothing. Kinds start after the header, the
  // 4-byte thumbnail word and the 8-byte empty string section. Rebuilding the vector below leaves
  // these pointers stale, so the layout is filled again after each build.
  EXPECT_EQ(layout.kinds.data, bytes.data() + kwKWBHeaderBytes + 4 + 8);
  EXPECT_EQ(layout.memory.size, 8u);

  // Versions 0 to 2: the kinds after the memory blocks, the info place last.
  image.version = 2;
  image.flags = kwKWBFlagInfo;
  image.infoPlace = 3;
  bytes = image.build();
  ASSERT_EQ(kwKWBLocateSections(bytes.data(), bytes.size(), "v2", layout), kwKWBLocateResult::kOk);
  // Counted from the end: the last 4 bytes are the info place and the 4 before them are the kinds.
  EXPECT_EQ(layout.kinds.data, bytes.data() + bytes.size() - 4 - 4);
  EXPECT_TRUE(layout.hasInfoPlace);
  EXPECT_EQ(layout.infoPlace, 3);

  // Version 4 with the external flag is refused; version 5 reads it.
  image.version = 4;
  image.flags = kwKWBFlagExternal;
  bytes = image.build();
  EXPECT_EQ(kwKWBLocateSections(bytes.data(), bytes.size(), "v4", layout), kwKWBLocateResult::kOldExternal);
  image.version = 5;
  kwKWBWriteBuffer ext;
  const char* names[] = {"other.kwb"};
  kwKWBBuildExternals(ext, names, 1);
  image.externals = kwtest::bytesOf(ext);
  image.alignments = {12, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  bytes = image.build();
  ASSERT_EQ(kwKWBLocateSections(bytes.data(), bytes.size(), "v5", layout), kwKWBLocateResult::kOk);
  EXPECT_EQ(layout.externals.size, ext.size());
  // The version 4 refusal is told through its result value alone and adds no error report.
  EXPECT_EQ(capture.count(kError), 0);
}

// Every cut of a small image that uses every section fails cleanly, and
// every single-bit flip is either read or refused, never read out of
// bounds (the ASan build runs this loop).
TEST(KWBFormat, TruncatedAndFlippedImagesAreRefusedCleanly) {
  kwReportCapture capture;
  kwtest::KWBImage image;
  image.flags = kwKWBFlagInfo | kwKWBFlagExternal | kwKWBFlagSharedEntries | kwKWBFlagPoolNames |
                kwKWBFlagDependencies | kwKWBFlagHandleNames;
  image.thumbnailBlocks = {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {'a', 0}, {}};
  const char* texts[] = {"x", "yz"};
  kwKWBWriteBuffer b1, b2, b3, b4, b5, b6, b7, b8, b9;
  kwKWBBuildStrings(b1, texts, 2);
  kwKWBBuildKinds(b2, texts, 2);
  const kwKWBFieldRecord fields[] = {{1, 2, 4}};
  const kwKWBClassDesc classes[] = {{"x", -1, 1, nullptr, 0}, {"yz", 0, 3, fields, 1}};
  kwKWBBuildClasses(b3, classes, 2);
  kwKWBBuildExternals(b4, texts, 2);
  kwKWBBuildDependencies(b5, texts, texts, 2);
  const uint32_t hashes[] = {1, 2};
  kwKWBBuildHandleNames(b6, hashes, texts, 2);
  const int ids[] = {7, 9};
  kwKWBBuildPools(b7, b8, texts, ids, 2);
  const uint16_t index[] = {0, 0};
  kwKWBBuildEntryIndex(b9, index, 2);
  image.strings = kwtest::bytesOf(b1);
  image.kinds = kwtest::bytesOf(b2);
  image.kindCount = 2;
  image.classes = kwtest::bytesOf(b3);
  image.classCount = 2;
  image.externals = kwtest::bytesOf(b4);
  image.dependencies = kwtest::bytesOf(b5);
  image.handleNames = kwtest::bytesOf(b6);
  image.poolNames = kwtest::bytesOf(b7);
  image.poolIds = kwtest::bytesOf(b8);
  image.entries = {0, 0, 0, 0, 8, 0, 0, 0};
  image.entryCount = 1;
  image.entryIndex = kwtest::bytesOf(b9);
  image.infoPlace = 0;
  image.objects = {1, 0, 0, 0, 12, 0, 0, 0, 5, 0, 0, 0};
  image.objectCount = 1;
  image.memory = {1, 2, 3, 4};
  const std::vector<uint8_t> good = image.build();

  // Locates the sections and runs the decoders over them, giving 0 if everything was accepted and
  // 1 otherwise. The callbacks are null, so the decoders only check. Failures are summed instead
  // of returned early, so a damaged section does not keep the later ones from being exercised.
  auto readAll = [](const std::vector<uint8_t>& bytes) {
    kwKWBLayout l;
    if (kwKWBLocateSections(bytes.data(), bytes.size(), "f", l) != kwKWBLocateResult::kOk) return 1;
    const bool s = l.swapped;
    int failures = 0;
    failures += kwKWBDecodeStrings(l.strings, s, "f", nullptr, nullptr);
    // Kind and class counts come from the image header, not from the sections, so a flipped count
    // bit can reach the decoder as a wrong count.
    failures += kwKWBDecodeKinds(l.kinds, static_cast<int>(l.header.get(kwKWBKindCount)), s, "f", nullptr, nullptr);
    failures += kwKWBDecodeClasses(l.classes, static_cast<int>(l.header.get(kwKWBClassCount)), s, "f", nullptr, nullptr);
    failures += kwKWBDecodeExternals(l.externals, s, "f", nullptr, nullptr);
    failures += kwKWBDecodeDependencies(l.dependencies, s, "f", nullptr, nullptr);
    failures += kwKWBDecodeHandleNames(l.handleNames, s, "f", nullptr, nullptr);
    failures += kwKWBDecodePools(l.poolNames, l.poolIds, l.version, s, "f", nullptr, nullptr);
    // The 1 matches the entryCount set above.
    failures += kwKWBDecodeEntryIndex(l.entryIndex, 1, s, "f", nullptr, nullptr);
    return failures == 0 ? 0 : 1;
  };
  ASSERT_EQ(readAll(good), 0);
  // Checked before the damage loops, because the capture keeps adding up and their refusals may
  // report errors.
  EXPECT_EQ(capture.count(kError), 0);
  // Starts at the empty image and stops one byte short of the full one. Each shorter prefix must
  // be refused, so even the last byte has to be required by some section.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    const std::vector<uint8_t> cutBytes(good.begin(), good.begin() + static_cast<long>(cut));
    EXPECT_EQ(readAll(cutBytes), 1) << cut;
  }
  int refused = 0;
  for (size_t bit = 0; bit < good.size() * 8; ++bit) {
    std::vector<uint8_t> flipped = good;
    // Flips one bit per copy: bit 13 lands in byte 1 with mask 0x20.
    flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    refused += readAll(flipped);
  }
  // No exact number is asked for, since some flips, such as one that turns a letter into another,
  // still leave a valid image.
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace Core
