// The system's message box.
#pragma once

#include "PlatTypes.h"

#include <string>

namespace plat {

enum : u32 {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbIconExclamation = 0x30,
    kMbDefButton2 = 0x100,
    kMbTopMost = 0x40000,
};

enum : i32 {
    kIdOk = 1,
    kIdCancel = 2,
};

// Shows a box with the caption and text (both in the current code page) and answers
// kIdOk or kIdCancel. Without a screen (or when SDL cannot show one) the caption and
// text go to standard error and the default button is answered. The box shows above the
// main window when there is one.
i32 MessageBox(const char* caption, const char* text, u32 style);
// The same for texts of a given length, which need no terminating zero.
i32 MessageBox(const std::string& caption, const std::string& text, u32 style);

} // namespace plat
