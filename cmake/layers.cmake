# Layers the compiler enforces. Every target reaches the headers of a layer through a folder of
# its own in the build tree, layers/<target>/, that holds one link named after the layer's folder
# (or, for the platform, links to the headers that target offers). A target's include path names
# only those folders of the targets it links, so an include of a layer above it, or beside it
# without a link, is "file not found". The toolkits are linked privately into the platform
# targets, so their headers are not found either; the libraries that sit in the compiler's
# default path (X11, curl, sodium) are shadowed for the system's targets by headers that stop
# the compilation (cmake/layer_guard/).

set(VM_LAYERS_DIR ${CMAKE_BINARY_DIR}/layers)

# The rules the include paths cannot express (no include relative to the including file, the
# architecture document's table agreeing with the vm_layer lines) are checked by
# scripts/check-layers before any layer compiles: an offending line stops the build.
set(VM_LAYERED_FOLDERS settings res net player browser controls library app updater release platform tests)
set(VM_LAYERED_GLOBS)
foreach(folder ${VM_LAYERED_FOLDERS})
  list(APPEND VM_LAYERED_GLOBS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h
       ${CMAKE_SOURCE_DIR}/${folder}/*.c)
endforeach()
file(GLOB_RECURSE VM_LAYERED_SOURCES CONFIGURE_DEPENDS ${VM_LAYERED_GLOBS})
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/layers.checked
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-layers
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layers.checked
  DEPENDS ${VM_LAYERED_SOURCES} ${CMAKE_SOURCE_DIR}/scripts/check-layers ${CMAKE_SOURCE_DIR}/CMakeLists.txt
          ${CMAKE_SOURCE_DIR}/docs/ARCHITECTURE.md
  COMMENT "Checking the layering rules"
  VERBATIM)
add_custom_target(vm_check_layers DEPENDS ${CMAKE_BINARY_DIR}/layers.checked)

function(vm_link_once source link)
  get_filename_component(dir ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  if(NOT EXISTS ${link} AND NOT IS_SYMLINK ${link})
    file(CREATE_LINK ${source} ${link} SYMBOLIC)
  endif()
endfunction()

# The platform's own sources see all of platform/ (its private headers under platform/gui/
# included); users of a platform target see only the headers that target offers.
function(vm_platform_headers target)
  add_dependencies(${target} vm_check_layers)
  vm_link_once(${CMAKE_SOURCE_DIR}/platform ${VM_LAYERS_DIR}/platform_all/platform)
  target_include_directories(${target} PRIVATE ${VM_LAYERS_DIR}/platform_all)
  foreach(header ${ARGN})
    vm_link_once(${CMAKE_SOURCE_DIR}/platform/${header} ${VM_LAYERS_DIR}/${target}/platform/${header})
  endforeach()
  target_include_directories(${target} INTERFACE ${VM_LAYERS_DIR}/${target})
endfunction()

# Headers of the platform libraries in the default include path stop a system target's build.
function(vm_guard_layer target)
  target_include_directories(${target} BEFORE PRIVATE ${CMAKE_SOURCE_DIR}/cmake/layer_guard)
endfunction()

# vm_layer(<target> <folder> PUBLIC <targets below>...): a static library of <folder>/*.cpp
# (main.cpp excepted: it belongs to the program) whose headers are reached as "<folder>/x.h".
function(vm_layer target folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  add_library(${target} STATIC ${sources})
  add_dependencies(${target} vm_check_layers)
  vm_link_once(${CMAKE_SOURCE_DIR}/${folder} ${VM_LAYERS_DIR}/${target}/${folder})
  target_include_directories(${target} PUBLIC ${VM_LAYERS_DIR}/${target})
  target_link_libraries(${target} ${ARGN})
  vm_guard_layer(${target})
endfunction()
