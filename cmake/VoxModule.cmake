# Build rules shared by every folder.

# One static library per source folder, from every .cpp in it. FORBID names folders (from
# the project root) whose headers no file of this folder may include; the build checks it
# whenever a file of the folder changes.
function(vox_add_folder_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPENDS;FORBID" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPENDS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  endif()
  if(ARG_FORBID)
    file(GLOB checked CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}-includes.checked)
    list(JOIN ARG_FORBID "|" forbidden)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} "-DFILES=${checked}" "-DFORBID=${forbidden}"
        -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
      DEPENDS ${checked} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
      COMMENT "Checking that ${name} includes nothing of ${ARG_FORBID}"
      VERBATIM)
    add_custom_target(${name}_includes DEPENDS ${stamp})
    add_dependencies(${name} ${name}_includes)
  endif()
endfunction()

# The export rule of every deliverable: the five entry points, and nothing else, are
# visible outside the module. The program lists them in a dynamic list (never
# -rdynamic, which would export every default-visible symbol); libraries get a version
# script that makes everything else local, and bind their own symbols (-Bsymbolic), so
# each module keeps its own registry and live-reference count.
#
#   vox_export_entry_points(<target> [LOADED_BY <executable>...] [EXPORTS <name>...])
#
# A library is a MODULE named "<target>.so" (no "lib" prefix), written beside the first
# executable named in LOADED_BY, which is then built after it; every loader is. The
# loader maps "<target>.dll" to that file. EXPORTS narrows the exported entry points
# (a library that lacks one); by default all five are exported.
#
# Hidden visibility alone does not keep libstdc++ template instances out of the dynamic
# symbol table: the version script does. A GNU unique symbol would pin the library in
# memory (dlclose would never unmap it, so unload and reload would silently do nothing);
# hidden visibility prevents them, -fno-gnu-unique is the fallback. --as-needed keeps
# libraries that nothing in the module calls (SDL) out of its needs.
set(VOX_ENTRY_POINTS_SOURCE ${PROJECT_SOURCE_DIR}/framework/core/QNDllEntryPoints.cpp)
set(VOX_DYNAMIC_LIST ${PROJECT_SOURCE_DIR}/cmake/entry-points.dynlist)
set(VOX_VERSION_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/entry-points.map)

function(vox_export_entry_points target)
  cmake_parse_arguments(ARG "" "" "LOADED_BY;EXPORTS" ${ARGN})
  get_target_property(type ${target} TYPE)
  target_sources(${target} PRIVATE ${VOX_ENTRY_POINTS_SOURCE})
  if(type STREQUAL "EXECUTABLE")
    if(ARG_LOADED_BY OR ARG_EXPORTS)
      message(FATAL_ERROR "${target}: LOADED_BY and EXPORTS are for module libraries")
    endif()
    target_link_options(${target} PRIVATE
      "LINKER:--dynamic-list=${VOX_DYNAMIC_LIST}"
      "LINKER:--exclude-libs,ALL")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VOX_DYNAMIC_LIST})
  elseif(type STREQUAL "MODULE_LIBRARY")
    set(script ${VOX_VERSION_SCRIPT})
    if(ARG_EXPORTS)
      set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}-exports.map)
      list(JOIN ARG_EXPORTS ";\n    " names)
      file(WRITE ${script}.in "{\n  global:\n    ${names};\n  local:\n    *;\n};\n")
      configure_file(${script}.in ${script} COPYONLY)
    endif()
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${script}"
      "LINKER:-Bsymbolic"
      "LINKER:--as-needed"
      "LINKER:--exclude-libs,ALL")
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
    if(ARG_LOADED_BY)
      # The loaders may be defined later in the tree: place the module at the end (the
      # deferred call reads its arguments late, so they are written into it now).
      list(JOIN ARG_LOADED_BY " " loaders)
      cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\"
        CALL _vox_place_module ${target} ${loaders})")
    endif()
  else()
    message(FATAL_ERROR "${target}: a library that the COM object loads is a MODULE library")
  endif()
endfunction()

function(_vox_place_module target)
  set(placed "")
  foreach(loader IN LISTS ARGN)
    if(NOT TARGET ${loader})
      message(FATAL_ERROR "${target}: its loader ${loader} is not a target")
    endif()
    get_target_property(folder ${loader} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT folder)
      set(folder ${CMAKE_BINARY_DIR})
    endif()
    if(NOT placed)
      set(placed ${folder})
      set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${folder})
    elseif(NOT folder STREQUAL placed)
      message(FATAL_ERROR "${target}: its loaders ${ARGN} are written to different folders")
    endif()
    add_dependencies(${loader} ${target})
  endforeach()
endfunction()
