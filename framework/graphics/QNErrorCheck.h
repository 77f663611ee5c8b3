// The result check made at every display-surface and system call site. Check does
// nothing: a failed call is reported by the false answer of the operation that made it.
#pragma once

#include "framework/core/QNTypes.h"

class cIQNException;

class cQNErrorCheck {
public:
    explicit cQNErrorCheck(i32 result = 0) : m_result(result) {}
    virtual ~cQNErrorCheck() = default;

    virtual void SetExpected(i32 value);
    virtual i32 GetResult();
    virtual bool Succeeded();
    virtual void Check();
    // Both hand a failure to the framework's exception report.
    virtual void CheckAndReport(cIQNException* e);
    virtual void Report();

protected:
    i32 m_result = 0;
    i32 m_expected = 0;
};

// Results of the surface layer (ok is 0).
class cQNDDErrorCheck : public cQNErrorCheck {
public:
    explicit cQNDDErrorCheck(i32 result) : cQNErrorCheck(result) {}
};

// System calls: 0 when the call succeeded, else the low 16 bits of the last error.
class cQNWin32ErrorCheck : public cQNErrorCheck {
public:
    explicit cQNWin32ErrorCheck(bool succeeded);
};

// The check of one surface-layer call: true when it answered ok.
bool QNDDCheck(i32 result);
