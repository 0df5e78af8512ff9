# Package file for find_package(brenvik): provides brenvik::brenvik (the library) and
# finds the 4ti2 libraries it links.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
include(CMakeFindDependencyMacro)
find_dependency(4ti2)
include(${CMAKE_CURRENT_LIST_DIR}/brenvikTargets.cmake)
