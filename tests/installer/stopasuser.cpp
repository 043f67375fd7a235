// A test's LD_PRELOAD shim: a process that takes on another user's identity (setuid to a user
// other than root) stops itself at once, as that user may stop a process that is theirs. The
// programs its process starts do not inherit it.

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void takeSettings()
{
    ::unsetenv("LD_PRELOAD");
}

} // namespace

extern "C" int setuid(uid_t uid)
{
    using Setuid = int (*)(uid_t);
    static const auto real = reinterpret_cast<Setuid>(::dlsym(RTLD_NEXT, "setuid"));
    const int result = real(uid);
    if (result == 0 && uid != 0)
        std::raise(SIGSTOP);
    return result;
}
