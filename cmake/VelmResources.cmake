# velm_embed_resource(<target> <id> <type> <file>): embeds <file> into <target> as the module
# resource (<id>, <type>), found at run time with FindResourceW/LoadResource for that module.
# Numeric ids and types are MAKEINTRESOURCE values; other names compare without case. May be
# called from any directory: the generated source is compiled by an object library made here.
function(velm_embed_resource target id type file)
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
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:velmres_${_sym}>)
  # The module must reach the registry in libVelmPlatform.
  add_dependencies(${target} velmres_${_sym})
endfunction()
