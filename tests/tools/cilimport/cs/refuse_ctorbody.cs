public class C { int x; public C() { x = F2(); } static int F2() { return 1; } }
