public enum E : byte { A, B }
