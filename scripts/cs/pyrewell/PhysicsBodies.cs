// Bodies in the level's physics world. Positions and velocities are engine
// units; forces, impulses and torques physics units. Every vector answered
// is a fresh value the script may keep. The lifecycle calls (onInitialize
// and the others) are Component's.
[Native]
public enum CollisionType
{
    eCT_Dynamic = 0,
    eCT_Static = 1,
    eCT_Kinematic = 2,
}

// Sent by a collider to its own entity when its shape was made again.
[Native]
public class MessageColliderUpdated
{
}

[Native]
public class RigidBodyComponent : Component
{
    public extern void applyForceWrapped(Vector3 force, Vector3 relativePosition);
    public extern void applyCentralImpulseWrapped(Vector3 impulse);
    public extern void applyImpulseWrapped(Vector3 impulse, Vector3 relativePosition);
    public extern void applyTorqueWrapped(Vector3 torque);
    public extern void forceEntityPositionWrapped(Vector3 position);
    public extern void forceEntityOrientationWrapped(Quaternion orientation);
    // Does not wake the body.
    public extern void setLinearVelocityWrapped(Vector3 velocity);
    public extern Vector3Const getLinearVelocityWrapped();
    public extern void setDampingWrapped(float linear, float angular);
    public extern void warpWrapped(Vector3 position);
    public extern void activateWrapped();
    public extern void onMessageColliderUpdatedWrapped(MessageColliderUpdated message);
    public extern bool CanSleep { get; set; }
    public extern bool ApplyOrientation { get; set; }
    // A CollisionType.
    public extern int CollisionType { get; }
    public extern float Mass { get; set; }
    public extern float Friction { get; set; }
    public extern float Restitution { get; set; }
    public extern float LinearSleepingThreshold { get; set; }
    public extern float AngularSleepingThreshold { get; set; }
    public extern Vector3Const LinearFactor { get; set; }
    public extern Vector3Const AngularFactor { get; set; }
    public extern bool IsInPhysicsWorld { get; }
    public extern bool WorldGravityEnabled { get; set; }
    public extern Vector3Const LocalGravity { get; set; }
}

// Joins its entity's body to the world or to another entity's body.
[Native]
public class ConstraintComponent : Component
{
}

[Native]
public class Constraint
{
}

[Native]
public class PointConstraint : Constraint
{
}

[Native]
public class HingeConstraint : Constraint
{
}

// A new contact, one to each of the two entities, naming the other one.
// The body reads null once it is gone.
[Native]
public class CollisionMessage
{
    public extern Entity OtherEntity { get; set; }
    public extern Component OtherBody { get; set; }
    public extern Vector3 Normal { get; set; }
    public extern Vector3 WorldPos { get; set; }
    public extern float Depth { get; set; }
}
