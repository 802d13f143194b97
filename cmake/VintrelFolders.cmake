# Each library shows its users only its own folder under src/: a folder of
# links (build/folders/<name>/<name> → src/<name>) is its include folder, so
# a file finds another subsystem's headers only through a library it links.
# An upward or sideways include then fails to compile.
function(vt_expose_folder target folder)
  set(view ${PROJECT_BINARY_DIR}/folders/${folder})
  file(MAKE_DIRECTORY ${view})
  if(NOT EXISTS ${view}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
  endif()
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${view})
  else()
    target_include_directories(${target} PUBLIC ${view})
  endif()
endfunction()
