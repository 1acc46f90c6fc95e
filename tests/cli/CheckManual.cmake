# The manual page made at build time: the tool's options, every command's
# help with the options of the whole tool and examples, and the exit codes.
# cmake -DMANUAL=build/man/localplayer.1 -P CheckManual.cmake
file(READ ${MANUAL} page)
set(expected ".TH LOCALPLAYER \"1\"" ".SH COMMANDS" ".SH \"EXIT STATUS\"" "\\-\\-version"
    "Options of every command:")
foreach(command info check frames play extract export snapshot)
  list(APPEND expected ".SS \"localplayer ${command}\"" "Usage: localplayer ${command}"
       "  localplayer ${command} ")
endforeach()
foreach(text IN LISTS expected)
  string(FIND "${page}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${MANUAL} lacks '${text}'")
  endif()
endforeach()
