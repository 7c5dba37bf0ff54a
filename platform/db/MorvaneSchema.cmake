# morvane_schema(<target> <NN> <sqlite-file> [POSTGRESQL <pg-file>])
# Embeds a subsystem's schema script into its (static) library as the resource
# :/schema/<NN>-<target>.sql (and :/schema/postgresql/<NN>-<target>.sql). A new database runs
# every embedded script in name order, so NN (two digits) is the subsystem's number.
# The resource objects travel with the library to every executable that links it.
function(morvane_schema target number file)
  cmake_parse_arguments(S "" "POSTGRESQL" "" ${ARGN})
  if(NOT number MATCHES "^[0-9][0-9]$")
    message(FATAL_ERROR "morvane_schema: subsystem number must have two digits, got '${number}'")
  endif()
  get_filename_component(sqlite_path "${file}" ABSOLUTE)
  set_source_files_properties("${sqlite_path}" PROPERTIES QT_RESOURCE_ALIAS "${number}-${target}.sql")
  set(files "${sqlite_path}")
  if(S_POSTGRESQL)
    get_filename_component(pg_path "${S_POSTGRESQL}" ABSOLUTE)
    set_source_files_properties("${pg_path}" PROPERTIES QT_RESOURCE_ALIAS "postgresql/${number}-${target}.sql")
    list(APPEND files "${pg_path}")
  endif()
  qt_add_resources(${target} "schema_${target}" PREFIX "/schema" FILES ${files})
endfunction()
