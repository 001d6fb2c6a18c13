// The model component. Its lifecycle natives are Component's. The model
// file must already be loaded (the component never loads one): setModel
// with a file that is not loaded leaves the model empty. Material
// replacements act on the entity's own copies of the model's material
// nodes: an override retargets every copy made from the source material,
// clearing goes back to the assignment list (overrides of materials it
// does not name stay) or, without one, to the file's materials. Spaces: 0
// world, 1 parent, 2 local (relative to the model). Shadows: 0 on, 1 off,
// 2 automatic (cast unless the entity is static).
[Native]
public class ModelComponent : Component
{
    public extern void updateModelTransformWrapped();
    public extern string getInstalledModelFilenameWrapped();
    public extern void setModelWrapped(string name);
    public extern kwAABox getBoundingAABoxWrapped();
    public extern void setMaterialOverrideWrapped(object source, object target);
    public extern void clearMaterialOverridesWrapped();
    public extern void reloadMaterialAssignmentsWrapped();
    // Every animation of the model shows that moment from now on.
    public extern void setTimeSecondsWrapped(float seconds);
    public extern void setColorWrapped(Vector4 color);
    public extern void setColorWrapped1(Color color);
    public extern Vector4Const getColorWrapped();
    public extern bool tryGetNodeTransformWrapped(Matrix44 result, string nodeName);
    public extern bool tryGetNodeTransformWrapped1(Matrix44 result, string nodeName, int space);
    public extern bool tryGetBoneTransformWrapped(Matrix44 result, string boneName);
    public extern bool tryGetBoneTransformWrapped1(Matrix44 result, string boneName, int space);
    public extern string ModelFilename { get; }
    public extern object Model { get; set; }
    // The entity's own actor of an animated model, else null.
    public extern object Actor { get; }
    // Setting the list applies it at once.
    public extern object MaterialAssignments { get; set; }
    public extern bool DirtyMaterialSlots { get; set; }
    public extern string ModelClass { get; set; }
    public extern int CastShadows { get; set; }
}
