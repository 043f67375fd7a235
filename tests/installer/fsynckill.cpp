// A test's LD_PRELOAD shim: kills its process at the Nth fsync of a file in the making (named
// ".<name>.new-XXXXXX"), just before that fsync runs, with N from BREVOK_KILL_AT_FSYNC. The
// programs that process starts do not inherit it.

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

int killAt = 0;
int seen = 0;

__attribute__((constructor)) void takeSettings()
{
    if (const char *n = std::getenv("BREVOK_KILL_AT_FSYNC"))
        killAt = std::atoi(n);
    ::unsetenv("BREVOK_KILL_AT_FSYNC");
    ::unsetenv("LD_PRELOAD");
}

bool inTheMaking(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    const char *slash = std::strrchr(target, '/');
    const char *name = slash ? slash + 1 : target;
    return name[0] == '.' && std::strstr(name, ".new-") != nullptr;
}

} // namespace

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    if (killAt > 0 && inTheMaking(fd) && ++seen == killAt)
        std::raise(SIGKILL);
    return real(fd);
}
