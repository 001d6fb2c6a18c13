public class B { public int M(int a) { return a; } } public class C : B { public new int M(int a) { return 2; } }
