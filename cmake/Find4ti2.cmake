# Locates the 4ti2 groebner library (64-bit integers) as Debian lays it out and
# defines the imported target 4ti2::groebner, and 4ti2::groebner_exact for its build on GMP
# integers. 4ti2 calls GLPK: GLPK::GLPK comes with it.
find_path(4ti2_INCLUDE_DIR groebner/Vector.h PATH_SUFFIXES 4ti2)
find_path(4ti2_CONFIG_INCLUDE_DIR 4ti2/4ti2_config.h PATH_SUFFIXES 4ti2)
find_library(4ti2_INT64_LIBRARY 4ti2int64)
find_library(4ti2_COMMON_LIBRARY 4ti2common)
find_library(4ti2_GMP_LIBRARY gmp)
# The arbitrary-precision build of the same library, for the exact redo.
find_library(4ti2_EXACT_LIBRARY 4ti2gmp)
find_library(4ti2_GMPXX_LIBRARY gmpxx)
find_package(GLPK QUIET)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(4ti2 REQUIRED_VARS 4ti2_INCLUDE_DIR 4ti2_CONFIG_INCLUDE_DIR
                                  4ti2_INT64_LIBRARY 4ti2_COMMON_LIBRARY GLPK_FOUND
                                  4ti2_GMP_LIBRARY 4ti2_EXACT_LIBRARY 4ti2_GMPXX_LIBRARY)

if(4ti2_FOUND AND NOT TARGET 4ti2::groebner)
    add_library(4ti2::groebner INTERFACE IMPORTED)
    set_target_properties(4ti2::groebner PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${4ti2_INCLUDE_DIR};${4ti2_CONFIG_INCLUDE_DIR}"
        INTERFACE_COMPILE_DEFINITIONS _4ti2_INT64_
        INTERFACE_LINK_LIBRARIES "${4ti2_INT64_LIBRARY};${4ti2_COMMON_LIBRARY};GLPK::GLPK;${4ti2_GMP_LIBRARY}")
endif()
if(4ti2_FOUND AND NOT TARGET 4ti2::groebner_exact)
    add_library(4ti2::groebner_exact INTERFACE IMPORTED)
    set_target_properties(4ti2::groebner_exact PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${4ti2_INCLUDE_DIR};${4ti2_CONFIG_INCLUDE_DIR}"
        INTERFACE_COMPILE_DEFINITIONS _4ti2_GMP_
        INTERFACE_LINK_LIBRARIES "${4ti2_EXACT_LIBRARY};${4ti2_COMMON_LIBRARY};GLPK::GLPK;${4ti2_GMPXX_LIBRARY};${4ti2_GMP_LIBRARY}")
endif()
mark_as_advanced(4ti2_INCLUDE_DIR 4ti2_CONFIG_INCLUDE_DIR 4ti2_INT64_LIBRARY
                 4ti2_COMMON_LIBRARY 4ti2_GMP_LIBRARY 4ti2_EXACT_LIBRARY 4ti2_GMPXX_LIBRARY)
