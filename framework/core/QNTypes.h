// Basic types of the framework.
#pragma once

#include "platform/PlatTypes.h"

using u8 = plat::u8;
using u16 = plat::u16;
using u32 = plat::u32;
using u64 = plat::u64;
using i8 = plat::i8;
using i16 = plat::i16;
using i32 = plat::i32;
using i64 = plat::i64;

// A pointer-wide word: message words, user data and callback arguments carry pointers.
using QNWord = plat::Word;

// The entry points, and nothing else, are visible outside a module.
#define QN_EXPORT extern "C" __attribute__((visibility("default")))
