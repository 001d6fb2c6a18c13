public static class X { public static int F() { return Face.Base.shared; } }
