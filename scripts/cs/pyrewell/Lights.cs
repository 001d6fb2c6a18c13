// The light components. The render light (getLightWrapped) follows the
// settings at the component's next update; the shadow flag at once.
[Native]
public class LightComponent : Component
{
}

[Native]
public class PointLightComponent : LightComponent
{
    public extern object getLightWrapped();
    public extern Vector2 Attenuation { get; set; }
}

[Native]
public class SpotLightComponent : LightComponent
{
    public extern object getLightWrapped();
    public extern Vector2 Attenuation { get; set; }
    public extern Vector2 Falloff { get; set; }
}

[Native]
public class EnvironmentLightComponent : LightComponent
{
}

[Native]
public class DirectionalLightComponent : LightComponent
{
    public extern object getLightWrapped();
    public extern bool CastsShadows { get; set; }
}

// Published under "<Namespace>.<Name>" while initialised and enabled.
[Native]
public class NamedDirectionalLightComponent : DirectionalLightComponent
{
    public extern void setNameWrapped(string name);
    public extern void setNamespaceWrapped(string nameSpace);
    public extern string Namespace { get; }
    public extern string Name { get; }
}

[Native]
public class SunComponent : NamedDirectionalLightComponent
{
    public extern bool EnableColorScattering { get; set; }
    public extern float ScatteringTurbitity { get; set; }
}

[Native]
public class LightAnimatorComponent : Component
{
}

[Native]
public class FlickerLightComponent : LightAnimatorComponent
{
}
