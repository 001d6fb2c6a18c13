/*
 * Calls the Plinth script natives by name against a simulated reader and checks the results in toy
 * records, stored tag images and the controller's static state. Call collects argument slots,
 * finds the native in a table and keeps its result and exit code; the fixture's helpers wrap that
 * for tag objects. The rig's frame callback runs update_Internal, so a request such as
 * readData_Internal advances as frames run, and runUntil waits for its outcome. Enabling must come
 * before a tag lookup, as the tag list is null while disabled.
 */
#include "plinth/script/plinth_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "plinth/script/plinth_natives.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/values/script_values.h"
#include "script/values/vector3_const.h"
#include "tests/plinth/sim_fixture.h"
#include "tests/support/core_environment.h"

namespace {

using DotNet::DotNetData;
using namespace PlinthTest;

// One native call: argument slots in order, the result slot, the exit code.
struct Call {
  std::vector<DotNetData> slots;
  DotNetData result;
  // Stays -1 until a native has run. The tests expect 2 from natives that return a value and 3
  // from those that don't.
  int code = -1;

  // Reserving up front keeps the slots from being moved while a call is put together; the longest
  // call here uses three.
  Call() { slots.reserve(8); }
  Call& object(Core::kwObject* o) {
    slots.emplace_back();
    slots.back().setObject(o, true);
    return *this;
  }
  Call& real(float f) {
    slots.emplace_back();
    slots.back().setFloat(f);
    return *this;
  }
  Call& integer(int32_t i) {
    slots.emplace_back();
    slots.back().setInt(i);
    return *this;
  }
  Call& boolean(bool b) {
    slots.emplace_back();
    slots.back().setBool(b);
    return *this;
  }
  // Runs the first entry whose name matches exactly. The native gets a pointer straight into
  // slots, so this Call must stay alive and unchanged meanwhile. An unknown name fails the test
  // without stopping it and leaves code as it was.
  Call& run(const DotNet::NativeTable& table, const char* name) {
    DotNet::DotNetMethodCall call{};
    call._parameters = slots.data();
    for (int i = 0; i < table.count; ++i) {
      if (std::strcmp(table.entries[i].name, name) == 0) {
        code = table.entries[i].function(&call, nullptr, &result);
        return *this;
      }
    }
    ADD_FAILURE() << "no native " << name;
    return *this;
  }
};

// run() returns a reference to the temporary Call, so its contents are moved into the return value
// before that temporary dies.
Call controller(const char* name) { return std::move(Call().run(DotNet::kPlinthControllerNatives, name)); }
Call controllerWith(const char* name, Call args) { return std::move(args.run(DotNet::kPlinthControllerNatives, name)); }

class PlinthControllerTest : public ::testing::Test, public SimBench {
 protected:
  void SetUp() override {
    PlinthController::setTransport(&rig.transport());
    // The scripts' per-frame call drives the bench reader.
    rig.setUpdate([](float seconds) { controllerWith("update_Internal", Call().real(seconds)); });
  }
  // The rig goes away with the fixture while the static controller lives on, so state left here
  // would reach the next test.
  void TearDown() override { PlinthController::resetState(); }

  // Through the natives: enable, connect, antenna; frames until ready.
  bool startThroughNatives() {
    rig.manager().plugIn(rig.accessoryPointer());
    controllerWith("set_Enabled_Internal", Call().boolean(true));
    controllerWith("set_Connect_Internal", Call().boolean(true));
    controllerWith("set_AntennaEnabled_Internal", Call().boolean(true));
    // Ready alone is not enough, because the protocol can be ready with the antenna still off.
    // Returns false if 600 frames pass first.
    return rig.runUntil([&] { return rig.protocol().state() == kPlinthReady && rig.protocol().antennaState(); }, 600);
  }

  // Null when the controller is disabled or the slot lies past the list. The pointer is borrowed:
  // a test that keeps the tag across a disable takes its own reference.
  PlinthTag* tagObject(int slot) {
    PlinthTagList* list = PlinthController::getPlinthTags();
    return list != nullptr && slot < list->getCount() ? (*list)[slot] : nullptr;
  }

  int tagInt(const char* name, PlinthTag* tag) {
    return Call().object(tag).run(DotNet::kPlinthTagNatives, name).result.getInt();
  }
  bool tagBool(const char* name, PlinthTag* tag) {
    return Call().object(tag).run(DotNet::kPlinthTagNatives, name).result.getBool();
  }
  // Code 3 says that the native returned, not that the toy was read or written. Run frames until
  // toyIdle() holds, then read get_Error_Internal.
  void tagAction(const char* name, PlinthTag* tag) {
    EXPECT_EQ(Call().object(tag).run(DotNet::kPlinthTagNatives, name).code, 3) << name;
  }
  // A refused value also exits with 3, so the field has to be read back to see whether it was
  // taken.
  void tagSet(const char* name, PlinthTag* tag, int value) {
    EXPECT_EQ(Call().object(tag).integer(value).run(DotNet::kPlinthTagNatives, name).code, 3) << name;
  }

  // A toy with the same data in both copies.
  static TagImage fixture(uint32_t serial, const ToyData& data) {
    TagImageBuilder b;
    b.setHeader(serial, 0x0123, 0x0456);
    b.writeCopy(0, data, 1);
    // The higher last argument makes this copy the current one, so the next write goes to area 0.
    b.writeCopy(1, data, 2);
    return b.image();
  }

  // Holds after a failed request as well as a finished one, so check get_Error_Internal next. The
  // tag's _index must name a real slot.
  bool toyIdle(PlinthTag* tag) {
    return tagBool("get_DoneReading_Internal", tag) && tagBool("get_DoneWriting_Internal", tag) &&
           !rig.toy(tag->_index).busy();
  }
};

// Stores the fields low byte first: experience in bytes 0-2, money in 3-4, the packed word in
// 128-131. Experience 123456 (0x01E240) and money 1500 (0x05DC) give 40 E2 01 DC 05. Experience
// has three bytes here, so it must stay below 16777216.
ToyData fieldData(uint32_t experience, int16_t money, uint32_t packed) {
  ToyData d{};
  d[0] = static_cast<uint8_t>(experience);
  d[1] = static_cast<uint8_t>(experience >> 8);
  d[2] = static_cast<uint8_t>(experience >> 16);
  d[3] = static_cast<uint8_t>(money);
  d[4] = static_cast<uint8_t>(static_cast<uint16_t>(money) >> 8);
  for (int i = 0; i < 4; ++i) d[128 + i] = static_cast<uint8_t>(packed >> (8 * i));
  return d;
}

TEST_F(PlinthControllerTest, ToyArrivesIsReadWrittenAndDeparts) {
  ASSERT_TRUE(startThroughNatives());
  EXPECT_TRUE(controller("get_Connected_Internal").result.getBool());
  EXPECT_TRUE(controller("get_ConnectionState_Internal").result.getBool());
  PlinthTag* tag = tagObject(3);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tagInt("get_Presence_Internal", tag), kNotPresent);

  // Ability levels take three bits each from bit 0, the slot count less one sits in bits 18-19 and
  // the master level in bits 20-25. Abilities 0 and 1 thus have levels 5 and 3, the stored 2 reads
  // back as 3 slots, and the word is 0x0258001D.
  const uint32_t packed = 2u << 18 | 37u << 20 | 5u | 3u << 3;
  rig.sim().placeTag(3, fixture(0xCAFE1234u, fieldData(123456, 1500, packed)).data());
  ASSERT_TRUE(rig.runUntil([&] { return tagInt("get_Presence_Internal", tag) == kJustArrived; }, kMaxFrames));
  rig.frame();
  EXPECT_EQ(tagInt("get_Presence_Internal", tag), kPresent);  // just arrived for exactly one update
  EXPECT_EQ(PlinthController::arrivalsSeen(), 0);  // counted once its header reads

  ASSERT_TRUE(rig.runUntil([&] { return settled(3); }, kMaxFrames));
  tagAction("readTagData_Internal", tag);
  tagAction("readMagicMoment_Internal", tag);
  tagAction("readData_Internal", tag);
  // True before another frame has run, so the request itself raises the flag, not the reader's
  // first reply.
  EXPECT_TRUE(tagBool("get_ReadingData_Internal", tag));
  ASSERT_TRUE(rig.runUntil([&] { return toyIdle(tag); }, kMaxFrames));
  EXPECT_EQ(tagInt("get_Error_Internal", tag), kNoError);
  EXPECT_EQ(PlinthController::arrivalsSeen(), 1);
  EXPECT_EQ(Call().object(tag).run(DotNet::kPlinthTagNatives, "get_SerialNumber_Internal").result.getUInt(), 0xCAFE1234u);
  EXPECT_EQ(tagInt("get_ToyType_Internal", tag), 0x0123);
  EXPECT_EQ(tagInt("get_SubType_Internal", tag), 0x0456);
  EXPECT_EQ(tagInt("get_Experience_Internal", tag), 123456);
  EXPECT_EQ(tagInt("get_Money_Internal", tag), 1500);
  EXPECT_EQ(tagInt("get_FrayMarchAbilitiesSlotCount_Internal", tag), 3);
  EXPECT_EQ(tagInt("get_FrayMarchPlinthMasterLevel_Internal", tag), 37);
  EXPECT_EQ(Call().object(tag).integer(0).run(DotNet::kPlinthTagNatives, "getFrayMarchAbilityLevel_Internal").result.getInt(), 5);
  EXPECT_EQ(Call().object(tag).integer(1).run(DotNet::kPlinthTagNatives, "getFrayMarchAbilityLevel_Internal").result.getInt(), 3);

  // Set and write: the reader's image decodes (with the tests' own
  // decoder) to the new values.
  tagSet("set_Experience_Internal", tag, 777);
  tagSet("set_Money_Internal", tag, 32767);
  tagSet("set_FrayMarchPlinthMasterLevel_Internal", tag, 63);
  // Ability 5 starts at bit 5 * 3 = 15, hence the shift by 15 when the stored word is checked.
  Call().object(tag).integer(5).integer(6).run(DotNet::kPlinthTagNatives, "setFrayMarchAbilityLevel_Internal");
  tagAction("write_Internal", tag);
  ASSERT_TRUE(rig.runUntil([&] { return toyIdle(tag); }, kMaxFrames));
  EXPECT_EQ(tagInt("get_Error_Internal", tag), kNoError);
  // The test never calls registerPlatformUse_Internal and fieldData() leaves this byte zero, so
  // the bit is set on the way through the read and write.
  EXPECT_EQ(tagInt("get_PlatformUse_Internal", tag) & 0x40, 0x40);
  // Looks at the stored image because the getters read the toy record, which would show 777 even
  // if nothing had reached the tag.
  const auto plain = decodeImage(storedImage(3));
  // The saved copy is area 0 (area 1 was current): region 0's first block.
  const uint8_t* first = plain[kAreaStart[0] + kRegionPositions[0][0]].data();
  EXPECT_EQ(first[0] | first[1] << 8 | first[2] << 16, 777);
  EXPECT_EQ(static_cast<int16_t>(first[3] | first[4] << 8), 32767);
  EXPECT_EQ(first[19] & 0x40, 0x40);
  const uint8_t* packedBlock = plain[kAreaStart[0] + kRegionPositions[1][0]].data();
  // Toy data bytes 128-131 open region 1 (its image starts at byte 112).
  const uint8_t* p = packedBlock + (128 - 112);
  const uint32_t word = static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
  EXPECT_EQ(word >> 20 & 63u, 63u);
  EXPECT_EQ(word >> 15 & 7u, 6u);
  // Ability 0 was not set after the read, so its 5 shows that the write kept the neighbouring
  // bits.
  EXPECT_EQ(word & 7u, 5u);

  // The switches read back; the connect wish goes with a disconnect.
  controllerWith("set_Verbose_Internal", Call().boolean(true));
  EXPECT_TRUE(controller("get_Verbose_Internal").result.getBool());
  controllerWith("set_Verbose_Internal", Call().boolean(false));
  EXPECT_TRUE(controller("get_AntennaEnabled_Internal").result.getBool());
  EXPECT_TRUE(controller("get_AntennaState_Internal").result.getBool());
  EXPECT_EQ(controller("get_BatteryStatus_Internal").result.getInt(), rig.protocol().batteryStatus());
  EXPECT_FLOAT_EQ(controller("get_BatteryRemaining_Internal").result.getFloat(), rig.protocol().batteryRemaining());
  EXPECT_EQ(controller("tickle_Internal").code, 3);

  // Removed: just departed for one update, then not present.
  rig.sim().removeTag(3);
  ASSERT_TRUE(rig.runUntil([&] { return tagInt("get_Presence_Internal", tag) == kJustDeparted; }, kMaxFrames));
  rig.frame();
  EXPECT_EQ(tagInt("get_Presence_Internal", tag), kNotPresent);

  // Disconnecting lets go of the reader; the wish reads false.
  controllerWith("set_Connect_Internal", Call().boolean(false));
  // The wish flips at once, while the link is checked after two more frames.
  EXPECT_FALSE(controller("get_Connect_Internal").result.getBool());
  rig.runFrames(2);
  EXPECT_FALSE(controller("get_Connected_Internal").result.getBool());
}

// Takes the toy away while its queued read and write are being worked off. Both must still finish,
// with kToyRejected as the error; a request left pending would keep toyIdle() false until the
// frames ran out.
TEST_F(PlinthControllerTest, DepartureDuringAWriteRejectsTheToy) {
  ASSERT_TRUE(startThroughNatives());
  PlinthTag* tag = tagObject(0);
  rig.sim().placeTag(0, fixture(1, makeToyData(4)).data());
  ASSERT_TRUE(rig.runUntil([&] { return settled(0); }, kMaxFrames));
  tagAction("readData_Internal", tag);
  tagAction("write_Internal", tag);
  // Work must have begun before the removal, or this would test a request made with no toy in
  // place.
  ASSERT_TRUE(rig.runUntil([&] { return rig.toy(0).busy(); }, kMaxFrames));
  rig.sim().removeTag(0);
  ASSERT_TRUE(rig.runUntil([&] { return toyIdle(tag); }, kMaxFrames));
  EXPECT_EQ(tagInt("get_Error_Internal", tag), kToyRejected);
}

// Shows the way back from kToyNeedsReset: the reset advances with the frames as a read does and
// clears the error, then the toy has to settle and be read again before its fields show zero.
TEST_F(PlinthControllerTest, ChecksumErrorNeedsResetThenReadsBlank) {
  ASSERT_TRUE(startThroughNatives());
  PlinthTag* tag = tagObject(1);
  TagImageBuilder b;
  // Unlike fixture(), this image gets no setHeader() call, and its copies hold different data
  // under the numbers 5 and 7.
  b.writeCopy(0, makeToyData(1), 5);
  b.writeCopy(1, makeToyData(2), 7);
  rig.sim().placeTag(1, b.image().data());
  ASSERT_TRUE(rig.runUntil([&] { return settled(1); }, kMaxFrames));
  tagAction("readMagicMoment_Internal", tag);
  tagAction("readData_Internal", tag);
  ASSERT_TRUE(rig.runUntil([&] { return toyIdle(tag); }, kMaxFrames));
  EXPECT_EQ(tagInt("get_Error_Internal", tag), kToyNeedsReset);
  tagAction("reset_Internal", tag);
  ASSERT_TRUE(rig.runUntil([&] { return toyIdle(tag); }, kMaxFrames));
  EXPECT_EQ(tagInt("get_Error_Internal", tag), kNoError);
  ASSERT_TRUE(rig.runUntil([&] { return settled(1); }, kMaxFrames));
  tagAction("readData_Internal", tag);
  ASSERT_TRUE(rig.runUntil([&] { return toyIdle(tag); }, kMaxFrames));
  EXPECT_EQ(tagInt("get_Error_Internal", tag), kNoError);
  EXPECT_EQ(tagInt("get_Experience_Internal", tag), 0);
  EXPECT_EQ(tagInt("get_Money_Internal", tag), 0);
}

// The field limits: what each setter stores and what reads back.
TEST_F(PlinthControllerTest, FieldLimits) {
  // Enabling is enough here: it creates the tag list, and the setters and getters work on the toy
  // record directly, so no frame has to run.
  controllerWith("set_Enabled_Internal", Call().boolean(true));
  PlinthTag* tag = tagObject(2);
  ASSERT_NE(tag, nullptr);
  uint8_t* data = rig.toy(2).toyData();
  // start is set first and value second, so a refused value shows as start read back: 5 and then
  // 16777216, one past the 24-bit limit, gives 5. The slot count differs: 5 after 3 is not refused
  // but stored as the lowest count, and reads 1.
  struct Case {
    const char* setter;
    const char* getter;
    int start;
    int value;
    int expected;
  };
  const Case cases[] = {
      {"set_Experience_Internal", "get_Experience_Internal", 5, 16777215, 16777215},
      {"set_Experience_Internal", "get_Experience_Internal", 5, 16777216, 5},
      {"set_Experience_Internal", "get_Experience_Internal", 5, -1, 5},
      {"set_Money_Internal", "get_Money_Internal", 7, -1, 7},
      {"set_Money_Internal", "get_Money_Internal", 7, 40000, 7},
      {"set_Money_Internal", "get_Money_Internal", 7, 32767, 32767},
      {"set_Money_Internal", "get_Money_Internal", 7, 0, 0},
      {"set_FrayMarchAbilitiesSlotCount_Internal", "get_FrayMarchAbilitiesSlotCount_Internal", 3, 1, 1},
      {"set_FrayMarchAbilitiesSlotCount_Internal", "get_FrayMarchAbilitiesSlotCount_Internal", 3, 5, 1},
      {"set_FrayMarchAbilitiesSlotCount_Internal", "get_FrayMarchAbilitiesSlotCount_Internal", 1, 4, 4},
      {"set_FrayMarchPlinthMasterLevel_Internal", "get_FrayMarchPlinthMasterLevel_Internal", 0, 64, 0},
      {"set_FrayMarchPlinthMasterLevel_Internal", "get_FrayMarchPlinthMasterLevel_Internal", 0, 63, 63},
  };
  for (const Case& c : cases) {
    // Clears the record so that no case can pass on bits stored by the one before it.
    std::memset(data, 0, PlinthToy::kWorkSize > 176 ? 176 : PlinthToy::kWorkSize);
    tagSet(c.setter, tag, c.start);
    tagSet(c.setter, tag, c.value);
    EXPECT_EQ(tagInt(c.getter, tag), c.expected) << c.setter << " " << c.value;
  }
  // Slot count 1 and 5 both store 0 in bits 18-19.
  std::memset(data, 0xFF, 176);
  // The bytes are all ones beforehand because a count of 5 stores zero bits, which on a cleared
  // record would look the same as storing nothing.
  tagSet("set_FrayMarchAbilitiesSlotCount_Internal", tag, 5);
  // Byte 130 holds bits 16-23 of the packed word, so bits 18-19 are its bits 2-3.
  EXPECT_EQ((data[130] >> 2) & 3, 0);
  // Stored 0xFF 0xFF reads -1.
  data[3] = 0xFF;
  data[4] = 0xFF;
  // The getter sign-extends the two bytes, so it can return a value that set_Money_Internal
  // refuses.
  EXPECT_EQ(tagInt("get_Money_Internal", tag), -1);

  // Ability indexes: -1 and 11 read 0 and write nothing; 0 and 10 work.
  std::memset(data, 0, 176);
  struct Ability {
    int index;
    int readBack;
  };
  // Level 3 is the largest that fits the two bits ability 10 has. Nothing is cleared between
  // rounds, so the word checked after the loop also shows that -1, 11 and 32 left no bit behind.
  for (const Ability a : {Ability{-1, 0}, Ability{0, 3}, Ability{10, 3}, Ability{11, 0}, Ability{32, 0}}) {
    Call().object(tag).integer(a.index).integer(3).run(DotNet::kPlinthTagNatives, "setFrayMarchAbilityLevel_Internal");
    Call read = Call().object(tag).integer(a.index).run(DotNet::kPlinthTagNatives, "getFrayMarchAbilityLevel_Internal");
    EXPECT_EQ(read.code, 2);
    EXPECT_EQ(read.result.getInt(), a.readBack) << a.index;
  }
  const uint32_t word = static_cast<uint32_t>(data[128] | data[129] << 8 | data[130] << 16 | data[131] << 24);
  EXPECT_EQ(word, 3u | 3u << 30);  // ability 10 holds bits 30-31 only

  // Battery status 3 and above read red.
  EXPECT_EQ(PlinthController::batteryStatusFor(1), kBatteryStatusYellow);
  EXPECT_EQ(PlinthController::batteryStatusFor(3), kBatteryStatusRed);
  EXPECT_EQ(PlinthController::batteryStatusFor(200), kBatteryStatusRed);
}

// get_Color_Internal reports the last colour sent, not the last one asked for, so the test sets a
// colour, runs frames and then reads. Channels travel as bytes, which limits what can come back.
TEST_F(PlinthControllerTest, ColorReadsWhatWasSentClamped) {
  ASSERT_TRUE(startThroughNatives());
  auto colour = [] {
    Call c = controller("get_Color_Internal");
    EXPECT_EQ(c.code, 2);
    // The result slot holds the vector, so its storage is copied out before c goes away. A null
    // result becomes -1 in all channels, which no byte can give, and so fails the checks.
    auto* v = static_cast<Vector3Const*>(c.result.getObject());
    return v != nullptr ? v->_storage : Math::kwVec3f(-1, -1, -1);
  };
  // Right after enabling, before any colour is sent: white.
  controllerWith("set_Enabled_Internal", Call().boolean(false));
  controllerWith("set_Enabled_Internal", Call().boolean(true));
  Math::kwVec3f c = colour();
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  EXPECT_FLOAT_EQ(c.y, 1.0f);
  EXPECT_FLOAT_EQ(c.z, 1.0f);

  EXPECT_EQ(PlinthController::colorByte(1.01f), 255);
  // NaN fails ordinary comparisons, so a pair of range checks could let it through to the byte
  // conversion, which is undefined for NaN.
  EXPECT_EQ(PlinthController::colorByte(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(PlinthController::colorByte(-3.0f), 0);
  // 0.5 * 255 is 127.5 and the fraction is dropped, so 0.5 reads back as 127/255, about 0.498.
  EXPECT_EQ(PlinthController::colorByte(0.5f), 127);
  ASSERT_TRUE(startThroughNatives());
  Vector3* wanted = Vector3::instantiateFromPool(nullptr);
  wanted->_storage = Math::kwVec3f(1.01f, std::numeric_limits<float>::quiet_NaN(), 0.5f);
  controllerWith("set_Color_Internal", Call().object(wanted));
  // The test's reference goes before a frame runs, so the colour sent later can't depend on the
  // test keeping this vector alive.
  Core::kwObjectRelease(wanted);
  rig.runFrames(60);
  c = colour();
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  EXPECT_FLOAT_EQ(c.y, 0.0f);
  EXPECT_FLOAT_EQ(c.z, 127.0f / 255.0f);

  // A fresh vector every call, held only by the result slot.
  Call first = controller("get_Color_Internal");
  Call second = controller("get_Color_Internal");
  auto* a = static_cast<Vector3Const*>(first.result.getObject());
  auto* b = static_cast<Vector3Const*>(second.result.getObject());
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->getRefCount(), 1);
  // Writing to the returned vector must not reach the colour the controller reports.
  a->_storage = Math::kwVec3f(0, 0, 0);
  EXPECT_FLOAT_EQ(colour().x, 1.0f);
  // Not a vector: nothing changes.
  controllerWith("set_Color_Internal", Call().integer(5));
  EXPECT_FLOAT_EQ(colour().x, 1.0f);
  // The value class scripts read back sets the colour too.
  Vector3Const* fixed = Vector3Const::instantiateFromPool(nullptr);
  fixed->_storage = Math::kwVec3f(0.0f, 1.0f, 0.0f);
  controllerWith("set_Color_Internal", Call().object(fixed));
  Core::kwObjectRelease(fixed);
  rig.runFrames(60);
  c = colour();
  EXPECT_FLOAT_EQ(c.x, 0.0f);
  EXPECT_FLOAT_EQ(c.y, 1.0f);
  EXPECT_FLOAT_EQ(c.z, 0.0f);
}

// Compares list addresses, since a second enable that built a new list would cut scripts off from
// the tags they already hold.
TEST_F(PlinthControllerTest, EnablingTwiceKeepsTheListAndKeptTagsWork) {
  controllerWith("set_Enabled_Internal", Call().boolean(true));
  PlinthTagList* list = PlinthController::getPlinthTags();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->getCount(), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ((*list)[i]->_index, i);
  controllerWith("set_Enabled_Internal", Call().boolean(true));
  EXPECT_EQ(PlinthController::getPlinthTags(), list);
  Call tags = controller("get_PlinthTags_Internal");
  EXPECT_EQ(tags.code, 2);
  EXPECT_EQ(tags.result.getObject(), list);
  EXPECT_TRUE(controller("get_Enabled_Internal").result.getBool());

  // A tag kept across a disable still selects its toy record.
  PlinthTag* kept = (*list)[4];
  // Disabling lets go of the list, so this reference keeps the tag alive afterwards.
  Core::kwObjectAddRef(kept);
  // Drops the result slot's hold on the list, so that the test goes into the disable holding one
  // tag and not the whole list.
  tags = Call();
  controllerWith("set_Enabled_Internal", Call().boolean(false));
  EXPECT_EQ(PlinthController::getPlinthTags(), nullptr);
  EXPECT_EQ(controller("get_PlinthTags_Internal").result.getObject(), nullptr);
  rig.toy(4).toyData()[0] = 9;
  // The tag finds its record through _index, here 4, which needs neither the list nor an enabled
  // controller.
  EXPECT_EQ(tagInt("get_Experience_Internal", kept), 9);
  tagSet("set_Experience_Internal", kept, 11);
  EXPECT_EQ(rig.toy(4).toyData()[0], 11);
  Core::kwObjectRelease(kept);
  // Disabled: update does nothing.
  const size_t before = rig.sim().commands().size();
  rig.runFrames(5);
  EXPECT_EQ(rig.sim().commands().size(), before);
}

TEST_F(PlinthControllerTest, UnsetIndexNullObjectAndOtherClasses) {
  controllerWith("set_Enabled_Internal", Call().boolean(true));
  PlinthTag* fresh = PlinthTag::instantiateFromPool(nullptr);
  ASSERT_EQ(fresh->_index, -1);
  // A marker in the record that a mistaken index of 0 would hit: reading 1 through the unset tag,
  // or finding another value at the end, would give that away.
  rig.toy(0).toyData()[0] = 1;
  // Index -1: not present, no error, done, zero fields; setters do nothing.
  EXPECT_EQ(tagInt("get_Presence_Internal", fresh), kNotPresent);
  EXPECT_EQ(tagInt("get_Error_Internal", fresh), kNoError);
  EXPECT_TRUE(tagBool("get_DoneReading_Internal", fresh));
  EXPECT_TRUE(tagBool("get_DoneWriting_Internal", fresh));
  EXPECT_EQ(tagInt("get_Experience_Internal", fresh), 0);
  // A real slot can't read 0 here, because stored zero bits count as 1.
  EXPECT_EQ(tagInt("get_FrayMarchAbilitiesSlotCount_Internal", fresh), 0);
  tagSet("set_Experience_Internal", fresh, 3);
  tagAction("write_Internal", fresh);
  // activate selects a slot.
  Call().object(fresh).integer(0).run(DotNet::kPlinthTagNatives, "activate_Internal");
  EXPECT_EQ(tagInt("get_Experience_Internal", fresh), 1);
  // With an index far past the 16 slots the tag acts as unset again instead of staying on slot 0.
  Call().object(fresh).integer(1 << 20).run(DotNet::kPlinthTagNatives, "activate_Internal");
  EXPECT_EQ(tagInt("get_Presence_Internal", fresh), kNotPresent);
  EXPECT_EQ(tagInt("get_Experience_Internal", fresh), 0);

  // A null object, a number or another class in slot 0: 0 and false.
  Vector3* other = Vector3::instantiateFromPool(nullptr);
  for (int kind = 0; kind < 3; ++kind) {
    for (int i = 0; i < DotNet::kPlinthTagNatives.count; ++i) {
      const DotNet::NativeEntry& e = DotNet::kPlinthTagNatives.entries[i];
      Call c;
      if (kind == 0) c.object(nullptr);
      if (kind == 1) c.integer(0x1000);
      if (kind == 2) c.object(other);
      // Two numbers are added whatever the native takes, so that one with an index and a value,
      // such as setFrayMarchAbilityLevel_Internal, finds its slots filled.
      c.integer(0).integer(5);
      c.run(DotNet::kPlinthTagNatives, e.name);
      // The prefix matches both get_Money_Internal and getFrayMarchAbilityLevel_Internal; the
      // other names are setters and actions.
      const bool getter = std::strncmp(e.name, "get", 3) == 0;
      EXPECT_EQ(c.code, getter ? 2 : 3) << e.name;
      if (getter) {
        EXPECT_EQ(c.result.getInt(), 0) << e.name;
      }
    }
  }
  Core::kwObjectRelease(other);
  Core::kwObjectRelease(fresh);
  // Checked after the whole table has run, write, reset and format included, to show that none of
  // the bad calls changed toy 0 or started work on it.
  EXPECT_EQ(rig.toy(0).toyData()[0], 1);
  EXPECT_TRUE(rig.toy(0).doneReading());
  EXPECT_TRUE(rig.toy(0).doneWriting());
}

TEST(PlinthRegistrationTest, NativesAndStaticFieldsInOrder) {
  const char* const controllerNatives[] = {
      "set_Enabled_Internal", "get_Enabled_Internal", "set_Connect_Internal", "get_Connect_Internal",
      "set_AntennaEnabled_Internal", "get_AntennaEnabled_Internal", "set_Verbose_Internal", "get_Verbose_Internal",
      "set_Color_Internal", "get_Color_Internal", "get_Connected_Internal", "get_ConnectionState_Internal",
      "get_AntennaState_Internal", "get_BatteryRemaining_Internal", "get_BatteryStatus_Internal", "update_Internal",
      "tickle_Internal", "get_PlinthTags_Internal"};
  const char* const tagNatives[] = {
      "activate_Internal", "get_Presence_Internal", "get_DoneReading_Internal", "get_DoneWriting_Internal",
      "get_Error_Internal", "readTagData_Internal", "readMagicMoment_Internal", "readData_Internal", "write_Internal",
      "reset_Internal", "format_Internal", "corrupt_Internal", "get_ReadingTagData_Internal",
      "get_ReadingMagicMoment_Internal", "get_ReadingData_Internal", "get_SerialNumber_Internal",
      "get_ToyType_Internal", "get_SubType_Internal", "get_Experience_Internal", "set_Experience_Internal",
      "get_Money_Internal", "set_Money_Internal", "get_PlatformUse_Internal", "registerPlatformUse_Internal",
      "get_FrayMarchAbilitiesSlotCount_Internal", "set_FrayMarchAbilitiesSlotCount_Internal",
      "get_FrayMarchPlinthMasterLevel_Internal", "set_FrayMarchPlinthMasterLevel_Internal",
      "getFrayMarchAbilityLevel_Internal", "setFrayMarchAbilityLevel_Internal"};
  // Stops on a wrong count first, which keeps the loop below from reading past the end of either
  // list.
  ASSERT_EQ(DotNet::kPlinthControllerNatives.count, 18);
  for (int i = 0; i < 18; ++i) EXPECT_STREQ(DotNet::kPlinthControllerNatives.entries[i].name, controllerNatives[i]);
  ASSERT_EQ(DotNet::kPlinthTagNatives.count, 30);
  for (int i = 0; i < 30; ++i) EXPECT_STREQ(DotNet::kPlinthTagNatives.entries[i].name, tagNatives[i]);

  Core::kwMetaObject* meta = PlinthController::getClassMetaSafe();
  ASSERT_NE(meta, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) names.emplace_back(meta->getMetaField(i)->_fieldName.c_str());
  // Compares the last four names, so fields listed ahead of them don't matter.
  const std::vector<std::string> tail(names.end() - 4, names.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"_enabled", "_connect", "_plinthTags", "_verbose"}));
  EXPECT_EQ(meta->getParent(), DotNet::Object::getClassMetaSafe());
  EXPECT_TRUE(PlinthTag::getClassMetaSafe()->isOfType(DotNet::Object::getClassMetaSafe()) ||
              PlinthTag::getClassMetaSafe()->getParent() == DotNet::Object::getClassMetaSafe());
}

}  // namespace
