// Runs a piece of a test in a child process of its own, so that process-wide state
// (framework counters, service caches, the message queue) starts fresh each time.
#pragma once

#include <functional>
#include <string>

namespace voxtest {

struct ChildResult {
    bool exited = false;  // ended by _exit/exit rather than a signal
    int status = -1;      // the exit status (0-255), or the signal number
    std::string log;      // what the child wrote with ChildLog
    std::string errorOut; // the child's standard error
    std::string output;   // the child's standard output
};

// Runs body in a forked child; the child ends with _exit(body()) unless body ends it first.
ChildResult RunInChild(const std::function<int()>& body);

// Appends a line to the log the parent receives (child side).
void ChildLog(const std::string& line);

// The log so far (child side).
const std::string& ChildLogText();

} // namespace voxtest
