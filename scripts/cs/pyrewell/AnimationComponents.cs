// The animation component. Its lifecycle natives are Component's except the
// model-change message's. crossFade answers true for a skeletal animation
// of that name (fading over 0.25 s and stopping the same layer unless
// given: stop modes 0 same layer, 1 all, 2 none) and false for a clip or an
// unknown name. Written motion values last until the next update.
[Native]
public class AnimationComponent : Component
{
    public extern void onModelChangedMessageWrapped(object message);
    public extern bool isAnimationPlayingWrapped(string name);
    public extern bool crossFadeWrapped(string name);
    public extern bool crossFadeWrapped1(string name, float fadeSeconds);
    public extern bool crossFadeWrapped2(string name, int stopMode);
    public extern bool crossFadeWrapped3(string name, float fadeSeconds, int stopMode);
    // Setting a list stops everything until the model changes again.
    public extern void setAnimationInfoListWrapped(object list);
    public extern void setAnimationClipListWrapped(object list);
    public extern object AnimationInfoList { get; }
    public extern object AnimationClipList { get; }
    public extern int ClipFps { get; set; }
    public extern bool AllowAnimationToMoveEntity { get; }
    public extern float PlaySpeed { get; set; }
    public extern Vector3 MotionTranslation { get; set; }
    public extern Vector3 MotionVelocity { get; set; }
}
