// The developer tools for scripts: the run/edit state, the performance
// display, the debug menus' switch and the debug geometry (the helpers that
// draw at once, the render context's debug geometry manager and the records
// it copies). Colours are Vector4 (red, green, blue, alpha, 0 to 1).

// Whether the game runs (1) or is edited (0); each switch asked for the
// state already current does nothing.
[Native]
public class LiveEditStateManager
{
    public static extern LiveEditStateManager Instance { get; }
    public extern void userInstantiateWrapped(bool fromFile);
    public extern void setEditStateWrapped();
    public extern void setEditStateWrapped1(bool request);
    public extern void setRunStateWrapped();
    public extern void setRunStateWrapped1(bool request);
    public extern void resetEntitiesWrapped();
    public extern void updateWrapped();
    public extern int CurrentState { get; }
}

// The frame-time bars and the overdraw counter: update draws them for the
// frame (a script calls it every frame).
[Native]
public class DebugPerformance
{
    public static extern DebugPerformance Instance { get; }
    public extern void initializeWrapped();
    public extern void updateWrapped();
    public extern void updateOverdrawCountsWrapped();
    public extern float timeToPositionXWrapped(float seconds);
    public extern bool ShowGraphs { get; set; }
    public extern bool ShowFpsScale { get; set; }
    public extern bool ShowMillisecondScale { get; set; }
    public extern bool ShowLegend { get; set; }
    public extern bool ShowLabels { get; set; }
    public extern bool ShowOverdrawCounts { get; set; }
}

// Whether the debug menus are on (the build data's and the project's switch).
[Native]
public class DebugBindings
{
    public static extern bool debugMenuEnabled();
}

// Shapes drawn at once with depth test: white and one frame unless given.
[Native]
public class DebugGeometry
{
    public static extern DebugGeometry Instance { get; }
    public extern void drawSphereWrapped(Vector3 center, float radius);
    public extern void drawSphereWrapped1(Vector3 center, float radius, Vector4 color);
    public extern void drawSphereWrapped2(Vector3 center, float radius, Vector4 color, int frames);
    public extern void drawLineWrapped(Vector3 start, Vector3 end);
    public extern void drawLineWrapped1(Vector3 start, Vector3 end, Vector4 color);
    public extern void drawLineWrapped2(Vector3 start, Vector3 end, Vector4 color, int frames);
    public extern void drawAAboxWrapped(Vector3 min, Vector3 max, Matrix44 matrix);
    public extern void drawAAboxWrapped1(Vector3 min, Vector3 max, Matrix44 matrix, Vector4 color);
    public extern void drawAAboxWrapped2(Vector3 min, Vector3 max, Matrix44 matrix, Vector4 color, int frames);
}

// The records a script keeps and hands to the manager, which copies them
// at the call. Made by the engine all zero; getters give copies.
[Native]
public class DebugGeometryParams
{
    public extern DebugGeometryParams();
    public extern int get_NumFrames();
    public extern void set_NumFrames(int value);
    public extern bool get_ZTest();
    public extern void set_ZTest(bool value);
}

[Native]
public class DebugLine
{
    public extern DebugLine();
    public extern Vector3Const get_V0();
    public extern void set_V0(Vector3 value);
    public extern Vector3Const get_V1();
    public extern void set_V1(Vector3 value);
    public extern Vector4Const get_Color0();
    public extern void set_Color0(Vector4 value);
    public extern Vector4Const get_Color1();
    public extern void set_Color1(Vector4 value);
}

[Native]
public class DebugCircle
{
    public extern DebugCircle();
    public extern Vector3Const get_Center();
    public extern void set_Center(Vector3 value);
    public extern float get_Radius();
    public extern void set_Radius(float value);
    public extern Vector3Const get_Axis();
    public extern void set_Axis(Vector3 value);
    public extern Vector4Const get_Color();
    public extern void set_Color(Vector4 value);
}

[Native]
public class DebugSphere
{
    public extern DebugSphere();
    public extern Vector3Const get_Center();
    public extern void set_Center(Vector3 value);
    public extern float get_Radius();
    public extern void set_Radius(float value);
    public extern Vector2Const get_ElevationRangeDegrees();
    public extern void set_ElevationRangeDegrees(Vector2 value);
    public extern int get_ElevationSegments();
    public extern void set_ElevationSegments(int value);
    public extern Vector2Const get_AzimuthRangeDegrees();
    public extern void set_AzimuthRangeDegrees(Vector2 value);
    public extern int get_AzimuthSegments();
    public extern void set_AzimuthSegments(int value);
    public extern Vector4Const get_Color();
    public extern void set_Color(Vector4 value);
    public extern Matrix44 get_Matrix();
    public extern void set_Matrix(Matrix44 value);
}

[Native]
public class DebugTriangle
{
    public extern DebugTriangle();
    public extern Vector3Const get_V0();
    public extern void set_V0(Vector3 value);
    public extern Vector3Const get_V1();
    public extern void set_V1(Vector3 value);
    public extern Vector3Const get_V2();
    public extern void set_V2(Vector3 value);
    public extern Vector4Const get_Color0();
    public extern void set_Color0(Vector4 value);
    public extern Vector4Const get_Color1();
    public extern void set_Color1(Vector4 value);
    public extern Vector4Const get_Color2();
    public extern void set_Color2(Vector4 value);
}

[Native]
public class DebugCylinder
{
    public extern DebugCylinder();
    public extern Vector3Const get_V0();
    public extern void set_V0(Vector3 value);
    public extern Vector3Const get_V1();
    public extern void set_V1(Vector3 value);
    public extern float get_Radius0();
    public extern void set_Radius0(float value);
    public extern float get_Radius1();
    public extern void set_Radius1(float value);
    public extern Vector2Const get_RangeDegrees();
    public extern void set_RangeDegrees(Vector2 value);
    public extern int get_Segments();
    public extern void set_Segments(int value);
    public extern Vector4Const get_Color();
    public extern void set_Color(Vector4 value);
    public extern Matrix44 get_Matrix();
    public extern void set_Matrix(Matrix44 value);
}

[Native]
public class DebugAABox
{
    public extern DebugAABox();
    public extern Vector3Const get_Min();
    public extern void set_Min(Vector3 value);
    public extern Vector3Const get_Max();
    public extern void set_Max(Vector3 value);
    public extern Matrix44 get_Transform();
    public extern void set_Transform(Matrix44 value);
    public extern Vector4Const get_Color();
    public extern void set_Color(Vector4 value);
}

[Native]
public class DebugFrustum
{
    public extern DebugFrustum();
    public extern Matrix44 get_View();
    public extern void set_View(Matrix44 value);
    public extern Matrix44 get_Proj();
    public extern void set_Proj(Matrix44 value);
    public extern Vector4Const get_Color();
    public extern void set_Color(Vector4 value);
}

[Native]
public class DebugStar
{
    public extern DebugStar();
    public extern Vector3Const get_Center();
    public extern void set_Center(Vector3 value);
    public extern float get_Radius();
    public extern void set_Radius(float value);
    public extern Vector4Const get_Color();
    public extern void set_Color(Vector4 value);
}

[Native]
public class DebugOrientation
{
    public extern DebugOrientation();
    public extern Vector3Const get_V0();
    public extern void set_V0(Vector3 value);
    public extern Matrix44 get_Transform();
    public extern void set_Transform(Matrix44 value);
    public extern float get_Length();
    public extern void set_Length(float value);
}

// The render context's debug geometry manager: the retained shapes (with
// parameters: their frames and depth test), its per-frame pass and the
// settings of its primitive pool (read at its next activation).
[Native]
public class kwDebugGeometryManager
{
    public static extern kwDebugGeometryManager Instance { get; }
    public extern void userReleaseWrapped();
    public extern void addLineWrapped(DebugLine shape);
    public extern void addLineWrapped1(DebugLine shape, DebugGeometryParams parameters);
    public extern void addCircleWrapped(DebugCircle shape);
    public extern void addCircleWrapped1(DebugCircle shape, DebugGeometryParams parameters);
    public extern void addSphereWrapped(DebugSphere shape);
    public extern void addSphereWrapped1(DebugSphere shape, DebugGeometryParams parameters);
    public extern void addWireframeSphereWrapped(DebugSphere shape);
    public extern void addWireframeSphereWrapped1(DebugSphere shape, DebugGeometryParams parameters);
    public extern void addSolidSphereWrapped(DebugSphere shape);
    public extern void addSolidSphereWrapped1(DebugSphere shape, DebugGeometryParams parameters);
    public extern void addTriangleWrapped(DebugTriangle shape);
    public extern void addTriangleWrapped1(DebugTriangle shape, DebugGeometryParams parameters);
    public extern void addCylinderWrapped(DebugCylinder shape);
    public extern void addCylinderWrapped1(DebugCylinder shape, DebugGeometryParams parameters);
    public extern void addSolidCylinderWrapped(DebugCylinder shape);
    public extern void addSolidCylinderWrapped1(DebugCylinder shape, DebugGeometryParams parameters);
    public extern void addAABoxWrapped(DebugAABox shape);
    public extern void addAABoxWrapped1(DebugAABox shape, DebugGeometryParams parameters);
    public extern void addSolidAABoxWrapped(DebugAABox shape);
    public extern void addSolidAABoxWrapped1(DebugAABox shape, DebugGeometryParams parameters);
    public extern void addFrustumWrapped(DebugFrustum shape);
    public extern void addFrustumWrapped1(DebugFrustum shape, DebugGeometryParams parameters);
    public extern void addStarWrapped(DebugStar shape);
    public extern void addStarWrapped1(DebugStar shape, DebugGeometryParams parameters);
    public extern void addOrientationWrapped(DebugOrientation shape);
    public extern void addOrientationWrapped1(DebugOrientation shape, DebugGeometryParams parameters);
    public extern void updateWrapped();
    public extern uint get_InitialPrimitivePoolSize();
    public extern void set_InitialPrimitivePoolSize(uint count);
}
