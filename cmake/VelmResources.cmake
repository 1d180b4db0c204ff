# velm_embed_resource(<target> <id> <type> <file>): embeds <file> into <target> as the module
# resource (<id>, <type>), found at run time with FindResourceW/LoadResource for that module.
# Numeric ids and types are MAKEINTRESOURCE values; other names compare without case. May be
# called from any directory: the generated source is compiled by an object library made here.
# <target> may be a list (a library and its static core): the source is compiled once for all.
function(velm_embed_resource targets id type file)
  list(GET targets 0 target)
  get_filename_component(_abs "${file}" ABSOLUTE)
  string(MAKE_C_IDENTIFIER "${target}_${id}_${type}" _sym)
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/res_${_sym}.cpp")
  add_custom_command(OUTPUT "${_out}"
    COMMAND ${CMAKE_COMMAND} -DIN=${_abs} -DOUT=${_out} -DSYM=${_sym} -DID=${id} -DTYPE=${type}
            -P ${CMAKE_SOURCE_DIR}/cmake/VelmEmbed.cmake
    DEPENDS "${_abs}" ${CMAKE_SOURCE_DIR}/cmake/VelmEmbed.cmake
    COMMENT "Embedding ${file} as resource ${id} ${type}")
  add_library(velmres_${_sym} OBJECT "${_out}")
  target_include_directories(velmres_${_sym} PRIVATE $<TARGET_PROPERTY:VelmPlatform,INTERFACE_INCLUDE_DIRECTORIES>)
  set_target_properties(velmres_${_sym} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  foreach(_t ${targets})
    target_sources(${_t} PRIVATE $<TARGET_OBJECTS:velmres_${_sym}>)
    # The module must reach the registry in libVelmPlatform.
    add_dependencies(${_t} velmres_${_sym})
  endforeach()
endfunction()

# The resource package (res.dat, reader.res and the skin folder of dist/) is assembled from entries
# registered from anywhere before res/ is configured; res/CMakeLists.txt zips them. Files under
# res/package/ are entries by their own path; generated files are registered with these helpers.
set(VELM_PACKAGE_GEN ${CMAKE_BINARY_DIR}/package_gen)
find_program(VELM_RSVG_CONVERT rsvg-convert REQUIRED)

# velm_package_file(<entry> <file> [TARGET <target that makes the file>])
function(velm_package_file entry file)
  cmake_parse_arguments(P "" "TARGET" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY VELM_PACKAGE_ENTRIES "${entry}\t${file}")
  if(P_TARGET)
    set_property(GLOBAL APPEND PROPERTY VELM_PACKAGE_TARGETS ${P_TARGET})
  endif()
endfunction()

# velm_art_png(<name> [WIDTH <px>] [HEIGHT <px>]): renders res/art/<name>.svg with rsvg-convert into
# the package entry <name>.png (for example default/pop_win/shadow). One call per image.
function(velm_art_png name)
  cmake_parse_arguments(A "" "WIDTH;HEIGHT" "" ${ARGN})
  set(_svg ${CMAKE_SOURCE_DIR}/res/art/${name}.svg)
  set(_png ${VELM_PACKAGE_GEN}/${name}.png)
  set(_size)
  if(A_WIDTH)
    list(APPEND _size -w ${A_WIDTH})
  endif()
  if(A_HEIGHT)
    list(APPEND _size -h ${A_HEIGHT})
  endif()
  get_filename_component(_dir ${_png} DIRECTORY)
  add_custom_command(OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND ${VELM_RSVG_CONVERT} ${_size} -o ${_png} ${_svg}
    DEPENDS ${_svg}
    COMMENT "Rendering ${name}.svg")
  string(MAKE_C_IDENTIFIER "velm_art_${name}" _target)
  add_custom_target(${_target} DEPENDS ${_png})
  velm_package_file(${name}.png ${_png} TARGET ${_target})
endfunction()
