# The Windows build compiles against Debian's client headers, copied into the build tree (never into the
# sources): pointing the cross compiler at /usr/include would bring in glibc's headers as well.
# Sets FIREBIRD_INCLUDE_DIR and LIBPQ_INCLUDE_DIR.
set(RADUZIZO_HOST_INCLUDE_DIR /usr/include CACHE PATH "Where the Debian packages put the client headers")
set(client_headers ${CMAKE_BINARY_DIR}/client-headers)

set(firebird_headers ibase.h firebird/Interface.h firebird/IdlFbInterfaces.h)
set(libpq_headers postgresql/libpq-fe.h postgresql/postgres_ext.h)
foreach(header IN LISTS firebird_headers libpq_headers)
  if(NOT EXISTS ${RADUZIZO_HOST_INCLUDE_DIR}/${header})
    message(FATAL_ERROR "${RADUZIZO_HOST_INCLUDE_DIR}/${header} is missing: install firebird-dev and libpq-dev "
                        "(scripts/install-deps)")
  endif()
  configure_file(${RADUZIZO_HOST_INCLUDE_DIR}/${header} ${client_headers}/${header} COPYONLY)
endforeach()

# pg_config_ext.h names the 64-bit integer of the Linux build, long, which has 32 bits on Win64.
# Written only when it changes, so that a new configure recompiles nothing.
file(READ ${RADUZIZO_HOST_INCLUDE_DIR}/postgresql/pg_config_ext.h pg_config_ext)
string(REGEX REPLACE "#define PG_INT64_TYPE [^\n]*" "#define PG_INT64_TYPE long long int" pg_config_ext
                     "${pg_config_ext}")
file(WRITE ${CMAKE_BINARY_DIR}/CMakeFiles/pg_config_ext.h "${pg_config_ext}")
configure_file(${CMAKE_BINARY_DIR}/CMakeFiles/pg_config_ext.h ${client_headers}/postgresql/pg_config_ext.h
               COPYONLY)

set(FIREBIRD_INCLUDE_DIR ${client_headers})
set(LIBPQ_INCLUDE_DIR ${client_headers}/postgresql)
