// References: ref and out arguments to locals, array elements, static and
// instance fields; values read and written through them.
//> Diff.Refs.Locals 5
//> Diff.Refs.Swap 3 9
//> Diff.Refs.Out 12
//> Diff.Refs.Elements 6
//> Diff.Refs.StaticField 4
//> Diff.Refs.InstanceField 7
//> Diff.Refs.Floats 3
//> Diff.Refs.Bytes 250
namespace Diff {

public class Box {
  public int value = 1;
  public float ratio = 2.0f;
}

public static class Refs {
  static int total = 100;

  static void Add(ref int target, int amount) { target += amount; }
  static void Scale(ref float target, float by) { target *= by; }
  static void Split(int value, out int high, out int low) {
    high = value / 10;
    low = value % 10;
  }
  static void Exchange(ref int a, ref int b) {
    int t = a;
    a = b;
    b = t;
  }
  static void Bump(ref byte b) { b += 10; }

  public static int Locals(int n) {
    int x = n;
    for (int i = 0; i < n; i++) Add(ref x, i);
    return x;
  }
  public static int Swap(int a, int b) {
    Exchange(ref a, ref b);
    return a * 100 + b;
  }
  public static int Out(int n) {
    int high, low;
    Split(n * 7, out high, out low);
    return high * 1000 + low;
  }
  public static int Elements(int n) {
    int[] values = new int[n];
    for (int i = 0; i < n; i++) Add(ref values[i], i * i);
    Exchange(ref values[0], ref values[n - 1]);
    int s = 0;
    for (int i = 0; i < n; i++) s = s * 7 + values[i];
    return s;
  }
  public static int StaticField(int n) {
    for (int i = 0; i < n; i++) Add(ref total, i);
    return total;
  }
  public static int InstanceField(int n) {
    Box box = new Box();
    for (int i = 0; i < n; i++) Add(ref box.value, box.value);
    return box.value;
  }
  public static float Floats(int n) {
    Box box = new Box();
    float local = 1.5f;
    for (int i = 0; i < n; i++) {
      Scale(ref box.ratio, 1.5f);
      Scale(ref local, box.ratio);
    }
    return local + box.ratio;
  }
  public static int Bytes(int n) {
    byte[] b = new byte[2];
    b[0] = (byte)n;
    Bump(ref b[0]);
    byte local = (byte)n;
    Bump(ref local);
    return b[0] * 1000 + local;
  }
}

}
