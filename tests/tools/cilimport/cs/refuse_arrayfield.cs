public class C { int[] v; public C(int n) { v = new int[n]; } }
