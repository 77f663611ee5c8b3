/*
 * Orders keys by the first field that differs: group 1 with type 9 comes before group 2 with type
 * 1.
 */
#include "QNResKey.h"

bool QNResKeyLess(const sQNResKey* a, const sQNResKey* b) {
    if (a->group != b->group) {
        return a->group < b->group;
    }
    if (a->instance != b->instance) {
        return a->instance < b->instance;
    }
    return a->type < b->type;
}
