# Writes OUT: the text of IN as a resource file that registers itself.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUT} "// Generated from ${NAME}.\n#include <mvxmfc.h>\nnamespace {\nconst char text[] = {${bytes} 0};\nMvxResourceFile file{\"${NAME}\", text, nullptr};\nstruct Reg {\n    Reg() { MvxAddResources(&file); }\n} reg;\n} // namespace\n")
