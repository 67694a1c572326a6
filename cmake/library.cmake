# The editor as a static library: every subsystem's sources (no main) and
# the assets of assets/embed.list built in as byte arrays. Shared by the
# main build and the fuzz build, so both always hold the same code.
#   braxo_add_library(TARGET ROOT)
function(braxo_add_library target root)
  set(embedded)
  file(STRINGS "${root}/assets/embed.list" embed_lines)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${root}/assets/embed.list")
  foreach(line IN LISTS embed_lines)
    # Each line: <file under assets/> <symbol>
    if(line MATCHES "^([^ #]+) +([A-Za-z_][A-Za-z0-9_]*)$")
      set(in "${root}/assets/${CMAKE_MATCH_1}")
      set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${CMAKE_MATCH_2}.cpp")
      add_custom_command(OUTPUT "${out}"
        COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} -DSYMBOL=${CMAKE_MATCH_2} -P ${root}/cmake/embed.cmake
        DEPENDS "${in}" "${root}/cmake/embed.cmake"
        COMMENT "Embedding ${in}")
      list(APPEND embedded "${out}")
    endif()
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS
    ${root}/core/*.cpp ${root}/files/*.cpp ${root}/view/*.cpp ${root}/edit/*.cpp ${root}/app/*.cpp
    ${root}/platform/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  # A program run from this build tree finds the data files it does not
  # find elsewhere in the source's assets/ (platform/data_files.cpp).
  file(REAL_PATH "${CMAKE_BINARY_DIR}" build_folder)
  file(REAL_PATH "${root}/assets" assets_folder)
  set_source_files_properties(${root}/platform/data_files.cpp PROPERTIES COMPILE_DEFINITIONS
    "BRAXO_BUILD_FOLDER=\"${build_folder}\";BRAXO_ASSETS_FOLDER=\"${assets_folder}\"")
  add_library(${target} STATIC ${sources} ${embedded})
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC PkgConfig::SDL2 PNG::PNG m)
endfunction()
