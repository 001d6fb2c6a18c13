public static class X { public static int F() { int[][] a = new int[2][]; return a.Length; } }
