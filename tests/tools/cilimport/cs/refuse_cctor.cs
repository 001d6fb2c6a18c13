public static class X { static int[] t = new int[3]; public static int F() { return t[0]; } }
