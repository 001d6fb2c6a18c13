using System;

// Marks a class (or an enum) as the script face of the engine class (enum) of
// the same name: its instances are the engine's, its extern methods are the
// engine class's natives of their names ("<name>_Internal"), and it declares
// no instance fields of its own. Script classes derive from such classes as
// from any other.
[AttributeUsage(AttributeTargets.Class | AttributeTargets.Enum, Inherited = false)]
public sealed class NativeAttribute : Attribute
{
}
