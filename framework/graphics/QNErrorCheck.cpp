/*
 * Compares a call's result with the expected value, 0 unless changed, and turns a mismatch into a
 * framework exception report; when there is no framework, the mismatch goes unreported.
 */
#include "QNErrorCheck.h"

#include "framework/core/KXException.h"
#include "framework/core/QNFramework.h"
#include "platform/PlatPaths.h"

#include <cerrno>

void cQNErrorCheck::SetExpected(i32 value) {
    m_expected = value;
}

i32 cQNErrorCheck::GetResult() {
    return m_result;
}

bool cQNErrorCheck::Succeeded() {
    return m_result == m_expected;
}

void cQNErrorCheck::Check() {}

void cQNErrorCheck::CheckAndReport(cIQNException* e) {
    if (Succeeded()) {
        return;
    }
    if (cIQNFramework* framework = QNFramework()) {
        framework->ReportException(e);
    }
}

void cQNErrorCheck::Report() {
    if (Succeeded()) {
        return;
    }
    // The exception lives on this stack frame, so its pointer holds only while ReportException
    // runs.
    cKXException e(cQNString("Error check failed"), cQNString(""), 0);
    if (cIQNFramework* framework = QNFramework()) {
        framework->ReportException(&e);
    }
}

// Build this straight after the call: errno is read here, and a later library call may overwrite
// it.
cQNWin32ErrorCheck::cQNWin32ErrorCheck(bool succeeded) {
    if (!succeeded) {
        // A failure stays a failure even when the call left no error behind.
        u32 error = plat::ErrorFromErrno(errno);
        m_result = static_cast<i32>((error ? error : plat::kErrorGenFailure) & 0xFFFF);
    }
}

bool QNDDCheck(i32 result) {
    cQNDDErrorCheck check(result);
    check.SetExpected(0);
    check.Check();
    return check.Succeeded();
}
