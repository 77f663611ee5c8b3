// Numbers as the stored formats hold them: little-endian bytes.
#pragma once

#include "framework/core/QNTypes.h"

inline void QNPutU32(u8* at, u32 value) {
    at[0] = static_cast<u8>(value);
    at[1] = static_cast<u8>(value >> 8);
    at[2] = static_cast<u8>(value >> 16);
    at[3] = static_cast<u8>(value >> 24);
}

inline u32 QNGetU32(const u8* at) {
    return u32{at[0]} | (u32{at[1]} << 8) | (u32{at[2]} << 16) | (u32{at[3]} << 24);
}
