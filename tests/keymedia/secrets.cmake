# Tests of locked memory and wiping.
