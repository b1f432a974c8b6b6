# Target clientshell and the program Quenvar.
