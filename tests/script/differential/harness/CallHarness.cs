// The mono side of the differential tests: reads lines
// "Namespace.Type.Method [int ...]" from standard input, calls that static
// method of the assembly named on the command line through reflection with
// the integers as arguments, and prints one line per input line: the
// result's payload word as the script runtime holds it ("0x%08x": an int or
// uint as it stands, a float's bits, a bool 0 or 1), a text ("s:" and its
// bytes, or "null"), or "error: reason".
using System;
using System.Globalization;
using System.Reflection;

public static class CallHarness {
  public static int Main(string[] args) {
    if (args.Length != 1) {
      Console.Error.WriteLine("usage: mono CallHarness.exe ASSEMBLY < calls");
      return 2;
    }
    Assembly assembly = Assembly.LoadFrom(args[0]);
    int status = 0;
    string line;
    while ((line = Console.ReadLine()) != null) {
      line = line.Trim();
      if (line.Length == 0) continue;
      string result;
      try {
        result = Run(assembly, line);
      } catch (Exception e) {
        Exception inner = e.InnerException != null ? e.InnerException : e;
        result = "error: " + inner.GetType().Name;
      }
      if (result.StartsWith("error")) status = 1;
      Console.WriteLine(result);
    }
    return status;
  }

  // A text as the script runtime's tool prints it: "s:" and its UTF-8 bytes,
  // those outside printable ASCII (and the backslash) as \xNN.
  static string Text(string value) {
    System.Text.StringBuilder text = new System.Text.StringBuilder("s:");
    foreach (byte b in System.Text.Encoding.UTF8.GetBytes(value)) {
      if (b < 0x20 || b > 0x7e || b == (byte)'\\') {
        text.Append("\\x" + b.ToString("x2"));
      } else {
        text.Append((char)b);
      }
    }
    return text.ToString();
  }

  static string Run(Assembly assembly, string line) {
    string[] parts = line.Split(new char[] {' '}, StringSplitOptions.RemoveEmptyEntries);
    int dot = parts[0].LastIndexOf('.');
    if (dot <= 0) return "error: no class in " + parts[0];
    Type type = assembly.GetType(parts[0].Substring(0, dot).Replace('/', '+'));
    if (type == null) return "error: no class " + parts[0].Substring(0, dot);
    string name = parts[0].Substring(dot + 1);
    object[] arguments = new object[parts.Length - 1];
    for (int i = 1; i < parts.Length; i++) arguments[i - 1] = int.Parse(parts[i], CultureInfo.InvariantCulture);
    MethodInfo method = null;
    foreach (MethodInfo m in type.GetMethods(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static)) {
      if (m.Name == name && m.GetParameters().Length == arguments.Length) method = m;
    }
    if (method == null) return "error: no method " + parts[0];
    object value = method.Invoke(null, arguments);
    if (value is string) return Text((string)value);
    if (method.ReturnType == typeof(string)) return "null";
    uint word;
    if (value is int) {
      word = unchecked((uint)(int)value);
    } else if (value is uint) {
      word = (uint)value;
    } else if (value is float) {
      word = BitConverter.ToUInt32(BitConverter.GetBytes((float)value), 0);
    } else if (value is bool) {
      word = (bool)value ? 1u : 0u;
    } else {
      return "error: a result of type " + (value == null ? "void" : value.GetType().Name);
    }
    return "0x" + word.ToString("x8");
  }
}
