# Read by cpack before it makes a package: the .deb's and the ZIP's entries,
# headers and compressed streams take their time from the commit.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_VESK7_SOURCE_DATE_EPOCH})
