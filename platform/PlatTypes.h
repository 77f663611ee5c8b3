// Basic types shared by the platform layer and the framework.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

// A pointer-wide word: message parameters and user values carry pointers in it.
using Word = std::uintptr_t;

// Opaque handles handed out by the layer.
using WindowHandle = void*;
using InstanceHandle = void*;

} // namespace plat
