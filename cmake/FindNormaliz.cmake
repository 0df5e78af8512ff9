# Locates Normaliz's library (libnormaliz) as Debian lays it out and defines the imported
# target Normaliz::Normaliz. Its headers use GMP's C++ classes and, in Debian's build, e-antic's.
find_path(Normaliz_INCLUDE_DIR libnormaliz/libnormaliz.h)
find_library(Normaliz_LIBRARY normaliz)
find_library(Normaliz_EANTICXX_LIBRARY eanticxx)
find_library(Normaliz_GMPXX_LIBRARY gmpxx)
find_library(Normaliz_GMP_LIBRARY gmp)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Normaliz REQUIRED_VARS Normaliz_INCLUDE_DIR Normaliz_LIBRARY
                                  Normaliz_EANTICXX_LIBRARY Normaliz_GMPXX_LIBRARY
                                  Normaliz_GMP_LIBRARY)

if(Normaliz_FOUND AND NOT TARGET Normaliz::Normaliz)
    add_library(Normaliz::Normaliz UNKNOWN IMPORTED)
    set_target_properties(Normaliz::Normaliz PROPERTIES
        IMPORTED_LOCATION "${Normaliz_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${Normaliz_INCLUDE_DIR}"
        INTERFACE_LINK_LIBRARIES
            "${Normaliz_EANTICXX_LIBRARY};${Normaliz_GMPXX_LIBRARY};${Normaliz_GMP_LIBRARY}")
endif()
mark_as_advanced(Normaliz_INCLUDE_DIR Normaliz_LIBRARY Normaliz_EANTICXX_LIBRARY
                 Normaliz_GMPXX_LIBRARY Normaliz_GMP_LIBRARY)
