#include "QNBuffer.h"

// These entries draw nothing and answer false so far.

bool cQNBuffer::AlphaBlitAt(cQNBuffer*, const sQNRect*, const sQNPoint*, float, const sQNRect*) {
    return false;
}

bool cQNBuffer::AlphaBlit(cQNBuffer*, const sQNRect*, const sQNRect*, float) {
    return false;
}

bool cQNBuffer::ScaleBrightness(const sQNRect*, float) {
    return false;
}

bool cQNBuffer::AdditiveBlitAt(cQNBuffer*, const sQNRect*, const sQNPoint*, float, const sQNRect*) {
    return false;
}

bool cQNBuffer::AdditiveBlit(cQNBuffer*, const sQNRect*, const sQNRect*, float) {
    return false;
}

bool cQNBuffer::TintRectClipped(u32, const sQNRect*, float, const sQNRect*) {
    return false;
}

bool cQNBuffer::TintRect(u32, const sQNRect*, float) {
    return false;
}
