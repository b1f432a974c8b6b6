// The start of every fuzz target whose units draw random bytes or make file
// names of their own: both come from fixed starts (Repeatable.h,
// RepeatableRandom.h), so that a run from a fixed seed meets the same inputs
// each time. A target includes this once, in its own source.
#pragma once

#include "Repeatable.h"
#include "RepeatableRandom.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RepeatableRandom();
    RepeatableNames();
    return 0;
}
