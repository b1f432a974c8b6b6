# Tests of the kit binding, key medium and digests.
