# nlohmann-json is header-only. The Windows build takes a copy of its folder alone, made in the build tree
# at configure time (never in the sources), as for the client headers: pointing the cross compiler at
# /usr/include would bring in glibc's headers as well. Sets NLOHMANN_JSON_INCLUDE_DIR.
if(CMAKE_CROSSCOMPILING)
  set(RADUZIZO_HOST_INCLUDE_DIR /usr/include CACHE PATH "Where the Debian packages put the client headers")
  if(NOT EXISTS ${RADUZIZO_HOST_INCLUDE_DIR}/nlohmann/json.hpp)
    message(FATAL_ERROR "${RADUZIZO_HOST_INCLUDE_DIR}/nlohmann/json.hpp is missing: install nlohmann-json3-dev "
                        "(scripts/install-deps)")
  endif()
  set(NLOHMANN_JSON_INCLUDE_DIR ${CMAKE_BINARY_DIR}/json-headers)
  file(COPY ${RADUZIZO_HOST_INCLUDE_DIR}/nlohmann DESTINATION ${NLOHMANN_JSON_INCLUDE_DIR})
else()
  find_path(NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp REQUIRED)
endif()
