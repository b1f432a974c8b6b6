# Target clientdialogs.
