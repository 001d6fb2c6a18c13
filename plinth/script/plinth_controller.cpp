#include "plinth/script/plinth_controller.h"

#include <cmath>

#include "plinth/reader/plinth_protocol.h"
#include "plinth/reader/plinth_toy.h"
#include "plinth/reader/plinth_transport.h"
#include "plinth/script/plinth_natives.h"
#include "plinth/tag/tag_layout.h"
#include "script/bindings/binding_support.h"

namespace {

constexpr int kSerialOffset = 0;
constexpr int kToyTypeOffset = 16;
constexpr int kSubTypeOffset = 28;
constexpr int kExperienceOffset = 0;
constexpr int kMoneyOffset = 3;
constexpr int kPlatformUseOffset = 19;
constexpr int kPackedOffset = 128;
constexpr int kSlotCountShift = 18;
constexpr int kMasterLevelShift = 20;

uint32_t readLittle(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

void writeLittle(uint8_t* bytes, int count, uint32_t value) {
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// ---- PlinthTag ----

PlinthToy* PlinthTag::toy() const {
  if (_index < 0 || _index >= PlinthProtocol::kSlotCount) return nullptr;
  return &PlinthController::transport().toy(_index);
}

int PlinthTag::getPresence() const {
  if (_index < 0 || _index >= PlinthProtocol::kSlotCount) return kNotPresent;
  PlinthSlot* slot = PlinthController::transport().protocol().slot(_index);
  const int presence = slot != nullptr ? slot->presence : kNotPresent;
  return presence >= 0 && presence < 4 ? presence : kNotPresent;
}

bool PlinthTag::getDoneReading() const {
  const PlinthToy* t = toy();
  return t == nullptr || t->doneReading();
}

bool PlinthTag::getDoneWriting() const {
  const PlinthToy* t = toy();
  return t == nullptr || t->doneWriting();
}

int PlinthTag::getError() const {
  const PlinthToy* t = toy();
  const int error = t != nullptr ? t->error() : kNoError;
  return error >= 0 && error < 4 ? error : kNoError;
}

void PlinthTag::readTagData() {
  if (PlinthToy* t = toy()) t->requestReadTagData();
}
void PlinthTag::readMagicMoment() {
  if (PlinthToy* t = toy()) t->requestReadMagicMoment();
}
void PlinthTag::readData() {
  if (PlinthToy* t = toy()) t->requestReadData();
}
void PlinthTag::write() {
  if (PlinthToy* t = toy()) {
    t->toyData()[kPlatformUseOffset] |= kPlatformUseBit;
    t->requestWrite();
  }
}
void PlinthTag::reset() {
  if (PlinthToy* t = toy()) t->requestReset();
}
void PlinthTag::format() {
  if (PlinthToy* t = toy()) t->requestFormat();
}
void PlinthTag::corrupt() {
  if (PlinthToy* t = toy()) t->requestCorrupt();
}
void PlinthTag::registerPlatformUse() {
  if (PlinthToy* t = toy()) t->toyData()[kPlatformUseOffset] |= kPlatformUseBit;
}

bool PlinthTag::getReadingTagData() const {
  const PlinthToy* t = toy();
  return t != nullptr && t->readingTagData();
}
bool PlinthTag::getReadingMagicMoment() const {
  const PlinthToy* t = toy();
  return t != nullptr && t->readingMagicMoment();
}
bool PlinthTag::getReadingData() const {
  const PlinthToy* t = toy();
  return t != nullptr && t->readingData();
}

uint32_t PlinthTag::getSerialNumber() const {
  const PlinthToy* t = toy();
  return t != nullptr ? readLittle(t->header() + kSerialOffset, 4) : 0;
}
int PlinthTag::getToyType() const {
  const PlinthToy* t = toy();
  return t != nullptr ? static_cast<int>(readLittle(t->header() + kToyTypeOffset, 2)) : 0;
}
int PlinthTag::getSubType() const {
  const PlinthToy* t = toy();
  return t != nullptr ? static_cast<int>(readLittle(t->header() + kSubTypeOffset, 2)) : 0;
}

int PlinthTag::getExperience() const {
  const PlinthToy* t = toy();
  return t != nullptr ? static_cast<int>(readLittle(t->toyData() + kExperienceOffset, 3)) : 0;
}
void PlinthTag::setExperience(int value) {
  PlinthToy* t = toy();
  if (t == nullptr || value < 0 || value > kMaxExperience) return;
  writeLittle(t->toyData() + kExperienceOffset, 3, static_cast<uint32_t>(value));
}

int PlinthTag::getMoney() const {
  const PlinthToy* t = toy();
  return t != nullptr ? static_cast<int16_t>(readLittle(t->toyData() + kMoneyOffset, 2)) : 0;
}
void PlinthTag::setMoney(int value) {
  // Money reads back signed: only 0..32,767 survive a round trip.
  PlinthToy* t = toy();
  if (t == nullptr || value < 0 || value > kMaxMoney) return;
  writeLittle(t->toyData() + kMoneyOffset, 2, static_cast<uint32_t>(value));
}

int PlinthTag::getPlatformUse() const {
  const PlinthToy* t = toy();
  return t != nullptr ? t->toyData()[kPlatformUseOffset] : 0;
}

uint32_t PlinthTag::packedWord() const {
  const PlinthToy* t = toy();
  return t != nullptr ? readLittle(t->toyData() + kPackedOffset, 4) : 0;
}
void PlinthTag::setPackedWord(uint32_t word) {
  if (PlinthToy* t = toy()) writeLittle(t->toyData() + kPackedOffset, 4, word);
}

int PlinthTag::getFrayMarchAbilitiesSlotCount() const {
  if (toy() == nullptr) return 0;
  return static_cast<int>((packedWord() >> kSlotCountShift & 3u) + 1);
}
void PlinthTag::setFrayMarchAbilitiesSlotCount(int value) {
  if (toy() == nullptr) return;
  const uint32_t bits = static_cast<uint32_t>(value - 1) & 3u;
  setPackedWord((packedWord() & ~(3u << kSlotCountShift)) | bits << kSlotCountShift);
}

int PlinthTag::getFrayMarchPlinthMasterLevel() const {
  return static_cast<int>(packedWord() >> kMasterLevelShift & 63u);
}
void PlinthTag::setFrayMarchPlinthMasterLevel(int value) {
  if (toy() == nullptr) return;
  const uint32_t bits = static_cast<uint32_t>(value) & 63u;
  setPackedWord((packedWord() & ~(63u << kMasterLevelShift)) | bits << kMasterLevelShift);
}

int PlinthTag::getFrayMarchAbilityLevel(int ability) const {
  if (ability < 0 || ability > kMaxAbility) return 0;
  return static_cast<int>(packedWord() >> (3 * ability) & 7u);
}
void PlinthTag::setFrayMarchAbilityLevel(int ability, int level) {
  if (toy() == nullptr || ability < 0 || ability > kMaxAbility) return;
  const int shift = 3 * ability;
  const uint32_t bits = static_cast<uint32_t>(level) & 7u;
  setPackedWord((packedWord() & ~(7u << shift)) | bits << shift);
}

// ---- PlinthController ----

void PlinthController::setTransport(PlinthTransport* transport) { _transport = transport; }

PlinthTransport& PlinthController::transport() {
  return _transport != nullptr ? *_transport : PlinthTransport::shared();
}

void PlinthController::setEnabled(bool value) {
  if (value == _enabled) return;
  _enabled = value;
  if (value) {
    transport().enable();
    Core::kwObjectReleaseAndClear(_plinthTags);
    _plinthTags = PlinthTagList::instantiateFromPool(nullptr);  // the static holds the creation reference
    if (_plinthTags == nullptr) return;
    _plinthTags->setCapacity(PlinthProtocol::kSlotCount, _plinthTags->getElementSize());
    for (int i = 0; i < PlinthProtocol::kSlotCount; ++i) {
      PlinthTag* tag = PlinthTag::instantiateFromPool(nullptr);
      if (tag == nullptr) continue;
      tag->_index = i;
      _plinthTags->append(tag);
      Core::kwObjectRelease(tag);
    }
  } else {
    Core::kwObjectReleaseAndClear(_plinthTags);
    transport().disable();
  }
}

void PlinthController::setConnect(bool value) {
  _connect = value;
  if (value) {
    transport().connect();
  } else {
    transport().disconnect();
  }
}

bool PlinthController::getConnected() { return transport().isConnected(); }
bool PlinthController::getConnectionState() { return transport().protocol().isWirelessOn(); }
void PlinthController::setAntennaEnabled(bool value) { transport().protocol().setAntennaWanted(value); }
bool PlinthController::getAntennaEnabled() { return transport().protocol().antennaWanted(); }
bool PlinthController::getAntennaState() { return transport().protocol().antennaState(); }

void PlinthController::setVerbose(bool value) {
  _verbose = value;
  transport().setVerbose(value);
}

uint8_t PlinthController::colorByte(float component) {
  // Clamped first: 1.01 would wrap to dark and NaN has no integer.
  const float c = std::isnan(component) ? 0.0f : std::fmin(std::fmax(component, 0.0f), 1.0f);
  return static_cast<uint8_t>(static_cast<int>(c * 255.0f) & 0xFF);
}

void PlinthController::setColor(const Math::kwVec3f& color) {
  transport().protocol().setColor(colorByte(color.x), colorByte(color.y), colorByte(color.z));
}

Math::kwVec3f PlinthController::getColor() {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  transport().protocol().color(r, g, b);
  return Math::kwVec3f(r / 255.0f, g / 255.0f, b / 255.0f);
}

float PlinthController::getBatteryRemaining() { return transport().protocol().batteryRemaining(); }

int PlinthController::batteryStatusFor(int status) { return status >= kBatteryStatusRed ? kBatteryStatusRed : status; }

int PlinthController::getBatteryStatus() { return batteryStatusFor(transport().protocol().batteryStatus()); }

void PlinthController::update(float seconds) {
  if (!_enabled) return;
  PlinthTransport& t = transport();
  t.update(seconds);
  static_assert(PlinthProtocol::kSlotCount <= static_cast<int>(sizeof(_arrivalPending) / sizeof(_arrivalPending[0])));
  for (int i = 0; i < PlinthProtocol::kSlotCount; ++i) {
    const PlinthSlot* slot = t.protocol().slot(i);
    const int presence = slot != nullptr ? slot->presence : kNotPresent;
    const uint32_t headers = t.toy(i).headersRead();
    if (presence == kJustArrived) {
      _arrivalPending[i] = true;
      _headersAtArrival[i] = headers;
    } else if (presence == kNotPresent || presence == kJustDeparted) {
      _arrivalPending[i] = false;
    }
    if (_arrivalPending[i] && headers != _headersAtArrival[i]) {
      _arrivalPending[i] = false;
      ++_arrivalsSeen;
    }
  }
}

void PlinthController::tickle() { transport().protocol().tickle(); }

void PlinthController::resetState() {
  if (_enabled) setEnabled(false);
  Core::kwObjectReleaseAndClear(_plinthTags);
  _enabled = false;
  _connect = false;
  _verbose = false;
  _transport = nullptr;
  _arrivalsSeen = 0;
  for (int i = 0; i < PlinthProtocol::kSlotCount; ++i) _arrivalPending[i] = false;
}

void PlinthController::shutDown() {
  if (_enabled) setEnabled(false);
  Core::kwObjectReleaseAndClear(_plinthTags);
}

// ---- Registration ----

KW_REGISTER_CLASS(PlinthTagList, KW_NO_FIELDS, ::Core::kwHolds<PlinthTag>{})
KW_REGISTER_CLASS(PlinthTag, KW_FIELDS_PlinthTag, KW_BINDING_META, KW_BINDING_NATIVES(::DotNet::kPlinthTagNatives))
KW_REGISTER_CLASS(PlinthController, KW_FIELDS_PlinthController, KW_BINDING_META,
                  KW_BINDING_NATIVES(::DotNet::kPlinthControllerNatives),
                  ::Core::kwShutdownCallback{&PlinthController::shutDown})
