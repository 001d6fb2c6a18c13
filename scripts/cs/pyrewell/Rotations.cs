// Quaternions and 4x4 matrices: the natives of the engine's Quaternion and
// Matrix44 classes. Angles are degrees unless a name says "Radians".
// Overloads of one name bind in the order they are declared here.

// A plane (its normal and offset), for the projections onto it.
[Native]
public class kwPlane : kwVolume
{
}

[Native]
public class Quaternion
{
    public extern void userRegisterWrapped();
    public extern void setWrapped(Quaternion a);
    public extern void setMatrixWrapped(Matrix44 a);
    public extern void setRotationWrapped(float a, float b, float c);
    public extern void setRotationWrapped(float a, Vector3 b);
    public extern void setRotationWrapped(Vector3 a, Vector3 b);
    public extern void setRotationRadiansWrapped(float a, float b, float c);
    public extern void setRotationRadiansWrapped(float a, Vector3 b);
    public extern void getWrapped(Quaternion a);
    public extern void getMatrixWrapped(Matrix44 a);
    public extern void getRotationMatrixWrapped(Matrix44 a);
    public extern void getRotationWrapped(ref float a, ref float b, ref float c);
    public extern void getRotationRadiansWrapped(ref float a, ref float b, ref float c);
    public extern void lerpWrapped(float a, Quaternion b, Quaternion c);
    public extern void fastInterpolationWrapped(float a, Quaternion b, Quaternion c);
    public extern void slerpWrapped(float a, Quaternion b, Quaternion c);
    public extern void multiplyWrapped(Quaternion a, Quaternion b);
    public extern void conjugateWrapped(Quaternion a);
    public extern void invertWrapped(Quaternion a);
    public extern void normalizeWrapped();
    public extern float length2Wrapped();
    public extern float lengthWrapped();
    public extern void setHPRWrapped(Vector3 a);
    public extern void getHPRWrapped(Vector3 a);
    public extern void transformVectorWrapped(Vector3 a, Vector3 b);
    public extern void transformVectorScaleWrapped(Vector3 a, Vector3 b);
}

[Native]
public class Matrix44
{
    public extern void setWrapped(Matrix44 a);
    public extern void setWrapped(Vector4 a, Vector4 b, Vector4 c, Vector4 d);
    public extern void setRowWrapped(int a, Vector4 b);
    public extern void setRowWrapped(int a, Vector3 b);
    public extern void setColumnWrapped(int a, Vector4 b);
    public extern void setColumnWrapped(int a, Vector3 b);
    public extern void getRowWrapped(int a, Vector4 b);
    public extern void getRowWrapped(int a, Vector3 b);
    public extern void getColumnWrapped(int a, Vector4 b);
    public extern void getColumnWrapped(int a, Vector3 b);
    public extern void rawCopyMatrixWrapped(Matrix44 a);
    public extern void makeIdentityWrapped();
    public extern void transposeWrapped(Matrix44 a);
    public extern void transposeWrapped();
    public extern void multiplyWrapped(Matrix44 a, Matrix44 b);
    public extern void multiplyWrapped(Matrix44 a);
    public extern void preMultiplyWrapped(Matrix44 a);
    public extern void postMultiplyWrapped(Matrix44 a);
    public extern void addWrapped(Matrix44 a, Matrix44 b);
    public extern void addWrapped(Matrix44 a);
    public extern void subtractWrapped(Matrix44 a, Matrix44 b);
    public extern void subtractWrapped(Matrix44 a);
    public extern void divideWrapped(Matrix44 a, Matrix44 b);
    public extern void divideWrapped(Matrix44 a);
    public extern void adjointWrapped(Matrix44 a, Matrix44 b);
    public extern float determinantWrapped();
    public extern float determinant3x3Wrapped();
    public extern float getMaxElementWrapped();
    public extern void makeTranslationWrapped(Vector3 a);
    public extern void preTranslationWrapped(Vector3 a);
    public extern void postTranslationWrapped(Vector3 a);
    public extern void makeScaleWrapped(Vector3 a);
    public extern void makeScaleWrapped(Vector3 a, Vector3 b);
    public extern void makeScaleWrapped(float a);
    public extern void setScaleWrapped(Vector3 a);
    public extern void setScaleWrapped(float a);
    public extern void setScaleWrapped(Vector3 a, Vector3 b);
    public extern void getScaleWrapped(Vector3 a);
    public extern void getScaleWrapped(Matrix44 a);
    public extern void getScaleWrapped(Matrix44 a, bool b);
    public extern void preScaleWrapped(Vector3 a);
    public extern void postScaleWrapped(Vector3 a);
    public extern void makeRotationWrapped(Vector3 a, Vector3 b);
    public extern void makeRotationWrapped(float a, Vector3 b);
    public extern void makeRotationWrapped(float a, float b, float c);
    public extern void makeRotationRadiansWrapped(float a, Vector3 b);
    public extern void makeRotationRadiansWrapped(float a, float b, float c);
    public extern void setRotationWrapped(float a, Vector3 b);
    public extern void setRotationWrapped(float a, float b, float c);
    public extern void setRotationRadiansWrapped(float a, Vector3 b);
    public extern void setRotationRadiansWrapped(float a, float b, float c);
    public extern void getRotationWrapped(ref float a, ref float b, ref float c);
    public extern void getRotationWrapped(Matrix44 a);
    public extern void getRotationWrapped(Matrix44 a, bool b);
    public extern void getRotationRadiansWrapped(ref float a, ref float b, ref float c);
    public extern void preRotationWrapped(float a, Vector3 b);
    public extern void preRotationRadiansWrapped(float a, Vector3 b);
    public extern void postRotationWrapped(float a, Vector3 b);
    public extern void postRotationRadiansWrapped(float a, Vector3 b);
    public extern void makeHPRWrapped(float a, float b, float c);
    public extern void makeHPRWrapped(Vector3 a);
    public extern void setHPRWrapped(float a, float b, float c);
    public extern void getHPRWrapped(ref float a, ref float b, ref float c);
    public extern void getHPRWrapped(Vector3 a);
    public extern void makeQuaternionWrapped(Quaternion a);
    public extern void setQuaternionWrapped(Quaternion a);
    public extern void getQuaternionWrapped(Quaternion a);
    public extern void getTranslationWrapped(Matrix44 a);
    public extern void getTranslationWrapped(Matrix44 a, bool b);
    public extern void transformVectorWrapped(Vector3 a, Vector3 b);
    public extern void transformVectorWrapped(Vector4 a, Vector4 b);
    public extern void transformPointWrapped(Vector3 a, Vector3 b);
    public extern void transformPointWrapped(Vector4 a, Vector4 b);
    public extern void transformVectorsWrapped(Vector3 a, Vector3 b, int c);
    public extern void transformVectorsWrapped(Vector4 a, Vector4 b, int c);
    public extern void transformPointsWrapped(Vector3 a, Vector3 b, int c);
    public extern void transformPointsWrapped(Vector4 a, Vector4 b, int c);
    public extern void transformAABoxWrapped(Vector3 a, Vector3 b);
    public extern bool isPerspectiveProjectionWrapped();
    public extern void makeOrthographicProjectionWrapped(kwPlane a, Vector3 b);
    public extern void makeOrthographicProjectionWrapped(float a, float b, float c, float d, float e, float f);
    public extern void makePerspectiveProjectionWrapped(float a, float b, float c, float d, float e, float f);
    public extern void makePerspectiveProjectionWrapped(float a, float b, float c, float d, float e);
    public extern void makePerspectiveProjectionRadiansWrapped(float a, float b, float c, float d, float e);
    public extern void makeShadowMatrixWrapped(kwPlane a, Vector3 b);
    public extern void makeLookAtWrapped(Vector3 a, Vector3 b, Vector3 c);
    public extern void makeLookAtDirectionWrapped(Vector3 a, Vector3 b, Vector3 c);
    public extern void getFrustumParametersWrapped(ref float a, ref float b, ref float c, ref float d, ref float e, ref float f);
    public extern void getFrustumPlanesWrapped(Vector4 a, Vector4 b, Vector4 c, Vector4 d, Vector4 e, Vector4 f);
}
