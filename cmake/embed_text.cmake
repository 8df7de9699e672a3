# Turns a text file (an injected script) into a C++ source defining it as a string constant.
# Inputs: INPUT (the file), OUTPUT (the .cpp to write), SYMBOL (qualified name to define).
file(READ "${INPUT}" content)
set(delimiter "QUILLET_EMBED")
string(FIND "${content}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
string(REGEX MATCH "^(.*)::([^:]+)$" _ "${SYMBOL}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT} by cmake/embed_text.cmake.
#include <string_view>

namespace ${CMAKE_MATCH_1} {
extern const std::string_view ${CMAKE_MATCH_2};
const std::string_view ${CMAKE_MATCH_2} = R\"${delimiter}(${content})${delimiter}\";
}
")
