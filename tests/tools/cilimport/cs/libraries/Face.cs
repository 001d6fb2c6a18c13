// A project library that later libraries build on: a native class bound to
// the engine's Kilnworks (one extern the engine has, one it lacks), one the
// engine lacks, an enum and a class with a field and a virtual method.
public sealed class NativeAttribute : System.Attribute
{
}

[Native]
public static class Kilnworks
{
    public static extern int GetRefCount(object value);
    public static extern int NotAnEngineNative(int value);
}

// A native class the engine does not have.
[Native]
public static class NoSuchEngineClass
{
    public static extern int F(int value);
}

namespace Face
{
    public enum Mode { Off = 0, On = 7 }

    public class Base
    {
        public static int shared = 3;
        public int count = 4;
        public virtual int Step(int x) { return x + count; }
        public static int Twice(Mode mode) { return (int)mode * 2; }
    }

    public static class Calls
    {
        public static int Held() { object o = new Base(); return Kilnworks.GetRefCount(o) > 0 ? 5 : 0; }
    }
}
