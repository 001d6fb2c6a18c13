# look_colour.awk: functions for the checks of frames drawn through the
# sample level's look (the scene graded by a cross-fade from the identity
# table to the warm one, red times 7/6 and blue times 0.8, then darkened by
# the 64 x 64 vignette at scale 0.8). A check script puts this text before
# its own awk program:
#   lib=$(cat "$(dirname "$0")/look_colour.awk")
#   awk "$lib"' { ... look_expect(r, g, b, x, y, w, h, f, s) ... }'
# Colours are bytes 0 to 255; f is the grade's factor (0: identity, 1: the
# warm table), s the vignette's scale (0: none).

function look_clamp(v, lo, hi) { return v < lo ? lo : (v > hi ? hi : v) }

# The vignette image's texel (tx, ty), as the sample's generator writes it:
# 1 within half of the half diagonal, falling smoothly to 0 in the corners,
# rounded to a byte.
function look_texel(tx, ty,   dx, dy, d, c) {
  tx = look_clamp(tx, 0, 63); ty = look_clamp(ty, 0, 63)
  dx = (tx + 0.5 - 32) / 32; dy = (ty + 0.5 - 32) / 32
  d = sqrt(0.5 * (dx * dx + dy * dy)); c = look_clamp((d - 0.5) / 0.5, 0, 1)
  return int((1 - c * c * (3 - 2 * c)) * 255 + 0.5) / 255
}

# The vignette at the centre of pixel (x, y) of a w x h frame, sampled
# bilinearly with its edges clamped.
function look_vignette(x, y, w, h,   u, v, x0, y0, ax, ay) {
  u = (x + 0.5) / w * 64 - 0.5; v = (y + 0.5) / h * 64 - 0.5
  x0 = int(u + 64) - 64; y0 = int(v + 64) - 64; ax = u - x0; ay = v - y0
  return (look_texel(x0, y0) * (1 - ax) + look_texel(x0 + 1, y0) * ax) * (1 - ay) + \
         (look_texel(x0, y0 + 1) * (1 - ax) + look_texel(x0 + 1, y0 + 1) * ax) * ay
}

# Sets look_er, look_eg, look_eb to what the ungraded colour (r, g, b)
# reads at pixel (x, y) of a w x h frame at factor f and vignette scale s
# (unrounded).
function look_expect(r, g, b, x, y, w, h, f, s,   m, wr) {
  m = 1 - s + s * look_vignette(x, y, w, h)
  wr = r * 7 / 6; if (wr > 255) wr = 255
  look_er = m * (r + f * (wr - r)); look_eg = m * g; look_eb = m * (b + f * (b * 0.8 - b))
}

# Sets look_r, look_g, look_b, look_a from a pixel as od -tx4 prints it (the
# RGBA bytes as one little-endian hex word, "aabbggrr").
function look_hex(word,   i, n, c) {
  n = 0
  for (i = 1; i <= 8; ++i) {
    c = index("0123456789abcdef", tolower(substr(word, i, 1))) - 1
    n = n * 16 + c
  }
  look_r = n % 256; look_g = int(n / 256) % 256; look_b = int(n / 65536) % 256; look_a = int(n / 16777216) % 256
}

# The largest difference of a channel between the colour (r, g, b) and the
# expected colour last set by look_expect.
function look_off(r, g, b,   d, e) {
  d = r - look_er; if (d < 0) d = -d
  e = g - look_eg; if (e < 0) e = -e; if (e > d) d = e
  e = b - look_eb; if (e < 0) e = -e; if (e > d) d = e
  return d
}

# The same for a pixel word (look_hex), whose channels it leaves in look_r,
# look_g and look_b.
function look_distance(word) {
  look_hex(word)
  return look_off(look_r, look_g, look_b)
}

# The grade's factor in frame n of the sample level: the script fades to
# the warm table over one second (30 frames) from frame 30, and back from
# frame 90.
function look_factor(n) {
  if (n <= 90) return look_clamp((n - 30) / 30, 0, 1)
  return 1 - look_clamp((n - 90) / 30, 0, 1)
}

# look_expect for the sample level in its frame n: the grade's factor of
# that frame, the level's vignette at 0.8.
function look_sample(r, g, b, x, y, w, h, n) {
  look_expect(r, g, b, x, y, w, h, look_factor(n), 0.8)
}
