// The error of a position outside a list, raised where callers are trusted
// to pass only positions that exist.
#pragma once

#include <string>

#include "SysUtils.h"

DECLARE_EXCEPTION(EListError, Exception);

[[noreturn]] inline void RaiseListIndexError(long long index)
{
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}
