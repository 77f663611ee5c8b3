#include "PlatFiles.h"

#include "PlatPaths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

std::string GetTempPath() {
    const char* dir = std::getenv("TMPDIR");
    struct stat st;
    if (dir && *dir && stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && access(dir, W_OK) == 0) {
        return MapToWindowsPath(dir, true);
    }
    return MapToWindowsPath("/tmp", true);
}

bool MakeTempFile(const std::string& windowsFolder, const std::string& prefix,
                  std::string* windowsPath) {
    std::string folder;
    if (!ResolveExistingPath(windowsFolder, &folder, nullptr)) {
        return false;
    }
    static const char kDigits[] = "0123456789ABCDEF";
    std::random_device entropy;
    std::mt19937_64 random((static_cast<u64>(entropy()) << 32) ^ entropy());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        u64 bits = random();
        for (int i = 0; i < 8; ++i) {
            name += kDigits[(bits >> (i * 4)) & 0xF];
        }
        name += ".tmp";
        std::string host = (folder == "/" ? "" : folder) + "/" + name;
        int fd = open(host.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            if (windowsPath) {
                *windowsPath = MapToWindowsPath(host, false);
            }
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool WriteIntoExistingFile(const std::string& windowsPath, const std::string& bytes) {
    std::string host;
    u32 error = 0;
    if (!ResolveExistingPath(windowsPath, &host, &error)) {
        return false;
    }
    int fd = open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return close(fd) == 0;
}

} // namespace plat
