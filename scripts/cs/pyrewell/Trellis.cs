// The UI's scripted widgets: scripts derive their buttons from
// TrellisScriptedButton and override the hooks they want (onClick,
// onPress, ...); the others do nothing. Visuals, scenes and materials are
// passed as plain objects.
[Native]
public class TrellisScriptedCommon
{
    public extern object getParentScene();
    public extern object findAnimation(string nameSpace, string name);
    public virtual extern void activate();
    public virtual extern void deactivate();
    public virtual extern void update();
    public virtual extern void playAnimation(string nameSpace, string name);
    public virtual extern void playAnimation(string name);
    public virtual extern void holdAnimationByPercentage(string nameSpace, string name, float percent);
    public virtual extern void holdAnimationByPercentage(string name, float percent);
    public extern bool isAnimationPlaying();
    public extern void setPosition(float x, float y);
    public extern void setPositionX(float x);
    public extern void setPositionY(float y);
    public extern void setPositionZ(float z);
    public extern void setZOffset(float zOffset);
    public extern float getPositionX();
    public extern float getPositionY();
    public extern float getPositionZ();
    public extern float getZOffset();
    public extern float getAbsolutePositionX();
    public extern float getAbsolutePositionY();
    public virtual extern float getAbsolutePositionZ();
    public extern float getAbsoluteWidth();
    public extern float getAbsoluteHeight();
    public extern void setScale(float x, float y);
    public extern void setScaleX(float x);
    public extern void setScaleY(float y);
    public extern float getScaleX();
    public extern float getScaleY();
    public extern void setRotationX(float degrees);
    public extern void setRotationY(float degrees);
    public extern void setRotationZ(float degrees);
    public extern float getRotationX();
    public extern float getRotationY();
    public extern float getRotationZ();
    public extern void setPivotX(float x);
    public extern void setPivotY(float y);
    public extern float getPivotX();
    public extern float getPivotY();
    public extern void setWidth(float width);
    public extern void setHeight(float height);
    public extern float getWidth();
    public extern float getHeight();
    public extern void setAlpha(float alpha);
    public extern void setHiddenFlag(bool hidden);
    public extern void setForceHiddenFlag(bool hidden);
    public extern void setForceShownFlag(bool shown);
    public extern object getExternalObject();
    public virtual extern void translateVisualToScene(object scene);
    public virtual extern object getVisual();
    public extern string getParentMenuName();
    public extern bool getClicksCanPierce();
    public extern void setClicksCanPierce(bool pierce);
    public extern bool zCompare(object other);
    public virtual extern bool isMouseInside();
}

[Native]
public class TrellisScriptedButton : TrellisScriptedCommon
{
    public extern void setPressedVisual(object visual);
    public extern object getPressedVisual();
    public override extern object getVisual();
    public override extern void translateVisualToScene(object scene);
    public extern object getVisualByName(string name);
    public override extern void activate();
    public override extern void deactivate();
    public override extern void update();
    public extern void setColor(object visual, float r, float g, float b, bool recursive);
    public extern void setText(object visual, string text, bool recursive);
    public extern void setTextColor(object visual, float r, float g, float b, bool recursive);
    public extern void setMaterial(object visual, object material, bool recursive);
    public extern void setHidden(object visual, bool hidden, bool recursive);
    public extern void setText(string text);
    public extern void setTextNonRecursive(string text);
    public extern void setText(string nameSpace, string name, string text);
    public extern void setTextColor(float r, float g, float b);
    public extern void setTextColorNonRecursive(float r, float g, float b);
    public extern void setColor(float r, float g, float b);
    public extern void setColorNonRecursive(float r, float g, float b);
    public extern void setMaterial(string nameSpace, string name);
    public extern void setMaterialNonRecursive(string nameSpace, string name);
    public extern void setMaterial(object material);
    public extern void setMaterialNonRecursive(object material);
    public extern void setMaterial(string visualNameSpace, string visualName, string materialNameSpace, string materialName);
    public extern void setMaterial(string visualNameSpace, string visualName, object material);
    public extern object getMaterial();
    public virtual extern void onClick();
    public virtual extern void onInitialize();
    public virtual extern void onDeinitialize();
    public virtual extern void onUpdate();
    public virtual extern void onPress(bool direct);
    public virtual extern void onRelease(bool released);
    public override extern bool isMouseInside();
    public extern void setEnabled(bool enabled);
    public extern bool getEnabled();
}

// The scripted list: scripts derive their lists from it, set the layout,
// the data bindings and the contents in onInitialize and override the
// hooks they want. Orientation 0 is horizontal, 1 vertical.
[Native]
public class TrellisScriptedList : TrellisScriptedCommon
{
    public override extern float getAbsolutePositionZ();
    public override extern object getVisual();
    public override extern void translateVisualToScene(object scene);
    public extern float getLowerBound();
    public extern float getUpperBound();
    public override extern void activate();
    public override extern void deactivate();
    public override extern void update();
    public override extern void playAnimation(string nameSpace, string name);
    public override extern void playAnimation(string name);
    public extern void playAnimation(object animation);
    public extern void setListContents(object contents);
    public extern void setDataBinding(string fieldPath, string targetNamespace, string targetName);
    public extern void createDataBinding(string fieldPath, string targetNamespace, string targetName);
    public extern void createDataBinding(string fieldPath, string targetNamespace, string targetName, string targetField);
    public extern void setFocusAnims(string nameSpace, string gainName, string loseName);
    public extern void setLayout(int orientation, int spacing, int count);
    public extern void createLayout(int orientation, int spacing, int count);
    public extern void createLayout(int orientation, int gapX, int gapY, int xCount, int yCount);
    public extern bool getScrollingEnabled();
    public extern void setScrollingEnabled(bool enabled);
    public virtual extern void onInitialize();
    public virtual extern void onDeinitialize();
    public virtual extern void onUpdate();
    public virtual extern void onClick(int index);
    public virtual extern void onPress(int index);
    public virtual extern void onRelease(int index);
    public virtual extern void onFocus(int index);
    public extern void clickAtCurrentMousePos();
    public override extern bool isMouseInside();
    public extern bool isClickInsideList();
    public extern bool isClickInside(string name);
    public extern void set_SavePosition(bool save);
    public extern void set_ScrollExtra(float extra);
    public extern float getTemplateWidth();
    public extern float getTemplateHeight();
    public extern void setScrollSpeed(float speed);
    public extern float getTotalScrollAmount();
    public extern void setTotalScrollAmount(float total);
    public extern float getIndexScrollAmount(int index);
    public extern void centerOnIndex(int index);
}
