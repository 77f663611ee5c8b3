/*
 * Runs a test body in a forked copy of the process and brings its exit status and text back
 * through three temporary files. The parent creates the files before the fork, so both sides know
 * the paths; the child writes them, and the parent reads and unlinks them after waitpid. Log lines
 * are also kept in the child's memory, where the body can read them back.
 */
#include "ChildProcess.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace voxtest {

namespace {

std::string g_log;
// Stays -1 in the parent, where ChildLog then only adds to g_log.
int g_logFd = -1;

std::string TempPath(const char* tag) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/voxtest-" + tag + "-XXXXXX";
    // mkstemp fills in the X's in place and creates the file, so the child can open it without
    // O_CREAT.
    int fd = mkstemp(pattern.data());
    if (fd >= 0) {
        close(fd);
    }
    return pattern;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

void ChildLog(const std::string& line) {
    g_log += line;
    g_log += '\n';
    if (g_logFd >= 0) {
        // An unbuffered write, so lines logged before a fatal signal still reach the parent.
        std::string text = line + "\n";
        ssize_t ignored = write(g_logFd, text.data(), text.size());
        (void)ignored;
    }
}

const std::string& ChildLogText() {
    return g_log;
}

ChildResult RunInChild(const std::function<int()>& body) {
    std::string logPath = TempPath("log");
    std::string errPath = TempPath("err");
    std::string outPath = TempPath("out");
    // Text still buffered at the fork would be copied into the child and flushed a second time
    // there.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int err = open(errPath.c_str(), O_WRONLY | O_TRUNC);
        int out = open(outPath.c_str(), O_WRONLY | O_TRUNC);
        dup2(err, 2);
        dup2(out, 1);
        close(err);
        close(out);
        g_log.clear();
        g_logFd = open(logPath.c_str(), O_WRONLY | O_TRUNC);
        int code = 99;
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        // _exit skips static destructors, atexit handlers and stdio flushing, hence the flushes
        // above. Only the low 8 bits survive: 256 would read as 0.
        _exit(code);
    }
    ChildResult result;
    int status = 0;
    // If the fork or the wait fails, the result keeps exited false and status -1.
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) {
            result.exited = true;
            result.status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            result.status = WTERMSIG(status);
        }
    }
    result.log = ReadAll(logPath);
    result.errorOut = ReadAll(errPath);
    result.output = ReadAll(outPath);
    unlink(logPath.c_str());
    unlink(errPath.c_str());
    unlink(outPath.c_str());
    return result;
}

} // namespace voxtest
