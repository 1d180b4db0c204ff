# How the shared libraries are built. Each one is compiled with hidden visibility: it exports only what
# its sources mark with the library's export macro (a small header per library, *_EXPORT), and the
# allow-list beside that header (*.exports) says what it may export; tests/exports checks both in dist/.
# Two libraries that defined one name would otherwise bind to whichever the loader met first.

# velm_hide_symbols(<target>...): hidden by default, inline functions included.
function(velm_hide_symbols)
  foreach(_t ${ARGN})
    set_target_properties(${_t} PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                                           VISIBILITY_INLINES_HIDDEN ON)
  endforeach()
endfunction()

# velm_export_only_marked(<shared target>...): code taken from static libraries (the argument bags,
# AGG, our own archives) stays inside the library too, whatever visibility it was compiled with.
function(velm_export_only_marked)
  foreach(_t ${ARGN})
    velm_hide_symbols(${_t})
    target_link_options(${_t} PRIVATE "LINKER:--exclude-libs,ALL")
  endforeach()
endfunction()

# velm_test_hooks(<objects> <sources...>): test hooks (the *ForTesting functions) ship in no module.
# A source that defines hooks keeps them between `#ifdef VELM_TEST_HOOKS` and `#endif`; it leaves the
# OBJECT library <objects> and is compiled twice, with everything <objects> is compiled with:
#   <objects>Shipped  without the hooks: link it beside <objects> into what ships;
#   <objects>Testing  with them: link it beside <objects> into what the tests link.
# The sources are named as <objects> names them. tests/exports fails when a shipped module carries a
# hook.
function(velm_test_hooks objects)
  get_target_property(_sources ${objects} SOURCES)
  list(REMOVE_ITEM _sources ${ARGN})
  set_property(TARGET ${objects} PROPERTY SOURCES ${_sources})
  foreach(_variant Shipped Testing)
    set(_t ${objects}${_variant})
    add_library(${_t} OBJECT ${ARGN})
    velm_hide_symbols(${_t})
    target_include_directories(${_t} PRIVATE $<TARGET_PROPERTY:${objects},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${_t} PRIVATE $<TARGET_PROPERTY:${objects},COMPILE_DEFINITIONS>)
    target_compile_options(${_t} PRIVATE $<TARGET_PROPERTY:${objects},COMPILE_OPTIONS>)
    target_link_libraries(${_t} PRIVATE $<TARGET_PROPERTY:${objects},LINK_LIBRARIES>)
  endforeach()
  target_compile_definitions(${objects}Testing PRIVATE VELM_TEST_HOOKS)
endfunction()

# velm_library(<name> SOURCES <files...> [TEST_HOOKS <files...>]) makes, from one source list compiled
# once (the sources with test hooks twice, velm_test_hooks):
#   <name>Objects  the objects (an OBJECT library): give it the library's dependencies with
#                  target_link_libraries(<name>Objects PUBLIC|PRIVATE ...);
#   <name>         lib<name>.so in dist/, exporting only what the sources mark, without test hooks;
#   <name>Core     the same objects as a static library, taken whole (registrations behave as in the
#                  shared library), with the same dependencies and the test hooks: what tests and
#                  benchmarks that reach the library's internals link.
# A program links <name> or <name>Core, never both: two copies of one library's singletons in a process
# do not know of each other (tests/exports checks every test program for that).
# Embedded resources go to both: velm_embed_resource("<name>;<name>Static" ...).
function(velm_library name)
  cmake_parse_arguments(L "" "" "SOURCES;TEST_HOOKS" ${ARGN})
  add_library(${name}Objects OBJECT ${L_SOURCES})
  velm_hide_symbols(${name}Objects)
  set(_shipped ${name}Objects)
  set(_testing ${name}Objects)
  if(L_TEST_HOOKS)
    velm_test_hooks(${name}Objects ${L_TEST_HOOKS})
    list(APPEND _shipped ${name}ObjectsShipped)
    list(APPEND _testing ${name}ObjectsTesting)
  endif()
  add_library(${name} SHARED)
  target_link_libraries(${name} PRIVATE ${_shipped})
  velm_export_only_marked(${name})
  add_library(${name}Static STATIC)
  target_link_libraries(${name}Static PUBLIC ${_testing})
  set_target_properties(${name}Static PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  add_library(${name}Core INTERFACE)
  target_link_libraries(${name}Core INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}Static>")
endfunction()

# velm_test_program(<target>...): a program (or library) built for the tests: it links the platform's
# test build, which carries the test support (platform/CMakeLists.txt), and its run path names that
# build's folder, where the other libraries of dist/ are linked too, before dist/: its link waits for
# those links (not its compiles, which go on beside the shipped libraries'). Never given to what ships.
function(velm_test_program)
  foreach(_t ${ARGN})
    set_target_properties(${_t} PROPERTIES VELM_TEST_PROGRAM ON)
    set_property(TARGET ${_t} APPEND PROPERTY LINK_DEPENDS ${VELM_TEST_LIB_LINKS})
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      set_target_properties(${_t} PROPERTIES INSTALL_RPATH "${VELM_TEST_RPATH}")
    endif()
  endforeach()
endfunction()

# velm_mark_test_programs(<folder>): every program and shared library built in the folder and the
# folders below it is a test program (velm_test_program).
function(velm_mark_test_programs dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    if(_type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      velm_test_program(${_t})
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_d ${_subdirs})
    velm_mark_test_programs(${_d})
  endforeach()
endfunction()
