// The resource key: the address of every record and resource, and its order.
#pragma once

#include "framework/core/QNTypes.h"

struct sQNResKey {
    u32 type = 0;
    u32 group = 0;
    u32 instance = 0;
};

// Group, then instance, then type, all unsigned.
bool QNResKeyLess(const sQNResKey* a, const sQNResKey* b);

inline bool QNResKeyEqual(const sQNResKey& a, const sQNResKey& b) {
    return a.type == b.type && a.group == b.group && a.instance == b.instance;
}

// The all-zero key stands for no key.
inline bool QNResKeyIsNone(const sQNResKey& key) {
    return key.type == 0 && key.group == 0 && key.instance == 0;
}

// For ordered containers.
struct sQNResKeyOrder {
    bool operator()(const sQNResKey& a, const sQNResKey& b) const { return QNResKeyLess(&a, &b); }
};
