# velm_embed_resource(<target> <id> <type> <file>): embeds <file> into <target> as the module
# resource (<id>, <type>), found at run time with FindResourceW/LoadResource for that module.
function(velm_embed_resource target id type file)
  get_filename_component(_abs "${file}" ABSOLUTE)
  string(MAKE_C_IDENTIFIER "${target}_${id}_${type}" _sym)
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/res_${_sym}.cpp")
  add_custom_command(OUTPUT "${_out}"
    COMMAND ${CMAKE_COMMAND} -DIN=${_abs} -DOUT=${_out} -DSYM=${_sym} -DID=${id} -DTYPE=${type}
            -P ${CMAKE_SOURCE_DIR}/cmake/VelmEmbed.cmake
    DEPENDS "${_abs}" ${CMAKE_SOURCE_DIR}/cmake/VelmEmbed.cmake
    COMMENT "Embedding ${file} as resource ${id} ${type}")
  target_sources(${target} PRIVATE "${_out}")
endfunction()
