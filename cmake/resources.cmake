# The program's pictures: the files in res/pictures/ (icons and bitmaps whose names carry their
# resource number: "bitmap134.bmp", "icon128.png", "icon128_16.png" for a 16-pixel variant),
# compiled into the platform's GUI library with GResource. The platform loads them by number.
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

file(GLOB VM_PICTURE_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/res/pictures
  ${CMAKE_SOURCE_DIR}/res/pictures/*.bmp ${CMAKE_SOURCE_DIR}/res/pictures/*.png
  ${CMAKE_SOURCE_DIR}/res/pictures/*.ico)
set(vm_pictures_xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/velmorant/pictures\">\n")
set(vm_picture_deps "")
foreach(f ${VM_PICTURE_FILES})
  string(APPEND vm_pictures_xml "    <file>${f}</file>\n")
  list(APPEND vm_picture_deps ${CMAKE_SOURCE_DIR}/res/pictures/${f})
endforeach()
string(APPEND vm_pictures_xml "  </gresource>\n</gresources>\n")
set(VM_PICTURES_XML ${CMAKE_BINARY_DIR}/generated/pictures.gresource.xml)
file(CONFIGURE OUTPUT ${VM_PICTURES_XML} CONTENT "${vm_pictures_xml}" @ONLY)

set(VM_PICTURES_C ${CMAKE_BINARY_DIR}/generated/pictures_resource.c)
add_custom_command(OUTPUT ${VM_PICTURES_C}
  COMMAND ${GLIB_COMPILE_RESOURCES} --target=${VM_PICTURES_C} --generate-source
          --c-name vm_pictures --sourcedir=${CMAKE_SOURCE_DIR}/res/pictures ${VM_PICTURES_XML}
  DEPENDS ${VM_PICTURES_XML} ${vm_picture_deps}
  COMMENT "Compiling the pictures into the program")

target_sources(vm_platform_gui PRIVATE ${VM_PICTURES_C})
# Nothing calls into the compiled pictures by name (they register themselves when the program
# starts), so the linker is told to keep them.
target_link_options(vm_platform_gui INTERFACE "LINKER:--undefined=vm_pictures_get_resource")
