/*
 * Reads and writes the announced description of a game through a bit buffer, and makes such
 * objects through a process-wide factory. Both directions use the same field order, so a change in
 * serialize needs its match in deserialize. A host address has to be set before serialize can
 * succeed. The static factory calls forward to a singleton that owns at most one creator; without
 * a creator, plain nhGameInfo objects are made.
 */
#include "online/sdk/nhNet/nh_game_info.h"

#include <cstring>

#include "online/sdk/nhCore/nh_bit_buffer.h"
#include "online/sdk/nhCore/nh_singleton.h"
#include "online/sdk/nhPlatformLog/nh_log.h"

namespace {
constexpr char kGameInfoChannel[] = "discovery/gameinfo";

// The code before a field whose tag is read but not checked.
bool skipTag(nhBitBuffer* buffer) {
  // Untyped buffers carry no codes, so nothing may be consumed there; in typed ones the 5 bits
  // must be read past, or every later field would be shifted.
  if (!buffer->isTypeChecked()) return true;
  uint8_t code = 0;
  return buffer->readBits(&code, 5);
}
}  // namespace

nhGameInfo::nhGameInfo() {
  std::memset(_sessionID.bytes, 0x01, sizeof(_sessionID.bytes));
  std::memset(_key, 0x01, sizeof(_key));
}

uint32_t nhGameInfo::getTitleID() const {
  if (_titleID == kUninitialisedTitle) NH_LOG_WARNING(kGameInfoChannel, "This object appears to be uninitialized.");
  return _titleID;
}

void nhGameInfo::setKey(const uint8_t key[kKeyLength]) { std::memcpy(_key, key, kKeyLength); }

bool nhGameInfo::serialize(nhBitBuffer* buffer) const {
  if (_titleID == kUninitialisedTitle) NH_LOG_WARNING(kGameInfoChannel, "This object appears to be uninitialized.");
  if (!_hostAddress || !buffer) {
    NH_LOG_ERROR(kGameInfoChannel, "Serialized failed as data is uninitialized.");
    return false;
  }
  // The address is flattened before the first write, so a failure here leaves the buffer
  // untouched; a failed write further down can leave part of the fields behind.
  uint8_t address[nhCommonAddr::kWireSize];
  if (!_hostAddress->serialize(address, sizeof(address))) return false;
  return buffer->writeDataType(NH_TYPE_UINT32) && buffer->writeBits(&_titleID, 32) &&
         buffer->writeDataType(NH_TYPE_FULL_TYPE) && buffer->writeBits(_sessionID.bytes, 64) &&
         buffer->writeDataType(NH_TYPE_FULL_TYPE) && buffer->writeBits(_key, kKeyLength * 8) &&
         buffer->writeBits(address, nhCommonAddr::kWireSize * 8);
}

bool nhGameInfo::deserialize(const nhCommonAddr* own, nhBitBuffer* buffer) {
  // Everything is read into locals first, which is how a failure halfway leaves the object as it
  // was.
  uint32_t titleID = 0;
  nhSessionID sessionID;
  uint8_t key[kKeyLength];
  uint8_t address[nhCommonAddr::kWireSize];
  bool ok = buffer && buffer->readDataType(NH_TYPE_UINT32) && buffer->readBits(&titleID, 32) && skipTag(buffer) &&
            buffer->readBits(sessionID.bytes, 64) && skipTag(buffer) && buffer->readBits(key, kKeyLength * 8) &&
            buffer->readBits(address, nhCommonAddr::kWireSize * 8);
  nhReference<nhCommonAddr> host;
  if (ok) {
    host = nhNew<nhCommonAddr>();
    ok = host && host->deserialize(own, address, sizeof(address));
  }
  if (!ok) {
    NH_LOG_ERROR(kGameInfoChannel, "Deserialization failed");
    return false;
  }
  _titleID = titleID;
  _sessionID = sessionID;
  std::memcpy(_key, key, kKeyLength);
  _hostAddress = host;
  return true;
}

nhGameInfoFactoryImpl::~nhGameInfoFactoryImpl() { nhDelete(_creator); }

void nhGameInfoFactoryImpl::setClass(nhCreator<nhGameInfo>* creator) {
  if (_creator) {
    NH_LOG_WARNING("gameInfoFactory",
                   "Game info class already set ,NH_REGISTER_GAME_INFO_CLASS should only be called once otherwise "
                   "memory is leaked.");
    // Deleted rather than leaked.
    nhDelete(creator);
    return;
  }
  _creator = creator;
}

nhGameInfo* nhGameInfoFactoryImpl::create() { return _creator ? _creator->create() : nhNew<nhGameInfo>(); }

void nhGameInfoFactory::setClass(nhCreator<nhGameInfo>* creator) {
  nhGameInfoFactoryImpl* factory = nhSingleton<nhGameInfoFactoryImpl>::getInstance();
  // Ownership of the creator passes with the call, so it is deleted here when there is no
  // singleton to take it.
  if (factory) factory->setClass(creator);
  else nhDelete(creator);
}

nhGameInfo* nhGameInfoFactory::create() {
  nhGameInfoFactoryImpl* factory = nhSingleton<nhGameInfoFactoryImpl>::getInstance();
  return factory ? factory->create() : nullptr;
}
