#pragma once
// Calls of SDL_BuildAudioCVT, counted. A test binary linked with this library (through
// --wrap=SDL_BuildAudioCVT) sends every call of its own code and of the system's through
// here on to SDL, so a test can see whether SDL was asked to plan a conversion at all.

namespace cadenza::test_support {

// The calls of SDL_BuildAudioCVT since the process started.
int conversion_builds();

}  // namespace cadenza::test_support
