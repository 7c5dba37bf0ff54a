# Writes the linker's dynamic list of the program: the symbols its libraries loaded at run time
# take from it (what they leave undefined, and the shared copies of inline objects they define
# too, so that one copy stays in use). The program exports those only, which keeps every symbol
# look-up of the run short.
#   cmake -DNM=nm -DOUT=list -DMODULES="a.so;b.so" -P ProgramExports.cmake
cmake_policy(SET CMP0007 NEW)
set(symbols "")
foreach(module IN LISTS MODULES)
  execute_process(COMMAND ${NM} -D ${module} OUTPUT_VARIABLE table RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot read the symbols of ${module}")
  endif()
  string(REPLACE "\n" ";" lines "${table}")
  foreach(line IN LISTS lines)
    # "U name" (undefined) or "address V|W|u|v|w name" (a shared copy).
    if(line MATCHES "^ +U ([^ @]+)")
      list(APPEND symbols "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[0-9a-f]+ [VWuvw] ([^ @]+)")
      list(APPEND symbols "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES symbols)
list(SORT symbols)
list(JOIN symbols ";\n  " body)
set(text "{\n  ${body};\n};\n")
# Rewritten only when it changes, so that the program is relinked only then.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${text}")
