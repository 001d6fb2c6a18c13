public class B { public virtual int M() { return 1; } } public class C : B { public new virtual int M() { return 2; } }
