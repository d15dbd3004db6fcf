# Prints the size of a file that the build made. Run with -DFILE=<path>.
file(SIZE "${FILE}" size)
message(STATUS "${FILE}: ${size} bytes")
