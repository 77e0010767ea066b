# The payload schema: CSMsg.proto is compiled by protoc into a serialized descriptor
# set at build time, and the bytes are embedded as one upper-case hexadecimal text in
# a generated source file, which the engine decodes and registers at start.
#
# Included by this folder's CMakeLists.txt (sets WIRE_SCHEMA_SOURCES); also run in
# script mode (cmake -DIN=... -DOUT=... -P schema.cmake) to write the generated file.

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${IN}" hex HEX)
  string(TOUPPER "${hex}" hex)
  # 128 digits (64 bytes) per line.
  string(LENGTH "${hex}" total)
  set(lines "")
  set(pos 0)
  while(pos LESS total)
    string(SUBSTRING "${hex}" ${pos} 128 line)
    string(APPEND lines "    \"${line}\"\n")
    math(EXPR pos "${pos} + 128")
  endwhile()
  file(WRITE "${OUT}"
"// Generated from CSMsg.proto at build time; do not edit.
#include \"messaging/wire/PayloadDescriptorSet.h\"

namespace Kestwin {

extern const char kPayloadDescriptorSetHex[] =
${lines};

}  // namespace Kestwin
")
  return()
endif()

find_package(Protobuf REQUIRED)

set(_wire_proto ${CMAKE_CURRENT_LIST_DIR}/CSMsg.proto)
set(_wire_desc ${CMAKE_CURRENT_BINARY_DIR}/CSMsg.desc)
set(_wire_schema_cpp ${CMAKE_CURRENT_BINARY_DIR}/PayloadDescriptorSetHex.cpp)

add_custom_command(
  OUTPUT ${_wire_desc}
  COMMAND ${Protobuf_PROTOC_EXECUTABLE} --descriptor_set_out=${_wire_desc}
          --proto_path=${CMAKE_CURRENT_LIST_DIR} ${_wire_proto}
  DEPENDS ${_wire_proto}
  COMMENT "Compiling the payload schema CSMsg.proto"
  VERBATIM)

add_custom_command(
  OUTPUT ${_wire_schema_cpp}
  COMMAND ${CMAKE_COMMAND} -DIN=${_wire_desc} -DOUT=${_wire_schema_cpp}
          -P ${CMAKE_CURRENT_LIST_DIR}/schema.cmake
  DEPENDS ${_wire_desc} ${CMAKE_CURRENT_LIST_DIR}/schema.cmake
  COMMENT "Embedding the payload schema"
  VERBATIM)

set(WIRE_SCHEMA_SOURCES ${_wire_schema_cpp})
