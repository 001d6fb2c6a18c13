#pragma once

// The framework's render layer on the render context, the framework
// renderer and the graphics display's input context. The program installs
// it before start-up (and a test that runs the engine with them).
void installGraphicsRenderLayer();
