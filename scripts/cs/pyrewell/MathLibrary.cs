// The scripts' math library: constants, integer and float functions,
// classification, tolerance tests, matrix and four-lane vector operations
// (trigonometry in radians). Vector answers are fresh read-only vectors.
// Overloads of one name bind in the order they are declared here.
[Native]
public static class kwMath
{
    public static extern float PI { get; }
    public static extern float HalfPI { get; }
    public static extern int Abs(int x);
    public static extern int Sign(int x);
    public static extern float Sign(float x);
    public static extern int Clamp(int x, int lo, int hi);
    public static extern float Clamp(float x, float lo, float hi);
    public static extern float GetIntervalRatio(int x, int lo, int hi);
    public static extern float GetIntervalRatio(float x, float lo, float hi);
    public static extern float MapRangeWrapped(float x, float inLo, float inHi, float outLo, float outHi);
    public static extern int MapRangeWrapped(int x, int inLo, int inHi, int outLo, int outHi);
    public static extern int RightShiftWrapped(int x, int count);
    public static extern int getPlatformColorFormatWrapped();
    public static extern float FselWrapped(float x, float a, float b);
    public static extern float DegreesToRadiansfWrapped(float degrees);
    public static extern float RadiansToDegreesfWrapped(float radians);
    public static extern float CosfWrapped(float x);
    public static extern float SinfWrapped(float x);
    public static extern float TanfWrapped(float x);
    public static extern float AtanfWrapped(float x);
    public static extern void SinCosfWrapped(float angle, ref float s, ref float c);
    public static extern float AsinfWrapped(float x);
    public static extern float AcosfWrapped(float x);
    public static extern float Atan2fWrapped(float y, float x);
    public static extern float SqrtfWrapped(float x);
    public static extern float LogfWrapped(float x);
    public static extern float ExpfWrapped(float x);
    public static extern float PowfWrapped(float x, float e);
    public static extern float LdexpfWrapped(float x, int e);
    public static extern float ModfWrapped(float x, float y);
    public static extern float AbsfWrapped(float x);
    public static extern float FloorfWrapped(float x);
    public static extern float CeilfWrapped(float x);
    public static extern float RoundfWrapped(float x);
    public static extern float FracfWrapped(float x);
    public static extern bool IsNegativefWrapped(float x);
    public static extern bool IsPositivefWrapped(float x);
    public static extern bool IsNaNfWrapped(float x);
    public static extern bool IsFinitefWrapped(float x);
    public static extern bool IsFinitefWrapped(Vector3 v);
    public static extern bool IsInfinityfWrapped(float x);
    public static extern bool IsPositiveInfinityfWrapped(float x);
    public static extern bool IsNegativeInfinityfWrapped(float x);
    public static extern float GetInfinityfWrapped();
    public static extern float GetInfinityfWrapped(bool positive);
    public static extern bool AlmostEqualfWrapped(float a, float b);
    public static extern bool AlmostEqualfWrapped(float a, float b, float tolerance);
    public static extern bool AlmostEqualfWrapped(Matrix44 a, Matrix44 b);
    public static extern bool AlmostEqualfWrapped(Matrix44 a, Matrix44 b, float tolerance);
    public static extern bool AlmostEqualfWrapped(Vector2 a, Vector2 b);
    public static extern bool AlmostEqualfWrapped(Vector2 a, Vector2 b, float tolerance);
    public static extern bool AlmostEqualfWrapped(Vector3 a, Vector3 b);
    public static extern bool AlmostEqualfWrapped(Vector3 a, Vector3 b, float tolerance);
    public static extern bool AlmostEqualfWrapped(Vector4 a, Vector4 b);
    public static extern bool AlmostEqualfWrapped(Vector4 a, Vector4 b, float tolerance);
    public static extern bool AlmostZerofWrapped(float a);
    public static extern bool AlmostZerofWrapped(float a, float tolerance);
    public static extern float det3x3Wrapped(float m00, float m01, float m02, float m10, float m11, float m12,
                                             float m20, float m21, float m22);
    public static extern void adjointTranspose3x3Wrapped(Matrix44 source, Matrix44 destination);
    public static extern Vector4Const transformPointWrapped(Matrix44 m, Vector4 v);
    public static extern Vector4Const transformPointWrapped(Matrix44 m, Vector3 v);
    public static extern Vector4Const transformPointW1Wrapped(Matrix44 m, Vector4 v);
    public static extern Vector4Const transformVectorWrapped(Matrix44 m, Vector3 v);
    public static extern Vector4Const transformVectorWrapped(Matrix44 m, Vector4 v);
    public static extern void multiplyWrapped(Matrix44 result, Matrix44 a, Matrix44 b);
    public static extern void multiplyWrapped(Matrix44 m, Matrix44 a);
    public static extern void transposeWrapped(Matrix44 result, Matrix44 m);
    public static extern void transposeWrapped(Matrix44 m);
    public static extern float dotWrapped(Vector3 a, Vector3 b);
    public static extern bool compareAllLessWrapped(Vector4 a, Vector4 b);
    public static extern bool compareAllLessEqualWrapped(Vector4 a, Vector4 b);
    public static extern bool compareAllGreaterWrapped(Vector4 a, Vector4 b);
    public static extern bool compareAllGreaterEqualWrapped(Vector4 a, Vector4 b);
    public static extern bool compareAnyLessWrapped(Vector4 a, Vector4 b);
    public static extern bool compareAnyLessEqualWrapped(Vector4 a, Vector4 b);
    public static extern bool compareAnyGreaterWrapped(Vector4 a, Vector4 b);
    public static extern bool compareAnyGreaterEqualWrapped(Vector4 a, Vector4 b);
    public static extern Vector4Const vectorCompareEqualWrapped(Vector4 a, Vector4 b);
    public static extern Vector4Const vectorCompareLessWrapped(Vector4 a, Vector4 b);
    public static extern Vector4Const vectorCompareLessEqualWrapped(Vector4 a, Vector4 b);
    public static extern Vector4Const vectorCompareGreaterWrapped(Vector4 a, Vector4 b);
    public static extern Vector4Const vectorCompareGreaterEqualWrapped(Vector4 a, Vector4 b);
    public static extern Vector4Const vectorMaxWrapped(Vector4 a, Vector4 b);
    public static extern Vector4Const vectorMinWrapped(Vector4 a, Vector4 b);
    public static extern Vector4Const vectorSelectWrapped(Vector4 a, Vector4 b, Vector4 mask);
    public static extern Vector4Const vectorSelectWrapped(Vector4 a, Vector4 b, bool first);
    public static extern Vector4Const splatXWrapped(Vector4 v);
    public static extern Vector4Const splatYWrapped(Vector4 v);
    public static extern Vector4Const splatZWrapped(Vector4 v);
    public static extern Vector4Const splatWWrapped(Vector4 v);
    public static extern Vector4Const normalizePlaneWrapped(Vector4 plane);
    public static extern Vector4Const saturateWrapped(Vector4 v);
    public static extern Vector4Const normalizeVec3Wrapped(Vector4 v);
}
