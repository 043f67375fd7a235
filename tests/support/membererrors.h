#pragma once
// The automation code a member call failed with, 0 when it did not fail.

#include "membererror.h"

#include <functional>

inline int errorCode(const std::function<void()> &call)
{
    try {
        call();
    } catch (const MemberError &e) {
        return e.code();
    }
    return 0;
}
