// The COM object bound to the system's library loader.
#pragma once

#include "QNCOM.h"

class cQNCOMW95 : public cQNCOM {
public:
    cQNCOMW95() = default;
    ~cQNCOMW95() override = default;
};
