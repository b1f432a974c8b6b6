# Locked memory and wiping (library target: secrets).
