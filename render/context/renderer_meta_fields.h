#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/fields/compound_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "render/debug/debug_grid.h"

// The value structures of the framework renderer's fields and their field
// kinds: XMetaField describes one X member by member, XArrayMetaField a
// fixed count (`_num`, not stored in files) of them.

// Render-state overrides of the renderer (carried, read by nothing yet).
struct RenderStateOverrides {
  bool _disableBlendState = false;
  bool _forceSmallTexture = false;
};

// The count check of the array kinds: false (reported) when the bytes
// exceed the 65535 a field holds.
bool kwRendererSetArrayCount(int32_t& num, int count, size_t elementSize, const char* name);

#define KW_FIELDS_RendererArrayKind(F) F(_num, Core::kwIntMetaField, Core::kwNotPersistent())

#define KW_RENDERER_COMPOUND(X, S)                                                                    \
  class X##MetaField : public Core::kwCompoundMetaField {                                              \
    KW_FIELD_KIND(X##MetaField, Core::kwCompoundMetaField, KW_NO_FIELDS)                               \
    X##MetaField() = default;                                                                          \
    using Structure = S;                                                                               \
    int getTypeSize() const override { return static_cast<int>(sizeof(S)); }                           \
    void userInstantiate(bool fromFile) override;                                                      \
    /* Builds the members of S into list, with room for extra more entries. */                         \
    static void addMetaFields(Core::kwMetaFieldList* list, int extra);                                 \
  };                                                                                                   \
  class X##ArrayMetaField : public X##MetaField {                                                      \
    KW_FIELD_KIND(X##ArrayMetaField, X##MetaField, KW_FIELDS_RendererArrayKind)                        \
    X##ArrayMetaField() = default;                                                                     \
    int getArrayCount() const override { return _num > 0 ? _num : 0; }                                 \
    int getElementSize() const override { return static_cast<int>(sizeof(S)); }                        \
    int getTypeSize() const override { return static_cast<int>(sizeof(S)) * (_num > 0 ? _num : 0); }   \
    bool setCount(int count) { return kwRendererSetArrayCount(_num, count, sizeof(S), #X); }           \
    int32_t _num = 0;                                                                                  \
  };

KW_RENDERER_COMPOUND(DebugGrid, DebugGrid)
KW_RENDERER_COMPOUND(RenderStateOverrides, RenderStateOverrides)
