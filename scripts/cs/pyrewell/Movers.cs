// The movers. Fly modes: 0 camera, 1 plane. Spline modes: repeat 0
// restart, 1 loop, 2 once; orientation 0 none, 1 the control points' angles,
// 2 along the spline; progress 0 timed, 1 tracking, 2 manual.
[Native]
public class FlyComponent : Component
{
    public extern void updateEntityWrapped(Duration duration);
    public extern float MoveSpeed { get; }
    public extern float LookSpeed { get; }
    public extern bool InvertY { get; }
    public extern int FlyMode { get; set; }
}

[Native]
public class FollowComponent : Component
{
    public extern Entity EntityToFollow { set; }
    public extern bool UseSpring { get; set; }
    public extern Vector3 Offset { get; set; }
    public extern float Stiffness { get; }
    public extern float Damping { get; }
    public extern float Mass { get; }
    public extern bool UseEntityOrientation { get; }
    public extern float MaxVelocity { get; }
}

[Native]
public class LookAtComponent : Component
{
    public extern bool Vertical { get; set; }
    public extern bool PreserveUp { get; set; }
    public extern float TurnSpeed { get; set; }
    public extern Entity Target { set; }
}

[Native]
public class SnapToMouseComponent : Component
{
    public extern bool UsePrimaryAxis { get; set; }
    public extern string PrimaryAxis { get; set; }
    public extern bool UseSecondaryAxis { get; set; }
    public extern string SecondaryAxis { get; set; }
    public extern bool UseHitOrientation { get; set; }
    public extern float NormalOffset { get; set; }
}

[Native]
public class SplineControlPoint
{
    public extern Vector3 Position { get; set; }
    public extern Vector3 RotationAngles { get; set; }
}

// Setting the control points (a SplineControlPointList) keeps the length
// until the component initialises again.
[Native]
public class SplineFollowComponent : Component
{
    public extern int RepeatMode { get; set; }
    public extern int OrientationMode { get; set; }
    public extern int ProgressMode { get; set; }
    public extern float Time { get; set; }
    public extern object ControlPoints { get; set; }
    public extern float Progress { get; set; }
    public extern float Length { get; set; }
}
