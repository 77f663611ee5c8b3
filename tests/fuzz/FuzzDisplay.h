// What the image targets stand on: one framework for the process whose display runs on
// a scripted display system in 5-6-5, so that buffers are made and drawn as in the program.
#pragma once

namespace voxfuzz {

void EnsureDisplay();

} // namespace voxfuzz
