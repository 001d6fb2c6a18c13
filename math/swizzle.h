#pragma once

// Letter sequences for the swizzle operations. Each list calls F once per
// sequence, first letter varying fastest (xxx, yxx, xyx, ...), which is the
// order the operations are declared in.

#define KW_SWIZZLE2_L1(F, b, c) F(x, b, c) F(y, b, c)
#define KW_SWIZZLE2_L2(F, c) KW_SWIZZLE2_L1(F, x, c) KW_SWIZZLE2_L1(F, y, c)
// All 8 three-letter sequences of x and y.
#define KW_SWIZZLE2_3(F) KW_SWIZZLE2_L2(F, x) KW_SWIZZLE2_L2(F, y)

#define KW_SWIZZLE2_M1(F, b, c, d) F(x, b, c, d) F(y, b, c, d)
#define KW_SWIZZLE2_M2(F, c, d) KW_SWIZZLE2_M1(F, x, c, d) KW_SWIZZLE2_M1(F, y, c, d)
#define KW_SWIZZLE2_M3(F, d) KW_SWIZZLE2_M2(F, x, d) KW_SWIZZLE2_M2(F, y, d)
// All 16 four-letter sequences of x and y.
#define KW_SWIZZLE2_4(F) KW_SWIZZLE2_M3(F, x) KW_SWIZZLE2_M3(F, y)

#define KW_SWIZZLE3_M1(F, b, c, d) F(x, b, c, d) F(y, b, c, d) F(z, b, c, d)
#define KW_SWIZZLE3_M2(F, c, d) \
  KW_SWIZZLE3_M1(F, x, c, d) KW_SWIZZLE3_M1(F, y, c, d) KW_SWIZZLE3_M1(F, z, c, d)
#define KW_SWIZZLE3_M3(F, d) KW_SWIZZLE3_M2(F, x, d) KW_SWIZZLE3_M2(F, y, d) KW_SWIZZLE3_M2(F, z, d)
// All 81 four-letter sequences of x, y and z.
#define KW_SWIZZLE3_4(F) KW_SWIZZLE3_M3(F, x) KW_SWIZZLE3_M3(F, y) KW_SWIZZLE3_M3(F, z)
