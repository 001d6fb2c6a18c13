// Delegates: combined entries, removal, instance and static targets.
public delegate void Note(int a);
public class Acc { public int total; public void Add(int a) { total = total * 10 + a; } }
public static class Delegates {
  static int last;
  static void Keep(int a) { last = last * 10 + a; }
  static void Twice(int a) { last = last * 10 + 2 * a; }
  public static int Single(int a) { last = 0; Note n = Keep; n(a); return last; }
  public static int Chain(int a) { last = 0; Note n = Keep; n += Twice; n(a); return last; }
  public static int Instance(int a) { Acc acc = new Acc(); Note n = acc.Add; n += Keep; last = 0; n(a); return acc.total * 100 + last; }
  public static int RemoveLast(int a) { last = 0; Note n = Keep; n += Twice; n -= Twice; n(a); return last; }
  public static bool RemoveAll() { Note n = Keep; n -= Keep; return (object)n == null; }
  public static int RemoveNull(int a) { last = 0; Note n = Keep; Note m = n - null; m(a); return last; }
  public static int CombineSame(int a) { last = 0; Note n = Keep; n += Keep; n(a); return last; }
}

//> Delegates.Single 3
//> Delegates.Chain 3
//> Delegates.Instance 3
//> Delegates.RemoveLast 3
//> Delegates.RemoveAll
//> Delegates.RemoveNull 3
//> Delegates.Chain 4

// Where the runtime differs from mono on purpose: "//~ call => our result".
// Combine does not add an entry equal to one already there.
//~ Delegates.CombineSame 3 => 0x00000003
