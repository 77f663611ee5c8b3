// The LZ encoder written as plainly as its format describes it: hash chains of every
// entered position, walked to their end for each search. Slow; the codec must write the
// same bytes for every block and mode.
#pragma once

#include "framework/core/QNTypes.h"

#include <vector>

namespace restest {

std::vector<u8> LiteralWalkPack(const std::vector<u8>& input, bool fast);

} // namespace restest
