public static class X { public static int F() { int[] t = { 1, 2, 3, 4, 5 }; return t[2]; } }
