public static class X { public static int F(int a) { if (a < 0) throw new System.Exception(); return a; } }
