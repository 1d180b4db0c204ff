# The reader's own pictures, all drawn as SVG in res/art/ and rendered at build time:
# - the built-in page images, beside the executable as pageres/page/<n>.png;
# - their three-state thumbnails for the page options' image tab, in the package as
#   default/page_option/thumb<n>.png (normal, hover, selected side by side);
# - the default page picture res/srcimage.png beside the executable;
# and the private font font/font.ttf, copied from Debian's WenQuanYi Micro Hei (Apache 2.0 / GPL 3).
set(VELM_PAGE_IMAGES 1 2 3 4 5 6)
set(_art_outputs)
set(_thumb_dir ${CMAKE_CURRENT_BINARY_DIR}/page_thumbs)
foreach(_n ${VELM_PAGE_IMAGES})
  set(_svg ${CMAKE_CURRENT_SOURCE_DIR}/art/pageres/page/${_n}.svg)
  set(_png ${VELM_DIST}/pageres/page/${_n}.png)
  add_custom_command(OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELM_DIST}/pageres/page
    COMMAND ${VELM_RSVG_CONVERT} -o ${_png} ${_svg}
    DEPENDS ${_svg}
    COMMENT "Rendering page image ${_n}")
  list(APPEND _art_outputs ${_png})

  # The thumbnail draws the page picture three times; rsvg reads images beside the document only,
  # so the page source is copied next to it.
  configure_file(${_svg} ${_thumb_dir}/page${_n}.svg COPYONLY)
  file(WRITE ${_thumb_dir}/thumb${_n}.svg
"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"216\" height=\"88\" viewBox=\"0 0 216 88\">
  <image href=\"page${_n}.svg\" x=\"6\" y=\"4\" width=\"60\" height=\"80\" preserveAspectRatio=\"none\"/>
  <rect x=\"6.5\" y=\"4.5\" width=\"59\" height=\"79\" fill=\"none\" stroke=\"#c8ccd2\"/>
  <image href=\"page${_n}.svg\" x=\"78\" y=\"4\" width=\"60\" height=\"80\" preserveAspectRatio=\"none\"/>
  <rect x=\"77\" y=\"3\" width=\"62\" height=\"82\" rx=\"2\" fill=\"none\" stroke=\"#8fb6e8\" stroke-width=\"2\"/>
  <image href=\"page${_n}.svg\" x=\"150\" y=\"4\" width=\"60\" height=\"80\" preserveAspectRatio=\"none\"/>
  <rect x=\"148.5\" y=\"2.5\" width=\"63\" height=\"83\" rx=\"3\" fill=\"none\" stroke=\"#3884e0\" stroke-width=\"3\"/>
</svg>
")
  set(_thumb ${VELM_PACKAGE_GEN}/default/page_option/thumb${_n}.png)
  add_custom_command(OUTPUT ${_thumb}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELM_PACKAGE_GEN}/default/page_option
    COMMAND ${VELM_RSVG_CONVERT} -o ${_thumb} ${_thumb_dir}/thumb${_n}.svg
    DEPENDS ${_svg} ${_thumb_dir}/thumb${_n}.svg
    COMMENT "Rendering page thumbnail ${_n}")
  add_custom_target(velm_page_thumb_${_n} DEPENDS ${_thumb})
  velm_package_file(default/page_option/thumb${_n}.png ${_thumb} TARGET velm_page_thumb_${_n})
endforeach()

add_custom_command(OUTPUT ${VELM_DIST}/res/srcimage.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELM_DIST}/res
  COMMAND ${VELM_RSVG_CONVERT} -o ${VELM_DIST}/res/srcimage.png ${CMAKE_CURRENT_SOURCE_DIR}/art/srcimage.svg
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/art/srcimage.svg
  COMMENT "Rendering the default page picture")
list(APPEND _art_outputs ${VELM_DIST}/res/srcimage.png)

find_file(VELM_PRIVATE_FONT wqy-microhei.ttc PATHS /usr/share/fonts/truetype/wqy NO_DEFAULT_PATH REQUIRED)
add_custom_command(OUTPUT ${VELM_DIST}/font/font.ttf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELM_DIST}/font
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELM_PRIVATE_FONT} ${VELM_DIST}/font/font.ttf
  DEPENDS ${VELM_PRIVATE_FONT}
  COMMENT "Copying the private font")
list(APPEND _art_outputs ${VELM_DIST}/font/font.ttf)

add_custom_target(velm_reader_art ALL DEPENDS ${_art_outputs})
