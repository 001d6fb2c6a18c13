public interface I { int M(); } public class C : I { int I.M() { return 1; } }
