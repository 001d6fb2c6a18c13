// Uses the library Face by name: a class derived from its class, its field,
// its enum as a parameter, its native class.
namespace UserLib
{
    public class Derived : Face.Base
    {
        public override int Step(int x) { return base.Step(x) * 2; }
    }

    public static class Calls
    {
        public static int Inherited(int x) { Derived d = new Derived(); d.count = 5; return d.Step(x) + d.count; }
        public static int EnumArgument() { Face.Mode m = Face.Mode.On; return Face.Base.Twice(m); }
        public static int Native() { object o = new Derived(); return Kilnworks.GetRefCount(o) > 0 ? 6 : 0; }
        public static int Missing(int x) { return Kilnworks.NotAnEngineNative(x) + 1; }
        public static int MissingClass(int x) { return NoSuchEngineClass.F(x) + 1; }
    }
}
