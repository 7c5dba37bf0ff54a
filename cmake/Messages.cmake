# Message tables and the dictionary file MorvaneCRM.mld.
#
# A folder with user texts keeps a table messages.tsv (key, Russian text, English text, tab separated,
# UTF-8) and registers it from its CMakeLists.txt:
#     morvane_messages(messages.tsv)
# The top-level CMakeLists.txt calls morvane_generate_mld() once, after every folder is added; the
# build then merges all tables into ${MORVANE_BIN_DIR}/MorvaneCRM.mld and redoes it when one changes.
# A key defined twice or a row without both texts fails the build.

function(morvane_messages table)
  get_filename_component(path "${table}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "morvane_messages: ${path} does not exist")
  endif()
  set_property(GLOBAL APPEND PROPERTY MORVANE_MESSAGE_TABLES "${path}")
endfunction()

function(morvane_generate_mld)
  if(NOT TARGET morvane_mldgen)
    message(FATAL_ERROR "morvane_generate_mld: the tool morvane_mldgen (platform/i18n) is not defined")
  endif()
  get_property(tables GLOBAL PROPERTY MORVANE_MESSAGE_TABLES)
  set(output "${MORVANE_BIN_DIR}/MorvaneCRM.mld")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND morvane_mldgen "${output}" ${tables}
    DEPENDS morvane_mldgen ${tables}
    COMMENT "Generating MorvaneCRM.mld"
    VERBATIM)
  add_custom_target(morvane_mld ALL DEPENDS "${output}")
endfunction()
