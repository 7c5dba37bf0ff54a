# morvane_schema(<target> <NN> <sqlite-file> [POSTGRESQL <pg-file>] [UPGRADE <sqlite-file>])
# Embeds a subsystem's schema script into its (static) library as the resource
# :/schema/<NN>-<target>.sql (and :/schema/postgresql/<NN>-<target>.sql). A new database runs
# every embedded script in name order, so NN (two digits) is the subsystem's number. An UPGRADE
# script (:/schema/upgrade/<NN>-<target>.sql) runs on every open of an existing database file and
# adds, with CREATE ... IF NOT EXISTS, what the subsystem gained since earlier files were made. A
# schema script that may itself run again is named as its own UPGRADE script.
# The resource objects travel with the library to every executable that links it.
function(morvane_schema target number file)
  cmake_parse_arguments(S "" "POSTGRESQL;UPGRADE" "" ${ARGN})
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
  if(S_UPGRADE)
    get_filename_component(upgrade_path "${S_UPGRADE}" ABSOLUTE)
    if(upgrade_path STREQUAL sqlite_path)
      # One file takes one alias: the upgrade is a copy made at configure time.
      set(copy "${CMAKE_CURRENT_BINARY_DIR}/upgrade-${target}.sql")
      configure_file("${sqlite_path}" "${copy}" COPYONLY)
      set(upgrade_path "${copy}")
    endif()
    set_source_files_properties("${upgrade_path}" PROPERTIES QT_RESOURCE_ALIAS "upgrade/${number}-${target}.sql")
    list(APPEND files "${upgrade_path}")
  endif()
  qt_add_resources(${target} "schema_${target}" PREFIX "/schema" FILES ${files})
endfunction()
