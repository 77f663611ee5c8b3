#include "QNBuffer.h"

// These entries draw nothing and answer false so far.

bool cQNBuffer::DrawRectOutline(const sQNRect*, u32, u32) {
    return false;
}

bool cQNBuffer::DrawRectOutlineInclusive(const sQNRect*, u32, u32) {
    return false;
}

bool cQNBuffer::DrawLine(i32, i32, i32, i32, u32, u32) {
    return false;
}

bool cQNBuffer::DrawLineUnclipped(i32, i32, i32, i32, u32, u32) {
    return false;
}

bool cQNBuffer::DrawLineBlended(i32, i32, i32, i32, u32, u32, float) {
    return false;
}

bool cQNBuffer::DrawLineBlendedUnclipped(i32, i32, i32, i32, u32, u32, float) {
    return false;
}

bool cQNBuffer::DrawCircle(i32, i32, i32, i32, u32, u32) {
    return false;
}

bool cQNBuffer::DrawCircleUnclipped(i32, i32, i32, i32, u32, u32) {
    return false;
}

bool cQNBuffer::FillCircle(i32, i32, i32, i32, u32) {
    return false;
}

bool cQNBuffer::FillCircleUnclipped(i32, i32, i32, i32, u32) {
    return false;
}

bool cQNBuffer::DrawBevel(const sQNRect*, u32, bool, bool) {
    return false;
}

bool cQNBuffer::DrawBevelRGB(const sQNRect*, u8, u8, u8, bool, bool) {
    return false;
}
