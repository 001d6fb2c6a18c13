public interface I { int M(); } public class C : I { public int M() { return 1; } } public static class X { public static int F(object o) { return ((I)o).M(); } }
