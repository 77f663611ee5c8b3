#include "QNBuffer.h"

// These entries draw nothing and answer false so far.

bool cQNBuffer::BlitRotated(cQNBuffer*, const sQNRect*, const sQNPoint*, u32, u32) {
    return false;
}

bool cQNBuffer::BlitRotatedAngle(cQNBuffer*, const sQNRect*, const sQNRect*, float,
                                 const sQNRect*) {
    return false;
}

bool cQNBuffer::BlitRotatedScaled(cQNBuffer*, const sQNRect*, const sQNRect*, float, float,
                                  const sQNRect*) {
    return false;
}
