public static class X { public static string F(int a) { return "x" + a; } }
