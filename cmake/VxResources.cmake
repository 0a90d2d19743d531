# vx_add_resources(target [MODULE name] description...)
# Embeds a target's resource descriptions (dialogs, menus, accelerators, toolbars, string table,
# bitmaps, icons, cursors; see platform/classlib/gui/RESOURCES.md) into the target. The build
# tool vxrc checks each description, resolves its #include files and embeds its pictures; the
# generated source registers the resources when the target is loaded, so a program, or a library
# opened with dlopen, finds them without a path. MODULE names the resource module (default: the
# target's name). The target links vxclassgui.
function(vx_add_resources target)
  cmake_parse_arguments(R "" "MODULE" "" ${ARGN})
  if(NOT R_MODULE)
    set(R_MODULE ${target})
  endif()
  set(inputs)
  foreach(f IN LISTS R_UNPARSED_ARGUMENTS)
    get_filename_component(abs "${f}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND inputs "${abs}")
  endforeach()
  if(NOT inputs)
    message(FATAL_ERROR "vx_add_resources(${target}): no resource description given")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND vxrc --module "${R_MODULE}" --symbol "${target}" --output "${out}" --depfile "${out}.d"
            -I "${CMAKE_SOURCE_DIR}" ${inputs}
    DEPENDS vxrc ${inputs}
    DEPFILE "${out}.d"
    COMMENT "Embedding the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  target_link_libraries(${target} PRIVATE vxclassgui)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY")
    # Nothing refers to the registering object by name; make whoever links the library keep it.
    string(MAKE_C_IDENTIFIER "${target}" ident)
    target_link_options(${target} INTERFACE "LINKER:--undefined=vx_resources_${ident}")
  endif()
endfunction()
