// The camera component, its shake message and the camera styles. The
// camera component's lifecycle natives are Component's (each runs the
// camera's own operation). Field of view, orthographic width and mode
// rebuild the projection when set; the near and far planes wait for the
// next rebuild. Modes: 0 perspective, 1 orthographic.
[Native]
public class CameraComponent : Component
{
    public extern void onCameraShakeMessageWrapped(CameraShakeMessage message);
    // Pixels of the camera's viewport, origin at the top left; (0, 0)
    // without a camera.
    public extern Vector2Const worldToScreenWrapped(Vector3 point);
    public extern float FieldOfView { get; set; }
    public extern float OrthographicWidth { get; set; }
    public extern float NearPlane { get; set; }
    public extern float FarPlane { get; set; }
    public extern int CameraMode { get; set; }
    // Replacing the render camera tells the level's camera system nothing.
    public extern object Camera { get; set; }
}

// Shake kinds: 0 none, 1 normal, 2 directional, 3 random. The duration is
// in seconds, the amount in world units.
[Native]
public class CameraShakeMessage
{
    public extern int ShakeType { get; set; }
    public extern float ShakeDuration { get; set; }
    public extern float ShakeAmount { get; set; }
    public extern float ShakeSpeed { get; set; }
    public extern Vector3 ShakeDirection { get; set; }
}

[Native]
public class CameraStyle
{
    public extern float HorizontalFov { get; }
    public extern float Pitch { get; }
    public extern float Yaw { get; }
    public extern float Roll { get; }
    public extern float ScreenBorderX { get; }
    public extern float ScreenBorderY { get; }
    public extern float NearPlane { get; }
    public extern float FarPlane { get; }
    public extern Vector2Const HeightRange { get; }
    public extern float MinPitchAngle { get; }
    public extern float MaxPitchAngle { get; }
    public extern bool CanZoom { get; }
    public extern bool Orthographic { get; }
    public extern float OrthographicWidth { get; }
}
