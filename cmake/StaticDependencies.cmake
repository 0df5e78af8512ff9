# The archives of the drivers' dependencies (4ti2, GLPK and what GLPK uses, GMP), linked into
# the executables so that a run does not load and relocate six shared libraries as it starts:
# about 1.5 ms, as long as the search of a small system. BRENVIK_STATIC_64 and
# BRENVIK_STATIC_EXACT stay empty when an archive is missing (or with the option off): the
# drivers then link the shared libraries, as the library target always does.
option(BRENVIK_STATIC_DEPENDENCIES "Link 4ti2, GLPK and GMP statically into the drivers" ON)
set(BRENVIK_STATIC_64 "")
set(BRENVIK_STATIC_EXACT "")
if(BRENVIK_STATIC_DEPENDENCIES)
    set(brenvik_static_found TRUE)
    foreach(name 4ti2int64 4ti2gmp 4ti2common glpk colamd amd suitesparseconfig z gmpxx gmp)
        find_library(BRENVIK_ARCHIVE_${name} NAMES lib${name}.a)
        mark_as_advanced(BRENVIK_ARCHIVE_${name})
        if(NOT BRENVIK_ARCHIVE_${name})
            set(brenvik_static_found FALSE)
        endif()
    endforeach()
    # GLPK's wrapper of dlopen, which Debian ships as a shared library only.
    find_library(BRENVIK_LTDL_LIBRARY NAMES ltdl libltdl.so.7)
    mark_as_advanced(BRENVIK_LTDL_LIBRARY)
    if(brenvik_static_found AND BRENVIK_LTDL_LIBRARY)
        set(brenvik_glpk ${BRENVIK_ARCHIVE_glpk} ${BRENVIK_ARCHIVE_colamd} ${BRENVIK_ARCHIVE_amd}
                         ${BRENVIK_ARCHIVE_suitesparseconfig} ${BRENVIK_ARCHIVE_z}
                         ${BRENVIK_LTDL_LIBRARY})
        set(BRENVIK_STATIC_64 ${BRENVIK_ARCHIVE_4ti2int64} ${BRENVIK_ARCHIVE_4ti2common}
                              ${brenvik_glpk} ${BRENVIK_ARCHIVE_gmp})
        set(BRENVIK_STATIC_EXACT ${BRENVIK_ARCHIVE_4ti2gmp} ${BRENVIK_ARCHIVE_4ti2common}
                                 ${brenvik_glpk} ${BRENVIK_ARCHIVE_gmpxx} ${BRENVIK_ARCHIVE_gmp})
    endif()
endif()

# Links the executable `target` against `archives` before the shared libraries that its
# library's interface names: those are then not needed and not loaded.
function(brenvik_link_archives target archives)
    if(archives)
        target_link_libraries(${target} PRIVATE ${archives})
        target_link_options(${target} PRIVATE LINKER:--as-needed)
    endif()
endfunction()
