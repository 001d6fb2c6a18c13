public static class X { public static long F(int a) { return a; } }
