public static class X { public static double F(int a) { return a; } }
