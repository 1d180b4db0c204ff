# Third-party libraries, all from Debian's packages (scripts/setup.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(AGG REQUIRED IMPORTED_TARGET libagg)
# The platform owns the desktop clipboard through Xlib (its own connection beside SDL's), puts
# windows' pixels on the screen through shared memory (MIT-SHM, in libXext), orders input by the
# server's record of it (RECORD: asked through libXtst, the records read on a connection of XCB's)
# and reads the times of the input extension's events SDL takes the pointer's moves from (XInput2's
# headers).
pkg_check_modules(XLIB REQUIRED IMPORTED_TARGET x11 xext xtst xi xcb)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)

# V8 from Debian's libnode: installed system-wide, or unpacked into the build tree by setup.sh.
set(VELM_V8_ROOT "${CMAKE_SOURCE_DIR}/build/v8/root" CACHE PATH "Unpacked libnode packages")
find_library(V8_LIBRARY NAMES node libnode.so.108
  PATHS /usr/lib/x86_64-linux-gnu "${VELM_V8_ROOT}/usr/lib/x86_64-linux-gnu" NO_DEFAULT_PATH)
# The headers must be those of the library found: a machine's own nodejs may bring headers of
# another V8 version to /usr/include/node.
if(V8_LIBRARY MATCHES "^${VELM_V8_ROOT}")
  set(_v8_header_paths "${VELM_V8_ROOT}/usr/include/node")
else()
  set(_v8_header_paths /usr/include/node)
endif()
find_path(V8_HEADERS_DIR v8.h PATHS ${_v8_header_paths} NO_DEFAULT_PATH)
if(V8_HEADERS_DIR AND V8_LIBRARY)
  add_library(velm_v8 INTERFACE)
  target_include_directories(velm_v8 SYSTEM INTERFACE ${V8_HEADERS_DIR})
  target_link_libraries(velm_v8 INTERFACE ${V8_LIBRARY})
  # libnode has no RTTI for its interfaces, which the vptr sanitizer would need.
  if(VELM_SANITIZE OR VELM_FUZZ)
    target_compile_options(velm_v8 INTERFACE -fno-sanitize=vptr)
  endif()
  # A libnode unpacked into the build tree ships beside the program like our own libraries.
  if(V8_LIBRARY MATCHES "^${VELM_V8_ROOT}")
    file(GLOB _v8libs "${VELM_V8_ROOT}/usr/lib/x86_64-linux-gnu/libnode.so*")
    file(MAKE_DIRECTORY ${VELM_DIST})
    foreach(_l ${_v8libs})
      file(COPY ${_l} DESTINATION ${VELM_DIST})
    endforeach()
  endif()
  set(VELM_HAVE_V8 ON)
else()
  message(FATAL_ERROR "V8 (libnode) not found: run scripts/setup.sh")
endif()

# The one font file tests measure with (tests/support/test_env.cpp sets the rest of their environment).
set(VELM_TEST_FONT /usr/share/fonts/truetype/wqy/wqy-microhei.ttc)
set(VELM_TEST_ENV "SDL_VIDEODRIVER=offscreen")
