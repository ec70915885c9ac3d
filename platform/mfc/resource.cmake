# Writes OUT: the text of IN as a resource file that registers itself.
# The text goes through the C preprocessor first, as a resource compiler's
# does, so that it can include an ids header and use its names; a line whose
# first mark is "#" followed by a blank (or nothing) stays a comment.
file(READ ${IN} text)
set(text "\n${text}")
foreach(pass 1 2)
  string(REGEX REPLACE "\n([ \t]*)#([ \t\r\n])" "\n\\1//\\2" text "${text}")
endforeach()
file(WRITE ${OUT}.rc "${text}")
get_filename_component(dir ${IN} DIRECTORY)
set(incs -I${dir} -I${WIN32_INCLUDE} -include win32/dlgids.h)
foreach(i ${INCLUDES})
  list(APPEND incs -I${i})
endforeach()
execute_process(
  COMMAND ${CPP} -E -P -x c -undef -nostdinc -w ${incs} -MD -MF ${OUT}.d -MT ${OUT} ${OUT}.rc
  OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME}: ${err}")
endif()
file(WRITE ${OUT}.i "${text}")
file(READ ${OUT}.i hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUT} "// Generated from ${NAME}.\n#include <mvxmfc.h>\nnamespace {\nconst char text[] = {${bytes} 0};\nMvxResourceFile file{\"${NAME}\", text, nullptr};\nstruct Reg {\n    Reg() { MvxAddResources(&file); }\n} reg;\n} // namespace\n")
