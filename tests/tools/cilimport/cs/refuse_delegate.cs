public delegate int D(int a);
