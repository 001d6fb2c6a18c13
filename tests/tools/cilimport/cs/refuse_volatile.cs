public static class X { static volatile int v; public static int F() { return v; } }
