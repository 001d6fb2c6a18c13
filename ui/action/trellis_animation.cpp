#include "ui/action/trellis_animation.h"

#include <cmath>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "ui/instance/trellis_instance.h"
#include "ui/visual/trellis_scene.h"

KW_REGISTER_CLASS(TrellisAnimationCategory, KW_NO_FIELDS)
KW_REGISTER_CLASS(TrellisTrack, KW_NO_FIELDS, Core::kwAbstract{})
KW_REGISTER_CLASS(TrellisTrackList, KW_NO_FIELDS, Core::kwHolds<TrellisTrack>{})
KW_REGISTER_CLASS(TrellisAnimation, KW_FIELDS_TrellisAnimation)
KW_REGISTER_CLASS(TrellisAnimationList, KW_NO_FIELDS, Core::kwHolds<TrellisAnimation>{})
KW_REGISTER_CLASS(TrellisNonRefCountedAnimationList, KW_NO_FIELDS, Core::kwHolds<TrellisAnimation>{})
KW_REGISTER_CLASS(TrellisAnimationInstance, KW_FIELDS_TrellisAnimationInstance)
KW_REGISTER_CLASS(TrellisAnimationInstanceList, KW_NO_FIELDS, Core::kwHolds<TrellisAnimationInstance>{})
KW_REGISTER_CLASS(TrellisFieldValue, KW_FIELDS_TrellisFieldValue)
KW_REGISTER_CLASS(TrellisFieldValueList, KW_NO_FIELDS, Core::kwHolds<TrellisFieldValue>{})
KW_REGISTER_CLASS(TrellisFieldValuePool, KW_NO_FIELDS, Core::kwHolds<TrellisFieldValue>{})

void TrellisAnimationInstance::resetTracks() {
  if (_animation == nullptr) return;
  for (int i = 0; i < _animation->getCount(); ++i) {
    if (TrellisTrack* track = _animation->getAt(i)) track->reset(this);
  }
}

void TrellisAnimationInstance::update() {
  if (_animation == nullptr) return;
  Core::kwSmartPointer<TrellisAnimation> animation = _animation;
  for (int i = 0; i < animation->getCount(); ++i) {
    if (TrellisTrack* track = animation->getAt(i)) track->evaluate(this);
  }
  const TrellisInstance* ui = TrellisInstance::findInstance();
  const float delta = ui != nullptr ? ui->_frameDelta : 0.0f;
  float t = Trellis::wrappedAdd(_time, Trellis::finiteOrZero(_speed * delta));
  if (Trellis::after(0.0f, t) || Trellis::after(t, _endTime)) {
    const float length = Trellis::finiteOrZero(animation->_lengthFloat);
    if (animation->_loop && Trellis::after(length, 0.0f)) {
      // The whole number of lengths at once (never a loop per length); a
      // time before 0 counts back from 0.
      const float plain = Trellis::after(0.0f, t) ? Trellis::subtractSeconds(t, 0.0f, true) : t;
      t = std::fmod(plain, length);
      if (t < 0.0f) t += length;
    } else if (animation->_loop) {
      t = Trellis::after(0.0f, t) ? 0.0f : (Trellis::after(t, length) ? length : t);
    } else {
      t = Trellis::after(0.0f, t) ? 0.0f : _endTime;
    }
  }
  _time = t;
}

bool TrellisAnimationInstance::isPlaying() const {
  if (_animation != nullptr && _animation->_loop) return true;
  return Trellis::reaches(_time, 0.0f) && Trellis::after(_endTime, _time);
}
