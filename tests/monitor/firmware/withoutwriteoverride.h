#pragma once
// Root writes into any folder: while a WithoutWriteOverride lives, the thread gives up that
// power, so that a folder's permissions hold for it as they do for any other user.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fwtest {

class WithoutWriteOverride {
public:
    WithoutWriteOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct changed[2] = {m_saved[0], m_saved[1]};
        changed[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        m_changed = syscall(SYS_capset, &m_header, changed) == 0;
    }
    ~WithoutWriteOverride()
    {
        if (m_changed)
            syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutWriteOverride(const WithoutWriteOverride &) = delete;
    WithoutWriteOverride &operator=(const WithoutWriteOverride &) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_changed = false;
};

} // namespace fwtest
