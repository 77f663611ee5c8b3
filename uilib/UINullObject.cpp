/*
 * Reference counting does nothing because one static instance is shared by all requests, and
 * queries fail after nulling the caller's pointer.
 */
#include "UINullObject.h"

cIQNUnknown* UICreateNullObject() {
    static cUINullObject instance;
    return &instance;
}

bool cUINullObject::QueryInterface(u32, void** out) {
    if (out) {
        *out = nullptr;
    }
    return false;
}

u32 cUINullObject::AddRef() {
    return 0;
}

u32 cUINullObject::Release() {
    return 0;
}

bool cUINullObject::ReservedA() {
    return false;
}

bool cUINullObject::ReservedB() {
    return false;
}
