# Package file for find_package(brenvik): provides brenvik::brenvik (the library) and
# finds what it links: GLPK, the 4ti2 libraries and the thread library.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
include(CMakeFindDependencyMacro)
find_dependency(GLPK)
find_dependency(4ti2)
find_dependency(Threads)
include(${CMAKE_CURRENT_LIST_DIR}/brenvikTargets.cmake)
