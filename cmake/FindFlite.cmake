# CMU Flite from the distribution (flite1-dev ships no pkg-config file).
# Defines the imported target Flite::flite.
find_path(FLITE_INCLUDE_DIR flite/flite.h)
find_library(FLITE_LIBRARY flite)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Flite REQUIRED_VARS FLITE_LIBRARY FLITE_INCLUDE_DIR)
if(Flite_FOUND AND NOT TARGET Flite::flite)
  add_library(Flite::flite UNKNOWN IMPORTED)
  set_target_properties(Flite::flite PROPERTIES
    IMPORTED_LOCATION ${FLITE_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${FLITE_INCLUDE_DIR})
endif()
