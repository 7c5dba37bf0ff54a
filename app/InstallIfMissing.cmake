# Puts a default file into the program folder unless the user already has one there.
if(NOT EXISTS "${DEST}")
  file(COPY_FILE "${SRC}" "${DEST}")
endif()
