// A framework for the whole process whose display runs, windowed at 640 x 480, on a
// scripted display system with a 5-6-5 screen: buffers are made and drawn as in the
// program, without a screen. For fuzz targets and benchmarks; the test suites start one
// of their own for each test (DisplayFixture).
#pragma once

class cQNFrameworkW95;

namespace voxtest {

// Made at the first call, its COM object initialised; kept until the process ends.
cQNFrameworkW95* ScriptedFramework();

} // namespace voxtest
