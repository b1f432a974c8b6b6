# Kit binding, key medium, digests (library target: keymedia).
