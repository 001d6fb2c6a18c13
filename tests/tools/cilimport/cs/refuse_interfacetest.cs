public interface I { int M(); } public class C : I { public int M() { return 1; } } public static class X { public static bool F(object o) { return o is I; } }
