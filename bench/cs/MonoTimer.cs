// Times the benchmark kernels on mono: for each "Kernel size" argument pair
// after the assembly, one warm-up call, then calls until a second has
// passed (at least three), and one line "Kernel nanoseconds-per-call
// checksum". Run as "mono --interpreter MonoTimer.exe Kernels.dll ..." and
// "mono MonoTimer.exe Kernels.dll ...": the same assembly the script
// interpreter imports.
//
// Turns mode, "MonoTimer.exe --turns ROUNDS Kernels.dll Kernel size ...",
// is for mono run inside a benchmark program (bench/mono_turns.h starts it
// there with mono's own entry point): for each kernel one warm-up call, then
// ROUNDS rounds in which the program's side (KwBenchOursTurn, a function of
// the program) and this side take turns, the first place alternating from
// one round to the next. This side's turn calls the kernel until 0.2 s have
// passed (at least three calls); each of its turns goes back to the program
// (KwBenchMonoTurn: kernel, round, nanoseconds per call, checksum).
using System;
using System.Diagnostics;
using System.Reflection;
using System.Runtime.InteropServices;

public static class MonoTimer {
  [DllImport("__Internal")]
  static extern void KwBenchOursTurn(int kernel, int round);
  [DllImport("__Internal")]
  static extern void KwBenchMonoTurn(int kernel, int round, double ns, int checksum);

  static int Turns(string[] args) {
    int rounds = int.Parse(args[1]);
    Assembly assembly = Assembly.LoadFrom(args[2]);
    Type kernels = assembly.GetType("Bench.Kernels");
    for (int k = 3; k + 1 < args.Length; k += 2) {
      int index = (k - 3) / 2;
      MethodInfo method = kernels.GetMethod(args[k]);
      Func<int, int> kernel = (Func<int, int>)Delegate.CreateDelegate(typeof(Func<int, int>), method);
      int size = int.Parse(args[k + 1]);
      int checksum = kernel(size);
      for (int round = 0; round < rounds; round++) {
        if (round % 2 == 0) KwBenchOursTurn(index, round);
        Stopwatch watch = Stopwatch.StartNew();
        long calls = 0;
        while (calls < 3 || watch.ElapsedMilliseconds < 200) {
          checksum = kernel(size);
          calls++;
        }
        watch.Stop();
        KwBenchMonoTurn(index, round, watch.Elapsed.TotalMilliseconds * 1e6 / calls, checksum);
        if (round % 2 != 0) KwBenchOursTurn(index, round);
      }
    }
    return 0;
  }

  public static int Main(string[] args) {
    if (args.Length > 0 && args[0] == "--turns") return Turns(args);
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
