# Copies the installed data (the source folder data/) into <build>/data as
# a folder of its own, so that the program run from the build writes (the
# settings edited, archives saved beside it) never reach committed files.
# Run by the p3_data target at every build: file(COPY) skips the files whose
# time stamps already match, and keeps the sources' time stamps (the units'
# compiled forms are checked against them). Packages of the sample's tools
# are left out.
# Arguments: -DP3_DATA_SRC=<source data folder> -DP3_DATA_DST=<build folder>
if(IS_SYMLINK "${P3_DATA_DST}/data")
  # an older build linked the folder: the link goes, never what it points at
  file(REMOVE "${P3_DATA_DST}/data")
endif()
file(COPY "${P3_DATA_SRC}" DESTINATION "${P3_DATA_DST}"
  PATTERN "node_modules" EXCLUDE)
