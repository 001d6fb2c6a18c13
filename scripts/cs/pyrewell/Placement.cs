// First form: the few component and vector declarations the sample's mover
// needs (its entity, a position's coordinates); the full declarations of
// the components and the vector values take their place, and this file
// goes.
public partial class Component
{
    public extern Entity Entity { get; }
}

[Native]
public class Vector3Const
{
    public extern float X { get; }
    public extern float Y { get; }
    public extern float Z { get; }
}
