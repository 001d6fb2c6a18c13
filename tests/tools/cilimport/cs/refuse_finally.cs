public static class X { public static int s; public static int F(int a) { try { s = a; } finally { s = s + 1; } return s; } }
