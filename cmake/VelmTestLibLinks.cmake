# cmake -DDIST=<dist/> -DTESTLIB=<testlib/> -P VelmTestLibLinks.cmake
# Links every library of dist/ into testlib/, beside the platform's test build (the platform itself
# excepted): a test program finds the libraries it loads by name beside its platform, as the shipped
# program finds them beside its own.
file(MAKE_DIRECTORY ${TESTLIB})
file(GLOB _libs ${DIST}/lib*.so*)
foreach(_lib ${_libs})
  get_filename_component(_name ${_lib} NAME)
  if(NOT _name STREQUAL "libVelmPlatform.so")
    file(CREATE_LINK ${_lib} ${TESTLIB}/${_name} SYMBOLIC)
  endif()
endforeach()
