/*
 * Plays named animations on an entity's model, either by blending skeletal states in the combiner
 * of its kwActor2 or by stepping a range of frames that sets the model's time. Model changes reach
 * rebind, which swaps the held combiner and clears what ran on the old one. crossFade looks a name
 * up among the infos, then the clips, and hands the match to a controller. onUpdate advances
 * _globalTime, a clock in milliseconds shared by blends and stop times, then updates the combiner,
 * starts waiting fade-outs, ends play-once runs, drops controllers without a state and measures
 * root motion, in that order.
 */
#include "components/animation/animation_component.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "components/animation/animation_component_bindings.h"
#include "components/model/model_component.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/io/file_path.h"
#include "framework/app/framework.h"
#include "framework/entity/entity.h"
#include "framework/registration/framework_classes.h"
#include "framework/systems/data_loading.h"
#include "math/saturating_int.h"
#include "render/scene/scene_nodes.h"

namespace {

// Passes nullptr because no component is leaving here. The cast is unchecked, so this may be
// registered on the AnimationComponent class only.
void modelChangedFunction(Core::kwObject* self, Core::kwObject*) { static_cast<AnimationComponent*>(self)->rebind(nullptr); }

void addAnimationComponentSteps(Core::kwMetaObject* meta) {
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&modelChangedFunction)}};
  static const char* const names[] = {"onModelChangedMessage", nullptr};
  meta->addMetaFunctions(records, names);
}

// Hooks the file name field so that a change made through the meta system drops the directory
// cached for the old name.
void addAnimationInfoSteps(Core::kwMetaObject* meta) {
  if (Core::kwMetaField* field = meta->getMetaFieldByName("_animationFileName")) {
    field->setInvFunction(&AnimationInfo::fileNameChanged);
  }
}

// A null string counts as empty, but b itself must not be null, which the callers check first.
// Case matters here, unlike in findNamed.
bool sameName(const Core::kwStringRef& a, const char* b) {
  const char* text = a.c_str() != nullptr ? a.c_str() : "";
  return std::strcmp(text, b) == 0;
}

// The first node of that name (any case) below the node, groups
// descended into depth first; deep graphs are cut off.
Sg::kwNode* findNamed(Sg::kwNode* node, const char* name, int depth) {
  // The root is depth 0, so nodes down to depth 256 are looked at.
  if (node == nullptr || depth > 256) return nullptr;
  const char* own = node->getName().c_str();
  // A node is tested before its children, so a group bearing the name wins over a match inside it.
  if (own != nullptr && strcasecmp(own, name) == 0) return node;
  if (!node->isOfType(Sg::kwGroup::getClassMetaSafe())) return nullptr;
  auto* group = static_cast<Sg::kwGroup*>(node);
  for (int i = 0; i < group->getChildCount(); ++i) {
    if (Sg::kwNode* found = findNamed(group->getChild(i), name, depth + 1)) return found;
  }
  return nullptr;
}

// Milliseconds of a time in seconds (saturating; NaN 0).
int32_t milliseconds(float seconds) { return Math::kwSaturatingInt32(seconds * 1000.0f); }

// The sum is taken in 64 bits and so cannot overflow, and a double holds it exactly. For example
// 2147483000 + 1000 gives 2147483647 instead of wrapping to a negative time.
int32_t addClamped(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return Math::kwSaturatingInt32(static_cast<double>(sum));
}

Math::kwVec3f plus(const Math::kwVec3f& a, const Math::kwVec3f& b) { return Math::kwVec3f(a.x + b.x, a.y + b.y, a.z + b.z); }

}  // namespace

// Animation and clip names are never translated.
KW_REGISTER_CLASS(AnimationInfo, KW_FIELDS_AnimationInfo, Core::kwClassStep{&addAnimationInfoSteps},
                  ::Core::kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})
KW_REGISTER_CLASS(AnimationClip, KW_FIELDS_AnimationClip,
                  ::Core::kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})
KW_REGISTER_CLASS(AnimationController, KW_FIELDS_AnimationController)
KW_REGISTER_CLASS(AnimationInfoList, KW_NO_FIELDS, Core::kwHolds<AnimationInfo>{})
KW_REGISTER_CLASS(AnimationClipList, KW_NO_FIELDS, Core::kwHolds<AnimationClip>{})
KW_REGISTER_CLASS(AnimationControllerList, KW_NO_FIELDS, Core::kwHolds<AnimationController>{})
KW_REGISTER_CLASS(AnimationComponent, KW_FIELDS_AnimationComponent, Core::kwClassStep{&addAnimationComponentSteps})

void installAnimationComponentClasses() {
  // The animation library's classes register at its place in start-up.
  Framework::setModuleRegistration(Framework::kModuleAnim, &Anim::kwRegisterAnimClasses);
  installFrameworkClass("AnimationInfoList", &AnimationInfoList::getClassMetaSafe);
  installFrameworkClass("AnimationInfo", &AnimationInfo::getClassMetaSafe);
  installFrameworkClass("AnimationControllerList", &AnimationControllerList::getClassMetaSafe);
  installFrameworkClass("AnimationController", &AnimationController::getClassMetaSafe);
  installFrameworkClass("AnimationComponent", &AnimationComponent::getClassMetaSafe);
  installFrameworkClass("AnimationClipList", &AnimationClipList::getClassMetaSafe);
  installFrameworkClass("AnimationClip", &AnimationClip::getClassMetaSafe);
  installFrameworkClass("AnimationComponentBindings", &AnimationComponentBindings::getClassMetaSafe);
}

// ---- AnimationInfo ----

void AnimationInfo::userRelease() {
  Core::kwObjectReleaseAndClear(_directory);
  Core::kwObject::userRelease();
}

// Only clears the cache; the new file is looked up when getDirectory is next called.
void AnimationInfo::fileNameChanged(Core::kwObject* object) {
  if (object != nullptr && object->isOfType(AnimationInfo::getClassMetaSafe())) {
    Core::kwObjectReleaseAndClear(static_cast<AnimationInfo*>(object)->_directory);
  }
}

Core::kwObjectDirectory* AnimationInfo::getDirectory() {
  // The directory is cached after the first successful lookup. A failed one leaves _directory
  // null, so the next call tries again.
  if (_directory != nullptr || _animationFileName.isEmpty()) return _directory;
  Core::kwFilePath* path = Core::kwFilePath::instantiate(nullptr);
  if (path == nullptr) return nullptr;
  // Both calls return 0 on success. The extension is set to kwz whatever the field holds, so a
  // name written with another extension finds the same directory.
  if (path->set(_animationFileName.c_str()) == 0 && path->setExtension("kwz") == 0) {
    Core::kwObjectDirectory* found = findObjectDirectory(path->getPath());
    Core::kwObjectReplaceRef(_directory, found);
    _directory = found;
  }
  // The path is needed for the lookup only and is released whether or not that succeeded.
  Core::kwObjectRelease(path);
  return _directory;
}

Anim::kwAnimation2Info* AnimationInfo::getInfo() {
  Core::kwObjectDirectory* directory = getDirectory();
  if (directory == nullptr) return nullptr;
  return static_cast<Anim::kwAnimation2Info*>(directory->getObjectByType(Anim::kwAnimation2Info::getClassMetaSafe(), 0));
}

Anim::kwAnimation2* AnimationInfo::getAnimation(int index) {
  Anim::kwAnimation2Info* info = getInfo();
  // An index outside the list gives nullptr, as does a file that is not there, so callers can ask
  // for animation 0 without checking the count.
  if (info == nullptr || info->_animationList == nullptr || index < 0 || index >= info->_animationList->getCount()) {
    return nullptr;
  }
  return info->_animationList->getAt(index);
}

int AnimationInfo::getAnimationCount() {
  Anim::kwAnimation2Info* info = getInfo();
  return info != nullptr && info->_animationList != nullptr ? info->_animationList->getCount() : 0;
}

// Nothing is cached here: the scene graph is walked again on each call, and sample calls this for
// every controller it measures.
Sg::kwTransform* AnimationInfo::getMotionNode() {
  Core::kwObjectDirectory* directory = getDirectory();
  if (directory == nullptr) return nullptr;
  auto* scene = static_cast<Sg::kwSceneInfo*>(directory->getObjectByType(Sg::kwSceneInfo::getClassMetaSafe(), 0));
  if (scene == nullptr) return nullptr;
  Sg::kwNode* node = findNamed(scene->_sceneGraph, "Motion", 0);
  // Only the first node of that name is considered. If it is not a transform the result is
  // nullptr, even when a transform of the same name lies deeper.
  return node != nullptr && node->isOfType(Sg::kwTransform::getClassMetaSafe()) ? static_cast<Sg::kwTransform*>(node)
                                                                                : nullptr;
}

// ---- AnimationController ----

void AnimationController::userRelease() {
  Core::kwObjectReleaseAndClear(_animationState);
  Core::kwObjectReleaseAndClear(_animationInfo);
  Core::kwObjectReleaseAndClear(_animationClip);
  Core::kwObject::userRelease();
}

// Null is a valid argument and gives the state up. A controller left without one is removed by the
// sweep in onUpdate.
void AnimationController::setState(Anim::kwAnimationState2* state) {
  Core::kwObjectReplaceRef(_animationState, state);
  _animationState = state;
}

void AnimationController::setInfo(AnimationInfo* info) {
  Core::kwObjectReplaceRef(_animationInfo, info);
  _animationInfo = info;
}

void AnimationController::setClip(AnimationClip* clip) {
  Core::kwObjectReplaceRef(_animationClip, clip);
  _animationClip = clip;
}

// ---- AnimationComponent ----

void AnimationComponent::userRelease() {
  Core::kwObjectReleaseAndClear(_combiner);
  Core::kwObjectReleaseAndClear(_animationControllerList);
  Core::kwObjectReleaseAndClear(_easeOutList);
  _animationInfoList.release();
  _animationClipList.release();
  Component::userRelease();
}

AnimationInfoList* AnimationComponent::getAnimationInfoList() const {
  // The reference can hold an object of another type, which is treated as no list at all.
  Core::kwObject* object = _animationInfoList.getObject();
  return object != nullptr && object->isOfType(AnimationInfoList::getClassMetaSafe()) ? static_cast<AnimationInfoList*>(object)
                                                                                      : nullptr;
}

AnimationClipList* AnimationComponent::getAnimationClipList() const {
  Core::kwObject* object = _animationClipList.getObject();
  return object != nullptr && object->isOfType(AnimationClipList::getClassMetaSafe()) ? static_cast<AnimationClipList*>(object)
                                                                                      : nullptr;
}

void AnimationComponent::setAnimationInfoList(AnimationInfoList* list) {
  // This must come before the old list is let go, because release() walks that list to remove the
  // bindings its animations made. It also drops the combiner, so crossFadeTo does nothing until
  // rebind takes one again.
  release();
  _animationInfoList.release();
  if (list != nullptr) _animationInfoList.assignObject(list);
}

void AnimationComponent::setAnimationClipList(AnimationClipList* list) {
  release();
  _animationClipList.release();
  if (list != nullptr) _animationClipList.assignObject(list);
}

// Finds the combiner the component should hold now, or nullptr when there is no entity, no model,
// no actor or an actor of another kind. A model that is just being removed may still be found on
// the entity, so it is passed as leaving and counts as absent.
Anim::kwAnimationCombiner2* AnimationComponent::wantedCombiner(const Component* leaving) const {
  Entity* entity = getEntity();
  if (entity == nullptr) return nullptr;
  auto* model = static_cast<ModelComponent*>(entity->getComponent(ModelComponent::getClassMetaSafe()));
  if (model == nullptr || model == leaving || model->_actor == nullptr) return nullptr;
  if (!model->_actor->isOfType(Anim::kwActor2::getClassMetaSafe())) return nullptr;
  return static_cast<Anim::kwActor2*>(model->_actor)->getCombiner();
}

void AnimationComponent::rebind(const Component* leaving) {
  Anim::kwAnimationCombiner2* wanted = wantedCombiner(leaving);
  // With the same combiner nothing is touched, so repeated model messages do not interrupt what is
  // playing.
  if (wanted == _combiner) return;
  // The old combiner is still held at this point, which release() needs to reach its skeleton.
  release();
  Core::kwObjectReplaceRef(_combiner, wanted);
  _combiner = wanted;
  if (_combiner != nullptr) {
    // The new combiner starts clean: states it already had are removed and the rest pose is set
    // before the matrices are concatenated.
    _combiner->removeAllAnimationStates();
    _combiner->setRestPose();
    _combiner->concatenateMatrices();
  }
}

// Undoes everything tied to the held combiner. The combiner goes last, since its skeleton is the
// key by which the bindings are removed. The controller and ease-out lists are emptied even when
// no combiner is held, so a playing clip stops too.
void AnimationComponent::release() {
  if (_combiner != nullptr) {
    if (AnimationInfoList* infos = getAnimationInfoList()) {
      for (int i = 0; i < infos->getCount(); ++i) {
        AnimationInfo* info = infos->getAt(i);
        if (info == nullptr) continue;
        // Goes through every animation of the file, not just number 0, which is the one
        // crossFadeTo plays.
        for (int k = 0; k < info->getAnimationCount(); ++k) {
          if (Anim::kwAnimation2* animation = info->getAnimation(k)) animation->removeBindings(_combiner->getSkeleton());
        }
      }
    }
  }
  if (_animationControllerList != nullptr) _animationControllerList->removeAll();
  if (_easeOutList != nullptr) _easeOutList->removeAll();
  Core::kwObjectReleaseAndClear(_combiner);
}

void AnimationComponent::onComponentAdded(Component* component) {
  if (component != nullptr && component->isOfType(ModelComponent::getClassMetaSafe())) rebind(nullptr);
}

void AnimationComponent::onComponentRemoved(Component* component) {
  // Passing the component makes wantedCombiner ignore it, so its combiner is let go even if the
  // entity still lists it.
  if (component != nullptr && component->isOfType(ModelComponent::getClassMetaSafe())) rebind(component);
}

// Infos are searched before clips and the first match wins, so an info hides a clip of the same
// name. True means that an info had the name, even if crossFadeTo then started nothing; a clip is
// played but still gives false.
bool AnimationComponent::crossFade(const char* name, float fadeSeconds, EStopMode stopMode) {
  if (name == nullptr) return false;
  if (AnimationInfoList* infos = getAnimationInfoList()) {
    for (int i = 0; i < infos->getCount(); ++i) {
      AnimationInfo* info = infos->getAt(i);
      if (info != nullptr && sameName(info->_animationName, name)) {
        crossFadeTo(info, fadeSeconds, stopMode);
        return true;
      }
    }
  }
  if (AnimationClipList* clips = getAnimationClipList()) {
    for (int i = 0; i < clips->getCount(); ++i) {
      AnimationClip* clip = clips->getAt(i);
      if (clip != nullptr && sameName(clip->_animationName, name)) {
        playClip(clip);
        return false;
      }
    }
  }
  return false;
}

// A controller that gave its state up keeps its info until the next onUpdate removes it, so its
// name still counts as playing until then.
bool AnimationComponent::isAnimationPlaying(const char* name) const {
  if (name == nullptr || _animationControllerList == nullptr) return false;
  for (int i = 0; i < _animationControllerList->getCount(); ++i) {
    const AnimationController* q = _animationControllerList->getAt(i);
    if (q == nullptr) continue;
    if (q->_animationInfo != nullptr && sameName(q->_animationInfo->_animationName, name)) return true;
    if (q->_animationClip != nullptr && sameName(q->_animationClip->_animationName, name)) return true;
  }
  return false;
}

bool AnimationComponent::isEasingOut(const Anim::kwAnimationState2* state) const {
  return _easeOutList != nullptr && _easeOutList->find(state) >= 0;
}

// The fade starts at the current clock, so the caller must have advanced _globalTime already. The
// fade length is in milliseconds.
void AnimationComponent::startFadeOut(Anim::kwAnimationState2* state, int32_t fade) {
  state->_transitionMode = Anim::kTransitionFadeOut;
  state->_combineMode = 1;
  state->_blendStartTime = _globalTime;
  state->_blendDuration = fade;
  if (_combiner != nullptr) _combiner->recomputeBaseIndices();
}

void AnimationComponent::fadeOut(AnimationController* q, int32_t fade) {
  Anim::kwAnimationState2* state = q->_animationState;
  // A state already waiting in the ease-out list is not queued a second time.
  if (state == nullptr || isEasingOut(state)) return;
  // For example, a fade-in begun at 1000 and lasting 300 is still running at 1200, so the state is
  // queued and its fade-out starts in the first update at 1300 or later.
  if (_easeOutList != nullptr &&
      static_cast<int64_t>(_globalTime) < static_cast<int64_t>(state->_blendStartTime) + state->_blendDuration) {
    // Its fade-in goes on: the fade-out waits, its length kept as the
    // pending start time.
    state->_animationStartTime = fade;
    _easeOutList->append(state);
  } else {
    startFadeOut(state, fade);
  }
  // The controller lets go at once in both cases, so crossFadeTo no longer sees it as playing and
  // the next onUpdate removes it.
  q->setState(nullptr);
}

void AnimationComponent::crossFadeTo(AnimationInfo* info, float fadeSeconds, EStopMode stopMode) {
  if (info == nullptr || _combiner == nullptr || _animationControllerList == nullptr) return;
  const int32_t fade = milliseconds(fadeSeconds);
  bool playing = false;
  // The loop runs to its end even when the info is found to be playing, so the other controllers
  // are still faded out.
  for (int i = 0; i < _animationControllerList->getCount(); ++i) {
    AnimationController* q = _animationControllerList->getAt(i);
    if (q == nullptr) continue;
    if (q->_animationInfo == info) {
      // A controller that gave its state up this frame (fading out) plays
      // nothing any more: the info starts again.
      if (q->_animationState != nullptr) playing = true;
      continue;
    }
    if (q->_animationState == nullptr || q->_animationState->_transitionMode == Anim::kTransitionFadeOut) continue;
    // SM_StopAll fades every other controller, SM_StopNone fades none, and any other mode fades
    // those on the layer of the new info.
    if (stopMode == SM_StopAll || (stopMode != SM_StopNone && q->_layer == info->_layer)) fadeOut(q, fade);
  }
  if (playing) return;  // not restarted
  Anim::kwAnimation2* animation = info->getAnimation(0);
  if (animation == nullptr) return;
  Anim::kwAnimationRequest request;
  request.animation = animation;
  request.combineMode = 1;
  request.transitionMode = 0;
  request.status = 0;
  request.priority = info->_layer;
  request.startRatio = 0.0f;
  request.endRatio = 1.0f;
  request.blendDuration = fade;
  request.startTime = 0;
  request.timeScale = info->_playSpeed;
  request.additive = false;
  int index = -1;
  // On failure no controller is made, but the fade-outs begun above go on.
  if (_combiner->addAnimation(request, &index) != 0 || index < 0) return;
  auto* q = AnimationController::instantiateFromPool(getMemoryPool());
  if (q == nullptr) return;
  q->setState(_combiner->getState(index));
  q->setInfo(info);
  q->_layer = info->_layer;
  // Root motion is measured from the origin at time 0 until the first sample sets a new base.
  q->_motion = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  q->_hackSkipFirstFrame = true;
  q->_lastTime = 0;
  // -1 means no stop time; onUpdate skips values of 0 and below.
  q->_stopTime = -1;
  // A speed close to zero gets no stop time, which also keeps the division below away from zero.
  if (info->_playMode == PM_Once && std::fabs(info->_playSpeed) > 5e-7f) {
    const int32_t run = Math::kwSaturatingInt32((1.0f / info->_playSpeed) * static_cast<float>(animation->getDuration()));
    // The stop comes one fade length before the run ends, so the fade-out finishes with it. At
    // clock 5000, with a fade of 300, a duration of 2000 and speed 2, the run takes 1000 and the
    // stop time is 5000 - 300 + 1000 = 5700; the fade is over at 6000.
    q->_stopTime = addClamped(addClamped(_globalTime, -fade), run);
  }
  _animationControllerList->append(q);
  // Drops the local reference; from here the controller belongs to the list.
  Core::kwObjectRelease(q);
}

uint32_t AnimationComponent::nextClipRandom() {
  // Zero would stay zero under multiplication. Since the multiplier is odd, a non-zero value never
  // becomes zero modulo 2^32, so this matters only for the first call.
  if (_clipRandom == 0) _clipRandom = 1;
  _clipRandom *= 16807u;
  // Rotates the value right by 12 bits. The low bits of such a generator repeat after short
  // cycles, and the caller's remainder would lean on them. From 1 the state becomes 16807 and the
  // result is 443547652.
  return (_clipRandom >> 12) | (_clipRandom << 20);
}

void AnimationComponent::playClip(AnimationClip* clip) {
  // Frame numbers mean nothing without a positive rate.
  if (clip == nullptr || _clipFps <= 0 || _animationControllerList == nullptr) return;
  // Clips always use element 0, so a controller is made only when the list is empty; otherwise the
  // clip joins the one already there.
  if (_animationControllerList->getCount() == 0) {
    auto* q = AnimationController::instantiateFromPool(getMemoryPool());
    if (q == nullptr) return;
    _animationControllerList->append(q);
    Core::kwObjectRelease(q);
  }
  AnimationController* q = _animationControllerList->getAt(0);
  if (q->_animationClip == clip) return;  // not restarted
  int64_t start = clip->_firstFrame;
  const int64_t range = static_cast<int64_t>(clip->_lastFrame) - clip->_firstFrame;
  // A random start needs a range of at least 2. With frames 10 to 40 the range is 30, so the start
  // falls on 10 to 39 and never on the last frame.
  if (clip->_randomStartFrame && range - 1 >= 1) start += static_cast<int64_t>(nextClipRandom() % static_cast<uint64_t>(range));
  q->setClip(clip);
  q->_clipTime = static_cast<float>(static_cast<double>(start) / _clipFps);
}

void AnimationComponent::onUpdate(float step) {
  // The component's speed scales both the clock and the clip time. Infos and clips apply their own
  // speed on top, through the request's time scale and in the clip step below.
  const float d = step * _playSpeed;
  _globalTime = addClamped(_globalTime, milliseconds(d));
  if (_combiner != nullptr && _animationControllerList != nullptr && _easeOutList != nullptr) {
    // Runs before the checks below, so that they see the states as they are at the new time.
    _combiner->update(_globalTime);
    // Fade-outs whose state's fade-in has ended start now.
    for (int i = _easeOutList->getCount() - 1; i >= 0; --i) {
      Anim::kwAnimationState2* t = _easeOutList->getAt(i);
      if (static_cast<int64_t>(_globalTime) >= static_cast<int64_t>(t->_blendStartTime) + t->_blendDuration) {
        // _animationStartTime carries the fade length that fadeOut stored there, not a time.
        startFadeOut(t, t->_animationStartTime);
        _easeOutList->remove(i);
      }
    }
    // Play-once animations that reached their stop time fade out over
    // their own fade time.
    for (int i = 0; i < _animationControllerList->getCount(); ++i) {
      AnimationController* q = _animationControllerList->getAt(i);
      // With a stop time of 5700 and the clock at 5716, a fade of 300 runs from 5716 to 6016.
      if (q->_stopTime <= 0 || _globalTime < q->_stopTime) continue;
      if (Anim::kwAnimationState2* t = q->_animationState) startFadeOut(t, t->_blendDuration);
      q->_stopTime = -1;
      q->setState(nullptr);
      // With the info gone as well, the next loop skips this controller and the sweep after it
      // removes it.
      q->setInfo(nullptr);
    }
    // Controllers whose state left, fades out or waits to fade lose it.
    for (int i = 0; i < _animationControllerList->getCount(); ++i) {
      AnimationController* q = _animationControllerList->getAt(i);
      Anim::kwAnimationState2* t = q->_animationState;
      if (t == nullptr || q->_animationInfo == nullptr) continue;
      Anim::kwAnimation2* animation = q->_animationInfo->getAnimation(0);
      // A negative index means that the combiner no longer has a state for this animation.
      if (_combiner->findAnimationState(animation, 0) < 0 || t->_transitionMode == Anim::kTransitionFadeOut ||
          isEasingOut(t)) {
        q->setState(nullptr);
      }
    }
    for (int i = _animationControllerList->getCount() - 1; i >= 0; --i) {
      if (_animationControllerList->getAt(i)->_animationState == nullptr) _animationControllerList->remove(i);
    }
    // Comes after the sweep, so only controllers that still hold a state add to the motion.
    updateRootMotion();
  }
  // The clip of element 0 drives the model's time.
  if (_animationControllerList == nullptr || _animationControllerList->getCount() == 0) return;
  AnimationController* q = _animationControllerList->getAt(0);
  AnimationClip* clip = q->_animationClip;
  if (clip == nullptr || _clipFps <= 0) return;
  q->_clipTime += d * clip->_playSpeed;
  // Frames become seconds at the clip rate: last frame 60 at 30 frames per second ends at 2.0.
  const float end = static_cast<float>(clip->_lastFrame) / static_cast<float>(_clipFps);
  const float start = static_cast<float>(clip->_firstFrame) / static_cast<float>(_clipFps);
  if (q->_clipTime >= end) {
    if (clip->_playMode == PM_Loop) {
      const double span = static_cast<double>(end) - static_cast<double>(start);
      // An empty range stays at its start.
      q->_clipTime = span > 0.0 ? static_cast<float>(start + std::fmod(static_cast<double>(q->_clipTime), span)) : start;
    } else {
      // A play-once clip rests exactly on its end, which is still passed to the model below. After
      // setClip the clip may be gone, so only q is used from there on; the next update finds no
      // clip and leaves the model's time alone.
      q->_clipTime = end;
      q->setClip(nullptr);
    }
  }
  Entity* entity = getEntity();
  auto* model = entity != nullptr ? static_cast<ModelComponent*>(entity->getComponent(ModelComponent::getClassMetaSafe()))
                                  : nullptr;
  if (model != nullptr) model->setTimeSeconds(q->_clipTime);
}

// Returns how far the motion node has moved since the last sample and makes the new position the
// base for the next one, so the order of calls matters. Without a motion node the result is zero
// and the base stays as it was.
Math::kwVec3f AnimationComponent::sample(AnimationController* q, int32_t time) {
  AnimationInfo* info = q->_animationInfo;
  Sg::kwTransform* motion = info != nullptr ? info->getMotionNode() : nullptr;
  if (motion == nullptr) return Math::kwVec3f(0.0f, 0.0f, 0.0f);
  Math::kwMatrix44f m;
  m.makeIdentity();
  if (motion->_transformInput != nullptr) {
    // This input takes nanoseconds and the other one seconds, while time is in milliseconds: 500
    // becomes 500000000 here or 0.5 below.
    motion->_transformInput->evaluate(m, static_cast<int64_t>(time) * 1000000);
  } else if (motion->_transformInput3 != nullptr) {
    motion->_transformInput3->getMatrix(m, static_cast<float>(time) / 1000.0f);
  }
  // Row 3 of the matrix holds the translation; rotation and scale are not used.
  const Math::kwVec3f p(m.m[3][0], m.m[3][1], m.m[3][2]);
  const Math::kwVec3f out(p.x - q->_motion.x, p.y - q->_motion.y, p.z - q->_motion.z);
  q->_motion = p;
  return out;
}

// Both totals are rebuilt on each update and summed over the controllers. A controller's motion
// counts in full, whatever its blend is at the moment.
void AnimationComponent::updateRootMotion() {
  _motionTranslation = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  _motionVelocity = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < _animationControllerList->getCount(); ++i) {
    AnimationController* q = _animationControllerList->getAt(i);
    Anim::kwAnimationState2* state = q->_animationState;
    if (state == nullptr || state->_animation == nullptr) continue;
    Math::kwVec3f delta(0.0f, 0.0f, 0.0f);
    int32_t t = 0;
    int64_t elapsed = 0;
    if (q->_hackSkipFirstFrame) {
      // The first frame samples time 0 whatever the local time is. No time has elapsed, so it adds
      // no velocity, and the next frame measures from 0.
      q->_hackSkipFirstFrame = false;
    } else {
      const int32_t length = state->_animation->getDuration();
      if (length <= 0) continue;  // no time within an empty animation
      t = state->_localTime;
      const bool loops = q->_animationInfo == nullptr || q->_animationInfo->_playMode == PM_Loop;
      if (loops) {
        // The second remainder brings negative times into range: with a length of 1000, -250
        // becomes 750, and 1000 itself becomes 0.
        t = static_cast<int32_t>(((static_cast<int64_t>(t) % length) + length) % length);
      } else if (t > length) {
        t = length;
      }
      if (t < q->_lastTime) {
        // Wrapped: to the end of the animation, then from its start.
        delta = sample(q, length);
        q->_motion = Math::kwVec3f(0.0f, 0.0f, 0.0f);
        elapsed = static_cast<int64_t>(length) - q->_lastTime;
        q->_lastTime = 0;
      }
    }
    delta = plus(delta, sample(q, t));
    _motionTranslation = plus(_motionTranslation, delta);
    elapsed += static_cast<int64_t>(t) - q->_lastTime;
    // With no time passed there is no rate, and the check also avoids dividing by zero.
    if (elapsed >= 1) {
      // Turns a move over milliseconds into units per second: 200 ms gives a factor of 5.
      const float k = 1000.0f / static_cast<float>(elapsed);
      _motionVelocity = plus(_motionVelocity, Math::kwVec3f(delta.x * k, delta.y * k, delta.z * k));
    }
    q->_lastTime = t;
    if (_allowAnimationToMoveEntity) {
      // Each controller moves the entity by its own delta in local space, so the moves add up
      // within one update.
      if (Entity* entity = getEntity()) entity->move(delta, TES_LOCAL);
    }
  }
}
