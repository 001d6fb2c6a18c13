#include "plinth/reader/plinth_toy.h"

#include <cstdio>
#include <cstring>

#include "plinth/reader/plinth_slot.h"

PlinthToy::PlinthToy(qmrWexelTagLibrary* library) : _tag(library) {}

void PlinthToy::attach(PlinthSlot* slot) {
  _tag.bindCache(slot);
  _tag.setOptions(0);
  _error = kNoError;
  _busy = false;
  _requestKind = 0;
  lowerAll();
}

void PlinthToy::lowerAll() {
  _readTagData = _readMagicMoment = _readData = false;
  _write = _reset = _format = _corruptFirst = _corruptSecond = false;
}

void PlinthToy::raise(bool& flag) {
  flag = true;
  _error = kNoError;
  _tag.clearError();
}

void PlinthToy::requestReadTagData() { raise(_readTagData); }
void PlinthToy::requestReadMagicMoment() { raise(_readMagicMoment); }
void PlinthToy::requestReadData() { raise(_readData); }
void PlinthToy::requestWrite() { raise(_write); }
void PlinthToy::requestReset() { raise(_reset); }
void PlinthToy::requestFormat() { raise(_format); }
void PlinthToy::requestCorrupt() {
  raise(_corruptFirst);
  raise(_corruptSecond);
}

void PlinthToy::complete() {
  switch (_requestKind) {
    case qmrWexelTag::kReadHeader:
      _readTagData = false;
      if (_header[PlinthTagLayout::kHeaderNotForThisGame] != 0) _error = kToyCanNotBeUsed;
      break;
    case qmrWexelTag::kReadPartA:
      _readMagicMoment = false;
      std::memcpy(_toyData, _partA, 64);
      std::memcpy(_toyData + 112, _partA + 64, 16);
      break;
    case qmrWexelTag::kReadPartB:
      _readData = false;
      std::memcpy(_toyData + 64, _partB, 48);
      std::memcpy(_toyData + 128, _partB + 48, 48);
      break;
    case qmrWexelTag::kWriteCorrupt:
      if (_corruptFirst) {
        _corruptFirst = false;
      } else {
        _corruptSecond = false;
      }
      break;
    case qmrWexelTag::kWriteSave:
      _write = false;
      break;
    case qmrWexelTag::kWriteReset:
      _reset = false;
      break;
    case qmrWexelTag::kWriteFormat:
      _format = false;
      break;
    default:
      break;
  }
  const int result = _tag.getResult();
  const char* line = nullptr;
  switch (result) {
    case 0:
    case 1:
    case 2:
    case 3:
      break;
    case qmrWexelTag::kLoadError:
      line = "Load error.";
      break;
    case qmrWexelTag::kSaveError:
      line = "Save error.";
      break;
    case qmrWexelTag::kBadParameter:
      line = "Bad parameter passed to qmrWexelTag.";
      break;
    case qmrWexelTag::kGeneralError:
      line = "General error.";
      break;
    case qmrWexelTag::kChecksumError:
      line = "Checksum error.";
      break;
    case qmrWexelTag::kNotReady:
      line = "Not ready.";
      break;
    default:
      std::fprintf(_lines, "[Plinth] %s: Unexpected qmrWexelTag state: %d.\n", "update", result);
      _error = kToyRejected;
      break;
  }
  if (line != nullptr) {
    std::fprintf(_lines, "[Plinth] %s: %s\n", "update", line);
    _error = result == qmrWexelTag::kChecksumError ? kToyNeedsReset : kToyRejected;
  }
  if (_error != kNoError) lowerAll();
  if (_requestKind == qmrWexelTag::kReadHeader && _error == kNoError) ++_headersRead;
  _busy = false;
}

void PlinthToy::start() {
  if (_busy || _tag.getResult() != qmrWexelTag::kDone || _error != kNoError || _tag.getPresence() != kPresent) return;
  if (_readTagData) {
    _busy = true;
    _requestKind = qmrWexelTag::kReadHeader;
    _tag.requestRead(qmrWexelTag::kReadHeader, _header, sizeof _header, 0);
  } else if (_readMagicMoment) {
    _busy = true;
    _requestKind = qmrWexelTag::kReadPartA;
    _tag.requestRead(qmrWexelTag::kReadPartA, _partA, sizeof _partA, 0);
  } else if (_readData) {
    _busy = true;
    _requestKind = qmrWexelTag::kReadPartB;
    _tag.requestRead(qmrWexelTag::kReadPartB, _partB, sizeof _partB, 0);
  } else if (_write) {
    _busy = true;
    _requestKind = qmrWexelTag::kWriteSave;
    _tag.requestWrite(qmrWexelTag::kWriteSave, _toyData, sizeof _toyData, 0, _work, sizeof _work);
    if (_tag.getResult() == qmrWexelTag::kNotReady) {
      // The checks are still running: tried again next frame.
      _busy = false;
      _tag.clearError();
    }
  } else if (_corruptFirst || _corruptSecond) {
    _busy = true;
    _requestKind = qmrWexelTag::kWriteCorrupt;
    std::memset(_toyData, 0, sizeof _toyData);
    _tag.requestWrite(qmrWexelTag::kWriteCorrupt, _toyData, PlinthTagLayout::kBlockSize, _corruptFirst ? 128 : 576,
                      _work, sizeof _work);
  }
}

void PlinthToy::update() {
  if (_busy && _tag.getResult() != qmrWexelTag::kBusy) complete();
  start();
  if (!_busy && _error == kNoError && _tag.getPresence() == kPresent) {
    if (_reset) {
      _busy = true;
      _requestKind = qmrWexelTag::kWriteReset;
      _tag.requestWrite(qmrWexelTag::kWriteReset, nullptr, 0, 0, _work, sizeof _work);
    } else if (_format) {
      _busy = true;
      _requestKind = qmrWexelTag::kWriteFormat;
      _tag.requestWrite(qmrWexelTag::kWriteFormat, nullptr, 0, 0, _work, sizeof _work);
    }
  }
  if (!_tag.isPresent()) {
    lowerAll();
    if (_busy) {
      _error = kToyRejected;
      _busy = false;
    }
  }
  _tag.update();
}
