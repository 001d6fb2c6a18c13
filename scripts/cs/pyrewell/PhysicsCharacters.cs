// Entities moved through the physics world without being bodies. Engine
// units; the character's StepHeight is in physics units and MaxSlope in
// degrees. The lifecycle calls are Component's.
[Native]
public enum CharacterControllerState
{
    kOnGround = 0,
    kJumping = 1,
    kDoubleJumping = 2,
    kOnJumpableWall = 3,
    kFalling = 4,
}

[Native]
public class CharacterControllerComponent : Component
{
    // A displacement per physics step.
    public extern void setWalkDirectionWrapped(Vector3 direction);
    public extern void setVelocityForTimeIntervalWrapped(Vector3 velocity, float seconds);
    // Jumps from the ground, or a second time near the top of a jump.
    public extern void jumpWrapped();
    public extern void warpWrapped(Vector3 position);
    // Until the component is initialised again.
    public extern void removeFromWorldWrapped();
    public extern float CharacterHeight { get; }
    public extern float CharacterWidth { get; }
    public extern float Gravity { get; }
    public extern float FallSpeed { get; }
    public extern float JumpSpeed { get; }
    public extern float MaxSlope { get; }
    public extern float StepHeight { get; }
    public extern bool AutoOffsetCenter { get; }
    public extern float JumpHeight { get; }
    public extern float DoubleJumpHeight { get; }
    public extern Vector3Const Offset { get; }
    public extern bool UseAnimationMotion { get; }
    // A CharacterControllerState.
    public extern int State { get; }
}

// Moves its entity with its own velocity, acceleration and terminal
// velocity and keeps it above its ground height.
[Native]
public class PhysicsControllerComponent : Component
{
    // Each acceleration component that would drive the velocity away from
    // the terminal velocity changes sign.
    public extern void applyMotionWrapped(Vector3 velocity, Vector3 acceleration, Vector3 terminalVelocity);
    public extern void applyMotionWrapped1(Vector3 acceleration, Vector3 terminalVelocity);
    public extern void setPositionWrapped(Vector3 position);
    // A copy: changing it does not change the component.
    public extern Vector3Const Velocity { get; }
    public extern bool OnGround { get; }
    public extern bool IsOnGround { get; }
}
