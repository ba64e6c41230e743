# The release key's public half that a build takes updates from: empty (the client never updates
# itself) or exactly 64 hexadecimal digits. Anything else would build a client that downloads
# every offered update and refuses it, so configuring stops with a message.
# Also runs as a script: cmake -DKEY=<value> -P cmake/update_key.cmake
function(vm_check_update_public_key key)
  if(key STREQUAL "")
    return()
  endif()
  string(LENGTH "${key}" length)
  if(NOT length EQUAL 64 OR NOT key MATCHES "^[0-9a-fA-F]+$")
    message(FATAL_ERROR "VELMORANT_UPDATE_PUBLIC_KEY must be 64 hexadecimal digits (the file "
      "public.key that 'velmorant-release keygen' writes), or empty for a client that never updates "
      "itself; it is ${length} characters: '${key}'")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vm_check_update_public_key("${KEY}")
endif()
