#pragma once

// Installs the classes of the light, effect, attach, spawner and mover
// components (and their bindings) in the framework's class list; the
// program calls it before start-up.
void installGameComponentClasses();
