public static class X { public static void F() { System.Console.WriteLine(1); } }
