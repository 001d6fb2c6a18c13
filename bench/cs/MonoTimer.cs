// Times the benchmark kernels on mono: for each "Kernel size" argument pair
// after the assembly, one warm-up call, then calls until a second has
// passed (at least three), and one line "Kernel nanoseconds-per-call
// checksum". Run as "mono --interpreter MonoTimer.exe Kernels.dll ..." and
// "mono MonoTimer.exe Kernels.dll ...": the same assembly the script
// interpreter imports.
using System;
using System.Diagnostics;
using System.Reflection;

public static class MonoTimer {
  public static int Main(string[] args) {
    Assembly assembly = Assembly.LoadFrom(args[0]);
    Type kernels = assembly.GetType("Bench.Kernels");
    for (int k = 1; k + 1 < args.Length; k += 2) {
      MethodInfo method = kernels.GetMethod(args[k]);
      Func<int, int> kernel = (Func<int, int>)Delegate.CreateDelegate(typeof(Func<int, int>), method);
      int size = int.Parse(args[k + 1]);
      int checksum = kernel(size);
      Stopwatch watch = Stopwatch.StartNew();
      long calls = 0;
      while (calls < 3 || watch.ElapsedMilliseconds < 1000) {
        checksum = kernel(size);
        calls++;
      }
      watch.Stop();
      double ns = watch.Elapsed.TotalMilliseconds * 1e6 / calls;
      Console.WriteLine(args[k] + " " + ns.ToString("F0") + " " + checksum);
    }
    return 0;
  }
}
