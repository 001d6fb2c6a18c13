// The components every entity has a place for.
public partial class Entity
{
    public extern TransformComponent TransformComponent { get; }
    public extern PropertiesComponent PropertiesComponent { get; }
}
