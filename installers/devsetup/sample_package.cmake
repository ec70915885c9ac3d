# cmake -DDEVICES=<folder> -P sample_package.cmake
# Lays a device-file package over the generated sample chips in DEVICES:
# ORQSETUP.INI (one product, the chips registered under ZJQ0.DEV by their
# chip name, the name the debugger's Configuration dialog lists), SETUP.INF
# (one disk, the folder itself) and the disk's tag file. A file is written
# only when its text changed.
if(NOT DEVICES OR NOT IS_DIRECTORY "${DEVICES}")
  message(FATAL_ERROR "sample_package.cmake: DEVICES is not a folder: ${DEVICES}")
endif()

file(GLOB _chips RELATIVE "${DEVICES}" "${DEVICES}/df*.zjq" "${DEVICES}/dr*.zjq")
list(SORT _chips)

set(_keys "Key0=Dir,(%0)\\DEV\n")
set(_files "")
set(_n 1)
foreach(_f ${_chips})
  # The chip name: bytes 68-75, up to the first NUL or blank.
  file(READ "${DEVICES}/${_f}" _hex OFFSET 68 LIMIT 8 HEX)
  set(_name "")
  string(LENGTH "${_hex}" _len)
  set(_i 0)
  while(_i LESS _len)
    string(SUBSTRING "${_hex}" ${_i} 2 _byte)
    if(_byte STREQUAL "00" OR _byte STREQUAL "20")
      break()
    endif()
    math(EXPR _code "0x${_byte}")
    string(ASCII ${_code} _c)
    string(APPEND _name "${_c}")
    math(EXPR _i "${_i} + 2")
  endwhile()
  if(NOT _name MATCHES "^[A-Za-z0-9_]+$")
    get_filename_component(_name "${_f}" NAME_WE)
  endif()
  file(SIZE "${DEVICES}/${_f}" _size)
  string(APPEND _keys "Key${_n}=zCX${_name},${_f}\n")
  string(APPEND _files "1,${_f},,,,,,,,,,,,,,${_size}\n")
  math(EXPR _n "${_n} + 1")
endforeach()

set(_ini "; The sample chips as a device-file package (generated at build).
[ToolInfo]
Name=ZJQ0,DPK90000
Group=ORQ Tools
Agree=0
[Product]
Product0=ZJQ0 sample device files,-,-,4,-,-,1,
[DirName]
Dir0=Root,@
Dir1=Device files,dev
[InfSect]
InfSect0=0,DF,-,1,
[Regist0]
Regist=0,ZJQ0.DEV
${_keys}[Regist1]
Regist=0,ZJQ0.PM
Key0=Dev,ZJQ0.DEV
")
set(_inf "[Source Media Descriptions]
\"1\",\"ZJQ0 sample device files\",\"ZJQ0.TAG\",\"\"
[DF]
${_files}")

function(_write name text)
  file(WRITE "${DEVICES}/${name}.new" "${text}")
  configure_file("${DEVICES}/${name}.new" "${DEVICES}/${name}" COPYONLY)
  file(REMOVE "${DEVICES}/${name}.new")
endfunction()
_write(ORQSETUP.INI "${_ini}")
_write(SETUP.INF "${_inf}")
_write(ZJQ0.TAG "ZJQ0 sample device files\n")
