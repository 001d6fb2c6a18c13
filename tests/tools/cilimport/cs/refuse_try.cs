public static class X { public static int F(int a) { try { return 10 / a; } catch { return 1; } } }
