public sealed class NativeAttribute : System.Attribute { }
[Native] public class N { public int x; }
