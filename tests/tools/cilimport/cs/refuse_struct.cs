public struct S { public int a; }
