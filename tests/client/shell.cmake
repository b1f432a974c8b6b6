# Tests of the shell.
