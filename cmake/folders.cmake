# sb_compile_by_folder(target): the target's C++ sources are compiled a folder at a time. Most of a small
# source's compile time is the headers it shares with its neighbours (the Windows headers, or the standard
# ones): a folder's sources are parsed behind them once. The file that includes a folder's sources names
# them from the tree's root, so another clone of the tree takes the objects from the compiler cache (CMake's
# own unity files name them by absolute path). Names a source keeps to itself must differ across its folder.
# Call it once every source of the target is added.
function(sb_compile_by_folder target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(folders "")
  set(bundled "")
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${source})
      set(source ${target_dir}/${source})
    endif()
    # A source built with options of its own (a loop written for the vectoriser) stays on its own.
    get_source_file_property(options ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    get_source_file_property(definitions ${source} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
    if(options OR definitions)
      continue()
    endif()
    list(APPEND bundled ${source})
    file(RELATIVE_PATH from_root ${CMAKE_SOURCE_DIR} ${source})
    get_filename_component(folder ${from_root} DIRECTORY)
    string(REPLACE "/" "_" name "${folder}")
    list(APPEND folders ${name})
    string(APPEND includes_${name} "#include \"${from_root}\"\n")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(name ${folders})
    set(bundle ${CMAKE_BINARY_DIR}/folders/${target}/${name}.cpp)
    file(CONFIGURE OUTPUT ${bundle} CONTENT "${includes_${name}}")
    target_sources(${target} PRIVATE ${bundle})
  endforeach()
  set_source_files_properties(${bundled} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  # The sources name each other's headers from the root.
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()
