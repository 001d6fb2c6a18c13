/*
 * Ties a compressed animation's state to a decoding context borrowed from one shared context pool,
 * which is created once its class is registered and dropped at shutdown. Activation borrows the
 * context and binds the animation's stream to it, each update moves it to the state's local time,
 * and deactivation gives it back. Update does nothing while no context is held, so activation has
 * to succeed first.
 */
#include "render/anim/animation_state.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"
#include "render/anim/enbaya_context_pool.h"

namespace Anim {

namespace {

void makeContextPool() {
  if (kwEnbayaContextPool::getInstance() != nullptr) return;
  auto* pool = static_cast<kwEnbayaContextPool*>(kwEnbayaContextPool::getClassMetaSafe()->createInstance(nullptr));
  kwEnbayaContextPool::setInstance(pool);
  // Drops the creating reference; the pool then lives through the instance slot until
  // releaseContextPool clears it.
  Core::kwObjectRelease(pool);
}

void releaseContextPool() { kwEnbayaContextPool::setInstance(nullptr); }

}  // namespace

KW_REGISTER_CLASS(kwAnimationState2Enbaya, KW_FIELDS_kwAnimationState2Enbaya,
                  Core::kwPostRegistration{&makeContextPool}, Core::kwShutdownCallback{&releaseContextPool})
KW_REGISTER_CLASS(kwAnimationState2Keyframed, KW_FIELDS_kwAnimationState2Keyframed)
KW_REGISTER_CLASS(kwAnimationState2Pool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwAnimationState2EnbayaPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwAnimationState2KeyframedPool, KW_NO_FIELDS)

void kwAnimationState2::userInstantiate(bool fromFile) {
  Core::kwObject::userInstantiate(fromFile);
  if (_boneIndexList != nullptr) _boneIndexList->setCapacity(64);
}

kwAnimation2Enbaya* kwAnimationState2Enbaya::getEnbayaAnimation() const {
  if (_animation == nullptr || !_animation->isOfType(kwAnimation2Enbaya::getClassMetaSafe())) return nullptr;
  return static_cast<kwAnimation2Enbaya*>(_animation);
}

void kwAnimationState2Enbaya::activate() {
  kwAnimation2Enbaya* animation = getEnbayaAnimation();
  // A state that already holds a context keeps it, so a repeated call does not borrow a second
  // one.
  if (animation == nullptr || _context != nullptr) return;
  // A stream that fails its check plays nothing (reported when checked).
  if (animation->fixUpStream() != 0) return;
  const int n = animation->getStream().GetTrackCount();
  kwEnbayaContextPool* pools = kwEnbayaContextPool::getInstance();
  const int pool = pools != nullptr ? pools->findPool(static_cast<unsigned>(n)) : -1;
  // The index test comes first because findPool can give -1, which must not reach the count
  // queries.
  const bool free = pool >= 0 && pools->getUsedCount(pool) < pools->getContextCount(pool);
  if (pools != nullptr && (free || pools->_autoExpand)) {
    _context = pools->allocate(static_cast<unsigned>(n));
    if (_context != nullptr && _context->SetStream(&animation->getStream()) != 0) {
      // A context that refuses the stream goes straight back, and the null pointer makes update
      // skip this state.
      pools->releaseContext(_context);
      _context = nullptr;
    }
    return;
  }
  Core::kwReportError("%s: exhausted context pool for %d-bone animations at count %d.",
                      "virtual void Anim::kwAnimationState2Enbaya::activate()", n,
                      pool >= 0 ? pools->getContextCount(pool) : -1);
  _context = nullptr;
}

void kwAnimationState2Enbaya::deactivate() {
  if (_context == nullptr) return;
  if (kwEnbayaContextPool* pools = kwEnbayaContextPool::getInstance()) pools->releaseContext(_context);
  // Cleared even when the pool instance is already gone, so a second call returns early.
  _context = nullptr;
}

void kwAnimationState2Enbaya::update() {
  kwAnimation2Enbaya* animation = getEnbayaAnimation();
  if (_context == nullptr || animation == nullptr) return;
  const float t = animation->getStreamTime(_localTime);
  // Written as a negated range test so that a NaN time also decodes.
  if (!(t >= _context->getPreviousKeyTime() && t <= _context->getCurrentKeyTime())) _context->DecodeToTime(t);
  const float frame = _context->getFrameDuration();
  // With the previous key at 2.0, a frame of 0.5 and t at 2.25, the ratio is 0.5; a zero-length
  // frame gives 0.
  float ratio = frame > 0.0f ? (t - _context->getPreviousKeyTime()) / frame : 0.0f;
  if (!(ratio >= 0.0f)) ratio = 0.0f;  // before the first key (and NaN)
  if (ratio > 1.0f) ratio = 1.0f;
  _keyframeRatio = ratio;
}

void kwAnimationState2Enbaya::onFileLoaded() {
  kwAnimationState2::onFileLoaded();
  // The context is not persistent, so a loaded state has to borrow one here.
  if (_context == nullptr) activate();
}

}  // namespace Anim
