# Build rules shared by every folder.

# One static library per source folder, from every .cpp in it.
function(vox_add_folder_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPENDS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  endif()
endfunction()

# The export rule of every deliverable: the five entry points, and nothing else, are
# visible outside the module. The program lists them in a dynamic list (never
# -rdynamic, which would export every default-visible symbol); libraries get a version
# script that makes everything else local, and bind their own symbols (-Bsymbolic), so
# each module keeps its own registry and live-reference count.
set(VOX_ENTRY_POINTS_SOURCE ${PROJECT_SOURCE_DIR}/framework/core/QNDllEntryPoints.cpp)
set(VOX_DYNAMIC_LIST ${PROJECT_SOURCE_DIR}/cmake/entry-points.dynlist)
set(VOX_VERSION_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/entry-points.map)

function(vox_export_entry_points target)
  get_target_property(type ${target} TYPE)
  target_sources(${target} PRIVATE ${VOX_ENTRY_POINTS_SOURCE})
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE
      "LINKER:--dynamic-list=${VOX_DYNAMIC_LIST}"
      "LINKER:--exclude-libs,ALL")
  else()
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${VOX_VERSION_SCRIPT}"
      "LINKER:-Bsymbolic"
      "LINKER:--as-needed"
      "LINKER:--exclude-libs,ALL")
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    ${VOX_DYNAMIC_LIST} ${VOX_VERSION_SCRIPT})
endfunction()
