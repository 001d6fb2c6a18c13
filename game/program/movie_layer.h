#pragma once

// The game's movie layer: the movie module's classes, enums and codec
// classes are registered at the movie module's place in the framework's
// order, and the sound and movie components join the framework's class
// list.
namespace GameProgram {
void installMovieLayer();
}
