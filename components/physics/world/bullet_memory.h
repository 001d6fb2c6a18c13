#pragma once

// Bullet's allocation hooks: every Bullet allocation comes from the pool
// "PyrewellPersistent" while it is bound (else, or when the pool is full,
// from the system heap), each block remembering where it came from, so it
// is always freed there.
//
// The hooks are process-wide: they are installed once, before the first
// Bullet object, and never changed afterwards. Every code path of the
// physics library that makes a Bullet object calls this first. Main thread
// only.
void installBulletAllocator();

// Bullet blocks allocated and not yet freed (for leak checks in tests).
long getBulletLiveBlockCount();
